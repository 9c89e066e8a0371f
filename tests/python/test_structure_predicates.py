"""Whole-graph structural predicates and counts over the four classes: density, emptiness, paths,
regularity, tournaments and weight presence, with their kind refusals and argument errors."""

import itertools

import pytest
from rodozezu.exception import RodozezUNotImplemented, RodozezUPointlessConcept

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
DIRECTED = "^not implemented for directed type$"


def build(name, edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


@pytest.mark.parametrize("name, edges, nodes, want", [
    ("Graph", [], [], 0.0),
    ("Graph", [], [1], 0.0),
    ("Graph", [(1, 2), (2, 3)], [], 2 * 2 / 6),
    ("DiGraph", [(1, 2), (2, 1), (2, 3)], [], 3 / 6),
    ("MultiGraph", [(1, 2), (1, 2)], [], 2.0),         # keyed edges, parallel ones apart
    ("MultiDiGraph", [(1, 2), (1, 2), (2, 1)], [], 1.5),
])
def test_density(name, edges, nodes, want):
    assert _qvx.density(build(name, edges, nodes)) == want


@pytest.mark.parametrize("name", CLASSES)
def test_is_empty(name):
    assert _qvx.is_empty(build(name, nodes=[1, 2]))
    assert not _qvx.is_empty(build(name, [(1, 1)]))


@pytest.mark.parametrize("edges, nodes, want", [
    ([], [], False),
    ([], [1], True),
    ([(1, 1)], [], False),
    ([(1, 2)], [], True),
    ([(0, 1), (1, 2), (2, 0)], [], False),
    ([(0, 1), (1, 2), (3, 4), (4, 5), (5, 3)], [], False),  # two ends, but not connected
    ([(0, 1), (0, 2), (0, 3)], [], False),
    ([(3, 1), (1, 0), (0, 2)], [], True),
])
@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_is_path(name, edges, nodes, want):
    assert _qvx.is_path(build(name, edges, nodes)) is want


def test_is_path_multigraph_parallel_edges_are_a_cycle():
    assert not _qvx.is_path(build("MultiGraph", [(1, 2), (1, 2), (2, 3)]))


@pytest.mark.parametrize("fn", [_qvx.is_path, _qvx.s_metric, _qvx.rich_club_coefficient,
                                lambda g: _qvx.is_k_regular(g, 1), _qvx.is_weighted])
@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_undirected_only_functions_refuse_directed(fn, name):
    with pytest.raises(RodozezUNotImplemented, match=DIRECTED):
        fn(build(name, [(1, 2)]))


@pytest.mark.parametrize("name", CLASSES)
def test_is_regular_without_nodes(name):
    with pytest.raises(RodozezUPointlessConcept, match=r"^Graph has no nodes\.$"):
        _qvx.is_regular(build(name))


@pytest.mark.parametrize("name, edges, want", [
    ("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")], True),
    ("DiGraph", [("a", "b"), ("b", "c"), ("a", "c")], False),
    # judged by its arcs like a DiGraph, not by its undirected triangle
    ("MultiDiGraph", [("a", "b"), ("b", "c"), ("a", "c")], False),
    # Parallel arcs count apart: b has in-degree 2, a 1.
    ("MultiDiGraph", [("a", "b"), ("a", "b"), ("b", "a")], False),
    ("MultiDiGraph", [("a", "b"), ("b", "c"), ("c", "a"), ("c", "a")], False),
    ("MultiDiGraph", [("a", "b"), ("a", "b"), ("b", "a"), ("b", "a")], True),
    ("Graph", [("a", "b"), ("b", "c"), ("a", "c")], True),
    ("Graph", [("a", "b"), ("b", "c")], False),
    ("Graph", [("a", "a"), ("b", "c"), ("c", "d"), ("d", "b")], True),  # a loop counts twice
    ("MultiGraph", [("a", "b"), ("a", "b"), ("b", "c"), ("c", "a")], False),
    ("MultiGraph", [("a", "b"), ("a", "b"), ("b", "c"), ("b", "c"), ("c", "a"), ("c", "a")], True),
])
def test_is_regular(name, edges, want):
    assert _qvx.is_regular(build(name, edges)) is want


