"""The edge emitters of DiGraph (whole graph and node bunches, bare, with live dicts, with one value per
edge), their caches, the DAG snapshot, the row dicts and snapshots, and the adjacency-list lines. Orders
are checked against a model kept in the interpreter's own dicts, fed with the same additions."""

import gc
import weakref

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx

DiGraph = _qvx.DiGraph
Graph = _qvx.Graph


class Model:
    """Node order and both row orders as the interpreter's dicts keep them."""

    def __init__(self):
        self.succ = {}
        self.pred = {}

    def node(self, n):
        self.succ.setdefault(n, {})
        self.pred.setdefault(n, {})

    def edge(self, u, v):
        self.node(u)
        self.node(v)
        self.succ[u][v] = None
        self.pred[v][u] = None

    def out_edges(self):
        return [(u, v) for u in self.succ for v in self.succ[u]]

    def in_edges(self):
        return [(s, t) for t in self.pred for s in self.pred[t]]

    def reverse_edges(self):
        return [(t, s) for t in self.pred for s in self.pred[t]]


def build(edges=(), nodes=()):
    D, M = DiGraph(), Model()
    for n in nodes:
        D.add_node(n)
        M.node(n)
    for e in edges:
        D.add_edge(e[0], e[1], **(e[2] if len(e) > 2 else {}))
        M.edge(e[0], e[1])
    return D, M


SHAPES = {
    "triangle": ([(3, 1), (1, 3), (1, 2)], [1, 2, 3]),
    "empty": ([], []),
    "isolated": ([("a", "b")], ["z", "y"]),
    "selfloop": ([(1, 1), (2, 1), (1, 2)], []),
    "fan_in": ([("a", "v"), ("c", "v"), ("b", "v"), ("v", "a")], []),
    "wide": ([(i % 7, (i * 3) % 11) for i in range(60)], []),
}


@pytest.fixture(params=sorted(SHAPES))
def shaped(request):
    edges, nodes = SHAPES[request.param]
    return build([(u, v, {"w": i}) for i, (u, v) in enumerate(edges)], nodes)


def weights(D, pairs):
    return [D[u][v].get("w") for u, v in pairs]


class TestWholeGraphOrders:
    def test_acceptance_orders(self):
        D, _ = build([(3, 1), (1, 3), (1, 2)], [1, 2, 3])
        assert D._native_edges_no_data() == [(1, 3), (1, 2), (3, 1)]
        assert D._native_in_edges_no_data() == [(3, 1), (1, 2), (1, 3)]
        assert D._native_reverse_edges_no_data() == [(1, 3), (2, 1), (3, 1)]

    def test_against_model(self, shaped):
        D, M = shaped
        assert D._native_edges_no_data() == M.out_edges()
        assert D._native_in_edges_no_data() == M.in_edges()
        assert D._native_reverse_edges_no_data() == M.reverse_edges()
        out = D._native_edges_with_data()
        assert [(u, v) for u, v, _ in out] == M.out_edges()
        assert all(d is D[u][v] for u, v, d in out)
        ins = D._native_in_edges_with_data()
        assert [(s, t) for s, t, _ in ins] == M.in_edges()
        assert all(d is D[s][t] for s, t, d in ins)

    def test_data_key_values(self, shaped):
        D, M = shaped
        marker = object()
        got = D._native_edges_data_key("w", marker)
        assert [(u, v) for u, v, _ in got] == M.out_edges()
        assert [x for _, _, x in got] == weights(D, M.out_edges())
        got_in = D._native_in_edges_data_key("w", marker)
        assert [(s, t) for s, t, _ in got_in] == M.in_edges()
        assert [x for _, _, x in got_in] == weights(D, M.in_edges())
        missing = D._native_edges_data_key("nope", marker)
        assert all(x is marker for _, _, x in missing)

    def test_node_objects_are_display_objects(self):
        D, _ = build([(1.0, "a"), ("a", 1)])
        out = D._native_edges_no_data()
        assert type(out[0][0]) is float
        # Every tuple shows one node by the same object.
        assert out[0][0] is D._native_node_keys()[0]

    def test_removal_holes_keep_orders(self):
        D, M = build([(1, 2), (2, 3), (3, 1), (4, 2), (2, 4)])
        if not hasattr(D, "remove_node"):
            pytest.skip("DiGraph removal is not built yet")
        D.remove_node(3)
        M = Model()
        for u, v in [(1, 2), (4, 2), (2, 4)]:
            M.edge(u, v)
        assert D._native_edges_no_data() == M.out_edges()
        assert D._native_in_edges_no_data() == M.in_edges()
        assert D._native_edges_data_key("w", 0) == [(u, v, 0) for u, v in M.out_edges()]


