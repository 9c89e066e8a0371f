"""The native copy constructors between classes: Graph from DiGraph, DiGraph and MultiGraph from Graph."""

import pytest

from quorvex import _qvx

absorb_dg = _qvx.graph_absorb_digraph
absorb_bi = _qvx.digraph_absorb_graph_bidirected
absorb_mg = _qvx.multigraph_absorb_graph


def edge(g, u, v, attrs, live):
    """An edge whose attributes sit in the store, or in a live dict the user wrote."""
    if live:
        g.add_edge(u, v)
        g[u][v].update(attrs)
    else:
        g.add_edge(u, v, **attrs)


def records(g):
    return [(r["operation"], [(e["signal"], e["observed_value"]) for e in r["evidence"]]) for r in g.decision_records()]


def undirected(dg):
    g = _qvx.Graph()
    assert absorb_dg(g, dg) is True
    return g


def data(g):
    return [(u, v, list(d.items())) for u, v, d in g.edges(data=True)]


# ---- Graph from DiGraph ----


@pytest.mark.parametrize("live", [False, True])
@pytest.mark.parametrize(
    "second, merged",
    [
        ({"w": 2, "d": 3}, [("w", 2), ("c", "x"), ("d", 3)]),
        ({}, [("w", 1), ("c", "x")]),
    ],
)
def test_reciprocal_arcs_merge_like_update(second, merged, live):
    dg = _qvx.DiGraph()
    edge(dg, "a", "b", {"w": 1, "c": "x"}, live)
    edge(dg, "b", "a", second, live)
    assert data(undirected(dg)) == [("a", "b", merged)]


def test_rows_follow_the_first_arc_met():
    dg = _qvx.DiGraph()
    dg.add_nodes_from("abc")
    dg.add_edge("a", "b", w=1)
    dg.add_edge("b", "a", w=2)
    dg.add_edge("c", "a")
    dg.add_edge("c", "c")
    g = undirected(dg)
    assert {n: list(g[n]) for n in g} == {"a": ["b", "c"], "b": ["a"], "c": ["a", "c"]}
    assert data(g) == [("a", "b", [("w", 2)]), ("a", "c", []), ("c", "c", [])]
    assert list(g) == ["a", "b", "c"] and g.number_of_edges() == 3


def test_values_shared_and_store_converted():
    tags = [1, 2]
    dg = _qvx.DiGraph()
    dg.add_edge("a", "b")
    dg["a"]["b"]["tags"] = tags
    dg.add_edge("b", "a", w=2)
    dg.add_node("n", colour=["red"])
    dg.graph["name"] = "dg"
    g = undirected(dg)
    d = g["a"]["b"]
    assert d == {"tags": [1, 2], "w": 2} and d["tags"] is tags and d is not dg["a"]["b"]
    assert g.nodes["n"]["colour"] is dg.nodes["n"]["colour"]
    assert g.graph == {"name": "dg"} and g.graph is not dg.graph
    # the store holds the converted value: a text
    assert _qvx.graph_has_nonnumeric_edge_weight(g, "tags") is True


def test_empty_live_node_dict_wins_over_the_store():
    dg = _qvx.DiGraph()
    dg.add_node("a", x=1)
    dg.nodes["a"].clear()
    assert dict(undirected(dg).nodes["a"]) == {}


def test_nodes_keep_their_objects_and_order():
    t = ("t", 1)
    dg = _qvx.DiGraph()
    for n in (3, t, "s"):
        dg.add_node(n)
    dg.add_edge(t, 3)
    g = undirected(dg)
    assert list(g) == [3, t, "s"] and list(g)[1] is t
    assert list(g.edges) == [(3, t)]


@pytest.mark.parametrize(
    "fill",
    [
        lambda dg: dg.add_node("n", __qvx_incompatible=1),
        lambda dg: (dg.add_edge("a", "b"), dg["a"]["b"].update(__qvx_incompatible=1)),
        lambda dg: (dg.add_edge("a", "b"), dg.add_edge("b", "a"), dg["b"]["a"].update(__qvx_incompatible_x=1)),
        lambda dg: (dg.add_node(1), dg.add_edge("a", 1.0)),  # a row shows 1.0 for the node 1
    ],
    ids=["node key", "edge key", "second arc key", "row display"],
)
def test_declined_sources_change_nothing(fill):
    dg = _qvx.DiGraph()
    fill(dg)
    before = (list(dg.nodes(data=True)), list(dg.edges(data=True)))
    g = _qvx.Graph()
    g.add_edge("keep", "me")
    assert absorb_dg(g, dg) is False
    assert list(g.edges) == [("keep", "me")]
    assert (list(dg.nodes(data=True)), list(dg.edges(data=True))) == before


