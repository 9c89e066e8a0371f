"""hits, katz_centrality and eigenvector_centrality: values on small shapes, bit-equality with a
plain Python iteration in canonical node order over the four classes, the gates before the graph
is read, and the convergence failure made with its iteration limit."""

import math
import random
import struct

import pytest

import rodozezu.exception
from rodozezu.exception import PowerIterationFailedConvergence, RodozezUNotImplemented
from quorvex import _qvx

import power_references as ref

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
hits, katz, eigen = _qvx.hits, _qvx.katz_centrality, _qvx.eigenvector_centrality
HITS_GATE = "quorvex currently only supports default parameters for hits"
EIGEN_GATE = "quorvex currently only supports nstart=None and weight=None for eigenvector_centrality"


def bits(d):
    return {k: struct.pack("<d", v) for k, v in d.items()}


def build(cls, edges, nodes=(), seed=None):
    """A multigraph gets every edge twice (its adjacency counts both)."""
    nodes, edges = list(nodes), list(edges)
    if seed is not None:
        rng = random.Random(seed)
        rng.shuffle(nodes)
        rng.shuffle(edges)
    G = cls()
    G.add_nodes_from(nodes)
    for u, v in edges:
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(u, v)
    return G


def random_graph_edges(seed, n=25, m=60):
    rng = random.Random(seed)
    names = [f"v{rng.randrange(500)}" for _ in range(n)]
    return names, [(rng.choice(names), rng.choice(names)) for _ in range(m)]


def settled(result):
    scores, converged = result
    if not converged:
        raise ref.NotConverged()
    return scores


KERNELS = [
    ("hits", lambda G: hits(G), lambda G: ref.hits(G)),
    ("katz", lambda G: katz(G), lambda G: settled(ref.katz(G))),
    ("eigenvector", lambda G: eigen(G, max_iter=1000), lambda G: settled(ref.eigenvector(G, max_iter=1000))),
]


@pytest.mark.parametrize("name, native, python", KERNELS, ids=[k[0] for k in KERNELS])
@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("seed", [4, 5])
def test_scores_equal_the_canonical_iteration_bit_for_bit(name, native, python, cls, seed):
    nodes, edges = random_graph_edges(seed)
    G = build(cls, edges, nodes)
    H = build(cls, edges, nodes, seed=seed)
    try:
        want = python(G)
    except ref.NotConverged:
        # Katz over the doubled edges of a multigraph: twice the radius, past the limit.
        assert name == "katz" and G.is_multigraph()
        for X in (G, H):
            with pytest.raises(PowerIterationFailedConvergence):
                native(X)
        return
    got, again = native(G), native(H)
    pairs = zip(got, want) if name == "hits" else [(got, want)]
    for g, w in pairs:
        assert list(g) == list(G)
        assert bits(g) == bits(w)
    for g, a in (zip(got, again) if name == "hits" else [(got, again)]):
        assert list(a) == list(H)
        assert bits(a) == {k: bits(g)[k] for k in H}


@pytest.mark.parametrize("cls", ALL)
def test_empty_and_single_node_graphs(cls):
    assert hits(cls()) == ({}, {})
    assert katz(cls()) == {}
    assert eigen(cls(), max_iter=0) == {}
    G = cls()
    G.add_edge("v", "v")
    assert hits(G) == ({"v": 1.0}, {"v": 1.0})
    assert katz(G) == {"v": 1.0}
    assert eigen(G, max_iter=0, tol=0.0) == {"v": 1.0}