class TestRowOverrides:
    """A row cell shows the object its edge was added with when it differs from the node's own."""

    @pytest.fixture
    def overridden(self):
        D = DiGraph()
        D.add_node(1)
        D.add_node(2)
        D.add_edge(2, 1.0)  # 2's successor row shows 1.0
        D.add_edge(1, 2)
        return D

    def test_whole_graph_forms_show_cells(self, overridden):
        D = overridden
        assert D._native_has_succ_py_keys() and not D._native_has_pred_py_keys()
        out = D._native_edges_no_data()
        assert out == [(1, 2), (2, 1)]
        assert type(out[1][1]) is float and type(out[0][0]) is int
        assert [type(v) for _, v, _ in D._native_edges_with_data()] == [int, float]
        assert [type(v) for _, v, _ in D._native_edges_data_key("w", None)] == [int, float]
        assert D._native_adjacency_keys() == [(1, [2]), (2, [1])]
        assert type(D._native_adjacency_keys()[1][1][0]) is float
        assert [type(k) for k in D._native_adjacency_dict()[2]] == [float]
        assert D._native_generate_adjlist_lines(" ") == ["1 2", "2 1.0"]
        assert D._native_adjlist_canonical_body_safe() is False

    def test_subset_and_stream_forms_decline_for_their_side(self, overridden):
        D = overridden
        assert D._native_guarded_edge_stream_iter() is None
        for name in ("_native_out_edges_nbunch_no_data", "_native_out_edges_nbunch_data"):
            assert getattr(D, name)([1, 2]) is None
        assert D._native_out_edges_nbunch_data_key([1, 2], "w", None) is None
        # The predecessor side holds no cell of its own.
        assert D._native_in_edges_nbunch_no_data([1]) == [(2, 1)]

    def test_consumed_nbunch_only_when_answering(self, overridden):
        it = iter([1, 2])
        assert overridden._native_out_edges_nbunch_no_data(it) is None
        assert list(it) == [1, 2]


class TestPredecessorOverrides:
    @pytest.fixture
    def overridden(self):
        D = DiGraph()
        D.add_node(1)
        D.add_edge(1.0, 2)  # 2's predecessor row shows 1.0
        D.add_edge(2, 3)
        return D

    def test_in_side_forms_show_cells(self, overridden):
        D = overridden
        assert D._native_has_pred_py_keys() and not D._native_has_succ_py_keys()
        ins = D._native_in_edges_no_data()
        assert ins == [(1, 2), (2, 3)] and type(ins[0][0]) is float
        rev = D._native_reverse_edges_no_data()
        assert rev == [(2, 1), (3, 2)] and type(rev[0][1]) is float
        assert type(D._native_in_edges_with_data()[0][0]) is float
        assert type(D._native_in_edges_data_key("w", None)[0][0]) is float
        assert type(D._native_predecessor_keys_bulk()[1][1][0]) is float
        order, groups = D._native_dag_topo_pred_data_key("w", None)
        assert order == [1, 2, 3] and type(groups[1][0][0]) is float
        # The successor rows show the node's own object.
        assert type(D._native_edges_no_data()[0][0]) is int

    def test_in_bunch_forms_decline(self, overridden):
        D = overridden
        assert D._native_in_edges_nbunch_no_data([2]) is None
        assert D._native_in_edges_nbunch_data([2]) is None
        assert D._native_in_edges_nbunch_data_key([2], "w", None) is None
        assert D._native_out_edges_nbunch_no_data([1]) == [(1, 2)]


