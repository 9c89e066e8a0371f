"""The Wiener-type indices: values on small shapes against a plain reference, every graph kind, the
connectivity rules of each function, the weight rules of the weighted ones (least-weight parallel
edge, +inf blocking, unusable weights refused) and attribute edits seen by them."""

import math
import random
from collections import deque

import pytest

from rodozezu.exception import RodozezUError
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
HOP = {
    "gutman": _qvx.gutman_index_rust,
    "schultz": _qvx.schultz_index_rust,
    "hyper": _qvx.hyper_wiener_index_rust,
}


def build(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 3:
            G.add_edge(e[0], e[1], **e[2])
        else:
            G.add_edge(*e)
    return G


PATH = [(0, 1), (1, 2)]


@pytest.mark.parametrize(
    "edges, nodes, expected",
    [
        (PATH, (), {"wiener": 4.0, "gutman": 6.0, "schultz": 10.0, "hyper": 10.0, "harmonic": 1.2}),
        (PATH + [(0, 0)], (), {"wiener": 4.0, "gutman": 10.0, "schultz": 13.0, "hyper": 10.0, "harmonic": 1.2}),
        ([], (0,), {"wiener": 0.0, "gutman": 0.0, "schultz": 0.0, "hyper": 0.0, "harmonic": 0.0}),
        ([], (), {"wiener": 0.0, "gutman": 0.0, "schultz": 0.0, "hyper": 0.0, "harmonic": 0.0}),
        ([(0, 1)], (2,), {"wiener": math.inf, "harmonic": 3.0}),
        ([], (0, 1), {"wiener": math.inf, "harmonic": math.inf}),
    ],
)
@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_hop_indices(cls, edges, nodes, expected):
    G = build(cls, edges, nodes)
    got = {"wiener": _qvx.wiener_index(G), "harmonic": _qvx.harmonic_diameter_rust(G)}
    for name, f in HOP.items():
        if name in expected:
            got[name] = f(G)
        else:
            with pytest.raises(RodozezUError) as info:
                f(G)
            assert str(info.value) == "Graph is not connected"
    assert got == expected


@pytest.mark.parametrize(
    "cls, edges, expected",
    [
        (DiGraph, [(0, 1), (1, 2)], math.inf),
        (DiGraph, [(0, 1), (1, 0)], 2.0),
        (MultiDiGraph, [(0, 1), (1, 0), (1, 0)], 2.0),
        (DiGraph, [(0, 1), (1, 2), (2, 0)], 9.0),
    ],
)
def test_directed_wiener_counts_ordered_pairs(cls, edges, expected):
    assert _qvx.wiener_index(build(cls, edges)) == expected


def test_hop_indices_of_a_digraph_measure_its_undirected_graph():
    D = build(DiGraph, [(0, 1), (1, 2)])
    assert [f(D) for f in HOP.values()] == [6.0, 10.0, 10.0]
    assert _qvx.harmonic_diameter_rust(D) == 1.2


def reference_wiener(G):
    nodes = list(G)
    total = 0
    for s in nodes:
        dist = {s: 0}
        q = deque([s])
        while q:
            u = q.popleft()
            for v in G[u]:
                if v not in dist:
                    dist[v] = dist[u] + 1
                    q.append(v)
        if len(dist) < len(nodes):
            return math.inf
        total += sum(dist.values())
    return total / 2


def test_wiener_random_against_reference():
    rng = random.Random(4)
    G = Graph()
    for i in range(1, 80):
        G.add_edge(i, rng.randrange(i))
        G.add_edge(rng.randrange(80), rng.randrange(80))
    assert _qvx.wiener_index(G) == reference_wiener(G)
    assert _qvx.hyper_wiener_index_rust(G) >= 2 * _qvx.wiener_index(G)


WEIGHTED_PATH = [(0, 1, {"w": 2}), (1, 2, {"w": 3})]


@pytest.mark.parametrize(
    "cls, edges, weight, wiener, hyper",
    [
        (Graph, WEIGHTED_PATH, "w", 10.0, 48.0),
        (Graph, PATH, "w", 4.0, 10.0),
        (Graph, [(0, 1, {"w": "2.5"})], "w", 2.5, 2.5 * 2.5 + 2.5),
        # The lightest parallel edge: a-b weighs 1 (the collapse would keep 5).
        (MultiGraph, [("a", "b", {"w": 5}), ("a", "b", {"w": 1}), ("b", "c", {"w": 1})], "w", 4.0, 2 + 2 + 6.0),
        # A DiGraph's undirected graph keeps the later edge's data for the pair.
        (DiGraph, [(0, 1, {"w": 2}), (1, 0, {"w": 3})], "w", 5.0, 12.0),
        # Read as undirected, a MultiDiGraph is its lightest arc per direction merged as the DiGraph
        # above merges them: the same 12.0 as that DiGraph.
        (MultiDiGraph, [(0, 1, {"w": 4}), (0, 1, {"w": 2}), (1, 0, {"w": 3})], "w", 5.0, 12.0),
    ],
)
def test_weighted(cls, edges, weight, wiener, hyper):
    G = build(cls, edges)
    assert _qvx.wiener_index(G, weight=weight) == wiener
    assert _qvx.hyper_wiener_index_weighted_rust(G, weight) == hyper


@pytest.mark.parametrize(
    "bad, text",
    [(-1, "-1"), (math.nan, "nan"), ("abc", "'abc'"), ({"x": 1}, "{'x': 1}")],
)
@pytest.mark.parametrize("f", [
    lambda G: _qvx.wiener_index(G, weight="w"),
    lambda G: _qvx.hyper_wiener_index_weighted_rust(G, "w"),
])
def test_unusable_weights_are_refused(f, bad, text):
    G = build(Graph, [("a", "b", {"w": bad}), ("b", "c", {"w": 1})])
    with pytest.raises(ValueError) as info:
        f(G)
    assert str(info.value) == f"edge ('a', 'b') has an unusable weight: {text}"


def test_infinite_weight_blocks_the_edge():
    G = build(Graph, [("a", "b", {"w": math.inf}), ("b", "c", {"w": 1})])
    assert _qvx.wiener_index(G, weight="w") == math.inf
    with pytest.raises(RodozezUError, match="Graph is not connected"):
        _qvx.hyper_wiener_index_weighted_rust(G, "w")
    G.add_edge("a", "c", w=2)
    assert _qvx.wiener_index(G, weight="w") == 2 + 3 + 1


def test_weighted_indices_see_attribute_edits():
    G = build(Graph, [(0, 1, {"w": 1})])
    G[0][1]["w"] = 7
    assert _qvx.wiener_index(G, weight="w") == 7.0
    assert _qvx.hyper_wiener_index_weighted_rust(G, "w") == 56.0


@pytest.mark.parametrize("call", [
    lambda: _qvx.wiener_index(Graph(), weight=1),
    lambda: _qvx.hyper_wiener_index_weighted_rust(Graph(), None),
    lambda: _qvx.hyper_wiener_index_weighted_rust(Graph()),
])
def test_argument_errors(call):
    with pytest.raises(TypeError):
        call()
