"""Whole-graph edge lists of both keyed classes (kept tuple lists, self-loops, adjacency-list lines,
rows and key sets), checked against walks over the public protocol; the exact-int weighted helpers
and unweighted bunch degrees of MultiGraph against the interpreter's own sum."""

import gc

import pytest

from quorvex import _qvx
from multigraph_helpers import directed_edges, keyed_edges
from test_multigraph_reads import python_degrees

MultiGraph = _qvx.MultiGraph
MultiDiGraph = _qvx.MultiDiGraph
CLASSES = [MultiGraph, MultiDiGraph]


def state(hooks, G):
    return hooks.multidigraph_state(G) if G.is_directed() else hooks.multigraph_state(G)


def shaped(u, v, k, live, keys, data, default):
    """One edge as the edge views give it for `keys` and `data`."""
    item = () if data is False else (live,) if data is True else (live.get(data, default),)
    return (u, v) + ((k,) if keys else ()) + item


def walk(G, data=False, keys=False, default=None):
    """The edge list the Python layer would build from the public protocol."""
    rows = directed_edges(G) if G.is_directed() else keyed_edges(G)
    return [shaped(u, v, k, G.get_edge_data(u, v, k), keys, data, default) for u, v, k, _ in rows]


def mixed(cls):
    """Parallel edges, a user key object, a self-loop, an isolated node and an edge entered from the
    end that comes later in node order."""
    G = cls()
    G.add_nodes_from(["a", "b", "c", "z"])
    G.add_edge("a", "b", w=1)
    G.add_edge("a", "b", key=("k",), w=2.5)
    G.add_edge("c", "a", w=3)
    G.add_edge("b", "b", m={"x": 1})
    G.add_edge("b", "c")
    return G


FORMS = [(False, False), (False, True), (True, False), (True, True), ("w", False), ("w", True), (1, True)]


