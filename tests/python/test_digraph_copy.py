"""Copies of DiGraph (copy, copy.copy, copy.deepcopy), reversal, the induced subgraph, size and
equality: what is shared, what is new, row orders and the attributes each form shows."""

import copy
import gc
import sys

import pytest

from digraph_helpers import DiGraph, build, edges, nodes, pred_rows, succ_rows
from watched_dicts import run_with_watched_dicts

from quorvex import _qvx


class Sub(DiGraph):
    pass


@pytest.fixture
def D():
    g = DiGraph(name="d")
    g.add_node(2)
    g.add_node(1, c=[1])
    g.add_edge(1, 3, w=1.5)
    g.add_edge(2, 3)
    g.add_edge(3, 1, tag=[0])
    return g


def test_predecessor_row_orders_of_the_copies(D):
    assert pred_rows(D)["3"] == ["1", "2"]  # edge insertion order
    assert pred_rows(D.copy())["3"] == ["2", "1"]  # node order of the sources
    assert pred_rows(copy.copy(D))["3"] == ["1", "2"]  # as it is
    assert pred_rows(copy.deepcopy(D))["3"] == ["2", "1"]
    assert D.predecessors(3) == [1, 2] and D.copy().predecessors(3) == [2, 1]
    assert copy.copy(D).predecessors(3) == [1, 2]
    assert list(D.pred[3]) == [1, 2] and list(D.copy().pred[3]) == [2, 1] and list(copy.copy(D).pred[3]) == [1, 2]
    for H in (D.copy(), copy.copy(D), copy.deepcopy(D)):
        assert nodes(H) == nodes(D) and edges(H) == edges(D) and succ_rows(H) == succ_rows(D)


@pytest.mark.parametrize("make", [DiGraph.copy, copy.copy, copy.deepcopy, lambda g: g.reverse(),
                                  lambda g: g.subgraph(list(g.__getstate__()["nodes"]))],
                         ids=["copy", "copy.copy", "deepcopy", "reverse", "subgraph"])
def test_new_graphs_are_of_the_base_class_and_independent(make):
    g = build([(1, 2)], cls=Sub)
    H = make(g)
    assert type(H) is DiGraph and H.nodes_seq == 0 and H.edges_seq == 0
    g.add_node(9)
    assert 9 not in nodes(H)


def test_what_copy_and_copy_copy_share(D, hooks):
    node_d, edge_d = hooks.digraph_node_dict(D, 1), D.get_edge_data(1, 3)
    for H, shares_graph in ((D.copy(), False), (copy.copy(D), True), (copy.deepcopy(D), False)):
        assert (H.graph is D.graph) == shares_graph and H.graph == D.graph
        hn, he = hooks.digraph_node_dict(H, 1), H.get_edge_data(1, 3)
        assert hn == node_d and hn is not node_d and he == edge_d and he is not edge_d
        assert hn["c"] is node_d["c"]  # values are shared
        he["w"] = 9
        assert edge_d["w"] == 1.5


def test_copy_carries_successor_overrides_and_deepcopy_both(hooks):
    g = build([(1.0, 2), (2, True)], nodes=[1, 2])
    succ, pred = hooks.digraph_overrides(g)
    assert succ == {("2", "1"): True} and pred == {("2", "1"): 1.0}
    assert hooks.digraph_overrides(g.copy()) == (succ, {})
    assert hooks.digraph_overrides(copy.deepcopy(g)) == (succ, pred)
    assert hooks.digraph_overrides(copy.copy(g)) == (succ, pred)
    # The rows show the objects the overrides hold.
    assert list(hooks.digraph_row_dict(copy.deepcopy(g), 2, True)) == [1.0]
    assert type(list(hooks.digraph_row_dict(g.copy(), 2, True))[0]) is int


def test_copy_pushes_pending_edge_edits_first(hooks):
    g = build([(1, 2, {"w": 1}), (2, 3)])
    g.get_edge_data(1, 2)["w"] = 5  # a plain dict: the store lags behind
    H = g.copy()
    assert H._qvx_edge_dirty_state() == "clean"
    # A reversal of the clean copy reads its store: the edit must be there.
    assert edges(H.reverse()) == [(2, 1, {"w": 5}), (3, 2, {})]


def test_copy_of_a_graph_with_holes(hooks):
    g = build([(i, i + 1, {"i": i}) for i in range(6)])
    for n in (0, 2):
        g.remove_node(n)
    hooks.digraph_node_dict(g, 5)["x"] = 1
    g.get_edge_data(4, 5)["y"] = 2
    H = g.copy()
    assert nodes(H) == nodes(g) and edges(H) == edges(g)
    assert hooks.digraph_node_dict(H, 5) == {"x": 1} and H.get_edge_data(4, 5) == {"i": 4, "y": 2}


