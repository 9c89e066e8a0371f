"""MultiGraph weighted degrees and size (equal to the interpreter's own sum over the values the
Python layer meets), node and pair reads, and the bulk attribute setters."""

import builtins

import pytest

from quorvex import _qvx
from watched_dicts import run_with_watched_dicts

MultiGraph = _qvx.MultiGraph


def counters(G):
    return G.nodes_seq, G.edges_seq


def stored_weights(hooks, G, name="w"):
    """The store's value of `name` per keyed edge, by (u text, v text, internal key)."""
    return {(u, v, k): m.get(name) for u, v, k, m in hooks.multigraph_state(G)["stored"]}


def node_attrs(hooks, G):
    """Every node's attributes, after the live dicts were pushed into the store, by key text."""
    G._qvx_sync_attrs_to_inner()
    return hooks.multigraph_state(G)["node_attrs"]


def python_degrees(G, weight):
    """The weighted degrees as the Python layer forms them: sum() over every keyed edge of the row
    (each value as its live dict shows it, 1 where missing), plus sum() over the self-loop's keys."""
    out = []
    for n in G:
        values, loop = [], []
        for m in G.neighbors(n):
            for k in G.get_edge_data(n, m):
                v = G.get_edge_data(n, m, k).get(weight, 1)
                values.append(v)
                if m == n:
                    loop.append(v)
        total = builtins.sum(values)
        if any(m == n for m in G.neighbors(n)):
            total = total + builtins.sum(loop)
        out.append((n, total))
    return out


def typed(pairs):
    return [(n, type(d), d) for n, d in pairs]


def parallel_with_loop(w1=2, w2=3, w3=4):
    G = MultiGraph()
    G.add_edge("a", "b", w=w1)
    G.add_edge("a", "b", w=w2)
    G.add_edge("b", "b", w=w3)
    return G


# ---- weighted degree and size ----


