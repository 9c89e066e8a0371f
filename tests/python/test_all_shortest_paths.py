"""all_shortest_paths on every graph class: the set of paths against brute force, each path once,
the orders the predecessor lists fix, the method choice, weights and the error texts."""

import math

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNoPath, RodozezUUnbounded

from path_enum_helpers import brute_simple_paths, path_weight, random_graph, weighted
from traversal_helpers import ALL_CLASSES, build, class_or_skip

asp = _qvx.all_shortest_paths
Graph = _qvx.Graph
DiGraph = _qvx.DiGraph


def brute_shortest(G, s, t, weight=None):
    paths = brute_simple_paths(G, s, t)
    if not paths:
        return []
    cost = {tuple(p): path_weight(G, p, weight) for p in paths}
    best = min(cost.values())
    return sorted(p for p in paths if abs(cost[tuple(p)] - best) < 1e-9)


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("seed", range(8))
@pytest.mark.parametrize("weight, method", [(None, None), ("w", None), ("w", "bellman-ford")])
def test_path_set_matches_brute_force(name, seed, weight, method):
    cls = class_or_skip(name)
    G = random_graph(cls, seed, weight=weight)
    for s, t in [(0, 5), (3, 8), (7, 1)]:
        # the simple graph the search sees: the lightest of each pair's parallel edges
        simple = _qvx.DiGraph() if G.is_directed() else _qvx.Graph()
        simple.add_nodes_from(G)
        for u, v, d in G.edges(data=True):
            if simple.has_edge(u, v) and simple[u][v].get("w", 1) <= d.get("w", 1):
                continue
            simple.add_edge(u, v, **d)
        expected = brute_shortest(simple, s, t, weight)
        if not expected:
            with pytest.raises(RodozezUNoPath):
                asp(G, s, t, weight, method)
            continue
        got = asp(G, s, t, weight=weight, method=method)
        assert len(got) == len({tuple(p) for p in got})
        assert sorted(got) == expected


@pytest.mark.parametrize(
    "edges, expected",
    [
        ([("a", "b"), ("b", "d"), ("a", "c"), ("c", "d")], [["a", "b", "d"], ["a", "c", "d"]]),
        ([("a", "c"), ("c", "d"), ("a", "b"), ("b", "d")], [["a", "c", "d"], ["a", "b", "d"]]),
        ([("a", "b"), ("b", "d"), ("a", "d")], [["a", "d"]]),
    ],
)
def test_unweighted_order_follows_rows(edges, expected):
    assert asp(build(Graph, edges), "a", "d") == expected


def test_two_diamonds_vary_deepest_choice_first():
    G = build(Graph, [("s", "a"), ("s", "b"), ("a", "m"), ("b", "m"), ("m", "c"), ("m", "d"), ("c", "t"), ("d", "t")])
    assert asp(G, "s", "t") == [
        ["s", "a", "m", "c", "t"],
        ["s", "b", "m", "c", "t"],
        ["s", "a", "m", "d", "t"],
        ["s", "b", "m", "d", "t"],
    ]


def test_weighted_diamond_order_follows_heap():
    G = weighted(Graph, [("a", "b", 1), ("b", "d", 1), ("a", "c", 0.5), ("c", "d", 1.5)])
    assert asp(G, "a", "d", weight="w") == [["a", "c", "d"], ["a", "b", "d"]]


@pytest.mark.parametrize("extra, both", [(5e-13, True), (2e-12, False)])
def test_tie_band(extra, both):
    G = weighted(Graph, [("s", "a", 1.0), ("a", "t", 2.0), ("s", "b", 1.0), ("b", "t", 2.0 + extra)])
    expected = [["s", "a", "t"], ["s", "b", "t"]] if both else [["s", "a", "t"]]
    assert asp(G, "s", "t", weight="w") == expected


@pytest.mark.parametrize("method", [None, "bellman-ford"])
@pytest.mark.parametrize("zero_edges", [1, 2])
def test_zero_weight_edges_at_source_give_each_path_once(method, zero_edges):
    G = weighted(Graph, [("s", "a", 0), ("a", "t", 1)])
    if zero_edges == 2:
        G.add_edge("s", "b", w=0)
        G.add_edge("b", "t", w=1)
    got = asp(G, "s", "t", weight="w", method=method)
    expected = [["s", "a", "t"]] + ([["s", "b", "t"]] if zero_edges == 2 else [])
    assert sorted(got) == expected and len(got) == len(expected)


def test_cancelling_cycle_gives_each_path_once():
    D = weighted(DiGraph, [("a", "b", 1), ("b", "a", -1), ("b", "c", 1)])
    assert asp(D, "a", "c", weight="w", method="bellman-ford") == [["a", "b", "c"]]


def test_bellman_ford_negative_edges():
    D = weighted(DiGraph, [("a", "b", 1), ("b", "c", -2), ("a", "c", -1)])
    assert asp(D, "a", "c", weight="w", method="bellman-ford") == [["a", "c"], ["a", "b", "c"]]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_negative_cycles(name):
    cls = class_or_skip(name)
    G = weighted(cls, [("a", "b", 1), ("b", "c", -1), ("x", "y", -1)])
    if G.is_directed():
        G.add_edge("c", "a", w=-1)
    with pytest.raises(RodozezUUnbounded, match="^Negative cycle detected.$"):
        asp(G, "a", "c", weight="w", method="bellman-ford")


