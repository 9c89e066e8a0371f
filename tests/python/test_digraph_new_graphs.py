"""DiGraph's new graphs made natively: set operations, copies, induced and undirected deep copies,
and the bulk attribute setters."""

import copy

import pytest

from digraph_helpers import DiGraph, build, counters, edges, nodes, pred_rows, succ_rows
from quorvex import _qvx
from watched_dicts import run_with_watched_dicts


def key(n):
    """The canonical key text of a node as the pickled rows show it."""
    G = DiGraph()
    G.add_node(n)
    return next(iter(succ_rows(G)))


class Sub(DiGraph):
    pass


# ---- set operations ----


def test_compose_appends_new_successors_and_lets_the_second_graph_win():
    G = build([("a", "b", {"w": 1, "g": 0})])
    H = build([("a", "b", {"w": 2, "h": 0}), ("a", "c")])
    R = G._native_compose(H)
    assert type(R) is DiGraph
    assert succ_rows(R)[key("a")] == [key("b"), key("c")]
    assert edges(R)[0] == ("a", "b", {"w": 2, "g": 0, "h": 0})
    assert edges(G) == [("a", "b", {"w": 1, "g": 0})]


def test_compose_merges_node_attributes_and_keeps_the_first_display():
    G = build(nodes=[1])
    G.add_node(1, c=1)
    H = DiGraph()
    H.add_node(1.0, c=2, d=3)
    R = G._native_compose(H)
    assert nodes(R) == [1] and type(nodes(R)[0]) is int
    assert R.__getstate__()["nodes"][0][1] == {"c": 2, "d": 3}


@pytest.mark.parametrize("op", ["_native_compose", "_native_difference", "_native_symmetric_difference", "_native_disjoint_union"])
def test_predecessor_rows_follow_node_major_insertion(op):
    G = build([("b", "v"), ("a", "v")], nodes=["a", "b", "v"])
    H = build(nodes=["a", "b", "v"])
    R = getattr(G, op)(H)
    v = key(4) if op == "_native_disjoint_union" else key("v")
    first, second = (key(0), key(1)) if op == "_native_disjoint_union" else (key("a"), key("b"))
    assert pred_rows(G)[key("v")] == [key("b"), key("a")]
    assert pred_rows(R)[v if op != "_native_disjoint_union" else key(2)] == [first, second]


def test_compose_declines_where_a_new_arc_would_show_another_object():
    G = build([(3, 4)], nodes=[1])
    H = build([(1.0, 2.0)])
    assert G._native_compose(H) is None
    # Objects that are equal and of the same type show alike: nothing to decline.
    assert edges(G._native_compose(build([(1, 2)]))) == [(1, 2, {}), (3, 4, {})]


def test_symmetric_difference_lists_the_first_graphs_arcs_first():
    G, H = build([(1, 2)]), build([(2, 1)])
    R = G._native_symmetric_difference(H)
    assert [(u, v) for u, v, _ in edges(R)] == [(1, 2), (2, 1)]
    assert counters(R) == (2, 2)


def test_difference_keeps_nodes_and_drops_shared_arcs_and_attributes():
    G = build([(1, 2, {"w": 1}), (2, 3)])
    G.graph["x"] = 1
    R = G._native_difference(build([(1, 2), (3, 2)], nodes=[3]))
    assert nodes(R) == [1, 2, 3] and edges(R) == [(2, 3, {})] and R.graph == {}
    assert counters(G._native_difference(G)) == (3, 0)


@pytest.mark.parametrize("op", ["_native_difference", "_native_symmetric_difference"])
@pytest.mark.parametrize(
    "h",
    [lambda: build([(1, 2)], nodes=[9]), lambda: _qvx.Graph(), lambda: 5, lambda: build([(1, 2, {"x": 1})], cls=Sub)],
    ids=["node G lacks", "undirected", "not a graph", "subclass with a node G lacks"],
)
def test_difference_declines(op, h):
    G = build([(1, 2)])
    other = h()
    if isinstance(other, DiGraph) and not other.has_node(9):
        other.add_node(9)
    assert getattr(G, op)(other) is None


