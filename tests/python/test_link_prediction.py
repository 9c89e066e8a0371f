"""Link-prediction indices, their community-aware variants and the count fast paths: the default
pair set, the scores against a small reference, repeats, self-loops, and the error texts and order."""

import math
import random

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNotImplemented

Graph = _qvx.Graph
INDICES = ["adamic_adar_index", "jaccard_coefficient", "resource_allocation_index", "preferential_attachment"]
SH = ["cn_soundarajan_hopcroft_rust", "ra_index_soundarajan_hopcroft_rust"]


def graph(edges, nodes=()):
    G = Graph()
    G.add_nodes_from(nodes)
    G.add_edges_from(edges)
    return G


def neg_zero(x):
    return x == 0.0 and math.copysign(1.0, x) < 0


def rows(G):
    return {u: list(G.adj[u]) for u in G}


def sum_sorted(ws):
    acc = -0.0
    for w in sorted(ws):
        acc += w
    return acc


def reference(name, G, u, v):
    adj = rows(G)
    common = [w for w in adj[u] if w in adj[v]]
    deg = dict(G.degree())
    if name == "adamic_adar_index":
        return sum_sorted(1 / math.log(len(adj[w])) if len(adj[w]) >= 2 else 0.0 for w in common)
    if name == "resource_allocation_index":
        return sum_sorted(1 / len(adj[w]) if adj[w] else 0.0 for w in common)
    if name == "jaccard_coefficient":
        s = len(adj[u]) + len(adj[v]) - len(common)
        return len(common) / s if s else 0.0
    return float(deg[u] * deg[v])


def same_bits(a, b):
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def test_path_default_pairs_and_negative_zero():
    got = _qvx.adamic_adar_index(graph([(0, 1), (1, 2), (2, 3)]))
    assert got == [(0, 2, 1 / math.log(2)), (0, 3, -0.0), (1, 3, 1 / math.log(2))]
    assert neg_zero(got[1][2])


@pytest.mark.parametrize(
    "name, pair, score",
    [
        ("resource_allocation_index", (1, 2), 1 / 3),
        ("jaccard_coefficient", (1, 2), 1.0),
        ("preferential_attachment", (0, 1), 3.0),
        ("adamic_adar_index", (1, 2), 1 / math.log(3)),
    ],
)
def test_star_scores(name, pair, score):
    G = graph([(0, 1), (0, 2), (0, 3)])
    [(u, v, s)] = getattr(_qvx, name)(G, [pair])
    assert (u, v) == pair and s == score and type(s) is float


@pytest.mark.parametrize(
    "name, expected",
    [("jaccard_coefficient", 0.0), ("adamic_adar_index", -0.0), ("resource_allocation_index", -0.0),
     ("preferential_attachment", 0.0)],
)
def test_isolated_pair_signs(name, expected):
    [(_, _, s)] = getattr(_qvx, name)(graph([], nodes=["a", "b"]), [("a", "b")])
    assert same_bits(s, expected)


@pytest.mark.parametrize("name", INDICES)
@pytest.mark.parametrize("seed", [1, 2])
def test_random_graphs_against_reference(name, seed):
    rng = random.Random(seed)
    G = graph([(rng.randrange(25), rng.randrange(25)) for _ in range(70)], nodes=range(25))
    G.remove_node(7)  # holes in the node table
    nodes = list(G)
    pairs = [(rng.choice(nodes), rng.choice(nodes)) for _ in range(60)] + [(3, 3)] * 3
    got = getattr(_qvx, name)(G, pairs)
    assert [(u, v) for u, v, _ in got] == pairs
    for (u, v, s) in got:
        assert same_bits(s, reference(name, G, u, v)), (u, v)
    default = getattr(_qvx, name)(G)
    want = [(u, v) for i, u in enumerate(nodes) for v in nodes[i + 1:] if v not in G.adj[u]]
    assert [(u, v) for u, v, _ in default] == want
    assert all(same_bits(s, reference(name, G, u, v)) for u, v, s in default)


