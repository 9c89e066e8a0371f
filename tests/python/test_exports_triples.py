"""Edge-triple exports: the whole edge list with the live edge dicts, the edges at an nbunch in the
order of G.edges(nbunch, data=...) with their count, and the adjacency with attribute dicts."""

import pytest

from quorvex import _qvx


def graph(*edges, cls=None):
    g = (cls or _qvx.Graph)()
    for e in edges:
        g.add_edge(*e[:2], **(e[2] if len(e) > 2 else {}))
    return g


# ---- to_edgelist_simple ----


@pytest.mark.parametrize(
    "cls,edges,expected",
    [
        (_qvx.Graph, [(2, 1), (1, 3), (3, 3)], [(2, 1), (1, 3), (3, 3)]),
        (_qvx.DiGraph, [(1, 2), (2, 1)], [(1, 2), (2, 1)]),
    ],
)
def test_edge_list_order_and_live_dicts(cls, edges, expected):
    g = graph(*edges, cls=cls)
    out = _qvx.to_edgelist_simple(g)
    assert [(u, v) for u, v, _ in out] == expected
    for u, v, d in out:
        assert d is g[u][v]


def test_edge_list_refusals():
    assert _qvx.to_edgelist_simple(graph((1, 2), cls=_qvx.MultiGraph)) is None
    assert _qvx.to_edgelist_simple(42) is None


# ---- nbunch triples ----


@pytest.mark.parametrize(
    "edges,nbunch,expected",
    [
        ([("a", "b"), ("a", "a")], ["a", "a"], [("a", "b"), ("a", "a"), ("a", "b")]),
        ([("a", "b")], ["a", "b"], [("a", "b")]),
        ([("a", "b")], ["b", "a"], [("b", "a")]),
        ([("a", "b")], [], []),
        ([("a", "b")], ["x", 7], []),
        ([(1, 1), (1, 2)], (1.0,), [(1, 1), (1, 2)]),
    ],
)
def test_nbunch_triples_and_count(edges, nbunch, expected):
    g = graph(*edges)
    got = _qvx.edges_nbunch_data(g, nbunch, False)
    assert [(u, v) for u, v, _ in got] == expected
    assert all(d is None for _, _, d in got)
    assert _qvx.edges_nbunch_count(g, nbunch) == len(expected)


def test_nbunch_triples_carry_the_node_objects():
    g = graph((1, 2))
    (u, v, _), = _qvx.edges_nbunch_data(g, [1.0], False)
    assert type(u) is int and type(v) is int


def test_nbunch_data_forms():
    g = graph(("a", "b", {"w": 3}), ("a", "c"))
    marker = object()
    assert _qvx.edges_nbunch_data(g, ["a"], "w") == [("a", "b", 3), ("a", "c", None)]
    assert _qvx.edges_nbunch_data(g, ["a"], "w", marker)[1][2] is marker
    first = _qvx.edges_nbunch_data(g, ["a"], True)
    assert [d for _, _, d in first] == [{"w": 3}, {}]
    assert first[0][2] is g["a"]["b"]
    again = _qvx.edges_nbunch_data(g, ["a"], True)
    assert all(x[2] is y[2] for x, y in zip(first, again))
    first[1][2]["w"] = 8  # a live dict now: its own value is read
    assert _qvx.edges_nbunch_data(g, ["c", "b"], "w") == [("c", "a", 8), ("b", "a", 3)]


def test_nbunch_handout_reaches_native_readers():
    g = graph((1, 2, {"weight": 1}))
    _qvx.edges_nbunch_data(g, [1], True)[0][2]["weight"] = 2.5
    assert _qvx.graph_edge_weights_all_int(g, "weight") is False


class StrSub(str):
    pass


@pytest.mark.parametrize("data", [1, 0, None, StrSub("w")])
def test_nbunch_data_of_other_kinds_answers_none(data):
    assert _qvx.edges_nbunch_data(graph((1, 2)), [1], data) is None


def test_nbunch_argument_errors_and_kinds():
    g = graph((1, 2))
    for bad in ("ab", {1}, iter([1])):
        with pytest.raises(TypeError, match="nbunch"):
            _qvx.edges_nbunch_data(g, bad, False)
        with pytest.raises(TypeError, match="nbunch"):
            _qvx.edges_nbunch_count(42, bad)
    assert _qvx.edges_nbunch_data(graph((1, 2), cls=_qvx.DiGraph), [1], False) is None
    assert _qvx.edges_nbunch_count(graph((1, 2), cls=_qvx.DiGraph), [1]) is None
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.edges_nbunch_count(42, [1])


# ---- adjacency with dicts ----


def test_adjacency_shares_one_empty_dict():
    g = graph((1, 2))
    out = _qvx.qvx_to_rdz_adjacency(g)
    assert out == [(1, [(2, {})]), (2, [(1, {})])]
    assert out[0][1][0][1] is out[1][1][0][1]


def test_adjacency_live_and_stored_dicts():
    g = _qvx.Graph()
    g.add_edges_from([(1, 2, {"w": 1}), (2, 3, {"w": 2})])
    live = g[1][2]
    out = dict(_qvx.qvx_to_rdz_adjacency(g))
    assert out[1][0][1] is live and out[2][0][1] is live
    stored_a, stored_b = out[2][1][1], out[3][0][1]
    assert stored_a == stored_b == {"w": 2} and stored_a is not stored_b
    assert _qvx.qvx_to_rdz_adjacency(graph((1, 2), cls=_qvx.DiGraph)) == [(1, [(2, {})]), (2, [])]
    assert _qvx.qvx_to_rdz_adjacency(graph((1, 2), cls=_qvx.MultiGraph)) is None


def test_exports_keep_no_extra_references():
    import sys

    class Node:
        pass

    a, b = Node(), Node()
    g = _qvx.Graph()
    g.add_edge(a, b, w=1)
    g.add_edge(a, a)
    calls = [
        lambda: _qvx.to_edgelist_simple(g),
        lambda: _qvx.edges_nbunch_data(g, [a, b], True),
        lambda: _qvx.edges_nbunch_data(g, [a], "w", a),
        lambda: _qvx.qvx_to_rdz_adjacency(g),
        lambda: _qvx.to_dict_of_dicts_undirected(g),
        lambda: _qvx.adjacency_dict_shared(g),
        lambda: _qvx.to_dict_of_lists_undirected(g),
        lambda: _qvx.adjacency_data_simple(g, "id"),
        lambda: _qvx.node_link_data_simple(g, "n", "s", "t"),
        lambda: _qvx.to_dict_of_lists_rust(g),
        lambda: _qvx.get_edge_attributes_rust(g, "w"),
    ]
    for call in calls:
        call()
    dict_ab = g[a][b]
    before = (sys.getrefcount(a), sys.getrefcount(b), sys.getrefcount(dict_ab))
    for call in calls:
        for _ in range(3):
            call()
    assert (sys.getrefcount(a), sys.getrefcount(b), sys.getrefcount(dict_ab)) == before
