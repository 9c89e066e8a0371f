"""The first whole-graph `edges(data=True)` pass over a fresh graph of each class (every edge's live
dict made on the way and handed out) against the same graph built twice and read item by item:
the same tuples in the same order, then the very same dict objects on every later pass, writes
through them seen by the graph (edges, get_edge_data, copy, pickle), and the counters, revision
and decision records as they were. Passes abandoned half-way, or met by an edit, leave the graph
consistent and fail as a dict's own iteration does."""

import gc
import pickle
import random

import pytest

from graph_pictures import records
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


class Payload:
    def __init__(self, i):
        self.i = i

    def __eq__(self, other):
        return isinstance(other, Payload) and other.i == self.i

    def __hash__(self):
        return hash(self.i)


def build(cls, seed):
    """A graph of `cls` from seed: parallel edges of different weights, self-loops, nodes removed
    (holes), values of a user class, dicts of several keys and empty dicts."""
    rnd = random.Random(seed)
    n = rnd.randrange(1, 30)
    names = list(range(n)) if rnd.random() < 0.6 else [f"v{i}" for i in range(n)]
    rnd.shuffle(names)
    G = cls()
    G.add_nodes_from(names)
    payloads = [Payload(i) for i in range(4)]
    for _ in range(rnd.randrange(0, 4 * n + 1)):
        u = rnd.choice(names)
        v = u if rnd.random() < 0.08 else rnd.choice(names)
        kind = rnd.random()
        if kind < 0.45:
            G.add_edge(u, v, weight=rnd.random())
        elif kind < 0.65:
            G.add_edge(u, v, weight=rnd.randrange(-5, 5), label=rnd.choice("abc"), extra=None)
        elif kind < 0.75:
            G.add_edge(u, v, obj=rnd.choice(payloads))
        else:
            G.add_edge(u, v)
    if G.number_of_edges() and rnd.random() < 0.3:
        for e in rnd.sample(list(G.edges(keys=True) if G.is_multigraph() else G.edges), G.number_of_edges() // 5):
            G.remove_edge(*e)
    if n > 2 and rnd.random() < 0.3:
        G.remove_node(rnd.choice(names))
    return G


def edge_ids(G):
    return list(G.edges(keys=True)) if G.is_multigraph() else list(G.edges)


def per_item(G):
    """(edge, its data items) read one edge at a time."""
    return [(e, list(G.get_edge_data(*e).items())) for e in edge_ids(G)]


def data_pass(G, keys):
    return list(G.edges(keys=True, data=True)) if keys else list(G.edges(data=True))


def state(G, hooks):
    return (G.nodes_seq, G.edges_seq, hooks.store_revision(G), records(G))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_first_pass_matches_item_by_item_and_later_passes(hooks, cls):
    for seed in range(200):
        what = f"{cls.__name__} seed {seed}"
        G, twin = build(cls, seed), build(cls, seed)
        want = per_item(twin)
        ids = edge_ids(G)
        assert ids == [e for e, _ in want], what
        keys = G.is_multigraph() and seed % 2 == 0
        before = state(G, hooks)
        first = data_pass(G, keys)
        assert state(G, hooks) == before, what
        assert len(first) == len(want), what
        for t, (e, items) in zip(first, want):
            assert t[:-1] == (e if keys or not G.is_multigraph() else e[:2]), what
            assert list(t[-1].items()) == items, (what, e)
            # The endpoints are the graph's own node objects.
            assert all(any(x is y for y in G) for x in t[:2]), (what, e)
        # Every later pass hands out the very same dicts, each the one the graph reads.
        for again in (data_pass(G, keys), data_pass(G, keys)):
            assert [t[:-1] for t in again] == [t[:-1] for t in first], what
            assert all(a[-1] is b[-1] for a, b in zip(again, first)), what
        assert all(G.get_edge_data(*e) is t[-1] for e, t in zip(ids, first)), what
        assert state(G, hooks) == before, what
        # Writes through the handed-out dicts are the graph's.
        rnd = random.Random(seed)
        for i, t in enumerate(first):
            r = rnd.random()
            if r < 0.3:
                t[-1]["weight"] = float(i) + 0.5
            elif r < 0.4:
                t[-1].clear()
            elif r < 0.5:
                t[-1]["obj"] = Payload(100 + i)
        written = [(e, list(t[-1].items())) for e, t in zip(ids, first)]
        assert per_item(G) == written, what
        assert [list(t[-1].items()) for t in data_pass(G, keys)] == [i for _, i in written], what
        for H in (G.copy(), pickle.loads(pickle.dumps(G, pickle.HIGHEST_PROTOCOL))):
            assert edge_ids(H) == ids, what
            assert per_item(H) == written, what


def fresh(cls):
    G = cls()
    G.add_nodes_from((i, {"x": float(i)}) for i in range(12))
    G.add_edges_from((i, (3 * i + 1) % 12, {"weight": float(i)}) for i in range(30))
    if G.is_multigraph():
        G.add_edge(0, 1, weight=-1.0)
        G.add_edge(0, 1, weight=-2.0)
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("how", ["closed", "raised", "dropped"])
def test_a_first_pass_left_half_way_leaves_the_graph_whole(cls, how):
    G, twin = fresh(cls), fresh(cls)
    it = iter(G.edges(data=True))
    held = [next(it) for _ in range(5)]
    for _, _, d in held:
        d["weight"] = -d["weight"] - 100.0
    if how == "closed":
        del it
    elif how == "raised":
        with pytest.raises(ZeroDivisionError):
            for _, _, d in it:
                d["tag"] = 1 / 0
        del it
    else:
        gc.collect()
    for _, _, d in data_pass(twin, False)[:5]:
        d["weight"] = -d["weight"] - 100.0
    want = per_item(twin)
    assert per_item(G) == want
    assert [list(t[-1].items()) for t in data_pass(G, False)] == [i for _, i in want]
    assert all(a[-1] is b[-1] for a, b in zip(data_pass(G, False), held))
    assert per_item(G.copy()) == want


# Edits met by a first pass: (edit, whether the pass fails from then on).
EDITS = [
    (lambda G: G.add_node("new"), True),
    (lambda G: G.add_edge("a", "b"), True),
    (lambda G: (G.remove_node(11), G.add_node(11)), True),
    (lambda G: G.clear(), True),
    (lambda G: G.remove_edge(0, 1), False),
    (lambda G: G.add_edge(0, 1, weight=9.0), False),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("edit,fails", EDITS, ids=["add_node", "add_edge_new_nodes", "remove_add_node", "clear",
                                                    "remove_edge", "edge_attr"])
def test_an_edit_met_by_a_first_pass(cls, edit, fails):
    G = fresh(cls)
    m = G.number_of_edges()
    it = iter(G.edges(data=True))
    got = [next(it) for _ in range(3)]
    edit(G)
    if not fails:
        # The pass goes on over the walk it started with.
        got += list(it)
        assert len(got) == m
        return
    with pytest.raises(RuntimeError, match="^dictionary (changed size|keys changed) during iteration$"):
        next(it)
    if cls is _qvx.Graph:
        # As the snapshot dict's own iteration: every later step fails again.
        with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
            next(it)
    # The graph reads back whole: each pass and the item reads agree.
    assert [(e, list(d.items())) for e, d in zip(edge_ids(G), (t[-1] for t in data_pass(G, False)))] == per_item(G)


def test_a_graph_pass_fails_past_its_last_item_when_edited_before_its_end():
    # The snapshot dict's iteration checks its size before its end.
    G = fresh(_qvx.Graph)
    it = iter(G.edges(data=True))
    for _ in range(G.number_of_edges()):
        next(it)
    G.add_node("late")
    with pytest.raises(RuntimeError, match="changed size"):
        next(it)
    # Once the end was seen, it stays.
    it = iter(G.edges(data=True))
    list(it)
    G.add_node("later")
    with pytest.raises(StopIteration):
        next(it)


def build_shown(seed):
    """build(Graph, seed), with some rows showing a neighbour object of their own (an equal float for
    an int node) for every third seed: such a graph's walk reads the rows, not the dense columns."""
    G = build(_qvx.Graph, seed)
    nodes = [u for u in G if isinstance(u, int)]
    if seed % 3 == 0 and len(nodes) > 1:
        rnd = random.Random(seed)
        for _ in range(3):
            u, v = rnd.sample(nodes, 2)
            G.add_edge(u, float(v), weight=rnd.random())
    return G


def test_graph_passes_hand_out_the_first_passes_tuples():
    # Whole first passes, first passes left at a seeded point, and two first passes side by side:
    # every tuple a pass hands out is the one every other pass hands out for its row.
    for seed in range(200):
        what = f"seed {seed}"
        G, twin = build_shown(seed), build_shown(seed)
        want = [(e, d) for e, d in ((e[:2], list(e[2].items())) for e in data_pass(twin, False))]
        assert want == [((u, v), items) for (u, v), items in per_item(twin)], what
        m = G.number_of_edges()
        rnd = random.Random(seed)
        how = seed % 3
        if how == 0:
            first = list(G.edges(data=True))
        elif how == 1:
            it = iter(G.edges(data=True))
            first = [next(it) for _ in range(rnd.randrange(m + 1))]
            if rnd.random() < 0.5:
                del it
        else:
            a, b = iter(G.edges(data=True)), iter(G.edges(data=True))
            first = []
            for x, y in zip(a, b):
                assert x is y, what
                first.append(x)
        second, third = data_pass(G, False), data_pass(G, False)
        assert [(t[:2], list(t[2].items())) for t in second] == want, what
        assert len(second) == m and all(x is y for x, y in zip(second, third)), what
        assert all(x is y for x, y in zip(first, second)), what
        if how == 1 and "it" in locals() and len(first) < m:
            # The pass left half-way goes on with the rows the second pass made.
            assert all(x is y for x, y in zip(it, second[len(first):])), what
        locals().pop("it", None)
        assert all(G.get_edge_data(*t[:2]) is t[2] for t in second), what


# The other forms of a data pass after a first whole pass: (call, items as read item by item).
FORMS = [
    (lambda G, bunch: G.edges(nbunch=bunch, data=True), lambda G, u, v, d: (u, v, d)),
    (lambda G, bunch: G.edges(data="weight"), lambda G, u, v, d: (u, v, d.get("weight"))),
    (lambda G, bunch: G.edges(data="weight", default=-7), lambda G, u, v, d: (u, v, d.get("weight", -7))),
    (lambda G, bunch: G.edges(nbunch=bunch, data="label", default="none"), lambda G, u, v, d: (u, v, d.get("label", "none"))),
]


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("form", range(len(FORMS)), ids=["nbunch_data", "key", "key_default", "nbunch_key_default"])
def test_other_data_forms_read_what_the_first_pass_handed_out(cls, form):
    call, read = FORMS[form]
    for seed in range(0, 200, 2):
        what = f"{cls.__name__} seed {seed}"
        G = build(cls, seed)
        nodes = list(G)
        bunch = random.Random(seed).sample(nodes, len(nodes) // 2)
        first = data_pass(G, False)
        # Writes through the handed-out dicts, seen by the other forms.
        for i, (_, _, d) in enumerate(first):
            if i % 3 == 0:
                d["weight"] = i
            elif i % 3 == 1:
                d.pop("weight", None)
        chosen = set(bunch)
        if G.is_directed():
            picked = [t for t in first if t[0] in chosen]
        else:
            picked = [t for t in first if t[0] in chosen or t[1] in chosen]
        wide = call(G, bunch)
        got = list(wide)
        if form in (1, 2):
            picked = first
        want = [read(G, *t) for t in picked]
        if form in (1, 2):
            assert got == want, what
        else:
            # A bunch walk may take the bunch's order, and an undirected one show an edge from either end.
            def norm(t):
                ends = frozenset(t[:2]) if not G.is_directed() else t[:2]
                return repr((ends, id(t[2]) if isinstance(t[2], dict) else t[2]))
            assert sorted(map(norm, got)) == sorted(map(norm, want)), what
        if form == 0:
            assert all(isinstance(t[2], dict) for t in got)
            ids = {id(t[2]) for t in first}
            assert all(id(t[2]) in ids for t in got), what


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_collections_mid_pass_and_after_keep_the_walk(cls):
    import weakref

    G, twin = fresh(cls), fresh(cls)
    want = per_item(twin)
    it = iter(G.edges(data=True))
    head = [next(it) for _ in range(7)]
    gc.collect()
    rest = list(it)
    gc.collect()
    got = head + rest
    assert [list(t[-1].items()) for t in got] == [items for _, items in want]
    assert all(a[-1] is b[-1] for a, b in zip(got, data_pass(G, False)))
    if cls is _qvx.Graph:
        assert all(a is b for a, b in zip(got, data_pass(G, False)))
    # A cycle through a handed-out tuple and its dict is the collector's to free with the graph.
    ring = Payload(0)
    t = got[3]
    t[-1]["ring"] = (t, ring)
    probe = weakref.ref(G)
    del G, it, head, rest, got, t
    gc.collect()
    assert probe() is None
    marker = weakref.WeakValueDictionary()
    ring2 = type("Ring", (), {})()
    marker["r"] = ring2
    H = fresh(cls)
    u = next(iter(H.edges(data=True)))
    u[-1]["ring"] = (u, ring2)
    del H, u, ring2
    gc.collect()
    assert "r" not in marker


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_passes_leak_no_references(cls):
    import sys

    G = fresh(cls)
    first = data_pass(G, False)
    data_pass(G, False)
    t, d, u = first[4], first[4][-1], first[4][0]
    del first

    def calls():
        data_pass(G, False)
        it = iter(G.edges(data=True))
        next(it)
        del it
        G.get_edge_data(u, t[1])

    # The first item read may make a mirror that holds the dict from then on.
    calls()
    counts = (sys.getrefcount(d), sys.getrefcount(t))
    for _ in range(50):
        calls()
    assert (sys.getrefcount(d), sys.getrefcount(t)) == counts


def test_a_graph_pass_over_an_older_snapshot_goes_on_past_a_newer_ones_clearing():
    # Pass one keeps the snapshot it began; an edge edit then a second pass make a new snapshot,
    # and a node edit clears only that one: pass one goes on, pass two fails from then on.
    G = fresh(_qvx.Graph)
    m = G.number_of_edges()
    one = iter(G.edges(data=True))
    got = [next(one) for _ in range(4)]
    G.remove_edge(*got[-1][:2])
    two = iter(G.edges(data=True))
    next(two)
    G.add_node("new")
    got += list(one)
    assert len(got) == m and len({id(t) for t in got}) == m
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        next(two)
    three = data_pass(G, False)
    assert [(t[:2], list(t[2].items())) for t in three] == [(e, i) for e, i in per_item(G)]


# Edits through the collector's view of the graph's own lists: (name, edit of one list).
LIST_EDITS = [
    ("clear", lambda x: x.clear()),
    ("append", lambda x: x.append(None)),
    ("drop_last", lambda x: x.pop()),
    ("overwrite", lambda x: x.__setitem__(slice(None), [None] * len(x))),
]


@pytest.mark.parametrize("name,edit", LIST_EDITS, ids=[n for n, _ in LIST_EDITS])
def test_lists_reached_through_the_collector_cannot_break_a_pass(name, edit):
    # Whatever such an edit does to the walk, a pass fails with an error or hands out objects; the
    # graph itself reads back whole.
    G = fresh(_qvx.Graph)
    want = per_item(G.copy())
    m = G.number_of_edges()
    it = iter(G.edges(data=True))
    next(it)

    def lists(o):
        found = []
        for x in gc.get_referents(o):
            if type(x) is list and len(x) == m:
                found.append(x)
            elif type(x) is tuple and len(x) == 3 and all(type(y) is list for y in x):
                found.extend(y for y in x if len(y) == m)
        return found

    reached = lists(G) + lists(it)
    assert reached
    for x in reached:
        edit(x)
    for walk in (lambda: list(it), lambda: data_pass(G, False), lambda: data_pass(G, False)):
        try:
            walk()
        except (RuntimeError, IndexError):
            pass
    assert per_item(G) == want


# Where a Graph's pass stands when it is copied or pickled: (state, how to reach it from a fresh
# pass that handed out `at` rows, rows left, whether it fails).
REDUCE_STATES = [
    ("fresh", lambda G, it: None, True, False),
    ("ended", lambda G, it: list(it), False, False),
    ("edited_edge", lambda G, it: G.add_edge(0, 1, weight=5.0), True, False),
    ("edited_node", lambda G, it: G.add_node("new"), False, True),
]


@pytest.mark.parametrize("state,reach,left,fails", REDUCE_STATES, ids=[s for s, *_ in REDUCE_STATES])
def test_a_graph_pass_copies_and_pickles_as_a_dict_iteration_does(state, reach, left, fails):
    import copy

    G = fresh(_qvx.Graph)
    it = iter(G.edges(data=True))
    head = [next(it) for _ in range(5)]
    reach(G, it)
    if fails:
        for how in (copy.copy, lambda x: pickle.dumps(x, pickle.HIGHEST_PROTOCOL), lambda x: next(x)):
            with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
                how(it)
        return
    twin = copy.copy(it)
    thawed = pickle.loads(pickle.dumps(it, pickle.HIGHEST_PROTOCOL))
    rest = list(twin)
    # The copy hands out the very rows the pass and every later pass hand out; the pass has not moved.
    assert rest == list(thawed)
    if left:
        later = data_pass(G, False) if state == "fresh" else None
        mine = list(it)
        assert len(mine) == len(rest) and all(a is b for a, b in zip(mine, rest))
        if later is not None:
            assert all(a is b for a, b in zip(head + mine, later))
    else:
        assert rest == [] and list(it) == []


def item_dict(G, t):
    """The dict of the edge a pass row names, read item by item (G[u][v] or G[u][v][k])."""
    return G[t[0]][t[1]][t[2]] if len(t) == 4 else G[t[0]][t[1]]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_first_pass_meets_dicts_read_and_written_before_and_during_it(cls):
    # Some dicts read (and some written) item by item before the pass, others during it, with
    # collections forced mid-pass; an attribute edit between passes. Every row holds the dict the
    # item read gives, the same on every later pass, with every write in it.
    for seed in range(200):
        what = f"{cls.__name__} seed {seed}"
        G = build(cls, seed)
        rnd = random.Random(seed)
        keys = G.is_multigraph()
        ids = edge_ids(G)
        early = {}
        for e in rnd.sample(ids, len(ids) // 3):
            d = G[e[0]][e[1]][e[2]] if keys else G[e[0]][e[1]]
            if rnd.random() < 0.5:
                d["early"] = e[-1] if keys else 1.5
            early[e] = d
        it = iter(G.edges(keys=True, data=True) if keys else G.edges(data=True))
        got = []
        for i, t in enumerate(it):
            got.append(t)
            e = t[:-1]
            if e in early:
                assert t[-1] is early[e], (what, e)
            if i % 7 == 3:
                gc.collect(0)  # the pass's objects are young: no walk of the whole heap
            if i % 5 == 1 and i + 1 < len(ids):
                # A later row's dict, written through the item read before the pass reaches it.
                later = ids[i + 1]
                (G[later[0]][later[1]][later[2]] if keys else G[later[0]][later[1]])["during"] = i
        assert [t[:-1] for t in got] == ids, what
        assert all(item_dict(G, t) is t[-1] for t in got), what
        if ids:
            u, v = ids[0][:2]
            if keys:
                G.add_edge(u, v, key=ids[0][2], weight=-3.0)
            else:
                G.add_edge(u, v, weight=-3.0)
        again = data_pass(G, keys)
        assert all(a[-1] is b[-1] for a, b in zip(again, got)) and len(again) == len(got), what
        assert [list(t[-1].items()) for t in again] == [items for _, items in per_item(G)], what
        assert per_item(G.copy()) == per_item(G), what


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_handed_out_dicts_are_tracked_once_they_hold_containers(cls):
    # Dicts of numbers and strings are left to the collector untracked, as the interpreter leaves
    # its own; one given a container is tracked, so a cycle through it is freed with the graph.
    import weakref

    for seed in range(0, 200, 5):
        what = f"{cls.__name__} seed {seed}"
        G = fresh(cls)
        G.add_edge(0, 5, weight=1.0, label="x", flag=True, none=None)
        first = data_pass(G, False)
        assert not any(gc.is_tracked(t[-1]) for t in first), what
        d = first[seed % len(first)][-1]
        d["ring"] = [G]
        assert gc.is_tracked(d), what
        probe = weakref.ref(G)
        del G, first, d
        gc.collect()
        assert probe() is None, what


def test_a_graph_pass_leaves_no_walk_reference_past_the_rows_it_made():
    # Once a row is made, the walk holds its objects only through the row: the collector finds no
    # list of the walk pointing at a made row's dict, and the dicts of rows not made yet are still
    # reached from the walk's columns.
    for seed in range(200):
        what = f"seed {seed}"
        G = build_shown(seed)
        m = G.number_of_edges()
        rnd = random.Random(seed)
        it = iter(G.edges(data=True))
        made = [next(it) for _ in range(rnd.randrange(m + 1))]
        for t in made:
            referrers = gc.get_referrers(t[2])
            assert not [r for r in referrers if type(r) is list], what
            assert any(r is t for r in referrers), what
        if len(made) < m:
            rest = list(it)
            assert all(x is y for x, y in zip(made + rest, data_pass(G, False))), what
        assert [(t[:2], list(t[2].items())) for t in data_pass(G, False)] == per_item(G), what


def build_keyed(cls, seed):
    """A multigraph of `cls` from seed whose nodes mix ints and strs (their texts' order is not the
    node order) and whose edges carry str keys, small and large int keys and automatic keys, with
    parallel edges of different weights, self-loops and holes left by removed edges and nodes."""
    rnd = random.Random(seed)
    n = rnd.randrange(2, 24)
    names = [rnd.choice([i, f"n{i}", -i, 10**6 + i, f"{i:03d}"]) for i in range(n)]
    names = list(dict.fromkeys(names))
    rnd.shuffle(names)
    G = cls()
    G.add_nodes_from(names)
    for _ in range(rnd.randrange(0, 5 * len(names))):
        u = rnd.choice(names)
        v = u if rnd.random() < 0.1 else rnd.choice(names)
        key = rnd.choice([None, None, rnd.randrange(4), rnd.randrange(250, 300), -rnd.randrange(1, 4), f"k{rnd.randrange(4)}"])
        G.add_edge(u, v, key=key, weight=rnd.random() * 10 - 5)
    if G.number_of_edges() and rnd.random() < 0.4:
        for e in rnd.sample(list(G.edges(keys=True)), G.number_of_edges() // 4):
            G.remove_edge(*e)
    if len(names) > 3 and rnd.random() < 0.3:
        G.remove_node(rnd.choice(names))
    return G


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("keys", [False, True], ids=["pairs", "keys"])
def test_keyed_first_pass_against_item_reads(hooks, cls, keys):
    # Each row of the first pass names its edge as the keyed edge list does (ends oriented as there,
    # keys as given) and holds the dict G[u][v][k] gives, with the stored weight; dicts read and
    # written before the pass and during it, and collections mid-pass, change none of that; after
    # edges are added, removed and re-weighted between passes, the next pass holds the kept dicts
    # of the edges left, and the counters, revision and records move only with the edits.
    for seed in range(300):
        what = f"{cls.__name__} keys={keys} seed {seed}"
        G, twin = build_keyed(cls, seed), build_keyed(cls, seed)
        ids = list(G.edges(keys=True))
        want = [dict(twin[u][v][k]) for u, v, k in ids]
        rnd = random.Random(seed)
        early = {}
        for e in rnd.sample(ids, len(ids) // 3):
            d = G[e[0]][e[1]][e[2]]
            if rnd.random() < 0.5:
                d["early"] = str(e[2])
                want[ids.index(e)]["early"] = str(e[2])
            early[e] = d
        before = state(G, hooks)
        got = []
        for i, t in enumerate(G.edges(keys=keys, data=True)):
            got.append(t)
            if i % 6 == 2:
                gc.collect(0)  # the pass's objects are young: no walk of the whole heap
            if i % 4 == 1 and i + 1 < len(ids):
                u, v, k = ids[i + 1]
                G[u][v][k]["during"] = i
                want[i + 1]["during"] = i
        assert state(G, hooks) == before, what
        assert [t[:-1] for t in got] == [e if keys else e[:2] for e in ids], what
        for (u, v, k), t, w in zip(ids, got, want):
            assert t[-1] is G[u][v][k], (what, u, v, k)
            assert t[-1] == w, (what, u, v, k)
            if (u, v, k) in early:
                assert t[-1] is early[u, v, k], (what, u, v, k)
        # Edits between passes: an edge removed, one re-weighted through the graph, one added.
        if ids:
            gone = ids[rnd.randrange(len(ids))]
            G.remove_edge(*gone)
            left = [e for e in ids if e != gone]
            if left:
                u, v, k = left[rnd.randrange(len(left))]
                G.add_edge(u, v, key=k, weight=-7.5)
        G.add_edge(ids[0][0] if ids else 0, "fresh", key="new", weight=1.25)
        kept = {e: t[-1] for e, t in zip(ids, got)}
        again = list(G.edges(keys=True, data=True))
        assert [t[:3] for t in again] == list(G.edges(keys=True)), what
        for u, v, k, d in again:
            assert d is G[u][v][k], (what, u, v, k)
            if (u, v, k) in kept:
                assert d is kept[u, v, k], (what, u, v, k)
        assert [t[:-1] for t in G.edges(keys=keys, data=True)] == [t[:3] if keys else t[:2] for t in again], what


def build_keyed_wide(cls, seed):
    """A multigraph of `cls` from seed with more pairs than the walk loads ahead of the one it hands
    out, mixed int and str nodes (their texts' order is not the node order), parallel edges of
    different weights, self-loops, str and int keys, and holes left by removed edges and nodes."""
    rnd = random.Random(seed)
    n = rnd.randrange(20, 70)
    names = list(dict.fromkeys(rnd.choice([i, f"n{i}", 10**7 - i, -i, f"{i:04d}"]) for i in range(n)))
    rnd.shuffle(names)
    G = cls()
    G.add_nodes_from(names)
    for _ in range(rnd.randrange(40, 6 * len(names))):
        u = rnd.choice(names)
        v = u if rnd.random() < 0.05 else rnd.choice(names)
        for _ in range(rnd.choice([1, 1, 1, 2, 3])):
            key = rnd.choice([None, None, None, rnd.randrange(3), f"k{rnd.randrange(3)}"])
            G.add_edge(u, v, key=key, weight=rnd.random() * 10 - 5)
    if rnd.random() < 0.5:
        for e in rnd.sample(list(G.edges(keys=True)), G.number_of_edges() // 6):
            G.remove_edge(*e)
    if rnd.random() < 0.4:
        G.remove_node(rnd.choice(names))
    return G


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("keys", [False, True], ids=["pairs", "keys"])
def test_keyed_first_pass_left_half_way_over_wide_graphs(hooks, cls, keys):
    # A first pass over a graph with more pairs than the walk loads ahead is left after a seeded
    # number of rows (closed, raised out of, or just dropped), its dicts written; the edges are
    # edited; then a whole pass names each edge as edges(keys=True) does, in its order, ends
    # oriented as there, and holds G[u][v][k] with the twin's values and the writes, the dicts
    # the half-way pass handed out among them; counters, revision and records move only with the
    # edits.
    for seed in range(250):
        what = f"{cls.__name__} keys={keys} seed {seed}"
        G, twin = build_keyed_wide(cls, seed), build_keyed_wide(cls, seed)
        rnd = random.Random(seed)
        ids = list(G.edges(keys=True))
        assert ids == list(twin.edges(keys=True)), what
        want = {(u, v, k): dict(twin[u][v][k]) for u, v, k in ids}
        before = state(G, hooks)
        it = iter(G.edges(keys=keys, data=True))
        stop = rnd.randrange(len(ids) + 1)
        held = {}
        for i in range(stop):
            t = next(it)
            e = ids[i]
            assert t[:-1] == (e if keys else e[:2]), what
            assert t[-1] is G[e[0]][e[1]][e[2]], what
            if i % 3 == 0:
                t[-1]["seen"] = i
                want[e]["seen"] = i
            held[e] = t[-1]
            if i % 7 == 3:
                gc.collect(0)
        how = seed % 3
        if how == 0:
            del it
        elif how == 1 and stop < len(ids):
            with pytest.raises(ZeroDivisionError):
                for t in it:
                    t[-1]["tag"] = 1 / 0
            del it
        assert state(G, hooks) == before, what
        # Edits: an edge removed, one re-weighted through the graph, a parallel edge added.
        if ids and rnd.random() < 0.7:
            gone = ids[rnd.randrange(len(ids))]
            G.remove_edge(*gone)
            del want[gone]
            held.pop(gone, None)  # its key may be given again below
            left = list(want)
            if left:
                u, v, k = left[rnd.randrange(len(left))]
                G.add_edge(u, v, key=k, weight=-7.5)
                want[u, v, k]["weight"] = -7.5
            u, v, _ = ids[rnd.randrange(len(ids))]
            k = G.add_edge(u, v, weight=0.5)
            want[u, v, k] = {"weight": 0.5}
        ids = list(G.edges(keys=True))
        got = list(G.edges(keys=keys, data=True))
        assert [t[:-1] for t in got] == [e if keys else e[:2] for e in ids], what
        for e, t in zip(ids, got):
            assert t[-1] is G[e[0]][e[1]][e[2]], (what, e)
            assert t[-1] == want.get(e, want.get((e[1], e[0], e[2]))), (what, e)
            if e in held:
                assert t[-1] is held[e], (what, e)
        assert [list(G.get_edge_data(*e).items()) for e in ids] == [list(t[-1].items()) for t in got], what
