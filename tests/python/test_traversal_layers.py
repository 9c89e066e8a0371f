"""bfs_layers (breadth-first layers from one node or a set of nodes) and descendants_at_distance."""

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUError

from node_helpers import Faulty, typed
from traversal_helpers import (ALL_CLASSES, SIMPLE_TWIN, assert_call_fails, build, class_or_skip, overridden,
                               random_twins, rows_of)

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
cgse = _qvx.cgse


def reference_layers(G, sources):
    """Layers by the graph's row views; sources taken in the order given (duplicates once)."""
    row = rows_of(G)
    layer, seen = [], set()
    for s in sources:
        if s not in seen:
            seen.add(s)
            layer.append(s)
    out = []
    while layer:
        out.append(layer)
        nxt = []
        for u in layer:
            for v in row(u):
                if v not in seen:
                    seen.add(v)
                    nxt.append(v)
        layer = nxt
    return out


def typed_layers(layers):
    return [[typed(n) for n in layer] for layer in layers]


# ---- bfs_layers ----


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_layers_from_one_source_and_from_several(name):
    G = build(class_or_skip(name), [(1, 2), (2, 3), (1, 4), (1, 2), (4, 4)])
    assert _qvx.bfs_layers(G, 1) == [[1], [2, 4], [3]]
    twin = build(SIMPLE_TWIN[name], [(1, 2), (2, 3), (1, 4), (4, 4)])
    assert _qvx.bfs_layers(G, [2, 1]) == reference_layers(twin, list({2, 1}))
    assert _qvx.bfs_layers(G, []) == []
    assert _qvx.bfs_layers(G, [1, 1, 1.0]) == [[1], [2, 4], [3]]


@pytest.mark.parametrize("sources", [[2, 1], (3, 1), {5, 0, 2}, range(6, 0, -2), iter([4, 1])])
def test_layer_zero_follows_the_set_of_the_sources(sources):
    G = build(Graph, [(i, i + 1) for i in range(6)])
    taken = list(set(sources if not hasattr(sources, "__next__") else [4, 1]))
    got = _qvx.bfs_layers(G, iter(taken) if hasattr(sources, "__next__") else sources)
    assert got == reference_layers(G, taken)


def test_the_source_objects_and_the_rows_that_reached_a_node():
    G = build(Graph, [(1, 2), (2, 3)])
    assert typed_layers(_qvx.bfs_layers(G, 1.0)) == [[("float", 1.0)], [("int", 2)], [("int", 3)]]
    assert typed_layers(_qvx.bfs_layers(G, [True, 3])) == typed_layers([list({True, 3}), [2]])
    D = build(DiGraph, [("a", "b"), ("c", "b")])
    D.add_edge("c", "b")
    layers = _qvx.bfs_layers(D, ["a", "c"])
    assert [sorted(layers[0]), layers[1]] == [["a", "c"], ["b"]]


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("source", [0, 5, 6, 4.0])
def test_overridden_rows(name, source):
    G, twin = overridden(class_or_skip(name)), overridden(SIMPLE_TWIN[name])
    assert typed_layers(_qvx.bfs_layers(G, source)) == typed_layers(reference_layers(twin, [source]))


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_agree_with_the_row_views(name):
    for G, twin in random_twins(name, 13, 25, 25):
        nodes = list(twin)
        if not nodes:
            assert _qvx.bfs_layers(G, nodes) == []
            continue
        assert _qvx.bfs_layers(G, nodes[0]) == reference_layers(twin, [nodes[0]])
        some = nodes[::3]
        assert _qvx.bfs_layers(G, some) == reference_layers(twin, list(set(some)))


def test_a_node_or_an_iterable():
    G = build(Graph, [("ab", "x"), ("a", "y"), ((1, 2), "z"), (1, "w")], [2, "b"])
    assert _qvx.bfs_layers(G, "ab") == [["ab"], ["x"]]  # a node, not its letters
    assert _qvx.bfs_layers(G, (1, 2)) == [[(1, 2)], ["z"]]
    G.remove_node("ab")
    assert sorted(_qvx.bfs_layers(G, "ab")[0]) == ["a", "b"]  # now iterated
    G.remove_node((1, 2))
    assert sorted(_qvx.bfs_layers(G, (1, 2))[0]) == [1, 2]


