"""Whole-adjacency and single-row reads of Graph made in one call: the node-keys tuple, the adjacency
as new dicts, the cached row key dicts and live row dicts that follow every later mutation, and one
edge's live dict."""

import random

import pytest
import rodozezu.exception as rx

from quorvex import _qvx

Graph = _qvx.Graph


def rows_of(G):
    """Every node's row as the graph reports it: (node, [row display objects])."""
    return {u: list(nbrs) for u, nbrs in G.adjacency()}


@pytest.fixture
def tri():
    # A triangle with a self-loop on 3, and one isolated node.
    G = Graph([(1, 2), (2, 3), (3, 1), (3, 3)])
    G.add_node(4)
    return G


# ---- the node-keys tuple ----


def test_node_keys_tuple_is_cached_per_node_set(tri):
    t = tri._native_node_keys()
    assert t == (1, 2, 3, 4) and type(t) is tuple
    assert tri._native_node_keys() is t
    tri.add_edge(1, 2, w=5)  # no node change: same tuple
    assert tri._native_node_keys() is t
    tri.add_node("x")
    t2 = tri._native_node_keys()
    assert t2 is not t and t2 == (1, 2, 3, 4, "x")
    tri.remove_node(2)
    assert tri._native_node_keys() == (1, 3, 4, "x")
    assert Graph()._native_node_keys() == ()


def test_node_keys_tuple_holds_display_objects():
    a, b = (1, "a"), "s"
    G = Graph()
    G.add_edge(a, b)
    G.add_edge(1.0, b)  # node 1, shown as the float given first
    t = G._native_node_keys()
    assert t[0] is a and t[1] is b and type(t[2]) is float


# ---- the adjacency as new dicts ----


def test_adjacency_dict_is_new_each_call_with_live_values(tri):
    assert tri._qvx_edge_dirty_state() == "clean"
    d1 = tri._native_adjacency_dict()
    assert tri._qvx_edge_dirty_state() == "whole"
    assert {u: list(r) for u, r in d1.items()} == rows_of(tri)
    d2 = tri._native_adjacency_dict()
    assert d2 is not d1 and d2[1] is not d1[1]
    # The values are the live edge dicts: one object per edge, the one G[u][v] gives.
    assert d1[1][2] is d2[2][1] is tri[1][2]
    assert list(d1[3]).count(3) == 1  # a self-loop is listed once
    tri[1][2]["w"] = 7
    assert tri.get_edge_data(2, 1) == {"w": 7}


def test_adjacency_dict_of_edgeless_graphs_marks_nothing():
    assert Graph()._native_adjacency_dict() == {}
    G = Graph()
    G.add_nodes_from([1, 2])
    assert G._native_adjacency_dict() == {1: {}, 2: {}}
    assert G._qvx_edge_dirty_state() == "clean"


def test_adjacency_dict_after_removals_keeps_node_order():
    G = Graph([(i, i + 1) for i in range(8)] + [(0, 5), (7, 2)])
    G.remove_node(3)
    G.remove_node(0)
    d = G._native_adjacency_dict()
    assert list(d) == list(G)
    assert {u: list(r) for u, r in d.items()} == rows_of(G)
    for u, r in d.items():
        for v, attrs in r.items():
            assert attrs is G[u][v]


def test_row_overrides_show_in_rows_but_not_in_the_adjacency_dict():
    G = Graph()
    G.add_node(1)
    G.add_edge(2, 1.0)  # the cell (2, 1) shows the float given for it
    keys = dict(G._native_adjacency_keys())
    assert type(keys[2][0]) is float
    assert [type(k) for k in G._native_adjacency_row_dict(2)] == [float]
    assert [type(k) for k in G._native_neighbors_iter(2)] == [float]
    assert [type(k) for k in G._native_adjacency_dict()[2]] == [int]


def test_adjacency_keys_is_the_adjacency_list(tri):
    assert tri._native_adjacency_keys() == tri.adjacency() == [(1, [2, 3]), (2, [1, 3]), (3, [2, 1, 3]), (4, [])]
    assert tri._qvx_edge_dirty_state() == "clean"
    assert Graph()._native_adjacency_keys() == []


# ---- cached rows ----


