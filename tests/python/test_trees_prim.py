"""Prim's spanning edges for the Python layer: heap order, start orders, infinite weights, and the
`None` answers that hand NaN and non-numeric weights back to the caller."""

import math

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx


def weighted(edges, cls="Graph", nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    for u, v, w in edges:
        g.add_edge(u, v, weight=w)
    return g


def prim(g, minimum=True, start=(0,), ignore_nan=False, weight="weight"):
    return _qvx.prim_spanning_edges(g, weight, minimum, list(start), ignore_nan)


TIE = [("a", "b", 1), ("b", "c", 2), ("a", "c", 1)]


@pytest.mark.parametrize(
    "edges,minimum,start,expected",
    [
        (TIE, True, [0], [("a", "b"), ("a", "c")]),
        (TIE, False, [0], [("a", "b"), ("b", "c")]),
        (TIE, True, [2], [("c", "a"), ("a", "b")]),
        (TIE, True, [], []),
        (TIE, True, [9, 1, 1], [("b", "a"), ("a", "c")]),
        # infinite weights stay infinite: last for a minimum, first for a maximum
        ([("a", "b", math.inf), ("b", "c", 5), ("a", "c", 7)], True, [0], [("a", "c"), ("c", "b")]),
        ([("a", "b", math.inf), ("b", "c", 5), ("a", "c", 7)], False, [0], [("a", "b"), ("a", "c")]),
        # "3" counts 3.0; self-loops never appear; -0.0 before +0.0 in a minimum
        ([("a", "a", -5), ("a", "b", "3"), ("a", "c", 2)], True, [0], [("a", "c"), ("a", "b")]),
        ([("a", "b", 0.0), ("a", "c", -0.0)], True, [0], [("a", "c"), ("a", "b")]),
        # a component no start index reaches stays out; a second start grows its own tree
        ([("a", "b", 1), ("x", "y", 1)], True, [0], [("a", "b")]),
        ([("a", "b", 1), ("x", "y", 1)], True, [0, 3], [("a", "b"), ("y", "x")]),
    ],
)
def test_prim_order(edges, minimum, start, expected):
    assert prim(weighted(edges), minimum, start) == expected


@pytest.mark.parametrize("bad", [math.nan, "nan", "x", "abc", {"m": 1}])
def test_unusable_weights_give_none(bad):
    g = weighted([("a", "b", 1), ("b", "c", bad)])
    assert prim(g) is None
    if isinstance(bad, float) or bad == "nan":
        assert prim(g, ignore_nan=True) == [("a", "b")]
    else:
        assert prim(g, ignore_nan=True) is None


def test_nan_between_visited_nodes_is_never_seen():
    g = weighted([("a", "b", 1), ("a", "c", 1), ("b", "c", 2)])
    g.add_edge("c", "d", weight=math.nan)
    assert prim(g) is None
    h = weighted([("a", "b", 1), ("b", "c", 1)])
    h.add_edge("a", "c", weight=math.nan)  # pushed from a: met
    assert prim(h) is None


def test_multigraph_parallel_edges_and_sync():
    g = _qvx.MultiGraph()
    g.add_edge("a", "b", weight=5)
    g.add_edge("a", "b", weight=math.nan)
    g.add_edge("a", "c", weight=1)
    g.add_edge("b", "c", weight=1)
    # A NaN on any parallel edge is seen: left to the caller, or dropped with ignore_nan.
    assert prim(g) is None
    assert prim(g, ignore_nan=True) == [("a", "c"), ("c", "b")]
    g.add_edge("a", "b", weight=0.5)
    assert prim(g, ignore_nan=True) == [("a", "b"), ("a", "c")]
    s = weighted(TIE)
    s["a"]["c"]["weight"] = 10  # a live-dict edit reaches the store first
    assert prim(s) == [("a", "b"), ("b", "c")]


def test_node_objects_and_errors():
    key = ("t", 1)
    g = _qvx.Graph()
    g.add_edge(key, 2)
    ((u, v),) = prim(g)
    assert u is key and v == 2
    for cls in ("DiGraph", "MultiDiGraph"):
        with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
            prim(getattr(_qvx, cls)())
    with pytest.raises(TypeError):
        _qvx.prim_spanning_edges(g, "weight", True, "01", False)
    with pytest.raises((TypeError, OverflowError, ValueError)):
        _qvx.prim_spanning_edges(g, "weight", True, [-1], False)
    with pytest.raises(TypeError):
        _qvx.prim_spanning_edges(g, "weight", True, [0])
    assert _qvx.prim_spanning_edges(g=g, weight="w", minimum=False, start_order=(1,), ignore_nan=True) == [(2, key)]