@pytest.mark.parametrize("sources, exc, text", [
    (99, NodeNotFound, "The node 99 is not in the graph."),
    (None, NodeNotFound, "The node None is not in the graph."),
    ([1, 99], RodozezUError, "The node 99 is not in the graph."),
    ([1, [2]], TypeError, "unhashable"),
    ("zz", RodozezUError, "The node z is not in the graph."),
])
def test_source_errors(sources, exc, text):
    assert_call_fails(_qvx.bfs_layers, {"g": build(Graph, [(1, 2)]), "sources": sources}, exc, text)


def test_an_iteration_error_propagates():
    def broken():
        yield 1
        raise ValueError("stop here")

    with pytest.raises(ValueError, match="stop here"):
        _qvx.bfs_layers(build(Graph, [(1, 2)]), broken())
    for bad in [(), (Graph(),), (Graph(), 1, 2)]:
        with pytest.raises(TypeError):
            _qvx.bfs_layers(*bad)
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.bfs_layers(5, 1)


def test_a_long_path_from_a_hundred_sources():
    n = 10**5
    G = build(Graph, [(i, i + 1) for i in range(n - 1)])
    layers = _qvx.bfs_layers(G, range(0, n, 1000))
    assert sum(map(len, layers)) == n and len(layers) == 1000


# ---- descendants_at_distance ----


def test_a_directed_cycle():
    D = build(DiGraph, [("a", "b"), ("b", "c"), ("c", "a")])
    assert _qvx.descendants_at_distance(D, "a", 2) == ["c"]
    assert _qvx.descendants_at_distance(D, "a", 3) == []
    assert _qvx.descendants_at_distance(D, "a", True) == ["b"]
    G = build(Graph, [("a", "b"), ("b", "c"), ("a", "c")])
    assert _qvx.descendants_at_distance(G, "a", 2) == []
    assert _qvx.descendants_at_distance(G, "a", 2**64 - 1) == []


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_distance_zero_and_multigraphs(name):
    G = build(class_or_skip(name), [(1, 2), (2, 3)])
    (only,) = _qvx.descendants_at_distance(G, 1.0, 0)
    assert typed(only) == ("float", 1.0)
    expected = None if G.is_multigraph() else [3]
    assert _qvx.descendants_at_distance(G, 1, 2) == expected
    with pytest.raises(NodeNotFound, match="The node 99 is not in the graph."):
        _qvx.descendants_at_distance(G, 99, 1)


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_distances_agree_with_the_layers(name):
    for G, twin in random_twins(name, 17, 20, 20):
        if not len(twin):
            continue
        s = next(iter(twin))
        layers = reference_layers(twin, [s])
        for d in range(len(layers) + 2):
            assert _qvx.descendants_at_distance(G, s, d) == (layers[d] if d < len(layers) else [])


def test_a_node_is_shown_as_the_first_parent_row_shows_it():
    G = overridden(Graph)
    for d in range(4):
        got = _qvx.descendants_at_distance(G, 0, d)
        want = reference_layers(G, [0])
        assert [typed(x) for x in got] == [typed(x) for x in (want[d] if d < len(want) else [])]


@pytest.mark.parametrize("kwargs, exc, text", [
    ({"distance": -1}, OverflowError, ""),
    ({"distance": -1, "g": 5}, OverflowError, ""),
    ({"distance": 1.5}, TypeError, "argument 'distance'"),
    ({"g": 5}, TypeError, "expected Graph"),
    ({"source": 99}, NodeNotFound, "The node 99 is not in the graph."),
])
def test_distance_errors(kwargs, exc, text):
    assert_call_fails(_qvx.descendants_at_distance, {"g": build(Graph, [(1, 2)]), "source": 1, "distance": 1,
                                                     **kwargs}, exc, text)


def test_a_failing_source_text_propagates():
    err = ValueError("no text")
    with pytest.raises(ValueError):
        _qvx.descendants_at_distance(build(Graph, [(1, 2)]), Faulty("str", err), 1)