@pytest.mark.parametrize("op", ["_native_compose", "_native_difference", "_native_symmetric_difference"])
def test_row_display_overrides_decline_but_not_for_disjoint_union(op):
    G = build([(1.0, 2), (2, True)], nodes=[1, 2])  # rows showing 1.0 and True for node 1
    assert G._native_has_succ_py_keys() and G._native_has_pred_py_keys()
    plain = build([(1, 2)], nodes=[1, 2])
    assert getattr(G, op)(plain) is None
    assert getattr(plain, op)(G) is None
    assert nodes(G._native_disjoint_union(plain)) == [0, 1, 2, 3]


@pytest.mark.parametrize("op", ["_native_compose", "_native_disjoint_union"])
def test_other_must_be_a_digraph(op):
    with pytest.raises(TypeError, match="argument 'other': 'Graph' object cannot be converted to 'DiGraph'"):
        getattr(DiGraph(), op)(_qvx.Graph())


def test_disjoint_union_renumbers_and_copies_every_dict(hooks):
    G = build([("x", "y", {"w": [1]})], nodes=["z"], cls=Sub)
    G.add_node("z", c=1)
    H = build([("p", "q", {"u": 2})])
    G.graph["g"], H.graph["g"], H.graph["h"] = 1, 2, 3
    gd, hd = hooks.digraph_edge_dict(G, "x", "y"), hooks.digraph_edge_dict(H, "p", "q")
    R = G._native_disjoint_union(H)
    assert type(R) is DiGraph
    assert nodes(R) == [0, 1, 2, 3, 4] and all(type(n) is int for n in nodes(R))
    assert [(u, v) for u, v, _ in edges(R)] == [(1, 2), (3, 4)]
    rd, rh = hooks.digraph_edge_dict(R, 1, 2), hooks.digraph_edge_dict(R, 3, 4)
    assert rd == gd and rd is not gd and rd["w"] is gd["w"]
    assert rh == hd and rh is not hd
    assert hooks.digraph_node_dict(R, 0) == {"c": 1}
    assert hooks.digraph_node_dict(R, 0) is not hooks.digraph_node_dict(G, "z")
    assert R.graph == {"g": 2, "h": 3} and R.graph is not G.graph


def test_two_empty_graphs():
    G, H = DiGraph(), DiGraph()
    G.graph["a"] = 1
    for op in ("_native_compose", "_native_disjoint_union"):
        R = getattr(G, op)(H)
        assert nodes(R) == [] and R.graph == {"a": 1}
    for op in ("_native_difference", "_native_symmetric_difference"):
        assert nodes(getattr(G, op)(H)) == []


# ---- copies ----


@pytest.fixture
def D132():
    return build([(3, 2), (1, 2)], nodes=[1, 3, 2])


def test_deepcopy_keeps_predecessor_rows_that_copies_rebuild(D132):
    assert pred_rows(D132._native_deepcopy())[key(2)] == [key(3), key(1)]
    for c in (D132._native_copy(), D132.to_directed()):
        assert pred_rows(c)[key(2)] == [key(1), key(3)]
        assert type(c) is DiGraph


def test_deepcopy_shares_one_memo(hooks):
    shared = [1]
    D = build([(1, 2, {"l": shared}), (2, 3, {"l": shared})])
    memo = {}
    C = build(cls=Sub, edges=[(1, 2, {"l": shared}), (2, 3, {"l": shared})])._native_deepcopy(memo)
    assert type(C) is DiGraph
    a, b = hooks.digraph_edge_dict(C, 1, 2)["l"], hooks.digraph_edge_dict(C, 2, 3)["l"]
    assert a is b and a == shared and a is not shared and id(shared) in memo
    assert D._native_deepcopy(None).get_edge_data(1, 2) == {"l": [1]}


def test_deepcopy_copies_live_node_dicts_deeply(hooks):
    D = build([(1, 2)])
    hooks.digraph_node_dict(D, 1)["v"] = [5]
    C = D._native_deepcopy()
    assert hooks.digraph_node_dict(C, 1) == {"v": [5]}
    assert hooks.digraph_node_dict(C, 1)["v"] is not hooks.digraph_node_dict(D, 1)["v"]


def test_induced_copy_takes_the_given_order_and_each_node_once():
    D = build([(1, 3), (3, 1)], nodes=[1, 3])
    D.graph["g"] = 1
    for order in ([3, 1], [3, 1, 3]):
        S = D._native_induced_subgraph_copy(order)
        assert nodes(S) == [3, 1] and [(u, v) for u, v, _ in edges(S)] == [(3, 1), (1, 3)]
    E = D._native_induced_subgraph_copy([])
    assert nodes(E) == [] and E.graph == {"g": 1} and E.graph is not D.graph


