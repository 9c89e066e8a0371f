"""The Bellman-Ford entries: single-pair paths and lengths, single-source distances, paths and
lengths, and the all-pairs forms (negative weights, negative cycles, the weight rule, node display,
multigraph projections, check_rows, witnesses)."""

import math
import re

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNoPath, RodozezUUnbounded

from framework_helpers import SameHashAsWeight, Unverified, run

cgse = _qvx.cgse
Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]

bf_path = _qvx.bellman_ford_path
bf_length = _qvx.bellman_ford_path_length
ss_bf = _qvx.single_source_bellman_ford
ss_path = _qvx.single_source_bellman_ford_path
ss_length = _qvx.single_source_bellman_ford_path_length
ap_path = _qvx.all_pairs_bellman_ford_path
ap_length = _qvx.all_pairs_bellman_ford_path_length


def weighted(cls, edges, nodes=()):
    G = cls()
    for n in nodes:
        G.add_node(n)
    for u, v, w in edges:
        G.add_edge(u, v, weight=w)
    return G


# Every entry with the source it needs: (call, negative-cycle text).
PAIR = [(lambda G, s: bf_path(G, s, s), "Negative cost cycle detected."),
        (lambda G, s: bf_length(G, s, s), "Negative cost cycle detected.")]
SOURCE = [(lambda G, s: ss_bf(G, s), "Negative cycle detected."),
          (lambda G, s: ss_path(G, s), "Negative cycle detected."),
          (lambda G, s: ss_length(G, s), "Negative cycle detected.")]
ALL_PAIRS = [(lambda G, s: ap_path(G), "Negative cycle detected."),
             (lambda G, s: ap_length(G), "Negative cycle detected.")]
ENTRIES = PAIR + SOURCE + ALL_PAIRS


# ---- single pair ----


def test_single_pair_paths_and_lengths_with_negative_weights():
    G = weighted(DiGraph, [(0, 1, -2), (1, 2, 3)], nodes=[3])
    assert bf_path(G, 0, 2) == [0, 1, 2]
    assert bf_length(G, 0, 2) == (1.0, True)
    assert type(bf_length(G, 0, 2)[0]) is float
    assert bf_path(G, 3, 3) == [3]
    assert bf_length(G, 3, 3) == (0.0, True)
    G[1][2]["weight"] = 3.0  # a live edit reaches the search
    assert bf_length(G, 0, 2) == (1.0, False)


@pytest.mark.parametrize("weights, want", [
    ((2 ** 53, 1), (float(2 ** 53 + 1), False)),  # the float is not the exact sum
    ((2 ** 52, 2 ** 52), (float(2 ** 53), True)),
    ((True, -1), (0.0, True)),
    (("2", 1), (3.0, False)),
])
def test_the_integral_flag_promises_an_exact_float(weights, want):
    G = weighted(DiGraph, [(0, 1, weights[0]), (1, 2, weights[1])])
    assert bf_length(G, 0, 2) == want


@pytest.mark.parametrize("a, b, text", [(0, 5, "No path between 0 and 5."),
                                        ("a", "b", "No path between str:1:a and str:1:b.")])
@pytest.mark.parametrize("cls", ALL)
def test_a_target_out_of_reach_has_no_path(cls, a, b, text):
    G = weighted(cls, [(a, "m", 1)], nodes=[b])
    for call in (bf_path, bf_length):
        with pytest.raises(RodozezUNoPath, match=f"^{re.escape(text)}$"):
            call(G, a, b)


@pytest.mark.parametrize("cls", ALL)
def test_missing_nodes_are_named_by_str_in_pair_entries_and_by_key_in_source_entries(cls):
    G = weighted(cls, [(0, 1, 1)])
    for call in (bf_path, bf_length):
        with pytest.raises(NodeNotFound, match="^Source x is not in G$"):
            call(G, "x", 0)
        with pytest.raises(NodeNotFound, match="^Target x is not in G$"):
            call(G, 0, "x")
    for call in (ss_bf, ss_path, ss_length):
        with pytest.raises(NodeNotFound, match="^Source str:1:x is not in G$"):
            call(G, "x")
    with pytest.raises(NodeNotFound, match="^Source 7 is not in G$"):
        ss_length(G, 7)


