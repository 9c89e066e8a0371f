"""MultiDiGraph removal: remove_edge (keyed and keyless), remove_edges_from, remove_node,
remove_nodes_from (both purge roads), clear_edges and clear, with the counters, key dictionaries,
keyed mirrors, row display objects and store kept in step."""

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


def counters(G):
    return G.nodes_seq, G.edges_seq


def stored(hooks, G):
    return [(u, v, k) for u, v, k, _ in hooks.multidigraph_state(G)["stored"]]


def mirrors(hooks, G):
    st = hooks.multidigraph_state(G)
    return {k: st[k] for k in ("edge_py_attrs", "edge_py_keys", "succ_py_keys", "pred_py_keys", "keydict_pairs",
                               "slot_cache", "node_dicts")}


@pytest.fixture
def triple():
    """Three parallel edges 1->2 (w = 1, 2, 3), one edge 2->1, a self-loop at 3 and an isolated 4."""
    G = MultiDiGraph()
    for w in (1, 2, 3):
        G.add_edge(1, 2, w=w)
    G.add_edge(2, 1, w=9)
    G.add_edge(3, 3)
    G.add_node(4)
    return G


class TestRemoveEdge:
    def test_keyless_removes_the_last_added_and_keyed_exactly_that_key(self, triple):
        G = triple
        kd = G.get_edge_data(1, 2)
        before = counters(G)
        G.remove_edge(1, 2)
        assert list(kd) == [0, 1]
        G.remove_edge(1, 2, 0)
        assert list(kd) == [1] and kd[1] == {"w": 2}
        assert counters(G) == (before[0], before[1] + 2)
        assert G.get_edge_data(1, 2, 0) is None and G.get_edge_data(1, 2, 1) == {"w": 2}
        # The other direction is a pair of its own.
        assert G.get_edge_data(2, 1, 0) == {"w": 9}

    def test_removing_the_last_key_empties_and_detaches_the_keydict(self, triple, hooks):
        G = triple
        kd = G.get_edge_data(1, 2)
        assert G.has_live_edge_key_view("1", "2")
        for _ in range(3):
            G.remove_edge(1, 2)
        assert kd == {} and not G.has_edge(1, 2) and not G.has_live_edge_key_view("1", "2")
        assert G.get_edge_data(1, 2) is None
        assert stored(hooks, G) == [("2", "1", 0), ("3", "3", 0)]

    @pytest.mark.parametrize(
        "u, v, key, text",
        [
            (1, 2, 7, "The edge 1-2 is not in the graph"),
            (1, 3, None, "The edge 1-3 is not in the graph"),
            (3, 1, None, "The edge 3-1 is not in the graph"),
            ("a", "b", None, "The edge 'a'-'b' is not in the graph"),
        ],
    )
    def test_missing_edge_raises_and_changes_nothing(self, triple, hooks, u, v, key, text):
        G = triple
        kd = G.get_edge_data(1, 2)
        dicts = [kd[k] for k in (0, 1, 2)]
        before, edges, mirrored = counters(G), stored(hooks, G), mirrors(hooks, G)
        with pytest.raises(RodozezUError) as e:
            G.remove_edge(u, v, key)
        assert str(e.value) == text
        assert counters(G) == before and stored(hooks, G) == edges and mirrors(hooks, G) == mirrored
        assert list(kd) == [0, 1, 2] and [kd[k] for k in (0, 1, 2)] == dicts
        assert all(kd[k] is d for k, d in zip((0, 1, 2), dicts))

    def test_user_keys_and_reversed_display_objects(self, hooks):
        G = MultiDiGraph()
        G.add_node(1)
        G.add_edge("a", 1.0, key="x")
        G.add_edge("a", 1, key=("t", 1))
        assert mirrors(hooks, G)["succ_py_keys"] == 1 and mirrors(hooks, G)["pred_py_keys"] == 0
        assert [type(v) for v in G.adj["a"]] == [float]
        G.remove_edge("a", 1, "x")
        assert G.has_edge("a", 1, ("t", 1)) and not G.has_edge("a", 1, "x")
        G.remove_edge("a", 1)
        st = mirrors(hooks, G)
        assert (st["edge_py_keys"], st["edge_py_attrs"], st["succ_py_keys"], st["pred_py_keys"]) == (0, 0, 0, 0)

    def test_get_edge_data_never_shows_a_removed_edge(self):
        G = MultiDiGraph()
        G.add_edge(1, 2, w=1)
        d = G.get_edge_data(1, 2, 0)
        assert G.get_edge_data(1, 2, 0) is d  # served from the index cache
        G.remove_edge(1, 2, 0)
        assert G.get_edge_data(1, 2, 0) is None
        G.add_edge(1, 2, w=2)
        assert G.get_edge_data(1, 2, 0) == {"w": 2} and G.get_edge_data(1, 2, 0) is not d

    def test_keydict_deletion_removes_the_edge(self, triple):
        G = triple
        before = counters(G)
        G._qvx_keydict_remove({}, "1", "2", 1)
        assert G.number_of_edges(1, 2) == 2 and not G.has_edge(1, 2, 1)
        assert counters(G) == (before[0], before[1] + 1)
        with pytest.raises(KeyError):
            G._qvx_keydict_remove({}, "1", "2", 1)


