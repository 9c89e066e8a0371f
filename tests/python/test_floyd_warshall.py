"""floyd_warshall and floyd_warshall_predecessor_and_distance: every pair's least weight on undirected
graphs, negative weights taken as they are, the weight rule's refusals, node order at both levels, and
the predecessor of the earliest strict improvement under the 1e-12 tie band."""

import math

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUNotImplemented

from node_helpers import SwitchableHash
from weighted_random import random_weighted_graph

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
INF = math.inf
TIE = 1e-12


def fw(G, **kw):
    return _qvx.floyd_warshall(G, **kw)


def fwpd(G, **kw):
    return _qvx.floyd_warshall_predecessor_and_distance(G, **kw)


def reference(G, weight="weight"):
    """The k-i-j loop in the interpreter's floats, with full tie lists: (nodes, D, P)."""
    nodes = list(G)
    pos = {v: i for i, v in enumerate(nodes)}
    n = len(nodes)
    D = [[INF] * n for _ in range(n)]
    P = [[[] for _ in range(n)] for _ in range(n)]
    for i in range(n):
        D[i][i] = 0.0
    for u in nodes:
        i = pos[u]
        for v in G[u]:
            j = pos[v]
            if G.is_multigraph():
                w = min(float(d.get(weight, 1)) for d in G[u][v].values())
            else:
                w = float(G[u][v].get(weight, 1))
            if D[i][j] > w:
                D[i][j] = w
                P[i][j] = [i]
            elif abs(w - D[i][j]) < TIE and i not in P[i][j]:
                P[i][j].append(i)
    E = [row[:] for row in D]
    relax(E)
    relax(D, P)
    return nodes, E, D, P


def relax(D, P=None):
    """The k-i-j loop: strict improvements alone, or (with tie lists P) the 1e-12 band."""
    n = len(D)
    for k in range(n):
        for i in range(n):
            if D[i][k] >= INF:
                continue
            for j in range(n):
                if D[k][j] >= INF:
                    continue
                c = D[k][j] + D[i][k]
                if P is None:
                    if D[i][j] > c:
                        D[i][j] = c
                elif D[i][j] > c + TIE:
                    D[i][j] = c
                    P[i][j] = list(P[k][j])
                elif abs(c - D[i][j]) < TIE:
                    P[i][j].extend([x for x in P[k][j] if x not in P[i][j]])


def random_graph(seed, cls=Graph, negative=False):
    # small integers make exact ties common; halves and zeros test the band
    weights = [-1, 0, 1, 2, 0.25] if negative else [0, 1, 2, 3, 0.5, 1.5]
    return random_weighted_graph(seed, cls, 9, 2, weights)


@pytest.mark.parametrize("seed", range(60))
@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_matches_the_loop_run_in_the_interpreter(seed, cls):
    G = random_graph(seed, cls, negative=seed % 3 == 0)
    nodes, E, D, P = reference(G)
    dist = fw(G)
    assert list(dist) == nodes
    for i, u in enumerate(nodes):
        assert list(dist[u]) == nodes
        assert [dist[u][v] for v in nodes] == E[i]
    pred, dist2 = fwpd(G)
    assert list(pred) == nodes and list(dist2) == nodes
    for i, u in enumerate(nodes):
        assert [dist2[u][v] for v in nodes] == D[i]
        expected = {nodes[j]: nodes[P[i][j][0]] for j in range(len(nodes)) if P[i][j]}
        assert pred[u] == expected
        assert list(pred[u]) == list(expected)


def test_results_are_floats_and_every_pair_is_present():
    G = Graph()
    G.add_edge("a", "b", weight=3)
    G.add_node("z")
    dist = fw(G)
    assert dist == {"a": {"a": 0.0, "b": 3.0, "z": INF}, "b": {"a": 3.0, "b": 0.0, "z": INF},
                    "z": {"a": INF, "b": INF, "z": 0.0}}
    assert all(type(x) is float for row in dist.values() for x in row.values())