class TestIteratorErrors:
    @staticmethod
    def failing():
        yield 1
        raise ValueError("stop here")

    @pytest.mark.parametrize(
        "name, extra",
        [
            ("_nbunch_present", ()),
            ("_native_out_edges_nbunch_no_data", ()),
            ("_native_in_edges_nbunch_data", ()),
            ("_native_out_edges_nbunch_data_key", ("w", None)),
            ("_native_in_edges_nbunch_data_key", (0, None)),
        ],
    )
    def test_errors_of_the_iterator_are_raised(self, name, extra):
        D, _ = build([(1, 2)])
        with pytest.raises(ValueError, match="stop here"):
            getattr(D, name)(self.failing(), *extra)
        assert D._native_edges_no_data() == [(1, 2)]

    def test_mutation_from_inside_the_walk_is_refused(self):
        D, _ = build([(1, 2)])

        def sneaky():
            yield 1
            D.add_edge(5, 6)

        with pytest.raises(RuntimeError, match="Already"):
            D._native_out_edges_nbunch_data(sneaky())
        assert D._native_edges_no_data() == [(1, 2)]


class TestWithDataCache:
    def test_repeated_calls_share_tuples(self):
        D, _ = build([(1, 2), (2, 3)])
        a, b = D._native_edges_with_data(), D._native_edges_with_data()
        assert a is not b and a == b
        assert all(x is y for x, y in zip(a, b))
        assert all(t[2] is D[t[0]][t[1]] for t in a)
        D.add_edge(3, 1)
        c = D._native_edges_with_data()
        assert len(c) == 3 and not any(x is y for x, y in zip(a, c))

    def test_marks_mirror_dirty(self):
        D, _ = build([(1, 2)])
        D._qvx_sync_edge_attrs_to_inner()
        assert D._qvx_edge_dirty_state() == "clean"
        D._native_in_edges_with_data()
        assert D._qvx_edge_dirty_state() != "clean"

    def test_collector_sees_cached_tuples(self):
        D, _ = build([(1, 2)])
        D[1][2]["me"] = D
        D._native_edges_with_data()
        ref = weakref.ref(D)
        del D
        gc.collect()
        assert ref() is None


class TestDataKeyCache:
    def test_repeat_shares_tuples_and_key_text(self):
        D, _ = build([(1, 2, {"w": 1}), (2, 3)])
        D._qvx_sync_edge_attrs_to_inner()
        a = D._native_edges_data_key("w", None)
        b = D._native_edges_data_key("".join(["w"]), None)
        assert a == [(1, 2, 1), (2, 3, None)]
        assert all(x is y for x, y in zip(a, b))

    def test_distinct_equal_defaults_rebuild(self):
        D, _ = build([(1, 2), (2, 3, {"w": 4})])
        d1, d2 = float("1.5"), float("1.5")
        a = D._native_edges_data_key("w", d1)
        b = D._native_edges_data_key("w", d2)
        assert a[0][2] is d1 and b[0][2] is d2
        assert a[1] is not b[1]

    @pytest.mark.parametrize("side", ["_native_edges_data_key", "_native_in_edges_data_key"])
    def test_edits_after_a_clean_call_are_seen(self, side):
        D, _ = build([(1, 2, {"w": 1}), (2, 3, {"w": 2})])
        D._qvx_sync_edge_attrs_to_inner()
        first = getattr(D, side)("w", None)
        assert getattr(D, side)("w", None)[0] is first[0]
        d = D[1][2]
        d["w"] = 10
        assert sorted(x for _, _, x in getattr(D, side)("w", None)) == [2, 10]
        d["w"] = 11  # the same dict, written again after the call
        assert sorted(x for _, _, x in getattr(D, side)("w", None)) == [2, 11]
        D[2][3]["w"] = 20
        assert sorted(x for _, _, x in getattr(D, side)("w", None)) == [11, 20]
        D.add_edge(3, 1, w=30)
        assert sorted(x for _, _, x in getattr(D, side)("w", None)) == [11, 20, 30]

    def test_after_a_sync_the_cache_serves_the_new_values(self):
        D, _ = build([(1, 2, {"w": 1})])
        D._qvx_sync_edge_attrs_to_inner()
        D._native_edges_data_key("w", None)
        D._qvx_edge_attr_dict_fast(1, 2)["w"] = 5
        D._qvx_sync_edge_attrs_to_inner()
        a = D._native_edges_data_key("w", None)
        assert a == [(1, 2, 5)] and D._native_edges_data_key("w", None)[0][2] == 5

    def test_nested_mapping_is_the_live_value_and_marks_dirty(self):
        D, _ = build([(1, 2, {"meta": {"a": 1}})])
        D._qvx_sync_edge_attrs_to_inner()
        assert D._qvx_edge_dirty_state() == "clean"
        value = D._native_edges_data_key("meta", None)[0][2]
        # Edits through the nested map must be pushed to the store.
        assert D._qvx_edge_dirty_state() != "clean"
        assert value is D[1][2]["meta"]
        value["a"] = 2
        assert D._native_edges_data_key("meta", None)[0][2] == {"a": 2}
        assert D._native_in_edges_data_key("meta", None)[0][2] is value

    def test_non_str_key_reads_live_dicts_only(self):
        D, _ = build([(1, 2), (2, 3)])
        D[1][2][7] = "seven"
        assert D._native_edges_data_key(7, "d") == [(1, 2, "seven"), (2, 3, "d")]
        assert D._native_edges_data_key([], "d") == [(1, 2, "d"), (2, 3, "d")]
        assert D._native_in_edges_data_key(7, "d") == [(1, 2, "seven"), (2, 3, "d")]

    def test_failed_lookup_in_in_edges_raises(self):
        class Bad(str):
            def __hash__(self):
                return hash("w")

            def __eq__(self, other):
                raise ValueError("no")

        D, _ = build([(1, 2, {"w": 1})])
        D[1][2]  # the live dict now holds the key "w"
        with pytest.raises(ValueError):
            D._native_in_edges_data_key(Bad("w"), None)
        # Out-edges give the default for a lookup that fails.
        assert D._native_edges_data_key(Bad("w"), 0) == [(1, 2, 0)]

    def test_collector_sees_default(self):
        D, _ = build([(1, 2)])
        D._qvx_sync_edge_attrs_to_inner()
        holder = [D]
        D._native_edges_data_key("w", holder)
        D._native_in_edges_data_key("w", holder)
        ref = weakref.ref(D)
        del D, holder
        gc.collect()
        assert ref() is None