class TestRemoveEdgesFrom:
    @pytest.mark.parametrize(
        "item, left",
        [((1, 2), [0, 1]), ((1, 2, None), [0, 1]), ((1, 2, 0), [1, 2]), ((1, 2, 1, {"any": 1}), [0, 2])],
    )
    def test_item_forms(self, triple, item, left):
        triple.remove_edges_from([item])
        assert list(triple.get_edge_data(1, 2)) == left

    @pytest.mark.parametrize("ebunch", [[], [(7, 8)], [(2, 1, 5)], iter([])])
    def test_nothing_removed_still_moves_edges_seq_once(self, triple, ebunch):
        before = counters(triple)
        triple.remove_edges_from(ebunch)
        assert counters(triple) == (before[0], before[1] + 1) and triple.number_of_edges() == 5

    def test_each_removal_and_the_end_move_edges_seq(self, triple):
        before = counters(triple)
        triple.remove_edges_from([(1, 2), (2, 1), (9, 9)])
        assert counters(triple) == (before[0], before[1] + 3)

    @pytest.mark.parametrize(
        "item, exc, text",
        [([1, 2], TypeError, "each edge must be a tuple"), ((1,), IndexError, "tuple index out of range")],
    )
    def test_malformed_items_raise_and_keep_earlier_removals(self, triple, item, exc, text):
        with pytest.raises(exc) as e:
            triple.remove_edges_from([(2, 1), item, (3, 3)])
        assert str(e.value) == text
        assert not triple.has_edge(2, 1) and triple.has_edge(3, 3)


class TestRemoveNode:
    def test_node_without_edges_moves_nodes_seq_only(self, triple):
        before = counters(triple)
        triple.remove_node(4)
        assert counters(triple) == (before[0] + 1, before[1]) and not triple.has_node(4)

    def test_self_loop_and_both_directions_go(self, triple, hooks):
        G = triple
        G.adjacency()  # every edge has a live dict now
        kd12, kd21 = G.get_edge_data(1, 2), G.get_edge_data(2, 1)
        before = counters(G)
        G.remove_node(3)
        assert counters(G) == (before[0] + 1, before[1] + 1)
        G.remove_node(1)
        assert stored(hooks, G) == [] and list(G.adj) == [2, 4]
        assert hooks.multidigraph_state(G)["mirror_records"] == []
        # Detached key dictionaries keep their contents.
        assert list(kd12) == [0, 1, 2] and list(kd21) == [0]
        assert mirrors(hooks, G)["keydict_pairs"] == 0

    def test_absent_node_raises(self, triple):
        before = counters(triple)
        with pytest.raises(RodozezUError) as e:
            triple.remove_node("z")
        assert str(e.value) == "The node 'z' is not in the graph."
        assert counters(triple) == before

    @pytest.mark.parametrize("bulk", [False, True])
    def test_node_dicts_follow_their_nodes_through_removal_and_compaction(self, hooks, bulk):
        G = MultiDiGraph()
        for n in range(10):
            G.add_node(n, tag=n)
        doomed = [0, 2, 4, 5, 6, 8, 1]
        if bulk:
            G.remove_nodes_from(doomed)
        else:
            for n in doomed:
                G.remove_node(n)
        G.add_node("new")
        G.add_node(3, more=1)
        G._qvx_sync_attrs_to_inner()
        assert list(hooks.multidigraph_state(G)["node_attrs"].values()) == [
            {"tag": 3, "more": 1}, {"tag": 7}, {"tag": 9}, {}]

    @pytest.mark.parametrize("bulk", [False, True])
    def test_a_compaction_keeps_no_edge_dict_past_its_edge(self, hooks, bulk):
        # The keyed mirrors are renamed into fresh maps when the slots are renumbered; the old maps
        # must be let go, or an edge dict outlives its edge.
        import gc
        import weakref

        class Value:
            pass

        G = MultiDiGraph()
        G.add_edges_from([(n, n + 1) for n in range(9)] + [(8, 9)])
        v = Value()
        G.adj[8][9][1]["v"] = v
        seen = weakref.ref(v)
        del v
        doomed = [0, 1, 2, 3, 4, 5]
        if bulk:
            G.remove_nodes_from(doomed)
        else:
            for n in doomed:
                G.remove_node(n)
        assert ("8", "9", 1) in hooks.multidigraph_state(G)["mirror_records"]
        assert G[8][9][1]["v"] is seen()
        G.remove_edge(8, 9, 1)
        gc.collect()
        assert seen() is None
        assert stored(hooks, G) == [("6", "7", 0), ("7", "8", 0), ("8", "9", 0)]


