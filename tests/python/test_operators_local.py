"""Ego graph, power, quotient, node identification, SNAP aggregation, dedensification and double
edge swaps: new Graph objects from one graph's neighbourhood structure."""

import collections.abc

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
CLASSES = [Graph, DiGraph, MultiGraph, MultiDiGraph]


def make(cls, edges=(), nodes=()):
    g = cls()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def edge_list(g):
    return [tuple(e) for e in g.edges()]


def picture(g):
    return list(g.nodes()), [(u, v, dict(d)) for u, v, d in g.edges(data=True)]


def kinds(nodes):
    return [type(n) for n in nodes]


# ---- ego graph and power ----


@pytest.mark.parametrize("cls", CLASSES)
def test_power_of_a_path(cls):
    h = _qvx.power_rust(make(cls, [(0, 1), (1, 2), (2, 3)]), 2)
    assert type(h) is Graph
    assert list(h.nodes()) == [0, 1, 2, 3] and kinds(h.nodes()) == [int] * 4
    assert edge_list(h) == [(0, 1), (0, 2), (1, 2), (1, 3), (2, 3)]


@pytest.mark.parametrize(
    "k, edges",
    [
        (0, []),
        (1, [("a", "b"), ("b", "c")]),  # the self-loop is gone
        (5, [("a", "b"), ("a", "c"), ("b", "c")]),
    ],
)
def test_power_k_and_isolated_nodes(k, edges):
    g = make(Graph, [("a", "b"), ("b", "c"), ("c", "c")], nodes=["a", "b", "c", "z"])
    h = _qvx.power_rust(g, k)
    assert list(h.nodes()) == ["a", "b", "c", "z"]
    assert edge_list(h) == edges


@pytest.mark.parametrize(
    "call, exc, match",
    [
        (lambda g: _qvx.power_rust(g, -1), OverflowError, "negative"),
        (lambda g: _qvx.power_rust(g, 1.5), TypeError, "argument 'k'"),
        (lambda g: _qvx.ego_graph_rust(g, 0, -1), OverflowError, "negative"),
        (lambda g: _qvx.ego_graph_rust(g, 0, "1"), TypeError, "argument 'radius'"),
        (lambda g: _qvx.ego_graph_rust(g, 0, 1, undirected=1), TypeError, "argument 'undirected'"),
        (lambda g: _qvx.power_rust(None, -1), OverflowError, "negative"),  # before the graph
    ],
)
def test_ego_power_argument_errors(call, exc, match):
    with pytest.raises(exc, match=match):
        call(make(Graph, [(0, 1)]))


def test_ego_graph_order_attributes_and_radius():
    g = make(Graph, [(0, 1), (1, 2), (2, 3), (1, 3), (3, 4)])
    g.add_edge(0, 0, w=7)
    g.add_node(1, color="red")
    h = _qvx.ego_graph_rust(g, 1, radius=1)
    assert list(h.nodes()) == [1, 0, 2, 3] and kinds(h.nodes()) == [int] * 4
    # Every edge among the reached nodes, also 2-3 at distance exactly 1; no node attributes.
    assert sorted(map(sorted, edge_list(h))) == [[0, 0], [0, 1], [1, 2], [1, 3], [2, 3]]
    assert h.edges[0, 0] == {"w": 7} and h.nodes[1] == {}
    alone = _qvx.ego_graph_rust(g, 0, radius=0)
    assert picture(alone) == ([0], [(0, 0, {"w": 7})])
    assert list(_qvx.ego_graph_rust(g, 0, radius=99).nodes()) == [0, 1, 2, 3, 4]


def test_ego_graph_absent_centre_keeps_mode():
    _qvx.set_compatibility_mode("hardened")
    g = make(Graph, [(0, 1)])
    _qvx.set_compatibility_mode("strict")
    h = _qvx.ego_graph_rust(g, 99)
    assert type(h) is Graph and len(h) == 0 and h.number_of_edges() == 0
    h.add_node("z")
    assert h.decision_records()[-1]["mode"] == "hardened"


