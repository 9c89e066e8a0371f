"""Triads and the degree and attribute correlations: the census, triples and triad types, degree
pairs, mixing dicts, neighbour-degree averages and the assortativity coefficients (their stated bits),
the classes and views they read, refusals, and the faults mended: attribute edits seen, nodes without a
value left out, unusable values refused, restricted degree pairs sent back, exact empty-triad counts."""

import math

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

DIRECTED = ["DiGraph", "MultiDiGraph"]
UNDIRECTED = ["Graph", "MultiGraph"]
ALL = DIRECTED + UNDIRECTED


def build(cls, edges=(), nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def colour(g, values, key="c"):
    for n, v in values.items():
        g.nodes[n][key] = v
    return g


# ---- triads ----

@pytest.mark.parametrize("cls", DIRECTED)
def test_census_counts_every_triple_once(cls):
    census = _qvx.triadic_census_rust(build(cls, [("a", "b"), ("b", "c"), ("c", "a")], "abcd"))
    assert list(census) == ["003", "012", "102", "021D", "021U", "021C", "111D", "111U", "030T", "030C", "201",
                            "120D", "120U", "120C", "210", "300"]
    assert census["030C"] == 1 and census["003"] == 0 and census["012"] == 3 and sum(census.values()) == 4


@pytest.mark.parametrize(
    "cls, edges, nodes, expect",
    [
        ("DiGraph", [], "ab", {}),
        ("DiGraph", [], "abc", {"003": 1}),
        ("DiGraph", [("a", "b")], "abc", {"012": 1}),
        ("DiGraph", [("a", "b"), ("b", "a")], "abc", {"102": 1}),
        ("DiGraph", [("a", "b"), ("a", "a")], "abc", {"012": 1}),  # a self-loop changes nothing
        ("MultiDiGraph", [("a", "b"), ("a", "b")], "abc", {"012": 1}),
    ],
)
def test_census_small_cases(cls, edges, nodes, expect):
    census = _qvx.triadic_census_rust(build(cls, edges, nodes))
    assert {k: v for k, v in census.items() if v} == expect


def test_census_empty_triads_are_exact_past_sixty_four_bits():
    # n(n-1)(n-2) no longer fits 64 bits from n ~ 2.6 million.
    n = 2_650_000
    g = _qvx.DiGraph()
    g.add_nodes_from(range(n))
    g.add_edge(0, 1)
    census = _qvx.triadic_census_rust(g)
    assert census["012"] == n - 2 and census["003"] == math.comb(n, 3) - (n - 2)


@pytest.mark.parametrize("cls", DIRECTED)
def test_all_triads_lists_the_triples_with_an_arc(cls):
    g = build(cls, [("b", "d")], "abcd")
    assert _qvx.all_triads_rust(g) == [("a", "b", "d", "012"), ("b", "c", "d", "012")]
    assert _qvx.all_triads_rust(build(cls, [("a", "b"), ("c", "b")], "abc")) == [("a", "b", "c", "021")]
    assert _qvx.all_triads_rust(build(cls, [("a", "b")], "ab")) == []


@pytest.mark.parametrize(
    "edges, expect",
    [
        ([("a", "b"), ("b", "a"), ("b", "c")], "111U"),
        ([("a", "b"), ("b", "a"), ("c", "b")], "111D"),
        ([("a", "b"), ("c", "b")], "021U"),
        ([("b", "a"), ("b", "c")], "021D"),
        ([("a", "b"), ("b", "c")], "021C"),
        ([("a", "c"), ("c", "a"), ("a", "b"), ("c", "b")], "120U"),
        ([("a", "c"), ("c", "a"), ("b", "a"), ("b", "c")], "120D"),
        ([("a", "c"), ("c", "a"), ("a", "b"), ("b", "c")], "120C"),
        ([("a", "b"), ("b", "c"), ("c", "a")], "030C"),
        ([("a", "b"), ("b", "c"), ("a", "c")], "030T"),
    ],
)
def test_triad_type(edges, expect):
    assert _qvx.triad_type_rust(build("DiGraph", edges), "a", "b", "c") == expect


def test_triad_type_of_absent_and_repeated_nodes():
    g = build("DiGraph", [("a", "b"), ("a", "a")])
    assert _qvx.triad_type_rust(g, "x", "y", "z") == "003"
    # a with itself is a mutual dyad (its loop), and both a-b dyads point to b.
    assert _qvx.triad_type_rust(g, "a", "a", "b") == "120U"
    assert _qvx.triad_type_rust(g, "b", "b", "a") == "021D"
    with pytest.raises(ValueError, match="None cannot be a node"):
        _qvx.triad_type_rust(g, "a", None, "b")


@pytest.mark.parametrize("cls", UNDIRECTED)
@pytest.mark.parametrize(
    "fn, args, message",
    [
        ("triadic_census_rust", (), "triadic_census requires a DiGraph"),
        ("all_triads_rust", (), "all_triads requires a DiGraph"),
        ("triad_type_rust", ("a", "b", "c"), "triad_type requires DiGraph"),
    ],
)
def test_triads_refuse_undirected_graphs(cls, fn, args, message):
    with pytest.raises(RodozezUError) as info:
        getattr(_qvx, fn)(build(cls), *args)
    assert str(info.value) == message


# ---- degree pairs and mixing ----

PATH3 = [("a", "b"), ("b", "c")]
PATH4 = [("a", "b"), ("b", "c"), ("c", "d")]


@pytest.mark.parametrize(
    "cls, edges, kwargs, expect",
    [
        ("Graph", [("a", "b"), ("a", "a")], {}, [(2, 1), (2, 2)]),
        ("Graph", PATH3, {}, [(1, 2), (2, 1)]),
        ("DiGraph", [("a", "b")], {}, [(1, 1)]),
        ("DiGraph", [("a", "b")], {"x": "all"}, [(1, 1)]),
        ("DiGraph", [("a", "b")], {"x": "in"}, [(0, 1)]),
        ("DiGraph", PATH3, {"x": "in", "y": "out"}, [(0, 1), (1, 0)]),
        ("DiGraph", PATH3, {"x": "In", "y": "all"}, [(1, 2), (2, 1)]),
        ("MultiGraph", [("a", "b"), ("a", "b")], {}, [(2, 2), (2, 2)]),  # one pair per parallel edge
    ],
)
def test_node_degree_xy(cls, edges, kwargs, expect):
    assert _qvx.node_degree_xy_rust(build(cls, edges), **kwargs) == expect


@pytest.mark.parametrize("kwargs", [{"weight": "w"}, {"nodes": ["a"]}, {"nodes": ()}])
def test_node_degree_xy_sends_weighted_and_restricted_requests_back(kwargs):
    assert _qvx.node_degree_xy_rust(build("Graph", PATH3), **kwargs) is None


@pytest.mark.parametrize(
    "kwargs, arg", [({"nodes": "ab"}, "nodes"), ({"nodes": 5}, "nodes"), ({"weight": 1}, "weight"), ({"x": 1}, "x")]
)
def test_node_degree_xy_argument_errors(kwargs, arg):
    with pytest.raises(TypeError, match=f"argument '{arg}'"):
        _qvx.node_degree_xy_rust(build("Graph", PATH3), **kwargs)
    with pytest.raises(TypeError, match=f"argument '{arg}'"):  # before the graph is looked at
        _qvx.node_degree_xy_rust("not a graph", **kwargs)


@pytest.mark.parametrize(
    "cls, edges, expect",
    [
        ("Graph", PATH3, {(1, 2): 2, (2, 1): 2}),
        ("Graph", [("a", "b")], {(1, 1): 2}),
        ("Graph", [("a", "a")], {(2, 2): 1}),
        ("DiGraph", [("a", "b")], {(1, 1): 1}),
        ("DiGraph", PATH3, {(1, 1): 2}),
        ("DiGraph", [("a", "b"), ("a", "c")], {(2, 1): 2}),
        ("MultiDiGraph", [("a", "b"), ("a", "b")], {(2, 2): 2}),
        ("Graph", [], {}),
    ],
)
def test_degree_mixing(cls, edges, expect):
    out = _qvx.degree_mixing_dict_rust(build(cls, edges))
    assert out == expect and list(out) == list(expect)  # first occurrence in the edge walk


@pytest.mark.parametrize("cls", ALL)
def test_attribute_mixing(cls):
    g = colour(build(cls, [("a", "b"), ("b", "c")], "abc"), {"a": "red", "b": "blue"})
    assert _qvx.attribute_mixing_dict_rust(g, "c") == {("red", "blue"): 1, ("blue", "red"): 1, ("blue", ""): 1,
                                                      ("", "blue"): 1}
    g.add_edge("a", "a")
    assert _qvx.attribute_mixing_dict_rust(g, "c")[("red", "red")] == 1
    assert _qvx.attribute_mixing_dict_rust(g, "none") == {("", ""): 5}


def test_attribute_functions_see_pending_edits_and_refuse_a_non_str_attribute():
    g = build("Graph", [("a", "b")])
    g.nodes["a"]["c"] = "red"  # a Python-side edit of a live dict
    g.nodes["b"]["c"] = "blue"
    assert _qvx.attribute_mixing_dict_rust(g, "c") == {("red", "blue"): 1, ("blue", "red"): 1}
    assert _qvx.attribute_assortativity_rust(g, "c") == -1.0
    g.nodes["b"]["c"] = "red"
    assert math.isnan(_qvx.attribute_assortativity_coefficient_rust(g, "c"))
    g.nodes["a"]["x"], g.nodes["b"]["x"] = 1, 2
    assert _qvx.numeric_assortativity_coefficient_rust(g, "x") == -1.0
    with pytest.raises(TypeError, match="argument 'attribute'"):
        _qvx.attribute_mixing_dict_rust(g, 1)


# ---- neighbour degrees ----

@pytest.mark.parametrize(
    "edges, nodes, neighbours, connectivity",
    [
        (PATH3, "", {"a": 2.0, "b": 1.0, "c": 2.0}, {1: 2.0, 2: 1.0}),
        ([("a", "b")], "z", {"z": 0.0, "a": 1.0, "b": 1.0}, {0: 0.0, 1: 1.0}),
        ([("a", "a")], "", {"a": 1.0}, {2: 1.0}),
        ([("o", 1), ("o", 2), ("o", 3)], "", {"o": 1.0, 1: 3.0, 2: 3.0, 3: 3.0}, {1: 3.0, 3: 1.0}),
        ([], "", {}, {}),
    ],
)
def test_neighbour_degrees(edges, nodes, neighbours, connectivity):
    g = build("Graph", edges, list(nodes))
    out = _qvx.average_neighbor_degree(g)
    assert out == neighbours and list(out) == list(g)
    conn = _qvx.average_degree_connectivity(g)
    assert conn == connectivity and list(conn) == sorted(conn)


def test_neighbour_degrees_views():
    d = build("DiGraph", [("a", "b"), ("b", "a"), ("b", "c")])
    assert _qvx.average_neighbor_degree(d) == {"a": 2.0, "b": 1.0, "c": 2.0}  # directions dropped
    with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
        _qvx.average_degree_connectivity(d)
    assert _qvx.average_degree_connectivity(build("MultiGraph", PATH3 + PATH3)) == {2: 4.0, 4: 2.0}


# ---- coefficients ----

@pytest.mark.parametrize(
    "cls, edges, expect",
    [
        ("Graph", PATH4, -0.4999999999999999),
        ("Graph", [(0, 1), (0, 2), (0, 3)], -1.0),
        ("Graph", [(0, 1), (1, 2), (2, 0)], math.nan),
        ("Graph", [], 0.0),
        ("MultiGraph", PATH4 + PATH4, -0.4999999999999999),
        ("DiGraph", PATH4, -0.4999999999999999),
    ],
)
def test_degree_assortativity(cls, edges, expect):
    out = _qvx.degree_assortativity_coefficient(build(cls, edges))
    assert (math.isnan(out) and math.isnan(expect)) or out == expect


@pytest.mark.parametrize(
    "cls, edges, expect",
    [
        ("DiGraph", [("a", "b"), ("a", "c"), ("b", "c")], -0.4999999999999999),
        ("DiGraph", [("a", "b"), ("a", "c"), ("b", "c"), ("c", "d")], 0.0),
        ("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")], math.nan),
        ("DiGraph", [], math.nan),
        ("Graph", PATH3, None),
        ("MultiDiGraph", PATH3, None),
    ],
)
def test_degree_assortativity_directed(cls, edges, expect):
    out = _qvx.degree_assortativity_coefficient_directed(build(cls, edges))
    if expect is None:
        assert out is None
    else:
        assert (math.isnan(out) and math.isnan(expect)) or out == expect


