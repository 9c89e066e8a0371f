"""MultiGraph removal: remove_edge (keyed and keyless), remove_edges_from, remove_node,
remove_nodes_from (both purge roads), clear_edges and clear, with the counters, key dictionaries,
keyed mirrors and store kept in step."""

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


def counters(G):
    return G.nodes_seq, G.edges_seq


def stored(hooks, G):
    return [(u, v, k) for u, v, k, _ in hooks.multigraph_state(G)["stored"]]


@pytest.fixture
def triple():
    """Nodes 1 and 2 with keys 0, 1, 2, a node 3 with a self-loop and an isolated node 4."""
    G = MultiGraph()
    for w in (1, 2, 3):
        G.add_edge(1, 2, w=w)
    G.add_edge(3, 3)
    G.add_node(4)
    return G


class TestRemoveEdge:
    def test_keyless_removes_the_last_key_then_keyed_the_rest(self, triple):
        G = triple
        kd = G.get_edge_data(1, 2)
        before = counters(G)
        G.remove_edge(1, 2)
        assert list(kd) == [0, 1]
        G.remove_edge(2, 1)
        assert list(kd) == [0]
        assert counters(G) == (before[0], before[1] + 2)
        G.remove_edge(1, 2, 0)
        assert kd == {} and not G.has_edge(1, 2) and G.number_of_edges(1, 2) == 0
        assert not G.has_live_edge_key_view("int:1", "int:2")
        assert G.get_edge_data(1, 2) is None

    def test_keyed_removal_keeps_the_other_keys_in_the_same_keydict(self, triple):
        kd = triple.get_edge_data(1, 2)
        live2 = kd[2]
        triple.remove_edge(1, 2, key=1)
        assert triple.get_edge_data(2, 1) is kd
        assert list(kd) == [0, 2] and kd[2] is live2 and triple.get_edge_data(1, 2, 2) is live2

    @pytest.mark.parametrize(
        "u, v, key, text",
        [
            (1, 3, None, "The edge 1-3 is not in the graph"),
            (1, 2, 7, "The edge 1-2 is not in the graph"),
            (1, 9, None, "The edge 1-9 is not in the graph"),
            ("a", "b", None, "The edge 'a'-'b' is not in the graph"),
        ],
    )
    def test_missing_edge_raises_and_changes_nothing(self, triple, hooks, u, v, key, text):
        G = triple
        before, edges = counters(G), stored(hooks, G)
        with pytest.raises(RodozezUError) as e:
            G.remove_edge(u, v, key)
        assert str(e.value) == text
        assert counters(G) == before and stored(hooks, G) == edges

    def test_self_loop_and_display_keys(self, hooks):
        G = MultiGraph()
        assert G.add_edge("a", "a", key="x") == "x"
        G.add_edge("a", "a", key=("t", 1))
        G.remove_edge("a", "a", "x")
        assert G.has_edge("a", "a", ("t", 1)) and not G.has_edge("a", "a", "x")
        G.remove_edge("a", "a")
        assert G.number_of_edges() == 0
        state = hooks.multigraph_state(G)
        assert (state["edge_py_keys"], state["edge_py_attrs"]) == (0, 0)

    def test_last_key_of_a_pair_drops_its_mirrors_and_row_overrides(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(True, 3, key="k")  # the row of 3 shows True for node 1
        G.add_edge(1, 3)
        G.get_edge_data(1, 3, 1)["w"] = 1
        assert hooks.multigraph_state(G)["adj_py_keys"] == 1
        G.remove_edge(1, 3, "k")
        assert hooks.multigraph_state(G)["adj_py_keys"] == 1
        G.remove_edge(1, 3)
        state = hooks.multigraph_state(G)
        assert (state["adj_py_keys"], state["edge_py_keys"], state["edge_py_attrs"]) == (0, 0, 0)

    def test_a_raising_key_repr_propagates_before_anything_changes(self, triple, hooks):
        class Key:
            def __hash__(self):
                return 1

            def __repr__(self):
                raise ValueError("no repr")

        before, edges = counters(triple), stored(hooks, triple)
        with pytest.raises(ValueError, match="no repr"):
            triple.remove_edge(1, 2, Key())
        assert counters(triple) == before and stored(hooks, triple) == edges


class TestRemoveEdgesFrom:
    def test_skips_items_naming_no_edge(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(5, 6, key=3)
        before = counters(G)
        G.remove_edges_from([(1, 2), (3, 4, 9), (5, 6, 0, {"w": 1})])
        assert counters(G) == (before[0], before[1] + 2)
        assert stored(hooks, G) == [("5", "6", 3)]

    @pytest.mark.parametrize("ebunch", [[], [(7, 8)], [(1, 2, None)]])
    def test_nothing_removed_still_moves_edges_seq_once(self, ebunch):
        G = MultiGraph()
        G.add_edge(1, 2)
        before = counters(G)
        G.remove_edges_from(ebunch)
        assert counters(G) == (before[0], before[1] + 1) and G.number_of_edges() == 1

    def test_a_none_key_matches_only_a_none_key(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(1, 2, key=None)  # keyless: key 1
        G.add_edge(1, 2, key="n")
        G.remove_edges_from([(1, 2, None)])
        assert G.number_of_edges(1, 2) == 3

    @pytest.mark.parametrize(
        "item, exc, text",
        [([1, 2], TypeError, "each edge must be a tuple"), ((1,), IndexError, "tuple index out of range")],
    )
    def test_malformed_items_raise_and_keep_earlier_removals(self, item, exc, text):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(3, 4)
        before = counters(G)
        with pytest.raises(exc, match=text):
            G.remove_edges_from([(1, 2), item, (3, 4)])
        assert not G.has_edge(1, 2) and G.has_edge(3, 4)
        assert G.edges_seq == before[1] + 2

    def test_an_items_removal_error_is_dropped_and_the_call_goes_on(self, triple, hooks):
        """A key whose repr raises names no edge this call can find: the item is skipped like a
        missing key, while remove_edge raises it."""

        class Key:
            def __hash__(self):
                return 1

            def __repr__(self):
                raise ValueError("no repr")

        with pytest.raises(ValueError, match="no repr"):
            triple.remove_edge(1, 2, Key())
        triple.remove_edges_from([(3, 3), (1, 2, Key()), (1, 2)])
        assert stored(hooks, triple) == [("1", "2", k) for k in (0, 1)]

    @pytest.mark.parametrize("remover", ["remove_edge", "remove_edges_from"])
    def test_a_failing_keydict_purge_still_invalidates_the_slot_cache(self, hooks, remover):
        """The pair keeps a key; taking the removed key out of its registered keydict raises (the key's
        equality fails): remove_edge raises it, remove_edges_from drops it as the item's. Taken out
        before the store changes, it refuses the removal: the edge and its cached dict stay."""

        class Key:
            def __init__(self, h):
                self.h = h

            def __hash__(self):
                return self.h

            def __eq__(self, other):
                if other is not self:
                    raise ArithmeticError("eq")
                return True

            def __repr__(self):
                return "Key"

        G = MultiGraph()
        G.add_edge(1, 2, key=0)
        G.add_edge(1, 2, key=1)
        d0 = G.get_edge_data(1, 2, 0)
        assert G.get_edge_data(1, 2, 0) is d0  # served from the slot cache
        kd = G.get_edge_data(1, 2)
        before = G.edges_seq
        # The keydict holds, in place of key 0, a foreign key with its hash whose equality raises.
        dict.__delitem__(kd, 0)
        dict.__setitem__(kd, Key(hash(0)), {})
        if remover == "remove_edge":
            with pytest.raises(ArithmeticError):
                G.remove_edge(1, 2, 0)
        else:
            G.remove_edges_from([(1, 2, 0)])
        if remover == "remove_edges_from":
            assert G.edges_seq > before  # it moves once at the end whatever happens
        assert G.get_edge_data(1, 2, 0) is d0 and G.has_edge(1, 2, 0) and G.has_edge(1, 2, 1)


class TestRemoveNode:
    def test_missing_node(self, triple):
        before = counters(triple)
        for n, text in [(9, "The node 9 is not in the graph."), ([1], "The node [1] is not in the graph.")]:
            with pytest.raises(RodozezUError) as e:
                triple.remove_node(n)
            assert str(e.value) == text
        assert counters(triple) == before

    @pytest.mark.parametrize("node, edges_moved", [(4, 0), (3, 1), (1, 1)])
    def test_counters(self, triple, node, edges_moved):
        before = counters(triple)
        triple.remove_node(node)
        assert counters(triple) == (before[0] + 1, before[1] + edges_moved)

    def test_detaches_key_dictionaries_and_leaves_the_mirrors_clean(self, triple, hooks):
        G = triple
        kd = G.get_edge_data(1, 2)
        G.get_edge_data(3, 3, 0)["w"] = 1
        mirror = G._qvx_node_key_dict()
        G.remove_node(1)
        assert list(mirror) == [2, 3, 4]
        assert not G.has_live_edge_key_view("1", "2")
        state = hooks.multigraph_state(G)
        assert state["keydict_pairs"] == 0 and state["edge_py_attrs"] == 1
        assert stored(hooks, G) == [("3", "3", 0)]

    @pytest.mark.parametrize(
        "doomed, survivors",
        [(["a"], [{"size": 1}, {}, {}, {}]), (["a", "b"], [{}, {}, {}]), (["b", "a"], [{}, {}, {}])],
    )
    def test_a_freed_slot_does_not_keep_the_old_node_dict(self, hooks, doomed, survivors):
        """The store hands a removed node's slot to the next node: the live node dict kept for that
        slot must go with the old node, or a sync would write it into the new one."""
        G = MultiGraph()
        G.add_node("a", color="red")
        G.add_node("b", size=1)
        G.add_node("z")
        if len(doomed) == 1:
            G.remove_node(doomed[0])
        else:
            G.remove_nodes_from(doomed)
        G.add_node("c")
        G.add_node("d")
        G._qvx_sync_attrs_to_inner()
        state = hooks.multigraph_state(G)
        assert list(state["node_attrs"].values()) == survivors
        assert state["node_dicts"] == 2 - len(doomed)  # "z" never had one


class TestRemoveNodesFrom:
    def test_first_occurrence_once_and_absent_or_unhashable_items_skipped(self, triple):
        before = counters(triple)
        triple.remove_nodes_from([1, "x", [1], 1])
        assert list(triple._qvx_node_key_dict()) == [2, 3, 4]
        assert counters(triple) == (before[0] + 1, before[1] + 1)

    def test_empty_moves_nodes_seq_only(self, triple):
        before = counters(triple)
        triple.remove_nodes_from([])
        assert counters(triple) == (before[0] + 1, before[1])

    def test_a_failing_item_changes_nothing(self, triple, hooks):
        class Bad:
            def __repr__(self):
                raise ValueError("bad")

            def __hash__(self):
                return 1

        before, edges = counters(triple), stored(hooks, triple)
        with pytest.raises(ValueError):
            triple.remove_nodes_from([1, Bad()])
        assert counters(triple) == before and stored(hooks, triple) == edges

    @pytest.mark.parametrize("doomed", [[0], [0, 5], list(range(0, 20, 3)), list(range(12))])
    def test_both_purge_roads_leave_only_the_survivors(self, hooks, doomed):
        """One doomed node of 20 walks its rows; many scan the mirrors."""
        G = MultiGraph()
        for i in range(20):
            G.add_edge(i, (i + 1) % 20, key=f"k{i}")
            G.add_edge(i, (i + 7) % 20)
        for u, v, k in [(i, (i + 1) % 20, f"k{i}") for i in range(20)]:
            G.get_edge_data(u, v, k)["w"] = u
        G.get_edge_data(3, 4)
        G.remove_nodes_from(doomed)
        alive = set(range(20)) - set(doomed)
        expected = sum(1 for i in range(20) if {i, (i + 1) % 20} <= alive) + sum(
            1 for i in range(20) if {i, (i + 7) % 20} <= alive
        )
        state = hooks.multigraph_state(G)
        assert G.number_of_edges() == expected
        # No keyed-mirror record names a removed node; the ring edges keep their live dicts.
        assert {(a, b) for a, b, _ in state["mirror_records"]} <= {(str(u), str(v)) for u in alive for v in alive}
        assert state["edge_py_attrs"] == sum(1 for i in range(20) if {i, (i + 1) % 20} <= alive)
        for u, v, k in [(i, (i + 1) % 20, f"k{i}") for i in range(20) if {i, (i + 1) % 20} <= alive]:
            assert G.get_edge_data(u, v, k) == {"w": u}

    def test_store_removal_counts_by_edge_loss(self):
        G = MultiGraph()
        G.add_nodes_from([1, 2, 3])
        before = counters(G)
        G.remove_nodes_from([1, 2])
        assert counters(G) == (before[0] + 1, before[1])


class TestClear:
    def test_clear_edges_keeps_nodes_and_detaches(self, triple, hooks):
        G = triple
        G.add_node(1, c=1)
        kd = G.get_edge_data(1, 2)
        d0 = kd[0]
        before = counters(G)
        G.clear_edges()
        assert counters(G) == (before[0], before[1] + 1)
        assert G.number_of_edges() == 0 and list(G._qvx_node_key_dict()) == [1, 2, 3, 4]
        assert not G.has_live_edge_key_view("1", "2") and G.get_edge_data(1, 2) is None
        G.add_edge(1, 2)
        assert G.get_edge_data(1, 2, 0) == {} and G.get_edge_data(1, 2, 0) is not d0
        assert hooks.multigraph_state(G)["edge_py_attrs"] == 1

    def test_clear_keeps_mode_records_and_remap_flag(self, triple):
        G = triple
        G.graph["name"] = "g"
        G.add_edge(7, 8, key="x")  # a display key that is not its internal key
        records = len(G.decision_records())
        old_graph, mirror = G.graph, G._qvx_node_key_dict()
        before = counters(G)
        G.clear()
        assert counters(G) == (before[0] + 1, before[1] + 1)
        assert old_graph == {"name": "g"} and G.graph == {} and G.graph is not old_graph
        assert mirror == {} and G._qvx_node_key_dict() is mirror
        assert len(G.decision_records()) == records
        assert G.number_of_nodes() == 0 and G._qvx_revision() == 0
        # The remap flag stays: a keyless edge after clear is still keyed by the public rule.
        assert G.add_edge(1, 2) == 0 and G.add_edge(1, 2) == 1


class TestTraversalAfterChanges:
    """Native traversals read the store's revision-stamped adjacency: every removal, reordering and
    clear must leave them reading the current graph."""

    def test_clear_restarts_the_revision_without_reviving_old_rows(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(1, 3)
        assert _qvx.bfs_edges(G, 1) == [(1, 2), (1, 3)]
        r = G._qvx_revision()
        G.clear()
        G.add_edge(1, 4)
        G.add_edge(1, 5)
        assert G._qvx_revision() == r  # the same revision number, another graph
        assert _qvx.bfs_edges(G, 1) == [(1, 4), (1, 5)]

    @pytest.mark.parametrize(
        "change, expected",
        [
            (lambda G: G.remove_edge(1, 2), [(1, 3), (3, 4)]),
            (lambda G: G.remove_node(3), [(1, 2)]),
            (lambda G: G.remove_nodes_from([2, 4]), [(1, 3)]),
            (lambda G: G.clear_edges(), []),
            (lambda G: G._qvx_set_row_orders([(1, [3, 2])]), [(1, 3), (1, 2), (3, 4)]),
        ],
    )
    def test_traversal_sees_each_change(self, change, expected):
        G = MultiGraph()
        for u, v in [(1, 2), (1, 3), (3, 4)]:
            G.add_edge(u, v)
        assert _qvx.bfs_edges(G, 1) == [(1, 2), (1, 3), (3, 4)]
        change(G)
        assert _qvx.bfs_edges(G, 1) == expected
