"""MultiGraph pickling: the state's layout, a round trip that keeps node order, keys, row orders,
display objects and policy, the refusals, and a restore into a graph that was used before."""

import pickle
import re

import pytest

from multigraph_helpers import keyed_edges, rows_out_of_edge_order
from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


def picture(G):
    return list(G), keyed_edges(G), {n: G.neighbors(n) for n in G}, dict(G.graph)


def test_state_layout():
    G = MultiGraph()
    G.add_edge(1, "a", key="k")
    state = G.__getstate__()
    assert list(state) == ["mode", "runtime_policy", "nodes", "edges", "graph", "adj_rows"]
    assert state["nodes"] == [(1, {}), ("a", {})]
    assert state["edges"] == [(1, "a", "k", {})]
    assert state["adj_rows"] == [("1", ["str:1:a"]), ("str:1:a", ["1"])]
    assert state["graph"] is G.graph and state["mode"] in ("strict", "hardened")
    assert isinstance(state["runtime_policy"], str)


def test_empty_state_and_live_dicts_in_the_state():
    assert MultiGraph().__getstate__()["nodes"] == [] and "adj_py_keys" not in MultiGraph().__getstate__()
    G = MultiGraph()
    G.add_edge(1, 2)
    G.add_node(1, c=1)
    live = G.get_edge_data(1, 2, 0)
    state = G.__getstate__()
    assert state["edges"][0][3] == {} and state["nodes"][0][1] == {"c": 1}
    if type(live) is dict:
        assert state["edges"][0][3] is live


def build():
    G = MultiGraph()
    G.add_node("z")
    G.add_edge(3, 1, w=1)
    G.add_edge(3, 1)
    G.add_edge(3, 1)
    G.remove_edge(3, 1, key=1)  # leaves keys 0 and 2
    G.add_edge(3, 1, key="x", tags=[1])
    G.add_edge(1, "z")
    G.add_edge(2, 1.0)  # 2's row shows 1.0
    G.add_edge(2, 2)
    G.graph["name"] = "g"
    return G


def test_round_trip_keeps_everything():
    G = build()
    H = pickle.loads(pickle.dumps(G))
    assert type(H) is MultiGraph and picture(H) == picture(G)
    assert sorted(map(str, G.get_edge_data(3, 1))) == ["0", "2", "x"]
    assert [type(n) for n in H.neighbors(2)] == [type(n) for n in G.neighbors(2)]
    assert G.__getstate__()["adj_py_keys"] == H.__getstate__()["adj_py_keys"]


def test_equal_graphs_give_equal_states():
    # The decision records carry the time they were written: equal graphs built apart differ only there.
    def without_times(state):
        state = dict(state)
        state["runtime_policy"] = re.sub(r'"ts_unix_ms":\d+', '"ts_unix_ms":0', state["runtime_policy"])
        return pickle.dumps(state)

    states = [without_times(build().__getstate__()) for _ in range(3)]
    assert states[0] == states[1] == states[2]


def test_round_trip_of_rows_in_another_order():
    G = rows_out_of_edge_order()
    H = pickle.loads(pickle.dumps(G))
    assert H.neighbors("c") == ["b", "a"]


def state_of(G, **changes):
    state = dict(G.__getstate__())
    for k, v in changes.items():
        if v is None:
            del state[k]
        else:
            state[k] = v
    return state


@pytest.mark.parametrize(
    "changes, error, match",
    [
        ({"runtime_policy": None}, ValueError, "^missing runtime_policy in graph state$"),
        ({"mode": "Strict"}, ValueError, "^unknown compatibility mode `Strict` in graph state$"),
        ({"runtime_policy": "{"}, ValueError, "^failed to deserialize runtime policy: "),
        ({"mode": 3}, TypeError, None),
    ],
)
def test_refused_states_change_nothing(changes, error, match):
    target = build()
    before = picture(target)
    with pytest.raises(error, match=match):
        target.__setstate__(state_of(build(), **changes))
    assert picture(target) == before


def test_policy_of_the_other_mode_is_refused():
    G = build()
    state = G.__getstate__()
    other = "hardened" if state["mode"] == "strict" else "strict"
    with pytest.raises(ValueError, match=f"^runtime policy mode `{state['mode']}` does not match graph mode `{other}`$"):
        MultiGraph().__setstate__(dict(state, mode=other))


