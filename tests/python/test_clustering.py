"""Triangles and clustering: values on small graphs, the class table of every function (refusals,
None answers, projections), display objects, argument errors, the sampled clustering against the
interpreter's own random stream, and agreement with counts over the graph's own neighbour sets."""

import itertools
import math
import random
import sys

import pytest
from rodozezu.exception import NodeNotFound, RodozezUNotImplemented

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
DIRECTED_MSG = "^not implemented for directed type$"
MULTI_MSG = "^not implemented for multigraph type$"


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


TRIANGLE = [("a", "b"), ("b", "c"), ("c", "a")]
K4 = list(itertools.combinations(range(4), 2))
C4 = [(0, 1), (1, 2), (2, 3), (3, 0)]
HOUSE = C4 + [(4, 0), (4, 1)]


# ---- small graphs ----

def test_triangle_counts_and_list():
    G = build("Graph", [(2, 9), (9, 10), (10, 2)])
    assert _qvx.all_triangles(G) == [(10, 2, 9)]  # keys "10" < "2" < "9" as bytes
    K = build("Graph", K4)
    assert _qvx.triangles(K) == {0: 3, 1: 3, 2: 3, 3: 3}
    got = _qvx.all_triangles(K)
    assert len(got) == 4 and {frozenset(t) for t in got} == {frozenset(t) for t in itertools.combinations(range(4), 3)}
    # A self-loop plays no part; isolated and pendant nodes count 0.
    G = build("Graph", TRIANGLE + [("a", "a"), ("a", "d")], ["e"])
    assert _qvx.triangles(G) == {"e": 0, "a": 1, "b": 1, "c": 1, "d": 0}
    assert _qvx.all_triangles(G) == [("a", "b", "c")]
    assert _qvx.triangles(_qvx.Graph()) == {} and _qvx.all_triangles(_qvx.Graph()) == []


def test_multigraph_parallel_edges_count_once():
    M = build("MultiGraph", TRIANGLE * 2 + [("a", "a")])
    assert _qvx.triangles(M) == {"a": 1, "b": 1, "c": 1}
    assert _qvx.all_triangles(M) == [("a", "b", "c")]


def test_clustering_values():
    G = build("Graph", TRIANGLE + [("a", "d")])
    assert _qvx.transitivity(G) == 0.6
    assert _qvx.clustering(G) == {"a": 1 / 3, "b": 1.0, "c": 1.0, "d": 0.0}
    # A plain left-to-right sum in node order.
    assert _qvx.average_clustering(G) == (((-0.0 + 1 / 3) + 1.0) + 1.0 + 0.0) / 4
    loop = build("Graph", TRIANGLE + [("b", "b")])
    assert _qvx.clustering(loop) == {"a": 1.0, "b": 1.0, "c": 1.0} and _qvx.transitivity(loop) == 1.0
    assert _qvx.clustering(build("Graph", [("a", "b"), ("b", "c")])) == {"a": 0.0, "b": 0.0, "c": 0.0}


@pytest.mark.parametrize("arcs, want", [
    ([("a", "b"), ("b", "c"), ("c", "a")], 0.5),
    ([("a", "b"), ("b", "a")], 0.0),
    ([(u, v) for u in "abc" for v in "abc" if u != v], 1.0),
])
def test_directed_formula(arcs, want):
    D = build("DiGraph", arcs)
    assert _qvx.clustering(D) == dict.fromkeys(D, want)
    assert _qvx.average_clustering(D) == want


def test_directed_three_cycle_in_both_forms():
    D = build("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")])
    assert _qvx.clustering(D) == {"a": 0.5, "b": 0.5, "c": 0.5}
    assert _qvx.clustering_rust(D) == {"a": 1.0, "b": 1.0, "c": 1.0}


def test_empty_graph_averages():
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        _qvx.average_clustering(_qvx.Graph())
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        _qvx.average_clustering(_qvx.DiGraph())
    assert _qvx.average_clustering_rust(_qvx.Graph()) == 0.0
    assert _qvx.clustering(_qvx.Graph()) == {} and _qvx.clustering_rust(_qvx.Graph()) == {}
    assert _qvx.transitivity(_qvx.Graph()) == 0.0 and _qvx.transitivity_rust(_qvx.MultiDiGraph()) == 0.0


