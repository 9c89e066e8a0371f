"""The spanning tree iterator: trees in weight order with their tie order, the shapes it yields for
small and disconnected graphs, its weight refusals, the attributes its graphs carry, and its
binding (thread, borrow, collector)."""

import gc
import math
import random
import re
import threading
import weakref

import pytest
from rodozezu.exception import RodozezUNotImplemented
from spanning_references import enumerate_trees

from quorvex import _qvx

It = _qvx.spanning_tree_iterator_rust


def graph(edges, nodes=()):
    """edges: (u, v) or (u, v, weight)"""
    g = _qvx.Graph()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 2:
            g.add_edge(*e)
        else:
            g.add_edge(e[0], e[1], weight=e[2])
    return g


def totals(trees):
    return [sum(d.get("weight", 1) for _, _, d in t.edges(data=True)) for t in trees]


@pytest.fixture
def triangle():
    return graph([("a", "b", 1), ("b", "c", 2), ("a", "c", 3)])


@pytest.mark.parametrize("minimum,expected", [(True, [3, 4, 5]), (False, [5, 4, 3])])
def test_triangle_in_weight_order(triangle, minimum, expected):
    assert totals(It(triangle, minimum=minimum)) == expected


def test_equal_weights_in_partition_order():
    g = graph([("a", "b"), ("a", "c"), ("b", "c")])
    assert [sorted(t.edges()) for t in It(g)] == [
        [("a", "b"), ("a", "c")],
        [("a", "c"), ("b", "c")],
        [("a", "b"), ("b", "c")],
    ]


@pytest.mark.parametrize(
    "edges,nodes,max_count,expected",
    [
        ([("a", "b")], (), 0, []),
        ([], (), 0, []),
        ([], (), 100, [([], [])]),
        ([], ["x"], 100, [(["x"], [])]),
        ([("x", "x", 5)], (), 100, [(["x"], [])]),
        # disconnected: one forest
        ([("a", "b", 2), ("c", "d", 1), ("d", "e", 3), ("c", "e", 1)], (), 100,
         [(["a", "b", "c", "d", "e"], [("a", "b"), ("c", "d"), ("c", "e")])]),
        # self-loops never in a tree; max_count bounds the trees made
        ([("a", "a", 0), ("a", "b", 1), ("b", "c", 1), ("a", "c", 1)], (), 2,
         [(["a", "b", "c"], [("a", "b"), ("a", "c")]), (["a", "b", "c"], [("a", "c"), ("b", "c")])]),
    ],
)
def test_shapes(edges, nodes, max_count, expected):
    got = [(list(t.nodes), list(t.edges())) for t in It(graph(edges, nodes), max_count=max_count)]
    assert got == expected
    assert all(type(t) is _qvx.Graph for t in It(graph(edges, nodes), max_count=max_count))


def random_graph(rng):
    names = [0, 1, 2, 10, 11, "x", "ab", "é"][: rng.randint(2, 8)]
    rng.shuffle(names)
    g = _qvx.Graph()
    g.add_nodes_from(names)
    pairs = [(u, v) for i, u in enumerate(names) for v in names[i + 1:]]
    rng.shuffle(pairs)
    for u, v in pairs[: rng.randint(1, len(pairs))]:
        g.add_edge(u, v, weight=rng.choice([1, 1, 2, 3, 0.5, -1]))
    return g


@pytest.mark.parametrize("seed", range(40))
def test_matches_the_partition_scheme(seed):
    # Every tree, its edges in the yielded graph's order, as the partition scheme and its heap give
    # them: ties (many equal weights) come out in the heap's order, names ordered by key bytes.
    rng = random.Random(seed)
    g = random_graph(rng)
    minimum = rng.random() < 0.5
    max_count = rng.choice([1, 3, 100])
    got = [list(t.edges()) for t in It(g, minimum=minimum, max_count=max_count)]
    assert got == enumerate_trees(g, minimum=minimum, max_count=max_count)


def test_every_tree_once_in_order():
    g = graph([(i, j, (i * 7 + j * 3) % 5) for i in range(5) for j in range(i + 1, 5)])
    trees = list(It(g, max_count=200))
    assert len(trees) == 125  # all of K5's trees, each once
    assert len({frozenset(frozenset(e) for e in t.edges()) for t in trees}) == 125
    w = totals(trees)
    assert w == sorted(w)


