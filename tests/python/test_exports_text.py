"""One attribute of every edge or node, edge-list lines, neighbour lists, self-loop counts and the
attribute scans, over the classes each serves; the readers of the store see pending edits."""

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUNotImplemented

CLASSES = {name: getattr(_qvx, name) for name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph")}
ALL = list(CLASSES)
SIMPLE = ["Graph", "DiGraph"]
MULTI = ["MultiGraph", "MultiDiGraph"]
NAN = float("nan")
INF = float("inf")


def graph(cls_name, *edges):
    g = CLASSES[cls_name]()
    for e in edges:
        g.add_edge(*e[:2], **(e[2] if len(e) > 2 else {}))
    return g


# ---- edge-list lines ----


@pytest.mark.parametrize(
    "attrs,delimiter,line",
    [
        ({}, None, "1 2"),
        ({"weight": 0.5}, None, "1 2 weight=0.5"),
        ({"weight": 0.5}, ",", "1,2,weight=0.5"),
        ({"a": 1, "b": "x"}, None, "1 2 a=1;b=x"),
        ({"w": 1.0, "t": True}, "", "12w=1;t=true"),
        ({"w": NAN, "v": -INF}, None, "1 2 w=nan;v=-inf"),
        ({"m": {"x": NAN, "y": 1}}, None, '1 2 m={"x":nan,"y":1}'),
    ],
)
def test_edgelist_lines(attrs, delimiter, line):
    g = graph("Graph", (1, 2, attrs))
    args = () if delimiter is None else (delimiter,)
    assert _qvx.generate_edgelist_rust(g, *args) == [line]


def test_edgelist_string_nodes_and_projection():
    assert _qvx.generate_edgelist_rust(graph("Graph", ("a", "b"))) == ["str:1:a str:1:b"]
    d = graph("DiGraph", (1, 2), (2, 1), (2, 3))
    assert _qvx.generate_edgelist_rust(d) == ["1 2", "2 3"]
    with pytest.raises(TypeError, match="delimiter"):
        _qvx.generate_edgelist_rust(d, 1)


def test_edgelist_sees_a_pending_edit():
    g = graph("Graph", (1, 2, {"w": 1}))
    g[1][2]["w"] = 9
    assert _qvx.generate_edgelist_rust(g) == ["1 2 w=9"]


# ---- one attribute ----


def test_edge_attribute_texts_in_edge_order():
    g = graph("Graph", (3, 1, {"w": 1.0}), (1, 2, {"w": 2}), (2, 4), (4, 5, {"w": True}), (5, 6, {"w": "s"}))
    got = _qvx.get_edge_attributes_rust(g, "w")
    assert list(got.items()) == [((3, 1), "1"), ((1, 2), "2"), ((4, 5), "true"), ((5, 6), "s")]


def test_edge_attribute_texts_on_a_digraph_collapse_reciprocal_edges():
    g = graph("DiGraph", ("a", "b", {"w": 1}), ("b", "a", {"w": 2}))
    got = _qvx.get_edge_attributes_rust(g, "w")
    assert list(got) == [("a", "b")]


@pytest.mark.parametrize("cls_name", ALL)
def test_node_attribute_texts_in_node_order(cls_name):
    g = CLASSES[cls_name]()
    g.add_node("z", c=1.5)
    g.add_node("a")
    g.add_node(3, c="x")
    assert list(_qvx.get_node_attributes_rust(g, "c").items()) == [("z", "1.5"), (3, "x")]


def test_native_edge_attributes():
    g = graph("Graph", (3, 1, {"w": 1.0}), (1, 2, {"w": 2}), (2, 4))
    got = _qvx.get_edge_attributes_native(g, "w")
    assert list(got.items()) == [((3, 1), 1.0), ((1, 2), 2)] and type(got[(1, 2)]) is int
    assert _qvx.get_edge_attributes_native(_qvx.Graph(), "w") == {}
    g.add_edge(4, 5, w=None)
    assert _qvx.get_edge_attributes_native(g, "w") is None
    for cls_name in ("DiGraph", "MultiGraph"):
        assert _qvx.get_edge_attributes_native(graph(cls_name, (1, 2, {"w": 1})), "w") is None


def test_native_edge_attributes_after_a_write_through_a_live_dict():
    g = graph("Graph", (1, 2, {"w": 1}))
    g[1][2]["w"] = 4
    assert _qvx.get_edge_attributes_native(g, "w") == {(1, 2): 4}


# ---- neighbour lists and self-loops ----


@pytest.mark.parametrize(
    "cls_name,edges,nodes,expected",
    [
        ("Graph", [(1, 2), (1, 3)], [4], {1: [2, 3], 2: [1], 3: [1], 4: []}),
        ("Graph", [(1, 1), (1, 2)], [], {1: [1, 2], 2: [1]}),
        ("DiGraph", [(1, 2), (2, 1)], [], {1: [2], 2: [1]}),
        ("MultiGraph", [(2, 1), (2, 1)], [], {2: [1], 1: [2]}),
    ],
)
def test_dict_of_lists(cls_name, edges, nodes, expected):
    g = graph(cls_name, *edges)
    g.add_nodes_from(nodes)
    got = _qvx.to_dict_of_lists_rust(g)
    assert got == expected and list(got) == list(expected)


@pytest.mark.parametrize(
    "cls_name,edges,nodes,loops",
    [
        ("MultiGraph", [(1, 1), (1, 1), (1, 1)], 1, 3),
        ("MultiDiGraph", [(1, 1), (1, 1), (1, 2)], 1, 2),
        ("MultiGraph", [], 0, 0),
        ("Graph", [(1, 1), (2, 2), (1, 2)], 2, None),
        ("DiGraph", [(1, 1), (1, 2)], 1, None),
    ],
)
def test_selfloop_counts(cls_name, edges, nodes, loops):
    g = graph(cls_name, *edges)
    assert _qvx.number_of_selfloops_rust(g) == nodes
    if loops is None:
        with pytest.raises(RodozezUNotImplemented, match="not implemented for non-multigraph type"):
            _qvx.multigraph_number_of_selfloops_rust(g)
    else:
        assert _qvx.multigraph_number_of_selfloops_rust(g) == loops


@pytest.mark.parametrize(
    "f",
    [
        _qvx.to_dict_of_lists_rust,
        _qvx.number_of_selfloops_rust,
        _qvx.multigraph_number_of_selfloops_rust,
        _qvx.generate_edgelist_rust,
        _qvx.qvx_to_rdz_adjacency,
    ],
)
def test_non_graph_is_refused(f):
    with pytest.raises(TypeError, match="expected Graph"):
        f(42)


# ---- attribute scans ----


def scans(g, key="weight"):
    return (
        _qvx.graph_has_any_attrs(g),
        _qvx.graph_has_any_edge_attrs(g),
        _qvx.graph_has_edge_attr(g, key),
        _qvx.graph_has_none_edge_attr_key(g),
        _qvx.graph_edge_weights_all_int(g, key),
    )


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_scans_of_an_empty_graph(cls_name):
    g = CLASSES[cls_name]()
    g.graph["x"] = 1
    assert scans(g) == (False, False, False, False, True)


@pytest.mark.parametrize("cls_name", MULTI)
def test_scans_answer_none_for_multigraphs(cls_name):
    assert scans(graph(cls_name, (1, 2, {"weight": 1}))) == (None,) * 5


@pytest.mark.parametrize(
    "build,expected",
    [
        (lambda g: g.add_node(1, c=1), (True, False, False, False, True)),
        (lambda g: g.add_edge(1, 2, other=1), (True, True, False, False, True)),
        (lambda g: g.add_edge(1, 2, weight=2), (True, True, True, False, True)),
        (lambda g: g.add_edge(1, 2, weight="1.5"), (True, True, True, False, False)),
        (lambda g: g.add_edge(1, 2, weight=True), (True, True, True, False, False)),
        (lambda g: g.add_edge(1, 2, weight=2**70), (True, True, True, False, False)),
    ],
)
@pytest.mark.parametrize("cls_name", SIMPLE)
def test_scans_by_content(cls_name, build, expected):
    g = CLASSES[cls_name]()
    build(g)
    assert scans(g) == expected


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_none_key_in_a_live_dict(cls_name):
    g = graph(cls_name, (1, 2, {"w": 1}))
    assert _qvx.graph_has_none_edge_attr_key(g) is False
    g[1][2][None] = 3
    assert _qvx.graph_has_none_edge_attr_key(g) is True
    assert _qvx.graph_has_edge_attr(g, "w") is True


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_emptied_live_dict_is_synced_before_the_scans(cls_name):
    g = graph(cls_name, (1, 2, {"weight": 1}))
    g[1][2].clear()
    assert _qvx.graph_has_edge_attr(g, "weight") is False
    assert _qvx.graph_has_any_attrs(g) is False


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_all_int_is_computed_once_and_sees_a_change(cls_name, hooks):
    # The answer is kept by the store under its revision: asking again (a sync included) must leave
    # the revision as it was, while a change advances it and is seen.
    g = graph(cls_name, (1, 2, {"weight": 1}))
    g[1][2]  # a live dict out: every scan syncs first
    assert _qvx.graph_edge_weights_all_int(g, "weight") is True
    kept = hooks.store_revision(g)
    assert _qvx.graph_edge_weights_all_int(g, "weight") is True
    assert hooks.store_revision(g) == kept
    g.add_edge(2, 3, weight=1.5)
    assert hooks.store_revision(g) != kept
    assert _qvx.graph_edge_weights_all_int(g, "weight") is False
    g[2][3]["weight"] = 2
    assert _qvx.graph_edge_weights_all_int(g, "weight") is True


def test_scan_argument_errors_come_first():
    for f in (_qvx.graph_has_edge_attr, _qvx.graph_edge_weights_all_int):
        with pytest.raises(TypeError, match="weight_attr"):
            f(_qvx.MultiGraph(), 1)
        with pytest.raises(TypeError, match="expected Graph"):
            f(42, "weight")


def test_containment_error_propagates():
    class Key:
        def __hash__(self):
            return hash("weight")

        def __eq__(self, other):
            raise ValueError("no eq")

    g = graph("Graph", (1, 2))
    g[1][2][Key()] = 1
    with pytest.raises(ValueError, match="no eq"):
        _qvx.graph_has_edge_attr(g, "weight")
