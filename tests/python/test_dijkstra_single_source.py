"""The single-source and single-target Dijkstra entries: single_source_dijkstra,
single_source_dijkstra_path_length and single_target_dijkstra_path_length (settle order, node
objects, int and float lengths, the cutoff argument, the weight rule, multigraphs, check_rows)."""

import math

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from framework_helpers import Unverified

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
UNDIRECTED = [Graph, MultiGraph]
DIRECTED = [DiGraph, MultiDiGraph]

sssp = _qvx.single_source_dijkstra
lengths = _qvx.single_source_dijkstra_path_length
to_target = _qvx.single_target_dijkstra_path_length


def build(cls, edges):
    G = cls()
    for u, v, w in edges:
        G.add_edge(u, v, **({} if w is None else {"weight": w}))
    return G


def typed(d):
    """The dict as (key, type name, value) triples, in order: 5 and 5.0 differ."""
    return [(k, type(v).__name__, v) for k, v in d.items()]


BRANCHES = [("s", "a", 3), ("a", "b", 2), ("s", "c", 1.5)]


# ---- results and node objects ----


@pytest.mark.parametrize("cls", ALL)
def test_a_source_without_edges_is_alone_at_the_int_zero(cls):
    G = cls()
    G.add_node("s")
    G.add_edge("x", "y", weight=2.5)
    d, p = sssp(G, "s")
    assert typed(d) == [("s", "int", 0)]
    assert p == {"s": ["s"]}
    assert typed(lengths(G, "s")) == [("s", "int", 0)]


@pytest.mark.parametrize("cls", ALL)
def test_lengths_are_ints_until_a_float_weight_is_on_the_path(cls):
    G = build(cls, BRANCHES + [("c", "d", 2)])
    expect = [("s", "int", 0), ("c", "float", 1.5), ("a", "int", 3), ("d", "float", 3.5), ("b", "int", 5)]
    assert typed(lengths(G, "s")) == expect
    d, p = sssp(G, "s")
    assert typed(d) == expect
    assert list(p.items()) == [
        ("s", ["s"]), ("c", ["s", "c"]), ("a", ["s", "a"]), ("d", ["s", "c", "d"]), ("b", ["s", "a", "b"])]


@pytest.mark.parametrize("cls", ALL)
def test_the_source_is_the_callers_object_everywhere(cls):
    G = build(cls, [(1, 2, 1), (2, 3, 1)])
    d, p = sssp(G, 1.0)
    keys = list(d)
    assert type(keys[0]) is float and list(p)[0] is keys[0]
    for path in p.values():
        assert type(path[0]) is float
    assert type(next(iter(lengths(G, 1.0)))) is float


@pytest.mark.parametrize("cls", ALL)
def test_path_elements_are_the_key_objects_and_lists_are_fresh(cls):
    a, b, c = (1, "x"), "b", 2.5
    G = build(cls, [(a, b, 4), (b, c, 1)])
    d, p = sssp(G, a)
    keys = {id(k) for k in d}
    assert all(id(x) in keys for path in p.values() for x in path)
    assert p[c] == [a, b, c] and p[c][:2] == p[b] and p[c] is not p[b]
    p[b].append("changed")
    assert p[c] == [a, b, c]


@pytest.mark.parametrize("cls", ALL)
def test_a_node_is_shown_by_the_object_its_parents_row_holds(cls):
    G = cls()
    G.add_node(2)
    G.add_edge(1, 2.0, weight=1)
    d, p = sssp(G, 1)
    [(k1, _), (k2, _)] = d.items()
    assert type(k2) is float and type(p[2][1]) is float and p[2][1] is k2
    assert type(list(lengths(G, 1))[1]) is float


@pytest.mark.parametrize("cls", ALL)
def test_missing_source_raises_before_any_search(cls):
    G = build(cls, [("a", "b", 1)])
    for f in (sssp, lengths):
        for kw in ({}, {"cutoff": -1}):
            with pytest.raises(NodeNotFound, match=r"^Source str:1:x is not in G$"):
                f(G, "x", **kw)
            with pytest.raises(NodeNotFound, match=r"^Source 9 is not in G$"):
                f(G, 9, **kw)


def test_settle_order_breaks_ties_by_push_order_and_keeps_the_first_parent():
    G = build(Graph, [("s", "b", 1), ("s", "a", 1), ("b", "t", 1), ("a", "t", 1)])
    d, p = sssp(G, "s")
    assert list(d) == ["s", "b", "a", "t"]
    assert p["t"] == ["s", "b", "t"]