@pytest.mark.parametrize("cls", CLASSES)
class TestEdgeViewList:
    @pytest.mark.parametrize("data, keys", FORMS)
    def test_equals_the_protocol_walk(self, cls, data, keys):
        G = mixed(cls)
        dflt = object()
        got = G._native_edge_view_list(data, keys, dflt)
        want = walk(G, data, keys, dflt)
        assert got == want
        if data is True:  # the live dicts themselves
            assert all(a[-1] is b[-1] for a, b in zip(got, want))
        if data not in (True, False):
            assert all((t[-1] is dflt) == (w[-1] is dflt) for t, w in zip(got, want))

    @pytest.mark.parametrize("data, keys", [(False, True), (True, False), (True, True), ("w", True)])
    def test_kept_tuples_until_a_counter_moves(self, cls, data, keys):
        G = mixed(cls)
        dflt = 0
        if data == "w":
            G._qvx_sync_attrs_to_inner()  # a clean mirror: the value list can be kept
        first = G._native_edge_view_list(data, keys, dflt)
        second = G._native_edge_view_list(data, keys, dflt)
        assert first is not second and first == second
        assert all(a is b for a, b in zip(first, second))
        second.append("caller's own")  # a handed-out list is the caller's
        assert G._native_edge_view_list(data, keys, dflt) == first
        G.add_edge("z", "a")
        third = G._native_edge_view_list(data, keys, dflt)
        assert third == walk(G, data, keys, dflt)
        assert not any(t is f for t in third for f in first)

    def test_an_unkeyed_list_is_not_a_keyed_one(self, cls):
        G = mixed(cls)
        keyed = G._native_edge_view_list(True, True, None)
        plain = G._native_edge_view_list(True, False, None)
        assert [t[:2] + t[3:] for t in keyed] == plain
        assert G._native_edge_view_list(True, True, None) == keyed

    def test_another_default_object_is_a_new_list(self, cls):
        G = mixed(cls)
        G._qvx_sync_attrs_to_inner()
        d1, d2 = [0], [0]
        first = G._native_edge_view_list("w", False, d1)
        second = G._native_edge_view_list("w", False, d2)
        assert first == second and first[-1] is not second[-1]
        assert [t[2] for t in second if t[2] == [0]] and all(t[2] is d2 for t in second if t[2] == [0])

    def test_values_follow_edits_through_live_dicts(self, cls, hooks):
        G = mixed(cls)
        G._qvx_sync_attrs_to_inner()
        before = G._native_edge_view_list("w", True, None)
        assert not state(hooks, G)["dirty"]
        G.get_edge_data("a", "b", 0)["w"] = 99
        after = G._native_edge_view_list("w", True, None)
        assert after == walk(G, "w", True) and after != before
        G._qvx_sync_attrs_to_inner()
        G._native_edge_view_list("w", True, None)
        for d in (u[3] for u in G._native_edge_view_list(True, True, None)):
            d["w"] = -1  # handed-out dicts: the next value list shows the edits
        assert all(t[3] == -1 for t in G._native_edge_view_list("w", True, None))

    def test_data_true_marks_dirty_only_with_edges(self, cls, hooks):
        G = cls()
        G.add_node(1)
        assert G._native_edge_view_list(True, True, None) == []
        assert not state(hooks, G)["dirty"]
        G.add_edge(1, 2)
        G._qvx_sync_attrs_to_inner()
        (_, _, d), = G._native_edge_view_list(True, False, None)
        assert state(hooks, G)["dirty"]
        d["w"] = 4
        G._qvx_sync_attrs_to_inner()
        assert G._native_edge_view_list("w", False, None) == [(1, 2, 4)]

    def test_a_nested_value_is_the_live_one_and_is_not_kept(self, cls):
        G = mixed(cls)
        G._qvx_sync_attrs_to_inner()
        loop = [t for t in G._native_edge_view_list("m", False, None) if t[2] is not None]
        loop[0][2]["x"] = 2
        assert G.get_edge_data("b", "b", 0)["m"] == {"x": 2}
        again = [t for t in G._native_edge_view_list("m", False, None) if t[2] is not None]
        assert again[0][2] is G.get_edge_data("b", "b", 0)["m"]

    def test_removal_and_clear(self, cls):
        G = mixed(cls)
        G._native_edge_view_list(True, True, None)
        G.remove_node("b")
        assert G._native_edge_view_list(True, True, None) == walk(G, True, True)
        G.clear()
        assert G._native_edge_view_list(False, True, None) == []


def test_kept_values_follow_the_setter():
    G = mixed(MultiGraph)
    G._qvx_sync_attrs_to_inner()
    G._native_edge_view_list("w", True, None)
    G._native_set_edge_attribute_scalar_multi({("a", "b", 0): 5}, "w")
    assert G._native_edge_view_list("w", True, None) == walk(G, "w", True)
    assert ("a", "b", 0, 5) in G._native_edge_view_list("w", True, None)


@pytest.mark.parametrize("cls", CLASSES)
class TestSelfLoops:
    def test_one_tuple_per_key_node_object_twice(self, cls):
        G = cls()
        G.add_nodes_from([1, "n"])
        K = ("K",)
        G.add_edge("n", "n", w=1)
        G.add_edge("n", "n", key=K)
        G.add_edge(1, "n")
        got = list(G._native_selfloop_edges(False, True))
        assert got == [("n", "n", 0), ("n", "n", K)]
        assert got[1][2] is K and all(t[0] is t[1] for t in got)
        assert list(G._native_selfloop_edges(False)) == [("n", "n")] * 2
        assert list(G._native_selfloop_edges("w", default=-1)) == [("n", "n", 1), ("n", "n", -1)]
        dicts = list(G._native_selfloop_edges(True, keys=True))
        assert [d for *_, d in dicts] == [G.get_edge_data("n", "n", 0), {}]
        assert dicts[0][3] is G.get_edge_data("n", "n", 0)
        assert G._native_selfloop_nodes() == ["n"]

    def test_handed_out_dicts_reach_the_store(self, cls, hooks):
        G = cls()
        G.add_edge(3, 3)
        G._qvx_sync_attrs_to_inner()
        (_, _, d), = list(G._native_selfloop_edges(True))
        assert state(hooks, G)["dirty"]
        d["w"] = 8
        G._qvx_sync_attrs_to_inner()
        assert list(G._native_selfloop_edges("w")) == [(3, 3, 8)]

    def test_result_kind(self, cls):
        G = cls()
        G.add_edge(1, 1)
        got = G._native_selfloop_edges(False)
        if cls is MultiDiGraph:
            assert type(got) is list
        else:
            assert type(got).__name__ == "NodeIterator" and next(got) == (1, 1)


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("delimiter, lines", [(" ", ["1 2 2", "2 3", "3 3 3"]), ("", ["122", "23", "333"])])
def test_adjlist_lines(cls, delimiter, lines):
    G = cls()
    G.add_nodes_from([1, 2, 3])
    G.add_edge(1, 2)
    G.add_edge(2, 1) if cls is MultiGraph else G.add_edge(1, 2)
    G.add_edge(2, 3)
    G.add_edge(3, 3)
    G.add_edge(3, 3)
    assert G._native_generate_adjlist_lines(delimiter) == lines


