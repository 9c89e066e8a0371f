"""bfs_successors and bfs_predecessors (a breadth-first tree grouped by parent, or read child to
parent) and the ancestor and descendant sets, on every graph class."""

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUError

from framework_helpers import Wrapper as Wrap
from node_helpers import typed
from traversal_helpers import (ALL_CLASSES, SIMPLE_TWIN, assert_call_fails, build, class_or_skip, overridden,
                               random_twins, reference_bfs, rows_of)

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
cgse = _qvx.cgse


def grouped(pairs):
    out = []
    for u, v in pairs:
        if out and out[-1][0] is u:
            out[-1][1].append(v)
        else:
            out.append((u, [v]))
    return out


def typed_groups(groups):
    return [(typed(u), [typed(c) for c in cs]) for u, cs in groups]


# ---- successors and predecessors ----


def test_a_diamond():
    G = build(Graph, [(0, 1), (0, 2), (1, 3), (2, 3), (3, 3)])
    assert _qvx.bfs_successors(G, 0) == [(0, [1, 2]), (1, [3])]
    assert _qvx.bfs_predecessors(G, 0) == [(1, 0), (2, 0), (3, 1)]
    D = build(DiGraph, [("a", "b"), ("b", "c")])
    assert _qvx.bfs_predecessors(D, "a") == [("b", "a"), ("c", "b")]
    assert _qvx.bfs_successors(D, "c") == _qvx.bfs_predecessors(D, "c") == []


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("limit, succ, pred", [
    (0, [], []),
    (1, [(0, [1, 4])], [(1, 0), (4, 0)]),
    (True, [(0, [1, 4])], [(1, 0), (4, 0)]),
    (2, [(0, [1, 4]), (1, [2])], [(1, 0), (4, 0), (2, 1)]),
    (None, [(0, [1, 4]), (1, [2]), (2, [3])], [(1, 0), (4, 0), (2, 1), (3, 2)]),
])
def test_depth_limits(name, limit, succ, pred):
    G = build(class_or_skip(name), [(0, 1), (1, 2), (2, 3), (0, 4), (0, 0), (0, 1)])
    assert _qvx.bfs_successors(G, 0, limit) == succ
    assert _qvx.bfs_predecessors(G, 0, depth_limit=limit) == pred


def test_the_source_is_the_callers_object_and_children_as_their_rows_show_them():
    G = build(Graph, [(1, 2), (2, 3)])
    assert typed_groups(_qvx.bfs_successors(G, 1.0)) == [(("float", 1.0), [("int", 2)]), (("int", 2), [("int", 3)])]
    assert [(typed(a), typed(b)) for a, b in _qvx.bfs_predecessors(G, True)] == \
        [(("int", 2), ("bool", True)), (("int", 3), ("int", 2))]


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("source", [0, 5, 6, 4.0])
def test_overridden_rows(name, source):
    G = overridden(class_or_skip(name))
    expected = reference_bfs(rows_of(overridden(SIMPLE_TWIN[name])), source)
    assert typed_groups(_qvx.bfs_successors(G, source)) == typed_groups(grouped(expected))
    assert [(typed(a), typed(b)) for a, b in _qvx.bfs_predecessors(G, source)] == \
        [(typed(v), typed(u)) for u, v in expected]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_agree_with_the_row_views(name):
    for G, twin in random_twins(name, 5, 25, 25):
        for s in list(twin)[:4]:
            for limit in (None, 0, 1, 2):
                expected = reference_bfs(rows_of(twin), s, limit)
                assert _qvx.bfs_successors(G, s, limit) == grouped(expected)
                assert _qvx.bfs_predecessors(G, s, limit) == [(v, u) for u, v in expected]