def test_row_key_iterator_follows_the_graph(tri):
    assert list(tri._native_neighbors_iter(3)) == [2, 1, 3]
    assert list(tri._native_neighbors_iter(n=4)) == []
    assert tri._qvx_edge_dirty_state() == "clean"
    it = tri._native_neighbors_iter(1)
    next(it)
    tri.add_edge(1, 9)
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    assert list(tri._native_neighbors_iter(1)) == [2, 3, 9]


def test_row_key_iterator_errors():
    G = Graph([(1, 2)])
    with pytest.raises(TypeError, match="unhashable"):
        G._native_neighbors_iter([1])
    with pytest.raises(rx.RodozezUError) as e:
        G._native_neighbors_iter(7)
    assert str(e.value) == "The node 7 is not in the graph."
    assert type(e.value) is rx.RodozezUError

    class BadStr:
        def __hash__(self):
            return 1

        def __eq__(self, o):
            return self is o

        def __str__(self):
            raise ValueError("no text")

    with pytest.raises(ValueError, match="no text"):
        G._native_neighbors_iter(BadStr())


def test_row_key_iterator_through_an_overridden_adjacency():
    class Overridden(Graph):
        @property
        def adj(self):
            return {1: {"p": {}, "q": {}}}

    G = Overridden([(1, 2)])
    G._qvx_set_private_adj_override()
    assert list(G._native_neighbors_iter(1)) == ["p", "q"]
    with pytest.raises(rx.RodozezUError, match="^The node 2 is not in the graph.$"):
        G._native_neighbors_iter(2)


def test_live_row_dict_is_the_cached_row(tri):
    d = tri._native_adjacency_row_dict(3)
    assert tri._native_adjacency_row_dict(3) is d
    assert list(d) == [2, 1, 3] and d[1] is tri[1][3]
    assert tri._qvx_edge_dirty_state() == "whole"
    tri.add_edge(3, 5)
    assert list(d) == [2, 1, 3, 5] and d[5] is tri[5][3]
    with pytest.raises(KeyError) as e:
        tri._native_adjacency_row_dict("nope")
    assert e.value.args == ("nope",)


LIVE_ROW_MARKS = """
G = q.Graph([(1, 2)])
G.add_node(3)
print(G._native_adjacency_row_dict(3) == {}, G._qvx_edge_dirty_state())
d = G._native_adjacency_row_dict(1)
G._qvx_sync_edge_attrs_to_inner()
print(G._qvx_edge_dirty_state())
print(G._native_adjacency_row_dict(1) is d, G._qvx_edge_dirty_state())
"""


def test_live_row_dict_marks_on_every_handout():
    from watched_dicts import run_with_watched_dicts

    # An empty row hands out nothing; a cache hit hands the row's dicts out again.
    assert run_with_watched_dicts(LIVE_ROW_MARKS) == ["True clean", "clean", "True whole"]


def test_edge_attr_dict_fast(tri):
    d = tri._qvx_edge_attr_dict_fast(1, 2)
    assert d is tri._qvx_edge_attr_dict_fast(2, 1) is tri[1][2]
    assert tri._qvx_edge_dirty_state() == "partly"
    d["w"] = 3
    assert tri.edges[1, 2] == {"w": 3}
    G = Graph([(1, 2)])
    G.add_node(3)
    assert G._qvx_edge_attr_dict_fast(1, 3) is None
    assert G._qvx_edge_attr_dict_fast(1, "absent") is None
    assert G._qvx_edge_dirty_state() == "clean"
    assert G._qvx_edge_attr_dict_fast(1.0, True) is None  # one node, no self-loop
    assert G._qvx_edge_attr_dict_fast(2, True.__int__()) is G[1][2]


# ---- cached rows against a model, through every kind of mutation ----


def _mutate(G, rng, nodes):
    op = rng.randrange(9)
    u, v = rng.choice(nodes), rng.choice(nodes)
    if op <= 2:
        G.add_edge(u, v)
    elif op == 3:
        G.add_edges_from([(rng.choice(nodes), rng.choice(nodes)) for _ in range(rng.randrange(1, 12))])
    elif op == 4 and G.has_edge(u, v):
        G.remove_edge(u, v)
    elif op == 5 and u in G:
        G.remove_node(u)
    elif op == 6:
        G.remove_edges_from([(u, v), (v, u)])
    elif op == 7:
        G.remove_nodes_from([u, v])
    elif op == 8 and rng.random() < 0.1:
        G.clear_edges()