def test_ego_graph_directed_reads_both_ways_and_undirected_has_no_effect():
    g = make(DiGraph, [("a", "b"), ("c", "a")])
    for flag in (False, True):
        h = _qvx.ego_graph_rust(g, "a", 1, flag)
        assert type(h) is Graph and list(h.nodes()) == ["a", "b", "c"]


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("center", ["a", "absent"])
def test_ego_graph_refuses_multigraphs(cls, center):
    # The induced subgraph keeps both a-b edges with their own data; the Graph result cannot.
    g = cls()
    g.add_edge("a", "b", w=5)
    g.add_edge("a", "b", w=1)
    g.add_edge("b", "c")
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        _qvx.ego_graph_rust(g, center, 1)


def test_ego_graph_pushes_pending_edge_edits():
    g = make(Graph, [("a", "b")])
    g["a"]["b"]["w"] = 3  # written through the live dict only
    assert _qvx.ego_graph_rust(g, "a").edges["a", "b"] == {"w": 3}


def test_results_show_the_input_objects():
    g = make(Graph, [("a", 1), (1, (2, 3))])
    for h in (_qvx.ego_graph_rust(g, "a", 5), _qvx.power_rust(g, 1)):
        assert set(h.nodes()) == {"a", 1, (2, 3)}
        assert "a" in h and 1 in h and (2, 3) in h


# ---- quotient and identification ----


def test_quotient_of_a_path():
    h = _qvx.quotient_graph_rust(make(Graph, [(1, 2), (2, 3)]), [[1, 2], [3]])
    assert type(h) is Graph
    assert list(h.nodes()) == [0, 1] and kinds(h.nodes()) == [int, int]
    assert edge_list(h) == [(0, 1)] and 0 in h


@pytest.mark.parametrize(
    "partition, nodes, edges",
    [
        ([], [], []),
        ([["a"], [], ["b", "c"]], [0, 1, 2], [(0, 2)]),
        ([["a", "a", "zz"], ["b"]], [0, 1], [(0, 1)]),  # repeats and non-nodes accepted
        ([["a", "b"], ["b"]], [0, 1], [(0, 1)]),  # b belongs to the later block
        ([["a"], ["c"]], [0, 1], []),  # b is left out: its edges go
        ((("a",), ("b", "c")), [0, 1], [(0, 1)]),
    ],
)
def test_quotient_partitions(partition, nodes, edges):
    g = make(Graph, [("a", "b"), ("b", "c"), ("c", "c")])
    h = _qvx.quotient_graph_rust(g, partition)
    assert list(h.nodes()) == nodes and edge_list(h) == edges


@pytest.mark.parametrize(
    "partition, match",
    [
        ("ab", "Can't extract `str` to `Vec`"),
        (["ab"], "Can't extract `str` to `Vec`"),
        ([{"a", "b"}], "argument 'partition'"),
        (5, "argument 'partition'"),
    ],
)
def test_quotient_refuses_non_sequences(partition, match):
    with pytest.raises(TypeError, match=match):
        _qvx.quotient_graph_rust(make(Graph, [("a", "b")]), partition)


def test_quotient_accepts_an_abstract_sequence():
    class Blocks(collections.abc.Sequence):
        def __getitem__(self, i):
            return [["a"], ["b"]][i]

        def __len__(self):
            return 2

    h = _qvx.quotient_graph_rust(make(Graph, [("a", "b")]), Blocks())
    assert edge_list(h) == [(0, 1)]


@pytest.fixture
def triangle():
    g = Graph()
    g.add_edge("v", "w", which="vw")
    g.add_edge("u", "w", which="uw")
    g.add_edge("u", "v", which="uv")
    g.add_edge("w", "w", which="loop")
    g.add_node("u", role="kept")
    return g


def test_identification_merges_v_into_u(triangle):
    h = _qvx.identified_nodes_rust(triangle, "u", "v")
    assert type(h) is Graph and list(h.nodes()) == ["w", "u"]
    # Canonical order starts at v's row: v-w comes before u-w and keeps its map; w's loop stays.
    assert sorted(picture(h)[1]) == [("w", "u", {"which": "vw"}), ("w", "w", {"which": "loop"})]
    assert h.nodes["u"] == {"role": "kept"}
    assert list(triangle.nodes()) == ["v", "w", "u"] and triangle.number_of_edges() == 4