@pytest.mark.parametrize("build, expected", [
    (lambda: Graph(), {}),
    (lambda: _single("v"), {"v": {"v": 0.0}}),
    (lambda: _nodes("p", "q"), {"p": {"p": 0.0, "q": INF}, "q": {"p": INF, "q": 0.0}}),
])
def test_small_graphs(build, expected):
    G = build()
    assert fw(G) == expected
    pred, dist = fwpd(G)
    assert dist == expected
    assert pred == {u: {} for u in expected}


def _single(v):
    G = Graph()
    G.add_node(v)
    return G


def _nodes(*vs):
    G = Graph()
    G.add_nodes_from(vs)
    return G


def test_one_negative_edge_is_a_negative_cycle_the_loop_leaves_as_it_is():
    G = Graph()
    G.add_edge("a", "b", weight=-1)
    expected = {"a": {"a": -2.0, "b": -3.0}, "b": {"a": -3.0, "b": -4.0}}
    assert fw(G) == expected
    assert fwpd(G)[1] == expected


def test_predecessors_on_a_path_and_an_isolated_node():
    G = Graph()
    G.add_edges_from([("a", "b"), ("b", "c")])
    G.add_node("u")
    pred, dist = fwpd(G)
    assert pred["a"]["c"] == "b" and pred["a"]["b"] == "a"
    assert dist["a"]["c"] == 2.0
    assert pred["u"] == {}
    assert all("u" not in row for row in pred.values())
    assert "a" not in pred["a"]  # every weight at least 1e-12: nobody is its own predecessor


@pytest.mark.parametrize("edges, pair, expected", [
    ([("a", "b", 0)], ("a", "a"), "b"),
    ([("a", "b", 0)], ("b", "b"), "a"),
    ([("a", "a", 0)], ("a", "a"), "a"),
    # a difference inside the band is a tie: the first strict improvement keeps its predecessor
    ([("s", "x", 1), ("x", "t", 1), ("s", "y", 1), ("y", "t", 1 - 1e-13)], ("s", "t"), "x"),
])
def test_zero_weights_and_ties(edges, pair, expected):
    G = Graph()
    G.add_weighted_edges_from(edges)
    assert fwpd(G)[0][pair[0]][pair[1]] == expected


@pytest.mark.parametrize("cls", [Graph, MultiGraph])
@pytest.mark.parametrize("value, counts", [
    (True, 1.0), (False, 0.0), (7, 7.0), (0.25, 0.25), ("2.5", 2.5), ("-1.5", -1.5), (-3, -3.0), (2**60, 2.0**60),
    (math.inf, None), ("inf", None), ("-Infinity", "refused"),
])
def test_weight_values(cls, value, counts):
    """Each stored value counts as the float weight `counts` (None: no edge)."""
    G = cls()
    G.add_edge(0, 1, weight=value)
    G.add_edge(1, 2, weight=1)
    if counts == "refused":
        with pytest.raises(ValueError, match="unusable weight"):
            fw(G)
        return
    H = Graph()
    H.add_nodes_from([0, 1, 2])
    if counts is not None:
        H.add_edge(0, 1, weight=counts)
    H.add_edge(1, 2, weight=1.0)
    assert fw(G) == fw(H)
    assert fwpd(G) == fwpd(H)


def test_other_weight_names_and_missing_attributes():
    G = Graph()
    G.add_edge(0, 1, cost=5, weight="junk")
    G.add_edge(1, 2)
    assert fw(G, weight="cost")[0][2] == 6.0
    assert fwpd(G, weight="cost")[1][2][0] == 6.0
    with pytest.raises(ValueError, match="unusable weight: 'junk'"):
        fw(G)