@pytest.mark.parametrize(
    "edges, values, expect",
    [
        ([("a", "b"), ("b", "c"), ("c", "a")], {"a": "red", "b": "red", "c": "blue"}, -0.5000000000000001),
        ([("a", "b")], {"a": "red", "b": "blue"}, -1.0),
        ([("a", "b"), ("b", "c")], {"a": "red", "b": "red", "c": "red"}, math.nan),
        ([], {}, 0.0),
        ([("a", "b")], {}, math.nan),  # nodes without the attribute share one colour
    ],
)
@pytest.mark.parametrize("fn", ["attribute_assortativity_rust", "attribute_assortativity_coefficient_rust"])
def test_attribute_assortativity(fn, edges, values, expect):
    g = colour(build("Graph", edges, list(values)), values)
    out = getattr(_qvx, fn)(g, "c")
    assert (math.isnan(out) and math.isnan(expect)) or out == expect


@pytest.mark.parametrize(
    "edges, values, expect",
    [
        (PATH4, {"a": 1, "b": 2, "c": 3, "d": 4}, 0.4545454545454547),
        (PATH3, {"a": 1, "b": 2, "c": 3}, 0.0),
        ([("a", "b")], {"a": 1, "b": 2}, -1.0),
        ([("a", "b")], {"a": 5, "b": 5}, math.nan),
        (PATH3, {}, 0.0),
        (PATH3, {"a": 1, "c": 3}, 0.0),  # no edge joins two valued nodes
        # A node without a value counts as 0.0 when some node holds 0.0 (as the values 0, 2, 0, 5
        # would), and is left out with its edges otherwise; -0.0 is another value.
        (PATH4, {"a": 0, "b": 2, "d": 5}, -0.6923076923076925),
        (PATH4, {"a": 0, "b": 2, "c": 0, "d": 5}, -0.6923076923076925),
        (PATH4, {"a": 1, "b": 2, "d": 5}, -1.0),
        (PATH4, {"a": -0.0, "b": 2, "d": 5}, -1.0),
        (PATH4, {"a": True, "b": 2.0, "c": "3", "d": 4}, 0.4545454545454547),
    ],
)
def test_numeric_assortativity(edges, values, expect):
    g = colour(build("Graph", edges, "abcd"[: len({n for e in edges for n in e})]), values, "x")
    out = _qvx.numeric_assortativity_coefficient_rust(g, "x")
    assert (math.isnan(out) and math.isnan(expect)) or out == expect


@pytest.mark.parametrize("bad", ["many", {"nested": 1}])
def test_numeric_assortativity_refuses_unusable_values(bad):
    g = colour(build("Graph", PATH3), {"a": 1, "b": bad, "c": 3}, "x")
    with pytest.raises(ValueError) as info:
        _qvx.numeric_assortativity_coefficient_rust(g, "x")
    assert str(info.value) == f"node 'b' has an unusable value for 'x': {bad!r}"