def test_argument_types():
    G = weighted(Graph, [(0, 1, 1)])
    with pytest.raises(TypeError, match="weight"):
        bf_path(G, 0, 1, weight=None)
    with pytest.raises(TypeError, match="check_rows"):
        bf_length(G, 0, 1, check_rows=1)
    with pytest.raises(TypeError, match="weight"):
        ss_bf(G, 0, None)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        ap_length({0: {1: {}}})


# ---- negative cycles ----


@pytest.mark.parametrize("call, text", ENTRIES)
@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_a_negative_undirected_edge_is_a_negative_cycle(cls, call, text):
    G = weighted(cls, [(0, 1, -1), (1, 2, 5)])
    with pytest.raises(RodozezUUnbounded, match=f"^{re.escape(text)}$"):
        call(G, 2)  # reached from elsewhere, and whatever the target


@pytest.mark.parametrize("call, text", ENTRIES)
@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_a_directed_negative_cycle(cls, call, text):
    G = weighted(cls, [(0, 1, 1), (1, 2, -3), (2, 1, 1)])
    with pytest.raises(RodozezUUnbounded, match=f"^{re.escape(text)}$"):
        call(G, 0)


def test_all_pairs_fail_on_a_cycle_met_from_a_later_source():
    G = weighted(DiGraph, [(0, 1, 1), (2, 3, -1), (3, 2, 0)])
    assert ss_length(G, 0) == {0: 0, 1: 1}
    for call in (ap_path, ap_length):
        with pytest.raises(RodozezUUnbounded, match="^Negative cycle detected.$"):
            call(G)


# ---- the weight rule ----


@pytest.mark.parametrize("call, text", ENTRIES)
@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("w", [float("-inf"), float("nan"), "abc", "-inf", {"x": 1}])
def test_an_unusable_weight_is_refused_by_name(cls, call, text, w):
    G = weighted(cls, [(0, 1, w)])
    message = rf"^edge \((0, 1|1, 0)\) has an unusable weight: {re.escape(repr(w))}$"
    with pytest.raises(ValueError, match=message):
        call(G, 0)


@pytest.mark.parametrize("cls", ALL)
def test_an_infinite_weight_removes_the_edge(cls):
    G = weighted(cls, [("a", "b", float("inf")), ("a", "c", 1), ("c", "b", 1)])
    assert bf_path(G, "a", "b") == ["a", "c", "b"]
    assert bf_length(G, "a", "b") == (2.0, True)
    H = weighted(cls, [("a", "b", "inf")])
    assert ss_length(H, "a") == {"a": 0}


def test_weight_readings():
    G = DiGraph()
    G.add_edge(0, 1)  # no attribute: 1
    G.add_edge(1, 2, weight=False)
    G.add_edge(2, 3, weight="-2.5")
    G.add_edge(3, 4, weight=-1)
    G.add_edge(0, 5, cost=-4)
    got = ss_length(G, 0)
    assert got == {0: 0, 1: 1, 2: 1, 3: -1.5, 4: -2.5, 5: 1}
    assert {k: type(v) for k, v in got.items()} == {0: int, 1: int, 2: int, 3: float, 4: float, 5: int}
    assert ss_length(G, 0, weight="cost")[5] == -4


# ---- single source ----


def test_single_source_distances_and_paths():
    G = weighted(Graph, [(0, 1, 2), (1, 2, 3)])
    dist, paths = ss_bf(G, 0)
    assert (dist, paths) == ({0: 0.0, 1: 2.0, 2: 5.0}, {0: [0], 1: [0, 1], 2: [0, 1, 2]})
    assert all(type(v) is float for v in dist.values())
    assert ss_path(G, 0) == paths
    lengths = ss_length(G, 0)
    assert lengths == {0: 0, 1: 2, 2: 5} and all(type(v) is int for v in lengths.values())
    G[0][1]["weight"] = 2.0
    lengths = ss_length(G, 0)
    assert [type(v) for v in lengths.values()] == [int, float, float]


def test_results_follow_first_discovery_order():
    # 2 is reached first over the long edge and later improved through 1: it keeps its place.
    G = weighted(DiGraph, [(0, 2, 10), (0, 1, 1), (1, 2, -5), (2, 3, 1)])
    assert list(ss_length(G, 0).items()) == [(0, 0), (2, -4), (1, 1), (3, -3)]
    dist, paths = ss_bf(G, 0)
    assert list(dist) == list(paths) == [0, 2, 1, 3]
    assert paths[3] == [0, 1, 2, 3]


