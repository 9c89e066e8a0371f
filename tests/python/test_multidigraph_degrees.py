"""MultiDiGraph degrees (parallel edges one by one), weighted degrees equal to the interpreter's own
sum() over the values the Python layer meets, the weighted size, weighted edge insertion and the bulk
attribute setters."""

import builtins
from decimal import Decimal
from fractions import Fraction

import pytest

from quorvex import _qvx
from watched_dicts import run_with_watched_dicts

MultiDiGraph = _qvx.MultiDiGraph


def side_values(G, n, weight, out):
    """The weights of n's out side (successors in row order, each pair's keys in key order) or in
    side, as the Python layer reads them: each edge's dict value, 1 where missing."""
    if out:
        return [G.get_edge_data(n, m, k).get(weight, 1) for m in G.successors(n) for k in G.get_edge_data(n, m)]
    return [G.get_edge_data(p, n, k).get(weight, 1) for p in G.predecessors(n) for k in G.get_edge_data(p, n)]


def python_degree(G, n, weight, kind):
    """sum() of the out side, of the in side, or the two sums added."""
    if kind == "out":
        return builtins.sum(side_values(G, n, weight, True))
    if kind == "in":
        return builtins.sum(side_values(G, n, weight, False))
    return builtins.sum(side_values(G, n, weight, True)) + builtins.sum(side_values(G, n, weight, False))


WHOLE = {"total": "_native_weighted_degree", "in": "_native_weighted_in_degree", "out": "_native_weighted_out_degree"}
SUBSET = {
    "total": "_native_weighted_degree_subset",
    "in": "_native_weighted_in_degree_subset",
    "out": "_native_weighted_out_degree_subset",
}
COUNT_SUBSET = {
    "total": "_native_degree_pairs_subset",
    "in": "_native_in_degree_pairs_subset",
    "out": "_native_out_degree_pairs_subset",
}


def typed(pairs):
    """(node, type, value) triples, so that 2 and 2.0 (and 0 and 0.0) are told apart."""
    return [(n, type(d), d) for n, d in pairs]


def expected_typed(G, nodes, weight, kind):
    return [(n, type(d), d) for n in nodes for d in [python_degree(G, n, weight, kind)]]


def weighted_graph(weights):
    """Edges 1->2 (twice), 2->1, 2->3, a self-loop on 3 and 3->1, weighted from `weights` in turn
    (None: no attribute); node 4 has no edge."""
    G = MultiDiGraph()
    G.add_node(4)
    for (u, v), w in zip([(1, 2), (1, 2), (2, 1), (2, 3), (3, 3), (3, 1)], weights):
        if w is None:
            G.add_edge(u, v)
        else:
            G.add_edge(u, v, w=w)
    return G


# ---- unweighted ----


class TestCounts:
    def test_parallel_edges(self):
        G = MultiDiGraph()
        for _ in range(3):
            G.add_edge("u", "v")
        G.add_edge("v", "x")
        assert (G._native_out_degree("u"), G._native_in_degree("v"), G._native_out_degree("v")) == (3, 3, 1)
        assert (G._native_in_degree("u"), G._native_out_degree("absent"), G._native_in_degree(7)) == (0, 0, 0)
        assert G.number_of_edges_between("u", "v") == 3 and G.number_of_edges_between("v", "u") == 0
        assert G.number_of_edges_between() == G.number_of_edges_between("u") == 4
        assert G.number_of_edges_between("u", "nowhere") == 0

    def test_pairs_match_the_degree_views(self):
        G = weighted_graph([1] * 6)
        G.add_edge(5, 5)
        G.remove_node(2)  # a hole in the slots
        G.add_edge(6, 1)
        assert G._native_out_degree_pairs() == list(G.out_degree)
        assert G._native_in_degree_pairs() == list(G.in_degree)
        nodes = list(G)
        for kind, view in [("total", G.degree), ("in", G.in_degree), ("out", G.out_degree)]:
            assert getattr(G, COUNT_SUBSET[kind])(nodes) == [(n, view[n]) for n in nodes]

    def test_self_loop_counts_on_both_sides(self):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        G.add_edge(1, 2)
        G.add_edge(1, 1)
        assert G._native_degree_pairs_subset([1, 2]) == [(1, 4), (2, 2)]
        assert G._native_in_degree_pairs_subset([1, 2]) == [(1, 1), (2, 2)]
        assert G._native_out_degree_pairs_subset([1, 2]) == [(1, 3), (2, 0)]

    @pytest.mark.parametrize("method", list(COUNT_SUBSET.values()) + list(SUBSET.values()))
    def test_subset_elements(self, method):
        G = MultiDiGraph()
        G.add_edge(1, 2, w=2)
        args = () if "weighted" not in method else ("w",)
        call = getattr(G, method)
        # repeats kept, absent skipped, the caller's own object reported, a one-shot iterator read once
        pairs = call([1, 1.0, 99, 2], *args)
        assert [(type(n), n) for n, _ in pairs] == [(int, 1), (float, 1.0), (int, 2)]
        assert call(iter([2, 1, 99, 2]), *args) == call([2, 1, 2], *args)
        assert call((n for n in [1, 2]), *args) == call([1, 2], *args)
        with pytest.raises(TypeError, match=r"^Node \[1\] in sequence nbunch is not a valid node\.$"):
            call([1, [1]], *args)
        with pytest.raises(TypeError):
            call(5, *args)


