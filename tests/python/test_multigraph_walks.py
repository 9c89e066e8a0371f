"""Walk-count measures of multigraphs: subgraph centrality, communicability betweenness and
second-order centrality read the adjacency with each pair's number of edges, so walks go along
every parallel edge. A hand-made multigraph whose first parallel edges give other answers, then
seeded small graphs of the four classes against the definitions over a dense matrix."""

import math
import random

import pytest

import quorvex._qvx as q
import walk_references as ref
from multigraph_helpers import copies, random_bundled_graph, random_keyed_graph, reciprocal_kinds

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
RUNS = 200

MEASURES = [
    ("subgraph", q.subgraph_centrality_expdiag_rust, ref.subgraph_centrality),
    ("cbc", q.communicability_betweenness_centrality_rust, ref.communicability_betweenness),
    ("cbc_raw", lambda G: q.communicability_betweenness_centrality_rust(G, normalized=False),
     lambda a: ref.communicability_betweenness(a, normalized=False)),
    ("second", q.second_order_centrality_rust, ref.second_order),
]


def as_dict(G, values):
    return dict(zip(G, (float(v) for v in values)))


def triangle_with_doubled_edge():
    """a - b twice (weights 7 then 1), b - c and a - c once: the a - b tie carries two walks."""
    G = q.MultiGraph()
    G.add_edge("a", "b", weight=7)
    G.add_edge("b", "c", weight=1)
    G.add_edge("a", "c", weight=1)
    G.add_edge("a", "b", weight=1)
    return G


@pytest.mark.parametrize("name, native, definition", MEASURES, ids=[m[0] for m in MEASURES])
def test_parallel_edges_carry_walks(name, native, definition):
    G = triangle_with_doubled_edge()
    got = native(G)
    assert got == pytest.approx(as_dict(G, definition([[0, 2, 1], [2, 0, 1], [1, 1, 0]])), rel=1e-12)
    first_edges = as_dict(G, definition([[0, 1, 1], [1, 0, 1], [1, 1, 0]]))
    assert got["c"] != pytest.approx(first_edges["c"], rel=1e-6)


def test_subgraph_centrality_of_a_doubled_edge():
    # exp([[0, 2], [2, 0]]) has cosh(2) on the diagonal; the single edge gives cosh(1).
    G = q.MultiGraph()
    G.add_edge(0, 1, weight=3)
    G.add_edge(0, 1, weight=1)
    assert q.subgraph_centrality_expdiag_rust(G) == pytest.approx({0: math.cosh(2), 1: math.cosh(2)}, rel=1e-14)


def random_graph(cls, rng):
    return random_bundled_graph(cls, rng, 6, 10)


@pytest.mark.parametrize("name, native, definition", MEASURES, ids=[m[0] for m in MEASURES])
@pytest.mark.parametrize("cls", CLASSES)
def test_seeded_graphs_match_the_definitions(name, native, definition, cls):
    rng = random.Random(f"walks-{cls.__name__}")
    several = 0
    for run in range(RUNS):
        G = random_graph(cls, rng)
        a = ref.adjacency(G)
        several += bool((a > 1).any())
        got = native(G)
        assert list(got) == list(G)
        assert got == pytest.approx(as_dict(G, definition(a)), rel=1e-9, abs=1e-9), run
    assert several > RUNS // 4 or not cls.is_multigraph(cls())


@pytest.mark.parametrize("name, native, definition", MEASURES, ids=[m[0] for m in MEASURES])
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_keyed_graphs_answer_alike_on_their_copies(name, native, definition, cls):
    """A MultiDiGraph's reverse arcs join by the keys the user gave, not by the store's internal
    keys: the graph, its pickle, its copy() and a rebuild in another order all match the definition."""
    rng = random.Random(f"keyed-walks-{cls.__name__}")
    apart = 0
    for run in range(RUNS // 2):
        G = random_keyed_graph(cls, rng, 6, 8)
        apart += reciprocal_kinds(G)[1]
        want = as_dict(G, definition(ref.adjacency(G)))
        for tag, H in copies(G, rng):
            assert native(H) == pytest.approx(want, rel=1e-9, abs=1e-9), (run, tag)
    assert apart > RUNS // 10 or cls is q.MultiGraph
