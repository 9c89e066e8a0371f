"""MultiDiGraph adjacency snapshots (adj, succ, pred, adjacency(), adjacency_dict_cached), row orders
and the bookkeeping surface: decision records, recovery records, the revision and the counters."""

import pytest

from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


def dirty(hooks, G):
    return hooks.multidigraph_state(G)["dirty"]


@pytest.fixture
def g():
    G = MultiDiGraph()
    G.add_edge("a", "b", w=1)
    G.add_edge("a", "b", key="x", w=2)
    G.add_edge("b", "c")
    G.add_node("d")
    return G


class TestSnapshots:
    def test_shapes_of_both_sides(self, g):
        assert g.adj == {"a": {"b": {0: {"w": 1}, "x": {"w": 2}}}, "b": {"c": {0: {}}}, "c": {}, "d": {}}
        assert g.pred == {"a": {}, "b": {"a": {0: {"w": 1}, "x": {"w": 2}}}, "c": {"b": {0: {}}}, "d": {}}
        assert g.adjacency() == g.adj == g.succ
        assert [type(k) for k in g.adj["a"]["b"]] == [int, str]

    @pytest.mark.parametrize("read", [lambda G: G.adj, lambda G: G.succ, lambda G: G.pred, lambda G: G.adjacency()])
    def test_every_read_is_new_but_equal_and_shares_live_dicts(self, g, read):
        one, two = read(g), read(g)
        assert one is not two and one == two
        assert all(one[n] is not two[n] for n in one)
        assert g.adj["a"]["b"][0] is g.pred["b"]["a"][0] is g.get_edge_data("a", "b", 0)

    @pytest.mark.parametrize("side", ["adj", "succ", "pred"])
    def test_writes_through_a_snapshot_reach_the_graph(self, hooks, side):
        G = MultiDiGraph()
        G.add_edges_from([(1, 2), (1, 2), (2, 3, {"w": 0})])
        assert not dirty(hooks, G)
        snap = getattr(G, side)
        assert dirty(hooks, G)
        (snap[1][2] if side != "pred" else snap[2][1])[1]["w"] = 5
        assert G.get_edge_data(1, 2, 1) == {"w": 5}
        G._qvx_sync_edge_attrs_to_inner()
        assert [m for u, v, k, m in hooks.multidigraph_state(G)["stored"]] == [{}, {"w": 5}, {"w": 0}]

    def test_no_edges_no_dirty_mark(self, hooks):
        G = MultiDiGraph()
        assert G.adj == {} and G.adjacency_dict_cached() == {}
        G.add_node(1)
        assert G.adj == {1: {}} and G.pred == {1: {}} and G.adjacency_dict_cached() == {1: {}}
        assert not dirty(hooks, G)

    def test_cached_snapshot_is_shared_until_a_counter_moves(self, g, hooks):
        one = g.adjacency_dict_cached()
        assert g.adjacency_dict_cached() is one and dirty(hooks, g)
        live = one["a"]["b"][0]
        g.add_edge("c", "a")
        two = g.adjacency_dict_cached()
        assert two is not one and two["a"] is not one["a"] and two["a"]["b"][0] is live
        assert two == g.adj
        g.rebuild_adjacency_cache()
        assert g.adjacency_dict_cached() is not two

    def test_cached_snapshot_writes_are_live(self, g):
        g.adjacency_dict_cached()["b"]["c"][0]["z"] = 1
        assert g.get_edge_data("b", "c", 0) == {"z": 1}

    def test_snapshots_follow_removals(self, g):
        g.adjacency_dict_cached()
        g.remove_edge("a", "b", "x")
        assert g.adjacency_dict_cached() == g.adj == {"a": {"b": {0: {"w": 1}}}, "b": {"c": {0: {}}}, "c": {}, "d": {}}

class TestRowOrders:
    def test_set_row_orders_applies_both_sides(self):
        G = MultiDiGraph()
        for v in (1, 2, 3):
            G.add_edge(0, v)
            G.add_edge(v, 0)
        seq, rev = G.edges_seq, G._qvx_revision()
        assert G._qvx_set_row_orders([(0, [3, 1, 2])], [(0, [2, 3, 1])]) is True
        assert list(G.adj[0]) == [3, 1, 2] and list(G.pred[0]) == [2, 3, 1]
        assert G.edges_seq == seq + 1 and G._qvx_revision() == rev + 1

    def test_refused_after_the_cached_snapshot_without_reading_arguments(self, g):
        g.adjacency_dict_cached()
        seq = g.edges_seq
        assert g._qvx_set_row_orders(object(), 5) is False
        assert g._qvx_reorder_rows_like(MultiDiGraph(), False) is False
        assert g.edges_seq == seq

    @pytest.mark.parametrize("rows", [[1], [(1, 2, 3)], 7])
    def test_malformed_rows_raise_and_change_nothing(self, rows):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        seq = G.edges_seq
        with pytest.raises(TypeError):
            G._qvx_set_row_orders(rows, [])
        assert G.edges_seq == seq

    def test_reorder_like_follows_the_source_and_swaps(self):
        src = MultiDiGraph()
        for v in (3, 2, 1):
            src.add_edge(0, v)
        for v in (1, 3, 2):
            src.add_edge(v, 0)
        G = MultiDiGraph()
        for v in (1, 2, 3):
            G.add_edge(0, v)
            G.add_edge(v, 0)
        assert G._qvx_reorder_rows_like(src, False) is True
        assert list(G.adj[0]) == [3, 2, 1] and list(G.pred[0]) == [1, 3, 2]
        assert G._qvx_reorder_rows_like(src, True) is True
        assert list(G.adj[0]) == [1, 3, 2] and list(G.pred[0]) == [3, 2, 1]

    def test_reorder_that_moves_nothing_still_counts(self):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        G.add_edge(1, 3)
        seq, rev = G.edges_seq, G._qvx_revision()
        assert G._qvx_reorder_rows_like(MultiDiGraph(), False) is True
        assert G.edges_seq == seq + 1 and G._qvx_revision() == rev

    def test_reorder_against_itself_or_another_class(self):
        G = MultiDiGraph()
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            G._qvx_reorder_rows_like(G, False)
        with pytest.raises(TypeError):
            G._qvx_reorder_rows_like(_qvx.DiGraph(), False)