@pytest.mark.parametrize("name", INDICES + SH)
@pytest.mark.parametrize("count", [2, 9])
def test_repeats_keep_order_orientation_and_score(name, count):
    G = graph([(1, 2), (2, 3), (1, 3), (3, 4), (1, 1)])
    for n in list(G):
        G.add_node(n, community="A")
    pairs = [(2, 1), (1, 2)] * (count // 2) + [(4, 1)] * (count % 2)
    got = getattr(_qvx, name)(G, pairs)
    assert [(u, v) for u, v, _ in got] == pairs
    assert len({s for u, v, s in got if {u, v} == {1, 2}}) == 1


def test_self_loops_rows_versus_degrees():
    # w = 1 has a self-loop: its row has 3 entries (0, 1, 2), its degree is 4.
    G = graph([(0, 1), (1, 2), (1, 1)])
    assert _qvx.adamic_adar_index(G, [(0, 2)]) == [(0, 2, 1 / math.log(3))]
    assert _qvx.preferential_attachment(G, [(1, 1), (0, 1)]) == [(1, 1, 16.0), (0, 1, 4.0)]
    # (u, u): every neighbour of u is common; 0 and 2 have one-entry rows.
    assert _qvx.adamic_adar_index(G, [(1, 1)]) == [(1, 1, 1 / math.log(3))]
    assert _qvx.jaccard_coefficient(G, [(0, 0), (1, 1)]) == [(0, 0, 1.0), (1, 1, 1.0)]


@pytest.mark.parametrize("name", INDICES + SH)
def test_empty_cases(name):
    f = getattr(_qvx, name)
    assert f(Graph()) == []
    assert f(graph([(0, 1)]), []) == []
    assert f(graph([(0, 1), (1, 2), (0, 2)])) == []


@pytest.mark.parametrize("name", INDICES + SH + ["link_pred_jaccard_counts", "link_pred_common_neighbor_degrees"])
def test_errors(name):
    f = getattr(_qvx, name)
    G = graph([(1, 2)])
    with pytest.raises(NodeNotFound, match=r"^Node 99 not in G\.$"):
        f(G, [(1, 99)])
    with pytest.raises(NodeNotFound, match=r"^Node str:1:a not in G\.$"):
        f(G, [("a", 1)])
    with pytest.raises(ValueError, match="ebunch must contain 2-tuples"):
        f(G, [(1, 2, {})])
    # every item is parsed before any node is checked
    with pytest.raises(ValueError, match="ebunch must contain 2-tuples"):
        f(G, [(1, 99), (1,)])
    with pytest.raises(TypeError):
        f(G, [5])
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
        f(_qvx.DiGraph([(1, 2)]), [(1, 2, 3)])
    for cls in (_qvx.MultiGraph, _qvx.MultiDiGraph):
        with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
            f(cls([(1, 2)]), 5)


def test_ebunch_items_any_iterable_and_errors_propagate():
    G = graph([(0, 1), (1, 2)])
    assert _qvx.jaccard_coefficient(G, iter([[0, 2], iter((2, 0))])) == [(0, 2, 1.0), (2, 0, 1.0)]

    def broken():
        yield (0, 2)
        raise KeyError("boom")

    with pytest.raises(KeyError, match="boom"):
        _qvx.jaccard_coefficient(G, broken())
    with pytest.raises(TypeError):
        _qvx.jaccard_coefficient(G, 5)


@pytest.mark.parametrize(
    "labels, cn, ra",
    [
        ({0: "A", 1: "A", 2: "A"}, 2.0, 0.5),
        ({0: "A", 1: "B", 2: "A"}, 1.0, -0.0),
        ({0: "A", 1: "A", 2: "B"}, 1.0, 0.0),
        ({0: "A", 1: "A"}, 1.0, 0.0),
        ({0: 1, 1: "1", 2: "1"}, 2.0, 0.5),
        ({0: True, 1: 1, 2: 1}, 1.0, 0.0),
    ],
)
def test_soundarajan_hopcroft_path(labels, cn, ra):
    G = graph([(0, 1), (1, 2)])
    for n, c in labels.items():
        G.add_node(n, community=c)
    assert _qvx.cn_soundarajan_hopcroft_rust(G, [(0, 2)]) == [(0, 2, cn)]
    [(_, _, s)] = _qvx.ra_index_soundarajan_hopcroft_rust(G, [(0, 2)])
    assert same_bits(s, ra)


@pytest.mark.parametrize(
    "labels, cn, ra",
    [
        ({0: "A", 1: "A", 2: "A"}, 2.0, 0.5),
        ({0: "A", 1: "B", 2: "A"}, 1.0, -0.0),
        ({0: "A", 2: "A"}, 1.0, -0.0),
    ],
)
def test_soundarajan_hopcroft_reads_labels_written_through_the_live_node_dicts(labels, cn, ra):
    G = graph([(0, 1), (1, 2)])
    assert _qvx.cn_soundarajan_hopcroft_rust(G, [(0, 2)]) == [(0, 2, 1.0)]  # no labels yet
    for n, c in labels.items():
        G.nodes[n]["community"] = c
    assert _qvx.cn_soundarajan_hopcroft_rust(G, [(0, 2)]) == [(0, 2, cn)]
    [(_, _, s)] = _qvx.ra_index_soundarajan_hopcroft_rust(G, [(0, 2)])
    assert same_bits(s, ra)
    # A later edit of one label counts as well.
    G.nodes[1]["community"] = "Z"
    assert _qvx.cn_soundarajan_hopcroft_rust(G, [(0, 2)]) == [(0, 2, 1.0)]


def test_soundarajan_hopcroft_attribute_name_and_degree():
    G = graph([(0, 1), (1, 2), (1, 1)])  # the self-loop makes deg(1) = 4
    for n in list(G):
        G.add_node(n, team="x")
    assert _qvx.ra_index_soundarajan_hopcroft_rust(G, community="team") == [(0, 2, 0.25)]
    assert _qvx.cn_soundarajan_hopcroft_rust(G, None, "team") == [(0, 2, 2.0)]
    assert _qvx.cn_soundarajan_hopcroft_rust(G) == [(0, 2, 1.0)]
    with pytest.raises(TypeError, match="community"):
        _qvx.ra_index_soundarajan_hopcroft_rust(5, community=5)


def test_count_fast_paths():
    G = graph([(0, 1), (1, 2), (0, 2), (2, 3)])
    assert _qvx.link_pred_jaccard_counts(G, [(0, 1), (0, 3)]) == [(0, 1, 1, 3), (0, 3, 1, 2)]
    assert _qvx.link_pred_common_neighbor_degrees(G, [(0, 1)]) == [(0, 1, [3])]
    G.add_edge(2, 2)
    assert _qvx.link_pred_common_neighbor_degrees(G, [(0, 1)]) == [(0, 1, [5])]
    # u's self-loop: u is in both rows, counted in the union once, never as common.
    H = graph([(0, 0), (0, 1), (0, 2), (1, 2)])
    assert _qvx.link_pred_jaccard_counts(H, [(0, 1)]) == [(0, 1, 1, 3)]
    assert _qvx.link_pred_common_neighbor_degrees(H, [(0, 1)]) == [(0, 1, [2])]
    # degrees follow u's row
    K = graph([(0, 3), (0, 4), (1, 4), (1, 3), (4, 5)])
    assert _qvx.link_pred_common_neighbor_degrees(K, [(0, 1), (1, 0)]) == [(0, 1, [2, 3]), (1, 0, [3, 2])]
    assert _qvx.link_pred_jaccard_counts(K, []) == []
    with pytest.raises(TypeError):
        _qvx.link_pred_jaccard_counts(K, None)
    with pytest.raises(TypeError):
        _qvx.link_pred_jaccard_counts(K)
