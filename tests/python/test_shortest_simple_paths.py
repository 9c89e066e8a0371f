"""shortest_simple_paths on every graph class: every simple path when there are fewer than the
limit, in non-decreasing weight, along edge directions, the limit itself and the error texts."""

import math

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from path_enum_helpers import brute_simple_paths, path_weight, random_graph, weighted
from traversal_helpers import ALL_CLASSES, build, class_or_skip

ssp = _qvx.shortest_simple_paths
Graph = _qvx.Graph


def lightest_twin(G):
    simple = _qvx.DiGraph() if G.is_directed() else Graph()
    simple.add_nodes_from(G)
    for u, v, d in G.edges(data=True):
        if simple.has_edge(u, v) and simple[u][v].get("w", 1) <= d.get("w", 1):
            continue
        simple.add_edge(u, v, **d)
    return simple


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("weight", [None, "w"])
def test_every_simple_path_in_weight_order(name, seed, weight):
    G = random_graph(class_or_skip(name), seed, n=8, m=13, weight=weight)
    simple = lightest_twin(G)
    for s, t in [(0, 5), (6, 2)]:
        got = ssp(G, s, t, weight)
        assert sorted(got) == sorted(brute_simple_paths(simple, s, t))
        costs = [path_weight(simple, p, weight) for p in got]
        assert costs == sorted(costs)


@pytest.mark.parametrize(
    "edges, target, expected",
    [
        ([(0, 1), (1, 3), (0, 2), (2, 3)], 3, [[0, 1, 3], [0, 2, 3]]),
        # the first search settles 1 before 2 whatever the insertion order
        ([(0, 2), (2, 3), (0, 1), (1, 3)], 3, [[0, 1, 3], [0, 2, 3]]),
        # keys compare as text: "10" settles before "9"
        ([(0, 9), (9, 3), (0, 10), (10, 3)], 3, [[0, 10, 3], [0, 9, 3]]),
        ([(0, 1), (1, 2), (0, 2)], 2, [[0, 2], [0, 1, 2]]),
        ([(0, 1), (2, 3)], 3, []),
    ],
)
def test_unweighted_orders(edges, target, expected):
    assert ssp(build(Graph, edges), 0, target) == expected


def test_weighted_two_light_edges_before_heavy_one():
    G = weighted(Graph, [(0, 1, 0.5), (1, 2, 0.5), (0, 2, 2)])
    assert ssp(G, 0, 2, "w") == [[0, 1, 2], [0, 2]]
    assert ssp(G, 0, 2, "missing") == [[0, 2], [0, 1, 2]]
    assert ssp(G, 0, 2) == [[0, 2], [0, 1, 2]]


@pytest.mark.parametrize(
    "value, first",
    [("0.25", [0, 2]), (True, [0, 1, 2]), (False, [0, 2]), (math.inf, [0, 1, 2])],
)
def test_weight_values(value, first):
    G = weighted(Graph, [(0, 1, 0.4), (1, 2, 0.4), (0, 2, value)])
    assert ssp(G, 0, 2, "w")[0] == first


@pytest.mark.parametrize("value", [-5, float("nan"), "abc", {"k": 1}])
def test_unusable_weights_are_refused(value):
    G = weighted(Graph, [(0, 1, value), (1, 2, 1)])
    with pytest.raises(ValueError) as info:
        ssp(G, 0, 2, "w")
    assert str(info.value) == f"edge (0, 1) has an unusable weight: {value!r}"


def test_infinite_weight_removes_the_edge():
    G = weighted(Graph, [(0, 1, math.inf)])
    assert ssp(G, 0, 1, "w") == []


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_directed_classes_follow_directions(name):
    D = build(class_or_skip(name), [(1, 0)])
    assert ssp(D, 0, 1) == []
    assert ssp(D, 1, 0) == [[1, 0]]


def test_multigraph_reads_lightest_parallel_edge():
    M = weighted(class_or_skip("MultiGraph"), [(0, 2, 5), (0, 2, 0.1), (0, 1, 1), (1, 2, 1)])
    assert ssp(M, 0, 2, "w") == [[0, 2], [0, 1, 2]]


def test_limit_of_one_thousand_paths():
    G = build(Graph, [(u, v) for u in range(9) for v in range(u + 1, 9)])
    got = ssp(G, 0, 8)
    assert len(got) == 1000
    assert len({tuple(p) for p in got}) == 1000
    lengths = [len(p) for p in got]
    assert lengths == sorted(lengths)
    assert all(_qvx.is_simple_path(G, p) for p in got)


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_source_equal_target(name):
    assert ssp(build(class_or_skip(name), [(1, 2)]), 1, 1) == [[1]]


@pytest.mark.parametrize(
    "s, t, text",
    [(7, 8, "Source 7 is not in G"), (7, 1, "Source 7 is not in G"), (1, "q", "Target q is not in G")],
)
def test_absent_nodes(s, t, text):
    with pytest.raises(NodeNotFound) as info:
        ssp(build(Graph, [(1, 2)]), s, t)
    assert str(info.value) == text


def test_weight_must_be_text():
    with pytest.raises(TypeError, match="argument 'weight'"):
        ssp(build(Graph, [(1, 2)]), 1, 2, 5)


def test_edits_through_live_dicts_are_read():
    G = weighted(Graph, [(0, 2, 1), (0, 1, 1), (1, 2, 1)])
    G[0][2]["w"] = 9
    assert ssp(G, 0, 2, "w") == [[0, 1, 2], [0, 2]]