def test_hits_small_shapes():
    d = build(DiGraph, [("a", "b"), ("a", "c")])
    assert hits(d) == ({"a": 1.0, "b": 0.0, "c": 0.0}, {"a": 0.0, "b": 0.5, "c": 0.5})
    p = build(Graph, [("a", "b"), ("b", "c")])
    hubs, auths = hits(p)
    assert hubs == {"a": 1 / 3, "b": 1 / 3, "c": 1 / 3}
    assert auths == {"a": 0.25, "b": 0.5, "c": 0.25}
    e = build(Graph, [], nodes=["x", "y", "z", "w"])
    assert hits(e) == ({k: 0.25 for k in "xyzw"}, {k: 0.25 for k in "xyzw"})


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {"max_iter": 50}),
        ((), {"normalized": False}),
        ((), {"nstart": {}}),
        ((), {"tol": 1e-6}),
        ((), {"tol": math.nan}),
        ((5,), {}),
    ],
)
def test_hits_gate_comes_before_the_graph(args, kwargs):
    with pytest.raises(RodozezUNotImplemented) as e:
        hits("x", *args, **kwargs)
    assert e.value.args == (HITS_GATE,)


def test_hits_accepts_the_default_tolerance_within_an_ulp_and_checks_its_arguments():
    G = build(Graph, [("a", "b")])
    assert hits(G, tol=1.0e-8 + 1e-17) == hits(G)
    with pytest.raises(TypeError, match="expected Graph"):
        hits("x")
    with pytest.raises(TypeError, match="max_iter"):
        hits(G, max_iter=100.5)
    with pytest.raises(TypeError, match="normalized"):
        hits(G, normalized=1)
    with pytest.raises(OverflowError):
        hits(G, max_iter=-1)


def test_katz_small_shapes_and_the_fixed_limit():
    u = build(Graph, [("a", "b")])
    assert katz(u) == pytest.approx({"a": 0.707107, "b": 0.707107}, abs=1e-6)
    d = build(DiGraph, [("a", "b")])
    assert katz(d) == pytest.approx({"a": 0.672673, "b": 0.739940}, abs=1e-6)
    p = build(Graph, [("a", "b"), ("b", "c")])
    assert katz(p) == pytest.approx({"a": 0.559885, "b": 0.610784, "c": 0.559885}, abs=1e-6)
    three = build(Graph, [], nodes=["a", "b", "c"])
    assert katz(three) == pytest.approx({k: 1 / math.sqrt(3) for k in "abc"})


# Hub scores that have not settled after 100 steps (the change is still above 1e-8).
UNSETTLED = [(1, 0), (2, 1), (2, 3), (3, 0), (3, 5), (4, 1), (4, 2)]


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_hits_that_does_not_converge_raises(cls):
    G = build(cls, UNSETTLED, nodes=range(6))
    with pytest.raises(PowerIterationFailedConvergence) as e:
        hits(G)
    assert e.value.args == ("power iteration failed to converge within 100 iterations",)
    assert isinstance(e.value, rodozezu.exception.RodozezUException)


@pytest.mark.parametrize("cls", ALL)
def test_hits_raises_exactly_where_the_iteration_does_not_settle(cls):
    unsettled = 0
    for seed in range(300):
        rng = random.Random(seed)
        n = rng.randint(3, 7)
        names = [f"v{i}" for i in range(n)]
        edges = [(u, v) for u in names for v in names if u != v and rng.random() < 0.3]
        G = build(cls, edges, nodes=names)
        try:
            want = ref.hits(G)
        except ref.NotConverged:
            unsettled += 1
            with pytest.raises(PowerIterationFailedConvergence):
                hits(G)
            continue
        got = hits(G)
        assert [bits(g) for g in got] == [bits(w) for w in want], seed
    assert unsettled > 0 or not G.is_directed()  # directed, the table holds graphs of both kinds


@pytest.mark.parametrize("cls", ALL)
def test_katz_fails_past_its_radius(cls):
    # The complete graph on n nodes has spectral radius n - 1, twice that with every edge doubled;
    # alpha = 0.1 converges only below radius 10.
    over, under = (6, 5) if cls.is_multigraph(cls()) else (11, 10)
    big = build(cls, [(i, j) for i in range(over) for j in range(over) if i < j or (cls.is_directed(cls()) and i != j)])
    with pytest.raises(PowerIterationFailedConvergence) as e:
        katz(big)
    assert e.value.args == ("power iteration failed to converge within 1000 iterations",)
    small = build(cls, [(i, j) for i in range(under) for j in range(under) if i < j or (cls.is_directed(cls()) and i != j)])
    assert katz(small) == pytest.approx({i: 1 / math.sqrt(under) for i in range(under)})