@pytest.mark.parametrize("seed", range(6))
def test_cached_rows_follow_random_mutations(seed):
    rng = random.Random(seed)
    nodes = list(range(12)) + ["a", "b", (1, 2)]
    G = Graph([(rng.choice(nodes), rng.choice(nodes)) for _ in range(20)])
    held_keys, held_rows = {}, {}
    for _ in range(150):
        _mutate(G, rng, nodes)
        u = rng.choice(nodes)
        if u in G:
            if rng.random() < 0.5:
                k = G._native_neighbors_iter(u)
                held_keys[u] = list(k)
            else:
                held_rows[u] = G._native_adjacency_row_dict(u)
        expected = rows_of(G)
        for w in list(held_rows):
            if w not in G:
                del held_rows[w]
                continue
            r = held_rows[w]
            # A held row stays the cached object and lists the row in row order.
            assert G._native_adjacency_row_dict(w) is r
            assert list(r) == expected[w]
            for x, attrs in r.items():
                assert attrs is G[w][x]
        for w in list(held_keys):
            if w in G:
                assert list(G._native_neighbors_iter(w)) == expected[w]
        assert {a: list(b) for a, b in G._native_adjacency_dict().items()} == expected


# ---- row orders set after the adjacency was read ----


@pytest.mark.parametrize("reorder", ["set_row_orders", "reorder_rows_like"])
def test_reordered_rows_pair_each_neighbour_with_its_own_edge_dict(reorder):
    G = Graph()
    G.add_edge(1, 2, w=12)
    G.add_edge(1, 3, w=13)
    G.add_edge(2, 3, w=23)
    # The first whole read lays out where each row entry's edge sits; a reorder must not reuse that.
    assert G._native_adjacency_dict() == {1: {2: {"w": 12}, 3: {"w": 13}}, 2: {1: {"w": 12}, 3: {"w": 23}},
                                          3: {1: {"w": 13}, 2: {"w": 23}}}
    if reorder == "set_row_orders":
        assert G._qvx_set_row_orders([[3, 2], [3, 1], [2, 1]]) is True
        assert rows_of(G) == {1: [3, 2], 2: [3, 1], 3: [2, 1]}
    else:
        H = Graph([(1, 3), (3, 2), (2, 1)])
        assert G._qvx_reorder_rows_like(H) is True
        assert rows_of(G) == rows_of(H) == {1: [3, 2], 3: [1, 2], 2: [3, 1]}
    for adjacency in (G._native_adjacency_dict(), {u: dict(G.adj[u]) for u in G}):
        assert {u: list(nbrs) for u, nbrs in adjacency.items()} == rows_of(G)
        for u, nbrs in adjacency.items():
            for v, d in nbrs.items():
                assert d == G.get_edge_data(u, v) and d["w"] == 10 * min(u, v) + max(u, v), (u, v)


# ---- the node-key mirror never disagrees with the store ----


class Uncomparable:
    """All hash alike; comparing two different ones raises."""

    def __init__(self, k):
        self.k = k

    def __hash__(self):
        return 1

    def __eq__(self, other):
        if self is other:
            return True
        raise ValueError("no comparison")


class FlakyHash:
    boom = False

    def __init__(self, k):
        self.k = k

    def __hash__(self):
        if FlakyHash.boom:
            raise ValueError("no hash now")
        return hash(self.k)

    def __eq__(self, other):
        return isinstance(other, FlakyHash) and other.k == self.k


def test_absorbing_uncomparable_nodes_leaves_a_mirror_that_matches_the_store():
    src = Graph()
    for x in ("a", Uncomparable(1), Uncomparable(2), "b"):
        src.add_node(x)
    dst = Graph()
    dst.add_node("x")
    list(dst)  # the mirror exists
    try:
        dst._qvx_absorb_copy(src)
    except ValueError:
        pass
    # Iterating uncomparable nodes may raise (the mirror is a dict); it never lists a part of them.
    try:
        listed = list(dst)
    except ValueError:
        return
    assert listed == list(dst._native_node_keys())


def test_removal_whose_hash_fails_in_the_mirror_leaves_no_stale_node():
    G = Graph()
    nodes = [FlakyHash(k) for k in range(3)]
    for n in nodes:
        G.add_node(n)
    list(G)
    FlakyHash.boom = True
    try:
        try:
            G.remove_node(nodes[0])
        except ValueError:
            pass
    finally:
        FlakyHash.boom = False
    assert list(G) == list(G._native_node_keys())
