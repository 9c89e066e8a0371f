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


class Seven:
    """Stands for node 7 through its integer index, hashed and compared by identity."""

    def __index__(self):
        return 7

    def __repr__(self):
        return "Seven()"


def target_shown_apart(G, shown):
    G.add_node(7)
    G.add_edge(1, shown, w=1)
    return 1, "adj"  # the row of 1 shows `shown` for node 7


def source_shown_apart(G, shown):
    G.add_node(7)
    G.add_edge(shown, 1, w=1)
    return 1, "pred"  # the predecessor row of 1 shows `shown` for node 7


def snapshot_rows(G, u, side):
    rows = [G.adj[u], G.adjacency()[u]]
    if G.is_directed():
        rows = [getattr(G, side)[u]] + ([G.succ[u]] if side == "adj" else [])
    return rows


@pytest.mark.parametrize(
    "cls, build",
    [
        (_qvx.MultiGraph, target_shown_apart),
        (_qvx.MultiGraph, source_shown_apart),
        (_qvx.MultiDiGraph, target_shown_apart),
        (_qvx.MultiDiGraph, source_shown_apart),
    ],
)
def test_neighbour_shown_apart_is_found_by_any_object_of_its_node(cls, build):
    G = cls()
    shown = Seven()
    u, side = build(G, shown)
    if not G.is_directed():
        side = "adj"  # an undirected row of 1 shows `shown` either way
    live = G.get_edge_data(1, 7, 0) if side == "adj" else G.get_edge_data(7, 1, 0)
    row_view = G[u] if side == "adj" else G._native_predecessor_row(u)
    assert same_objects(list(row_view), [shown])
    for row in snapshot_rows(G, u, side):
        assert same_objects(list(row), [shown])
        for x in (shown, 7, Seven()):
            assert x in row
            assert row[x] == {0: {"w": 1}} and row[x][0] is live
            assert row.get(x)[0] is live
            assert row_view[x][0] is live
        assert 8 not in row and row.get(8) is None and row.get(8, 5) == 5
        with pytest.raises(KeyError) as e:
            row[8]
        assert e.value.args == (8,)
        with pytest.raises(TypeError):
            [7] in row
    outer = G.adj
    assert outer[Seven()] is not None and Seven() in outer
    assert outer.get(Seven()) == outer[7]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_snapshot_dicts_copy_and_pickle_as_plain_dicts(cls):
    import copy
    import pickle

    G = cls()
    G.add_edge(1, 2, w=2)
    G.add_edge(3, True)
    for got in (pickle.loads(pickle.dumps(G.adj)), copy.deepcopy(G.adj), copy.copy(G.adj), G.adj.copy()):
        assert type(got) is dict
        assert got == G.adj