@pytest.mark.parametrize("weights, want", [((2 ** 53, 1), 2 ** 53 + 1), ((-(2 ** 62), -(2 ** 62)), -(2 ** 63)),
                                           ((2 ** 62, 2 ** 62), 2 ** 63)])
def test_integer_lengths_are_exact_sums(weights, want):
    G = weighted(DiGraph, [(0, 1, weights[0]), (1, 2, weights[1])])
    got = ss_length(G, 0)[2]
    assert type(got) is int and got == want


@pytest.mark.parametrize("cls", ALL)
def test_a_node_is_shown_by_the_object_its_parents_row_holds(cls):
    G = cls()
    G.add_node(1)
    G.add_edge(0, 1.0, weight=1)
    shown = next(iter(G.adj[0]))  # the object 0's row holds for node 1
    assert shown is not None
    for result in (ss_length(G, 0), ss_path(G, 0), ss_bf(G, 0)[0], ss_bf(G, 0)[1], ap_length(G)[0], ap_path(G)[0]):
        keys = list(result)
        assert keys == [0, 1]
        assert type(keys[1]) is type(shown)


def test_multigraphs_search_their_lightest_parallel_edge():
    M = MultiGraph()
    M.add_edge(0, 1, weight=3)
    M.add_edge(0, 1, weight=1.5)
    assert ss_length(M, 0) == {0: 0, 1: 1.5}
    with pytest.raises(Unverified):
        ss_length(M, 0, check_rows=True)
    with pytest.raises(Unverified):
        bf_path(M, 0, 1, check_rows=True)
    D = MultiDiGraph()
    D.add_edge(0, 1, weight=5)
    D.add_edge(0, 1, weight=2)
    assert ap_length(D) == {0: {0: 0.0, 1: 2.0}, 1: {1: 0.0}}
    assert bf_length(D, 0, 1) == (2.0, True)


@pytest.mark.parametrize("parallel, want", [((-3, -5, 1), -5), ((4, -1.5), -1.5), ((-2, float("inf")), -2)])
def test_negative_parallel_edges_compete_by_value(parallel, want):
    D = MultiDiGraph()
    for w in parallel:
        D.add_edge("a", "b", weight=w)
    assert ss_length(D, "a")["b"] == want
    assert bf_length(D, "a", "b") == (float(want), type(want) is int)
    assert ap_length(D)["a"]["b"] == float(want)


def test_an_unusable_parallel_edge_is_not_passed_over():
    D = MultiDiGraph()
    D.add_edge(0, 1, weight=-4)
    D.add_edge(0, 1, weight=float("nan"))
    with pytest.raises(ValueError, match=r"^edge \(0, 1\) has an unusable weight: nan$"):
        ss_length(D, 0)


# ---- all pairs ----


@pytest.mark.parametrize("build, paths, lengths", [
    (lambda: DiGraph(), {}, {}),
    (lambda: weighted(Graph, [], nodes=[7]), {7: {7: [7]}}, {7: {7: 0.0}}),
    (lambda: weighted(DiGraph, [(0, 1, 2)]), {0: {0: [0], 1: [0, 1]}, 1: {1: [1]}},
     {0: {0: 0.0, 1: 2.0}, 1: {1: 0.0}}),
])
def test_all_pairs(build, paths, lengths):
    G = build()
    assert ap_path(G) == paths
    got = ap_length(G)
    assert got == lengths
    assert all(type(v) is float for inner in got.values() for v in inner.values())


def test_all_pairs_outer_order_is_node_order():
    G = weighted(DiGraph, [(5, 3, 1), (3, 9, -2), (9, 1, 4)])
    assert list(ap_path(G)) == list(ap_length(G)) == list(G) == [5, 3, 9, 1]
    assert ap_length(G)[5] == {5: 0.0, 3: 1.0, 9: -1.0, 1: 3.0}
    assert ap_path(G)[5][1] == [5, 3, 9, 1]


