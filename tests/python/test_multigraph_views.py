"""Row views of a MultiGraph: G[u] maps neighbours to live key dictionaries, G[u][v] maps the
user's key objects to the edges' live attribute dicts, and G.degree counts every key."""

import pytest

from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


@pytest.fixture
def two_keys():
    G = MultiGraph()
    G.add_edge(1, 2)
    G.add_edge(1, 2)
    return G


def test_row_and_keydict_text_forms_and_lengths(two_keys):
    G = two_keys
    assert repr(G[1]) == "AdjacencyView(" + repr({2: {0: {}, 1: {}}}) + ")"
    assert str(G[1]) == str({2: {0: {}, 1: {}}})
    assert repr(G[1][2]) == "AtlasView(" + repr({0: {}, 1: {}}) + ")"
    assert str(G[1][2]) == str({0: {}, 1: {}})
    assert len(G[1]) == 1 and list(G[1]) == [2]
    assert len(G[1][2]) == 2 and list(G[1][2]) == [0, 1]
    assert type(G[1]).__name__ == "MultiAtlasView"
    assert type(G[1][2]).__name__ == "MultiKeyDictView"
    assert G[1][2] is not G[1][2]


def test_one_live_dict_per_edge_from_both_ends(two_keys):
    G = two_keys
    d = G[1][2][1]
    assert d is G[2][1][1]
    d["w"] = 7
    assert G.get_edge_data(1, 2, 1) == {"w": 7}
    assert G[2][1].get(1) is d
    assert dict(G[1][2].items())[1] is d


def test_user_key_objects_are_shown_and_found():
    G = MultiGraph()
    s = "east"
    G.add_edge("a", "b", key=s, w=1)
    G.add_edge("a", "b", key=5)
    assert list(G["a"]["b"]) == [s, 5]
    assert list(G["a"]["b"])[0] is s
    assert G["a"]["b"][s] is G["b"]["a"].get(s)
    assert G["a"]["b"][s] == {"w": 1}
    assert 5 in G["a"]["b"] and "5" not in G["a"]["b"]


@pytest.mark.parametrize("key", [5, "0", 0.5])
def test_missing_key(two_keys, key):
    kd = two_keys[1][2]
    with pytest.raises(KeyError) as e:
        kd[key]
    assert e.value.args == (key,)
    assert kd.get(key, 7) == 7 and kd.get(key) is None
    assert key not in kd


def test_comparisons_against_plain_dicts():
    G = MultiGraph()
    G.add_edge(1, 2)
    G.add_node(3)
    assert G[1] == {2: {0: {}}}
    assert G[1][2] == {0: {}}
    assert G[1] != G[2]
    assert G[3] == {} and not (G[3] != {})
    assert (G[1] == 5) is False and (G[1] != 5) is True
    with pytest.raises(TypeError):
        G[1] < G[1]


def test_held_views_follow_mutations():
    G = MultiGraph()
    G.add_edge(1, 2)
    row, kd = G[1], G[1][2]
    ks = list(row.keys())
    G.add_edge(1, 3)
    assert ks == [2]
    assert len(row) == 2 and 3 in row
    G.remove_edge(1, 2)
    assert len(kd) == 0 and list(kd) == [] and not kd
    assert 2 not in row
    with pytest.raises(KeyError):
        row[2]
    G.add_edge(1, 2, key="z")
    assert list(kd) == ["z"]
    G.remove_node(1)
    assert len(row) == 0 and list(row) == [] and row.copy() == {}
    with pytest.raises(KeyError):
        row[3]


def test_iteration_is_a_snapshot(two_keys):
    G = two_keys
    it = iter(G[1][2])
    G.add_edge(1, 2)
    assert list(it) == [0, 1]
    rit = iter(G[1])
    G.add_edge(1, 9)
    assert list(rit) == [2]


def test_row_lookups_and_membership():
    G = MultiGraph()
    G.add_edge(1, 2)
    with pytest.raises(KeyError) as e:
        G[9]
    assert e.value.args == (9,)
    with pytest.raises(TypeError):
        G[[1]]
    row = G[1]
    with pytest.raises(TypeError):
        [2] in row
    with pytest.raises(KeyError):
        row[[2]]
    assert row.get([2]) is None
    assert row.get(7, "d") == "d"
    assert 1 not in row  # no self-loop
    with pytest.raises(TypeError):
        row[2] = {}


def test_copy_gives_plain_dicts(two_keys):
    G = two_keys
    G[1][2][0]["w"] = 1
    c = G[1][2].copy()
    assert type(c) is dict and c == {0: {"w": 1}, 1: {}}
    c[0]["w"] = 99
    assert G[1][2][0] == {"w": 1}
    rc = G[1].copy()
    assert type(rc) is dict and list(rc) == [2]
    assert type(rc[2]).__name__ == "MultiKeyDictView"
    G.add_edge(1, 2)
    assert len(rc[2]) == 3  # the copied row's values stay live


