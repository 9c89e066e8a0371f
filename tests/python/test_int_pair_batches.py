"""Integer pairs given as a list to a new graph, to add_edges_from or after add_nodes_from(range(n)):
the graph must be the one the general staging by canonical key leaves (nodes in first-appearance
order, edges in item order with their orientation, display objects, records and counters)."""

import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


def pairs(seed, n, m, loops=False):
    rnd = random.Random(seed)
    out = []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v or loops:
            out.append((u, v))
    return out


def general(ps):
    # An (u, v, {}) item is the same edge to the plain batch, but no integer layout reads it: the
    # list goes through the staging by canonical key.
    return [(ps[0][0], ps[0][1], {})] + ps[1:]


CASES = {
    "random": pairs(1, 50, 300),
    "with repeats and reversals": pairs(2, 12, 200),
    "self-loops": pairs(3, 30, 200, loops=True),
    "wide and negative": [(u * 7919 - 10**12, v * 104729) for u, v in pairs(4, 40, 150)],
}


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("name", list(CASES))
def test_constructor_matches_the_general_staging(cls, name):
    ps = CASES[name]
    fast = cls(ps)
    slow = cls(general(ps))
    assert picture(fast) == picture(slow)


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("name", ["random", "self-loops", "wide and negative"])
def test_add_edges_from_list_matches_tuple_and_general(cls, name):
    ps = CASES[name]
    G1, G2, G3 = cls(), cls(), cls()
    G1.add_edges_from(ps)
    G2.add_edges_from(tuple(ps))
    G3.add_edges_from(general(ps))
    assert picture(G1) == picture(G2) == picture(G3)


@pytest.mark.parametrize("cls", CLASSES)
def test_int_pairs_keep_the_first_object_of_each_node(cls):
    a, b = 10**6, 10**6  # equal, distinct objects: the first one given is the node's display
    b = int(str(b))
    assert a == b and a is not b
    ps = [(a, 3)] + [(b, i) for i in range(40)]
    G = cls(ps)
    assert [n for n in G if n == a][0] is a


@pytest.mark.parametrize("cls", CLASSES)
def test_range_nodes_then_int_pairs_match_the_per_item_graph(cls):
    ps = CASES["random"]
    fast = cls()
    fast.add_nodes_from(range(50))
    fast.add_edges_from(ps)
    slow = cls()
    slow.add_nodes_from(iter(range(50)))
    slow.add_edges_from(iter(ps))
    got, want = picture(fast), picture(slow)
    # The list goes in as a batch (one summary record) where the iterator went item by item.
    assert got.pop("records")[:50] == want.pop("records")[:50]
    got_c, want_c = got.pop("counters"), want.pop("counters")
    assert got_c == want_c
    assert got == want


@pytest.mark.parametrize("cls", CLASSES)
def test_non_int_items_fall_back_without_changes(cls):
    class Int(int):
        pass

    ps = CASES["random"] + [(Int(5), 7)]
    G = cls(ps)
    H = cls(iter(ps))
    assert list(G) == list(H) and list(G.edges) == list(H.edges)
    assert [type(n) for n in G] == [type(n) for n in H]