def test_eigenvector_limits_and_gate():
    G = build(Graph, [("a", "b")])
    with pytest.raises(PowerIterationFailedConvergence) as e:
        eigen(G, max_iter=0)
    assert e.value.args == ("power iteration failed to converge within 0 iterations",)
    with pytest.raises(PowerIterationFailedConvergence, match="within 7 iterations"):
        eigen(G, max_iter=7, tol=-1.0)
    for kwargs in ({"weight": "weight"}, {"nstart": {}}, {"nstart": {}, "weight": "w"}):
        with pytest.raises(RodozezUNotImplemented) as e:
            eigen("x", **kwargs)
        assert e.value.args == (EIGEN_GATE,)
    with pytest.raises(TypeError, match="weight"):
        eigen(G, weight=5)
    with pytest.raises(OverflowError):
        eigen(G, max_iter=-1)
    assert eigen(G, weight=None) == pytest.approx({"a": 1 / math.sqrt(2), "b": 1 / math.sqrt(2)})
    # A node without predecessors keeps a positive score: the shift carries its own score along.
    d = build(DiGraph, [("a", "b"), ("b", "c"), ("c", "b")])
    assert eigen(d, max_iter=1000)["a"] > 0.0


def parallel_star(cls):
    """A hub with one leaf reached by three parallel edges and two leaves by one: only the counted
    adjacency ranks the tripled leaf above the others. Each parallel edge carries another weight,
    which none of the three reads."""
    G = cls()
    G.add_edge("h", "x", weight=9.0)
    G.add_edge("h", "y", weight=1.0)
    G.add_edge("h", "z", weight=1.0)
    G.add_edge("h", "x", weight=0.5)
    G.add_edge("h", "x", weight=0.25)
    if G.is_directed():
        G.add_edge("x", "h")
        G.add_edge("y", "h")
        G.add_edge("z", "h")
    return G


@pytest.mark.parametrize("name, native, python", KERNELS, ids=[k[0] for k in KERNELS])
@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_parallel_edges_count_in_the_adjacency(name, native, python, cls):
    G = parallel_star(cls)
    got = native(G)
    scores = got[1] if name == "hits" else got
    assert scores["x"] > scores["y"] + 0.05
    assert scores["y"] == scores["z"]
    want = python(G)
    for g, w in (zip(got, want) if name == "hits" else [(got, want)]):
        assert bits(g) == bits(w)


def random_multigraph(cls, rng):
    n = rng.randint(2, 7)
    G = cls()
    G.add_nodes_from(f"v{i}" for i in range(n))
    for _ in range(rng.randint(0, 14)):
        u, v = f"v{rng.randrange(n)}", f"v{rng.randrange(n)}"
        for _ in range(rng.choice([1, 1, 2, 3]) if G.is_multigraph() else 1):
            G.add_edge(u, v, weight=rng.choice([0.5, 2.0, 7.0]))
    return G


@pytest.mark.parametrize("name, native, python", KERNELS, ids=[k[0] for k in KERNELS])
@pytest.mark.parametrize("cls", ALL)
def test_seeded_graphs_match_the_counted_iteration(name, native, python, cls):
    parallel = 0
    for seed in range(150):
        G = random_multigraph(cls, random.Random(seed))
        parallel += G.is_multigraph() and any(G.number_of_edges(u, v) > 1 for u, v in G.edges())
        try:
            want = python(G)
        except ref.NotConverged:
            with pytest.raises(PowerIterationFailedConvergence):
                native(G)
            continue
        got = native(G)
        for g, w in (zip(got, want) if name == "hits" else [(got, want)]):
            assert bits(g) == bits(w), seed
    assert parallel > 50 or not G.is_multigraph()