def test_square_clustering_house():
    G = build("Graph", HOUSE)
    want = {0: 0.2, 1: 0.2, 2: 0.5, 3: 0.5, 4: 0.0}
    for fn in (_qvx.square_clustering, _qvx.square_clustering_rust, _qvx.square_clustering_fast):
        got = fn(G)
        assert got == want and type(got[4]) is float
    assert _qvx.square_clustering_fast_subset(G, [4, 2, "zz", 2]) == {4: 0.0, 2: 0.5}


def test_square_clustering_integer_zero_and_orders():
    T = build("Graph", [(0, 1), (1, 2), (2, 0)])
    fast = _qvx.square_clustering_fast(T)
    assert fast == {0: 0, 1: 0, 2: 0} and all(type(v) is int for v in fast.values())
    assert all(type(v) is float for v in _qvx.square_clustering(T).values())
    # A self-loop entry forms squares in the pairwise kernel only.
    T.add_edge(1, 1)
    assert _qvx.square_clustering(T) == {0: 1.0, 1: 1.0, 2: 1.0}
    assert _qvx.square_clustering_fast(T) == {0: 0, 1: 0, 2: 0}
    P = build("Graph", [(i, i + 1) for i in range(10)])
    assert list(_qvx.square_clustering(P)) == [0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9]
    assert list(_qvx.square_clustering_rust(P)) == list(range(11))
    assert list(_qvx.square_clustering_fast(P)) == list(range(11))


def test_generalized_degree():
    G = build("Graph", [(0, 1), (1, 2), (2, 0), (2, 3)])
    got = _qvx.generalized_degree_rust(G)
    assert got == {0: {1: 2}, 1: {1: 2}, 2: {0: 1, 1: 2}, 3: {0: 1}}
    assert list(got) == [0, 1, 2, 3] and list(got[2]) == [0, 1]  # node order, ascending counts
    loop = build("Graph", [(0, 1), (1, 2), (2, 0), (1, 1)])
    assert _qvx.generalized_degree_rust(loop) == {0: {2: 1, 1: 1}, 1: {1: 2, 2: 1}, 2: {2: 1, 1: 1}}
    assert _qvx.generalized_degree_rust(build("Graph", K4)) == dict.fromkeys(range(4), {2: 3})
    assert _qvx.generalized_degree_rust(build("Graph", [], [1, 2])) == {1: {}, 2: {}}
    assert _qvx.generalized_degree_rust(_qvx.Graph()) == {}
    assert _qvx.generalized_degree_rust_subset(G, [3, "zz", 3]) == {3: {0: 1}, "zz": {}}


@pytest.mark.parametrize("edges, want", [
    ([], (0, 0)),
    (C4, (4, 8)),
    (K4, (12, 24)),
    ([(a, b) for a in "xy" for b in "123"], (12, 24)),
    ([(0, 1), (1, 2), (2, 3)], (0, 2)),
    ([(0, 1), (1, 2)], (0, 0)),
    ([(0, 1), (1, 2), (2, 3), (3, 4), (4, 0)], (0, 10)),
])
def test_robins_alexander_counts(edges, want):
    got = _qvx.robins_alexander_counts(build("Graph", edges))
    assert got == want and type(got) is tuple and all(type(x) is int for x in got)


def test_subset_counts():
    T = build("Graph", TRIANGLE)
    assert _qvx.triangles_and_degrees_for(T, ["a", "a", "b"]) == [(2, 2), (2, 2), (2, 2)]
    assert _qvx.triangles_and_degrees_for(T, []) == []
    assert _qvx.triangles_and_degrees_for(build("Graph", [("a", "a"), ("a", "b")]), ("a",)) == [(1, 0)]
    assert _qvx.triangles_and_degrees_for(build("MultiGraph", TRIANGLE * 3), ["a"]) == [(2, 2)]
    full = build("DiGraph", [(u, v) for u in "abc" for v in "abc" if u != v])
    assert _qvx.directed_triangles_and_degrees_for(full, ["a"]) == [(4, 2, 16)]
    cycle = build("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")])
    assert _qvx.directed_triangles_and_degrees_for(cycle, ["a"]) == [(2, 0, 2)]
    assert _qvx.directed_triangles_and_degrees_for(cycle, []) == []


# ---- the class table ----

