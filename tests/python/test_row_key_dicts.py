"""Iterating a row view (G[u], D[u], D.succ[u], D.pred[u]) reads a cached per-row key dict that every
mutation keeps in step: the members, their order and the objects shown must always be those of a
row read fresh from the store, and an iterator running over a row must fail as the interpreter's
dict iteration does when that row changes."""

import random

import pytest

from quorvex import _qvx
from view_helpers import CHANGED_SIZE

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph


def rows_of(G, side):
    view = G if side == "succ" else G.pred
    return {u: list(view[u]) for u in list(G)}


def sides(cls):
    return ["succ", "pred"] if cls is DiGraph else ["succ"]


# Node objects shared by both graphs of a comparison, so that "is" can be checked: small and large
# ints, strings and tuples. No two are equal by Python equality: two such nodes cannot both be keys
# of one row dict (see test_equal_members_of_one_row below).
POOL = list(range(6)) + [10**6 + i for i in range(4)] + ["a", "b", (1, 2), ("a", 2.5)]


def random_ops(seed, count=120):
    rnd = random.Random(seed)
    ops = []
    for _ in range(count):
        r = rnd.random()
        u, v = rnd.choice(POOL), rnd.choice(POOL)
        if r < 0.35:
            ops.append(("add_edge", u, v))
        elif r < 0.45:
            ops.append(("add_edges_from", [(rnd.choice(POOL), rnd.choice(POOL)) for _ in range(rnd.randrange(1, 12))]))
        elif r < 0.6:
            ops.append(("remove_edge", u, v))
        elif r < 0.7:
            ops.append(("remove_node", u))
        elif r < 0.75:
            ops.append(("remove_nodes_from", [u, v]))
        elif r < 0.8:
            ops.append(("add_node", u))
        elif r < 0.82:
            ops.append(("clear_edges",))
        else:
            ops.append(("read", rnd.random()))
    return ops


def apply(G, op, side, rnd):
    name, *args = op
    if name == "read":
        # Caches the rows of some nodes (and keeps a finished iterator around).
        view = G if side == "succ" else G.pred
        for u in list(G):
            if rnd.random() < args[0]:
                list(view[u])
        return
    try:
        getattr(G, name)(*args)
    except Exception as e:  # noqa: BLE001 - both graphs must fail alike
        return type(e)


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("seed", range(12))
def test_cached_rows_match_rows_read_fresh(cls, seed):
    for side in sides(cls):
        watched, fresh = cls(), cls()
        rnd = random.Random(seed)
        for op in random_ops(seed):
            got = apply(watched, op, side, rnd)
            if op[0] != "read":
                assert got == apply(fresh, op, side, rnd), op
        assert list(watched) == list(fresh)
        # The fresh graph's rows are read now, from the store; the watched one's from its caches.
        a, b = rows_of(watched, side), rows_of(fresh, side)
        assert a == b
        for u in a:
            assert all(x is y for x, y in zip(a[u], b[u])), (u, a[u], b[u])
            assert [type(x) for x in a[u]] == [type(y) for y in b[u]]


def row_view(G, side, u):
    return G[u] if side == "succ" else G.pred[u]


def member_edge(side, v):
    """The edge that puts v into the row of 1 on that side."""
    return (1, v) if side == "succ" else (v, 1)


# (mutation of a graph whose row of 1 holds 2 and 3 on either side, whether that row changes size)
MUTATIONS = [
    ("add_edge into the row", lambda G, side: G.add_edge(*member_edge(side, 9)), True),
    ("batch into the row", lambda G, side: G.add_edges_from([member_edge(side, 20 + i) for i in range(10)]), True),
    ("remove_edge of the row", lambda G, side: G.remove_edge(*member_edge(side, 2)), True),
    ("remove_node of a member", lambda G, side: G.remove_node(2), True),
    ("remove_nodes_from", lambda G, side: G.remove_nodes_from([3, 77]), True),
    ("clear_edges", lambda G, side: G.clear_edges(), True),
    # clear() lets the row dicts go rather than emptying them, as a dict-of-dicts graph drops its
    # outer dict: an iterator already running finishes over the rows it had.
    ("clear", lambda G, side: G.clear(), False),
    ("an edge elsewhere", lambda G, side: G.add_edge(7, 8), False),
    ("a batch elsewhere", lambda G, side: G.add_edges_from([(30 + i, 40 + i) for i in range(10)]), False),
    ("the row's edge again", lambda G, side: G.add_edge(*member_edge(side, 2)), False),
]


