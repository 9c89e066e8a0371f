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
