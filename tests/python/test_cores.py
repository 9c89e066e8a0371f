"""Core numbers, the k-core family, the k-truss and onion layers: values and orders on small graphs,
the gates and argument errors, projections of the other classes, and what the k-core family's
graphs carry (node objects, attributes, policy)."""

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx

SELF_LOOP_MSG = (
    "^Input graph has self loops which is not permitted; "
    r"Consider using G\.remove_edges_from\(rdz\.selfloop_edges\(G\)\)\.$"
)
MULTI_MSG = "^not implemented for multigraph type$"
CORE_FUNCS = [_qvx.core_number, _qvx.core_number_selfloopscan_ab]
TRIANGLE_D = [("a", "b"), ("b", "c"), ("c", "a"), ("a", "d")]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def records(g):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in g.decision_records()]


def parts(h):
    return list(h.nodes()), list(h.edges())


@pytest.mark.parametrize("f", CORE_FUNCS)
@pytest.mark.parametrize(
    "name, nodes, edges, expected",
    [
        ("Graph", (), [], {}),
        ("Graph", ("z",), [(0, 1), (1, 2), (2, 0), (2, 3)], {"z": 0, 0: 2, 1: 2, 2: 2, 3: 1}),
        ("Graph", (), [(0, 1), (1, 2)], {0: 1, 1: 1, 2: 1}),
        ("DiGraph", (), [("a", "b"), ("b", "a"), ("b", "c")], {"a": 1, "b": 1, "c": 1}),
    ],
)
def test_core_number_values(f, name, nodes, edges, expected):
    got = f(build(name, edges, nodes))
    assert got == expected
    assert list(got) == list(expected)


@pytest.mark.parametrize("f", CORE_FUNCS)
def test_core_number_keys_in_node_order_after_removals(f):
    g = build("Graph", [(5, 1), (1, 2), (2, 5), (2, 3), (3, 4)])
    g.remove_node(1)
    g.add_edge(4, 0)
    assert list(f(g)) == [5, 2, 3, 4, 0]
    assert f(g) == {5: 1, 2: 1, 3: 1, 4: 1, 0: 1}


@pytest.mark.parametrize("f", CORE_FUNCS)
@pytest.mark.parametrize(
    "name, edges, msg",
    [
        ("Graph", [(0, 1), (2, 2)], SELF_LOOP_MSG),
        ("Graph", [(7, 7)], SELF_LOOP_MSG),
        ("DiGraph", [(0, 1), (1, 1)], SELF_LOOP_MSG),
        ("MultiGraph", [], MULTI_MSG),
        ("MultiDiGraph", [(0, 0)], MULTI_MSG),
    ],
)
def test_core_number_gates(f, name, edges, msg):
    g = build(name, edges, [0])
    with pytest.raises(RodozezUNotImplemented, match=msg):
        f(g)


def test_k_core_family_on_a_triangle_with_a_pendant():
    g = build("Graph", TRIANGLE_D)
    assert parts(_qvx.k_core_rust(g)) == (["a", "b", "c"], [("a", "b"), ("a", "c"), ("b", "c")])
    assert parts(_qvx.k_shell_rust(g, 1)) == (["d"], [])
    assert parts(_qvx.k_crust_rust(g)) == (["d"], [])
    assert parts(_qvx.k_core_rust(g, k=3)) == ([], [])
    assert type(_qvx.k_core_rust(g, 3)) is _qvx.Graph


@pytest.mark.parametrize(
    "f, k, expected",
    [
        (_qvx.k_core_rust, None, ["a", "b"]),
        (_qvx.k_shell_rust, None, ["a", "b"]),
        (_qvx.k_crust_rust, None, []),
        (_qvx.k_crust_rust, 0, ["a", "b"]),
        (_qvx.k_corona_rust, 0, ["a", "b"]),
    ],
)
def test_k_core_family_defaults_without_edges(f, k, expected):
    g = build("Graph", [], ["a", "b"])
    assert list((f(g) if k is None else f(g, k)).nodes()) == expected


def test_k_corona_and_self_loops():
    assert parts(_qvx.k_corona_rust(build("Graph", [("a", "b"), ("b", "c")]), 1)) == (["a", "c"], [])
    # A self-loop adds two to its node's degree, and stays with the node.
    assert parts(_qvx.k_core_rust(build("Graph", [("v", "v")]))) == (["v"], [("v", "v")])


def test_k_core_of_a_digraph_is_a_graph_of_its_nodes():
    key = (1, "x")
    g = build("DiGraph", [(key, 2), (2, 3), (3, key), (3, 4)])
    h = _qvx.k_core_rust(g)
    assert type(h) is _qvx.Graph
    assert list(h) == [key, 2, 3]
    assert next(iter(h)) is next(iter(g))


# Core numbers refuse multigraphs; so do the subgraphs, the truss and the layers that peel by the
# same degrees, with or without parallel edges (a doubled edge 3-4 would put 4 in the 2-core).
CORE_FAMILY = [
    lambda g: _qvx.k_core_rust(g),
    lambda g: _qvx.k_core_rust(g, 2),
    lambda g: _qvx.k_shell_rust(g),
    lambda g: _qvx.k_crust_rust(g, 1),
    lambda g: _qvx.k_corona_rust(g, 2),
    lambda g: _qvx.onion_layers_rust(g),
    lambda g: _qvx.k_truss_rust(g, 3),
]


