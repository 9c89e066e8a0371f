"""Views of a MultiDiGraph: successor and predecessor rows of key-dictionary views, G.nodes,
G.edges with its call form, and the three degree views."""

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


@pytest.fixture
def arcs():
    G = MultiDiGraph()
    G.add_edge(1, 2)
    G.add_edge(1, 2)
    G.add_edge(3, 1, w=4)
    return G


def test_rows_and_text_forms(arcs):
    G = arcs
    assert type(G[1]).__name__ == "MultiDiAtlasView"
    assert type(G[1][2]).__name__ == "MultiDiKeyDictView"
    assert repr(G[1]) == "AdjacencyView(" + repr({2: {0: {}, 1: {}}}) + ")"
    assert repr(G[1][2]) == "AtlasView(" + repr({0: {}, 1: {}}) + ")"
    assert list(G[1]) == [2] and len(G[1]) == 1 and list(G[1][2]) == [0, 1]
    assert 3 not in G[1] and 1 not in G[2]  # rows follow the arcs' direction
    pred = G._native_predecessor_row(1)
    assert list(pred) == [3] and pred == {3: {0: {"w": 4}}}
    assert pred[3][0] is G[3][1][0]
    assert G._native_successor_row(1) == G[1]
    with pytest.raises(KeyError):
        G[2][1]


def test_keydict_copy_keeps_stored_attributes(arcs):
    G = arcs
    c = G[3][1].copy()  # no live dict was handed out yet
    assert c == {0: {"w": 4}}
    c[0]["w"] = 99
    assert G.get_edge_data(3, 1, 0) == {"w": 4}
    rc = G._native_predecessor_row(1).copy()
    assert type(rc[3]).__name__ == "MultiDiKeyDictView" and rc[3] == {0: {"w": 4}}


def test_keydict_lookups_with_user_keys():
    G = MultiDiGraph()
    G.add_edge(1, 2, key="a")
    G.add_edge(1, 2, key=5)
    kv = G[1][2]
    assert list(kv) == ["a", 5]
    assert kv[5.0] is kv[5]
    with pytest.raises(KeyError) as e:
        kv["5"]
    assert e.value.args == ("5",)
    assert kv.get([1]) is None and [1] not in kv
    assert kv.get("zz", 7) == 7
    kv["a"]["c"] = 1
    assert G.get_edge_data(1, 2, "a") == {"c": 1}


def test_held_views_see_new_arcs(arcs):
    G = arcs
    row, kv = G[1], G[1][2]
    G.add_edge(1, 2)
    G.add_edge(1, 4)
    assert len(kv) == 3 and list(kv) == [0, 1, 2]
    assert list(row) == [2, 4] and 4 in row


def test_degree_views_count_every_key():
    G = MultiDiGraph()
    for _ in range(3):
        G.add_edge("a", "b")
    G.add_edge("c", "c")
    G.add_node("z")
    assert G.out_degree["a"] == 3 and G.in_degree["a"] == 0
    assert G.degree["b"] == 3 and G.in_degree["b"] == 3 and G.out_degree["b"] == 0
    assert G.degree["c"] == 2 and G.in_degree["c"] == 1 and G.out_degree["c"] == 1
    assert list(G.degree) == [("a", 3), ("b", 3), ("c", 2), ("z", 0)]
    assert sum(d for _, d in G.in_degree) == sum(d for _, d in G.out_degree) == G.number_of_edges()
    for view in (G.degree, G.in_degree, G.out_degree):
        with pytest.raises(KeyError) as e:
            view["missing"]
        assert e.value.args == ("missing",)


@pytest.fixture
def out_edges():
    G = MultiDiGraph()
    G.add_edge("a", "x", w=1)
    G.add_edge("b", "y")
    G.add_edge("b", "y", key="k")
    return G