# ---- refusals ----


@pytest.mark.parametrize("cls,text", [("MultiGraph", "multigraph type"), ("DiGraph", "directed type"),
                                      ("MultiDiGraph", "directed type")])
def test_kinds_refused(cls, text):
    g = getattr(_qvx, cls)()
    g.add_edge(1, 2)
    with pytest.raises(RodozezUNotImplemented, match=f"^not implemented for {text}$"):
        It(g)


@pytest.mark.parametrize("nan", [math.nan, "nan"])
def test_nan_weight_raises_at_construction(triangle, nan):
    # It used to yield nothing, as if a connected graph had no spanning tree.
    triangle["b"]["c"]["weight"] = nan
    with pytest.raises(ValueError, match=r"^NaN found as an edge weight\. Edge \('b', 'c', \{'weight': "):
        It(triangle)


@pytest.mark.parametrize("touch", [False, True])
def test_nan_refusal_is_the_partition_kernels(touch):
    g = graph([("a", "b", 1), ("b", "c", math.nan), ("a", "c", 3), ("c", "c", math.nan)])
    if touch:
        g["b"]["c"]["note"] = 1  # a live dict, shown as it is
    with pytest.raises(ValueError) as want:
        _qvx.partition_spanning_tree(g)
    with pytest.raises(ValueError) as got:
        It(g)
    assert str(got.value) == str(want.value)
    assert str(got.value).startswith("NaN found as an edge weight. Edge ('b', 'c', ")


@pytest.mark.parametrize("bad", [math.nan, math.inf, "abc", {"m": 1}])
def test_disconnected_refuses_unusable_weights(bad):
    # The forest of a disconnected graph read such weights as 1.0.
    g = graph([("a", "b", 1), ("c", "d", bad)])
    what = "NaN found as an edge weight." if bad is math.nan else "Infinite or non-numeric edge weight."
    with pytest.raises(ValueError, match=r"^" + re.escape(what) + r" Edge \('c', 'd', "):
        It(g)


@pytest.mark.parametrize("bad", [math.inf, "abc", {"m": 1}])
def test_connected_refuses_unusable_weights(triangle, bad):
    triangle["a"]["c"]["weight"] = bad
    with pytest.raises(ValueError, match=r"^Infinite or non-numeric edge weight\. Edge \('a', 'c', "):
        It(triangle)


def test_weights_unread_below_two_nodes():
    g = graph([("x", "x", math.nan)])
    assert [list(t.nodes) for t in It(g)] == [["x"]]
    assert list(It(graph([("a", "b", math.nan)]), max_count=0)) == []


@pytest.mark.parametrize("kwargs,exc", [({"weight": 3}, TypeError), ({"minimum": "yes"}, TypeError),
                                        ({"max_count": -1}, OverflowError), ({"max_count": 1.5}, TypeError),
                                        ({"bogus": 1}, TypeError)])
def test_argument_errors(triangle, kwargs, exc):
    with pytest.raises(exc):
        It(triangle, **kwargs)
    with pytest.raises(TypeError, match="expected Graph"):
        It(1)


# ---- the graphs it yields ----


def test_sync_first(triangle):
    # Weights edited through the live dicts count.
    triangle["a"]["c"]["weight"] = -10
    assert [sorted(t.edges()) for t in It(triangle)][0] == [("a", "b"), ("a", "c")]
    assert totals(It(triangle)) == [-9, -8, 3]


def test_attributes_read_at_each_next(triangle):
    triangle.graph["name"] = "G"
    triangle.nodes["a"]["color"] = "red"
    early, late = It(triangle), It(triangle)
    first = next(early)
    assert sorted(first.edges()) == [("a", "b"), ("b", "c")]
    assert first.graph == {"name": "G"} and first.nodes["a"] == {"color": "red"} and first.nodes["b"] == {}
    assert first["a"]["b"] == {"weight": 1} and first["b"]["c"] == {"weight": 2}
    triangle.nodes["a"]["color"] = "blue"
    triangle["b"]["c"]["note"] = 1
    same = next(late)
    assert same.nodes["a"] == {"color": "blue"} and same["b"]["c"] == {"weight": 2, "note": 1}
    assert first.nodes["a"] == {"color": "red"} and first["b"]["c"] == {"weight": 2}
    # the yielded graph's dicts are its own, and they are its store's
    same["b"]["c"]["weight"] = 99
    same.graph["name"] = "T"
    assert triangle["b"]["c"]["weight"] == 2 and triangle.graph["name"] == "G"
    assert list(same.edges(data="weight")) == [("a", "b", 1), ("b", "c", 99)]
    assert _qvx.minimum_spanning_tree(same)["b"]["c"]["weight"] == 99