@pytest.mark.parametrize("weights, expected", [
    ([4, 2], 2.0),
    ([2, 4], 2.0),
    ([math.inf, 3], 3.0),
    ([-2, -5], None),  # -5 is the lightest: the loop doubles it around the pair
])
def test_multigraph_takes_the_lightest_parallel_edge(weights, expected):
    G = MultiGraph()
    for w in weights:
        G.add_edge("a", "b", weight=w)
    H = Graph()
    H.add_edge("a", "b", weight=min(weights))
    assert fw(G) == fw(H)
    if expected is not None:
        assert fw(G)["a"]["b"] == expected


@pytest.mark.parametrize("weights", [[-5, math.nan], [math.nan, -5], [1, "abc"], [-1, -math.inf]])
def test_multigraph_never_drops_an_unusable_parallel_edge(weights):
    G = MultiGraph()
    for w in weights:
        G.add_edge("a", "b", weight=w)
    with pytest.raises(ValueError, match="has an unusable weight"):
        fw(G)


@pytest.mark.parametrize("fn", [fw, fwpd])
@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
@pytest.mark.parametrize("empty", [True, False])
def test_directed_graphs_are_refused(fn, cls, empty):
    G = cls()
    if not empty:
        G.add_edge(1, 2)
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
        fn(G)


@pytest.mark.parametrize("name", ["floyd_warshall", "floyd_warshall_predecessor_and_distance"])
def test_arguments(name):
    fn = getattr(_qvx, name)
    G = Graph()
    G.add_edge(1, 2, w=4)
    with pytest.raises(TypeError, match="weight"):
        fn(G, weight=None)
    with pytest.raises(TypeError, match="weight"):
        fn(G, 3)
    with pytest.raises(TypeError):
        fn(object())
    with pytest.raises(TypeError):
        fn()
    by_position, by_keyword = fn(G, "w"), fn(g=G, weight="w")
    assert by_position == by_keyword
    dist = by_position if name == "floyd_warshall" else by_position[1]
    assert dist[1][2] == 4.0


def test_live_attribute_edits_are_seen():
    G = Graph()
    G.add_edge(0, 1, weight=1)
    assert fw(G)[0][1] == 1.0
    G[0][1]["weight"] = 7
    assert fw(G)[0][1] == 7.0
    G.edges[0, 1]["weight"] = 2.5
    assert fwpd(G)[1][1][0] == 2.5


def test_keys_are_the_users_objects():
    a, b = (1, "x"), 2.5
    G = Graph()
    G.add_edge(a, b, weight=1)
    for d in (fw(G), fwpd(G)[1], fwpd(G)[0]):
        assert all(k is a or k is b for k in d)
        assert all(k is a or k is b for row in d.values() for k in row)
    pred = fwpd(G)[0]
    assert pred[a][b] is a


@pytest.mark.parametrize("fn", [fw, fwpd])
def test_a_block_larger_than_memory_raises_memory_error(fn):
    G = Graph()
    G.add_nodes_from(range(1_100_000))
    with pytest.raises(MemoryError):
        fn(G)
    assert len(G) == 1_100_000


@pytest.mark.parametrize("call", [
    lambda G, D: _qvx.floyd_warshall(G),
    lambda G, D: _qvx.floyd_warshall_predecessor_and_distance(G),
    lambda G, D: _qvx.johnson_path_directed(D),
])
def test_a_raising_hash_while_the_dicts_are_built_propagates(call):
    a, b = SwitchableHash("a"), SwitchableHash("b")
    G = Graph()
    G.add_edge(a, b, weight=0.5)
    D = G.to_directed()
    SwitchableHash.fail = True
    try:
        with pytest.raises(RuntimeError, match="^hash refused$"):
            call(G, D)
    finally:
        SwitchableHash.fail = False
    assert list(G) == [a, b] and G[a][b] == {"weight": 0.5}
    assert fw(G)[a][b] == 0.5
    assert _qvx.johnson_path_directed(D)[a][b] == [a, b]