@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_searches_follow_successors_only(cls):
    G = build(cls, [("x", "s", 1), ("s", "y", 1)])
    assert lengths(G, "s") == {"s": 0, "y": 1}


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraphs_use_the_lightest_parallel_edge(cls):
    G = build(cls, [("s", "a", 5), ("s", "a", 2), ("a", "b", 1)])
    assert typed(lengths(G, "s")) == [("s", "int", 0), ("a", "int", 2), ("b", "int", 3)]
    assert sssp(G, "s")[1]["b"] == ["s", "a", "b"]


@pytest.mark.parametrize("cls", ALL)
def test_the_lengths_equal_the_first_dict_of_single_source_dijkstra(cls):
    G = build(cls, [(i, (i * 7 + 3) % 23, (i % 5) + (0.5 if i % 3 == 0 else 0)) for i in range(23)])
    for s in (0, 4, 11):
        assert typed(lengths(G, s)) == typed(sssp(G, s)[0])


# ---- exact integer lengths ----


@pytest.mark.parametrize(
    "weights, expect",
    [((2**53, 1), 2**53 + 1), ((2**62, 2**62), 2**63), ((True, 2), 3), ((False, False), 0), ((1, "2"), 3.0)],
)
def test_integer_lengths_are_exact(weights, expect):
    G = build(Graph, [(0, 1, weights[0]), (1, 2, weights[1])])
    got = lengths(G, 0)[2]
    assert type(got) is type(expect) and got == expect
    assert sssp(G, 0)[0][2] == expect


# ---- the cutoff argument ----


class Indexable:
    def __index__(self):
        return 2


class Floatable:
    def __float__(self):
        return 2.0


@pytest.mark.parametrize(
    "cutoff, reached",
    [
        (None, ["0", "1", "2", "3"]),
        (-1, ["0"]),
        (-0.5, ["0"]),
        (0, ["0"]),
        (2, ["0", "1", "2"]),
        (2.5, ["0", "1", "2"]),
        (float("nan"), ["0", "1", "2", "3"]),
        (float("inf"), ["0", "1", "2", "3"]),
        (True, ["0", "1"]),
        (Indexable(), ["0", "1", "2"]),
        (Floatable(), ["0", "1", "2"]),
    ],
)
@pytest.mark.parametrize("cls", ALL)
def test_the_cutoff_keeps_tentative_distances_within_it(cls, cutoff, reached):
    G = build(cls, [("0", "1", 1), ("1", "2", 1), ("2", "3", 1)])
    assert list(lengths(G, "0", cutoff=cutoff)) == reached
    d, p = sssp(G, "0", cutoff=cutoff)
    assert list(d) == reached == list(p)


def test_a_cutoff_of_zero_keeps_zero_weight_edges():
    G = build(Graph, [("s", "a", False), ("a", "b", 1)])
    assert lengths(G, "s", cutoff=0) == {"s": 0, "a": 0}


def test_a_cutoff_below_every_weight_keeps_the_source():
    G = build(Graph, BRANCHES)
    assert lengths(G, "s", cutoff=1) == {"s": 0}


@pytest.mark.parametrize("f", [sssp, lengths, to_target])
@pytest.mark.parametrize("bad, err", [("2", TypeError), (b"2", TypeError), (object(), TypeError), (10**400, OverflowError)])
def test_cutoffs_that_are_no_numbers_are_refused(f, bad, err):
    G = build(Graph, [("a", "b", 1)])
    with pytest.raises(err) as e:
        f(G, "a", cutoff=bad)
    if err is TypeError:
        assert "cutoff" in str(e.value)


@pytest.mark.parametrize("f", [sssp, lengths, to_target])
def test_arguments_are_typed(f):
    G = build(Graph, [("a", "b", 1)])
    with pytest.raises(TypeError, match="weight"):
        f(G, "a", weight=None)
    with pytest.raises(TypeError, match="expected Graph"):
        f({}, "a")
    positional = f(G, "a", "weight", None)
    assert (positional[0] if f is sssp else positional) == {"a": 0, "b": 1}
    if f is not to_target:
        with pytest.raises(TypeError, match="check_rows"):
            f(G, "a", check_rows=1)


# ---- weights the search cannot use ----


@pytest.mark.parametrize("bad", [-3, -0.5, float("nan"), float("-inf"), "abc", "-2", " 2", (1,), None])
@pytest.mark.parametrize("f", [sssp, lengths])
def test_an_unusable_weight_is_refused_naming_the_edge(f, bad):
    G = build(Graph, [("s", "a", 1)])
    G.add_edge("a", "b", weight=bad)
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: ") as e:
        f(G, "s")
    assert str(e.value).endswith(repr(bad))
    with pytest.raises(Unverified):
        f(G, "s", check_rows=True)