def test_reverse_turns_every_edge_and_keeps_attributes(D, hooks):
    hooks.digraph_node_dict(D, 1)  # a live node dict: the rebuilt form
    R = D.reverse()
    assert nodes(R) == nodes(D)
    # As if rebuilt from the nodes and then the reversed edges in the source's Out traversal.
    assert edges(R) == [(1, 3, {"tag": [0]}), (3, 2, {}), (3, 1, {"w": 1.5})]
    assert hooks.digraph_node_dict(R, 1) == {"c": [1]} and R.graph == D.graph and R.graph is not D.graph


def test_reverse_fast_form_with_numeric_attributes():
    g = build([(1, 2, {"w": 1}), (2, 3, {"w": 2.5}), (3, 3)])
    g.add_edge(3, 1)
    R = g.reverse()
    assert edges(R) == [(1, 3, {}), (2, 1, {"w": 1}), (3, 2, {"w": 2.5}), (3, 3, {})]
    # The store turned around: each side's rows are the other side's, in their order.
    assert succ_rows(R) == pred_rows(g) and pred_rows(R) == succ_rows(g)
    assert R.reverse() == g


def test_reverse_shows_stored_node_attributes_without_live_dicts():
    g = build([(1, 2)])
    g.add_node(1, c="x")
    assert g.reverse().__getstate__()["nodes"] == [(1, {"c": "x"}), (2, {})]


def test_reverse_row_display_overrides_cross_sides(hooks):
    g = build([(1.0, 2), (2, True)], nodes=[1, 2])
    succ, _ = hooks.digraph_overrides(g)
    assert hooks.digraph_overrides(g.reverse()) == ({}, succ)


def test_reverse_of_an_emptied_node_dict_hides_stored_attributes(hooks):
    g = build([(1, 2)])
    g.add_node(1, c="x")
    hooks.digraph_node_dict(g, 1).clear()
    assert g.reverse().__getstate__()["nodes"][0] == (1, {})


def test_reverse_deep_copies_values(hooks):
    g = build([(1, 2, {"tag": [1]})])
    g.graph["l"] = [0]
    live = g.get_edge_data(1, 2)
    shallow, deep = g.reverse(), g.reverse(deep=True)
    assert shallow.get_edge_data(2, 1)["tag"] is live["tag"]
    assert deep.get_edge_data(2, 1)["tag"] == [1]
    assert deep.get_edge_data(2, 1)["tag"] is not live["tag"]
    assert deep.graph == g.graph and deep.graph["l"] is not g.graph["l"]
    assert shallow.graph["l"] is g.graph["l"]


WATCHED_DELETE = """
from hooks import Hooks, load_hooks
h = Hooks(load_hooks())

D = q.DiGraph()
D.add_edge(1, 2, w=1)
d = D.get_edge_data(1, 2)
D._qvx_sync_edge_attrs_to_inner()
print(D._qvx_edge_dirty_state())
# The registered class reports deletions too: the deleted attribute must not come back.
type(d).__delitem__ = lambda self, k: (dict.__delitem__(self, k), self._qvx_watch.note(self))[0]
del d["w"]
print(D.reverse().__getstate__()["edges"])
"""


def test_reverse_after_a_watched_deletion_keeps_it_deleted():
    assert run_with_watched_dicts(WATCHED_DELETE) == ["clean", "[(2, 1, {})]"]


def test_subgraph_keeps_selected_nodes_in_node_order_and_their_edges(D, hooks):
    D.get_edge_data(1, 3)
    S = D.subgraph([3, 1, 1, "absent", [1]])
    assert nodes(S) == [1, 3]
    assert edges(S) == [(1, 3, {"w": 1.5}), (3, 1, {"tag": [0]})]
    assert S.get_edge_data(1, 3) == {"w": 1.5}
    assert S.get_edge_data(1, 3) is not D.get_edge_data(1, 3)
    assert S.graph == D.graph and S.graph is not D.graph
    assert S.__getstate__()["nodes"] == [(1, {"c": [1]}), (3, {})]
    records = S.decision_records()
    assert [r["operation"] if isinstance(r, dict) else r.operation for r in records][-4:] == \
        ["add_node", "add_node", "add_edge", "add_edge"]


def test_subgraph_carries_successor_overrides_of_kept_edges(hooks):
    g = build([(1.0, 2), (2, True), (True, 3)], nodes=[1, 2, 3])
    S = g.subgraph([1, 2])
    assert hooks.digraph_overrides(S) == ({("2", "1"): True}, {})
    with pytest.raises(TypeError):
        g.subgraph(5)


