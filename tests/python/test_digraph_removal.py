"""Removal and clearing of DiGraph: the texts of the misses, the counters, and every mirror (live
edge and row dicts, row display overrides, the node-key mirror, the node table) kept in step."""

import pytest
import rodozezu.exception as rx

from digraph_helpers import DiGraph, build, counters, edges, nodes, pred_rows, succ_rows

from quorvex import _qvx


def snapshot(G):
    return G.__getstate__()["nodes"], edges(G), succ_rows(G), pred_rows(G), counters(G)


@pytest.mark.parametrize("graph_edges,call,message", [
    ([(2, 1)], lambda G: G.remove_edge(1, 2), "The edge 1-2 is not in the graph"),
    ([("b", "a")], lambda G: G.remove_edge("a", "b"), "The edge 'a'-'b' is not in the graph"),
    ([(2, 1)], lambda G: G.remove_edge(1, 9), "The edge 1-9 is not in the graph"),
    ([(2, 1)], lambda G: G.remove_node("x"), "The node 'x' is not in the graph."),
    ([(2, 1)], lambda G: G.remove_node([1, 2]), "The node [1, 2] is not in the graph."),
])
def test_missing_items_change_nothing(graph_edges, call, message):
    G = build(graph_edges)
    before = snapshot(G)
    with pytest.raises(rx.RodozezUError) as info:
        call(G)
    assert str(info.value) == message
    assert snapshot(G) == before


def test_remove_edge_keeps_the_opposite_arc_and_moves_only_edges_seq():
    G = build([(1, 2), (2, 1), (3, 3)])
    n0, e0 = counters(G)
    G.remove_edge(1.0, True + 1)  # canonical keys of 1 and 2
    assert edges(G) == [(2, 1, {}), (3, 3, {})]
    assert counters(G) == (n0, e0 + 1)
    G.remove_edge(3, 3)
    assert succ_rows(G) == {"1": [], "2": ["1"], "3": []} and pred_rows(G) == {"1": ["2"], "2": [], "3": []}


@pytest.mark.parametrize("graph_edges,removed,steps", [
    ([(1, 2)], 3, (1, 0)),  # isolated
    ([(1, 2), (3, 3)], 3, (1, 1)),  # only a self-loop
    ([(1, 2)], 2, (1, 1)),  # only an in-edge
    ([(1, 2)], 1, (1, 1)),  # only an out-edge
], ids=["isolated", "self-loop", "in-edge", "out-edge"])
def test_remove_node_counters(graph_edges, removed, steps):
    G = build(graph_edges, nodes=[3])
    n0, e0 = counters(G)
    G.remove_node(removed)
    assert counters(G) == (n0 + steps[0], e0 + steps[1])
    assert removed not in nodes(G) and not G.has_node(removed)
    key = str(removed)
    assert key not in succ_rows(G) and all(key not in row for row in succ_rows(G).values())
    assert all(key not in row for row in pred_rows(G).values())


@pytest.mark.parametrize("ebunch,left,raises", [
    ([], [(1, 2), (2, 1), (3, 4)], None),
    ([(1, 2, {"w": 1})], [(2, 1), (3, 4)], None),  # items after the second are ignored
    ([(1,), ()], [(1, 2), (2, 1), (3, 4)], None),
    ([(9, 1), (1, 9)], [(1, 2), (2, 1), (3, 4)], None),  # absent edges and nodes are skipped
    ([[1, 2]], [(1, 2), (2, 1), (3, 4)], TypeError),
    ([(1, 2), [3, 4]], [(2, 1), (3, 4)], TypeError),  # the first goes, then the error
])
def test_remove_edges_from(ebunch, left, raises):
    G = build([(1, 2), (2, 1), (3, 4)])
    n0, e0 = counters(G)
    if raises:
        with pytest.raises(raises, match=r"^each element must be a \(u, v\) tuple$"):
            G.remove_edges_from(ebunch)
    else:
        G.remove_edges_from(ebunch)
    assert [(u, v) for u, v, _ in edges(G)] == left
    assert counters(G) == (n0, e0 + 1)  # once, also when nothing went or an error ended the walk


def test_remove_edges_from_iteration_error_keeps_earlier_removals():
    G = build([(1, 2), (2, 3)])

    def gen():
        yield (1, 2)
        raise KeyError("stop")

    e0 = G.edges_seq
    with pytest.raises(KeyError):
        G.remove_edges_from(gen())
    assert [(u, v) for u, v, _ in edges(G)] == [(2, 3)] and G.edges_seq == e0 + 1


@pytest.mark.parametrize("doomed,left", [
    ([5, 5, 99], [1, 2, 3]),
    ([1, 1.0, True], [2, 3, 5]),  # one canonical key
    ([[1], 2], [1, 3, 5]),  # an unhashable element names no node
    ([], [1, 2, 3, 5]),
])
def test_remove_nodes_from_skips_absent_and_repeated(doomed, left):
    G = build([(1, 2), (2, 3), (3, 1)], nodes=[1, 2, 3, 5])
    n0, e0 = counters(G)
    G.remove_nodes_from(doomed)
    assert nodes(G) == left
    lost_edges = G.number_of_edges() < 3
    assert counters(G) == (n0 + 1, e0 + (1 if lost_edges else 0))