class TestNodeBunches:
    @pytest.fixture
    def g(self):
        return build([(1, "a", {"w": 1}), (1, "b", {"w": 2}), ("a", 1, {"w": 3}), ("b", "b")])[0]

    def test_dedup_by_canonical_key_with_callers_object(self, g):
        out = g._native_out_edges_nbunch_no_data([1, 1.0, True, "zz", "a"])
        assert out == [(1, "a"), (1, "b"), ("a", 1)]
        first = g._native_out_edges_nbunch_no_data([1.0])
        assert [type(u) for u, _ in first] == [float, float]
        assert g._native_in_edges_nbunch_no_data(["b"]) == [(1, "b"), ("b", "b")]

    def test_data_forms_hand_out_live_dicts(self, g):
        g._qvx_sync_edge_attrs_to_inner()
        out = g._native_out_edges_nbunch_data(["a", 1])
        assert [(u, v) for u, v, _ in out] == [("a", 1), (1, "a"), (1, "b")]
        assert all(d is g[u][v] for u, v, d in out)
        ins = g._native_in_edges_nbunch_data([1])
        assert ins == [("a", 1, g["a"][1])] and ins[0][2] is g["a"][1]
        assert g._qvx_edge_dirty_state() != "clean"

    @pytest.mark.parametrize(
        "name, nbunch, expected",
        [
            ("_native_out_edges_nbunch_data_key", [1], [(1, "a", 1), (1, "b", 2)]),
            ("_native_out_edges_nbunch_data_key", ["b", "b"], [("b", "b", None)]),
            ("_native_in_edges_nbunch_data_key", [1, "a"], [("a", 1, 3), (1, "a", 1)]),
            ("_native_in_edges_nbunch_data_key", [], []),
        ],
    )
    def test_data_key_forms(self, g, name, nbunch, expected):
        g._qvx_sync_edge_attrs_to_inner()
        assert getattr(g, name)(nbunch, "w", None) == expected
        assert getattr(g, name)(nbunch, "w", None) == expected

    def test_data_key_subset_reuses_and_fills_the_cache(self, g):
        g._qvx_sync_edge_attrs_to_inner()
        part = g._native_out_edges_nbunch_data_key([1], "w", None)
        whole = g._native_edges_data_key("w", None)
        assert whole == [(1, "a", 1), (1, "b", 2), ("a", 1, 3), ("b", "b", None)]
        assert part[0] is whole[0] and part[1] is whole[1]
        again = g._native_out_edges_nbunch_data_key([1], "w", None)
        assert again[0] is whole[0]

    def test_given_object_in_node_position(self, g):
        g._qvx_sync_edge_attrs_to_inner()
        out = g._native_out_edges_nbunch_data_key([1.0], "w", None)
        assert out == [(1, "a", 1), (1, "b", 2)] and all(type(u) is float for u, _, _ in out)
        text = "".join(["a"])
        same = g._native_out_edges_nbunch_data_key([text], "w", None)
        # The string form shows the stored object for an equal str.
        assert same[0][0] is g._native_node_keys()[1]
        assert g._native_out_edges_nbunch_no_data([text])[0][0] is text

    def test_non_str_key(self, g):
        g[1]["a"][5] = "five"
        assert g._native_out_edges_nbunch_data_key([1], 5, "d") == [(1, "a", "five"), (1, "b", "d")]
        with pytest.raises(TypeError):
            g._native_out_edges_nbunch_data_key([1], [], "d")

    @pytest.mark.parametrize(
        "name, extra",
        [
            ("_native_out_edges_nbunch_no_data", ()),
            ("_native_in_edges_nbunch_data", ()),
            ("_native_in_edges_nbunch_data_key", ("w", None)),
        ],
    )
    def test_bad_bunches(self, g, name, extra):
        with pytest.raises(TypeError, match=r"^Node \[1, 2\] in sequence nbunch is not a valid node\.$"):
            getattr(g, name)([1, [1, 2]], *extra)
        with pytest.raises(TypeError, match="not iterable"):
            getattr(g, name)(5, *extra)