def test_induced_copy_errors_build_nothing():
    D = build([(1, 2)])
    with pytest.raises(ValueError, match="induced subgraph order contains a node absent from the graph"):
        D._native_induced_subgraph_copy([1, 99])
    with pytest.raises(TypeError):
        D._native_induced_subgraph_copy(5)
    assert edges(D) == [(1, 2, {})]


def test_induced_copy_carries_live_dicts_and_successor_overrides(hooks):
    D = build([(1, 2, {"w": 1}), (2, 3)])
    hooks.digraph_edge_dict(D, 1, 2)["w"] = 9
    S = D._native_induced_subgraph_copy([2, 1])
    assert S.get_edge_data(1, 2) == {"w": 9}
    assert hooks.digraph_stored_attrs(S, 1, 2) == {"w": 9}
    assert hooks.digraph_edge_dict(S, 1, 2) is not hooks.digraph_edge_dict(D, 1, 2)


def test_to_undirected_deepcopy_merges_arcs_and_copies_deeply(hooks):
    D = build([(1, 2, {"w": 1}), (2, 1, {"w": 2}), (2, 3, {"l": [1]})])
    D.graph["g"] = [0]
    U = D._native_to_undirected_deepcopy()
    assert type(U) is _qvx.Graph
    assert U.get_edge_data(1, 2) == {"w": 2}
    assert U.get_edge_data(2, 3) == {"l": [1]}
    assert U.graph == {"g": [0]} and U.graph["g"] is not D.graph["g"]
    live = hooks.digraph_edge_dict(D, 2, 3)
    assert D._native_to_undirected_deepcopy().get_edge_data(2, 3)["l"] is not live["l"]


def test_to_undirected_deepcopy_reciprocal():
    D = build([(1, 2), (2, 1), (2, 3), (4, 4)])
    U = D._native_to_undirected_deepcopy(reciprocal=True)
    assert sorted(map(sorted, U.edges())) == [[1, 2], [4, 4]]
    assert list(U.nodes()) == [1, 2, 3, 4]
    assert sorted(map(sorted, D._native_to_undirected_deepcopy(False).edges())) == [[1, 2], [2, 3], [4, 4]]
    with pytest.raises(TypeError, match="reciprocal"):
        D._native_to_undirected_deepcopy(reciprocal="yes")


def test_absorb_replaces_contents_and_moves_counters_on():
    X = build([("x", "y")])
    X.graph["old"] = 1
    n0, e0 = counters(X)
    other = build([(1, 2, {"w": 3})], nodes=[0])
    other.graph["new"] = 2
    X._qvx_absorb_copy(other=other)
    assert nodes(X) == [0, 1, 2] and edges(X) == [(1, 2, {"w": 3})]
    assert X.graph == {"new": 2} and X.graph is not other.graph
    assert X.get_edge_data(1, 2) is not other.get_edge_data(1, 2)
    assert counters(X) == (n0 + 1, e0 + 1)


def test_absorb_keeps_the_override_flags(hooks):
    X = build([("x", "y")])
    X._qvx_set_private_dir_override()
    flags = hooks.digraph_override_flags(X)
    assert any(flags)
    X._qvx_absorb_copy(build([(1, 2)]))
    assert hooks.digraph_override_flags(X) == flags


@pytest.mark.parametrize(
    "other,exc,msg",
    [(lambda X: 5, TypeError, "argument 'other': 'int' object cannot be converted to 'DiGraph'"),
     (lambda X: _qvx.Graph(), TypeError, "'Graph' object cannot be converted to 'DiGraph'"),
     (lambda X: X, RuntimeError, "Already mutably borrowed")],
    ids=["int", "Graph", "itself"],
)
def test_absorb_refusals_leave_the_graph_unchanged(other, exc, msg):
    X = build([(1, 2)])
    with pytest.raises(exc, match=msg):
        X._qvx_absorb_copy(other(X))
    assert edges(X) == [(1, 2, {})]


# ---- relabelled copy ----