class TestWeightedDegree:
    def test_parallel_edges_and_a_self_loop(self):
        G = parallel_with_loop()
        assert typed(G._native_weighted_degree("w")) == [("a", int, 5), ("b", int, 13)]
        assert G._weighted_size_fast("w") == 9.0 and type(G._weighted_size_fast("w")) is float

    # Each row: the weights of the edges of node 0 (to nodes 1, 2, ...), optionally a self-loop.
    @pytest.mark.parametrize(
        "weights, loop",
        [
            ([0.1, 0.2, 0.3], None),
            ([1e100, 1.0, -1e100], None),
            ([0.1, 0.2], 0.3),
            ([None, 2.5], None),  # None: the weight is missing and counts the int 1
            ([True, 2], None),
            ([True, False], True),
            ([2**70, 2**70], None),
            ([2**62, 2**62, 2**62], 2**62),
            ([2**60, 0.5], None),
            ([2**54 + 1, 0.5], None),
            ([1, 2.5, 3], 0.25),
            ([-0.0], None),
            ([float("inf"), 1.0], None),
            ([], 0.1),
        ],
    )
    def test_equals_the_interpreters_sum(self, weights, loop):
        G = MultiGraph()
        G.add_node(0)
        for i, w in enumerate(weights, start=1):
            G.add_edge(0, i, **({} if w is None else {"w": w}))
            G.add_edge(0, i, **({} if w is None else {"w": w}))  # a parallel twin
        if loop is not None:
            G.add_edge(0, 0, w=loop)
        got = G._native_weighted_degree("w")  # from the store: nothing handed out yet
        expect = python_degrees(G, "w")
        assert typed(got) == typed(expect) and repr(got) == repr(expect)
        live = G._native_weighted_degree("w")  # the live dicts are out now
        assert typed(live) == typed(expect) and repr(live) == repr(expect)

    def test_float_terms_follow_the_running_interpreter(self):
        G = MultiGraph()
        for i, w in enumerate([0.1, 0.2, 0.3], start=1):
            G.add_edge("n", i, w=w)
        (n, d), *_ = G._native_weighted_degree("w")
        assert d == builtins.sum([0.1, 0.2, 0.3]) and type(d) is float

    def test_a_str_weight_raises_sums_error(self):
        G = MultiGraph()
        G.add_edge(1, 2, w="x")
        with pytest.raises(TypeError) as native:
            G._native_weighted_degree("w")
        with pytest.raises(TypeError) as interp:
            builtins.sum(["x"])
        assert str(native.value) == str(interp.value)

    def test_live_values_win_over_the_store(self):
        G = parallel_with_loop()
        G.get_edge_data("a", "b", 1)["w"] = 0.5
        G.get_edge_data("b", "b", 0)["w"] = 10**30
        assert typed(G._native_weighted_degree("w")) == typed(python_degrees(G, "w"))
        assert G._weighted_size_fast("w") is None  # live dicts may differ from the store

    def test_numeric_objects_go_through_sum(self):
        from fractions import Fraction

        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.get_edge_data(1, 2, 0)["w"] = Fraction(1, 3)
        G.add_edge(1, 1, w=2)
        got = dict(G._native_weighted_degree("w"))
        assert got[1] == Fraction(1, 3) + 2 + 2 and type(got[1]) is Fraction

    def test_edgeless_and_empty(self):
        assert MultiGraph()._native_weighted_degree("w") == []
        assert MultiGraph()._weighted_size_fast("w") == 0.0
        G = MultiGraph()
        G.add_node("x")
        assert typed(G._native_weighted_degree("w")) == [("x", int, 0)]

    # A big int is kept by the store as text only: the size declines, the Python layer sums.
    @pytest.mark.parametrize("w, size", [(2**40 + 1, float(2**41 + 2)), (2**70, None), (1.5, None), ("s", None)])
    def test_size_is_exact_for_ints_and_declines_otherwise(self, w, size):
        G = MultiGraph()
        G.add_edge(1, 2, w=w)
        G.add_edge(1, 2, w=w)
        assert G._weighted_size_fast("w") == size

    def test_nodes_come_back_as_the_users_objects(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(1.0, 3)  # 1.0 names node 1
        first, *_ = G._native_weighted_degree("w")
        assert first == (1, 2) and type(first[0]) is int


class TestWeightedDegreeSubset:
    def test_a_one_shot_iterator_is_read_once(self):
        G = parallel_with_loop(w1=1.5)
        got = G._native_weighted_degree_subset(iter(["b", "x", "a", "b"]), "w")
        full = dict(python_degrees(G, "w"))
        assert typed(got) == typed([("b", full["b"]), ("a", full["a"]), ("b", full["b"])])

    def test_elements_keep_the_callers_objects(self):
        G = MultiGraph()
        G.add_edge(2, 3, w=4)
        (e, d), = G._native_weighted_degree_subset([2.0], "w")
        assert type(e) is float and d == 4

    def test_an_unhashable_element_raises(self):
        G = parallel_with_loop()
        with pytest.raises(TypeError, match=r"Node \[1\] in sequence nbunch is not a valid node\."):
            G._native_weighted_degree_subset(["a", [1]], "w")


# ---- node and pair reads ----


class TestReads:
    def test_node_keys_tuple_is_shared_until_nodes_move(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        t = G._native_node_keys()
        assert t == (1, 2) and G._native_node_keys() is t
        G.add_edge(1, 2)  # no new node
        assert G._native_node_keys() is t
        G.add_node(3)
        assert G._native_node_keys() == (1, 2, 3)

    @pytest.mark.parametrize(
        "bunch, expect",
        [([0, 5, 2, 0], [0, 2, 0]), ([0, [1]], None), ([2.0, "0", 0], [2.0, 0]), ([], [])],
    )
    def test_nbunch_present(self, bunch, expect):
        G = MultiGraph()
        G.add_nodes_from([0, 2])
        got = G._nbunch_present(bunch)
        assert got == expect
        if got:
            assert [type(x) for x in got] == [type(x) for x in expect]

    def test_edge_key_set_holds_the_display_keys(self, hooks):
        G = MultiGraph()
        K = ("user", "key")
        G.add_edge(1, 2)
        G.add_edge(2, 1)
        G.add_edge(1, 2, key=K)
        keys = G._native_edge_key_set(2, 1)
        assert not hooks.multigraph_state(G)["dirty"]  # no attribute dict was handed out
        assert keys == {0, 1, K} and any(k is K for k in keys)
        assert G._native_edge_key_set(1, 9) == set() and G._native_edge_key_set(7, 8) == set()

    def test_number_of_edges_between(self):
        G = MultiGraph()
        for _ in range(3):
            G.add_edge("u", "v")
        G.add_edge("v", "w")
        assert G.number_of_edges_between("u", "v") == 3 == G.number_of_edges_between("v", "u")
        assert G.number_of_edges_between("u") == 4 == G.number_of_edges_between()
        assert G.number_of_edges_between("u", "w") == 0 and G.number_of_edges_between([1], "u") == 0

    def test_has_adj_py_keys_on_a_fresh_graph(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        assert G._native_has_adj_py_keys() is False

    def test_adjacency_dict_is_the_cached_snapshot(self):
        G = MultiGraph()
        G.add_edge(1, 2, w=3)
        a = G._native_adjacency_dict()
        assert a is G.adjacency_dict_cached() and a[1][2][0] == {"w": 3}


# ---- bulk attribute setters ----


class TestSetters:
    def test_edge_scalar_writes_only_named_keyed_edges(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2, w=0)
        G.add_edge(1, 2, key="k", w=0)
        before = counters(G)
        assert G._native_set_edge_attribute_scalar_multi({(1, 2, 0): 5, (1, 2): 7, (9, 9, 0): 1, (2, 1, "k"): 6}, "w") is None
        assert G.get_edge_data(1, 2, 0) == {"w": 5} and G.get_edge_data(1, 2, "k") == {"w": 6}
        assert counters(G) == before and len(G) == 2
        G._qvx_sync_attrs_to_inner()
        assert stored_weights(hooks, G) == {("1", "2", 0): 5, ("1", "2", 1): 6}

    def test_reversed_and_string_keys(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge("a", "b", key="c")
        G._native_set_edge_attribute_scalar_multi({(2, 1, 0): "r", "abc": "s"}, "x")
        assert G.get_edge_data(1, 2, 0) == {"x": "r"} and G.get_edge_data("a", "b", "c") == {"x": "s"}

    def test_a_failing_entry_still_reaches_the_store(self, hooks):
        """The entries written before the failure are in live dicts: the store must get them."""
        G = MultiGraph()
        G.add_edge(1, 2, w=0)
        with pytest.raises(TypeError):
            G._native_set_edge_attribute_scalar_multi({(1, 2, 0): 5, frozenset({7, 8, 9}): 1}, "w")
        G._qvx_sync_attrs_to_inner()
        assert stored_weights(hooks, G) == {("1", "2", 0): 5}

    def test_written_weights_are_read_by_the_weighted_paths(self):
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.add_edge(1, 2, w=1)
        G._native_set_edge_attribute_scalar_multi({(1, 2, 1): 2.5}, "w")
        assert typed(G._native_weighted_degree("w")) == [(1, float, 3.5), (2, float, 3.5)]

    @pytest.mark.parametrize(
        "call",
        [
            lambda G: G._native_set_edge_attribute_scalar_multi([((1, 2, 0), 1)], "w"),
            lambda G: G._native_set_edge_attribute_scalar_multi({(1, 2, 0): 1}, 5),
            lambda G: G._native_set_node_attribute_scalar([(1, 1)], "w"),
            lambda G: G._native_set_node_attribute_scalar({1: 1}, 5),
            lambda G: G._native_set_node_attributes_dict([(1, {})]),
        ],
    )
    def test_bad_arguments_change_nothing(self, call, hooks):
        G = MultiGraph()
        G.add_edge(1, 2)
        with pytest.raises(TypeError):
            call(G)
        assert G.get_edge_data(1, 2, 0) == {} and node_attrs(hooks, G) == {"1": {}, "2": {}}

    def test_node_setters(self, hooks):
        G = MultiGraph()
        G.add_node(1, c=0)
        G.add_node(2)
        before = counters(G)
        G._native_set_node_attributes_dict({1: {"a": 1}, 99: {"b": 2}})
        G._native_set_node_attribute_scalar({2: "v", 98: "x"}, "s")
        assert counters(G) == before and len(G) == 2
        assert node_attrs(hooks, G) == {"1": {"c": 0, "a": 1}, "2": {"s": "v"}}
        with pytest.raises(TypeError):
            G._native_set_node_attributes_dict({2: {"z": 1}, 1: 5})
        assert node_attrs(hooks, G)["2"] == {"s": "v", "z": 1}


def test_setter_writes_reach_the_store_with_watched_dicts():
    """A watched dict class notes writes made through its own item store; the setter writes at the
    native level, so it must note them itself."""
    lines = run_with_watched_dicts(
        """
        G = q.MultiGraph()
        G.add_edge(1, 2, w=1)
        G.get_edge_data(1, 2, 0)
        G._qvx_sync_attrs_to_inner()
        G._native_set_edge_attribute_scalar_multi({(1, 2, 0): 9}, "w")
        G._qvx_sync_attrs_to_inner()
        print(G._weighted_size_fast("w"), G._native_weighted_degree("w"))
        """
    )
    assert lines == ["9.0 [(1, 9), (2, 9)]"]


# ---- edge emitters ----


@pytest.fixture
def three():
    """Nodes 1, 2, 3; edges 1-2 under keys 0 and 1, and 2-3."""
    G = MultiGraph()
    G.add_nodes_from([1, 2, 3])
    G.add_edge(1, 2)
    G.add_edge(2, 1)
    G.add_edge(2, 3)
    return G


class TestEmitters:
    @pytest.mark.parametrize(
        "keys, expect",
        [(True, [(1, 2, 0), (1, 2, 1), (2, 3, 0)]), (False, [(1, 2), (1, 2), (2, 3)])],
    )
    def test_edge_list_without_data(self, three, keys, expect, hooks):
        assert three._native_edge_view_list(False, keys, None) == expect
        assert not hooks.multigraph_state(three)["dirty"]

    def test_edge_list_with_live_dicts(self, three, hooks):
        got = three._native_edge_view_list(True, True, None)
        assert [t[:3] for t in got] == [(1, 2, 0), (1, 2, 1), (2, 3, 0)]
        assert all(d is three.get_edge_data(u, v, k) for u, v, k, d in got)
        assert hooks.multigraph_state(three)["dirty"]
        got[0][3]["w"] = 7  # an edit through the handed-out dict reaches the store
        three._qvx_sync_attrs_to_inner()
        assert stored_weights(hooks, three)[("1", "2", 0)] == 7

    def test_an_empty_graph_stays_clean(self, hooks):
        G = MultiGraph()
        G.add_node(1)
        assert G._native_edge_view_list(True, False, None) == []
        assert not hooks.multigraph_state(G)["dirty"]

    def test_attribute_values_and_defaults(self):
        G = MultiGraph()
        G.add_edge("a", "b", w=1)
        G.add_edge("a", "b")
        sentinel = object()
        got = G._native_edge_view_list("w", True, sentinel)
        assert got[0] == ("a", "b", 0, 1) and got[1][3] is sentinel
        assert all(t[2] is sentinel for t in G._native_edge_view_list(["w"], False, sentinel))
        assert all(t[2] is None for t in G._native_edge_view_list(None, False, None))

    def test_first_endpoint_in_node_order_and_user_keys(self):
        G = MultiGraph()
        G.add_nodes_from(["x", "y"])
        K = ("k",)
        G.add_edge("y", "x")
        G.add_edge("y", "y", key=K)
        got = G._native_edge_view_list(False, True, None)
        assert got == [("x", "y", 0), ("y", "y", K)] and got[1][2] is K
        assert G._native_selfloop_nodes() == ["y"]

    def test_keys_must_be_a_bool(self, three):
        with pytest.raises(TypeError, match="keys"):
            three._native_edge_view_list(False, 1, None)

    def test_adjlist_lines(self, three):
        assert three._native_generate_adjlist_lines(" ") == ["1 2 2", "2 3", "3"]
        three.add_edge(3, 3)
        three.add_edge(3, 3)
        assert three._native_generate_adjlist_lines(",") == ["1,2,2", "2,3", "3,3,3"]


def test_a_nested_value_handed_out_is_the_live_one(hooks):
    """Editing a nested value given by the attribute form must reach the graph and its store."""
    G = MultiGraph()
    G.add_edge(1, 2, m={"x": 1})
    G._qvx_sync_attrs_to_inner()
    (_, _, value), = G._native_edge_view_list("m", False, None)
    value["x"] = 2
    assert G.get_edge_data(1, 2, 0)["m"] == {"x": 2}
    G._qvx_sync_attrs_to_inner()
    assert stored_weights(hooks, G, "m")[("1", "2", 0)] == {"x": 2}


def python_nbunch_edges(G, nbunch, keys, data=False, default=None):
    """The Python layer's walk: each node's row, less the neighbours seen as nodes before."""
    seen, out = set(), []
    for n in nbunch:
        if not G.has_node(n):
            continue
        for nbr in G.neighbors(n):
            if nbr in seen:
                continue
            for k, d in G.get_edge_data(n, nbr).items():
                item = () if data is False else (d,) if data is True else (d.get(data, default),)
                out.append((n, nbr) + ((k,) if keys else ()) + item)
        seen.add(n)
    return out


class TestNbunchEmitters:
    def test_an_edge_goes_with_its_first_element(self, three):
        assert three._native_mg_edges_nbunch_no_data([2, 1], False) == [(2, 1), (2, 1), (2, 3)]
        got = three._native_mg_edges_nbunch_no_data([2.0], True)
        assert got == [(2, 1, 0), (2, 1, 1), (2, 3, 0)] and all(type(t[0]) is float for t in got)

    @pytest.mark.parametrize("bunch", [[3, 3, 2], [1, 9, 2, 1], "12", [], [3, 1, 2, 3]])
    @pytest.mark.parametrize("keys", [False, True])
    def test_equals_the_python_walk(self, three, bunch, keys):
        three.add_edge(3, 3, w=1)
        three.add_edge(1, 2, w=2)
        want = python_nbunch_edges(three, list(bunch), keys)
        assert three._native_mg_edges_nbunch_no_data(bunch, keys) == want
        want = python_nbunch_edges(three, list(bunch), keys, "w", -1)
        assert three._native_mg_edges_nbunch_data_key(bunch, "w", -1, keys) == want
        got = three._native_mg_edges_nbunch_data(bunch, keys)
        want = python_nbunch_edges(three, list(bunch), keys, True)
        assert got == want and all(a[-1] is b[-1] for a, b in zip(got, want))

    def test_handed_out_dicts_reach_the_store(self, three, hooks):
        three._qvx_sync_attrs_to_inner()
        (_, _, d), *_ = three._native_mg_edges_nbunch_data([1], False)
        d["w"] = 4
        three._qvx_sync_attrs_to_inner()
        assert stored_weights(hooks, three)[("1", "2", 0)] == 4

    def test_an_unhashable_element_raises(self, three):
        with pytest.raises(TypeError, match=r"Node \[1\] in sequence nbunch is not a valid node\."):
            three._native_mg_edges_nbunch_no_data([1, [1]], False)


def python_edge_walk(G, keys):
    order = {n: i for i, n in enumerate(G)}
    out = []
    for u in G:
        for v in G.neighbors(u):
            if order[v] < order[u]:
                continue
            for k in G.get_edge_data(u, v):
                out.append((u, v, k) if keys else (u, v))
    return out


@pytest.mark.parametrize("keys", [False, True])
def test_edge_list_follows_node_order_across_removals(keys):
    G = MultiGraph()
    G.add_nodes_from(["a", "b", "c", "d"])
    G.add_edge("d", "a", key="x")
    G.add_edge("c", "b")
    G.add_edge("b", "b")
    G.add_edge("a", "c")
    G.add_edge("a", "c", key=("t",))
    G.remove_node("b")
    G.add_edge("e", "a")
    G.add_node("b")
    G.add_edge("b", "e")
    got = G._native_edge_view_list(False, keys, None)
    assert got == python_edge_walk(G, keys)
    assert len(got) == G.number_of_edges()


def test_dict_of_dicts_rows_hold_the_live_keydicts():
    G = MultiGraph()
    G.add_edge("a", "b", w=1)
    G.add_edge("b", "a")
    G.add_edge("a", "a")
    G.add_node("z")
    first, second = G._native_to_dict_of_dicts_live(), G._native_to_dict_of_dicts_live()
    assert first is not second and first["a"] is not second["a"]
    assert list(first) == ["a", "b", "z"] and first["z"] == {}
    for u, v in [("a", "b"), ("b", "a"), ("a", "a")]:
        assert first[u][v] is second[u][v] is G.get_edge_data(u, v)
    assert first["a"]["b"] == {0: {"w": 1}, 1: {}}
    G.remove_edge("a", "b")
    G.remove_edge("a", "b")
    third = G._native_to_dict_of_dicts_live()
    assert "b" not in third["a"] and list(third) == ["a", "b", "z"]


class TestNeighbourReads:
    def test_neighbours_once_each_in_row_order(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(1, 2)
        G.add_edge(1, 1)
        G.add_edge(3, 1)
        assert list(G._native_neighbors_iter(1)) == [2, 1, 3] == G.neighbors(1)
        assert list(G._native_neighbors_iter(1.0)) == [2, 1, 3]

    @pytest.mark.parametrize("n, exc", [(7, "RodozezUError"), ([1], "TypeError")])
    def test_absent_and_unhashable(self, n, exc):
        G = MultiGraph()
        G.add_edge(1, 2)
        with pytest.raises(Exception) as info:
            G._native_neighbors_iter(n)
        assert type(info.value).__name__ == exc
        if exc == "RodozezUError":
            assert str(info.value) == "The node 7 is not in the graph."

    def test_uncached_has_edge(self):
        G = MultiGraph()
        G.add_edge("u", "v")
        assert G._native_has_edge_uncached_string_control("v", "u") is True
        assert G._native_has_edge_uncached_string_control("u", "x") is False
        with pytest.raises(TypeError):
            G._native_has_edge_uncached_string_control("u", {})
