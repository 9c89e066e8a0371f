"""add_nodes_from(range(n)) on every graph class: the graph it leaves must be the one the per-item
loop leaves for the same nodes given one by one (nodes, order, displays, counters, records), whatever
the graph held before."""

import pickle

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def seeded(cls, how):
    G = cls()
    if how == "mixed":
        G.add_node(7, c=1)
        G.add_node("x")
        G.add_edge(2, 30)
        G.add_node(1.0)  # the key of the int 1: node 1 shows as the float
    elif how == "holes":
        G.add_nodes_from([5, 0, 9, 3])
        G.remove_node(0)
        G.remove_node(9)
    elif how == "tombstones":
        # Removed nodes amid live ones: MultiGraph's freed slots are taken again, by the range too.
        G.add_nodes_from(range(20, 40))
        for k in (22, 25, 31, 39):
            G.remove_node(k)
        G.add_edge(21, 23)
    elif how == "mirrored":
        G.add_nodes_from([4, "a"])
        iter(G)  # makes the node-key mirror, which must learn the new nodes
    return G


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("how", ["empty", "mixed", "holes", "tombstones", "mirrored"])
@pytest.mark.parametrize("stop", [0, 1, 12, 45, -3])
def test_range_matches_the_per_item_loop(cls, how, stop):
    fast, slow = seeded(cls, how), seeded(cls, how)
    fast.add_nodes_from(range(stop))
    slow.add_nodes_from(iter(list(range(stop))))  # not a range: read item by item
    assert picture(fast) == picture(slow)
    # Later changes see the same graph too.
    for G in (fast, slow):
        G.add_edge(3, 11)
        G.add_edge(11, "x")
        G.remove_node(3)
    assert picture(fast) == picture(slow)


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("r", [range(1, 5), range(0, 10, 2), range(5, 0, -1), range(-4, 3), range(0, 0, 3), range(3, 3)])
def test_other_ranges_keep_their_order(cls, r):
    G = cls()
    G.add_node(99)
    G.add_nodes_from(r)
    assert list(G) == [99] + list(r)
    assert G.nodes_seq == 1 + len(r) + 1
    slow = cls()
    slow.add_node(99)
    slow.add_nodes_from(iter(list(r)))
    assert picture(G) == picture(slow)


@pytest.mark.parametrize("cls", CLASSES)
def test_range_with_attributes_gives_each_node_its_own_dict(cls):
    G = cls()
    G.add_nodes_from(range(3), color="red")
    G.nodes[0]["color"] = "blue"
    assert [G.nodes[i]["color"] for i in range(3)] == ["blue", "red", "red"]


@pytest.mark.parametrize("cls", CLASSES)
def test_range_nodes_are_ints_that_survive_copies_and_pickles(cls):
    G = cls()
    G.add_nodes_from(range(300))
    G.add_edge(299, 0)
    for H in (G.copy(), pickle.loads(pickle.dumps(G)), G.subgraph(range(0, 300, 7))):
        assert all(type(n) is int for n in H)
        assert set(H) == set(G) & set(H)
    H = pickle.loads(pickle.dumps(G))
    assert list(H) == list(range(300))
    assert list(H.edges) == list(G.edges)


@pytest.mark.parametrize("cls", CLASSES)
def test_re_adding_a_removed_range_node_shows_the_given_object(cls):
    G = cls()
    G.add_nodes_from(range(4))
    G.remove_node(2)
    G.add_node(2.0)  # the key of the int 2: a new node keeps the object given
    shown = [n for n in G if n == 2]
    assert len(shown) == 1 and type(shown[0]) is float


@pytest.mark.parametrize("cls", CLASSES)
def test_range_nodes_serve_membership_and_int_edge_batches(cls):
    G = cls()
    G.add_nodes_from(range(50))
    assert all(G.has_node(i) for i in range(50)) and not G.has_node(50) and 3 in G
    G.add_edges_from([(i, (i * 7 + 1) % 50) for i in range(50)])
    assert G.number_of_edges() == sum(1 for _ in G.edges)
    assert sorted(G.degree)[0][0] == 0


class RaisingTwin:
    """Hashes like the int 3 and refuses every comparison."""

    def __hash__(self):
        return hash(3)

    def __eq__(self, other):
        if other is self:
            return True
        raise ArithmeticError("no comparison")


@pytest.mark.parametrize("cls", CLASSES)
def test_a_raising_mirror_entry_stops_the_range_as_it_stops_the_loop(cls):
    twin = RaisingTwin()  # one object for both graphs, so their pictures compare

    def build(nodes):
        G = cls()
        G.add_node(twin)
        iter(G)  # the node-key mirror holds the twin
        with pytest.raises(ArithmeticError) as info:
            G.add_nodes_from(nodes)
        return G, str(info.value)

    fast, fast_error = build(range(6))
    slow, slow_error = build(iter(list(range(6))))
    assert fast_error == slow_error
    assert picture(fast) == picture(slow)