@pytest.mark.parametrize("weight,expected", [(None, 3.0), ("w", 4.5), ("absent", 3.0)])
def test_size(weight, expected):
    g = build([(1, 2, {"w": 2.5}), (2, 3), (3, 1, {"v": "x"})])
    got = g.size() if weight is None else g.size(weight=weight)
    assert type(got) is float and got == expected


def test_size_reads_live_dicts_and_refuses_unusable_values(hooks):
    g = build([(1, 2, {"w": 2.5}), (2, 3), (3, 1)])
    g.get_edge_data(2, 3)["w"] = 10
    assert g.size("w") == 2.5 + 10 + 1.0
    g.get_edge_data(3, 1)["w"] = "heavy"
    with pytest.raises(TypeError):
        g.size("w")
    with pytest.raises(TypeError, match="weight"):
        g.size(weight=5)


def test_size_sums_in_edge_order_with_plain_addition():
    vals = [1e16, 1.0, -1e16, 1.0]
    g = build([(i, i + 1, {"w": v}) for i, v in enumerate(vals)])
    total = 0.0
    for v in vals:
        total += v
    assert g.size("w") == total


def test_equality():
    spec = [(1, 2, {"w": 1}), (2, 3)]
    A, B = build(spec), build(spec)
    assert A == B and not (A != B)
    assert build(spec, nodes=[3]) != A  # same nodes, other node order
    assert build([(1, 2, {"w": 2}), (2, 3)]) != A
    assert build([(1, 2, {"w": 1}), (2, 3)], nodes=[]) == build([(1, 2, {"w": 1.0}), (2, 3)])
    empty = build(nodes=[1, 2])
    assert build([(1, 2)]) != empty
    B.graph["name"] = "b"
    assert A != B
    assert (A == _qvx.Graph()) is False and (A != _qvx.Graph()) is True
    with pytest.raises(TypeError):
        A < B


def test_equality_sees_live_dict_edits_and_subclass_eq(hooks):
    A, B = build([(1, 2)]), build([(1, 2)])
    A.get_edge_data(1, 2)["w"] = 1
    assert A != B
    B.get_edge_data(1, 2)["w"] = 1
    assert A == B

    class Never(DiGraph):
        def __eq__(self, other):
            return False

    n = Never()
    assert (n != DiGraph()) is True


@pytest.mark.parametrize("value", [[1], {"k": "v"}, (1, 2), "text", None])
def test_reverse_keeps_values_the_store_holds_only_as_stand_ins(value):
    g = build([(1, 2, {"tag": value}), (2, 3, {"w": 1})])
    assert g._qvx_edge_dirty_state() == "clean"
    R = g.reverse()
    got = R.get_edge_data(2, 1)["tag"]
    assert got == value and type(got) is type(value)
    if isinstance(value, (list, dict)):
        assert got is g.get_edge_data(1, 2)["tag"]  # the shallow form shares values


class Key:
    """A node object whose references can be counted."""

    def __hash__(self):
        return 11

    def __eq__(self, other):
        return self is other


def remove_all(g):
    h = g.copy()
    h.remove_edge(1, 2)
    h.remove_nodes_from([n for n in h.nodes if isinstance(n, Key)])
    h.clear_edges()
    h.clear()


DERIVE = {
    "copy": DiGraph.copy,
    "copy.copy": copy.copy,
    "deepcopy": copy.deepcopy,
    "reverse": lambda g: g.reverse(),
    "reverse deep": lambda g: g.reverse(deep=True),
    "subgraph": lambda g: g.subgraph(list(g.nodes)),
    "to_undirected": lambda g: g.to_undirected(),
    "state": lambda g: g.__getstate__(),
    "size": lambda g: g.size("w"),
    "equality": lambda g: g == g.copy(),
    "removal": remove_all,
}


@pytest.mark.parametrize("name", list(DERIVE))
def test_entry_points_hold_no_references_afterwards(name):
    node, value = Key(), [1]
    g = build([(1, 2, {"w": 1.5, "v": value}), (node, 1, {"w": 2})])
    g.nodes[1]["n"] = value
    g.get_edge_data(node, 1)
    list(g.pred[1])
    op = DERIVE[name]
    for _ in range(20):
        op(g)
    gc.collect()
    before = sys.getrefcount(node), sys.getrefcount(value), sys.getrefcount(g)
    for _ in range(200):
        op(g)
    gc.collect()
    assert (sys.getrefcount(node), sys.getrefcount(value), sys.getrefcount(g)) == before