REFUSED = {
    ("triangles", "DiGraph"): DIRECTED_MSG, ("triangles", "MultiDiGraph"): DIRECTED_MSG,
    ("all_triangles", "DiGraph"): DIRECTED_MSG, ("all_triangles", "MultiDiGraph"): DIRECTED_MSG,
    ("clustering", "MultiGraph"): MULTI_MSG, ("clustering", "MultiDiGraph"): MULTI_MSG,
    ("average_clustering", "MultiGraph"): MULTI_MSG, ("average_clustering", "MultiDiGraph"): MULTI_MSG,
    ("transitivity", "DiGraph"): DIRECTED_MSG, ("transitivity", "MultiGraph"): MULTI_MSG,
    ("transitivity", "MultiDiGraph"): DIRECTED_MSG,
    ("triangles_and_degrees_for", "DiGraph"): DIRECTED_MSG,
    ("triangles_and_degrees_for", "MultiDiGraph"): DIRECTED_MSG,
    ("approx_average_clustering", "DiGraph"): DIRECTED_MSG,
    ("approx_average_clustering", "MultiDiGraph"): DIRECTED_MSG,
}
NONE_ANSWERS = {("robins_alexander_counts", c) for c in ("DiGraph", "MultiGraph", "MultiDiGraph")} | {
    ("directed_triangles_and_degrees_for", c) for c in ("Graph", "MultiGraph", "MultiDiGraph")}
CALLS = {
    "triangles": lambda g: _qvx.triangles(g),
    "all_triangles": lambda g: _qvx.all_triangles(g),
    "clustering": lambda g: _qvx.clustering(g),
    "clustering_rust": lambda g: _qvx.clustering_rust(g),
    "average_clustering": lambda g: _qvx.average_clustering(g),
    "average_clustering_rust": lambda g: _qvx.average_clustering_rust(g),
    "transitivity": lambda g: _qvx.transitivity(g),
    "transitivity_rust": lambda g: _qvx.transitivity_rust(g),
    "triangles_and_degrees_for": lambda g: _qvx.triangles_and_degrees_for(g, ["a", "d"]),
    "directed_triangles_and_degrees_for": lambda g: _qvx.directed_triangles_and_degrees_for(g, ["a", "d"]),
    "approx_average_clustering": lambda g: _qvx.approx_average_clustering(g, 200, 7),
    "square_clustering": lambda g: _qvx.square_clustering(g),
    "square_clustering_rust": lambda g: _qvx.square_clustering_rust(g),
    "square_clustering_fast": lambda g: _qvx.square_clustering_fast(g),
    "square_clustering_fast_subset": lambda g: _qvx.square_clustering_fast_subset(g, ["a", "d"]),
    "generalized_degree_rust": lambda g: _qvx.generalized_degree_rust(g),
    "generalized_degree_rust_subset": lambda g: _qvx.generalized_degree_rust_subset(g, ["a", "d"]),
    "robins_alexander_counts": lambda g: _qvx.robins_alexander_counts(g),
}
# A triangle a, b, c with a pendant d on a, given as arcs both ways (and twice, for the multi classes).
PENDANT = TRIANGLE + [("a", "d")]


def pendant(name):
    edges = PENDANT + [(v, u) for u, v in PENDANT] if "Di" in name else PENDANT
    return build(name, edges * (2 if "Multi" in name else 1))


@pytest.mark.parametrize("fn", sorted(CALLS))
@pytest.mark.parametrize("name", CLASSES)
def test_class_table(fn, name):
    g = pendant(name)
    if (fn, name) in REFUSED:
        with pytest.raises(RodozezUNotImplemented, match=REFUSED[fn, name]):
            CALLS[fn](g)
        return
    got = CALLS[fn](g)
    if (fn, name) in NONE_ANSWERS:
        assert got is None
        # The package's Python layer answers these: the nodes are not even looked up.
        assert _qvx.directed_triangles_and_degrees_for(g, ["nope"]) is None if "directed" in fn else True
        return
    if fn == "directed_triangles_and_degrees_for":
        assert got == [(6, 3, 16), (2, 1, 0)]
        return
    # Every class that answers gives the value of the simple undirected pendant graph, except the
    # directed formula of a DiGraph, which with both arcs everywhere is the same too.
    assert got == CALLS[fn](pendant("Graph"))


