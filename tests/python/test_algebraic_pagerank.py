"""pagerank and google_matrix_rust: values on small shapes, bit-equality with a plain Python
iteration in canonical node order (so insertion order cannot matter), the multigraph collapse,
the gates in their order, the weights PageRank refuses, attribute sync and the matrix's
memory check."""

import math
import random
import struct

import pytest

from rodozezu.exception import PowerIterationFailedConvergence, RodozezUNotImplemented
from quorvex import _qvx

import power_references as ref

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
pagerank, google = _qvx.pagerank, _qvx.google_matrix_rust
NEGATIVE = "quorvex pagerank fast-path requires non-negative edge weights"
UNSUPPORTED = "quorvex pagerank does not yet support personalization, nstart, or dangling"


def bits(d):
    return {k: struct.pack("<d", v) for k, v in d.items()}


def random_edges(seed, n=30, m=80, weighted=False):
    rng = random.Random(seed)
    names = [f"n{rng.randrange(1000)}" for _ in range(n)]
    edges = {}  # one weight per node pair, so that any insertion order builds the same graph
    for _ in range(m):
        u, v = rng.choice(names), rng.choice(names)
        edges.setdefault(frozenset((u, v)), (u, v, rng.choice([0, 0.5, 1, 2.25, 7]) if weighted else None))
    return names, list(edges.values())


def build(cls, nodes, edges, shuffle=None):
    if shuffle is not None:
        rng = random.Random(shuffle)
        nodes, edges = list(nodes), list(edges)
        rng.shuffle(nodes)
        rng.shuffle(edges)
    G = cls()
    G.add_nodes_from(nodes)
    for u, v, w in edges:
        G.add_edge(u, v, **({} if w is None else {"weight": w}))
    return G