# ---- weighted ----

WEIGHT_CASES = [
    pytest.param([1, 2, None, 4, 2, 7], id="ints-and-missing"),
    pytest.param([0.1] * 6, id="floats"),
    pytest.param([0.1, 0.2, 0.3, 1e16, 2, -1e16], id="floats-cancelling"),
    pytest.param([1, 0.5, None, 2.25, 3, 0.1], id="mixed"),
    pytest.param([2**62, 2**62, 2**62, 1, 2**62, 5], id="beyond-64-bits"),
    pytest.param([True, True, 1, False, 2, True], id="bools"),
    pytest.param([Decimal("0.1"), Decimal("0.2"), 1, None, Decimal("3"), 2], id="decimals"),
    pytest.param([Fraction(1, 3), 0.5, Fraction(2, 3), 1, None, 4], id="fractions"),
    pytest.param([1e308, 1e308, 1.0, -1e308, 2.0, float("inf")], id="overflowing-floats"),
    pytest.param([2**53 + 1, 0.5, 2**53, 1.0, 3, 2**70], id="large-ints-meet-floats"),
]


class TestWeightedDegrees:
    @pytest.mark.parametrize("weights", WEIGHT_CASES)
    @pytest.mark.parametrize("kind", ["total", "in", "out"])
    def test_equal_the_interpreters_sum(self, weights, kind):
        G = weighted_graph(weights)
        nodes = list(G)
        assert typed(getattr(G, WHOLE[kind])("w")) == expected_typed(G, nodes, "w", kind)
        bunch = [3, 4, 1, 3, 99]
        assert typed(getattr(G, SUBSET[kind])(bunch, "w")) == expected_typed(G, [3, 4, 1, 3], "w", kind)

    @pytest.mark.parametrize("outgoing", [True, False])
    def test_directional_form(self, outgoing):
        G = weighted_graph([1, 0.5, None, 2.25, 3, 0.1])
        kind = "out" if outgoing else "in"
        assert typed(G.native_weighted_directional_degree("w", outgoing)) == typed(getattr(G, WHOLE[kind])("w"))
        assert typed(G.native_weighted_directional_degree(weight="w", outgoing=outgoing)) == typed(
            getattr(G, WHOLE[kind])("w")
        )

    def test_self_loop(self):
        G = MultiDiGraph()
        G.add_edge("u", "u", w=2)
        assert typed(G._native_weighted_degree("w")) == [("u", int, 4)]
        assert G._native_weighted_in_degree("w") == G._native_weighted_out_degree("w") == [("u", 2)]
        assert G._weighted_size_fast("w") == 2.0
        G.add_edge("u", "u", w=0.1)
        s = builtins.sum([2, 0.1])
        assert typed(G._native_weighted_degree("w")) == [("u", float, s + s)]

    def test_sides_are_summed_apart(self):
        G = MultiDiGraph()
        G.add_edge(1, 2, w=0.1)
        G.add_edge(0, 1, w=0.2)
        G.add_node(9)
        out = dict(G._native_weighted_degree("w"))
        assert out[1] == builtins.sum([0.1]) + builtins.sum([0.2])
        assert type(out[9]) is int and out[9] == 0  # two empty sums
        H = MultiDiGraph()
        for _ in range(10):
            H.add_edge(1, 2, w=0.1)
        d = dict(H._native_weighted_out_degree("w"))[1]
        assert d == builtins.sum([0.1] * 10) and type(d) is float
        assert dict(H._native_weighted_degree("w"))[2] == builtins.sum([]) + builtins.sum([0.1] * 10)

    def test_integer_totals_beyond_64_bits_are_exact(self):
        G = MultiDiGraph()
        for _ in range(3):
            G.add_edge(1, 2, w=2**63 - 1)
        assert typed(G._native_weighted_out_degree("w")) == [(1, int, 3 * (2**63 - 1)), (2, int, 0)]
        assert G._native_weighted_degree_subset([2], "w") == [(2, 3 * (2**63 - 1))]

    @pytest.mark.parametrize("bad", ["x", [1], {"a": 1}])
    def test_a_value_sum_cannot_add_raises_sums_error(self, bad):
        G = weighted_graph([1, bad, 2, 3, 4, 5])
        with pytest.raises(TypeError) as caught:
            G._native_weighted_degree("w")
        with pytest.raises(TypeError) as direct:
            python_degree(G, 1, "w", "total")
        assert str(caught.value) == str(direct.value)
        with pytest.raises(TypeError):
            G._native_weighted_out_degree_subset([1], "w")
        # the node whose edges hold no such value is still answered
        assert G._native_weighted_in_degree_subset([3], "w") == [(3, python_degree(G, 3, "w", "in"))]

    def test_live_values_win_over_the_store(self):
        G = weighted_graph([1, 2, 3, 4, 5, 6])
        G.get_edge_data(1, 2, 1)["w"] = 2.5
        G[2][3][0]["w"] = "ten"
        G[2][3][0]["w"] = 10
        for kind in ["total", "in", "out"]:
            assert typed(getattr(G, WHOLE[kind])("w")) == expected_typed(G, list(G), "w", kind)
        assert G._weighted_size_fast("w") is None  # handed-out dicts may differ from the store

    @pytest.mark.parametrize(
        "weights, size",
        [
            ([1, 2, None, 4, 2, 7], 17.0),
            ([True, 1, 1, 1, 1, 1], None),
            ([1, 1, 1, 0.5, 1, 1], None),
            ([2**62, 2**62, 2**62, 2**62, 1, 1], float(2**64 + 2)),
            ([2**70, 1, 1, 1, 1, 1], None),
            (["s", 1, 1, 1, 1, 1], None),
        ],
    )
    def test_size_counts_each_edge_once(self, weights, size):
        G = weighted_graph(weights)
        assert G._weighted_size_fast("w") == size
        if size is not None:
            assert size == float(builtins.sum(d.get("w", 1) for _, _, d in G.edges(data=True)))

    def test_true_weight_declines_the_size_and_counts_one_in_degrees(self):
        G = MultiDiGraph()
        G.add_edge(1, 2, w=True)
        G.add_edge(1, 2, w=3)
        assert G._weighted_size_fast("w") is None
        assert G._native_weighted_out_degree("w") == [(1, 4), (2, 0)]

    def test_empty_and_edgeless(self):
        G = MultiDiGraph()
        assert G._native_weighted_degree("w") == [] and G._weighted_size_fast("w") == 0.0
        G.add_nodes_from([1, 2])
        assert typed(G._native_weighted_degree("w")) == [(1, int, 0), (2, int, 0)]

    @pytest.mark.parametrize(
        "call, param",
        [
            (lambda G: G.native_weighted_directional_degree("w", 1), "outgoing"),
            (lambda G: G.native_weighted_directional_degree(5, True), "weight"),
            (lambda G: G._native_weighted_degree(None), "weight"),
            (lambda G: G._native_weighted_in_degree_subset([1], 2), "weight"),
            (lambda G: G._weighted_size_fast(b"w"), "weight"),
        ],
    )
    def test_argument_errors_name_the_parameter(self, call, param):
        G = weighted_graph([1] * 6)
        with pytest.raises(TypeError, match=param):
            call(G)


