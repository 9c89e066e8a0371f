"""Pickling of Graph: the state's keys and shapes, the round trip, and __setstate__ errors."""

import json
import pickle

import pytest

from state_helpers import hardened_policy as shared_hardened_policy
from state_helpers import state_with as shared_state_with

from quorvex import _qvx

Graph = _qvx.Graph


@pytest.fixture
def G():
    g = Graph(name="g")
    g.add_edge(2, 3, w=1.5)
    g.add_edge(1, 3, tag=[1])
    g.add_edge(1, 2)
    g.add_node(1, c="x")
    return g


def rows(g):
    return [(n, g.neighbors(n)) for n in g]


def test_empty_state():
    s = Graph().__getstate__()
    assert list(s) == ["mode", "runtime_policy", "nodes", "edges", "graph", "adj_rows"]
    assert s["nodes"] == s["edges"] == s["adj_rows"] == []


def test_round_trip(G):
    H = pickle.loads(pickle.dumps(G))
    assert H == G and rows(H) == rows(G) and H.graph == G.graph and H.mode == G.mode
    assert H.nodes[1] == {"c": "x"} and H.get_edge_data(1, 3) == {"tag": [1]}
    old = _qvx.decision_records(G)
    new = _qvx.decision_records(H)
    assert new[: len(old)] == old and len(new) == len(old) + len(G) + G.number_of_edges()


def test_node_types_and_overrides():
    g = Graph()
    g.add_node(1)
    g.add_edge(1.0, 2)
    s = g.__getstate__()
    assert "adj_py_keys" in s
    H = pickle.loads(pickle.dumps(g))
    assert [type(n) for n in H] == [int, int]
    assert [type(x) for x in H.neighbors(2)] == [float]


def test_graph_entry_is_the_live_dict(G):
    G.__getstate__()["graph"]["new"] = 1
    assert G.graph["new"] == 1


def test_row_orders_survive(G):
    # one row per node in node order (2, 3, 1)
    assert G._qvx_set_row_orders([[3, 1], [2, 1], [2, 3]])
    assert G.neighbors(1) == [2, 3]
    assert pickle.loads(pickle.dumps(G)).neighbors(1) == [2, 3]


def test_mode_is_kept_across_process_modes():
    prev = _qvx.get_compatibility_mode()
    _qvx.set_compatibility_mode("hardened")
    try:
        g = Graph()
        g.add_edge(1, 2)
    finally:
        _qvx.set_compatibility_mode(prev)
    H = pickle.loads(pickle.dumps(g))
    assert H.mode == "hardened"


def state_with(**changes):
    return shared_state_with(Graph, **changes)


def hardened_policy():
    return shared_hardened_policy(Graph)


BAD_STATES = [
    ("bad mode text", lambda: state_with(mode="lax"), ValueError, "lax"),
    ("mode not text", lambda: state_with(mode=1), TypeError, None),
    ("missing policy", lambda: state_with(runtime_policy=None), ValueError, "missing runtime_policy in graph state"),
    ("policy not json", lambda: state_with(runtime_policy="{"), ValueError, "^failed to deserialize runtime policy: "),
    ("mode mismatch", lambda: state_with(mode=None, runtime_policy=hardened_policy()), ValueError,
     "runtime policy mode `hardened` does not match graph mode `strict`"),
    ("graph not dict", lambda: state_with(graph=[1]), TypeError, "PyDict"),
    ("node not tuple", lambda: state_with(nodes=[[1, {}]]), TypeError, "PyTuple"),
]


@pytest.mark.parametrize("name,make,exc,msg", BAD_STATES, ids=[b[0] for b in BAD_STATES])
def test_bad_states(name, make, exc, msg):
    g = Graph()
    g.add_edge(7, 8)
    with pytest.raises(exc, match=msg):
        g.__setstate__(make())
    if name in ("bad mode text", "mode not text", "missing policy", "policy not json", "mode mismatch"):
        assert list(g) == [7, 8]  # refused before anything changed


def test_failing_state_leaves_graph_as_it_was():
    s = state_with()
    s["edges"] = [(1, 2, {}), (2, 3)]
    g = Graph()
    g.add_edge(7, 8, w=1)
    with pytest.raises(IndexError):
        g.__setstate__(s)
    assert list(g) == [7, 8] and list(g.edges(data=True)) == [(7, 8, {"w": 1})]
    assert not g.has_node(1)


def test_state_must_be_dict():
    with pytest.raises(TypeError, match="state"):
        Graph().__setstate__([])


def test_setstate_on_graph_in_use_resets_caches(G):
    # Fill the caches (views, rows, live dicts, the node-key mirror) over nodes that come back.
    dict(G.adj[1]); list(G.edges(data=True)); list(G); G.nodes[1]; G.get_edge_data(1, 2)
    other = Graph()
    other.add_edge(1, "b", w=2)
    G.__setstate__(other.__getstate__())
    assert list(G) == [1, "b"] and list(G.nodes) == [1, "b"]
    assert 3 not in G and G.get_edge_data(1, 2) is None
    assert G.get_edge_data(1, "b") == {"w": 2} and dict(G.adj[1]) == {"b": {"w": 2}}
    assert list(G.edges(data=True)) == [(1, "b", {"w": 2})]
    assert G.graph == {} and G.nodes[1] == {}


WATCHED_PICKLE = """
    import pickle
    G = q.Graph()
    G.add_edge(1, 2, w=1, tags=["a"])
    G.add_edge(2, 3, w=2)
    G[1][2]["w"] = 5
    H = pickle.loads(pickle.dumps(G))
    print(sorted(H.edges(data=True)) == sorted(G.edges(data=True)))
    d = H[2][3]
    print(type(d).__name__, d._qvx_watch is H[1][2]._qvx_watch, d._qvx_watch is not G[1][2]._qvx_watch)
    H._qvx_sync_edge_attrs_to_inner()
    d["w"] = 9
    print(H._qvx_edge_dirty_state() != "clean", H.size("w"))
"""


def test_pickling_with_a_registered_edge_dict_class():
    from watched_dicts import run_with_watched_dicts

    assert run_with_watched_dicts(WATCHED_PICKLE) == ["True", "EdgeDict True True", "True 14.0"]