def test_adjlist_lines_of_arcs():
    D = MultiDiGraph()
    D.add_nodes_from("abc")
    D.add_edge("a", "b")
    D.add_edge("a", "b")
    D.add_edge("a", "c")
    D.add_edge("c", "a")
    assert D._native_generate_adjlist_lines(" ") == ["a b b c", "b", "c a"]
    assert D._native_generate_adjlist_lines("")[0] == "abbc"


@pytest.mark.parametrize("cls", CLASSES)
class TestRowsAndKeySets:
    def test_neighbour_iterator(self, cls):
        G = mixed(cls)
        row = G.successors("a") if cls is MultiDiGraph else G.neighbors("a")
        assert list(G._native_neighbors_iter("a")) == row
        noun = "digraph" if cls is MultiDiGraph else "graph"
        with pytest.raises(Exception) as info:
            G._native_neighbors_iter("x")
        assert type(info.value).__name__ == "RodozezUError"
        assert str(info.value) == f"The node x is not in the {noun}."

    def test_row_dict_kept_between_calls(self, cls):
        def walked(it):
            (d,) = [r for r in gc.get_referents(it) if isinstance(r, dict)]
            return d

        G = cls()
        G.add_nodes_from([1, 2, 3])
        G.add_edge(1, 2)
        G.add_edge(1, 2)
        first = G._native_neighbors_iter(1)
        assert walked(first) is walked(G._native_neighbors_iter(1))
        running = G._native_neighbors_iter(1)
        assert next(running) == 2
        G.add_edge(1, 3)
        now = G._native_neighbors_iter(1)
        assert walked(now) is walked(first) and list(now) == [2, 3]
        with pytest.raises(RuntimeError):
            next(running)
        G.remove_edge(1, 2)
        G.remove_edge(1, 2)
        assert list(G._native_neighbors_iter(1)) == [3]
        G.add_node(9)
        assert walked(G._native_neighbors_iter(1)) is not walked(first)
        assert list(G._native_neighbors_iter(1)) == [3]

    def test_key_sets_counts_and_node_reads(self, cls):
        G = mixed(cls)
        assert G._native_edge_key_set("a", "b") == {0, ("k",)}
        assert G._native_edge_key_set("b", "z") == set() == G._native_edge_key_set("q", "a")
        assert G.number_of_edges_between("a", "b") == 2
        assert G.number_of_edges_between("a") == G.number_of_edges()
        keys = G._native_node_keys()
        assert keys == tuple(G) and G._native_node_keys() is keys
        G.add_node("new")
        assert G._native_node_keys()[-1] == "new"
        assert G._nbunch_present(["a", "q", "z", "a"]) == ["a", "z", "a"]
        assert G._nbunch_present(["a", ["b"]]) is None

    def test_dict_of_dicts_live(self, cls):
        G = mixed(cls)
        first, second = G._native_to_dict_of_dicts_live(), G._native_to_dict_of_dicts_live()
        assert first is not second and list(first) == list(G)
        for u in G:
            row = G.successors(u) if cls is MultiDiGraph else G.neighbors(u)
            assert list(first[u]) == row
            for v in row:
                assert first[u][v] is second[u][v] is G.get_edge_data(u, v)
        assert G._native_adjacency_dict() is G._native_adjacency_dict()


