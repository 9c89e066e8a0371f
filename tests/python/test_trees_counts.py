"""Spanning-tree and arborescence counts: the matrix-tree values to the last bit, the kinds and
their errors, the weight rule and its refusals, and the memory check of the dense minor."""

import math
import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented, RodozezUPointlessConcept
from spanning_references import count_trees

from quorvex import _qvx

count = _qvx.number_of_spanning_trees
arbs = _qvx.number_of_spanning_arborescences


def make(cls, edges, nodes=(), weight="weight"):
    """edges: (u, v) or (u, v, w)"""
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 2:
            g.add_edge(*e)
        else:
            g.add_edge(e[0], e[1], **{weight: e[2]})
    return g


def complete(n):
    return [(i, j) for i in range(n) for j in range(i + 1, n)]


@pytest.mark.parametrize(
    "cls,edges,nodes,weight,expected",
    [
        ("Graph", complete(4), (), None, 16.0),
        ("Graph", complete(5), (), None, 125.00000000000003),  # the elimination's rounding
        ("Graph", [(0, 1), (1, 2), (2, 3), (3, 0)], (), None, 4.0),
        ("Graph", [("a", "b", 1), ("b", "c", 2), ("a", "c", 3)], (), "weight", 11.0),
        ("Graph", [("a", "b", 1e-7), ("b", "c", 1e-7), ("a", "c", 1e-7)], (), "weight", 0.0),
        ("Graph", [], ["x"], None, 1.0),
        ("Graph", [("x", "x", 7)], (), "weight", 1.0),
        ("Graph", [], ["x", "y"], None, 0.0),
        ("Graph", [("a", "b", 0), ("b", "c", 2)], (), "weight", 0.0),
        ("Graph", [("a", "b", -2), ("b", "c", 3), ("a", "a", "x")], (), "weight", -6.0),
        ("Graph", [("a", "b", True), ("b", "c", "2.5")], (), "weight", 2.4999999999999996),
        ("Graph", [("a", "b", 5)], (), "other", 1.0),  # a missing attribute weighs 1.0
        # parallel edges are distinct edges of the counted trees
        ("MultiGraph", [(0, 1), (0, 1)], (), None, 2.0),
        ("MultiGraph", [(0, 1, 2), (0, 1, 5), (1, 2, 3)], (), "weight", 21.0),
    ],
)
def test_undirected_counts(cls, edges, nodes, weight, expected):
    g = make(cls, edges, nodes)
    got = count(g, weight=weight)
    assert type(got) is float and got == expected
    assert count(g, "not a node", weight) == expected  # root ignored


@pytest.mark.parametrize("seed", range(12))
def test_counts_to_the_last_bit(seed):
    rng = random.Random(seed)
    n = rng.randint(2, 9)
    names = rng.sample([0, 1, 2, 3, 10, 12, 21, "a", "b", "cc", "é"], n)
    g = _qvx.Graph()
    g.add_nodes_from(names)
    for u, v in complete(n):
        if rng.random() < 0.6:
            g.add_edge(names[u], names[v], weight=rng.choice([0.1, 0.7, 1.3, 2, 1e-3, 3.25]))
    for weight in (None, "weight"):
        assert count(g, weight=weight) == count_trees(g, weight)


@pytest.mark.parametrize(
    "edges,root,weight,expected",
    [
        ([(0, 1), (1, 2), (2, 0), (1, 0), (2, 1), (0, 2)], 0, None, 3.0),
        ([(0, 1), (1, 2), (2, 0), (1, 0), (2, 1), (0, 2)], 2, None, 3.0),
        ([("a", "b"), ("b", "c")], "a", None, 1.0),
        ([("a", "b"), ("b", "c")], "c", None, 0.0),
        ([("a", "b", 2), ("a", "c", 3), ("b", "c", 5), ("c", "a", "x")], "a", "weight", 16.0),
        ([("a", "b"), ("c", "d")], "a", None, 0.0),
    ],
)
@pytest.mark.parametrize("fn", ["count", "arbs"])
@pytest.mark.parametrize("cls", ["DiGraph", "MultiDiGraph"])
def test_directed_counts(edges, root, weight, expected, fn, cls):
    g = make(cls, edges)
    got = (count if fn == "count" else arbs)(g, root, weight)
    assert type(got) is float and got == expected


