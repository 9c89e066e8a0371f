"""Entries that take a multigraph answer for that multigraph: sums add every parallel edge, minimum and
maximum choices pick among the parallel edges (and show the chosen edge's data), parallel edges are
cycles and raise in-degrees, counts count them. Every fixture puts the wrong parallel edge first, so
an answer read off each pair's first edge fails."""

import math

import pytest
from rodozezu.exception import RodozezUNotImplemented

import quorvex._qvx as q


def multi(cls, edges):
    G = cls()
    for u, v, *d in edges:
        G.add_edge(u, v, **(d[0] if d else {}))
    return G


def total(edges):
    return sum(d.get("weight", 1) for _, _, d in edges)


# Triangle a, b, c with a parallel a-b pair: the heavy edge first for the minimum, the light one
# first for the maximum.
MIN_TRIANGLE = [("a", "b", {"weight": 5, "tag": "heavy"}), ("a", "b", {"weight": 1, "tag": "light"}),
                ("b", "c", {"weight": 2}), ("a", "c", {"weight": 3})]
MAX_TRIANGLE = [("a", "b", {"weight": 1, "tag": "light"}), ("a", "b", {"weight": 9, "tag": "heavy"}),
                ("b", "c", {"weight": 2}), ("a", "c", {"weight": 3})]


@pytest.mark.parametrize("fn, edges, weight, tag", [
    (q.minimum_spanning_tree, MIN_TRIANGLE, 3, "light"),
    (q.maximum_spanning_tree, MAX_TRIANGLE, 12, "heavy"),
])
def test_spanning_trees_choose_among_parallel_edges_and_keep_the_chosen_data(fn, edges, weight, tag):
    T = fn(multi(q.MultiGraph, edges))
    assert total(T.edges(data=True)) == weight
    assert T.has_edge("a", "b") and T["a"]["b"]["tag"] == tag


@pytest.mark.parametrize("fn, edges, weight, tag", [
    (q.minimum_spanning_edges, MIN_TRIANGLE, 3, "light"),
    (q.maximum_spanning_edges, MAX_TRIANGLE, 12, "heavy"),
])
@pytest.mark.parametrize("ignore_nan", [False, True])
def test_spanning_edges_choose_among_parallel_edges(fn, edges, weight, tag, ignore_nan):
    out = fn(multi(q.MultiGraph, edges), ignore_nan=ignore_nan)
    assert total(out) == weight
    assert [d["tag"] for u, v, d in out if {u, v} == {"a", "b"}] == [tag]


def test_spanning_edges_see_a_nan_on_any_parallel_edge():
    M = multi(q.MultiGraph, [("a", "b", {"weight": 1}), ("a", "b", {"weight": math.nan}), ("b", "c")])
    with pytest.raises(ValueError, match="NaN found as an edge weight"):
        q.minimum_spanning_edges(M)
    # Ignored, only that parallel edge drops out: the pair stays joined by its other edge.
    assert sorted(tuple(sorted((u, v))) for u, v, _ in q.minimum_spanning_edges(M, ignore_nan=True)) == \
        [("a", "b"), ("b", "c")]


def test_prim_spanning_edges_choose_among_parallel_edges():
    M = multi(q.MultiGraph, MIN_TRIANGLE)
    pairs = q.prim_spanning_edges(M, "weight", True, [0], False)
    assert sorted(tuple(sorted(p)) for p in pairs) == [("a", "b"), ("b", "c")]
    M = multi(q.MultiGraph, MAX_TRIANGLE)
    pairs = q.prim_spanning_edges(M, "weight", False, [0], False)
    assert sorted(tuple(sorted(p)) for p in pairs) == [("a", "b"), ("a", "c")]


@pytest.mark.parametrize("edges, weight, expected", [
    ([("a", "b"), ("a", "b"), ("b", "c")], None, 2.0),
    ([("a", "b", {"w": 5}), ("a", "b", {"w": 1}), ("b", "c", {"w": 2})], "w", 12.0),
    ([("a", "b"), ("a", "b"), ("b", "c"), ("a", "c")], None, 5.0),
])
def test_number_of_spanning_trees_counts_parallel_edges(edges, weight, expected):
    assert q.number_of_spanning_trees(multi(q.MultiGraph, edges), weight=weight) == pytest.approx(expected)


@pytest.mark.parametrize("edges, weight, expected", [
    ([(0, 1), (0, 1)], None, 2.0),
    ([(0, 1, {"w": 3}), (0, 1, {"w": 4}), (1, 2, {"w": 2})], "w", 14.0),
])
def test_number_of_spanning_arborescences_counts_parallel_arcs(edges, weight, expected):
    D = multi(q.MultiDiGraph, edges)
    assert q.number_of_spanning_arborescences(D, 0, weight=weight) == pytest.approx(expected)
    assert q.number_of_spanning_trees(D, root=0, weight=weight) == pytest.approx(expected)