def test_identification_keeps_self_loops_of_u_and_v():
    g = Graph()
    g.add_edge("u", "u", first=True)
    g.add_edge("v", "v", first=False)
    g.add_edge("u", "v")
    h = _qvx.identified_nodes_rust(g, "u", "v")
    assert picture(h) == (["u"], [("u", "u", {"first": True})])


@pytest.mark.parametrize("u, v", [("u", "u"), ("u", "absent")])
def test_identification_without_a_merge_is_a_copy(triangle, u, v):
    assert picture(_qvx.identified_nodes_rust(triangle, u, v)) == picture(triangle)


def test_identification_of_an_absent_u_removes_v(triangle):
    h = _qvx.identified_nodes_rust(triangle, "x", "v")
    assert list(h.nodes()) == ["w", "u"] and "v" not in h


def test_identification_pushes_pending_edits(triangle):
    triangle["u"]["w"]["which"] = "edited"
    triangle.nodes["u"]["role"] = "edited"
    h = _qvx.identified_nodes_rust(triangle, "v", "x")
    assert h.edges["w", "u"] == {"which": "edited"} and h.nodes["u"] == {"role": "edited"}


# ---- SNAP aggregation ----


def coloured_path(colours):
    g = Graph()
    names = "abcdefgh"[: len(colours)]
    for n, c in zip(names, colours):
        g.add_node(n, color=c)
    g.add_edges_from(zip(names, names[1:]))
    return g


@pytest.mark.parametrize(
    "colours, attrs, nodes, edges",
    [
        ([], ["color"], [], []),
        (["x"], [], ["Supernode-1"], []),
        (["r", "g", "r"], [], ["Supernode-3"], []),
        (["r", "g", "r"], ["color"], ["Supernode-6", "Supernode-7"], [("Supernode-6", "Supernode-7")]),
        (
            ["x", "y", "y", "y"],
            ["color"],
            ["Supernode-13", "Supernode-14", "Supernode-15", "Supernode-16"],
            [("Supernode-13", "Supernode-14"), ("Supernode-14", "Supernode-15"), ("Supernode-15", "Supernode-16")],
        ),
    ],
)
def test_snap_aggregation(colours, attrs, nodes, edges):
    h = _qvx.snap_aggregation_rust(coloured_path(colours), attrs)
    assert type(h) is Graph
    assert list(h.nodes()) == nodes and edge_list(h) == edges
    assert all(type(n) is str and n in h for n in nodes)


def test_snap_compares_texts_and_reads_pending_node_edits():
    g = coloured_path(["1", "", "z"])
    g.nodes["a"]["color"] = 1  # through the live dict: must be seen
    del g.nodes["b"]["color"]
    g.nodes["c"]["color"] = "1"
    g.add_edge("c", "a")
    # a and c: 1 and "1"; b: missing, alone. A triangle: a and c stay one group, no self-loop.
    h = _qvx.snap_aggregation_rust(g, ["color"])
    assert len(h) == 2 and h.number_of_edges() == 1


@pytest.mark.parametrize(
    "attrs, match",
    [("color", "Can't extract `str` to `Vec`"), ([1], "argument 'node_attributes'"), (3, "argument 'node_attributes'")],
)
def test_snap_argument_errors(attrs, match):
    with pytest.raises(TypeError, match=match):
        _qvx.snap_aggregation_rust(coloured_path(["x"]), attrs)


# ---- dedensification ----


def star(leaves):
    g = Graph()
    g.add_node("h", kind="hub")
    g.add_edges_from(("h", x) for x in leaves)
    return g


def test_dedensify_star():
    g = star("abc")
    h, names = _qvx.dedensify_rust(g, 3)
    assert type(h) is Graph and names == ["_compressor_0"] and type(names[0]) is str
    assert list(h.nodes()) == ["h", "a", "b", "c", "_compressor_0"]
    assert sorted(map(sorted, edge_list(h))) == [["_compressor_0", x] for x in "abch"]
    assert "_compressor_0" in h and h.nodes["h"] == {}
    assert picture(g)[1] == [("h", x, {}) for x in "abc"]


@pytest.mark.parametrize(
    "leaves, threshold, kwargs",
    [("ab", 2, {}), ("abc", 0, {}), ("abc", 1, {}), ("abc", 9, {})],
)
def test_dedensify_without_compression(leaves, threshold, kwargs):
    h, names = _qvx.dedensify_rust(star(leaves), threshold, **kwargs)
    assert names == [] and edge_list(h) == [("h", x) for x in leaves]


