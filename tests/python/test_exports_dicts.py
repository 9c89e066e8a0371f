"""Dict-of-dicts, dict-of-lists and JSON record exports of Graph and DiGraph: the live edge dicts
handed out, the shared snapshot kept until the graph changes, node and row orders, and the records
copied so the graph's own dicts never change."""

import pytest

from quorvex import _qvx

CLASSES = {name: getattr(_qvx, name) for name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph")}
SIMPLE = ["Graph", "DiGraph"]
MULTI = ["MultiGraph", "MultiDiGraph"]


def edged(cls_name, *edges):
    g = CLASSES[cls_name]()
    for e in edges:
        g.add_edge(*e[:2], **(e[2] if len(e) > 2 else {}))
    return g


# ---- dict of dicts ----


@pytest.mark.parametrize("export", [_qvx.to_dict_of_dicts_undirected, _qvx.adjacency_dict_shared])
def test_exported_edge_dict_is_the_graph_own(export):
    g = edged("Graph", ("a", "b", {"w": 1}))
    d = export(g)
    assert d["a"]["b"] is g["a"]["b"]
    assert d["b"]["a"] is d["a"]["b"]
    d["a"]["b"]["w"] = 7
    assert g["a"]["b"]["w"] == 7


@pytest.mark.parametrize("export", [_qvx.to_dict_of_dicts_undirected, _qvx.adjacency_dict_shared])
def test_native_attributes_show_and_stay_the_same_object(export):
    g = _qvx.Graph()
    g.add_edges_from([(1, 2, {"w": 3})])
    d = export(g)
    assert d[1][2] == {"w": 3}
    assert g[1][2] is d[1][2]


def test_shared_snapshot_is_kept_until_a_mutation():
    g = edged("Graph", ("a", "b"))
    first = _qvx.adjacency_dict_shared(g)
    assert _qvx.adjacency_dict_shared(g) is first
    g.add_edge("b", "c")
    second = _qvx.adjacency_dict_shared(g)
    assert second is not first and second["c"] == {"b": {}}
    g.add_node("z")
    assert _qvx.adjacency_dict_shared(g)["z"] == {}


def test_copies_differ_but_share_edge_dicts():
    g = edged("DiGraph", ("a", "b"))
    one, two = _qvx.to_dict_of_dicts_undirected(g), _qvx.to_dict_of_dicts_undirected(g)
    assert one is not two and one["a"] is not two["a"]
    assert one["a"]["b"] is two["a"]["b"]


def test_write_into_exported_dict_reaches_native_readers():
    # A handed-out dict that is a plain dict cannot report its writes: the graph must count as
    # written, or the store keeps the old value.
    for export in (_qvx.to_dict_of_dicts_undirected, _qvx.adjacency_dict_shared, _qvx.to_edgelist_simple):
        g = _qvx.Graph()
        g.add_edges_from([(1, 2, {"weight": 1})])
        out = export(g)
        d = out[0][2] if isinstance(out, list) else out[1][2]
        d["weight"] = 1.5
        assert _qvx.graph_edge_weights_all_int(g, "weight") is False, export


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_orders_self_loops_and_isolated_nodes(cls_name):
    g = edged(cls_name, ("c", "a"), ("a", "a"), ("a", "b"))
    g.add_node("z")
    dd = _qvx.to_dict_of_dicts_undirected(g)
    dl = _qvx.to_dict_of_lists_undirected(g)
    shared = _qvx.adjacency_dict_shared(g)
    assert list(dd) == list(dl) == list(shared) == ["c", "a", "b", "z"]
    assert list(dd["a"]) == dl["a"] == list(shared["a"]) == list(g["a"])
    assert dl["a"].count("a") == 1
    assert dl["z"] == [] and dd["z"] == {}
    if cls_name == "DiGraph":
        assert dl["a"] == ["a", "b"] and dl["b"] == []


def test_reciprocal_directed_edges_have_distinct_dicts():
    g = edged("DiGraph", ("a", "b"), ("b", "a"))
    dd = _qvx.to_dict_of_dicts_undirected(g)
    assert dd["a"]["b"] is not dd["b"]["a"]
    assert _qvx.to_dict_of_lists_undirected(g) == {"a": ["b"], "b": ["a"]}


@pytest.mark.parametrize("cls_name", MULTI)
def test_multigraphs_answer_none(cls_name):
    g = edged(cls_name, (1, 2))
    for f in (_qvx.to_dict_of_dicts_undirected, _qvx.adjacency_dict_shared, _qvx.to_dict_of_lists_undirected):
        assert f(g) is None


def test_non_graphs():
    assert _qvx.adjacency_dict_shared(42) is None
    for f in (_qvx.to_dict_of_dicts_undirected, _qvx.to_dict_of_lists_undirected):
        with pytest.raises(TypeError, match="expected Graph"):
            f(42)


def test_subclass_instance_is_served_through_the_snapshot():
    class Sub(_qvx.Graph):
        pass

    g = Sub()
    g.add_edge(1, 2)
    assert _qvx.adjacency_dict_shared(g) is _qvx.adjacency_dict_shared(g)
    assert _qvx.to_dict_of_dicts_undirected(g)[1][2] is g[1][2]


def test_node_whose_hash_raises_leaves_previous_snapshot():
    class Bad:
        armed = False

        def __hash__(self):
            if Bad.armed:
                raise ValueError("no hash")
            return 1

        def __eq__(self, other):
            return self is other

    g = _qvx.Graph()
    b = Bad()
    g.add_edge(b, 2)
    first = _qvx.adjacency_dict_shared(g)
    g.add_edge(2, 3)
    Bad.armed = True
    with pytest.raises(ValueError, match="no hash"):
        _qvx.adjacency_dict_shared(g)
    Bad.armed = False
    again = _qvx.adjacency_dict_shared(g)
    assert again is not first and set(again[2]) == {b, 3}


# ---- JSON records ----


def test_records_copy_live_and_stored_attributes():
    g = _qvx.Graph()
    g.add_node(1, color="red")
    g.add_edges_from([(1, 2, {"w": 5})])  # stored only, no live dict yet
    nodes, adjacency = _qvx.adjacency_data_simple(g, "id")
    assert nodes == [{"color": "red", "id": 1}, {"id": 2}]
    assert adjacency == [[{"w": 5, "id": 2}], [{"w": 5, "id": 1}]]
    nodes, edges = _qvx.node_link_data_simple(g, "name", "source", "target")
    assert nodes == [{"color": "red", "name": 1}, {"name": 2}]
    assert edges == [{"w": 5, "source": 1, "target": 2}]


def test_record_field_keeps_its_place_and_graph_dict_is_unchanged():
    g = _qvx.Graph()
    g.add_node("a", id="old", x=1)
    nodes, _ = _qvx.adjacency_data_simple(g, "id")
    assert list(nodes[0].items()) == [("id", "a"), ("x", 1)]
    assert g.nodes["a"] == {"id": "old", "x": 1}
    g.add_edge("a", "b")
    _, edges = _qvx.node_link_data_simple(g, "name", "x", "x")
    assert edges == [{"x": "b"}]


@pytest.mark.parametrize(
    "cls_name,edges,links,rows",
    [
        ("Graph", [(3, 1), (2, 1)], [(3, 1), (1, 2)], [[1], [3, 2], [1]]),
        ("Graph", [("a", "a")], [("a", "a")], [["a"]]),
        ("DiGraph", [("a", "b"), ("b", "a")], [("a", "b"), ("b", "a")], [["b"], ["a"]]),
    ],
)
def test_record_orders(cls_name, edges, links, rows):
    g = edged(cls_name, *edges)
    _, edge_records = _qvx.node_link_data_simple(g, "name", "source", "target")
    assert [(r["source"], r["target"]) for r in edge_records] == links
    _, adjacency = _qvx.adjacency_data_simple(g, "id")
    assert [[r["id"] for r in row] for row in adjacency] == rows


def test_record_arguments_and_kinds():
    assert _qvx.adjacency_data_simple(_qvx.Graph(), "id") == ([], [])
    assert _qvx.node_link_data_simple(_qvx.MultiGraph(), "n", "s", "t") is None
    with pytest.raises(TypeError, match="id_"):
        _qvx.adjacency_data_simple(_qvx.Graph(), 1)
    with pytest.raises(TypeError, match="target"):
        _qvx.node_link_data_simple(_qvx.MultiGraph(), "n", "s", 3)


def test_nan_values_come_back_unchanged():
    nan = float("nan")
    g = _qvx.Graph()
    g.add_edges_from([(1, 2, {"w": nan})])
    assert _qvx.to_dict_of_dicts_undirected(g)[1][2]["w"] != _qvx.to_dict_of_dicts_undirected(g)[1][2]["w"]
    _, edges = _qvx.node_link_data_simple(g, "name", "source", "target")
    assert repr(edges[0]["w"]) == "nan"


def test_graph_in_use_is_not_waited_for():
    # Python code run by the snapshot's build (a node's hashing) meets the graph held exclusively.
    seen = []

    class Spy:
        armed = False

        def __hash__(self):
            if Spy.armed:
                Spy.armed = False
                seen.append(_qvx.adjacency_dict_shared(g))
                seen.append(_qvx.to_edgelist_simple(g))
                seen.append(_qvx.edges_nbunch_data(g, [1], True))
            return 7

        def __eq__(self, other):
            return self is other

    g = _qvx.Graph()
    g.add_edge(Spy(), 1)
    Spy.armed = True
    assert _qvx.adjacency_dict_shared(g) is not None
    assert seen == [None, None, None]