@pytest.mark.parametrize("fn, edges, expected", [
    (q.max_weight_matching, [("a", "b", {"weight": 3}), ("b", "c", {"weight": 1}), ("b", "c", {"weight": 5})],
     {("b", "c")}),
    (q.min_weight_matching, [("a", "b", {"weight": 2}), ("b", "c", {"weight": 5}), ("b", "c", {"weight": 1})],
     {("b", "c")}),
])
def test_weighted_matchings_weigh_a_pair_by_its_best_parallel_edge(fn, edges, expected):
    got = fn(multi(q.MultiGraph, edges))
    assert {tuple(sorted(p)) for p in got} == expected


def test_min_edge_cover_matches_on_the_heaviest_parallel_edge():
    # A path a-b-c-d-e: b-c is heavy only through its second edge, so the cover's matching is
    # {b-c, d-e} (21) rather than {a-b, c-d} (10), and a joins through a-b.
    M = multi(q.MultiGraph, [("a", "b", {"weight": 5}), ("b", "c", {"weight": 1}), ("b", "c", {"weight": 20}),
                             ("c", "d", {"weight": 5}), ("d", "e", {"weight": 1})])
    assert {tuple(sorted(p)) for p in q.min_edge_cover(M)} == {("a", "b"), ("b", "c"), ("d", "e")}


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_stoer_wagner_adds_parallel_weights(cls):
    W = multi(cls, [("a", "b", {"weight": 1}), ("a", "b", {"weight": 1}), ("b", "c", {"weight": 3})])
    value, (side_a, side_b) = q.stoer_wagner(W)
    assert value == 2.0
    assert sorted(map(sorted, (side_a, side_b))) == [["a"], ["b", "c"]]
    assert q.stoer_wagner_phases(W)[0] == 2.0


def test_stoer_wagner_phases_still_refuse_a_negative_parallel_edge():
    W = multi(q.MultiGraph, [("a", "b", {"weight": 4}), ("a", "b", {"weight": -1}), ("b", "c")])
    with pytest.raises(Exception, match="negative-weighted edge"):
        q.stoer_wagner_phases(W)


CUT_EDGES = [("a", "b", {"weight": 1}), ("a", "b", {"weight": 4}), ("b", "c", {"weight": 2}), ("a", "c")]


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
@pytest.mark.parametrize("weight, cut, norm", [
    # S = {a}: edges a-b (1), a-b (4), a-c (1) cross; vol(S) and vol(T) count every edge end.
    (None, 3.0, 3 / 3 + 3 / 5),
    ("weight", 6.0, 6 / 6 + 6 / 10),
])
def test_cut_sizes_add_every_parallel_edge(cls, weight, cut, norm):
    G = multi(cls, CUT_EDGES)
    assert q.cut_size(G, ["a"], weight=weight) == cut
    if cls is q.MultiGraph:
        assert q.normalized_cut_size(G, ["a"], weight=weight) == pytest.approx(norm)


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_edge_boundary_lists_each_parallel_edge(cls):
    G = multi(cls, CUT_EDGES)
    assert sorted(q.edge_boundary(G, ["a"])) == [("a", "b"), ("a", "b"), ("a", "c")]


@pytest.mark.parametrize("fn, expected", [
    # S = {a}: 3 edges leave it; vol(S) = 3, vol(V) = 8 (a-b twice, b-c, a-c, each end once).
    (q.volume, 3),
    (q.edge_expansion, 3 / 1),
    (q.mixing_expansion, 3 / 2),
    (q.boundary_expansion, 3 / 1),
])
def test_node_set_measures_count_parallel_edges(fn, expected):
    assert fn(multi(q.MultiGraph, CUT_EDGES), ["a"]) == pytest.approx(expected)


def test_conductance_counts_parallel_edges_in_the_volumes():
    # S = {a, b} on a-b (twice), b-c, c-d, d-e: one edge leaves, vol(S) = 5, vol(T) = 5.
    M = multi(q.MultiGraph, [("a", "b"), ("a", "b"), ("b", "c"), ("c", "d"), ("d", "e")])
    assert q.conductance(M, ["a", "b"]) == pytest.approx(1 / 5)


def test_volume_of_a_multidigraph_counts_parallel_arcs():
    D = multi(q.MultiDiGraph, [(0, 1), (0, 1), (1, 2)])
    assert q.volume(D, [0]) == 2


