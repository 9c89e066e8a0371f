"""Pickling of DiGraph (the state's keys, shapes and orders, the round trip, refused states) and its
conversion to an undirected Graph."""

import json
import pickle

import pytest

from digraph_helpers import DiGraph, build, edges, nodes, pred_rows, succ_rows
from state_helpers import Holder
from state_helpers import hardened_policy as shared_hardened_policy
from state_helpers import state_with as shared_state_with

from quorvex import _qvx

KEYS = ["mode", "runtime_policy", "nodes", "edges", "graph", "succ_rows", "pred_rows"]


@pytest.fixture
def D():
    g = DiGraph(name="d")
    g.add_node(2)
    g.add_node(1, c="x")
    g.add_edge(1, 3, w=1.5)
    g.add_edge(2, 3, tag=[1])
    g.add_edge(3, 1)
    g.add_edge(3, 3)
    return g


def ops(records):
    return [r["operation"] for r in records]


def test_empty_state():
    s = DiGraph().__getstate__()
    assert list(s) == KEYS
    assert s["nodes"] == s["edges"] == s["succ_rows"] == s["pred_rows"] == [] and s["graph"] == {}
    assert s["mode"] == "strict" and json.loads(s["runtime_policy"])["mode"] == "strict"


def test_state_shapes(D, hooks):
    s = D.__getstate__()
    assert list(s) == KEYS
    assert s["nodes"] == [(2, {}), (1, {"c": "x"}), (3, {})]
    assert s["edges"] == [(2, 3, {"tag": [1]}), (1, 3, {"w": 1.5}), (3, 1, {}), (3, 3, {})]
    assert s["succ_rows"] == [("2", ["3"]), ("1", ["3"]), ("3", ["1", "3"])]
    assert s["pred_rows"] == [("2", []), ("1", ["3"]), ("3", ["1", "2", "3"])]
    assert s["graph"] is D.graph
    # A dict never handed out is listed as a new one; a live one as itself.
    assert s["edges"][1][2] is not D.__getstate__()["edges"][1][2]
    live = D.get_edge_data(1, 3)
    assert D.__getstate__()["edges"][1][2] is live
    node = hooks.digraph_node_dict(D, 1)
    assert D.__getstate__()["nodes"][1][1] is node


def test_state_key_texts_and_overrides(hooks):
    g = build([("a", 1.0), (True, "a")], nodes=[1, "a"])
    s = g.__getstate__()
    assert list(s) == KEYS + ["succ_py_keys", "pred_py_keys"]
    assert s["succ_rows"] == [("1", ["str:1:a"]), ("str:1:a", ["1"])]
    assert s["succ_py_keys"] == [("str:1:a", "1", 1.0)] and s["pred_py_keys"] == [("str:1:a", "1", True)]
    H = pickle.loads(pickle.dumps(g))
    assert hooks.digraph_overrides(H) == hooks.digraph_overrides(g)
    assert [type(x) for x in hooks.digraph_row_dict(H, "a", False)] == [float]
    assert [type(x) for x in hooks.digraph_row_dict(H, "a", True)] == [bool]


def reordered(g, succ=None, pred=None):
    """A copy of g through its own state with rows listed in another order."""
    s = g.__getstate__()
    if succ:
        s["succ_rows"] = [(k, succ.get(k, row)) for k, row in s["succ_rows"]]
    if pred:
        s["pred_rows"] = [(k, pred.get(k, row)) for k, row in s["pred_rows"]]
    h = DiGraph()
    h.__setstate__(s)
    return h


def test_round_trip_keeps_orders_attributes_and_records(D):
    R = reordered(D, succ={"3": ["3", "1"]}, pred={"3": ["3", "2", "1"]})
    assert succ_rows(R)["3"] == ["3", "1"] and pred_rows(R)["3"] == ["3", "2", "1"]
    H = pickle.loads(pickle.dumps(R))
    assert type(H) is DiGraph and H == R == D
    assert nodes(H) == nodes(D) and edges(H) == edges(R)
    assert succ_rows(H) == succ_rows(R) and pred_rows(H) == pred_rows(R)
    assert H.graph == D.graph and H.mode == D.mode
    old, new = D.decision_records(), H.decision_records()
    assert new[: len(old)] == old
    assert ops(new[len(old):]).count("add_node") >= len(nodes(D))