def test_the_sources_node_objects(triangle):
    g = graph([(1, "a"), ("a", (1, 2))], nodes=[None])
    t = next(It(g))
    assert list(t.nodes) == [None, 1, "a", (1, 2)] and type(list(t.nodes)[1]) is int


def test_refused_edge_raises_and_the_position_moves(triangle):
    # A yielded tree used to miss an edge its store refused, silently.
    it = It(triangle)
    triangle["a"]["b"]["__qvx_incompatible_marker"] = 1
    for _ in range(2):  # the two trees holding a-b
        with pytest.raises(ValueError, match="^operation `add_edge` failed closed: incompatible edge metadata$"):
            next(it)
    assert [sorted(t.edges()) for t in it] == [[("a", "c"), ("b", "c")]]
    assert list(it) == []


def test_exhausted_stays_exhausted(triangle):
    it = It(triangle)
    assert iter(it) is it
    assert len(list(it)) == 3
    with pytest.raises(StopIteration):
        next(it)


def test_bound_to_its_thread(triangle):
    it = It(triangle)
    caught = []

    def use():
        try:
            next(it)
        except BaseException as e:  # noqa: B036
            caught.append(e)

    t = threading.Thread(target=use)
    t.start()
    t.join()
    assert type(caught[0]).__name__ == "PanicException"
    assert caught[0].args == ("spanning_tree_iterator_rust is unsendable, but sent to another thread",)
    assert totals(it) == [3, 4, 5]  # untouched by the refused call


def test_holds_and_releases_its_graph():
    g = graph([("a", "b", 1), ("b", "c", 2), ("a", "c", 3)])
    it = It(g)
    ref = weakref.ref(g)
    g.graph["me"] = it  # a cycle through the iterator
    del g
    gc.collect()
    assert ref() is not None
    assert totals(it) == [3, 4, 5]
    del it
    gc.collect()
    assert ref() is None


def test_mutation_after_construction_keeps_the_trees(triangle):
    it = It(triangle)
    triangle.remove_node("c")
    t = next(it)
    assert list(t.nodes) == ["a", "b", "c"] and sorted(t.edges()) == [("a", "b"), ("b", "c")]
    assert t["b"]["c"] == {}


@pytest.mark.parametrize("minimum,count", [(True, 1), (False, 0)])
def test_forest_witness(minimum, count):
    # Only the disconnected road runs Kruskal's minimum kernel, which reports its witness.
    forest = graph([("a", "b", 1), ("c", "d", 2), ("d", "e", 1)])
    _, ws = _qvx.cgse.collect_witnesses(lambda: list(It(forest, minimum=minimum)))
    assert len(ws) == count
    assert all((w.dominant_term, w.n, w.m, w.observed_count) == ("m_log_m", 5, 3, 3) for w in ws)
    _, ws = _qvx.cgse.collect_witnesses(lambda: list(It(graph([("a", "b"), ("b", "c")]))))
    assert ws == []


def test_repeated_calls_hold_no_references():
    import sys

    key, other = "".join(["k", "ey"]), "".join(["ot", "her"])  # neither interned nor immortal
    g = graph([(key, other, 1.5), (other, "c", 2), (key, "c", 3)])
    before = (sys.getrefcount(g), sys.getrefcount(key), sys.getrefcount(other))
    for i in range(50):
        trees = list(It(g))
        del trees
        _qvx.number_of_spanning_trees(g, weight="weight")
        t = _qvx.random_spanning_tree(g, "weight", seed=i)
        del t
        with pytest.raises(KeyError):
            _qvx.random_spanning_tree(g, "missing")
    gc.collect()
    assert (sys.getrefcount(g), sys.getrefcount(key), sys.getrefcount(other)) == before