def test_successor_override_probe():
    D = MultiDiGraph()
    D.add_edge(1, 2)
    assert D._native_has_succ_py_keys() is False
    D.add_edge(1, 2.0)  # the row keeps the first object shown for the member
    assert D._native_has_succ_py_keys() is False


def test_edge_view_of_a_multidigraph():
    D = mixed(MultiDiGraph)
    view = D._native_edge_view()
    assert list(view) == [t for t in walk(D)]


def test_adjacency_row_is_item_access():
    G = mixed(MultiGraph)
    assert dict(G._native_adjacency_row("a")) == dict(G["a"])
    with pytest.raises(KeyError):
        G._native_adjacency_row("q")


# ---- exact-int helpers of MultiGraph ----


def python_degree(G, n, weight):
    return dict(python_degrees(G, weight))[n]


def int_graph(w3=4):
    """Parallel 1-2 with w 2 and 3, a self-loop 2-2 with w `w3`, an isolated 3 (node key texts are
    the decimal texts)."""
    G = MultiGraph()
    G.add_edge(1, 2, w=2)
    G.add_edge(1, 2, w=3)
    G.add_edge(2, 2, w=w3)
    G.add_node(3)
    return G


class TestIntHelpers:
    def test_total_degree_from_the_store(self):
        G = int_graph()
        G._qvx_sync_attrs_to_inner()
        got = G.native_weighted_total_degree_store_int("w")
        assert got == [(n, python_degree(G, n, "w")) for n in G] == [(1, 5), (2, 13), (3, 0)]
        assert all(type(d) is int for _, d in got)

    @pytest.mark.parametrize("w3", [1.5, "s", True, 2**70])
    def test_total_degree_declines(self, w3):
        G = int_graph(w3)
        G._qvx_sync_attrs_to_inner()
        assert G.native_weighted_total_degree_store_int("w") is None

    def test_total_degree_declines_while_dirty(self):
        G = int_graph()
        G.get_edge_data(1, 2, 0)["w"] = 10
        assert G.native_weighted_total_degree_store_int("w") is None
        assert G.weighted_degree_py_int_row("1", "w") == 13
        assert G.multigraph_py_int_weight("1", "2", 0, "w") == 10

    def test_subset_reads_the_bunch_once(self):
        G = int_graph()
        once = iter([2, "q", 1, 2])
        assert G.weighted_degree_subset_py_int_impl(once, "w") == [(2, 13), (1, 5), (2, 13)]
        assert G.weighted_degree_subset_py_int_impl([1], "missing") == [(1, 2)]
        G.get_edge_data(1, 2, 1)["w"] = 0.5
        assert G.weighted_degree_subset_py_int_impl([3, 1], "w") is None

    def test_node_forms_and_single_weights(self):
        G = int_graph()
        G._qvx_sync_attrs_to_inner()
        assert G.weighted_degree_store_int_node("2", "w") == 13
        assert G.weighted_degree_store_int_node("nope", "w") == 0
        big = int_graph(2**62)
        big._qvx_sync_attrs_to_inner()
        assert big.weighted_degree_store_int_node("2", "w") == python_degree(big, 2, "w") > 2**63 - 1
        assert G.multigraph_py_int_weight("1", "9", 7, "w") == 1  # no such edge weighs 1
        G.get_edge_data(1, 2, 0)["w"] = True
        assert G.multigraph_py_int_weight("1", "2", 0, "w") is None

    def test_unweighted_bunch_degrees(self):
        G = int_graph()
        got = G._native_degree_pairs_subset([2, "q", 9, 1, 2.0])
        assert got == [(n, len([1 for m in G.neighbors(n) for _ in G.get_edge_data(n, m)])
                        + sum(1 for _ in (G.get_edge_data(n, n) or {}))) for n in [2, 1, 2.0]]
        assert got == [(2, 4), (1, 2), (2, 4)] and type(got[2][0]) is float
        with pytest.raises(TypeError, match="is not a valid node"):
            G._native_degree_pairs_subset([{}])