@pytest.mark.parametrize("cls", ALL)
def test_an_unusable_weight_out_of_reach_is_not_read(cls):
    G = build(cls, [("s", "a", 1), ("a", "b", 4), ("b", "c", -3)])
    assert lengths(G, "s", cutoff=3) == {"s": 0, "a": 1}
    with pytest.raises(ValueError, match="unusable weight: -3"):
        lengths(G, "s")


def test_an_infinite_weight_makes_the_edge_unusable_for_the_search():
    G = build(Graph, [("a", "b", float("inf")), ("a", "c", 1), ("c", "b", 1), ("a", "z", "inf")])
    assert lengths(G, "a") == {"a": 0, "c": 1, "b": 2}
    assert "z" not in sssp(G, "a")[1]


def test_single_target_refuses_an_unusable_weight_in_the_stored_direction():
    G = build(DiGraph, [("a", "t", 1), ("b", "a", -2)])
    with pytest.raises(ValueError, match=r"^edge \('b', 'a'\) has an unusable weight: -2$"):
        to_target(G, "t")


@pytest.mark.parametrize("cls", ALL)
def test_live_edits_of_weights_are_searched(cls):
    G = build(cls, [("s", "a", 1), ("a", "b", 1), ("s", "b", 5)])
    if cls in (MultiGraph, MultiDiGraph):
        G["s"]["b"][0]["weight"] = 1
    else:
        G["s"]["b"]["weight"] = 1
    assert lengths(G, "s") == {"s": 0, "a": 1, "b": 1}


# ---- check_rows ----


@pytest.mark.parametrize("f", [sssp, lengths])
def test_check_rows_vouches_for_a_small_search_and_refuses_a_large_one(f):
    small = build(Graph, [(0, 1, 1), (1, 2, 2)])
    assert f(small, 0, check_rows=True) == f(small, 0)
    long = build(Graph, [(i, i + 1, 1) for i in range(400)])
    assert len(lengths(long, 0)) == 401
    with pytest.raises(Unverified):
        f(long, 0, check_rows=True)
    near = f(long, 0, cutoff=100, check_rows=True)
    assert len(near[0] if f is sssp else near) == 101


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("f", [sssp, lengths])
def test_check_rows_refuses_multigraphs(cls, f):
    with pytest.raises(Unverified):
        f(build(cls, [("a", "b", 1)]), "a", check_rows=True)


# ---- single target ----


@pytest.mark.parametrize("cls", DIRECTED)
def test_single_target_walks_predecessor_rows(cls):
    G = build(cls, [("a", "b", 2), ("b", "t", 3), ("t", "a", 1)])
    assert typed(to_target(G, "t")) == [("t", "int", 0), ("b", "int", 3), ("a", "int", 5)]
    assert to_target(G, "t", cutoff=3) == {"t": 0, "b": 3}
    assert to_target(G, "a") == {"a": 0, "t": 1, "b": 4}


def test_single_target_on_a_multidigraph_uses_the_lightest_parallel_edge():
    G = build(MultiDiGraph, [("a", "t", 7), ("a", "t", 2.5), ("b", "a", 1)])
    assert typed(to_target(G, "t")) == [("t", "int", 0), ("a", "float", 2.5), ("b", "float", 3.5)]


@pytest.mark.parametrize("cls", ALL)
def test_single_target_missing_target(cls):
    G = build(cls, [("a", "b", 1)])
    with pytest.raises(NodeNotFound, match=r"^Target str:1:x is not in G$"):
        to_target(G, "x")


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_single_target_on_an_undirected_graph_is_the_search_from_the_target(cls):
    G = build(cls, [(i, (i * 5 + 1) % 17, 1 + i % 4) for i in range(17)])
    for t in (0, 3, 9):
        assert typed(to_target(G, t)) == typed(lengths(G, t))
        assert typed(to_target(G, t, cutoff=4)) == typed(lengths(G, t, cutoff=4))


def test_single_target_shows_a_node_by_its_next_nodes_predecessor_row():
    G = DiGraph()
    G.add_node(2)
    G.add_edge(2.0, 1, weight=1)
    got = to_target(G, 1)
    assert list(got) == [1, 2]
    assert type(list(got)[1]) is float
    assert type(list(to_target(G, 1.0))[0]) is float


def test_single_target_has_no_check_rows():
    with pytest.raises(TypeError):
        to_target(build(DiGraph, [("a", "b", 1)]), "b", check_rows=True)


def test_results_survive_the_graph_changing_afterwards():
    G = build(Graph, BRANCHES)
    d, p = sssp(G, "s")
    G.remove_node("a")
    G.add_edge("s", "b", weight=1)
    assert d == {"s": 0, "c": 1.5, "a": 3, "b": 5} and p["b"] == ["s", "a", "b"]
    assert lengths(G, "s") == {"s": 0, "b": 1, "c": 1.5}
    assert math.isclose(sum(lengths(G, "s").values()), 2.5)