def test_relabel_renames_keeps_order_and_copies_dicts(hooks):
    D = build([(1, 2, {"w": 1}), (2, 3)], cls=Sub)
    hooks.digraph_node_dict(D, 1)["c"] = 1
    R = D._native_relabel_copy({1: "a"})
    assert type(R) is DiGraph
    assert nodes(R) == ["a", 2, 3] and [(u, v) for u, v, _ in edges(R)] == [("a", 2), (2, 3)]
    assert pred_rows(R)[key(2)] == [key("a")]
    assert hooks.digraph_node_dict(R, "a") == {"c": 1}
    assert hooks.digraph_node_dict(R, "a") is not hooks.digraph_node_dict(D, 1)
    assert R.get_edge_data("a", 2) == {"w": 1} and nodes(D) == [1, 2, 3]
    # A swap renames both without merging.
    S = D._native_relabel_copy({1: 2, 2: 1})
    assert nodes(S) == [2, 1, 3] and [(u, v) for u, v, _ in edges(S)] == [(2, 1), (1, 3)]


@pytest.mark.parametrize(
    "mapping", [{1: 2}, {1: None}, {1: "x", 2: "x"}, {1: []}], ids=["onto a kept node", "None", "merge", "unhashable"]
)
def test_relabel_declines(mapping):
    D = build([(1, 2)], nodes=[3])
    assert D._native_relabel_copy(mapping) is None


def test_relabel_declines_row_overrides_and_wants_a_dict():
    assert build([(1.0, 2), (2, True)], nodes=[1, 2])._native_relabel_copy({2: 5}) is None
    with pytest.raises(TypeError, match="argument 'mapping'"):
        build([(1, 2)])._native_relabel_copy([(1, 2)])


# ---- derived graphs never start clean over writes the source's watch holds ----

PENDING = """
from hooks import Hooks, load_hooks
h = Hooks(load_hooks())

def pending():
    D = q.DiGraph()
    D.add_edge(1, 2, w=1)
    D.add_edge(2, 3, w=1)
    d = D.get_edge_data(1, 2)
    D._qvx_sync_edge_attrs_to_inner()
    d["w"] = 5
    return D

def seen(R, u=1, v=2):
    R._qvx_sync_edge_attrs_to_inner()
    return h.digraph_stored_attrs(R, u, v)["w"]

print(seen(pending().copy()))
print(seen(pending()._native_copy()))
print(seen(pending()._native_deepcopy()))
print(seen(pending()._native_compose(q.DiGraph())))
print(seen(q.DiGraph()._native_compose(pending())))
print(seen(pending()._native_disjoint_union(q.DiGraph()), 0, 1))
print(seen(pending()._native_induced_subgraph_copy([1, 2])))
print(seen(pending()._native_relabel_copy({3: "c"})))
U = pending()._native_to_undirected_deepcopy()
print(U.get_edge_data(1, 2)["w"])
# The weighted kernel reads the copy's store: copy() pushed the write into it; the deep copy starts
# dirty, so the kernel declines until a sync has pushed the dicts.
print(pending().copy()._weighted_size_fast("w"))
C = pending()._native_deepcopy()
print(C._qvx_edge_dirty_state() != "clean", C._weighted_size_fast("w"))
C._qvx_sync_edge_attrs_to_inner()
print(C._weighted_size_fast("w"))
"""


def test_derived_graphs_see_writes_the_watch_holds():
    out = run_with_watched_dicts(PENDING)
    assert out[:9] == ["5"] * 9
    assert out[9:] == [str(float(5 + 1)), "True None", str(float(5 + 1))]


# ---- bulk attribute setters ----


def test_edge_setter_follows_direction_and_marks_the_mirror_dirty():
    D = build([(2, 1)])
    D._qvx_sync_edge_attrs_to_inner()
    D._native_set_edge_attribute_scalar({(1, 2): 5}, "w")
    assert edges(D) == [(2, 1, {})]
    assert D._qvx_edge_dirty_state() != "clean"
    D._native_set_edge_attribute_scalar({(2, 1): 5, (2, 9): 1, "abc": 2}, "w")
    assert D.get_edge_data(2, 1) == {"w": 5}