# ---- weighted edge insertion ----


def unpack_error(item):
    try:
        _, _, _ = item
    except ValueError as e:
        return str(e)
    raise AssertionError("unpacked")


class TestAddWeightedEdges:
    def test_adds_a_new_edge_per_item(self):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        before = G.edges_seq
        G.add_weighted_edges_from([(1, 2, 0.5), (1, 2, 3), iter("ab" + "c")], weight="w")
        assert G.get_edge_data(1, 2) == {0: {}, 1: {"w": 0.5}, 2: {"w": 3}}
        assert G.get_edge_data("a", "b") == {0: {"w": "c"}} and not G.has_edge("b", "a")
        assert G.edges_seq == before + 4
        G.add_weighted_edges_from([])
        assert G.edges_seq == before + 5
        G.add_weighted_edges_from([(3, 4, 7)])
        assert G.get_edge_data(3, 4, 0) == {"weight": 7}

    @pytest.mark.parametrize("item", [(1, 2), (1, 2, 3, 4), ()])
    def test_an_item_of_another_length_raises_the_unpacking_error(self, item):
        G = MultiDiGraph()
        with pytest.raises(ValueError) as caught:
            G.add_weighted_edges_from([(5, 6, 1), item])
        assert str(caught.value) == unpack_error(item)
        assert G.get_edge_data(5, 6) == {0: {"weight": 1}}  # the edge before the failure stays

    def test_none_node_raises(self):
        G = MultiDiGraph()
        with pytest.raises(ValueError, match="None cannot be a node"):
            G.add_weighted_edges_from([(None, 1, 2)])