class TestDagSnapshot:
    def test_acceptance(self):
        D, _ = build([("c", "a", {"weight": 2.5})], ["a", "b", "c"])
        assert D._native_dag_topo_pred_data_key("weight", None) == (["b", "c", "a"], [[], [], [("c", 2.5)]])

    def test_fifo_order_and_groups(self):
        D, M = build([("s", "c"), ("s", "b"), ("c", "t"), ("b", "t"), ("x", "t")], ["s"])
        order, groups = D._native_dag_topo_pred_data_key("w", 0)
        assert order == ["s", "x", "c", "b", "t"]
        assert groups[-1] == [(p, 0) for p in M.pred["t"]]

    @pytest.mark.parametrize("edges", [[(1, 1)], [(1, 2), (3, 4), (4, 5), (5, 3)]])
    def test_cycles(self, edges):
        D, _ = build(edges)
        with pytest.raises(rexc.RodozezUUnfeasible, match="^Graph contains a cycle or graph changed during iteration$"):
            D._native_dag_topo_pred_data_key("w", None)

    def test_live_dict_wins_and_modes(self):
        D, _ = build([(1, 2, {"w": 2.5}), (2, 3, {"w": 1})])
        assert D._native_dag_topo_pred_data_key("w", None)[1][1] == [(1, 2.5)]
        D[1][2]["w"] = 7
        del D[2][3]["w"]
        D[2][3][0] = "zero"
        assert D._native_dag_topo_pred_data_key("w", "d")[1] == [[], [(1, 7)], [(2, "d")]]
        assert D._native_dag_topo_pred_data_key(0, "d")[1] == [[], [(1, "d")], [(2, "zero")]]
        assert D._native_dag_topo_pred_data_key([], "d")[1] == [[], [(1, "d")], [(2, "d")]]

    def test_empty(self):
        assert DiGraph()._native_dag_topo_pred_data_key("w", None) == ([], [])