def test_edge_dict_setter_and_broadcasts(hooks):
    D = build([(1, 2), (2, 1), (2, 3)])
    D._native_set_edge_attributes_dict({(2, 1): {"a": 1, "b": 2}})
    assert D.get_edge_data(2, 1) == {"a": 1, "b": 2} and D.get_edge_data(1, 2) == {}
    D._native_broadcast_edge_attribute("c", 0)
    assert [d for _, _, d in edges(D)] == [{"c": 0}, {"a": 1, "b": 2, "c": 0}, {"c": 0}]
    D._qvx_sync_edge_attrs_to_inner()
    assert hooks.digraph_stored_attrs(D, 2, 1) == {"a": 1, "b": 2, "c": 0}


def test_node_setters(hooks):
    D = build([(1, 2)], nodes=[3])
    D._native_set_node_attribute_scalar({1: "x", 9: "y"}, "n")
    D._native_set_node_attributes_dict({2: {"m": 1}})
    D._native_broadcast_node_attribute("all", True)
    assert [hooks.digraph_node_dict(D, n) for n in (1, 2, 3)] == [
        {"n": "x", "all": True}, {"m": 1, "all": True}, {"all": True}]
    assert not D.has_node(9)


class Growing:
    """A mapping whose keys, read by the update, add an entry to `values`."""

    def __init__(self, values):
        self.values = values

    def keys(self):
        self.values[("new", len(self.values))] = {}
        return ["x"]

    def __getitem__(self, k):
        return 1


class EdgeKey:
    """An edge key whose length, read by the walk, adds an entry to `values`."""

    def __init__(self, values):
        self.values = values

    def __len__(self):
        self.values[("grown", len(self.values))] = 0
        return 3


@pytest.mark.parametrize(
    "call,make",
    [(lambda D, v: D._native_set_edge_attributes_dict(v), lambda v: {(1, 2): Growing(v), (2, 3): {}}),
     (lambda D, v: D._native_set_node_attributes_dict(v), lambda v: {1: Growing(v), 2: {}}),
     (lambda D, v: D._native_set_edge_attribute_scalar(v, "w"), lambda v: {EdgeKey(v): 1, (2, 3): 1})],
    ids=["edge dicts", "node dicts", "edge scalar"],
)
def test_setters_raise_the_walks_error_for_a_dict_changed_under_them(call, make):
    D = build([(1, 2), (2, 3)])
    values = {}
    values.update(make(values))
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration") as info:
        call(D, values)
    assert type(info.value) is RuntimeError
    assert D.get_edge_data(2, 3) == {}
    # The graph is still whole: a later sync and read agree with the dicts.
    D._qvx_sync_edge_attrs_to_inner()
    assert [(u, v) for u, v, _ in edges(D)] == [(1, 2), (2, 3)]


@pytest.mark.parametrize("values", [[(1, 2)], 5])
def test_setters_want_a_dict(values):
    with pytest.raises(TypeError, match="argument 'values'"):
        build([(1, 2)])._native_set_edge_attribute_scalar(values, "w")


# ---- the undirected deep copy: batches, fresh ledger, dicts, cell objects ----


def ops(G):
    return [r["operation"] for r in G.decision_records()]


@pytest.mark.parametrize("reciprocal", [False, True])
@pytest.mark.parametrize("arcs,extra_nodes", [
    ([(1, 2, {"w": 1}), (2, 1, {"w": 2}), (2, 3)], [9]),
    ([(1, 2), (2, 1), (3, 3)], []),
    ([], [1, 2]),
], ids=["attributes", "plain with a self-loop", "no arcs"])
def test_undirected_deepcopy_writes_one_record_per_batch_and_none_of_the_source(arcs, extra_nodes, reciprocal):
    D = build(arcs, nodes=extra_nodes)
    if D.has_edge(2, 1):
        D.get_edge_data(2, 1)  # one arc with a live dict
    U = D._native_to_undirected_deepcopy(reciprocal=reciprocal)
    taken = {frozenset((u, v)) for u, v, *_ in arcs if not reciprocal or D.has_edge(v, u)}
    # A batch that adds nothing writes no record.
    assert ops(U) == ["extend_nodes_with_attrs_unrecorded"] + ["extend_edges_unrecorded"] * bool(taken)
    counts = [r["evidence"][0]["observed_value"] for r in U.decision_records()]
    assert counts == [str(D.number_of_nodes())] + [str(len(taken))] * bool(taken)
    assert "add_edge" in ops(D) or not arcs