class TestRemoveNodesFrom:
    def test_repeats_and_absent_nodes_are_skipped(self, triple):
        before = counters(triple)
        triple.remove_nodes_from([4, 4, "z"])
        assert counters(triple) == (before[0] + 1, before[1]) and not triple.has_node(4)

    def test_empty_list_moves_nodes_seq_only(self, triple):
        before = counters(triple)
        triple.remove_nodes_from([])
        assert counters(triple) == (before[0] + 1, before[1])

    def test_failing_iteration_raises_before_any_change(self, triple, hooks):
        def nodes():
            yield 1
            yield 2
            raise ValueError("stop")

        edges, before = stored(hooks, triple), counters(triple)
        with pytest.raises(ValueError, match="stop"):
            triple.remove_nodes_from(nodes())
        assert stored(hooks, triple) == edges and triple.has_node(1) and counters(triple) == before

    @staticmethod
    def build(n):
        G = MultiDiGraph()
        for i in range(n):
            G.add_edge(i, (i + 1) % n, key=f"k{i}", w=i)
            G.add_edge((i + 1) % n, i, w=-i)
            G.add_edge(i, i)
        G.add_edge(0, 1.0)  # a row display object of its own
        G.adjacency()  # live dicts for every edge
        return G

    @pytest.mark.parametrize("doomed", [[0, 1, 2, 3, 4, 5, 6, 7], [3], [2, 5], [0, 1], list(range(8))[::-1]])
    def test_bulk_equals_one_by_one(self, hooks, doomed):
        bulk, single = self.build(8), self.build(8)
        bulk.remove_nodes_from(doomed)
        for n in doomed:
            single.remove_node(n)
        assert hooks.multidigraph_state(bulk)["stored"] == hooks.multidigraph_state(single)["stored"]
        assert mirrors(hooks, bulk) == mirrors(hooks, single)
        assert sorted(hooks.multidigraph_state(bulk)["mirror_records"]) == sorted(
            hooks.multidigraph_state(single)["mirror_records"])
        assert bulk.adj == single.adj and bulk.pred == single.pred
        assert list(bulk.adj) == [n for n in range(8) if n not in doomed]

    def test_survivors_keep_row_order(self):
        G = MultiDiGraph()
        for v in (5, 1, 4, 2, 3):
            G.add_edge(0, v)
            G.add_edge(v, 0)
        G.remove_nodes_from([1, 2])
        assert list(G.adj[0]) == [5, 4, 3] and list(G.pred[0]) == [5, 4, 3]


class TestClear:
    def test_clear_edges_keeps_nodes_and_node_dicts(self, triple, hooks):
        G = triple
        G.add_node(1, colour="red")
        kd = G.get_edge_data(1, 2)
        before = counters(G)
        G.clear_edges()
        assert counters(G) == (before[0], before[1] + 1)
        assert G.number_of_edges() == 0 and list(G.adj) == [1, 2, 3, 4]
        assert hooks.multidigraph_state(G)["node_attrs"]["1"] == {"colour": "red"}
        assert list(kd) == [0, 1, 2] and mirrors(hooks, G)["keydict_pairs"] == 0
        G.add_edge(1, 2)
        assert G.get_edge_data(1, 2) == {0: {}}

    def test_clear_on_an_empty_graph_moves_both_counters(self):
        G = MultiDiGraph()
        G.clear()
        assert counters(G) == (1, 1)

    def test_clear_replaces_the_graph_dict_and_keeps_records(self, triple, hooks):
        G = triple
        G.graph["name"] = "g"
        old = G.graph
        records = len(G.decision_records())
        G.clear()
        assert old == {"name": "g"} and G.graph == {} and G.graph is not old
        assert len(G.decision_records()) == records
        assert G.number_of_nodes() == 0 and stored(hooks, G) == []
        st = mirrors(hooks, G)
        assert all(v == 0 for v in st.values()), st
        G.add_edge(1, 2)
        assert G.get_edge_data(1, 2) == {0: {}}