def test_dedensify_prefix_and_copy_have_no_effect():
    base = _qvx.dedensify_rust(star("abc"), 3)
    other = _qvx.dedensify_rust(star("abc"), 3, prefix="p", copy=False)
    assert picture(base[0]) == picture(other[0]) and base[1] == other[1]


def test_dedensify_numbers_compressors_by_hub_order():
    g = Graph()
    g.add_edges_from([("h1", x) for x in "abc"] + [("h2", x) for x in "pqr"])
    h, names = _qvx.dedensify_rust(g, 3)
    assert names == ["_compressor_0", "_compressor_1"]
    assert set(h.neighbors("_compressor_0")) == {"h1", "a", "b", "c"}
    assert set(h.neighbors("_compressor_1")) == {"h2", "p", "q", "r"}


@pytest.mark.parametrize(
    "kwargs, exc, match",
    [
        ({"threshold": -1}, OverflowError, "negative"),
        ({"threshold": "1"}, TypeError, "argument 'threshold'"),
        ({"threshold": 1, "prefix": 3}, TypeError, "argument 'prefix'"),
        ({"threshold": 1, "copy": None}, TypeError, "argument 'copy'"),
    ],
)
def test_dedensify_argument_errors(kwargs, exc, match):
    with pytest.raises(exc, match=match):
        _qvx.dedensify_rust(star("ab"), **kwargs)


# ---- double edge swap ----


def two_edges():
    return make(Graph, [("a", "b"), ("c", "d")])


def test_double_edge_swap_counts_on_a_copy():
    g = two_edges()
    before = picture(g)
    assert _qvx.double_edge_swap_rust(g, seed=0) == 1
    assert picture(g) == before
    assert _qvx.double_edge_swap_rust(make(Graph, [("a", "b"), ("b", "c")]), nswap=5) == 0


@pytest.mark.parametrize("kwargs", [{"nswap": 0}, {"max_tries": 0}])
def test_double_edge_swap_without_tries(kwargs):
    assert _qvx.double_edge_swap_rust(two_edges(), **kwargs) == 0


def test_double_edge_swap_seed_none_is_zero():
    g = make(Graph, [(i, i + 1) for i in range(12)] + [(0, 6), (3, 9)])
    counts = {_qvx.double_edge_swap_rust(g, 8, 3, s) for s in (None, 0)} | {_qvx.double_edge_swap_rust(g, 8, 3)}
    assert len(counts) == 1


@pytest.mark.parametrize("cls", [DiGraph, MultiGraph, MultiDiGraph])
def test_double_edge_swap_refuses_other_classes(cls):
    g = make(cls, [("a", "b"), ("c", "d")])
    with pytest.raises(RodozezUError, match="double_edge_swap requires undirected Graph"):
        _qvx.double_edge_swap_rust(g)
    # The numbers are read before the graph's class is looked at.
    with pytest.raises(OverflowError, match="negative"):
        _qvx.double_edge_swap_rust(g, seed=-1)
    with pytest.raises(TypeError, match="argument 'seed'"):
        _qvx.double_edge_swap_rust(g, seed="0")


# ---- hostile nodes ----


class Boom(Exception):
    pass


class BadHash:
    def __hash__(self):
        raise Boom("hash")

    def __repr__(self):
        raise Boom("repr")


@pytest.mark.parametrize(
    "call",
    [
        lambda g: _qvx.ego_graph_rust(g, BadHash()),
        lambda g: _qvx.quotient_graph_rust(g, [["a"], [BadHash()]]),
        lambda g: _qvx.identified_nodes_rust(g, "a", BadHash()),
        lambda g: _qvx.quotient_graph_rust(g, [["a"], (x for x in [BadHash()])]),
    ],
)
def test_hostile_arguments_raise_and_leave_g_intact(call):
    g = make(Graph, [("a", "b")])
    g.add_edge("a", "b", w=1)
    with pytest.raises((Boom, TypeError)):
        call(g)
    assert picture(g) == (["a", "b"], [("a", "b", {"w": 1})])
    assert picture(_qvx.ego_graph_rust(g, "a")) == picture(g)