def test_short_prefix_is_no_incompatible_key():
    dg = _qvx.DiGraph()
    dg.add_edge("a", "b")
    dg["a"]["b"]["__qvx_incompatibl"] = 1
    assert dict(undirected(dg)["a"]["b"]) == {"__qvx_incompatibl": 1}


# ---- DiGraph and MultiGraph from Graph ----


def bidirected(g):
    dg = _qvx.DiGraph()
    assert absorb_bi(dg, g) is True
    return dg


def keyed(g):
    mg = _qvx.MultiGraph()
    assert absorb_mg(mg, g) is True
    return mg


@pytest.mark.parametrize("live", [False, True])
def test_one_edge_both_ways(live):
    g = _qvx.Graph()
    edge(g, "a", "b", {"w": 1}, live)
    assert list(bidirected(g).edges(data=True)) == [("a", "b", {"w": 1}), ("b", "a", {"w": 1})]
    assert list(keyed(g).edges(keys=True, data=True)) == [("a", "b", 0, {"w": 1})]


def test_row_orders():
    g = _qvx.Graph()
    g.add_nodes_from("abc")
    g.add_edge("a", "c")
    g.add_edge("a", "b")
    g.add_edge("b", "b")
    dg = bidirected(g)
    assert list(dg.successors("a")) == ["c", "b"]
    assert list(dg.predecessors("a")) == ["b", "c"]
    assert list(dg.edges) == [("a", "c"), ("a", "b"), ("b", "a"), ("b", "b"), ("c", "a")]
    mg = keyed(g)
    assert list(mg["a"]) == ["c", "b"]
    assert list(mg.edges(keys=True)) == [("a", "c", 0), ("a", "b", 0), ("b", "b", 0)]


def test_live_list_value():
    tags = [1]
    g = _qvx.Graph()
    g.add_edge("a", "b")
    g["a"]["b"]["tags"] = tags
    dg = bidirected(g)
    ab, ba = dg["a"]["b"], dg["b"]["a"]
    assert ab is not ba and ab["tags"] is tags and ba["tags"] is tags
    ab["tags"] = 5
    assert dg["b"]["a"]["tags"] is tags
    mg = _qvx.MultiGraph()
    assert absorb_mg(mg, g) is False
    assert mg.number_of_nodes() == 0


def test_node_dicts_and_lazy_int_nodes():
    g = _qvx.Graph()
    g.add_nodes_from(range(3))
    g.add_node(1, colour=["red"])
    g.add_edge(0, 2)
    for h in (bidirected(g), keyed(g)):
        assert list(h) == [0, 1, 2] and all(type(n) is int for n in h)
        assert h.nodes[1]["colour"] is g.nodes[1]["colour"]
        assert h.nodes[1] is not g.nodes[1]


def test_counters_and_views_move_on(hooks):
    g = _qvx.Graph()
    g.add_edge("a", "b")
    dg = _qvx.DiGraph()
    before = hooks.digraph_state(dg)
    nodes = dg.nodes
    assert absorb_bi(dg, g) is True
    after = hooks.digraph_state(dg)
    assert after["nodes_seq"] == before["nodes_seq"] + 1 and after["edges_seq"] == before["edges_seq"] + 1
    assert list(nodes) == ["a", "b"]
    mg = _qvx.MultiGraph()
    before = hooks.multigraph_state(mg)
    assert absorb_mg(mg, g) is True
    after = hooks.multigraph_state(mg)
    assert after["nodes_seq"] == before["nodes_seq"] + 1 and after["edges_seq"] == before["edges_seq"] + 1
    assert after["edge_py_attrs"] == 0


@pytest.mark.parametrize(
    "fill",
    [
        lambda g: g.add_node("n", __qvx_incompatible=1),
        lambda g: (g.add_edge("a", "b"), g["a"]["b"].update(__qvx_incompatible=1)),
        lambda g: (g.add_node(1), g.add_edge("a", 1.0)),
    ],
    ids=["node key", "edge key", "row display"],
)
@pytest.mark.parametrize("absorb, cls", [(absorb_bi, _qvx.DiGraph), (absorb_mg, _qvx.MultiGraph)])
def test_declined_graph_sources(fill, absorb, cls):
    g = _qvx.Graph()
    fill(g)
    target = cls()
    target.add_node("keep")
    assert absorb(target, g) is False
    assert list(target) == ["keep"]


