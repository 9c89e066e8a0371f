"""The objects the multigraph row views show for their neighbours: the object a row holds for a cell
(the neighbour as first reached through that row) where it differs from the node's own, and finding
such a neighbour through any object of its node."""

import pytest

from quorvex import _qvx


def self_loop_by_float(G):
    G.add_edge(1, 1.0)


def neighbour_by_bool(G):
    G.add_edge(1, 2)
    G.add_edge(3, True)


def source_by_bool(G):
    G.add_edge(1, 2)
    G.add_edge(True, 5)


def plain(G):
    G.add_edges_from([(1, 2), (2, 3), (3, 1), (1, 1)])


BUILDS = [self_loop_by_float, neighbour_by_bool, source_by_bool, plain]


def same_objects(got, want):
    return len(got) == len(want) and all(a is b for a, b in zip(got, want))


@pytest.mark.parametrize("build", BUILDS)
@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_rows_show_the_objects_of_the_adjacency(cls, build):
    G = cls()
    build(G)
    adj = G.adj
    for u in G:
        want = list(adj[u])
        row = G[u]
        assert same_objects(list(row), want), u
        assert same_objects(list(row.keys()), want), u
        assert same_objects(list(row.copy()), want), u
        assert same_objects([k for k, _ in row.items()], want), u
        assert row == {w: dict(kd) for w, kd in adj[u].items()}
        assert repr(row) == "AdjacencyView(" + repr({w: dict(kd) for w, kd in adj[u].items()}) + ")"


@pytest.mark.parametrize("build", BUILDS)
def test_directed_rows_of_both_sides_show_their_own_objects(build):
    G = _qvx.MultiDiGraph()
    build(G)
    succ, pred = G.succ, G.pred
    for u in G:
        assert same_objects(list(G._native_successor_row(u)), list(succ[u])), u
        assert same_objects(list(G._native_predecessor_row(u)), list(pred[u])), u


@pytest.mark.parametrize("form", [{}, {"data": True}, {"keys": True}, {"keys": True, "data": True}])
def test_directed_edge_view_shows_the_successor_rows_objects(form):
    G = _qvx.MultiDiGraph()
    G.add_edge(1, 2)
    G.add_edge(3, True, w=1)
    G.add_edge(True, 1.0)
    edges = list(G.edges(**form)) if form else list(G.edges)
    pairs = [(u, v) for u, v, *_ in edges]
    assert pairs == [(1, 2), (1, 1.0), (3, True)]
    assert [type(v) for _, v in pairs] == [int, float, bool]
    for u, v in pairs:
        assert any(w is v for w in G.succ[u])
    # the same tuples by the node-subset walk
    assert list(G.edges(list(G), **form)) == edges
    assert [type(t[1]) for t in G.edges(list(G), **form)] == [int, float, bool]


def test_multigraph_edge_view_shows_the_nodes_own_objects():
    G = _qvx.MultiGraph()
    G.add_edge(1, 2)
    G.add_edge(3, True)
    assert [(type(u), type(v)) for u, v in G.edges] == [(int, int), (int, int)]