class TestRecords:
    def test_record_recovery(self):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        before = (G.nodes_seq, G.edges_seq, G._qvx_revision(), len(G.decision_records()))
        G._qvx_record_recovery("read_edgelist", "skipped a line")
        records = G.decision_records()
        assert (G.nodes_seq, G.edges_seq, G._qvx_revision(), len(records) - 1) == before
        last = records[-1]
        assert list(last) == ["ts_unix_ms", "operation", "mode", "action", "incompatibility_probability",
                              "rationale", "evidence"]
        assert (last["operation"], last["action"], last["incompatibility_probability"], last["rationale"],
                last["evidence"]) == ("read_edgelist", "full_validate", 0.7, "skipped a line", [])

    @pytest.mark.parametrize("args", [(1, "why"), ("op", None)])
    def test_record_recovery_wants_strings(self, args):
        G = MultiDiGraph()
        with pytest.raises(TypeError):
            G._qvx_record_recovery(*args)
        assert G.decision_records() == []

    @pytest.mark.parametrize("drain", [lambda G: G.drain_decision_records(), _qvx.drain_decision_records])
    def test_drain_then_read_is_empty(self, drain):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        G.add_node(3)
        records = G.decision_records()
        assert [r["operation"] for r in records] == ["add_edge", "add_node"]
        assert drain(G) == records
        assert G.decision_records() == [] and _qvx.decision_records(G) == []

    def test_removals_write_no_record(self, g):
        n = len(g.decision_records())
        g.remove_edge("a", "b")
        g.remove_node("d")
        g.remove_nodes_from(["c"])
        g.clear_edges()
        g.clear()
        assert len(g.decision_records()) == n


class TestFailingKeydictDeletion:
    def test_a_failing_keydict_edit_refuses_the_removal(self, hooks):
        """The key dict's entry goes before the store changes: its key's error leaves the edge, the
        dict, the mirrors and the counters as they were."""
        class Key:
            armed = False

            def __hash__(self):
                return hash(1)

            def __eq__(self, other):
                if Key.armed:
                    raise ValueError("eq")
                return self is other

            def __repr__(self):
                return "Key()"

        G = MultiDiGraph()
        G.add_edge("u", "v", key=1, w=1)
        k = Key()
        G.add_edge("u", "v", key=k, w=2)
        kd = G.get_edge_data("u", "v")
        assert list(kd) == [1, k]
        seq = G.edges_seq
        Key.armed = True
        with pytest.raises(ValueError, match="eq"):
            G.remove_edge("u", "v", k)
        Key.armed = False
        assert G.edges_seq == seq
        assert G.number_of_edges("u", "v") == 2 and G.has_edge("u", "v", k) and list(kd) == [1, k]
        assert G.get_edge_data("u", "v", 1) == {"w": 1} and G.get_edge_data("u", "v", k) == {"w": 2}
        st = hooks.multidigraph_state(G)
        left = [k for _, _, k, _ in st["stored"]]
        assert len(left) == 2 and {r[2] for r in st["mirror_records"]} == set(left)
        G.remove_edge("u", "v", k)
        assert list(kd) == [1] and G.edges_seq > seq and G.number_of_edges("u", "v") == 1


class TestBatchBuiltEdges:
    @pytest.mark.parametrize(
        "add",
        [
            lambda G: G._try_add_edges_from_batch([(i, i + 1) for i in range(10)]),
            lambda G: G._try_add_attr_edges_from_batch([(i, i + 1, {"w": i}) for i in range(10)]),
        ],
    )
    @pytest.mark.parametrize("side", ["adj", "pred"])
    def test_writes_through_snapshots_reach_batch_built_edges(self, hooks, add, side):
        G = MultiDiGraph()
        assert add(G) is not None  # the batch was taken
        snap = getattr(G, side)
        d = snap[3][4][0] if side == "adj" else snap[4][3][0]
        d["z"] = 7
        assert G.get_edge_data(3, 4, 0)["z"] == 7 and G.get_edge_data(3, 4, 0) is d
        G._qvx_sync_edge_attrs_to_inner()
        assert [m for u, v, k, m in hooks.multidigraph_state(G)["stored"] if (u, v) == ("3", "4")][0]["z"] == 7

    def test_removal_after_a_batch(self, hooks):
        G = MultiDiGraph()
        G._try_add_attr_edges_from_batch([(i, i + 1, {"w": i}) for i in range(10)])
        G.adjacency()
        G.remove_nodes_from(range(5))
        assert list(G.adj) == [5, 6, 7, 8, 9, 10] and G.number_of_edges() == 5
        assert {r[0] for r in hooks.multidigraph_state(G)["mirror_records"]} == {"5", "6", "7", "8", "9"}