@pytest.mark.parametrize(
    "entry, bad",
    [("nodes", [[1, {}]]), ("edges", [[1, 2, 0, {}]]), ("edges", [(1, 2, 0)]), ("graph", [])],
)
def test_malformed_entries_raise(entry, bad):
    G = MultiGraph()
    with pytest.raises((TypeError, IndexError)):
        G.__setstate__(state_of(build(), **{entry: bad}))


def test_minimal_state_gives_an_empty_graph():
    state = build().__getstate__()
    G = build()
    G.__setstate__({"mode": state["mode"], "runtime_policy": state["runtime_policy"]})
    assert picture(G) == ([], [], {}, {})


def test_restore_into_a_used_graph_lets_go_of_the_old_contents(hooks):
    G = MultiGraph()
    G.add_edge("old", "other", w=1)
    keydict = G.get_edge_data("old", "other")
    old_live = G.get_edge_data("old", "other", 0)
    G.__setstate__(build().__getstate__())
    assert hooks.multigraph_state(G)["keydict_pairs"] == 0
    assert not G.has_node("old")
    keydict[5] = {"w": 2}
    old_live["w"] = 9
    G._qvx_sync_attrs_to_inner()
    assert all("old" not in (u, v) for u, v, _, _ in hooks.multigraph_state(G)["stored"])
    assert picture(G) == picture(build())


def test_restored_edges_keep_stored_attributes(hooks):
    G = build()
    H = MultiGraph()
    H.__setstate__(G.__getstate__())
    stored = {(u, v, k): m for u, v, k, m in hooks.multigraph_state(H)["stored"]}
    assert stored[("1", "3", 0)] == {"w": 1}


def with_row_display(cls):
    G = cls()
    G.add_edge(1, 2)
    G.add_edge(3, 1.0)  # 3's row shows 1.0
    return G


def rows_shown(G):
    return [(n, [(type(m), m) for m in G.adj[n]]) for n in G]


# (class, state entry, cell to add, the message it is refused with)
CRAFTED_CELLS = [
    (MultiGraph, "adj_py_keys", (("1", "2"), 1.0), "adj_py_keys object does not stand for its member 2"),
    (MultiGraph, "adj_py_keys", (("1", "2"), {"not": "a node"}), "adj_py_keys object does not stand for its member 2"),
    (MultiGraph, "adj_py_keys", (("2", "3"), 3), "adj_py_keys names no edge of the graph: 2 - 3"),
    (MultiGraph, "adj_py_keys", (("x", "y"), "y"), "adj_py_keys names no edge of the graph: x - y"),
    (_qvx.MultiDiGraph, "succ_py_keys", ("1", "2", 1.0), "succ_py_keys object does not stand for its member 2"),
    (_qvx.MultiDiGraph, "succ_py_keys", ("2", "1", 1), "succ_py_keys names no row cell of the graph: 2 - 1"),
    (_qvx.MultiDiGraph, "pred_py_keys", ("2", "1", 2), "pred_py_keys object does not stand for its member 1"),
]


@pytest.mark.parametrize("cls, entry, cell, message", CRAFTED_CELLS,
                         ids=[f"{c[0].__name__}-{c[1]}-{i}" for i, c in enumerate(CRAFTED_CELLS)])
def test_restored_row_display_objects_must_stand_for_their_member(cls, entry, cell, message):
    G = with_row_display(cls)
    state = G.__getstate__()
    state[entry] = list(state.get(entry, [])) + [cell]
    H = cls()
    H.add_edge("a", "b")
    before = rows_shown(H)
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        H.__setstate__(state)
    assert rows_shown(H) == before  # refused whole: nothing of the state went in
    H.__setstate__(G.__getstate__())
    assert rows_shown(H) == rows_shown(G)
    assert list(H.adj[1]) == list(H.neighbors(1)) == list(G.neighbors(1))


def _refusing_self_loops(state):
    """The state under losses that refuse self-loops and admit every other edge."""
    assert '"validate_cost":25.0' in state["runtime_policy"]
    return dict(state, runtime_policy=state["runtime_policy"].replace('"validate_cost":25.0', '"validate_cost":20.0'))


ALL_CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
LOOP_STATES = {
    "int key": [(0, 1), (1, 1), (1, 2)],
    "str key": [(0, 1), (1, 1, "k"), (1, 2)],
    "loop first": [(3, 3), (0, 1)],
    "many edges": [(i, i + 1) for i in range(40)] + [(7, 7)],
    "str nodes": [("a", "b"), ("b", "b")],
}


