"""The view iterators report what is left (operator.length_hint), so that list() and friends size
their result once; the count follows every step and a guard failure that ends the iteration."""

import operator

import pytest

from quorvex import _qvx
from view_helpers import CHANGED_SIZE

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph


def edges_of(cls):
    return cls([(1, 2), (2, 3), (3, 3), (3, 4, {"w": 2})])


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("make", [
    lambda G: iter(G.degree),
    lambda G: iter(G.edges),
    lambda G: iter(G.edges(data="w")),
    lambda G: iter(G.adj),
], ids=["degree", "edges", "edges-data-w", "adj"])
def test_length_hint_follows_the_iteration(cls, make):
    G = edges_of(cls)
    expected = list(make(G))
    it = make(G)
    for k, item in enumerate(expected):
        assert operator.length_hint(it) == len(expected) - k
        assert next(it) == item
    assert operator.length_hint(it) == 0
    with pytest.raises(StopIteration):
        next(it)
    assert operator.length_hint(it) == 0
    assert list(make(G)) == expected


def test_length_hint_after_a_guard_failure_that_ends_the_iteration():
    G = edges_of(Graph)
    it = iter(G.edges)
    next(it)
    G.add_node(9)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert operator.length_hint(it) == 0 and list(it) == []
