"""Multi-source Dijkstra (multi_source_dijkstra, multi_source_dijkstra_path_length),
single_source_dijkstra_path and voronoi_cells_rust: orders, node objects, sources and targets,
the weight rule, and the cells."""

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from framework_helpers import Unverified

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]

msd = _qvx.multi_source_dijkstra
msd_len = _qvx.multi_source_dijkstra_path_length
ssd_path = _qvx.single_source_dijkstra_path
voronoi = _qvx.voronoi_cells_rust


def build(cls, edges, nodes=()):
    G = cls()
    for n in nodes:
        G.add_node(n)
    for u, v, w in edges:
        G.add_edge(u, v, **({} if w is None else {"weight": w}))
    return G


AXB = [("a", "x", 1), ("x", "b", 1)]
CHAIN = [("a", "b", 1), ("b", "c", 1), ("c", "d", 1)]


# ---- multi_source_dijkstra ----


@pytest.mark.parametrize("cls", ALL)
def test_two_sources_settle_first_and_the_first_offer_keeps_a_node(cls):
    G = build(cls, AXB + [("b", "x", 1)])
    d, p = msd(G, ["a", "b"])
    assert list(d.items()) == [("a", 0), ("b", 0), ("x", 1)]
    assert list(p.items()) == [("a", ["a"]), ("b", ["b"]), ("x", ["a", "x"])]
    assert msd(G, ["a", "b"], nearest_sources=True) == ([("a", "a"), ("b", "b"), ("x", "a")], None)
    assert list(msd_len(G, ["a", "b"]).items()) == list(d.items())


@pytest.mark.parametrize("cls", ALL)
def test_empty_sources(cls):
    G = build(cls, AXB)
    assert msd(G, []) == ({}, {})
    assert msd_len(G, []) == {}
    assert msd(G, [], nearest_sources=True) == ([], None)


@pytest.mark.parametrize("f", [msd, msd_len])
@pytest.mark.parametrize("missing, text", [(9, "9"), ("z", "str:1:z")])
def test_a_source_that_is_no_node_is_named(f, missing, text):
    G = build(Graph, AXB)
    with pytest.raises(NodeNotFound, match=rf"^Source {text} is not in G$"):
        f(G, ["a", missing])


@pytest.mark.parametrize(
    "sources, kw, expect",
    [
        (["a"], {"cutoff": 2}, {"a": 0, "b": 1, "c": 2}),
        (["a"], {"cutoff": -1}, {"a": 0}),
        (["a", "c"], {"cutoff": -1}, {"a": 0, "c": 0}),
        (["a", "b"], {"target": "b"}, {"a": 0, "b": 0}),
        (["a"], {"target": "c"}, {"a": 0, "b": 1, "c": 2}),
        (["a"], {"target": "nowhere"}, {"a": 0, "b": 1, "c": 2, "d": 3}),
        ("ab", {}, {"a": 0, "b": 0, "c": 1, "d": 2}),
        (iter(["d"]), {}, {"d": 0, "c": 1, "b": 2, "a": 3}),
        (["a", "a"], {}, {"a": 0, "b": 1, "c": 2, "d": 3}),
    ],
)
def test_sources_cutoff_and_target(sources, kw, expect):
    G = build(Graph, CHAIN)
    d, p = msd(G, sources, **kw)
    assert list(d.items()) == list(expect.items())
    assert all(p[n][-1] == n and p[n][0] in "abcd" for n in p)


def test_the_first_object_naming_a_source_is_shown():
    G = build(Graph, [(1, 2, 1)])
    d, p = msd(G, [1.0, 1])
    assert [type(k) for k in d] == [float, int]
    assert type(p[2][0]) is float
    pairs, _ = msd(G, [1.0], nearest_sources=True)
    assert [tuple(map(type, t)) for t in pairs] == [(float, float), (int, float)]


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraphs_use_the_lightest_parallel_edge(cls):
    G = build(cls, [("a", "b", 5), ("a", "b", 2)])
    assert msd_len(G, ["a"]) == {"a": 0, "b": 2}
    with pytest.raises(Unverified):
        msd(G, ["a"], check_rows=True)


def test_directed_searches_follow_successors():
    G = build(DiGraph, [("b", "a", 1)])
    assert msd(G, ["a"]) == ({"a": 0}, {"a": ["a"]})


@pytest.mark.parametrize("f", [msd, msd_len])
def test_unusable_weights_are_refused(f):
    G = build(Graph, [("a", "b", 1), ("b", "c", -3)])
    with pytest.raises(ValueError, match=r"^edge \('b', 'c'\) has an unusable weight: -3$"):
        f(G, ["a"])
    with pytest.raises(Unverified):
        f(G, ["a"], check_rows=True)
    near = f(G, ["a"], cutoff=0.5)
    assert near == (({"a": 0}, {"a": ["a"]}) if f is msd else {"a": 0})


def test_int_and_float_lengths():
    G = build(Graph, [("a", "b", 2), ("b", "c", 2.5), ("a", "d", "3"), ("e", "f", 2**53), ("f", "g", 1)])
    got = msd_len(G, ["a", "e"])
    assert [(k, type(v).__name__) for k, v in got.items()] == [
        ("a", "int"), ("e", "int"), ("b", "int"), ("d", "float"), ("c", "float"), ("f", "int"), ("g", "int")]
    assert got["g"] == 2**53 + 1


class Boom(Exception):
    pass


def raising_iter():
    yield "a"
    raise Boom()