@pytest.mark.parametrize("cls", ALL_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("edges", LOOP_STATES.values(), ids=LOOP_STATES.keys())
def test_restore_under_a_policy_refusing_self_loops(cls, edges):
    """Every class refuses a state's self-loop as its add_edge does under that policy and leaves the
    receiving graph as it was; the same state without the self-loop restores whole."""
    G = cls()
    for e in edges:
        if len(e) == 3 and not G.is_multigraph():
            e = e[:2]
        G.add_edge(*e[:2], **({"key": e[2]} if len(e) == 3 else {}))
    state = _refusing_self_loops(dict(G.__reduce_ex__(4)[2]))
    probe = cls.__new__(cls)
    probe.__setstate__(dict(state, edges=[]))
    with pytest.raises(Exception) as direct:
        probe.add_edge(9, 9)
    H = cls()
    H.add_edge("kept", "here")
    before = (list(H), list(H.edges))
    with pytest.raises(Exception) as restored:
        H.__setstate__(state)
    assert (type(restored.value), str(restored.value)) == (type(direct.value), str(direct.value))
    assert (list(H), list(H.edges)) == before
    loops = {(u, v) for u, v in G.edges if u == v}
    state["edges"] = [e for e in state["edges"] if (e[0], e[1]) not in loops]
    H.__setstate__(state)
    assert sorted(map(repr, H.edges)) == sorted(repr(e) for e in G.edges if e not in loops)


@pytest.mark.parametrize("key", [0, 5, "k"])
@pytest.mark.parametrize(
    "add",
    [lambda G, k: G.add_edge(6, 6, key=k), lambda G, k: G.add_edges_from([(6, 6, k, {})]),
     lambda G, k: G.add_edges_from([(6, 6, k)])],
    ids=["add_edge", "add_edges_from 4-tuples", "add_edges_from 3-tuples"],
)
def test_explicit_key_self_loop_meets_the_policy(add, key):
    """An explicit key takes no path around the policy: the self-loop is refused as one without a
    key is, and the explicit-key fast methods decline (None) and change nothing."""
    G = MultiGraph()
    G.add_edge(0, 1)
    H = MultiGraph.__new__(MultiGraph)
    H.__setstate__(_refusing_self_loops(dict(G.__reduce_ex__(4)[2])))
    with pytest.raises(Exception) as plain:
        H.add_edge(6, 6)
    with pytest.raises(Exception) as keyed:
        add(H, key)
    assert (type(keyed.value), str(keyed.value)) == (type(plain.value), str(plain.value))
    for name in ("_fast_add_explicit_int_edge", "_fast_add_explicit_str_edge", "fast_add_explicit_fresh_int_endpoint_edge"):
        assert getattr(H, name)(6, 6, key) is None
    assert list(H.edges(keys=True)) == [(0, 1, 0)] and 6 not in H


def test_explicit_key_adds_under_a_policy_refusing_self_loops_match_a_filter():
    """Seeded runs of explicit-key adds (int and str keys, int and str endpoints) into a graph
    under that policy: every self-loop is refused and changes nothing, and the graph ends as the
    same adds without the self-loops leave a graph under the default policy."""
    import random

    rng = random.Random(1331)
    G0 = MultiGraph()
    G0.add_edge(0, 1)
    refusing = _refusing_self_loops(dict(G0.__reduce_ex__(4)[2]))
    for _ in range(200):
        H = MultiGraph.__new__(MultiGraph)
        H.__setstate__(refusing)
        ref = MultiGraph()
        ref.add_edge(0, 1)
        for _ in range(rng.randint(1, 12)):
            u, v = rng.choice([0, 1, 2, 3, "a"]), rng.choice([0, 1, 2, 3, "a"])
            key = rng.choice([0, 1, 7, "k", "m"])
            if u == v:
                before = list(H.edges(keys=True))
                with pytest.raises(Exception, match="failed closed"):
                    H.add_edge(u, v, key=key)
                assert list(H.edges(keys=True)) == before
            else:
                assert H.add_edge(u, v, key=key) == ref.add_edge(u, v, key=key)
        assert list(H.edges(keys=True)) == list(ref.edges(keys=True)) and list(H) == list(ref)