def test_negative_edge_elsewhere_is_harmless_to_bellman_ford():
    G = weighted(Graph, [("a", "b", 2), ("x", "y", -1)])
    assert asp(G, "a", "b", weight="w", method="bellman-ford") == [["a", "b"]]


@pytest.mark.parametrize(
    "value, method",
    [(-2, None), (-0.5, "dijkstra"), (float("nan"), None), ("abc", None), ({"k": 1}, None),
     (float("nan"), "bellman-ford"), ("abc", "bellman-ford"), ({"k": 1}, "bellman-ford")],
)
def test_unusable_weights_are_refused(value, method):
    G = weighted(Graph, [("s", "a", value), ("a", "t", 1)])
    with pytest.raises(ValueError) as info:
        asp(G, "s", "t", weight="w", method=method)
    assert str(info.value) == f"edge ('s', 'a') has an unusable weight: {value!r}"


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_unusable_parallel_edge_is_refused(name):
    M = weighted(class_or_skip(name), [(1, 2, 3), (1, 2, float("nan"))])
    with pytest.raises(ValueError, match=r"^edge \(1, 2\) has an unusable weight: nan$"):
        asp(M, 1, 2, weight="w")


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_weight_nobody_carries_matches_unweighted(name):
    def outcome(*args, **kw):
        try:
            return sorted(asp(*args, **kw))
        except RodozezUNoPath:
            return "no path"

    G = random_graph(class_or_skip(name), 11)
    reached = 0
    for t in range(1, 9):
        plain = outcome(G, 0, t)
        reached += plain != "no path"
        for method in [None, "bellman-ford"]:
            assert outcome(G, 0, t, weight="nobody", method=method) == plain
    assert reached >= 3


@pytest.mark.parametrize("method", [None, "bellman-ford"])
def test_infinite_weight_removes_the_edge(method):
    G = weighted(Graph, [("s", "t", math.inf), ("s", "a", 5), ("a", "t", "2.5")])
    assert asp(G, "s", "t", weight="w", method=method) == [["s", "a", "t"]]
    G.remove_edge("s", "a")
    with pytest.raises(RodozezUNoPath):
        asp(G, "s", "t", weight="w", method=method)


@pytest.mark.parametrize("value, expected", [(True, [["s", "t"], ["s", "a", "t"]]), (False, [["s", "a", "t"]])])
def test_boolean_weights(value, expected):
    G = weighted(Graph, [("s", "t", 2), ("s", "a", 1), ("a", "t", value)])
    assert sorted(asp(G, "s", "t", weight="w")) == sorted(expected)


def test_edits_through_live_dicts_are_read():
    G = weighted(Graph, [("s", "t", 1), ("s", "a", 1), ("a", "t", 1)])
    assert asp(G, "s", "t", weight="w") == [["s", "t"]]
    G["s"]["t"]["w"] = 5
    assert asp(G, "s", "t", weight="w") == [["s", "a", "t"]]


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("weight, method", [(None, None), ("w", None), ("w", "bellman-ford"), ("w", "other")])
def test_source_equal_target(name, weight, method):
    G = build(class_or_skip(name), [(1, 2)])
    assert asp(G, 1, 1, weight, method) == [[1]]


@pytest.mark.parametrize(
    "weight, method, text",
    [
        (None, None, "Source x not in G"),
        (None, "bellman-ford", "Source x not in G"),
        ("w", "unweighted", "Source x not in G"),
        ("w", None, "Node x is not found in the graph"),
        ("w", "other", "Node x is not found in the graph"),
        ("w", "bellman-ford", "Node x is not found in the graph"),
    ],
)
def test_absent_source(weight, method, text):
    with pytest.raises(NodeNotFound) as info:
        asp(build(Graph, [(1, 2)]), "x", "y", weight, method)
    assert str(info.value) == text


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("weight", [None, "w"])
def test_absent_or_unreachable_target(name, weight):
    G = build(class_or_skip(name), [(1, 2), ("z", 3)])
    for target in ["x", 3]:
        with pytest.raises(RodozezUNoPath) as info:
            asp(G, 1, target, weight)
        assert str(info.value) == f"Target {target} cannot be reached from given sources"


def test_directed_target_reaching_source_only():
    with pytest.raises(RodozezUNoPath):
        asp(build(DiGraph, [(2, 1)]), 1, 2)


@pytest.mark.parametrize("arg", ["weight", "method"])
def test_argument_types(arg):
    with pytest.raises(TypeError, match=f"argument '{arg}'"):
        asp(build(Graph, [(1, 2)]), 1, 2, **{arg: 3})


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("method", [None, "bellman-ford"])
def test_multigraph_weight_uses_lightest_parallel_edge(name, method):
    M = weighted(class_or_skip(name), [("s", "t", 10), ("s", "t", 1), ("s", "a", 1), ("a", "t", 1)])
    assert asp(M, "s", "t", weight="w", method=method) == [["s", "t"]]
    M.add_edge("s", "t", w=math.inf)
    assert asp(M, "s", "t", weight="w", method=method) == [["s", "t"]]


def test_grid_path_count_is_binomial():
    n = 7
    right = [((i, j), (i, j + 1)) for i in range(n) for j in range(n - 1)]
    down = [((i, j), (i + 1, j)) for i in range(n - 1) for j in range(n)]
    got = asp(build(Graph, right + down), (0, 0), (n - 1, n - 1))
    assert len(got) == math.comb(2 * n - 2, n - 1)
    assert len({tuple(p) for p in got}) == len(got)
