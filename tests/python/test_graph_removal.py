"""Removal of nodes and edges, counting, clearing and the weighted adder of Graph."""

import pytest
import rodozezu.exception as rx

from view_helpers import build

from quorvex import _qvx

Graph = _qvx.Graph


@pytest.mark.parametrize("call,message", [
    (lambda G: G.remove_edge("a", "b"), "The edge 'a'-'b' is not in the graph"),
    (lambda G: G.remove_edge(1, 3), "The edge 1-3 is not in the graph"),
    (lambda G: G.remove_node("x"), "The node 'x' is not in the graph."),
    (lambda G: G.remove_node([1, 2]), "The node [1, 2] is not in the graph."),
])
def test_missing_items_change_nothing(call, message):
    G = build([(1, 2), (2, 3)])
    before = (G.nodes_seq, G.edges_seq, G.adjacency())
    with pytest.raises(rx.RodozezUError) as info:
        call(G)
    assert str(info.value) == message
    assert (G.nodes_seq, G.edges_seq, G.adjacency()) == before


def test_remove_node_counters_and_rows():
    G = build([(1, 2), (2, 3), (4, 4)], nodes=[5])
    n0, e0 = G.nodes_seq, G.edges_seq
    G.remove_node(5)  # isolated
    assert (G.nodes_seq, G.edges_seq) == (n0 + 1, e0)
    G.remove_node(4)  # only a self-loop
    assert (G.nodes_seq, G.edges_seq) == (n0 + 2, e0 + 1)
    G.remove_node(2.0)  # canonical key of 2
    assert G.adjacency() == [(1, []), (3, [])] and G.number_of_edges() == 0


def test_removed_dicts_are_detached_and_readding_is_fresh():
    G = build([(1, 2)])
    d = G.get_edge_data(1, 2)
    d["w"] = 1
    G.remove_node(1)
    d["w"] = 2  # still a working dict, no longer the graph's
    G.add_edge(1, 2)
    assert G.get_edge_data(1, 2) == {} and G.get_edge_data(1, 2) is not d
    assert list(G) == [2, 1]  # re-added node goes last


def test_remove_edge_by_other_objects():
    G = build([(1, 2), (3, 3)])
    n0 = G.nodes_seq
    G.remove_edge(2, 1.0)
    G.remove_edge(3, 3)
    assert G.number_of_edges() == 0 and G.nodes_seq == n0
    with pytest.raises(rx.RodozezUError):
        G.remove_edge(True, 2)


def test_remove_edge_drops_row_display_override():
    G = build(nodes=[1])
    G.add_edge(2, True)  # row of 2 shows True for node 1
    assert G.adjacency() == [(1, [2]), (2, [True])]
    G.remove_edge(1, 2)
    G.add_edge(2, 1)
    assert G.adjacency()[1][1][0] is 1


def test_compaction_keeps_order():
    G = build(nodes=range(10))
    for n in (0, 2, 4, 6, 8, 9):
        G.remove_node(n)
    assert list(G) == [1, 3, 5, 7] and [n in G for n in range(10)] == [n in (1, 3, 5, 7) for n in range(10)]
    G.add_edge(3, 7)
    assert G.adjacency() == [(1, []), (3, [7]), (5, []), (7, [3])]


def test_remove_nodes_from():
    G = build([(1, 2), (2, 3), (3, 4)])
    n0, e0 = G.nodes_seq, G.edges_seq
    G.remove_nodes_from([])
    assert (G.nodes_seq, G.edges_seq) == (n0 + 1, e0)
    G.remove_nodes_from([2, 2.0, "absent", [1]])  # unhashable with a key: skipped as absent
    assert list(G) == [1, 3, 4] and G.adjacency() == [(1, []), (3, [4]), (4, [3])]
    assert (G.nodes_seq, G.edges_seq) == (n0 + 2, e0 + 1)

    class BadKey:
        def __repr__(self):
            raise ValueError("no key")

    with pytest.raises(ValueError, match="no key"):
        G.remove_nodes_from([3, BadKey()])
    assert list(G) == [1, 3, 4]  # all or nothing
    d = G._qvx_node_key_dict()
    G.remove_nodes_from([1, 4])
    assert list(d) == [3] and G.number_of_edges() == 0


def test_remove_edges_from():
    G = build([(1, 2), (2, 3), (3, 3)])
    e0 = G.edges_seq
    G.remove_edges_from([(1, 2), (5,), (2, 3, {"w": 1}), (7, 8)])
    assert G.adjacency() == [(1, []), (2, []), (3, [3])] and G.edges_seq == e0 + 1
    with pytest.raises(TypeError, match=r"each element must be a \(u, v\) tuple"):
        G.remove_edges_from([(3, 3), [1, 2]])
    assert G.number_of_edges() == 0 and G.edges_seq == e0 + 2  # done before the error stays, counted


def test_counting():
    G = build([(1, 2), (3, 3)])
    assert G.number_of_edges() == 2
    assert G.number_of_edges_between() == G.number_of_edges_between(1) == 2
    assert [G.number_of_edges_between(1, 2), G.number_of_edges_between(2, 1.0),
            G.number_of_edges_between(3, 3), G.number_of_edges_between(1, 9)] == [1, 1, 1, 0]


