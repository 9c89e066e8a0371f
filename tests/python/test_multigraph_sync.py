"""MultiGraph attribute sync (the watch drained first, the graph kept dirty while a write could go
unseen), adjacency snapshots (fresh and cached), row orders and the decision records."""

import pytest

from quorvex import _qvx
from watched_dicts import run_with_watched_dicts

MultiGraph = _qvx.MultiGraph


def stored_map(hooks, G, key=0):
    return next(m for _, _, k, m in hooks.multigraph_state(G)["stored"] if k == key)


class TestSync:
    def test_keyed_edit_reaches_the_store(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.get_edge_data(1, 2, 0)["w"] = 5
        assert stored_map(hooks, G) == {"w": 1}
        G._qvx_sync_attrs_to_inner()
        assert stored_map(hooks, G) == {"w": 5}

    def test_unwatched_dicts_keep_the_graph_dirty(self, hooks):
        """Without a watched dict class a later write is never seen: every sync pushes again."""
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        d = G.get_edge_data(1, 2, 0)
        d["w"] = 5
        G._qvx_sync_attrs_to_inner()
        d["w"] = 7
        G._qvx_sync_edge_attrs_to_inner()
        assert stored_map(hooks, G) == {"w": 7} and hooks.multigraph_state(G)["dirty"]

    def test_clean_without_live_dicts_and_node_attrs_sync(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.add_node(1, c=1)
        G._qvx_sync_attrs_to_inner()
        assert not hooks.multigraph_state(G)["dirty"]

    def test_a_failing_conversion_applies_no_edge(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.add_edge(1, 2, w=2)
        G.get_edge_data(1, 2, 0)["w"] = 10
        selfish = G.get_edge_data(1, 2, 1)
        selfish["me"] = selfish
        before = hooks.multigraph_state(G)["stored"]
        with pytest.raises(ValueError, match="contains itself"):
            G._qvx_sync_attrs_to_inner()
        state = hooks.multigraph_state(G)
        assert state["stored"] == before and state["dirty"]


WATCH_CASE = """
import hooks
h = hooks.load_hooks()
def stored(G):
    return [m for _, _, _, m in h["multigraph_state"](G)["stored"]]
G = q.MultiGraph()
G.add_edge(1, 2, w=1)
d = G.get_edge_data(1, 2, 0)
d["w"] = 5
G._qvx_sync_attrs_to_inner()
print(stored(G), h["multigraph_state"](G)["dirty"])
d["w"] = 7
G._qvx_sync_attrs_to_inner()
print(stored(G), h["multigraph_state"](G)["dirty"])
r = G._qvx_revision()
G._qvx_sync_attrs_to_inner()
print(G._qvx_revision() == r)
kd = G.get_edge_data(1, 2)
G._qvx_sync_attrs_to_inner()
print(h["multigraph_state"](G)["dirty"])
"""


def test_watched_writes_after_a_sync_reach_the_store():
    assert run_with_watched_dicts(WATCH_CASE) == [
        "[{'w': 5}] False",  # every live dict watched, no keydict: clean
        "[{'w': 7}] False",  # the watch noted the write: pushed again
        "True",  # nothing noted: no edge walk, no store change
        "True",  # a registered keydict keeps the graph dirty
    ]


class TestAdjacency:
    @pytest.fixture
    def G(self):
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.add_edge(1, 2, key="x")
        G.add_edge(3, 3)
        G.add_node(4)
        return G

    def test_snapshot_shape_and_sharing(self, G):
        a, b = G.adjacency(), G.adj
        assert a == {1: {2: {0: {"w": 1}, "x": {}}}, 2: {1: {0: {"w": 1}, "x": {}}}, 3: {3: {0: {}}}, 4: {}}
        assert a is not b and a[1] is not b[1] and a[1][2] is not b[1][2]
        assert a[1][2][0] is b[2][1][0] is G.get_edge_data(1, 2, 0)

    def test_cached_is_the_same_until_a_mutation(self, G):
        c = G.adjacency_dict_cached()
        assert G.adjacency_dict_cached() is c and c == G.adjacency()
        row = c[1]
        G.add_edge(2, 4)
        c2 = G.adjacency_dict_cached()
        assert c2 is not c and c2[1] is not row and 4 in c2[2]
        G.rebuild_adjacency_cache()
        assert G.adjacency_dict_cached() is not c2

    def test_snapshot_marks_the_graph_dirty(self, G, hooks):
        G._qvx_sync_attrs_to_inner()
        G.adjacency()[1][2]["x"]["w"] = 3
        G._qvx_sync_attrs_to_inner()
        assert stored_map(hooks, G, 1) == {"w": 3}


class TestRowOrders:
    @pytest.fixture
    def G(self):
        G = MultiGraph()
        for v in (2, 3, 4):
            G.add_edge(1, v)
        return G

    def test_rows_follow_the_given_order(self, G):
        before = G.edges_seq
        assert G._qvx_set_row_orders([(1, [3, 2])]) is True
        assert G.edges_seq == before + 1 and G.neighbors(1) == [3, 2, 4]
        assert G._qvx_set_row_orders([(1, [9, 4, 4]), (7, [1])]) is True
        assert G.neighbors(1) == [4, 3, 2] and G.neighbors(2) == [1]

    def test_refused_once_a_shared_snapshot_exists(self, G):
        G.adjacency_dict_cached()
        before = G.edges_seq
        assert G._qvx_set_row_orders([(1, [4])]) is False
        assert G._qvx_set_row_orders(5) is False  # the gate comes before validation
        assert G.neighbors(1) == [2, 3, 4] and G.edges_seq == before

    @pytest.mark.parametrize("rows, exc", [(5, TypeError), ([(1, [2], 3)], TypeError), ([[1, [2]]], TypeError)])
    def test_malformed_rows_raise_before_any_change(self, G, rows, exc):
        before = G.edges_seq
        with pytest.raises(exc):
            G._qvx_set_row_orders(rows)
        assert G.neighbors(1) == [2, 3, 4] and G.edges_seq == before

    def test_reorder_like_another_graph(self, G):
        H = MultiGraph()
        for v in (4, 2, 3):
            H.add_edge(1, v)
        assert G._qvx_reorder_rows_like(H) is True and G.neighbors(1) == [4, 2, 3]
        with pytest.raises(RuntimeError):
            G._qvx_reorder_rows_like(G)
        with pytest.raises(TypeError, match="source"):
            G._qvx_reorder_rows_like(_qvx.Graph())
        G.rebuild_adjacency_cache()
        assert G._qvx_reorder_rows_like(H) is False

    def test_reorder_empties_the_slot_cache(self, G, hooks):
        G.get_edge_data(1, 2, 0)
        assert hooks.multigraph_state(G)["slot_cache"] == 1
        G._qvx_set_row_orders([(1, [4])])
        assert hooks.multigraph_state(G)["slot_cache"] == 0


class TestDecisionRecords:
    def test_drain_returns_what_was_recorded_and_empties(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G._qvx_record_recovery("op", "why")
        records = G.decision_records()
        assert records[-1]["operation"] == "op" and records[-1]["rationale"] == "why"
        assert _qvx.decision_records(G) == records
        assert _qvx.drain_decision_records(G) == records
        assert G.decision_records() == [] and G.drain_decision_records() == []

    def test_record_recovery_wants_strings(self):
        G = MultiGraph()
        with pytest.raises(TypeError):
            G._qvx_record_recovery(1, "why")
        assert G.decision_records() == []
