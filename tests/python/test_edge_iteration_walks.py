"""Edge iteration of the four classes (G.edges, G.edges(keys=True)) against a definition built from
the rows, on seeded random graphs with mixed node kinds, self loops, removals and parallel edges of
different weights; and the guard a walk keeps while the graph changes under it."""

import gc
import random

import pytest

import quorvex._qvx as q

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
NODE_KINDS = [lambda r: r.randrange(12), lambda r: f"s{r.randrange(6)}", lambda r: (r.randrange(3), "t")]


def random_graph(cls, seed):
    r = random.Random(seed)
    G = cls()
    for _ in range(r.randrange(0, 30)):
        u, v = r.choice(NODE_KINDS)(r), r.choice(NODE_KINDS)(r)
        if r.random() < 0.1:
            v = u
        G.add_edge(u, v, weight=r.random())
        if G.is_multigraph() and r.random() < 0.3:
            G.add_edge(u, v, weight=r.random())
    nodes = list(G)
    for _ in range(r.randrange(0, 3)):
        if nodes:
            G.remove_node(nodes.pop(r.randrange(len(nodes))))
    if r.random() < 0.3:
        G.add_node(("lone", seed))
    if r.random() < 0.5:
        for _ in G.edges(data=True):
            pass
    return G


def row_definition(G, keys):
    """The edges as the rows list them: nodes in order, members in row order, keys in key order; an
    undirected edge once, from the end walked first."""
    rows = G.succ if G.is_directed() else G.adj
    out, walked = [], set()
    for u in G:
        for v, cell in rows[u].items():
            if not G.is_directed() and v in walked:
                continue
            if G.is_multigraph():
                out.extend((u, v, k) if keys else (u, v) for k in cell)
            else:
                out.append((u, v))
        walked.add(u)
    return out


def same_items(got, want):
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert g == w and [type(x) for x in g] == [type(x) for x in w], (g, w)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_edges_follow_the_rows(cls):
    for seed in range(300):
        G = random_graph(cls, seed)
        shapes = [False, True] if G.is_multigraph() else [False]
        for keys in shapes:
            got = list(G.edges(keys=True)) if keys else list(G.edges)
            want = row_definition(G, keys)
            if cls is q.MultiGraph:
                # An undirected keyed edge shows its ends in the data walk's orientation.
                shown = list(G.edges(keys=True, data=True))
                want = [s[: len(w)] if {s[0], s[1]} == {w[0], w[1]} else w for s, w in zip(shown, want)]
            same_items(got, want)
            # The plain classes' tuples of items that hold no reference are made untracked (the keyed
            # classes' are left to the collector, which untracks them when it meets them).
            if not G.is_multigraph():
                for e in got:
                    assert gc.is_tracked(e) == any(gc.is_tracked(x) for x in e), (seed, e)
            assert list(iter(G.edges(keys=True) if keys else G.edges)) == got
        if cls is not q.MultiGraph:
            continue
        assert [e[:2] for e in G.edges(keys=True)] == list(G.edges)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_length_hint_and_partial_walks(cls):
    G = random_graph(cls, 7)
    G.add_edges_from([(0, 1), (1, 2), (2, 3)])
    it = iter(G.edges)
    total = it.__length_hint__()
    assert total == G.number_of_edges()
    first = [next(it) for _ in range(2)]
    assert it.__length_hint__() == total - 2
    assert first + list(it) == list(G.edges)
    assert it.__length_hint__() == 0
    with pytest.raises(StopIteration):
        next(it)


# What a change under a walk does: whether the next step raises, and after that whether the walk
# stays failed (plain Graph's walk ends instead).
GUARD_CASES = [
    ("edge between present nodes", lambda G: G.add_edge(0, 3), False),
    ("edge removed", lambda G: G.remove_edge(1, 2), False),
    ("edge data set", lambda G: G.add_edge(0, 1, weight=9), False),
    ("node added", lambda G: G.add_node("new"), True),
    ("node removed", lambda G: G.remove_node(3), True),
    ("cleared", lambda G: G.clear(), True),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("label,change,raises", GUARD_CASES, ids=[c[0] for c in GUARD_CASES])
def test_changes_under_a_walk(cls, label, change, raises):
    G = cls([(0, 1), (1, 2), (2, 3), (3, 0), (1, 1)])
    before = list(G.edges)
    it = iter(G.edges)
    assert next(it) == before[0]
    change(G)
    if not raises:
        # The walk is the one taken when it began.
        assert list(it) == before[1:]
        return
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        next(it)
    if cls is q.Graph:
        assert list(it) == []
    else:
        with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
            next(it)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_walk_outlives_its_graph_and_cycles(cls):
    G = cls([("a", "b"), ("b", "c")])
    it = iter(G.edges)
    want = list(G.edges)
    del G
    gc.collect()
    assert list(it) == want
    # A walk the graph itself holds makes a cycle the collector must take apart.
    H = cls([(1, 2), (2, 3)])
    H.graph["walk"] = iter(H.edges)
    next(H.graph["walk"])
    del H
    gc.collect()


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_walk_while_graph_is_borrowed_by_a_mutator(cls):
    """A step that runs while the graph's own code is mid-change (a key's __eq__ iterating the walk)
    reports the borrow rather than reading rows being changed."""
    G = cls([(0, 1), (1, 2)])
    it = iter(G.edges)
    seen = []

    class Sly:
        def __hash__(self):
            return hash("sly")

        def __eq__(self, other):
            try:
                seen.append(next(it))
            except (RuntimeError, StopIteration) as e:
                seen.append(type(e))
            return False

    G.add_node(Sly())
    G.add_node(Sly())
    # Whatever the steps met, the walk afterwards is guarded: the nodes moved.
    with pytest.raises(RuntimeError):
        next(it)
    assert all(s in ((0, 1), (1, 2), RuntimeError, StopIteration) for s in seen)


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph], ids=lambda c: c.__name__)
def test_repeated_data_walks_agree_and_leave_the_collector_on(cls):
    """A data walk met again is handed out from what the first one kept (with or without keys)."""
    G = random_graph(cls, 11)
    G.add_edge(0, 1, weight=2.5)
    G.add_edge(0, 1, weight=-1.0)
    for keys in (False, True, False):
        first = list(G.edges(keys=keys, data=True))
        again = list(G.edges(keys=keys, data=True))
        assert again == first
        assert all(a[-1] is b[-1] for a, b in zip(first, again))  # the same live dicts
        assert gc.isenabled()
    gc.disable()
    try:
        list(G.edges(data=True))
        list(G.edges(data=True))
        assert not gc.isenabled()  # a collector the caller turned off stays off
    finally:
        gc.enable()
