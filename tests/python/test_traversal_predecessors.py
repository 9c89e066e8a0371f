"""predecessor (shortest-path predecessor lists of an undirected graph) and predecessor_indexed
(predecessor lists and levels of every class)."""

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNotImplemented

from node_helpers import typed
from traversal_helpers import ALL_CLASSES, assert_call_fails, build, class_or_skip, overridden, random_twins, rows_of

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph


def reference(G, source, stop):
    """(pred, seen) by the row views, levels expanded until stop(level) after a level is built."""
    row = rows_of(G)
    pred, seen = {source: []}, {source: 0}
    frontier, level = [source], 0
    while frontier:
        level += 1
        nxt = []
        for u in frontier:
            for v in row(u):
                if v not in seen:
                    seen[v] = level
                    pred[v] = [u]
                    nxt.append(v)
                elif seen[v] == level and u not in pred[v]:
                    pred[v].append(u)
        frontier = nxt
        if stop(level):
            break
    return pred, seen


def indexed_stop(cutoff):
    return lambda level: cutoff is not None and (cutoff % 2**64) <= level


def typed_items(d):
    return [(typed(k), [typed(x) for x in v] if isinstance(v, list) else v) for k, v in d.items()]


# ---- predecessor_indexed ----


def test_a_diamond_in_discovery_order():
    G = build(Graph, [(0, 1), (0, 2), (1, 3), (2, 3)])
    pred, seen = _qvx.predecessor_indexed(G, 0)
    assert list(pred.items()) == [(0, []), (1, [0]), (2, [0]), (3, [1, 2])]
    assert list(seen.items()) == [(0, 0), (1, 1), (2, 1), (3, 2)]


@pytest.mark.parametrize("cutoff, nodes", [(None, [0, 1, 2, 3]), (0, [0, 1]), (1, [0, 1]), (2, [0, 1, 2]),
                                           (-1, [0, 1, 2, 3]), (True, [0, 1])])
def test_indexed_cutoffs(cutoff, nodes):
    P = build(Graph, [(0, 1), (1, 2), (2, 3)])
    pred, seen = _qvx.predecessor_indexed(P, 0, cutoff)
    assert list(pred) == list(seen) == nodes


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_indexed_on_every_class_agrees_with_the_row_views(name):
    for G, twin in random_twins(name, 19, 25, 20):
        for s in list(twin)[:3]:
            for cutoff in (None, 0, 1, 2, -3):
                got = _qvx.predecessor_indexed(G, s, cutoff)
                assert got == reference(twin, s, indexed_stop(cutoff))
                assert [list(d) for d in got] == [list(d) for d in reference(twin, s, indexed_stop(cutoff))]


def test_indexed_keys_are_the_callers_source_and_the_rows_objects():
    G = build(Graph, [(1, 2), (2, 3)])
    pred, seen = _qvx.predecessor_indexed(G, 1.0)
    assert typed_items(pred) == [(("float", 1.0), []), (("int", 2), [("float", 1.0)]), (("int", 3), [("int", 2)])]
    assert typed_items(seen)[0] == (("float", 1.0), 0)
    O = overridden(Graph)
    assert typed_items(_qvx.predecessor_indexed(O, 0)[0]) == typed_items(reference(O, 0, lambda level: False)[0])


def test_indexed_edge_cases():
    D = build(DiGraph, [(1, 0), (0, 2)], [9])
    assert _qvx.predecessor_indexed(D, 0) == ({0: [], 2: [0]}, {0: 0, 2: 1})
    assert _qvx.predecessor_indexed(D, 9) == ({9: []}, {9: 0})
    assert _qvx.predecessor_indexed(D, "nope") is None
    with pytest.raises(TypeError, match="argument 'cutoff'"):
        _qvx.predecessor_indexed(5, 0, "x")  # the cutoff is read before the graph
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.predecessor_indexed(5, 0)


# ---- predecessor ----


def test_a_four_cycle():
    C = build(Graph, [(0, 1), (1, 2), (2, 3), (3, 0)])
    assert _qvx.predecessor(C, 0) == {0: [], 1: [0], 3: [0], 2: [1, 3]}
    assert _qvx.predecessor(C, 0, cutoff=1) == {0: [], 1: [0], 3: [0]}
    assert _qvx.predecessor(C, 0, 0) == {0: []}


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_predecessor_agrees_with_the_row_views(name):
    for G, twin in random_twins(name, 23, 25, 20):
        for s in list(twin)[:3]:
            for cutoff in (None, 0, 1, 2):
                stop = (lambda level: True) if cutoff == 0 else (lambda level: cutoff is not None and level >= cutoff)
                pred, _ = reference(twin, s, stop) if cutoff != 0 else ({s: []}, None)
                assert _qvx.predecessor(G, s, cutoff) == pred


def test_predecessor_shows_the_graphs_display_objects():
    G = build(Graph, [(1, 2), (2, 3)])
    assert typed_items(_qvx.predecessor(G, 1.0)) == [(("int", 1), []), (("int", 2), [("int", 1)]),
                                                     (("int", 3), [("int", 2)])]
    M = build(class_or_skip("MultiGraph"), [(0, 1), (0, 1)])
    assert _qvx.predecessor(M, 1) == {1: [], 0: [1]}


@pytest.mark.parametrize("kwargs, exc, text", [
    ({"g": build(DiGraph, [(1, 2)]), "source": "x"}, RodozezUNotImplemented, "not implemented for directed type"),
    ({"source": "x"}, NodeNotFound, "Source x is not in G"),
    ({"cutoff": -1}, OverflowError, ""),
    ({"cutoff": -1, "g": 5}, OverflowError, ""),
    ({"cutoff": 1.5}, TypeError, "argument 'cutoff'"),
    ({"g": 5}, TypeError, "expected Graph"),
])
def test_predecessor_errors(kwargs, exc, text):
    assert_call_fails(_qvx.predecessor, {"g": build(Graph, [(1, 2)]), "source": 1, **kwargs}, exc, text)
    if exc is NodeNotFound:
        with pytest.raises(NodeNotFound) as e:
            _qvx.predecessor(build(Graph, [(1, 2)]), "x")
        assert str(e.value) == text


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_predecessor_refuses_directed_classes(name):
    with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
        _qvx.predecessor(build(class_or_skip(name), [(1, 2)]), 99)
