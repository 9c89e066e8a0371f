"""Restoring pickled states of Graph and DiGraph: edges taken whole by the batch paths build what
the item-by-item replay builds (an edge list that is not an exact list takes that replay), row lists
are read the same whatever objects carry their texts, and the batches read scalar attribute values
as the per-item path does."""

import pickle
import random

import pytest

from quorvex import _qvx

Graph, DiGraph = _qvx.Graph, _qvx.DiGraph
CLASSES = [Graph, DiGraph]
ROW_ENTRIES = {Graph: ["adj_rows"], DiGraph: ["succ_rows", "pred_rows"]}


def typed(x):
    return (type(x).__name__, tuple(typed(e) for e in x) if isinstance(x, tuple) else x)


def values(d):
    # True and 1, -0.0 and 0.0 are equal but not the same attribute.
    return [(k, typed(x), repr(x)) for k, x in d.items()]


def rows_of(G):
    if G.is_directed():
        return [
            (typed(n), [typed(m) for m in G.successors(n)], [typed(m) for m in G.predecessors(n)]) for n in G
        ]
    return [(typed(n), [typed(m) for m in G.neighbors(n)]) for n in G]


def contents(G):
    """Nodes, edges with their data, row orders and the objects the rows show, the graph dict."""
    return (
        [(typed(n), values(d)) for n, d in G.nodes(data=True)],
        [(typed(u), typed(v), values(d)) for u, v, d in G.edges(data=True)],
        rows_of(G),
        [(typed(n), [(typed(m), values(d)) for m, d in G.adj[n].items()]) for n in G],
        dict(G.graph),
    )


def counters(G):
    return G.nodes_seq, G.edges_seq


