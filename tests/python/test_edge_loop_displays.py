"""add_edge between nodes of add_nodes_from(range(n)) (integer nodes without display entries) must
leave what it leaves between the same nodes given one by one: display objects, row cell objects
(with their types), data, counters and records, also through copies and pickles."""

import pickle

import pytest

from graph_pictures import picture
from quorvex import _qvx


class IntSub(int):
    pass


def row_types(G):
    sides = [("succ", G.succ), ("pred", G.pred)] if G.is_directed() else [("adj", G.adj)]
    return [(name, n, [(m, type(m)) for m in side[n]]) for name, side in sides for n in G]


def full_picture(G):
    return picture(G), row_types(G), [(n, type(n)) for n in G]


EDGES = [
    ((1, 2), {}),
    ((True, 3), {}),  # node 1 exists: it keeps showing 1, 3's row shows True
    ((4, 4), {}),  # a self-loop on a range node
    ((IntSub(5), 6), {"w": 1}),
    ((8, 9), {}),  # two new nodes
    ((9.0, 1), {}),  # the key of 9, given as a float
    ((2, 1), {"w": 2}),  # an edge already there, updated
    ((False, 7), {}),
    ((7, 0), {}),
    ((12, 12), {}),  # a new self-loop node
]


@pytest.fixture(params=[_qvx.Graph, _qvx.DiGraph], ids=["Graph", "DiGraph"])
def pair(request):
    cls = request.param
    fast, slow = cls(), cls()
    fast.add_nodes_from(range(8))
    slow.add_nodes_from(iter(list(range(8))))
    return fast, slow


def test_edges_between_range_nodes_show_what_the_per_item_graph_shows(pair):
    fast, slow = pair
    for G in pair:
        for (u, v), attrs in EDGES:
            G.add_edge(u, v, **attrs)
    assert full_picture(fast) == full_picture(slow)
    # The node 1 shows the int it was made as, not the True given later.
    assert [type(n) for n in fast if n == 1] == [int]
    for make in (lambda G: G.copy(), lambda G: pickle.loads(pickle.dumps(G))):
        assert full_picture(make(fast)) == full_picture(make(slow))


def test_a_removed_range_node_made_again_by_an_edge_shows_the_new_object(pair):
    for G in pair:
        G.add_edge(1, 2)
        G.remove_node(2)
        G.add_edge(IntSub(2), True)
        G.add_edge(3, 2.0)
    fast, slow = pair
    assert full_picture(fast) == full_picture(slow)
    assert [type(n) for n in fast if n == 2] == [IntSub]