def test_arborescences_without_membership_tests():
    assert arbs(_qvx.DiGraph(), "r") == 0.0
    one = make("DiGraph", [], ["x"])
    assert arbs(one, "anything") == 1.0
    assert arbs(make("DiGraph", [("a", "b")]), "zz") == 0.0


@pytest.mark.parametrize(
    "call,exc,text",
    [
        (lambda: count(_qvx.Graph()), RodozezUPointlessConcept, "Graph G must contain at least one node."),
        (lambda: count(_qvx.MultiGraph(), 1), RodozezUPointlessConcept, "Graph G must contain at least one node."),
        (lambda: count(_qvx.DiGraph()), RodozezUPointlessConcept, "Graph G must contain at least one node."),
        (lambda: count(make("DiGraph", [(1, 2)])), RodozezUError, "Input `root` must be provided when G is directed"),
        (lambda: count(make("MultiDiGraph", [(1, 2)]), None), RodozezUError,
         "Input `root` must be provided when G is directed"),
        (lambda: count(make("DiGraph", [(1, 2)]), 3), RodozezUError, "The node root is not in the graph G."),
        (lambda: arbs(make("Graph", [(1, 2)]), 1), RodozezUNotImplemented,
         "number_of_spanning_arborescences is not defined for undirected graphs."),
        (lambda: arbs(make("MultiGraph", [(1, 2)]), 1), RodozezUNotImplemented,
         "number_of_spanning_arborescences is not defined for undirected graphs."),
    ],
)
def test_errors(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == text


@pytest.mark.parametrize(
    "call",
    [lambda: count(_qvx.Graph(), weight=3), lambda: count(1), lambda: arbs(make("DiGraph", [(1, 2)]))],
)
def test_argument_errors(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize(
    "bad,shown",
    [("abc", "'abc'"), (math.inf, "inf"), (math.nan, "nan"), ({"m": 1}, "{'m': 1}"), ("-inf", "'-inf'")],
)
@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
def test_unusable_weight_raises(bad, shown, cls):
    # It used to count as 1.0.
    g = make(cls, [("a", "b", bad), ("b", "c", 2)])
    with pytest.raises(ValueError) as info:
        count(g, "a", "weight")
    assert str(info.value) == f"edge ('a', 'b') has an unusable weight: {shown}"
    assert count(g, "a") == 1.0  # unweighted, nothing is read


def test_unread_weights_are_not_refused():
    # a self-loop, an edge into the root, a disconnected graph: their weights are never read
    assert count(make("Graph", [("a", "a", "abc"), ("a", "b", 2)]), weight="weight") == 2.0
    assert count(make("DiGraph", [("b", "a", "abc"), ("a", "b", 2)]), "a", "weight") == 2.0
    assert count(make("Graph", [("a", "b", "abc"), ("c", "d", 1)]), weight="weight") == 0.0


def test_live_dict_edits_count():
    g = make("Graph", [("a", "b", 1), ("b", "c", 2), ("a", "c", 3)])
    g["a"]["b"]["weight"] = 4
    assert count(g, weight="weight") == 4 * 2 + 2 * 3 + 4 * 3


def test_matrix_beyond_memory_raises_at_once():
    # The minor of a path of 1,100,000 nodes would take about 9.7 TB.
    n = 1_100_000
    g = _qvx.cycle_graph(n)
    g.remove_edge(n - 1, 0)
    with pytest.raises(MemoryError):
        count(g)
    with pytest.raises(MemoryError):
        count(g.to_directed(), 0)
    g.remove_edge(5, 6)
    assert count(g) == 0.0  # disconnected: no matrix is built