def test_google_matrix_adds_parallel_weights_as_pagerank_does():
    M = multi(q.MultiDiGraph, [(0, 1, {"weight": 1}), (0, 1, {"weight": 3}), (0, 2, {"weight": 4}), (2, 0)])
    G = q.google_matrix_rust(M, alpha=1.0)
    assert G[0] == pytest.approx([0.0, 0.5, 0.5])
    # The stationary vector of the matrix is PageRank's.
    pr = q.pagerank(M, alpha=0.85, tol=1e-12, max_iter=1000)
    A = q.google_matrix_rust(M, alpha=0.85)
    x = [1 / 3] * 3
    for _ in range(500):
        x = [sum(x[i] * A[i][j] for i in range(3)) for j in range(3)]
    assert [pr[n] for n in (0, 1, 2)] == pytest.approx(x, abs=1e-9)


def test_hyper_wiener_weighted_agrees_between_digraph_and_multidigraph():
    arcs = [(0, 1, {"w": 1}), (1, 0, {"w": 5}), (1, 2, {"w": 1})]
    assert q.hyper_wiener_index_weighted_rust(multi(q.MultiDiGraph, arcs), "w") == \
        q.hyper_wiener_index_weighted_rust(multi(q.DiGraph, arcs), "w")
    # A parallel arc lighter than the first one shortens the pair.
    D = multi(q.MultiDiGraph, [(0, 1, {"w": 7}), (0, 1, {"w": 1}), (1, 2, {"w": 1})])
    assert q.hyper_wiener_index_weighted_rust(D, "w") == \
        q.hyper_wiener_index_weighted_rust(multi(q.DiGraph, [(0, 1, {"w": 1}), (1, 2, {"w": 1})]), "w")


@pytest.mark.parametrize("cls, fn", [
    (q.MultiGraph, q.is_forest), (q.MultiGraph, q.is_tree),
    (q.MultiDiGraph, q.is_forest), (q.MultiDiGraph, q.is_tree),
    (q.MultiDiGraph, q.is_branching), (q.MultiDiGraph, q.is_arborescence),
])
def test_parallel_edges_are_cycles_and_second_parents(cls, fn):
    assert fn(multi(cls, [(0, 1), (1, 2)])) is True
    assert fn(multi(cls, [(0, 1), (0, 1), (1, 2)])) is False


CURRENT_FLOW = [
    lambda G, w: q.current_flow_closeness_centrality_rust(G, [0, 1, 2, 3], weight=w),
    lambda G, w: q.current_flow_betweenness_centrality_rust(G, weight=w or "weight"),
    lambda G, w: q.edge_current_flow_betweenness_centrality_rust(G, weight=w or "weight"),
    lambda G, w: q.current_flow_betweenness_centrality_rdz_ordered_rust(G, [0, 1, 2, 3], weight=w),
    lambda G, w: q.edge_current_flow_betweenness_centrality_rdz_ordered_rust(G, [0, 1, 2, 3], weight=w),
]


@pytest.mark.parametrize("fn", CURRENT_FLOW)
@pytest.mark.parametrize("weight", [None, "c"])
def test_current_flow_conducts_through_parallel_edges_side_by_side(fn, weight):
    # Parallel conductances add: 0-1 of 1 and 5 conducts as one edge of 6 (of 2 without a weight).
    M = multi(q.MultiGraph, [(0, 1, {"c": 1}), (0, 1, {"c": 5}), (1, 2, {"c": 2}), (2, 3, {"c": 1}), (3, 0, {"c": 4})])
    joined = 6 if weight else 2
    simple = multi(q.Graph, [(0, 1, {"c": joined, "weight": joined}), (1, 2, {"c": 2}), (2, 3, {"c": 1}),
                             (3, 0, {"c": 4})])
    if weight is None:
        simple = multi(q.Graph, [(0, 1, {"weight": 2}), (1, 2), (2, 3), (3, 0)])
        got, expected = fn(M, None), fn(simple, "weight")
    else:
        got, expected = fn(M, weight), fn(simple, weight)
    assert got.keys() == expected.keys()
    assert list(got.values()) == pytest.approx(list(expected.values()))


# 0-1 twice and 1-2: degrees 2, 3, 1.
DEGREE_EDGES = [(0, 1), (0, 1), (1, 2)]


@pytest.mark.parametrize("fn, expected", [
    (q.degree_centrality, {0: 1.0, 1: 1.5, 2: 0.5}),
    (q.density, 1.0),
    (q.s_metric, 15.0),
    (q.gutman_index_rust, 2 * 3 + 2 * 1 * 2 + 3 * 1),
    (q.schultz_index_rust, 5 + 3 * 2 + 4),
])
def test_degrees_count_parallel_edges(fn, expected):
    assert fn(multi(q.MultiGraph, DEGREE_EDGES)) == pytest.approx(expected)