# ---- MultiDiGraph rows by side, in-edges and bunches ----


@pytest.fixture
def d():
    """Arcs u->t, three parallel s->t, a self-loop on t and t->u, t->s (key "x"); nodes u, s, t."""
    D = MultiDiGraph()
    D.add_nodes_from("ust")
    D.add_edge("u", "t", w=5)
    for i in range(3):
        D.add_edge("s", "t", w=i)
    D.add_edge("t", "t", m={"x": 1})
    D.add_edge("t", "u")
    D.add_edge("t", "s", key="x")
    return D


class TestDirectedRows:
    def test_predecessor_iterator_and_bulk(self, d):
        assert list(d._native_predecessors_iter("t")) == d.predecessors("t") == ["u", "s", "t"]
        assert d._native_predecessor_keys_bulk() == [(n, d.predecessors(n)) for n in d]
        with pytest.raises(Exception, match="The node q is not in the digraph."):
            d._native_predecessors_iter("q")

    @pytest.mark.parametrize("pred", [False, True])
    def test_row_dicts_hand_out_live_dicts(self, d, hooks, pred):
        d._qvx_sync_attrs_to_inner()
        row = d._native_predecessor_row_dict("t") if pred else d._native_successor_row_dict("s")
        first = next(iter(row))
        want = d.predecessors("t") if pred else d.successors("s")
        assert list(row) == want
        u, v = (first, "t") if pred else ("s", first)
        assert list(row[first]) == list(d.get_edge_data(u, v))
        k = next(iter(row[first]))
        assert row[first][k] is d.get_edge_data(u, v, k)
        assert state(hooks, d)["dirty"]
        row[first][k]["w"] = 42
        d._qvx_sync_attrs_to_inner()
        assert d._native_edge_view_list("w", True, None) == walk(d, "w", True)
        assert (u, v, k, 42) in d._native_edge_view_list("w", True, None)

    def test_row_dict_of_an_absent_node(self, d):
        with pytest.raises(KeyError) as info:
            d._native_predecessor_row_dict("q")
        assert info.value.args == ("q",)

    def test_node_key_set_is_a_new_set(self, d):
        a, b = d._native_node_key_set(), d._native_node_key_set()
        assert a == b == set(d) and a is not b


def python_bunch_edges(D, nbunch, side, keys=False, data=False, default=None):
    """In-edges ("in": each node's predecessors) or out-edges ("out": its successors) of the
    nodes of `nbunch` (every node when None), each node once, from the public protocol."""
    listed = list(D) if nbunch is None else list(dict.fromkeys(n for n in nbunch if D.has_node(n)))
    if side == "in":
        pairs = [(m, n) for n in listed for m in D.predecessors(n)]
    else:
        pairs = [(n, m) for n in listed for m in D.successors(n)]
    return [shaped(u, v, k, d, keys, data, default) for u, v in pairs for k, d in D.get_edge_data(u, v).items()]


def python_in_edges(D, nbunch=None, keys=False, data=False, default=None):
    return python_bunch_edges(D, nbunch, "in", keys, data, default)


def python_out_edges(D, nbunch, keys=False, data=False, default=None):
    return python_bunch_edges(D, nbunch, "out", keys, data, default)