@pytest.mark.parametrize("edges, nodes, k, want", [
    ([], [], -1, True),
    ([], [1], -1, False),
    ([], [], 2, True),
    ([(1, 1)], [], 2, True),
    ([(1, 1)], [], 1, False),
    ([(1, 2), (2, 3), (3, 1)], [], 2, True),
    ([(1, 2), (2, 3)], [], 1, False),
])
def test_is_k_regular(edges, nodes, k, want):
    assert _qvx.is_k_regular(build("Graph", edges, nodes), k) is want
    assert _qvx.is_k_regular(g=build("MultiGraph", edges, nodes), k=k) is want


@pytest.mark.parametrize("k", [1.5, None, "2"])
def test_is_k_regular_argument_k(k):
    with pytest.raises(TypeError, match="k"):
        _qvx.is_k_regular(build("Graph", [(1, 2)]), k)


def test_is_k_regular_converts_k_before_the_graph():
    with pytest.raises(TypeError, match="'k'"):
        _qvx.is_k_regular(object(), "x")


@pytest.mark.parametrize("edges, nodes, want", [
    ([], [], True),
    ([], [1], True),
    ([(1, 1)], [], False),
    ([(1, 2)], [], True),
    ([(1, 2), (2, 1)], [], False),
    ([(1, 2), (2, 3), (3, 1)], [], True),
    ([(1, 2), (2, 3)], [], False),
    ([(1, 2), (2, 3), (1, 3), (3, 3)], [4], False),
    # n(n - 1)/2 arcs but one pair twice and another pair without any
    ([(1, 2), (2, 1), (3, 4), (1, 3), (1, 4), (2, 3)], [], False),
])
def test_is_tournament(edges, nodes, want):
    assert _qvx.is_tournament(build("DiGraph", edges, nodes)) is want


def test_is_tournament_of_a_larger_random_tournament():
    nodes = range(12)
    edges = [(u, v) if (u * 7 + v * 3) % 2 else (v, u) for u, v in itertools.combinations(nodes, 2)]
    g = build("DiGraph", edges)
    assert _qvx.is_tournament(g)
    g.remove_edge(*edges[5])
    assert not _qvx.is_tournament(g)


@pytest.mark.parametrize("name, message", [
    ("MultiDiGraph", r"^is_tournament is not defined for multigraphs\.$"),
    ("Graph", r"^is_tournament is not defined for undirected graphs\.$"),
    ("MultiGraph", r"^is_tournament is not defined for undirected graphs\.$"),
])
def test_is_tournament_refusals(name, message):
    with pytest.raises(RodozezUNotImplemented, match=message):
        _qvx.is_tournament(build(name, [(1, 2)]))


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_is_weighted(name):
    g = build(name)
    assert not _qvx.is_weighted(g)
    g.add_edge(1, 2, weight=0)
    g.add_edge(2, 3, weight="heavy")  # presence is all that counts
    assert _qvx.is_weighted(g)
    assert not _qvx.is_weighted(g, "cost")
    g.add_edge(3, 4)
    assert not _qvx.is_weighted(g, weight="weight")


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_is_weighted_sees_edits_made_through_the_live_dicts(name):
    g = build(name, [(1, 2), (2, 3)])
    for _, _, d in g.edges(data=True):
        d["weight"] = 1.5
    assert _qvx.is_weighted(g)
    for _, _, d in g.edges(data=True):
        del d["weight"]
        break
    assert not _qvx.is_weighted(g)


@pytest.mark.parametrize("weight", [None, 3, b"weight"])
def test_is_weighted_argument_weight(weight):
    with pytest.raises(TypeError, match="weight"):
        _qvx.is_weighted(build("Graph", [(1, 2)]), weight)


@pytest.mark.parametrize("fn", [_qvx.density, _qvx.is_empty, _qvx.is_path, _qvx.is_regular, _qvx.is_tournament])
def test_graph_argument(fn):
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        fn({1: [2]})
    with pytest.raises(TypeError):
        fn()