def test_mode_is_kept_across_process_modes():
    prev = _qvx.get_compatibility_mode()
    _qvx.set_compatibility_mode("hardened")
    try:
        g = build([(1, 2)])
    finally:
        _qvx.set_compatibility_mode(prev)
    H = pickle.loads(pickle.dumps(g))
    assert H.mode == "hardened" and g.__getstate__()["mode"] == "hardened"


def state_with(**changes):
    return shared_state_with(DiGraph, **changes)


def hardened_policy():
    return shared_hardened_policy(DiGraph)


BAD_STATES = [
    ("bad mode text", lambda: state_with(mode="x"), ValueError, r"^unknown compatibility mode `x` in graph state$"),
    ("mode not text", lambda: state_with(mode=1), TypeError, None),
    ("missing policy", lambda: state_with(runtime_policy=None), ValueError, "^missing runtime_policy in graph state$"),
    ("policy not json", lambda: state_with(runtime_policy="{"), ValueError, "^failed to deserialize runtime policy: "),
    ("mode mismatch", lambda: state_with(mode=None, runtime_policy=hardened_policy()), ValueError,
     "^runtime policy mode `hardened` does not match graph mode `strict`$"),
    ("graph not dict", lambda: state_with(graph=[1]), TypeError, "PyDict"),
    ("node not tuple", lambda: state_with(nodes=[[1, {}]]), TypeError, "PyTuple"),
    ("node dict not dict", lambda: state_with(nodes=[(1, [])]), TypeError, "PyDict"),
    ("edge too short", lambda: state_with(edges=[(1, 2, {}), (1, 2)]), IndexError, None),
    ("edges not iterable", lambda: state_with(edges=5), TypeError, None),
    ("rows a text", lambda: state_with(succ_rows="1"), TypeError, None),
    ("row pair too long", lambda: state_with(pred_rows=[("1", [], [])]), ValueError, None),
    ("row key not text", lambda: state_with(succ_rows=[(1, ["2"])]), TypeError, None),
    ("override of no edge", lambda: state_with(succ_py_keys=[("2", "1", 1)]), ValueError, None),
    ("override of another node", lambda: state_with(succ_py_keys=[("1", "2", 7)]), ValueError, None),
]


@pytest.mark.parametrize("name,make,exc,msg", BAD_STATES, ids=[b[0] for b in BAD_STATES])
def test_bad_states_leave_the_instance_as_it_was(name, make, exc, msg, hooks):
    g = build([(7, 8, {"w": 1})])
    g.graph["k"] = "v"
    row = hooks.digraph_row_dict(g, 7, False)
    before = g.__getstate__(), g.nodes_seq, g.edges_seq
    with pytest.raises(exc, match=msg):
        g.__setstate__(make())
    assert (g.__getstate__(), g.nodes_seq, g.edges_seq) == before
    assert list(g) == [7, 8] and not g.has_node(1) and hooks.digraph_row_dict(g, 7, False) is row


def test_state_must_be_a_dict():
    with pytest.raises(TypeError, match="state"):
        DiGraph().__setstate__([])


def test_state_without_rows_or_nodes():
    s = build([(1, 3), (2, 3)], nodes=[2]).__getstate__()
    assert dict(s["pred_rows"])["3"] == ["1", "2"]  # edge insertion order; the Out traversal has (2, 3) first
    H = DiGraph()
    H.__setstate__(s)
    assert pred_rows(H)["3"] == ["1", "2"]
    del s["succ_rows"], s["pred_rows"], s["nodes"]
    H.__setstate__(s)
    assert nodes(H) == [2, 3, 1] and pred_rows(H)["3"] == ["2", "1"]  # the replay's order