@pytest.mark.parametrize("fn", sorted(CALLS))
def test_no_graph_argument(fn):
    with pytest.raises(TypeError, match="^expected Graph, DiGraph, MultiGraph, or MultiDiGraph$"):
        CALLS[fn](5)


def test_results_show_the_users_own_objects():
    a, b, c = (1, "x"), (2, "y"), (3, "z")
    G = build("Graph", [(a, b), (b, c), (c, a)])
    for fn in ("triangles", "clustering", "square_clustering", "square_clustering_fast", "generalized_degree_rust"):
        keys = list(CALLS[fn](G))
        assert all(any(k is o for o in (a, b, c)) for k in keys), fn
    [t] = _qvx.all_triangles(G)
    assert t[0] is a and t[1] is b and t[2] is c
    # The subset functions key their answers by the objects as passed.
    G1 = build("Graph", [(1, 2), (2, 3), (3, 1)])
    one = 1.0
    [(k, v)] = _qvx.square_clustering_fast_subset(G1, [one]).items()
    assert k is one and v == 0
    [(k, v)] = _qvx.generalized_degree_rust_subset(G1, [one]).items()
    assert k is one and v == {1: 2}


# ---- argument errors ----

@pytest.mark.parametrize("fn", [_qvx.triangles_and_degrees_for, _qvx.directed_triangles_and_degrees_for])
def test_subset_argument_errors(fn):
    D = build("DiGraph", TRIANGLE)
    with pytest.raises(TypeError, match="^argument 'nodes': "):
        fn(D, "ab")
    with pytest.raises(TypeError, match="^argument 'nodes': "):
        fn(5, 7)  # nodes are converted before the graph is looked at
    with pytest.raises(NodeNotFound, match=r"^The node 'x' is not in the graph\.$"):
        fn(D if fn is _qvx.directed_triangles_and_degrees_for else build("Graph", TRIANGLE), ["a", "x"])
    with pytest.raises(TypeError, match="unhashable"):
        fn(D if fn is _qvx.directed_triangles_and_degrees_for else build("Graph", TRIANGLE), [[1]])


@pytest.mark.parametrize("fn", [_qvx.square_clustering_fast_subset, _qvx.generalized_degree_rust_subset])
def test_iterated_node_arguments(fn):
    G = build("Graph", TRIANGLE)
    with pytest.raises(TypeError, match="not iterable"):
        fn(G, 5)
    with pytest.raises(TypeError, match="unhashable"):
        fn(G, ["a", [1]])

    def broken():
        yield "a"
        raise ValueError("mid-way")

    with pytest.raises(ValueError, match="^mid-way$"):
        fn(G, broken())
    assert fn(G, []) == {} and fn(_qvx.Graph(), iter(["a"])) == ({} if fn is _qvx.square_clustering_fast_subset else {"a": {}})


@pytest.mark.parametrize("trials, seed, exc", [(-1, 0, OverflowError), (1, -1, OverflowError),
                                               ("x", 0, TypeError), (1, 2**64, OverflowError)])
def test_approx_argument_errors(trials, seed, exc):
    with pytest.raises(exc):
        _qvx.approx_average_clustering(5, trials, seed)  # the graph is not looked at


def test_approx_refuses_a_trial_array_beyond_memory():
    with pytest.raises(MemoryError):
        _qvx.approx_average_clustering(build("Graph", TRIANGLE), 2**62, 1)


# ---- the sampled clustering against the interpreter ----

def approx_by_interpreter(G, trials, seed):
    """The procedure written with random.Random's own methods over the same node and row order."""
    r = random.Random(seed)
    nodes = list(G)
    drawn = [int(r.random() * len(nodes)) for _ in range(trials)]
    hits = 0
    for v in drawn:
        row = list(G[nodes[v]])
        if len(row) < 2:
            continue
        u, w = r.sample(row, 2)
        hits += u in G[w]
    return hits / trials


def varied_degrees():
    """Hubs of degree 2, 21, 22 and 40 among sparse random edges, one with a self-loop."""
    rng = random.Random(9)
    G = _qvx.Graph()
    G.add_nodes_from(range(120))
    for hub, d in ((0, 21), (1, 22), (2, 40), (3, 2)):
        G.add_edges_from((hub, 10 + k) for k in range(d))
    G.add_edges_from((rng.randrange(10, 120), rng.randrange(10, 120)) for _ in range(200))
    G.add_edge(2, 2)
    return G