def test_small_shapes_give_the_known_scores():
    d = DiGraph()
    d.add_edge("a", "b")
    assert pagerank(d) == {"a": 0.35087736193586194, "b": 0.649122638064138}
    p = Graph()
    p.add_edges_from([(1, 2), (2, 3)])
    assert pagerank(p) == {1: 0.25675708783778944, 2: 0.48648582432442095, 3: 0.25675708783778944}
    one = Graph()
    one.add_node("v")
    assert pagerank(one) == {"v": 1.0}


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("weighted", [False, True])
@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("holes", [False, True])
def test_scores_equal_the_canonical_iteration_bit_for_bit(cls, weighted, seed, holes):
    nodes, edges = random_edges(seed, weighted=weighted)
    def punched(g):
        # Removed nodes leave holes in the node table: weights are then read by pair, not by row position.
        if holes:
            for k, u in enumerate(nodes[:3]):
                g.add_edge(("gone", k), u, weight=7.0)
                g.remove_node(("gone", k))
            g.remove_node(nodes[len(nodes) // 2])
        return g

    G = punched(build(cls, nodes, edges))
    got = pagerank(G, weight="weight" if weighted else None)
    weights = None
    if weighted:
        weights = lambda u, v: float(G[u][v].get("weight", 1.0))  # noqa: E731
    want, converged = ref.pagerank(G, weights)
    assert converged
    assert list(got) == list(G)
    assert bits(got) == bits(want)
    # Another insertion order: the same bits, listed in that graph's own node order.
    H = punched(build(cls, nodes, edges, shuffle=seed))
    again = pagerank(H, weight="weight" if weighted else None)
    assert list(again) == list(H)
    assert bits(again) == {k: bits(got)[k] for k in H}


def test_integer_nodes_sort_by_their_text():
    # "10" sorts before "9": two insertion orders still agree to the bit.
    a, b = Graph(), Graph()
    a.add_edges_from([(9, 10), (10, 1), (1, 9), (9, 2)])
    b.add_edges_from([(9, 2), (1, 9), (10, 1), (9, 10)])
    assert bits(pagerank(a)) == {k: bits(pagerank(b))[k] for k in a}


@pytest.mark.parametrize("simple, multi", [(Graph, MultiGraph), (DiGraph, MultiDiGraph)])
def test_multigraph_pairs_weigh_the_sum_of_their_edges(simple, multi):
    M = multi()
    M.add_nodes_from(["z", "a", "m"])
    M.add_edge("a", "m", weight=1.5)
    M.add_edge("a", "m", weight=2)
    M.add_edge("m", "z")  # missing weight counts 1.0
    M.add_edge("z", "a", weight=3)
    M.add_edge("z", "a", weight=-1)  # the pair sums to 2: passes
    S = simple()
    S.add_nodes_from(["z", "a", "m"])
    S.add_edge("a", "m", weight=3.5)
    S.add_edge("m", "z")
    S.add_edge("z", "a", weight=2)
    assert bits(pagerank(M)) == bits(pagerank(S))
    # Without a key every parallel edge counts 1.0: a pair weighs its multiplicity.
    T = simple()
    T.add_nodes_from(["z", "a", "m"])
    T.add_edge("a", "m", weight=2)
    T.add_edge("m", "z", weight=1)
    T.add_edge("z", "a", weight=2)
    assert bits(pagerank(M, weight=None)) == bits(pagerank(T))


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("value", [-1, -0.5, math.nan, math.inf, -math.inf, "abc", "nan", {"x": 1}])
def test_unusable_weights_are_refused_before_iterating(cls, value):
    G = cls()
    G.add_edge("a", "b")
    G.add_edge("b", "c", weight=value)
    with pytest.raises(RodozezUNotImplemented) as e:
        pagerank(G)
    assert e.value.args == (NEGATIVE,)
    # Unweighted, nothing is read.
    assert pagerank(G, weight=None)


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("weights", [(1, -5), (2, "abc"), (1e308, 1e308)])
def test_multigraph_pairs_are_refused_by_their_sum_or_an_unusable_edge(cls, weights):
    G = cls()
    for w in weights:
        G.add_edge("a", "b", weight=w)
    with pytest.raises(RodozezUNotImplemented, match=NEGATIVE):
        pagerank(G)


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_usable_weight_forms(cls):
    def scores(w):
        G = cls()
        G.add_edge("a", "b", weight=1)
        G.add_edge("a", "c", weight=w)
        return bits(pagerank(G))

    assert scores("1.5") == scores(1.5)
    assert scores(True) == scores(1.0)
    assert scores(-0.0) == scores(0.0)
    G = cls()
    G.add_edge("a", "b")
    G.add_edge("a", "c", other=5)
    assert bits(pagerank(G)) == bits(pagerank(G, weight=None))


@pytest.mark.parametrize(
    "kwargs",
    [{"dangling": {}}, {"personalization": {"a": 1}}, {"nstart": {}}, {"nstart": {}, "max_iter": -1}],
)
def test_unsupported_parameters_are_refused_before_the_graph_is_read(kwargs):
    with pytest.raises(RodozezUNotImplemented) as e:
        pagerank("x", **kwargs)
    assert e.value.args == (UNSUPPORTED,)


def test_iteration_limits():
    with pytest.raises(PowerIterationFailedConvergence) as e:
        pagerank("x", max_iter=-1)
    assert e.value.args == ("power iteration failed to converge within -1 iterations",)
    G = Graph()
    G.add_edge("a", "b")
    with pytest.raises(PowerIterationFailedConvergence) as e:
        pagerank(G, max_iter=0)
    assert e.value.args == ("power iteration failed to converge within 0 iterations",)
    with pytest.raises(PowerIterationFailedConvergence, match="within 5 iterations"):
        pagerank(G, tol=-1.0, max_iter=5)
    for cls in ALL:
        assert pagerank(cls(), max_iter=0) == {}


@pytest.mark.parametrize(
    "kwargs, param",
    [({"alpha": "x"}, "alpha"), ({"max_iter": 1.5}, "max_iter"), ({"tol": "x"}, "tol"), ({"weight": 5}, "weight")],
)
def test_argument_errors_name_the_parameter(kwargs, param):
    with pytest.raises(TypeError, match=param):
        pagerank(Graph(), **kwargs)


def test_not_a_graph():
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        pagerank("x")


@pytest.mark.parametrize("cls", ALL)
def test_live_dict_edits_are_read(cls):
    G = cls()
    G.add_edge("a", "b", weight=1)
    G.add_edge("a", "c", weight=1)
    want = cls()
    want.add_edge("a", "b", weight=1)
    want.add_edge("a", "c", weight=9)
    if G.is_multigraph():
        G["a"]["c"][0]["weight"] = 9
    else:
        G["a"]["c"]["weight"] = 9
    assert bits(pagerank(G)) == bits(pagerank(want))
    assert google(G) == google(want)


# ---- the Google matrix ----


def test_google_matrix_of_small_shapes():
    assert google(Graph()) == []
    one = Graph()
    one.add_node(0)
    assert google(one) == [[1.0]]
    u = Graph()
    u.add_edge("a", "b")
    assert google(u) == [[0.07500000000000001, 0.925], [0.925, 0.07500000000000001]]
    d = DiGraph()
    d.add_edge("a", "b")
    assert google(d) == [[0.07500000000000001, 0.925], [0.5, 0.5]]
    loop = Graph()
    loop.add_edge("s", "s", weight=2)
    loop.add_node("t")
    assert google(loop, alpha=1.0)[0] == [1.0, 0.0]


def test_google_matrix_keeps_negative_finite_weights():
    d = DiGraph()
    d.add_edge("a", "b", weight=-1)
    d.add_edge("a", "c", weight=2)
    assert google(d, alpha=1.0)[0] == [0.0, -1.0, 2.0]
    z = DiGraph()
    z.add_edge("a", "b", weight=-1)
    z.add_edge("a", "c", weight=1)
    assert google(z, alpha=1.0)[0] == [1 / 3, 1 / 3, 1 / 3]


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_google_matrix_of_a_multigraph_adds_its_parallel_weights(cls):
    M = cls()
    M.add_edge("a", "b", weight=1)
    M.add_edge("a", "b", weight=5)
    M.add_edge("a", "c", weight=1)
    S = (DiGraph if M.is_directed() else Graph)()
    S.add_edge("a", "b", weight=6)
    S.add_edge("a", "c", weight=1)
    assert google(M) == google(S)


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("value, shown", [("abc", "'abc'"), (math.nan, "nan"), (math.inf, "inf"), ({"x": 1}, "{'x': 1}")])
def test_google_matrix_refuses_weights_that_are_no_number(cls, value, shown):
    G = cls()
    G.add_edge("a", "b", weight=1)
    G.add_edge("b", "c", weight=value)
    with pytest.raises(ValueError) as e:
        google(G)
    assert str(e.value) == f"edge ('b', 'c') has an unusable weight: {shown}"


def test_google_matrix_argument_errors():
    with pytest.raises(TypeError, match="weight"):
        google(Graph(), weight=None)
    with pytest.raises(TypeError, match="alpha"):
        google(Graph(), alpha="x")


def test_google_matrix_too_large_raises_memory_error():
    G = Graph()
    G.add_nodes_from(range(100_000))
    with pytest.raises(MemoryError):
        google(G)