# ---- check_rows ----


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_check_rows_returns_the_same_answers_on_clean_rows(cls):
    G = weighted(cls, [(0, 1, 2), (1, 2, 0.5), (0, 3, True)])
    for call in (lambda **kw: bf_path(G, 0, 2, **kw), lambda **kw: bf_length(G, 0, 2, **kw),
                 lambda **kw: ss_length(G, 0, **kw)):
        assert call(check_rows=True) == call()
    D = weighted(DiGraph, [(0, 1, -2), (1, 2, 3)])
    assert bf_length(D, 0, 2, check_rows=True) == (1.0, True)  # negative weights pass the check


@pytest.mark.parametrize("call", [lambda G: bf_path(G, 0, 1, check_rows=True),
                                  lambda G: bf_length(G, 0, 1, check_rows=True),
                                  lambda G: ss_length(G, 0, check_rows=True)])
def test_check_rows_refuses_before_any_other_outcome(call):
    # 300 rows read against a budget of 256, with a negative cycle at the far end.
    G = weighted(DiGraph, [(i, i + 1, 1) for i in range(300)] + [(300, 299, -5)])
    with pytest.raises(Unverified):
        call(G)
    for w in (float("nan"), float("-inf"), "abc"):
        with pytest.raises(Unverified):
            call(weighted(DiGraph, [(0, 1, w)]))
        with pytest.raises(Unverified):
            call(weighted(Graph, [(0, 1, w)]))


def test_a_raising_key_in_a_live_dict_is_the_checks_error_and_changes_nothing():
    G = weighted(DiGraph, [(0, 1, -2), (1, 2, 3)])
    d = G.get_edge_data(1, 2)
    del d["weight"]
    hostile = SameHashAsWeight()
    d[hostile] = 1  # met first when "weight" is looked up in the live dict
    assert bf_length(G, 0, 2) == (-1.0, True)  # the store holds no weight for the edge: 1
    for call in (lambda: bf_length(G, 0, 2, check_rows=True), lambda: ss_length(G, 0, check_rows=True)):
        with pytest.raises(LookupError, match="compared"):
            call()
    del d[hostile]
    d["weight"] = 5
    assert bf_length(G, 0, 2, check_rows=True) == (3.0, True)
    assert ss_length(G, 0) == {0: 0, 1: -2, 2: 3}


def test_an_inner_search_is_not_cut_short_by_an_outer_trace(hooks):
    outer = weighted(Graph, [(0, 1, 1), (1, 2, 1)])
    inner = weighted(DiGraph, [(i, i + 1, -1) for i in range(300)])
    seen = []

    def callback():
        seen.append(len(ss_length(inner, 0)))
        seen.append(bf_length(inner, 0, 300))
        seen.append(len(ap_length(weighted(DiGraph, [(0, 1, 1)]))))

    assert run(hooks, outer, [0, 1], callback=callback) == [True, True]
    assert seen == [301, (-300.0, True), 2]


# ---- witnesses ----


def test_witnesses():
    G = weighted(Graph, [(0, 1, 1), (1, 2, 1)])
    D = weighted(DiGraph, [(0, 1, 1), (1, 2, 1)])
    cases = [
        (lambda: bf_path(G, 0, 2), 1),
        (lambda: ss_bf(G, 0), 1),
        (lambda: ss_length(G, 0), 1),
        (lambda: ss_length(D, 0), 1),
        (lambda: ap_length(G), 3),
        (lambda: bf_path(D, 0, 2), 0),
        (lambda: ap_path(D), 0),
    ]
    for call, count in cases:
        _, ws = cgse.collect_witnesses(call)
        assert len(ws) == count
        assert all(w.dominant_term == "n_m" for w in ws)
    _, ws = cgse.collect_witnesses(lambda: ss_length(G, 0))
    assert (ws[0].n, ws[0].m, ws[0].observed_count) == (3, 2, 2)


def test_repeated_calls_hold_no_references():
    import sys
    key, other = "".join(["s", "rc"]), "".join(["t", "rc"])  # neither interned nor immortal
    G = weighted(DiGraph, [(key, other, -1), (other, "c", 2)])

    def calls():
        ss_bf(G, key)
        ss_length(G, key)
        bf_path(G, key, "c")
        ap_path(G)
        ap_length(G)

    calls()  # the graph's own caches of its node objects fill once
    before = sys.getrefcount(key), sys.getrefcount(other)
    for _ in range(100):
        calls()
    assert (sys.getrefcount(key), sys.getrefcount(other)) == before
