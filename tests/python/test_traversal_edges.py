"""edge_bfs and edge_dfs: the edges reachable from a source in breadth-first and depth-first order,
shown by the graph's display objects, on every graph class."""

import pytest

from quorvex import _qvx

from framework_helpers import Wrapper as Wrap
from node_helpers import typed
from traversal_helpers import ALL_CLASSES, SIMPLE_TWIN, build, class_or_skip, overridden, random_twins, rows_of

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
cgse = _qvx.cgse


def reference_edge_bfs(G, source):
    row = rows_of(G)
    seen, queue, out = {source}, [source], []
    for u in queue:
        for v in row(u):
            if v not in seen:
                seen.add(v)
                queue.append(v)
            out.append((u, v))
    return out


def reference_edge_dfs(G, source):
    row = rows_of(G)
    key = (lambda u, v: (u, v)) if G.is_directed() else (lambda u, v: frozenset((u, v)))
    seen, met, out = {source}, set(), []

    def walk(u):
        for v in row(u):
            if key(u, v) in met:
                continue
            met.add(key(u, v))
            out.append((u, v))
            if v not in seen:
                seen.add(v)
                walk(v)

    walk(source)
    return out


def displayed(G, pairs):
    disp = {n: n for n in G}
    return [(typed(disp[u]), typed(disp[v])) for u, v in pairs]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_a_triangle(name):
    G = build(class_or_skip(name), [("a", "b"), ("b", "c"), ("a", "c"), ("a", "b")])
    if G.is_directed():
        assert _qvx.edge_bfs(G, "a") == [("a", "b"), ("a", "c"), ("b", "c")]
        assert _qvx.edge_dfs(G, "a") == [("a", "b"), ("b", "c"), ("a", "c")]
    else:
        assert _qvx.edge_bfs(G, "a") == [("a", "b"), ("a", "c"), ("b", "a"), ("b", "c"), ("c", "b"), ("c", "a")]
        assert _qvx.edge_dfs(G, "a") == [("a", "b"), ("b", "c"), ("c", "a")]
    assert _qvx.edge_bfs(G, "zz") == _qvx.edge_dfs(G, "zz") == []


def test_directed_edges_leave_reached_nodes_only():
    D = build(DiGraph, [("a", "b"), ("b", "a"), ("b", "c")])
    assert _qvx.edge_bfs(D, "a") == [("a", "b"), ("b", "a"), ("b", "c")]
    assert _qvx.edge_bfs(D, "c") == _qvx.edge_dfs(D, "c") == []


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_self_loops_at_the_source(name):
    G = build(class_or_skip(name), [("s", "s"), ("s", "t"), ("s", "s")])
    assert _qvx.edge_dfs(G, "s") == [("s", "s"), ("s", "t")]
    assert _qvx.edge_bfs(G, "s") == reference_edge_bfs(build(SIMPLE_TWIN[name], [("s", "s"), ("s", "t")]), "s")


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_agree_with_the_row_views(name):
    for G, twin in random_twins(name, 11, 25, 20):
        for s in list(twin)[:4]:
            assert _qvx.edge_bfs(G, s) == reference_edge_bfs(twin, s)
            assert _qvx.edge_dfs(G, s) == reference_edge_dfs(twin, s)


@pytest.mark.parametrize("fn, reference", [(_qvx.edge_bfs, reference_edge_bfs), (_qvx.edge_dfs, reference_edge_dfs)])
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_nodes_are_the_graphs_display_objects(fn, reference, name):
    G = overridden(class_or_skip(name))
    twin = overridden(SIMPLE_TWIN[name])
    got = fn(G, 4.0)
    assert [(typed(u), typed(v)) for u, v in got] == displayed(twin, reference(twin, 4.0))
    assert typed(got[0][0]) == ("int", 4)  # not the object passed


@pytest.mark.parametrize("fn", [_qvx.edge_bfs, _qvx.edge_dfs], ids=lambda f: f.__name__)
def test_arguments(fn):
    G = build(Graph, [(1, 2)])
    assert fn(Wrap(G), 1) == fn(g=G, source=1) == [(1, 2)] + ([(2, 1)] if fn is _qvx.edge_bfs else [])
    for bad in [(), (G,), (G, 1, 2)]:
        with pytest.raises(TypeError):
            fn(*bad)
    with pytest.raises(TypeError, match="expected Graph"):
        fn(5, 1)
    assert cgse.collect_witnesses(lambda: fn(G, 1))[1] == []


def test_a_deep_path_is_walked_without_recursion():
    n = 200000
    G = build(Graph, zip(range(n - 1), range(1, n)))
    out = _qvx.edge_dfs(G, 0)
    assert len(out) == n - 1 and out[-1] == (n - 2, n - 1)