def test_remove_nodes_from_failing_iteration_changes_nothing():
    G = build([(1, 2), (2, 3)])

    def gen():
        yield 1
        raise ValueError("boom")

    before = snapshot(G)
    with pytest.raises(ValueError, match="boom"):
        G.remove_nodes_from(gen())
    assert snapshot(G) == before


def test_remove_nodes_from_is_the_same_as_removing_in_first_named_order():
    # The edge store swap-removes, so the order of removal shows in the edges that remain.
    spec = [(i, j) for i in range(6) for j in range(6) if (i * 7 + j) % 3 == 0]
    A, B = build(spec), build(spec)
    A.remove_nodes_from([4, 0, 2, 4])
    for n in (4, 0, 2):
        B.remove_node(n)
    assert edges(A) == edges(B) and succ_rows(A) == succ_rows(B) and pred_rows(A) == pred_rows(B)


def test_compaction_when_holes_outnumber_live_nodes(hooks):
    G = build([(i, i + 1) for i in range(9)])
    for n in (0, 2, 4, 6, 8):
        G.remove_node(n)
    assert hooks.digraph_slot_count(G) == 10  # five holes, five live nodes: not yet
    G.remove_node(1)
    assert hooks.digraph_slot_count(G) == 4  # six holes outnumber four live nodes
    assert nodes(G) == [3, 5, 7, 9] and succ_rows(G) == {"3": [], "5": [], "7": [], "9": []}
    H = build([(i, i + 1) for i in range(9)])
    H.remove_nodes_from([0, 2, 4, 6, 8])
    assert hooks.digraph_slot_count(H) == 10
    H.remove_nodes_from([1, 9])
    assert hooks.digraph_slot_count(H) == 3 and nodes(H) == [3, 5, 7]


def test_live_edge_dicts_follow_removals(hooks):
    G = build([(1, 2, {"w": 1}), (1, 3, {"w": 3}), (3, 1, {"w": 4}), (2, 3, {"w": 5})])
    d13, d23 = G.get_edge_data(1, 3), G.get_edge_data(2, 3)
    d13["x"] = "kept"
    G.remove_edge(1, 2)  # the store moves the last edge into the freed place
    assert G.get_edge_data(1, 3) is d13 and G.get_edge_data(2, 3) is d23
    G.remove_node(2)
    assert G.get_edge_data(1, 3) is d13 and d13 == {"w": 3, "x": "kept"}
    assert edges(G) == [(1, 3, {"w": 3, "x": "kept"}), (3, 1, {"w": 4})]


def test_cached_rows_lose_the_removed_cells(hooks):
    G = build([(1, 2), (1, 3), (3, 2), (2, 2)])
    s1, p2, s3 = (hooks.digraph_row_dict(G, 1, False), hooks.digraph_row_dict(G, 2, True),
                  hooks.digraph_row_dict(G, 3, False))
    own_s2, own_p2, p3 = hooks.digraph_row_dict(G, 2, False), p2, hooks.digraph_row_dict(G, 3, True)
    assert list(s1) == [2, 3] and list(p2) == [1, 3, 2] and list(p3) == [1]
    G.remove_edge(1, 3)
    assert list(s1) == [2] and list(p3) == [] and hooks.digraph_row_dict(G, 3, True) is p3
    G.remove_node(2)
    assert list(s1) == [] and list(s3) == []
    # The removed node's own rows are let go as the user holds them.
    assert list(own_s2) == [2] and list(own_p2) == [1, 3, 2]
    assert hooks.digraph_row_dict(G, 1, False) is s1


def test_removal_drops_row_display_overrides(hooks):
    G = build([(1.0, 2), (2, True), (3, 1.0)], nodes=[1, 2, 3])
    succ, pred = hooks.digraph_overrides(G)
    assert succ == {("2", "1"): True, ("3", "1"): 1.0} and pred == {("2", "1"): 1.0}
    G.remove_edge(1, 2)
    assert hooks.digraph_overrides(G) == ({("2", "1"): True, ("3", "1"): 1.0}, {})
    G.remove_node(1)
    assert hooks.digraph_overrides(G) == ({}, {})


class Colliding:
    """Nodes that share a hash; comparing them fails once `fail` is set."""

    fail = False

    def __init__(self, name):
        self.name = name

    def __hash__(self):
        return 1

    def __eq__(self, other):
        if Colliding.fail:
            raise RuntimeError("no comparing now")
        return self is other

    def __repr__(self):
        return f"C({self.name})"