def test_add_weighted_edges_from():
    G = Graph()
    G.add_weighted_edges_from([(1, 2, 3.0), [2, 3, 1]], weight="w")
    assert G.get_edge_data(1, 2) == {"w": 3.0} and G.get_edge_data(3, 2) == {"w": 1}
    assert G.size("w") == 4.0
    with pytest.raises(ValueError, match=r"not enough values to unpack \(expected 3, got 2\)"):
        G.add_weighted_edges_from([(4, 5, 1), (1, 2)])
    assert G.has_node(5)  # the earlier element stays
    with pytest.raises(ValueError, match=r"too many values to unpack \(expected 3"):
        G.add_weighted_edges_from([(1, 2, 3, 4)])
    with pytest.raises(TypeError, match="weight"):
        G.add_weighted_edges_from(iter([]), weight=1)


def test_clear():
    G = build([(1, 2)], nodes=[3])
    G.name = "kept?"
    G.add_node(1, color="red")
    records = len(G.decision_records())
    mode = G.mode
    old_attrs = G.graph
    it = iter(G)
    n0, e0 = G.nodes_seq, G.edges_seq
    G.clear()
    assert (len(G), G.number_of_edges(), G.graph, G.mode) == (0, 0, {}, mode)
    assert old_attrs == {"name": "kept?"} and G.graph is not old_attrs
    assert len(G.decision_records()) == records
    assert (G.nodes_seq, G.edges_seq) == (n0 + 1, e0 + 1)
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        next(it)
    G.clear()
    assert (G.nodes_seq, G.edges_seq) == (n0 + 2, e0 + 2)
    G.add_edge(1, 2)
    assert G.adjacency() == [(1, [2]), (2, [1])]


def test_clear_edges_keeps_nodes():
    G = build([(1, 2), (2, 3)])
    G.add_node(2, color="blue")
    d = G.get_edge_data(1, 2)
    d["w"] = 1
    n0, e0 = G.nodes_seq, G.edges_seq
    G.clear_edges()
    assert list(G) == [1, 2, 3] and G.number_of_edges() == 0
    assert (G.nodes_seq, G.edges_seq) == (n0, e0 + 1)
    assert G.get_edge_data(1, 2) is None
    H = build(nodes=[1, 2, 3])
    H.add_node(2, color="blue")
    assert G == H  # node attributes kept
    G.add_edge(1, 2)
    assert G.get_edge_data(1, 2) == {} and G.get_edge_data(1, 2) is not d


def test_display_objects_survive_many_removals_and_readds():
    # Nodes shown by floats and strings: each keeps its own display object through removals of
    # others (the display map moves entries around as it erases) and a re-added node shows the new
    # object given for it.
    G = _qvx.Graph()
    objs = [float(i) for i in range(200)] + ["s%d" % i for i in range(200)]
    G.add_nodes_from(objs)
    gone = objs[::3]
    G.remove_nodes_from(gone)
    kept = [x for x in objs if x not in set(gone)]
    assert [(type(n), n) for n in G] == [(type(x), x) for x in kept]
    G.add_nodes_from(int(x) if isinstance(x, float) else x for x in gone)
    shown = {n: type(n) for n in G}
    assert all(shown[int(x) if isinstance(x, float) else x] is (int if isinstance(x, float) else str) for x in gone)
    assert all(type(n) is float for n in G if not isinstance(n, str) and n in set(kept))


TWINS = [(1, 2), (1.0, 2), (0,), (True, 3), (1, 3), "a", 5, 5.0]


def observed(G):
    return (sorted(map(repr, G)), len(G), sorted(map(repr, G.nodes)),
            sorted(repr(tuple(sorted(map(repr, e)))) for e in G.edges))


@pytest.mark.parametrize("seed", range(12))
def test_remove_nodes_from_with_equal_twins_matches_one_by_one(seed):
    import random
    rnd = random.Random(seed)
    ops = []
    for _ in range(30):
        if rnd.random() < 0.6:
            ops.append(("add", rnd.choice(TWINS), rnd.choice(TWINS)))
        else:
            ops.append(("remove", rnd.sample(TWINS, rnd.randint(1, 4))))
    A, B = Graph(), Graph()
    for op in ops:
        if op[0] == "add":
            for G in (A, B):
                G.add_edge(op[1], op[2])
        else:
            list(A), list(B)  # the node-key mirror exists while removing
            A.remove_nodes_from(op[1])
            for n in op[1]:
                if B.has_node(n):
                    B.remove_node(n)
        assert observed(A) == observed(B)
        assert len(list(A)) == len(A) and all(A.has_node(n) for n in A)


def test_remove_edges_from_skips_absent_edges_without_touching_rows():
    G = Graph()
    G.add_edge("1", 3)
    [list(G.adj[n]) for n in G.adj]
    G.remove_edges_from([(3, 1)])
    assert G.has_edge(3, "1")
    assert list(G.adj[3]) == ["1"] and list(G[3]) == ["1"] and list(G.adj["1"]) == [3]