# ---- bulk attribute setters ----


def stored(hooks, G, name="w"):
    return {(u, v, k): m.get(name) for u, v, k, m in hooks.multidigraph_state(G)["stored"]}


class TestSetters:
    def test_edge_scalar_writes_only_named_keyed_edges(self, hooks):
        G = MultiDiGraph()
        G.add_edge(1, 2, w=0)
        G.add_edge(2, 1, key="k", w=0)
        counters = (G.nodes_seq, G.edges_seq)
        assert G._native_set_edge_attribute_scalar_multi({(1, 2, 0): 5, (1, 2): 6, 7: 8, (2, 1, 0): 9}, "w") is None
        assert G.get_edge_data(1, 2, 0) == {"w": 5} and G.get_edge_data(2, 1, "k") == {"w": 0}
        G._native_set_edge_attribute_scalar_multi({(2, 1, "k"): 4, (1, 2, "k"): 3}, "w")
        assert G.get_edge_data(2, 1, "k") == {"w": 4} and not G.has_edge(1, 2, "k")
        assert (G.nodes_seq, G.edges_seq) == counters and len(G) == 2
        G._qvx_sync_attrs_to_inner()
        assert stored(hooks, G) == {("1", "2", 0): 5, ("2", "1", 0): 4}

    def test_a_failing_entry_still_reaches_the_store(self, hooks):
        """Entries written before the failure sit in live dicts; the readers and the store must
        see them."""
        G = MultiDiGraph()
        G.add_edge(1, 2, w=1)
        G.add_edge(1, 2, w=1)
        with pytest.raises(TypeError):
            G._native_set_edge_attribute_scalar_multi({(1, 2, 1): 5, frozenset({7, 8, 9}): 1}, "w")
        assert G._native_weighted_out_degree("w") == [(1, 6), (2, 0)]
        G._qvx_sync_attrs_to_inner()
        assert stored(hooks, G) == {("1", "2", 0): 1, ("1", "2", 1): 5}

    @pytest.mark.parametrize(
        "values",
        [
            pytest.param("{(1, 2, 1): 5}", id="written"),
            pytest.param("{(1, 2, 1): 5, frozenset({7, 8, 9}): 1}", id="stopped-by-an-error"),
        ],
    )
    def test_watched_dicts_leave_no_stale_store_answer(self, values):
        """With a watched dict class a handed-out dict keeps the mirror clean until it is written
        through its own item store; the setter writes beneath that, so it must note its writes
        itself, also when a later entry stops it. A store read alone would answer 2.0."""
        lines = run_with_watched_dicts(
            f"""
            G = q.MultiDiGraph()
            G.add_edge(1, 2, w=1)
            G.add_edge(1, 2, w=1)
            G.get_edge_data(1, 2, 1)
            G._qvx_sync_attrs_to_inner()
            print(G._weighted_size_fast("w"))
            try:
                G._native_set_edge_attribute_scalar_multi({values}, "w")
            except TypeError:
                pass
            print(G._weighted_size_fast("w"), G._native_weighted_in_degree("w"))
            G._qvx_sync_attrs_to_inner()
            print(G._weighted_size_fast("w"))
            """
        )
        assert lines[0] == "2.0" and lines[1] in ("None [(1, 0), (2, 6)]", "6.0 [(1, 0), (2, 6)]")
        assert lines[2] == "6.0"

    def test_written_weights_reach_the_weighted_paths(self):
        G = MultiDiGraph()
        G.add_edge(1, 2, w=1)
        G.add_edge(1, 2, w=1)
        G._native_set_edge_attribute_scalar_multi({(1, 2, 1): 2.5}, "w")
        assert typed(G._native_weighted_in_degree("w")) == [(1, int, 0), (2, float, 3.5)]
        assert G._weighted_size_fast("w") is None

    def test_node_setters(self, hooks):
        G = MultiDiGraph()
        G.add_node(1, c=0)
        G.add_edge(2, 1)
        G._native_set_node_attributes_dict({1: {"a": 1}, 99: {"b": 2}})
        G._native_set_node_attribute_scalar({2: "v", 98: "x"}, "s")
        assert len(G) == 2 and G.nodes[1] == {"c": 0, "a": 1} and G.nodes[2] == {"s": "v"}
        with pytest.raises(TypeError):
            G._native_set_node_attributes_dict({2: {"z": 1}, 1: 5})
        G._qvx_sync_attrs_to_inner()
        assert hooks.multidigraph_state(G)["node_attrs"] == {"1": {"c": 0, "a": 1}, "2": {"s": "v", "z": 1}}

    @pytest.mark.parametrize(
        "call",
        [
            lambda G: G._native_set_edge_attribute_scalar_multi([((1, 2, 0), 1)], "w"),
            lambda G: G._native_set_edge_attribute_scalar_multi({(1, 2, 0): 1}, 5),
            lambda G: G._native_set_node_attribute_scalar([(1, 1)], "w"),
            lambda G: G._native_set_node_attributes_dict([(1, {})]),
        ],
    )
    def test_bad_arguments_change_nothing(self, call):
        G = MultiDiGraph()
        G.add_edge(1, 2)
        with pytest.raises(TypeError):
            call(G)
        assert G.get_edge_data(1, 2, 0) == {} and G.nodes[1] == {}