# ---- shared: records, modes, classes and borrows ----


def test_fresh_ledger_with_batch_records():
    g = _qvx.Graph()
    g.add_edge("a", "b")
    g.add_edge("b", "c")
    assert records(bidirected(g)) == [("extend_nodes_unrecorded", [("batch_node_count", "3")])]
    mg = keyed(g)
    ops = [op for op, _ in records(mg)]
    assert ops[0] != "add_edge" and ops[1:] == ["add_edge", "add_edge"]
    dg = _qvx.DiGraph()
    dg.add_edge("a", "b")
    dg.add_edge("b", "a")
    assert [op for op, _ in records(undirected(dg))] == ["extend_nodes_with_attrs_unrecorded", "extend_edges_unrecorded"]
    assert records(undirected(_qvx.DiGraph())) == []


@pytest.mark.parametrize(
    "absorb, src_cls, dst_cls",
    [(absorb_dg, _qvx.DiGraph, _qvx.Graph), (absorb_bi, _qvx.Graph, _qvx.DiGraph), (absorb_mg, _qvx.Graph, _qvx.MultiGraph)],
)
def test_target_takes_the_source_mode(absorb, src_cls, dst_cls):
    prev = _qvx.get_compatibility_mode()
    _qvx.set_compatibility_mode("hardened")
    try:
        src = src_cls()
        src.add_edge(1, 2)
    finally:
        _qvx.set_compatibility_mode(prev)
    dst = dst_cls()
    assert dst.mode != "hardened"
    assert absorb(dst, src) is True
    assert dst.mode == "hardened"


WRONG = [_qvx.MultiGraph(), _qvx.MultiDiGraph(), None, {}]


@pytest.mark.parametrize("other", WRONG, ids=lambda o: type(o).__name__)
@pytest.mark.parametrize(
    "absorb, src_cls, dst_cls",
    [(absorb_dg, _qvx.DiGraph, _qvx.Graph), (absorb_bi, _qvx.Graph, _qvx.DiGraph), (absorb_mg, _qvx.Graph, _qvx.MultiGraph)],
)
def test_other_classes_are_declined(absorb, src_cls, dst_cls, other):
    src = src_cls()
    src.add_edge("a", "b")
    if other is not WRONG[0] or dst_cls is not _qvx.MultiGraph:
        assert absorb(other, src) is False
    assert absorb(dst_cls(), other) is False
    assert list(src.edges) == [("a", "b")]


@pytest.mark.parametrize(
    "absorb, src_cls, dst_cls",
    [(absorb_dg, _qvx.DiGraph, _qvx.Graph), (absorb_bi, _qvx.Graph, _qvx.DiGraph), (absorb_mg, _qvx.Graph, _qvx.MultiGraph)],
)
def test_held_graphs(absorb, src_cls, dst_cls, hooks):
    src = src_cls()
    src.add_edge("a", "b", w=1)
    seen = []
    # a target held by a reader cannot be swapped: declined once the work is done
    dst = dst_cls()
    hooks.graph_ref_hold(dst, lambda: seen.append(absorb(dst, src)))
    assert seen == [False] and dst.number_of_nodes() == 0
    # a source held by a reader is read, its live dicts converted as they stand
    d = src["a"]["b"] if src_cls is not _qvx.MultiGraph else None
    d["w"] = 7
    dst = dst_cls()
    hooks.graph_ref_hold(src, lambda: seen.append(absorb(dst, src)))
    assert seen[1] is True
    assert [e[-1] for e in dst.edges(data=True)][0] == {"w": 7}


def test_keywords_and_subclasses():
    class G(_qvx.Graph):
        pass

    class D(_qvx.DiGraph):
        pass

    dg = D()
    dg.add_edge(1, 2)
    g = G()
    assert absorb_dg(g=g, dg=dg) is True and list(g.edges) == [(1, 2)]
    assert absorb_bi(dg=D(), g=g) is True
    assert absorb_mg(mg=_qvx.MultiGraph(), g=g) is True
    with pytest.raises(TypeError):
        absorb_dg(g)