def test_setstate_on_a_graph_in_use_serves_nothing_of_the_old_store(hooks):
    g = build([(1, 2, {"w": 1}), (2, 3)])
    it = iter(g)
    old_mirror = g._qvx_node_key_dict()
    assert 1 in g and g.has_node(3)
    row = hooks.digraph_row_dict(g, 1, False)
    n0, e0 = g.nodes_seq, g.edges_seq
    g.__setstate__(build([(5, 6)]).__getstate__())
    assert 1 not in g and not g.has_node(3) and 5 in g and list(g) == [5, 6]
    assert g.nodes_seq > n0 and g.edges_seq > e0
    assert old_mirror is g._qvx_node_key_dict() and list(old_mirror) == [5, 6]
    with pytest.raises(RuntimeError):
        next(it)
    assert hooks.digraph_row_dict(g, 5, False) is not row and list(row) == [2]
    g.__setstate__({"mode": "strict", "runtime_policy": DiGraph().__getstate__()["runtime_policy"]})
    assert len(g) == 0 and 5 not in g and list(g) == []


@pytest.mark.parametrize("arcs,expected", [
    ([(1, 2, {"a": 1, "b": 1}), (2, 1, {"b": 2})], [(1, 2, {"a": 1, "b": 2})]),
    ([(2, 1, {"b": 2}), (1, 2, {"a": 1, "b": 1})], [(2, 1, {"b": 1, "a": 1})]),
], ids=["forward first", "backward first"])
def test_to_undirected_merges_opposite_arcs(arcs, expected):
    U = build(arcs).to_undirected()
    assert type(U) is _qvx.Graph
    got = [(u, v, d) for u, v, d in U.edges(data=True)]
    assert got == expected
    assert [list(d) for _, _, d in got] == [list(d) for _, _, d in expected]  # key order as written


def test_to_undirected_keeps_nodes_self_loops_and_records(hooks):
    g = build([(1, 2), (3, 3, {"s": 1})], nodes=[4])
    g.add_node(4, c="stored")
    hooks.digraph_node_dict(g, 1)["live"] = True
    g.graph["name"] = "u"
    U = g.to_undirected()
    assert list(U) == [4, 1, 2, 3] and U.number_of_edges() == 2
    assert U.nodes[4] == {"c": "stored"} and U.nodes[1] == {"live": True}
    assert U.get_edge_data(3, 3) == {"s": 1} and U.graph == {"name": "u"} and U.graph is not g.graph
    old = g.decision_records()
    new = _qvx.decision_records(U)
    assert new[: len(old)] == old and ops(new[len(old):]) == ["add_node"] * 4 + ["add_edge"] * 2
    # Weighted native readers of the new graph see the merged dicts.
    assert U.size("s") == 2.0
    assert U._qvx_edge_dirty_state() != "clean"  # the store's edges carry no attributes yet
    U._qvx_sync_edge_attrs_to_inner()
    assert U.size("s") == 2.0 and U.get_edge_data(3, 3) == {"s": 1}


def test_to_undirected_of_a_subclass_with_live_dicts(hooks):
    g = build([(1, 2, {"w": 1})], cls=type("Sub", (DiGraph,), {}))
    g.get_edge_data(1, 2)["w"] = 5
    U = g.to_undirected()
    assert type(U) is _qvx.Graph and U.get_edge_data(1, 2) == {"w": 5}
    assert U.get_edge_data(1, 2) is not g.get_edge_data(1, 2)


def test_round_trip_of_self_references():
    G = build([(1, 2)])
    G.graph["self"] = G
    node = Holder(G)
    G.add_edge(node, 1)
    H = pickle.loads(pickle.dumps(G))
    assert H.graph["self"] is H and nodes(H)[2].g is H
    assert [(type(u).__name__, v) for u, v, _ in edges(H)] == [("int", 2), ("Holder", 1)]