def random_graph(cls, seed):
    """Mixed node objects, a display override, attributes of several kinds, removals, live dicts
    handed out and changed, row orders changed."""
    r = random.Random(seed)
    G = cls()
    n = r.randrange(12, 80)
    kind = seed % 3
    if kind == 0:
        nodes = list(range(n))
    elif kind == 1:
        nodes = r.sample(range(10**6), n)
    else:
        nodes = [r.choice([i, "s%d" % i, (i, "t"), i + 0.5]) for i in range(n)]
    G.add_nodes_from((x, {"x": r.random()}) if r.random() < 0.3 else x for x in nodes)
    items = []
    for _ in range(3 * n):
        u, v = r.choice(nodes), r.choice(nodes)
        roll = r.random()
        if roll < 0.4:
            items.append((u, v))
        elif roll < 0.7:
            items.append((u, v, {"weight": r.random()}))
        elif roll < 0.85 or seed % 4:
            items.append((u, v, {"w": r.randrange(-3, 3), "s": "é", "b": r.random() < 0.5}))
        else:  # values the batches leave to the per-item path
            items.append((u, v, {"tags": [u]}))
    G.add_edges_from(items)
    if seed % 5 == 0:
        G.add_edge(nodes[0] + 0.0 if kind < 2 else nodes[0], nodes[1])  # a row shows a node by another object
    G.remove_nodes_from(r.sample(list(G), len(G) // 6))
    G.remove_edges_from(r.sample(list(G.edges()), G.number_of_edges() // 5))
    for u, v, d in list(G.edges(data=True))[:4]:
        d["live"] = seed
    for x in list(G)[:3]:
        G.nodes[x]["y"] = seed
    G.graph["name"] = "g%d" % seed
    # Every row reversed, named through the state (reading rows through the views would hand out
    # row dicts, which keep the rows as they are).
    state = G.__getstate__()
    reversed_rows = []
    for entry in ROW_ENTRIES[cls]:
        shown = {key: n for (n, _), (key, _) in zip(state["nodes"], state[entry])}
        reversed_rows.append([[shown[m] for m in reversed(members)] for _, members in state[entry]])
    assert G._qvx_set_row_orders(*reversed_rows)
    return G


def restored(cls, state):
    H = cls.__new__(cls)
    H.__setstate__(state)
    return H


def item_replay_state(state):
    """The state with its edges as a tuple: restored item by item."""
    s = dict(state)
    s["edges"] = tuple(s["edges"])
    return s


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed", range(16))
def test_batch_replay_builds_what_the_item_replay_builds(cls, seed):
    G = random_graph(cls, seed)
    for _ in G.edges(data=True):  # a first data pass: every edge dict handed out
        pass
    C = G.copy()  # rows of a copy come in the order its edges are added, not in the source's
    assert [part for i, part in enumerate(contents(C)) if i not in (2, 3)] == [
        part for i, part in enumerate(contents(G)) if i not in (2, 3)
    ]
    for source in (G, C):
        state = source.__getstate__()
        fast = pickle.loads(pickle.dumps(source, protocol=5))
        slow = restored(cls, item_replay_state(state))
        assert contents(fast) == contents(slow) == contents(source)
        assert counters(fast) == counters(slow)
        # One record per node either way (what the edges record depends on the path they took).
        added = [r["operation"] for r in fast.decision_records()[len(source.decision_records()) :]]
        assert added.count("add_node") == len(source)
        # The restored graph pickles to the state it came from.
        again = fast.__getstate__()
        assert {k: v for k, v in again.items() if k != "runtime_policy"} == {
            k: v for k, v in state.items() if k != "runtime_policy"
        }


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_setstate_into_a_graph_in_use_counts_from_its_counters(cls):
    G = random_graph(cls, 5)
    state = G.__getstate__()
    used = [cls(), cls()]
    for g in used:
        g.add_edges_from([(i, i + 1) for i in range(20)])
        list(g.edges(data=True))
    before = counters(used[0])
    used[0].__setstate__(state)
    used[1].__setstate__(item_replay_state(state))
    assert contents(used[0]) == contents(used[1]) == contents(G)
    assert counters(used[0]) == counters(used[1])
    assert used[0].nodes_seq > before[0] and used[0].edges_seq > before[1]


class FreshTexts:
    """A sequence handing out a new str object on every access: no two reads are the same object,
    and an object read once is freed before the next read."""

    def __init__(self, texts):
        self.texts = list(texts)

    def __len__(self):
        return len(self.texts)

    def __getitem__(self, i):
        return "".join(list(self.texts[i]))


class FreshPair:
    """A (key, members) pair as such a sequence."""

    def __init__(self, key, members):
        self.key, self.members = key, members

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i == 0:
            return "".join(list(self.key))
        if i == 1:
            return FreshTexts(self.members)
        raise IndexError(i)


ROW_FORMS = {
    "as written": lambda rows: rows,
    "equal texts, new objects": lambda rows: [("".join(list(k)), ["".join(list(m)) for m in ms]) for k, ms in rows],
    "tuples": lambda rows: tuple((k, tuple(ms)) for k, ms in rows),
    "sequences making their texts": lambda rows: [FreshPair(k, ms) for k, ms in rows],
    "unknown names and repeats": lambda rows: [("nobody", ["x"])] + [(k, ["nobody"] + ms + ms[:1]) for k, ms in rows],
}


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("form", list(ROW_FORMS))
def test_row_lists_read_alike_whatever_carries_their_texts(cls, form):
    G = random_graph(cls, 1)
    state = G.__getstate__()
    s = dict(state)
    for entry in ROW_ENTRIES[cls]:
        s[entry] = ROW_FORMS[form](state[entry])
    assert rows_of(restored(cls, s)) == rows_of(G)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_row_lists_given_in_another_order_reorder_the_rows(cls):
    G = cls()
    G.add_edges_from([(0, 1), (0, 2), (0, 3), (2, 3)])
    state = G.__getstate__()
    entry = ROW_ENTRIES[cls][0]
    s = dict(state)
    # Node 0's row listed as 3, 1 (2 unlisted: it keeps its place after the listed ones).
    s[entry] = [("0", ["3", "1"])]
    H = restored(cls, s)
    row = H.neighbors(0) if cls is Graph else list(H.successors(0))
    assert row == [3, 1, 2]


class Meddling:
    """A member list that, while read, empties the row list it stands in and the pair holding it."""

    def __init__(self, members, around):
        self.members, self.around = members, around

    def __len__(self):
        return len(self.members)

    def __getitem__(self, i):
        for lst in self.around:
            lst.clear()
        return self.members[i]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_row_lists_changed_while_read_are_read_as_given(cls):
    G = random_graph(cls, 2)
    state = G.__getstate__()
    s = dict(state)
    for entry in ROW_ENTRIES[cls]:
        rows = [list(pair) for pair in state[entry]]
        for pair in rows[::3]:
            pair[1] = Meddling(pair[1], [rows, pair])
        s[entry] = rows
    assert rows_of(restored(cls, s)) == rows_of(G)


BAD_ROWS = [
    ("member not text", lambda rows: [(rows[0][0], [1])], TypeError),
    ("members a text", lambda rows: [(rows[0][0], "01")], TypeError),
    ("members not a sequence", lambda rows: [(rows[0][0], 5)], TypeError),
    ("pair too short", lambda rows: [(rows[0][0],)], ValueError),
    ("owner a lone surrogate", lambda rows: [("\ud800", [])], UnicodeEncodeError),
    ("member a lone surrogate", lambda rows: [(rows[0][0], ["\ud800"])], UnicodeEncodeError),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("name,change,exc", BAD_ROWS, ids=[b[0] for b in BAD_ROWS])
def test_bad_row_lists_leave_the_graph_as_it_was(cls, name, change, exc):
    G = cls()
    G.add_edges_from([(0, 1), (1, 2)])
    state = G.__getstate__()
    target = cls()
    target.add_edge("a", "b", w=1)
    before = contents(target), counters(target)
    for entry in ROW_ENTRIES[cls]:
        s = dict(state)
        s[entry] = change(state[entry])
        with pytest.raises(exc):
            target.__setstate__(s)
        assert (contents(target), counters(target)) == before


class Mapping(dict):
    pass


SCALAR_VALUES = {
    "floats": [{"weight": 0.5}, {"weight": -0.0}, {"weight": float("inf")}],
    "ints at and past 64 bits": [{"w": 2**63 - 1}, {"w": -(2**63)}, {"w": 2**63}, {"w": -(2**70)}],
    "bools next to ints": [{"w": True}, {"w": 1}, {"w": False}, {"w": 0}],
    "texts": [{"s": "é"}, {"s": ""}, {"s": "a\u20ac\U0001f600"}],
    "several keys": [{"a": 1, "b": 2.5, "c": "x", "d": True}],
    "a dict subclass": [Mapping(w=1)],
}


def int_named_nodes(cls):
    G = cls()
    G.add_nodes_from([7, 3, 11, 0, 5, 1, 2, 4, 6, 8, 9, 10, 12])
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("start", [int_named_nodes, lambda cls: cls()], ids=["int-named", "fresh"])
@pytest.mark.parametrize("name", list(SCALAR_VALUES))
def test_batches_read_scalar_values_as_the_per_item_path(cls, start, name):
    dicts = SCALAR_VALUES[name]
    items = [(i, (i * 5 + 1) % 13, dicts[i % len(dicts)]) for i in range(12)]
    batch, per_item = start(cls), start(cls)
    batch.add_edges_from(items)
    for u, v, d in items:
        per_item.add_edge(u, v, **d)
    assert contents(batch) == contents(per_item)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("start", [int_named_nodes, lambda cls: cls()], ids=["int-named", "fresh"])
def test_batches_refuse_a_reserved_key_as_the_per_item_path(cls, start):
    items = [(i, i + 1, {"w": i}) for i in range(10)] + [(3, 4, {"__qvx_incompatible_x": 1})]
    batch, per_item = start(cls), start(cls)
    with pytest.raises(Exception) as from_batch:
        batch.add_edges_from(items)
    with pytest.raises(Exception) as from_items:
        for u, v, d in items:
            per_item.add_edge(u, v, **d)
    assert type(from_batch.value) is type(from_items.value)
    assert str(from_batch.value) == str(from_items.value)
    assert contents(batch) == contents(per_item)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_repeated_pairs_between_int_named_nodes_merge_in_item_order(cls):
    # Repeats of a pair (and, for Graph, its reverse) decline the index layout; the per-item path
    # merges them: later values win, keys keep their first position.
    items = [(i, (i + 3) % 13, {"w": i}) for i in range(13)]
    items += [(0, 3, {"c": 1}), (3, 0, {"w": 99}), (5, 5, {}), (5, 5, {"w": 1})]
    batch, per_item = int_named_nodes(cls), int_named_nodes(cls)
    batch.add_edges_from(items)
    for u, v, d in items:
        per_item.add_edge(u, v, **d)
    assert contents(batch) == contents(per_item)