class TestRows:
    def test_predecessor_rows_keep_their_own_order(self):
        D, M = build([("a", "v"), ("c", "v"), ("b", "v")])
        assert dict(D._native_predecessor_keys_bulk()) == {n: list(M.pred[n]) for n in M.pred}
        assert list(D._native_predecessors_iter("v")) == ["a", "c", "b"]
        assert D._native_predecessor_row_dict("v") == {"a": {}, "c": {}, "b": {}}

    def test_row_dicts_are_cached_live_dicts(self):
        D, _ = build([(1, 2, {"w": 1})])
        row = D._native_successor_row_dict(1)
        assert row is D._native_adjacency_row_dict(1) and row[2] is D[1][2]
        assert D._native_predecessor_row_dict(2)[1] is D[1][2]
        assert D._native_adjacency_dict()[1][2] is D[1][2]

    @pytest.mark.parametrize(
        "name", ["_native_successor_row_dict", "_native_predecessor_row_dict", "_native_adjacency_row_dict"]
    )
    def test_row_dict_of_absent_node(self, name):
        D, _ = build([(1, 2)])
        with pytest.raises(KeyError) as err:
            getattr(D, name)("nope")
        assert err.value.args == ("nope",)

    def test_predecessors_iter_errors(self):
        D, _ = build([(1, 2)])
        with pytest.raises(rexc.RodozezUError, match=r"^The node 9 is not in the digraph\.$"):
            D._native_predecessors_iter(9)
        with pytest.raises(TypeError, match="unhashable"):
            D._native_predecessors_iter([1])
        it = D._native_predecessors_iter(2)
        D.add_edge(3, 2)
        with pytest.raises(RuntimeError):
            list(it)

    def test_edge_attr_dict_fast(self):
        D, _ = build([(1, 2, {"w": 1})])
        D._qvx_sync_edge_attrs_to_inner()
        assert D._qvx_edge_attr_dict_fast(2, 1) is None
        assert D._qvx_edge_attr_dict_fast(1, 9) is None
        assert D._qvx_edge_dirty_state() == "clean"
        d = D._qvx_edge_attr_dict_fast(1, 2)
        assert d == {"w": 1} and d is D._qvx_edge_attr_dict_fast(1, 2) and d is D[1][2]
        assert D._qvx_edge_dirty_state() != "clean"

    def test_adjacency_dict_against_model(self, shaped):
        D, M = shaped
        adj = D._native_adjacency_dict()
        assert {u: list(r) for u, r in adj.items()} == {u: list(r) for u, r in M.succ.items()}
        assert all(adj[u][v] is D[u][v] for u in adj for v in adj[u])
        assert D._native_adjacency_keys() == [(u, list(r)) for u, r in M.succ.items()]

    def test_nbunch_present(self):
        D, _ = build(nodes=[3])
        assert D._nbunch_present((3, 4, 3)) == [3, 3]
        assert D._nbunch_present([3, "x", 3, [1], "y"]) is None
        E, _ = build(nodes=[1])
        got = E._nbunch_present([1.0])
        assert got == [1.0] and type(got[0]) is float

    def test_node_keys_tuple_is_kept(self):
        D, _ = build(nodes=[1, 2])
        assert D._native_node_keys() is D._native_node_keys()
        D.add_node(3)
        assert D._native_node_keys() == (1, 2, 3)

    def test_adjlist_lines(self):
        D, _ = build([(1, 2), (1, 3)], [1, 2, 3, 4])
        assert D._native_generate_adjlist_lines(" ") == ["1 2 3", "2", "3", "4"]
        assert D._native_generate_adjlist_lines("--") == ["1--2--3", "2", "3", "4"]
        with pytest.raises(TypeError, match="delimiter"):
            D._native_generate_adjlist_lines(1)
        # A self-loop and a two-way pair each stand once per source line.
        E, _ = build([(1, 1), (1, 2), (2, 1)])
        assert E._native_generate_adjlist_lines(",") == ["1,1,2", "2,1"]
        assert G_lines([(1, 1), (1, 2), (2, 1)]) == ["1,1,2", "2"]

    def test_probes(self):
        assert DiGraph()._native_adjlist_canonical_body_safe() is True
        D, _ = build([(1, 2)])
        assert D._native_adjlist_canonical_body_safe() is False
        assert D._debug_index_rows_consistent() is True
        assert not D._native_has_succ_py_keys() and not D._native_has_pred_py_keys()


def G_lines(edges):
    """The undirected class lists each edge once, on the line of its end met first."""
    G = Graph()
    G.add_edges_from(edges)
    return G._native_generate_adjlist_lines(",")


class TestHostileInput:
    def test_raising_eq_in_nbunch_and_defaults(self):
        class Loud:
            def __hash__(self):
                return hash(1)

            def __eq__(self, other):
                raise RuntimeError("eq")

        D, _ = build([(1, 2)])
        # A node is found by its canonical key, never by comparison.
        assert D._native_out_edges_nbunch_no_data([Loud()]) == []
        assert D._native_edges_data_key("w", Loud())[0][0:2] == (1, 2)
        assert D._native_edges_no_data() == [(1, 2)]

    def test_self_referential_default_in_cache(self):
        D, _ = build([(1, 2)])
        D._qvx_sync_edge_attrs_to_inner()
        box = []
        box.append(box)
        out = D._native_edges_data_key("w", box)
        assert out[0][2] is box
        assert D._native_edges_data_key("w", box)[0] is out[0]