@pytest.mark.parametrize("seed", [0, 1, 12345, 2**32 - 1, 2**32, 2**64 - 1])
def test_approx_equals_the_interpreters_procedure(seed):
    G = varied_degrees()
    assert _qvx.approx_average_clustering(G, 3000, seed) == approx_by_interpreter(G, 3000, seed)


def test_approx_edge_values():
    T = build("Graph", TRIANGLE)
    assert all(_qvx.approx_average_clustering(T, 1000, s) == 1.0 for s in (0, 5, 2**40))
    assert _qvx.approx_average_clustering(build("Graph", [(0, k) for k in range(1, 9)]), 500, 3) == 0.0
    assert math.isnan(_qvx.approx_average_clustering(T, 0, 1))
    assert _qvx.approx_average_clustering(_qvx.Graph(), 10, 1) == 0.0
    M = build("MultiGraph", TRIANGLE * 2)
    assert _qvx.approx_average_clustering(M, 100, 4) == 1.0


# ---- agreement with neighbour sets ----

def neighbour_sets(G):
    return {u: set(G[u]) - {u} for u in G}


@pytest.mark.parametrize("n", [60, 499, 500, 900])
def test_counts_agree_with_neighbour_sets(n):
    rng = random.Random(n)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(4 * n))
    G.remove_nodes_from([3, 17])  # holes in the node table
    nb = neighbour_sets(G)
    tri = {u: sum(1 for x, y in itertools.combinations(sorted(nb[u]), 2) if y in nb[x]) for u in G}
    assert _qvx.triangles(G) == tri
    listed = _qvx.all_triangles(G)
    assert len(listed) == sum(tri.values()) // 3
    assert {frozenset(t) for t in listed} == {frozenset((u, v, w)) for u in G for v in nb[u] for w in nb[v] & nb[u]}
    assert all(str(a) < str(b) < str(c) for a, b, c in listed)  # decimal keys: their texts in byte order
    coeff = {u: (tri[u] / (len(nb[u]) * (len(nb[u]) - 1) // 2) if len(nb[u]) >= 2 else 0.0) for u in G}
    assert _qvx.clustering(G) == coeff
    assert _qvx.clustering_rust(G) == coeff
    triples = sum(len(s) * (len(s) - 1) for s in nb.values())
    assert _qvx.transitivity(G) == (2.0 * sum(tri.values())) / triples
    avg = -0.0
    for u in G:
        avg += coeff[u]
    assert _qvx.average_clustering(G) == avg / len(G)
    assert _qvx.triangles_and_degrees_for(G, list(G)) == [(len(nb[u]), 2 * tri[u]) for u in G]


def test_held_references_stay_flat():
    a, b, c = ("a",), ("b",), ("c",)
    G = build("Graph", [(a, b), (b, c), (c, a)])
    D = build("DiGraph", [(a, b), (b, c), (c, a)])
    before = None
    for _ in range(50):
        if before is None and _ == 1:  # after a first round has made the graphs' cached tuples
            before = [sys.getrefcount(x) for x in (a, b, c, G, D)]
        for fn, g in itertools.product(sorted(CALLS), (G, D)):
            try:
                CALLS[fn](g)
            except (RodozezUNotImplemented, NodeNotFound):  # the error paths must not leak either
                pass
    assert [sys.getrefcount(x) for x in (a, b, c, G, D)] == before


@pytest.mark.parametrize("name", ["DiGraph", "MultiGraph", "MultiDiGraph"])
def test_projections_after_removals_agree_with_the_simple_graph(name):
    rng = random.Random(2)
    edges = [(rng.randrange(40), rng.randrange(40)) for _ in range(200)]
    G = build("Graph", edges, range(40))
    other = build(name, edges * 2, range(40))
    for g in (G, other):
        g.remove_nodes_from([3, 7])  # holes in both node tables
    for fn in ("clustering_rust", "average_clustering_rust", "transitivity_rust", "square_clustering",
               "square_clustering_fast", "generalized_degree_rust"):
        assert CALLS[fn](other) == CALLS[fn](G), fn
    if name == "MultiGraph":
        assert _qvx.triangles(other) == _qvx.triangles(G)
        assert list(_qvx.triangles(other)) == list(G)