def graph_for(cls):
    G = cls()
    G.add_edges_from([(1, 2), (1, 3), (2, 1), (3, 1), (4, 5)])
    return G


@pytest.mark.parametrize("cls, side", [(Graph, "succ"), (DiGraph, "succ"), (DiGraph, "pred")])
@pytest.mark.parametrize("label, mutate, changes", MUTATIONS, ids=[m[0] for m in MUTATIONS])
def test_row_iterator_fails_when_its_row_changes(cls, side, label, mutate, changes):
    G = graph_for(cls)
    expected = list(row_view(G, side, 1))
    assert expected == [2, 3]
    it = iter(row_view(G, side, 1))
    first = next(it)
    mutate(G, side)
    if changes:
        with pytest.raises(RuntimeError, match=CHANGED_SIZE):
            next(it)
    else:
        assert [first] + list(it) == expected
    # The row read again shows the graph as it is now, as a graph that never cached it does.
    H = graph_for(cls)
    mutate(H, side)
    if 1 in G:
        assert list(row_view(G, side, 1)) == list(row_view(H, side, 1))


@pytest.mark.parametrize("side", ["succ", "pred"])
def test_digraph_row_iteration_keeps_dict_identities_and_dirty_marks(side):
    D = DiGraph([(1, 2, {"w": 1}), (2, 1), (3, 1)])
    assert D._qvx_edge_dirty_state() == "clean"
    assert list(row_view(D, side, 1)) == ([2] if side == "succ" else [2, 3])
    # A row handed to iteration counts as handed out, as it did when its live dict served.
    assert D._qvx_edge_dirty_state() != "clean"
    if side == "succ":
        assert D[1][2] is D.get_edge_data(1, 2) is D.pred[2][1]
        D[1][2]["w"] = 5
        assert D.edges[1, 2] == {"w": 5}
    # An empty row marks nothing.
    E = DiGraph([(1, 2)])
    assert list(row_view(E, side, 2 if side == "succ" else 1)) == []
    assert E._qvx_edge_dirty_state() == "clean"


def test_digraph_row_iteration_after_the_live_row_dict_was_made():
    D = DiGraph([(1, 2), (1, 3)])
    live = D._native_successor_row_dict(1)
    it = iter(D[1])
    assert next(it) == 2
    D.add_edge(1, 4)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(D[1]) == list(live) == [2, 3, 4]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_rows_follow_removals_that_move_slots(cls):
    def ops(G, read):
        G.add_edges_from([(i, i + 1) for i in range(40)] + [(i + 1, i) for i in range(0, 40, 2)])
        if read:
            for side in sides(cls):
                for u in G:
                    list(row_view(G, side, u))
        G.remove_nodes_from(range(0, 40, 3))
        G.add_edges_from([(100 + i, i % 40) for i in range(40)])
        G.remove_node(5)
        for i in range(8):
            G.add_edge(i, 200 + i)

    watched, fresh = cls(), cls()
    ops(watched, True)
    ops(fresh, False)
    for side in sides(cls):
        assert rows_of(watched, side) == rows_of(fresh, side)


@pytest.mark.xfail(strict=True, reason="a row dict holds one key for members equal by Python equality")
@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_equal_members_of_one_row(cls):
    # (1, 2) and (1.0, 2) are two nodes of the store but one key of a dict: once the row is cached,
    # removing the edge to one of them takes the other out of the row too.
    G = cls([(0, (1, 2)), (0, (1.0, 2))])
    list(G[0])
    G.remove_edge(0, (1, 2))
    assert list(G[0]) == [(1.0, 2)]