class TestInEdgeEmitters:
    def test_target_major_order(self, d):
        got = d._native_mdg_in_edges_no_data(False)
        assert got == [("t", "u"), ("t", "s"), ("u", "t"), ("s", "t"), ("s", "t"), ("s", "t"), ("t", "t")]

    @pytest.mark.parametrize("keys", [False, True])
    def test_equal_the_protocol_walk(self, d, keys):
        assert d._native_mdg_in_edges_no_data(keys) == python_in_edges(d, keys=keys)
        got = d._native_mdg_in_edges_with_data(keys)
        want = python_in_edges(d, keys=keys, data=True)
        assert got == want and all(a[-1] is b[-1] for a, b in zip(got, want))
        assert d._native_mdg_in_edges_data_key("w", -1, keys) == python_in_edges(d, None, keys, "w", -1)

    @pytest.mark.parametrize("keys", [False, True])
    def test_in_edges_with_dicts_kept_until_a_counter_moves(self, d, hooks, keys):
        d._qvx_sync_attrs_to_inner()
        first = d._native_mdg_in_edges_with_data(keys)
        assert state(hooks, d)["dirty"]
        second = d._native_mdg_in_edges_with_data(keys)
        assert first is not second and all(a is b for a, b in zip(first, second))
        other = d._native_mdg_in_edges_with_data(not keys)
        assert [len(t) for t in other] != [len(t) for t in first]
        d.add_edge("s", "u")
        third = d._native_mdg_in_edges_with_data(keys)
        assert third == python_in_edges(d, keys=keys, data=True) and not any(t is f for t in third for f in first)

    def test_store_values_come_in_the_package_list_type(self, d, monkeypatch):
        import quorvex

        class Listing(list):
            pass

        monkeypatch.setattr(quorvex, "_InMultiEdgeDataView", Listing, raising=False)
        fresh = MultiDiGraph()
        fresh.add_edge(1, 2, w=3)
        fresh.add_edge(2, 2)
        got = fresh._native_mdg_in_edges_data_key("w", None, False)
        assert type(got) is Listing and got == [(1, 2, 3), (2, 2, None)]
        fresh.add_edge(2, 2, key=0, m={"x": 1})
        nested = fresh._native_mdg_in_edges_data_key("m", None, False)[1][2]
        nested["x"] = 2  # a nested dict handed out is the edge's live one
        assert fresh.get_edge_data(2, 2, 0)["m"] == {"x": 2}
        fresh._qvx_sync_attrs_to_inner()
        assert fresh._native_edge_view_list("m", False, None)[1] == (2, 2, {"x": 2})

    @pytest.mark.parametrize("bunch", [["t"], ["t", "u", "t"], "tsq", [], ["q"]])
    @pytest.mark.parametrize("keys", [False, True])
    def test_bunch_forms(self, d, bunch, keys):
        assert d._native_mdg_in_edges_nbunch_no_data(bunch, keys) == python_in_edges(d, bunch, keys)
        assert d._native_mdg_out_edges_nbunch_no_data(bunch, keys) == python_out_edges(d, bunch, keys)
        want = python_in_edges(d, bunch, keys, "w", 0)
        assert d._native_mdg_in_edges_nbunch_data_key(bunch, "w", 0, keys) == want
        want = python_out_edges(d, bunch, keys, "w", 0)
        assert d._native_mdg_out_edges_nbunch_data_key(bunch, "w", 0, keys) == want
        got = d._native_mdg_in_edges_nbunch_data(bunch, keys)
        want = python_in_edges(d, bunch, keys, True)
        assert got == want and all(a[-1] is b[-1] for a, b in zip(got, want))
        got = d._native_mdg_out_edges_nbunch_data(bunch, keys)
        assert got == python_out_edges(d, bunch, keys, True)

    def test_the_bunch_element_is_shown_as_given(self):
        D = MultiDiGraph()
        D.add_edge(1, 2)
        (src, tgt), = D._native_mdg_in_edges_nbunch_no_data([2.0], False)
        assert src == 1 and type(tgt) is float
        (src, tgt), = D._native_mdg_out_edges_nbunch_no_data([1.0], False)
        assert type(src) is float and tgt == 2

    def test_unhashable_element(self, d):
        with pytest.raises(TypeError, match=r"^Node \[1, 2\] in sequence nbunch is not a valid node\.$"):
            d._native_mdg_in_edges_nbunch_no_data(["t", [1, 2]], False)

    def test_handed_out_dicts_reach_the_store(self, d):
        d._qvx_sync_attrs_to_inner()
        (_, _, attrs), *_ = d._native_mdg_in_edges_nbunch_data(["t"], False)
        attrs["w"] = 50
        d._qvx_sync_attrs_to_inner()
        assert ("u", "t", 50) in d._native_edge_view_list("w", False, None)