class MutatingWeight:
    """A weight whose addition tries to change the graph it is read from."""

    def __init__(self, G):
        self.G = G

    def __radd__(self, other):
        self.G.add_edge("late", "edge")
        return other


@pytest.mark.parametrize(
    "call",
    [
        lambda G: G._native_weighted_degree("w"),
        lambda G: G._native_weighted_in_degree("w"),
        lambda G: G._native_weighted_out_degree_subset([1], "w"),
        lambda G: G.native_weighted_directional_degree("w", False),
    ],
)
def test_a_weight_that_mutates_the_graph_meets_the_borrow(call):
    G = MultiDiGraph()
    G.add_edge(1, 2)
    G.add_edge(1, 2)
    G.get_edge_data(1, 2, 1)["w"] = MutatingWeight(G)
    with pytest.raises(RuntimeError, match="Already borrowed"):
        call(G)
    assert len(G) == 2 and G.number_of_edges() == 2 and G._native_out_degree(1) == 2


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, MultiDiGraph])
def test_an_edge_broadcast_marks_the_mirror_also_when_it_writes_nothing(cls, hooks):
    G = cls()
    G.add_edge(1, 2, w=3)
    state = hooks.multidigraph_state if cls is MultiDiGraph else hooks.multigraph_state
    assert state(G)["dirty"] is False and G._weighted_size_fast("w") == 3.0
    G._native_set_edge_attribute_scalar_multi({}, "w")
    assert state(G)["dirty"] is True and state(G)["edge_py_attrs"] == 0
    assert G._weighted_size_fast("w") is None