def test_failing_row_cell_deletion_is_dropped(hooks):
    a, b = Colliding("a"), Colliding("b")
    G = build([(0, a), (0, b)])
    hooks.digraph_row_dict(G, 0, False)
    Colliding.fail = True
    try:
        G.remove_edge(0, b)  # deleting b from 0's row compares it with a, which raises
        G.remove_node(a)
    finally:
        Colliding.fail = False
    assert [(u, v) for u, v, _ in edges(G)] == [] and nodes(G) == [0, b]


def test_node_iterator_sees_removal_and_clear():
    G = build([(1, 2), (2, 3)])
    it = iter(G)
    next(it)
    G.remove_node(3)
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    it = iter(G)
    G.clear()
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)


def test_clear_keeps_mode_and_records_and_replaces_the_graph_dict(hooks):
    with_mode = _qvx.get_thread_compatibility_mode()
    G = build([(1, 2, {"w": 1})])
    G.graph["name"] = "g"
    held_graph = G.graph
    row = hooks.digraph_row_dict(G, 1, False)
    records = G.decision_records()
    n0, e0 = counters(G)
    G.clear()
    assert G.decision_records() == records and G.mode == "strict"
    assert G.graph == {} and G.graph is not held_graph and held_graph == {"name": "g"}
    assert list(row) == [2]  # released, not cleared
    assert nodes(G) == [] and edges(G) == [] and len(G) == 0
    assert counters(G) == (n0 + 1, e0 + 1)
    assert _qvx.get_thread_compatibility_mode() == with_mode
    G.add_edge(1, 2)
    assert hooks.digraph_row_dict(G, 1, False) is not row


def test_clear_edges_keeps_nodes_and_clears_rows_in_place(hooks):
    G = build([(1, 2, {"w": 1}), (2, 3)], nodes=[3])
    G.add_node(3, c=1)
    nd = hooks.digraph_node_dict(G, 3)
    s1 = hooks.digraph_row_dict(G, 1, False)
    p3 = hooks.digraph_row_dict(G, 3, True)
    n0, e0 = counters(G)
    G.clear_edges()
    assert s1 == {} and p3 == {} and hooks.digraph_row_dict(G, 1, False) is s1
    assert nodes(G) == [3, 1, 2] and hooks.digraph_node_dict(G, 3) is nd and nd == {"c": 1}
    assert edges(G) == [] and counters(G) == (n0, e0 + 1)
    G.clear_edges()  # also without edges
    assert counters(G) == (n0, e0 + 2)
    G.add_edge(1, 2)
    assert edges(G) == [(1, 2, {})] and list(s1) == [2]


def test_readding_after_removal_is_fresh(hooks):
    G = build([(1, 2, {"w": 1})])
    d = G.get_edge_data(1, 2)
    G.remove_node(1)
    d["w"] = 2  # a working dict, no longer the graph's
    G.add_edge(1, 2)
    assert G.get_edge_data(1, 2) == {} and G.get_edge_data(1, 2) is not d
    assert nodes(G) == [2, 1]


def test_node_key_mirror_loses_removed_nodes_in_place():
    G = build([(1, 2), (2, 3), ("a", 1)])
    mirror = G._qvx_node_key_dict()
    assert list(mirror) == [1, 2, 3, "a"]
    G.remove_nodes_from(["a", 2, 2.0])
    assert G._qvx_node_key_dict() is mirror and list(mirror) == [1, 3]
    G.remove_node(3)
    assert list(mirror) == [1] and list(G) == [1]
    G.clear()
    assert G._qvx_node_key_dict() is mirror and mirror == {}


def test_removed_edges_leave_no_edge_data_behind():
    G = build([(1, 2, {"w": 1}), (3, 4), (2, 1)])
    d = G.get_edge_data(1, 2)
    assert G.get_edge_data(1, 2) is d and G.has_edge(1, 2)
    with pytest.raises(TypeError):
        G.remove_edges_from([(1, 2), [3, 4]])
    assert G.get_edge_data(1, 2) is None and not G.has_edge(1, 2) and G.has_edge(3, 4)
    assert G.get_edge_data(2, 1) == {} and list(G.successors(1)) == [] and G.predecessors(2) == []
    G.add_edge(1, 2)
    assert G.get_edge_data(1, 2) == {} and G.get_edge_data(1, 2) is not d


def test_row_views_see_removals_and_clearing():
    G = build([(1, 2), (1, 3), (3, 1), (2, 3)])
    succ1, pred3 = G.succ[1], G.pred[3]
    assert list(succ1) == [2, 3] and list(pred3) == [1, 2]
    G.remove_edge(1, 3)
    assert list(succ1) == [2] and list(pred3) == [2] and list(G.pred[1]) == [3]
    G.remove_node(2)
    assert list(G.succ[1]) == [] and list(G.pred[3]) == [] and 2 not in G.nodes
    G.add_edge(1, 3, w=1)
    G.clear_edges()
    assert list(G.succ[1]) == [] and list(G.nodes) == [1, 3]
    G.clear()
    assert list(G.nodes) == [] and len(G.succ) == 0