def test_undirected_deepcopy_keeps_the_mode_with_a_fresh_ledger():
    prev = _qvx.get_compatibility_mode()
    _qvx.set_compatibility_mode("hardened")
    try:
        D = build([(1, 2), (2, 3)])
    finally:
        _qvx.set_compatibility_mode(prev)
    U = D._native_to_undirected_deepcopy()
    assert U.mode == "hardened"
    assert ops(U) == ["extend_nodes_with_attrs_unrecorded", "extend_edges_unrecorded"]


# Each case: the arcs in order, which arcs had their dict handed out and rewritten before the copy
# (arc -> items written), and the merged dict of {1, 2} the copy must show (the later arc of the
# source-major walk winning per key).
MERGES = [
    ("both stored", [(1, 2, {"w": 1, "a": 1}), (2, 1, {"w": 2})], {}, {"w": 2, "a": 1}),
    ("first live", [(1, 2, {"w": 1}), (2, 1, {"w": 2, "b": 0})], {(1, 2): {"w": 7, "x": 1}},
     {"w": 2, "x": 1, "b": 0}),
    ("second live", [(1, 2, {"w": 1, "a": 1}), (2, 1, {"w": 2})], {(2, 1): {"w": 8}}, {"w": 8, "a": 1}),
    ("both live", [(1, 2, {"w": 1}), (2, 1, {"w": 2})], {(1, 2): {"p": 1}, (2, 1): {"p": 2}}, {"w": 2, "p": 2}),
    ("reverse bare", [(1, 2, {"w": 1}), (2, 1)], {}, {"w": 1}),
    ("reverse bare, live", [(1, 2), (2, 1)], {(2, 1): {"z": "s"}}, {"z": "s"}),
    ("walk starts at 2", [(2, 1, {"w": 2}), (1, 2, {"w": 1})], {}, {"w": 1}),
]


@pytest.mark.parametrize("arcs,writes,merged", [c[1:] for c in MERGES], ids=[c[0] for c in MERGES])
def test_undirected_deepcopy_merges_opposite_arcs_into_one_dict_and_store_map(hooks, arcs, writes, merged):
    first = arcs[0][0]
    D = build(arcs, nodes=[first, 3 - first])
    for (u, v), items in writes.items():
        hooks.digraph_edge_dict(D, u, v).update(items)
    U = D._native_to_undirected_deepcopy()
    assert U._qvx_edge_dirty_state() == "clean"
    assert hooks.stored_edge_attrs(U, 1, 2) == merged
    assert U.get_edge_data(1, 2) == merged and U[1][2] is U[2][1]
    # No dict of the copy is one of the source's, nor holds its mutable values.
    for (u, v) in writes:
        live = hooks.digraph_edge_dict(D, u, v)
        assert U[1][2] is not live
        for k, val in live.items():
            if isinstance(val, list) and k in U[1][2]:
                assert U[1][2][k] is not val
    U[1][2]["new"] = 1
    assert all("new" not in d for _, _, d in edges(D))


def test_undirected_deepcopy_dicts_are_independent_deep_copies(hooks):
    D = build([(1, 2, {"l": [1]}), (2, 3, {"l": [2]})], nodes=[1])
    D.add_node(1, c=[0])
    D.graph["g"] = {"k": [3]}
    node_live = hooks.digraph_node_dict(D, 1)
    edge_live = hooks.digraph_edge_dict(D, 1, 2)
    U = D._native_to_undirected_deepcopy()
    assert U.nodes[1] == {"c": [0]} and U.nodes[1] is not node_live and U.nodes[1]["c"] is not node_live["c"]
    assert U[1][2]["l"] is not edge_live["l"]
    assert U.graph == D.graph and U.graph["g"]["k"] is not D.graph["g"]["k"]
    # An arc whose dict was never handed out still shows its attributes, in a dict of the copy's own.
    assert U.get_edge_data(2, 3) == {"l": [2]}
    U[2][3]["l"].append(9)
    U.nodes[1]["c"].append(9)
    assert edges(D)[1] == (2, 3, {"l": [2]}) and node_live == {"c": [0]}
    node_live["c"].append(5)
    edge_live["l"].append(5)
    assert U.nodes[1]["c"] == [0, 9] and U[1][2]["l"] == [1]