@pytest.mark.parametrize("call", CORE_FAMILY)
@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("edges", [[(0, 1), (1, 2), (2, 0), (2, 3)], [(0, 1), (1, 2), (2, 0), (2, 3), (2, 3)]])
def test_core_family_refuses_multigraphs_as_core_number_does(call, name, edges):
    g = build(name, edges)
    for f in CORE_FUNCS:
        with pytest.raises(RodozezUNotImplemented, match=MULTI_MSG):
            f(g)
    with pytest.raises(RodozezUNotImplemented, match=MULTI_MSG):
        call(g)


def test_k_core_carries_attributes_and_policy_not_graph_attributes():
    g = build("Graph", [])
    g.graph["title"] = "kept out"
    g.add_edge("a", "b", w=1)
    g.add_edge("b", "c", w=2)
    g.add_edge("c", "a", w=3)
    g.add_edge("c", "d")
    g.add_node("a", colour="red")
    before = records(g)
    h = _qvx.k_core_rust(g)
    assert h.graph == {}
    assert h.nodes["a"] == {"colour": "red"}
    assert h["b"]["c"] == {"w": 2}
    assert records(h) == before
    h.add_node("x")
    assert records(g) == before


def test_k_core_reads_pending_attribute_edits():
    g = build("Graph", TRIANGLE_D)
    g.nodes["a"]["size"] = 5
    g["a"]["b"]["w"] = 7
    h = _qvx.k_core_rust(g)
    assert h.nodes["a"] == {"size": 5}
    assert h["a"]["b"] == {"w": 7}


@pytest.mark.parametrize(
    "call, exc",
    [
        (lambda g: _qvx.k_core_rust(g, -1), OverflowError),
        (lambda g: _qvx.k_core_rust(g, 1.5), TypeError),
        (lambda g: _qvx.k_corona_rust(g), TypeError),
        (lambda g: _qvx.k_truss_rust(g), TypeError),
        (lambda g: _qvx.k_truss_rust(g, "3"), TypeError),
        (lambda g: _qvx.k_shell_rust(None, 1), TypeError),
    ],
)
def test_argument_errors(call, exc):
    with pytest.raises(exc):
        call(build("Graph", TRIANGLE_D))


def test_k_is_read_before_the_graph():
    with pytest.raises(TypeError, match="argument 'k'"):
        _qvx.k_truss_rust(None, "3")
    with pytest.raises(TypeError, match="argument 'k'"):
        _qvx.k_core_rust(None, 1.5)


K4 = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]


@pytest.mark.parametrize(
    "nodes, edges, k, expected",
    [
        ((), [(1, 2), (2, 10), (1, 10)], 3, {"nodes": [1, 10, 2], "edges": [(1, 10), (1, 2), (10, 2)]}),
        ((), K4, 4, {"nodes": [0, 1, 2, 3], "edges": K4}),
        ((), K4, 5, {"nodes": [], "edges": []}),
        ((), [("a", "b"), ("b", "c"), ("c", "a"), ("c", "d")], 3,
         {"nodes": ["a", "b", "c"], "edges": [("a", "b"), ("a", "c"), ("b", "c")]}),
        ((), [("a", "b"), ("a", "c"), ("b", "c"), ("b", "d"), ("c", "d")], 4, {"nodes": [], "edges": []}),
        ((), [("v", "v")], 2, {"nodes": [], "edges": []}),
        ((), [], 3, {"nodes": [], "edges": []}),
        (("z",), [(3, 3), (2, 1)], 1, {"nodes": ["z", 3, 2, 1], "edges": [(3, 3), (2, 1)]}),
        (("z",), [(3, 3), (2, 1)], 0, {"nodes": ["z", 3, 2, 1], "edges": [(3, 3), (2, 1)]}),
        (("z",), [(3, 3), (2, 1)], 2, {"nodes": [1, 2], "edges": [(1, 2)]}),
    ],
)
def test_k_truss(nodes, edges, k, expected):
    got = _qvx.k_truss_rust(build("Graph", edges, nodes), k)
    assert got == expected
    assert list(got) == ["nodes", "edges"]


def test_k_truss_of_a_digraph_reads_its_undirected_form():
    g = build("DiGraph", [(1, 2), (2, 1), (2, 10), (10, 1)])
    assert _qvx.k_truss_rust(g, k=3) == {"nodes": [1, 10, 2], "edges": [(1, 10), (1, 2), (10, 2)]}


@pytest.mark.parametrize(
    "name, nodes, edges, expected",
    [
        ("Graph", (), [], []),
        ("Graph", (), [("a", "b"), ("b", "c")], [("a", 1), ("c", 1), ("b", 2)]),
        ("Graph", ("x", "y"), [("y", "y")], [("x", 1), ("y", 1)]),
        ("Graph", (), [("a", "b"), ("b", "c"), ("c", "a")], [("a", 1), ("b", 1), ("c", 1)]),
        ("Graph", (), [("a", "b"), ("b", "c"), ("z", "z")], [("z", 1), ("a", 2), ("c", 2), ("b", 3)]),
        ("Graph", ("s",), [("s", "l1"), ("s", "l2"), ("s", "l3")], [("l1", 1), ("l2", 1), ("l3", 1), ("s", 2)]),
        ("DiGraph", (), [("a", "b"), ("b", "c")], [("a", 1), ("c", 1), ("b", 2)]),
    ],
)
def test_onion_layers(name, nodes, edges, expected):
    got = _qvx.onion_layers_rust(build(name, edges, nodes))
    assert list(got.items()) == expected