@pytest.mark.parametrize("fn", [_qvx.bfs_successors, _qvx.bfs_predecessors], ids=lambda f: f.__name__)
@pytest.mark.parametrize("kwargs, exc, text", [
    ({"depth_limit": 1.5}, TypeError, "argument 'depth_limit'"),
    ({"depth_limit": -1}, OverflowError, ""),
    ({"depth_limit": -1, "g": 5}, OverflowError, ""),
    ({"source": 99}, NodeNotFound, "The node 99 is not in the graph."),
    ({"source": None}, NodeNotFound, "The node None is not in the graph."),
    ({"g": 5}, TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ({"bogus": 1}, TypeError, "bogus"),
])
def test_argument_errors(fn, kwargs, exc, text):
    assert_call_fails(fn, {"g": build(Graph, [(1, 2)]), "source": 1, **kwargs}, exc, text)


@pytest.mark.parametrize("fn", [_qvx.bfs_successors, _qvx.bfs_predecessors], ids=lambda f: f.__name__)
def test_arguments_and_ignored_sort(fn):
    G = build(Graph, [(1, 3), (1, 2)])
    expected = fn(G, 1)
    assert fn(Wrap(G), 1) == fn(g=G, source=1, sort_neighbors=sorted) == fn(G, 1, None, reversed) == expected
    with pytest.raises(TypeError):
        fn(G)


@pytest.mark.parametrize("fn", [_qvx.bfs_successors, _qvx.bfs_predecessors], ids=lambda f: f.__name__)
@pytest.mark.parametrize("k, name", list(enumerate(ALL_CLASSES)))
def test_one_witness_per_call_also_on_a_projection(fn, k, name):
    G = build(class_or_skip(name), [("a", "b"), ("a", "c"), ("a", "b")])
    result, ws = cgse.collect_witnesses(lambda: fn(G, "a"))
    assert result == fn(G, "a")
    assert [(w.n, w.m, w.observed_count) for w in ws] == [(3, 2, 2)]


# ---- ancestors and descendants ----


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_reach_sets(name):
    G = build(class_or_skip(name), [("a", "b"), ("b", "c"), ("b", "c"), ("c", "a"), ("d", "a"), ("e", "e")], ["f"])
    if G.is_directed():
        assert _qvx.descendants(G, "a") == {"b", "c"}
        assert _qvx.ancestors(G, "a") == {"b", "c", "d"}
        assert _qvx.ancestors(G, "d") == set() and _qvx.descendants(G, "d") == {"a", "b", "c"}
    else:
        assert _qvx.descendants(G, "a") == _qvx.ancestors(G, "a") == {"b", "c", "d"}
    assert _qvx.descendants(G, "e") == _qvx.ancestors(G, "e") == set()
    assert _qvx.descendants(G, "f") == set()


@pytest.mark.parametrize("name, word", [("Graph", "graph"), ("DiGraph", "digraph"), ("MultiGraph", "graph"),
                                        ("MultiDiGraph", "digraph")])
@pytest.mark.parametrize("fn", [_qvx.ancestors, _qvx.descendants], ids=lambda f: f.__name__)
def test_a_missing_node_names_the_graph_kind(name, word, fn):
    G = build(class_or_skip(name), [(1, 2)])
    with pytest.raises(RodozezUError) as e:
        fn(G, 99)
    assert str(e.value) == f"The node 99 is not in the {word}."
    with pytest.raises(TypeError):
        fn(G)


def test_reached_nodes_are_the_objects_their_rows_show():
    D = build(DiGraph, [(1, 2), (3, 1)])
    D.add_edge(5, 2.0)  # the successor row of 5 shows 2.0 for node 2
    D.add_edge(3.0, 4)  # the predecessor row of 4 shows 3.0 for node 3; the one of 1 still shows 3
    assert sorted(map(typed, _qvx.descendants(D, 5))) == [("float", 2.0)]
    assert sorted(map(typed, _qvx.descendants(D, 1))) == [("int", 2)]
    assert sorted(map(typed, _qvx.ancestors(D, 4))) == [("float", 3.0)]
    assert sorted(map(typed, _qvx.ancestors(D, 1))) == [("int", 3)]
    G = overridden(Graph)
    assert sorted(map(typed, _qvx.descendants(G, 5))) == sorted(
        map(typed, {v for _, v in reference_bfs(rows_of(G), 5)}))