def test_a_triangle_with_a_parallel_edge_is_not_regular():
    # Its pairs make a 2-regular triangle; its degrees are 3, 3, 2.
    M = multi(q.MultiGraph, [(0, 1), (0, 1), (1, 2), (2, 0)])
    assert q.is_regular(M) is False
    assert q.is_k_regular(M, 2) is False
    assert q.is_regular(multi(q.MultiGraph, [(0, 1), (0, 1), (1, 2), (1, 2), (2, 0), (2, 0)])) is True


@pytest.mark.parametrize("fn, expected", [
    (q.in_degree_centrality, {0: 0.0, 1: 1.0, 2: 0.5}),
    (q.out_degree_centrality, {0: 1.0, 1: 0.5, 2: 0.0}),
    (q.degree_centrality, {0: 1.0, 1: 1.5, 2: 0.5}),
    (q.in_degree_centrality_kernel_ab, {0: 0.0, 1: 1.0, 2: 0.5}),
    (q.degree_centrality_directed_kernel_ab, {0: 1.0, 1: 1.5, 2: 0.5}),
    (q.density, 0.5),
])
def test_directed_degrees_count_parallel_arcs(fn, expected):
    assert fn(multi(q.MultiDiGraph, DEGREE_EDGES)) == pytest.approx(expected)


def test_is_weighted_reads_every_parallel_edge():
    assert q.is_weighted(multi(q.MultiGraph, [(0, 1, {"weight": 1}), (0, 1, {"weight": 2})])) is True
    assert q.is_weighted(multi(q.MultiGraph, [(0, 1, {"weight": 1}), (0, 1), (1, 2, {"weight": 3})])) is False


def test_edge_list_lines_hold_every_parallel_edge_with_its_own_data():
    M = multi(q.MultiGraph, [(0, 1, {"w": 1}), (0, 1, {"w": 2}), (1, 2)])
    assert q.generate_edgelist_rust(M) == ["0 1 w=1", "0 1 w=2", "1 2"]
    assert q.generate_edgelist_rust(M, delimiter=",") == ["0,1,w=1", "0,1,w=2", "1,2"]


def test_edge_list_lines_hold_every_parallel_arc_as_stored():
    # The heavy arc first; the reverse arc 1->0 is a line of its own, source first.
    D = multi(q.MultiDiGraph, [(0, 1, {"w": 5}), (1, 0, {"w": 7}), (0, 1, {"w": 1, "t": "x"}), (1, 2)])
    assert q.generate_edgelist_rust(D) == ["0 1 w=5", "0 1 w=1;t=x", "1 0 w=7", "1 2"]
    assert q.generate_edgelist_rust(D, "|") == ["0|1|w=5", "0|1|w=1;t=x", "1|0|w=7", "1|2"]
    # A pending edit of one parallel arc reaches its own line only.
    D[0][1][1]["w"] = 3
    assert q.generate_edgelist_rust(D)[:2] == ["0 1 w=5", "0 1 w=3;t=x"]


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
@pytest.mark.parametrize("edges", [[(0, 1, {"w": 5}), (0, 1, {"w": 1}), (1, 2, {"w": 2})], [(0, 1, {"w": 5})]])
def test_edge_attribute_texts_refuse_multigraphs(cls, edges):
    # {(u, v): text} has one value for a pair whose parallel edges hold one each.
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        q.get_edge_attributes_rust(multi(cls, edges), "w")


REFUSED = [
    q.minimum_node_cut, q.core_number, q.core_number_selfloopscan_ab, q.girth, q.clustering, q.average_clustering,
    q.transitivity, q.is_chordal, q.jaccard_coefficient, q.adamic_adar_index, q.resource_allocation_index,
    q.preferential_attachment, q.cn_soundarajan_hopcroft_rust, q.ra_index_soundarajan_hopcroft_rust,
    q.random_spanning_tree, q.partition_spanning_tree, q.spanning_tree_iterator_rust,
]


@pytest.mark.parametrize("fn", REFUSED, ids=lambda f: f.__name__)
def test_entries_without_a_multigraph_answer_refuse_parallel_edges(fn):
    M = multi(q.MultiGraph, [(0, 1, {"weight": 2}), (0, 1, {"weight": 1}), (1, 2), (2, 0)])
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        fn(M)


def test_arborescence_iterator_refuses_parallel_arcs():
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        q.arborescence_iterator_rust(multi(q.MultiDiGraph, [(0, 1), (0, 1), (1, 2)]))