def test_ghost_pair_of_an_emptied_keydict_never_outlives_its_nodes():
    G = MultiGraph()
    G.add_edge(1, 2)
    row = G.get_edge_data(1, 2)
    G._qvx_keydict_remove(row, "1", "2", 0)
    assert G.number_of_edges() == 0
    assert 2 in G[1] and len(G[1][2]) == 0 and G[1][2] == {}
    G.remove_node(2)
    assert 2 not in G[1]
    with pytest.raises(KeyError):
        G[1][2]
    G.add_node(2)  # a node that comes back starts with no pair
    assert 2 not in G[1] and len(G[1]) == 0


@pytest.mark.parametrize("drop", ["clear", "remove_nodes"])
def test_ghost_pair_is_gone_after_its_nodes_leave_and_return(drop):
    G = MultiGraph()
    G.add_edge(1, 2)
    G._qvx_keydict_remove(G.get_edge_data(1, 2), "1", "2", 0)
    assert 2 in G[1]
    if drop == "clear":
        G.clear()
    else:
        G.remove_nodes_from([1, 2])
    G.add_nodes_from([1, 2])
    assert 2 not in G[1] and 1 not in G[2]
    with pytest.raises(KeyError):
        G[1][2]


def test_degree_counts_keys_and_self_loops_twice():
    G = MultiGraph()
    G.add_edge("a", "a")
    G.add_edge("a", "a")
    G.add_edge("a", "b")
    G.add_edge("a", "b")
    G.add_node("c")
    assert G.degree["a"] == 6 and G.degree["b"] == 2 and G.degree["c"] == 0
    assert dict(G.degree) == {"a": 6, "b": 2, "c": 0}
    assert list(G.degree) == [("a", 6), ("b", 2), ("c", 0)]
    assert len(G.degree) == 3
    assert sum(d for _, d in G.degree) == 2 * G.number_of_edges()
    with pytest.raises(KeyError) as e:
        G.degree["x"]
    assert e.value.args == ("x",)


@pytest.fixture
def keyed():
    G = MultiGraph()
    G.add_edge(1, 2)
    G.add_edge(2, 1, key="x", w=3)
    G.add_edge(2, 3)
    return G


def test_edge_view_shapes(keyed):
    G = keyed
    assert len(G.edges) == 3
    assert list(G.edges) == [(1, 2), (1, 2), (2, 3)]
    assert list(G.edges(keys=True)) == [(1, 2, 0), (1, 2, "x"), (2, 3, 0)]
    assert list(G.edges(data=True)) == [(1, 2, {}), (1, 2, {"w": 3}), (2, 3, {})]
    rows = list(G.edges(data=True, keys=True))
    assert rows[1] == (1, 2, "x", {"w": 3})
    assert rows[1][3] is G[1][2]["x"]
    rows[0][3]["c"] = 1
    assert G.get_edge_data(1, 2, 0) == {"c": 1}


@pytest.mark.parametrize(
    "edge, expected",
    [
        ((1, 2), True),
        ((2, 1), True),
        ((2, 1, 0), True),
        ((1, 2, "x"), True),
        ((2, 1, "x"), True),
        ((1, 2, 1), False),
        ((1, 2, "y"), False),
        ((1, 3), False),
        ((1, 9), False),
        ((1,), False),
        ((3, 2, 0, "ignored"), True),
    ],
)
def test_edge_membership(keyed, edge, expected):
    assert (edge in keyed.edges) is expected


def test_edge_view_refusals_and_guard(keyed):
    G = keyed
    with pytest.raises(TypeError, match="edge must be a tuple"):
        [1, 2] in G.edges
    for bad in ({"data": None}, {"keys": 1}, {"data": "w"}):
        with pytest.raises(TypeError):
            G.edges(**bad)
    it = iter(G.edges)
    next(it)
    G.add_edge(1, 3)  # an edge between existing nodes: the snapshot goes on
    assert len(list(it)) == 2
    it = iter(G.edges)
    next(it)
    G.add_node("new")
    with pytest.raises(RuntimeError):
        next(it)


def test_node_view(keyed):
    G = keyed
    nv = G.nodes
    assert type(nv).__name__ == "MultiGraphNodeView"
    assert list(nv) == [1, 2, 3] and len(nv) == 3 and 2 in nv and 9 not in nv
    G.add_node("a", color=1)
    assert nv["a"] is nv["a"] and nv["a"] == {"color": 1}
    assert nv.get("missing", 5) == 5
    with pytest.raises(TypeError):
        [1] in nv
    with pytest.raises(KeyError):
        nv["missing"]
    assert list(nv(data=True))[-1] == ("a", {"color": 1})
    assert list(nv(data="color", default=0)) == [(1, 0), (2, 0), (3, 0), ("a", 1)]
    assert list(nv.data())[-1][1] is nv["a"]
    G.remove_node(1)
    assert 1 not in nv and list(nv) == [2, 3, "a"]