RECIPROCAL = [
    ("pair and one-way", [(1, 2), (2, 1), (2, 3)], [[1, 2]]),
    ("self-loop is its own reverse", [(4, 4), (4, 5)], [[4, 4]]),
    ("only one-way", [(1, 2), (2, 3), (3, 1)], []),
    ("attributes of a pair", [(1, 2, {"w": 1}), (2, 1, {"w": 2}), (1, 3, {"w": 3})], [[1, 2]]),
]


@pytest.mark.parametrize("arcs,expected", [c[1:] for c in RECIPROCAL], ids=[c[0] for c in RECIPROCAL])
def test_undirected_deepcopy_reciprocal_takes_only_arcs_whose_reverse_exists(hooks, arcs, expected):
    D = build(arcs)
    U = D._native_to_undirected_deepcopy(reciprocal=True)
    assert sorted(map(sorted, U.edges())) == expected
    assert list(U.nodes()) == nodes(D)
    for u, v in map(tuple, expected):
        want = {}
        for a, b, attrs in edges(D):
            if {a, b} == {u, v}:
                want.update(attrs)
        assert U.get_edge_data(u, v) == want == hooks.stored_edge_attrs(U, u, v)
    everything = sorted(map(sorted, D._native_to_undirected_deepcopy().edges()))
    assert everything == sorted(map(list, {tuple(sorted(e[:2])) for e in arcs}))


@pytest.mark.parametrize("arcs,shown_type", [
    ([(2, True)], bool),
    ([(1, 2), (2, True)], int),
], ids=["override arc touches the pair first", "pair touched first by the display arc"])
def test_undirected_deepcopy_cell_objects_come_from_the_first_arc_of_a_pair(arcs, shown_type):
    D = build(arcs, nodes=[1, 2])
    U = D._native_to_undirected_deepcopy()
    (member,) = list(U[2])
    assert member == 1 and type(member) is shown_type
    assert type(list(U[1])[0]) is int


class Refuses:
    def __deepcopy__(self, memo):
        raise RuntimeError("no copies")


@pytest.mark.parametrize("where", ["graph", "node", "edge"])
def test_undirected_deepcopy_failing_copy_propagates_and_leaves_the_source(hooks, where):
    D = build([(1, 2, {"w": 1})])
    bad = Refuses()
    if where == "graph":
        D.graph["x"] = bad
    elif where == "node":
        D.add_node(1, x=bad)
        hooks.digraph_node_dict(D, 1)
    else:
        hooks.digraph_edge_dict(D, 1, 2)["x"] = bad
    with pytest.raises(RuntimeError, match="no copies"):
        D._native_to_undirected_deepcopy()
    D.add_edge(2, 3)
    assert D.number_of_edges() == 2


PENDING_UNDIRECTED = """
from hooks import Hooks, load_hooks
h = Hooks(load_hooks())
D = q.DiGraph()
D.add_edge(1, 2, w=1)
D.add_edge(2, 1, v=1)
D.add_edge(2, 3, w=1)
d = D.get_edge_data(1, 2)
D._qvx_sync_edge_attrs_to_inner()
d["w"] = 5
U = D._native_to_undirected_deepcopy()
print(U._qvx_edge_dirty_state())
print(sorted(h.stored_edge_attrs(U, 1, 2).items()), sorted(U.get_edge_data(1, 2).items()))
print(U._weighted_size_fast("w"))
"""


def test_undirected_deepcopy_sees_writes_the_watch_holds_and_starts_in_step():
    out = run_with_watched_dicts(PENDING_UNDIRECTED)
    items = str([("v", 1), ("w", 5)])
    assert out == ["clean", f"{items} {items}", str(float(5 + 1))]


class Mutates:
    def __init__(self, graph):
        self.graph = graph

    def __deepcopy__(self, memo):
        self.graph.add_edge("in", "copy")
        return self


def test_undirected_deepcopy_refuses_a_mutation_from_inside_a_deep_copy(hooks):
    D = build([(1, 2)])
    hooks.digraph_edge_dict(D, 1, 2)["m"] = Mutates(D)
    with pytest.raises(RuntimeError, match="borrow"):
        D._native_to_undirected_deepcopy()
    assert edges(D)[0][:2] == (1, 2) and D.number_of_edges() == 1 and not D.has_node("in")