def test_edge_call_forms(out_edges):
    G = out_edges
    assert len(G.edges) == 3
    assert list(G.edges) == [("a", "x"), ("b", "y"), ("b", "y")]
    assert list(G.edges(nbunch=["b", "a", "b"])) == [("b", "y"), ("b", "y"), ("a", "x")]
    assert list(G.edges(nbunch="a", keys=True)) == [("a", "x", 0)]
    assert list(G.edges(nbunch=["a", "nowhere"])) == [("a", "x")]
    assert list(G.edges(keys=True)) == [("a", "x", 0), ("b", "y", 0), ("b", "y", "k")]
    assert list(G.edges(data="w", default=-1)) == [("a", "x", 1), ("b", "y", -1), ("b", "y", -1)]
    rows = list(G.edges(data=True, keys=True))
    assert rows[0] == ("a", "x", 0, {"w": 1}) and rows[0][3] is G["a"]["x"][0]


@pytest.mark.parametrize(
    "nbunch, message",
    [(5, "Node 5 is not in the graph."), ([[1]], "Node [1] in sequence nbunch is not a valid node.")],
)
def test_edge_call_nbunch_errors(out_edges, nbunch, message):
    with pytest.raises(RodozezUError) as e:
        out_edges.edges(nbunch=nbunch)
    assert str(e.value) == message


@pytest.mark.parametrize(
    "edge, expected",
    [(("a", "x"), True), (("x", "a"), False), (("b", "y", "k"), True), (("b", "y", 0), True), (("b", "y", 1), False)],
)
def test_edge_membership_is_directed(out_edges, edge, expected):
    assert (edge in out_edges.edges) is expected


def test_node_view():
    G = MultiDiGraph()
    nv = G.nodes
    assert type(nv).__name__ == "MultiDiGraphNodeView"
    G.add_node("a", color=1)
    assert nv["a"] is nv["a"] and nv["a"] == {"color": 1}
    assert nv.get("missing", 5) == 5
    with pytest.raises(TypeError):
        [1] in nv
    G.add_edge(1, 2)
    assert list(nv) == ["a", 1, 2] and len(nv) == 3
    assert list(nv(data="color", default=0)) == [("a", 1), (1, 0), (2, 0)]
    assert list(nv.values())[0] is nv["a"]


def test_guarded_edge_list_iter(arcs):
    G = arcs
    items = list(G.edges(keys=True))
    it = G._native_guarded_edge_list_iter(items)
    assert type(it).__name__ == "MultiDiGraphGuardedEdgeListIter" and iter(it) is it
    assert next(it) == (1, 2, 0)
    G[1][2][0]["x"] = 1  # attribute edits are no change
    assert next(it) == (1, 2, 1)
    G.add_edge(3, 1)  # a parallel arc moves edges_seq
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    assert list(it) == []  # exhausted for good
    it = G._native_guarded_edge_list_iter(items)
    G.add_node("n")
    with pytest.raises(RuntimeError):
        next(it)
    with pytest.raises(TypeError):
        G._native_guarded_edge_list_iter(5)


def test_keydict_store_refills_in_place_and_adds_new_keys():
    import types

    G = MultiDiGraph()
    G.add_edge(1, 2, key="a", w=1)
    live = G[1][2]["a"]
    seq = G.edges_seq
    G._qvx_keydict_store("1", "2", "a", {"c": 2})
    assert G[1][2]["a"] is live and live == {"c": 2} and G.edges_seq == seq
    assert G.get_edge_data(1, 2, "a") == {"c": 2}
    G._qvx_keydict_store("1", "2", "b", types.MappingProxyType({"z": 3}))
    assert list(G[1][2]) == ["a", "b"] and G[1][2]["b"] == {"z": 3} and G.edges_seq > seq
    G._qvx_keydict_store("2", "1", 0, {})  # a new arc, in its own direction
    assert list(G[2]) == [1] and list(G[1]) == [2]
    with pytest.raises(TypeError, match="mapping"):
        G._qvx_keydict_store("1", "2", "a", 5)
    assert live == {"c": 2}  # refused before anything was emptied


def test_a_held_key_view_follows_removals():
    G = _qvx.MultiDiGraph()
    G.add_edge(1, 2)
    G.add_edge(1, 2)
    view = G[1][2]
    assert list(view) == [0, 1]
    G.remove_edge(1, 2, 0)
    assert list(view) == [1]
    G.remove_edge(1, 2)
    assert list(view) == [] and len(view) == 0
    G.remove_node(1)
    G.add_node(1)
    assert 2 not in G[1]  # a kept key dict never answers for a removed node