@pytest.mark.parametrize("sources, err", [(raising_iter(), Boom), (5, TypeError)])
def test_errors_of_the_sources_pass_unchanged(sources, err):
    G = build(Graph, AXB)
    with pytest.raises(err):
        msd(G, sources)
    assert msd_len(G, ["a"]) == {"a": 0, "x": 1, "b": 2}


@pytest.mark.parametrize(
    "kw, name",
    [({"weight": None}, "weight"), ({"cutoff": "1"}, "cutoff"), ({"check_rows": 1}, "check_rows"),
     ({"nearest_sources": "yes"}, "nearest_sources")],
)
def test_arguments_are_typed(kw, name):
    with pytest.raises(TypeError, match=name):
        msd(build(Graph, AXB), ["a"], **kw)


def test_a_near_search_in_a_large_ring():
    n = 200_000
    G = Graph()
    G.add_edges_from((i, (i + 1) % n) for i in range(n))
    got = msd_len(G, [0, n // 2], cutoff=2)
    assert list(got.items()) == [
        (0, 0), (n // 2, 0), (1, 1), (n - 1, 1), (n // 2 - 1, 1), (n // 2 + 1, 1),
        (2, 2), (n - 2, 2), (n // 2 - 2, 2), (n // 2 + 2, 2)]


# ---- single_source_dijkstra_path ----


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph, Graph, MultiGraph])
def test_single_source_paths(cls):
    G = build(cls, [("s", "a", 1), ("a", "b", 1), ("s", "b", 3)])
    assert list(ssd_path(G, "s").items()) == [("s", ["s"]), ("a", ["s", "a"]), ("b", ["s", "a", "b"])]
    assert ssd_path(G, "s") == _qvx.single_source_dijkstra(G, "s")[1]


def test_a_path_node_is_the_object_its_predecessors_row_holds():
    G = Graph()
    G.add_node(2)
    G.add_edge(1, 2.0)
    got = ssd_path(G, 1)
    [(k1, p1), (k2, p2)] = got.items()
    assert type(k2) is float and p2 == [1, 2.0] and type(p2[1]) is float and p2[1] is k2
    assert type(list(ssd_path(G, 1.0))[0]) is float


@pytest.mark.parametrize("cls", ALL)
def test_single_source_path_errors(cls):
    G = build(cls, AXB)
    with pytest.raises(NodeNotFound, match=r"^Source str:1:q is not in G$"):
        ssd_path(G, "q")
    with pytest.raises(TypeError, match="weight"):
        ssd_path(G, "a", weight=3)
    assert ssd_path(build(cls, [], nodes=["lone"]), "lone") == {"lone": ["lone"]}


@pytest.mark.parametrize("cls, refused", [(Graph, False), (MultiGraph, False), (DiGraph, True), (MultiDiGraph, True)])
def test_directed_paths_read_every_weight_first(cls, refused):
    G = build(cls, [("s", "a", 1), ("y", "z", -1)])
    if refused:
        with pytest.raises(ValueError, match=r"^edge \('y', 'z'\) has an unusable weight: -1$"):
            ssd_path(G, "s")
    else:
        assert ssd_path(G, "s") == {"s": ["s"], "a": ["s", "a"]}
    with pytest.raises(ValueError, match="unusable weight"):
        ssd_path(G, "y")


def test_infinite_weights_leave_the_edge_out():
    for cls in ALL:
        G = build(cls, [("s", "t", float("inf")), ("s", "a", 1), ("a", "t", 1)])
        assert ssd_path(G, "s")["t"] == ["s", "a", "t"]


# ---- voronoi_cells_rust ----


@pytest.mark.parametrize(
    "centers, expect",
    [
        (["a", "b"], [("a", ["a", "x"]), ("b", ["b"])]),
        (["b", "a"], [("b", ["x", "b"]), ("a", ["a"])]),
        (("a", "b", "a"), [("a", ["a", "x"]), ("b", ["b"])]),
        (["z", "b"], [("z", []), ("b", ["a", "x", "b"])]),
        ([], [("unreachable", ["a", "x", "b"])]),
    ],
)
@pytest.mark.parametrize("cls", ALL)
def test_voronoi_cells(cls, centers, expect):
    G = build(cls, AXB, nodes=["a", "x", "b"])
    assert list(voronoi(G, centers).items()) == expect


def test_voronoi_ignores_weights_and_directions():
    G = build(DiGraph, [("b", "a", 100), ("c", "b", 1)], nodes=["a", "b", "c", "lone"])
    assert voronoi(G, ["a", "c"]) == {"a": ["a", "b"], "c": ["c"], "unreachable": ["lone"]}


def test_voronoi_shows_the_callers_center_objects():
    G = build(Graph, [(1, 2, None)])
    got = voronoi(G, [1.0, "z"])
    assert [type(k) for k in got] == [float, str]
    assert got == {1.0: [1, 2], "z": []}


def test_a_center_named_unreachable_keeps_both_cells_apart():
    G = build(Graph, [("unreachable", "a", None)], nodes=["lone"])
    with pytest.raises(ValueError, match=r"^center 'unreachable' collides with the cell of unreachable nodes$"):
        voronoi(G, ["unreachable"])
    assert voronoi(build(Graph, [("unreachable", "a", None)]), ["unreachable"]) == {"unreachable": ["unreachable", "a"]}
    assert voronoi(G, ["nothing"]) == {"nothing": [], "unreachable": ["lone", "unreachable", "a"]}


@pytest.mark.parametrize("bad", ["ab", 5, None])
def test_voronoi_center_nodes_must_be_a_sequence(bad):
    with pytest.raises(TypeError, match="center_nodes"):
        voronoi(build(Graph, AXB), bad)
