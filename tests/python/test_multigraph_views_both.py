"""What the views of both multigraph classes do alike: stored attributes shown without a live dict,
and a key whose own methods write to the graph mid-lookup meeting an ordinary RuntimeError."""

import pytest

from quorvex import _qvx

CLASSES = [_qvx.MultiGraph, _qvx.MultiDiGraph]


@pytest.mark.parametrize("cls", CLASSES)
def test_node_data_forms_show_attributes_held_only_in_the_store(cls):
    G = cls()
    G.add_nodes_from([("p", {"c": 2}), "q"])
    nv = G.nodes
    assert list(nv.values()) == [{"c": 2}, {}]
    assert list(nv(data=True)) == [("p", {"c": 2}), ("q", {})]
    assert list(nv.data()) == [("p", {"c": 2}), ("q", {})]
    if cls is _qvx.MultiDiGraph:  # its call takes a bool data only, and reading makes no live dict
        with pytest.raises(TypeError, match="data"):
            nv(data="c", default=9)
        assert nv.data("c", 9) == [("p", 2), ("q", 9)]
        live = nv["p"]
        assert nv.values()[0] is live
    else:
        assert list(nv(data="c", default=9)) == [("p", 2), ("q", 9)]
        assert list(nv.values())[0] is nv["p"]


class Meddler:
    """A key whose hashing, comparison and text add a node to the graph it is looked up in."""

    def __init__(self, G):
        self.G = G

    def __hash__(self):
        self.G.add_node("meddled")
        return 1

    def __eq__(self, other):
        self.G.add_node("meddled")
        return False

    def __repr__(self):
        self.G.add_node("meddled")
        return "Meddler"


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize(
    "lookup",
    [
        lambda G, k: G[1][2][k],
        lambda G, k: k in G[1][2],
        lambda G, k: G[1][2].get(k),
        lambda G, k: (1, 2, k) in G.edges,
    ],
    ids=["item", "contains", "get", "edge-contains"],
)
def test_graph_written_during_a_key_lookup(cls, lookup):
    G = cls()
    G.add_edge(1, 2, key="a")
    with pytest.raises(RuntimeError, match="Already"):
        lookup(G, Meddler(G))
    assert "meddled" not in G and list(G[1][2]) == ["a"] and len(G) == 2


@pytest.mark.parametrize("cls", CLASSES)
def test_adjacency_len_view(cls):
    lv_cls = getattr(_qvx, "MultiDiAdjacencyLenView" if cls is _qvx.MultiDiGraph else "MultiAdjacencyLenView")
    G = cls()
    lv = lv_cls(G)
    assert len(lv) == 0 and not lv
    G.add_edge(1, 2)
    G.add_node(3)
    assert len(lv) == 3 and bool(lv)

    class Adjacency(lv_cls):  # the package's own adjacency view derives from it
        pass

    assert len(Adjacency(G)) == 3
    other = _qvx.MultiGraph if cls is _qvx.MultiDiGraph else _qvx.MultiDiGraph
    for bad in (other(), {}, None):
        with pytest.raises(TypeError, match="graph"):
            lv_cls(bad)


@pytest.mark.parametrize("cls", CLASSES)
def test_node_view_set_algebra_matches_sets(cls):
    G = cls()
    G.add_edges_from([(1, 2), (2, 3)])
    nodes = set(G)
    for other in ({1}, [2, 3, 9], {7}, (1.0, "x")):
        assert G.nodes - other == nodes - set(other)
        assert G.nodes & other == nodes & set(other)
        assert G.nodes | other == nodes | set(other)
        assert G.nodes ^ other == nodes ^ set(other)
        assert set(other) - G.nodes == set(other) - nodes
    assert type(G.nodes | [1]) is set


def _two_parallel(cls):
    """1 - 2 twice (the second under the key "k", with an attribute), 1 - 3 once."""
    G = cls()
    G.add_edge(1, 2)
    G.add_edge(1, 2, key="k", w=5)
    G.add_edge(1, 3)
    return G


def _kd_items(G):
    return G[1][2].items()


def _kd_values(G):
    return G[1][2].values()


def _row_items(G):
    return G[1].items()


def _row_values(G):
    return G[1].values()


def _pred_items(G):
    return G._native_predecessor_row(2).items()


@pytest.mark.parametrize(
    "cls, listed, want",
    [
        (_qvx.MultiGraph, _kd_items, lambda G: [(0, G[1][2][0]), ("k", G[1][2]["k"])]),
        (_qvx.MultiGraph, _kd_values, lambda G: [G[1][2][0], G[1][2]["k"]]),
        (_qvx.MultiDiGraph, _row_items, lambda G: [(2, G[1][2]), (3, G[1][3])]),
        (_qvx.MultiDiGraph, _row_values, lambda G: [G[1][2], G[1][3]]),
        (_qvx.MultiDiGraph, _pred_items, lambda G: [(1, G[1][2])]),
    ],
    ids=["keydict items", "keydict values", "row items", "row values", "predecessor row items"],
)
def test_key_dictionary_and_row_listings_are_new_lists(cls, listed, want):
    """items() and values() of a MultiGraph key dictionary and of a MultiDiGraph row are new lists,
    fixed when made: indexable, a fresh list at each call, unchanged by a later edge. The key
    dictionary's entries are the live dicts themselves; a row's are key-dictionary views of the
    oriented pair."""
    G = _two_parallel(cls)
    got = listed(G)
    assert type(got) is list and got == want(G)
    assert listed(G) is not got
    keydict_row = cls is _qvx.MultiGraph
    first = got[0][1] if isinstance(got[0], tuple) else got[0]
    if keydict_row:
        assert first is G[1][2][0]
    else:
        assert type(first).__name__ == "MultiDiKeyDictView"
    before = list(got)
    G.add_edge(1, 4)
    G.add_edge(1, 2)
    assert got == before


@pytest.mark.parametrize(
    "cls, view, want",
    [
        (_qvx.MultiGraph, lambda G: G[1][2], [0, "k"]),
        (_qvx.MultiDiGraph, lambda G: G[1], [2, 3]),
        (_qvx.MultiDiGraph, lambda G: G._native_predecessor_row(2), [1]),
    ],
    ids=["keydict", "row", "predecessor row"],
)
def test_key_dictionary_and_row_keys_iterate_a_fixed_list(cls, view, want):
    """keys() is an iterator over the keys as they stood at the call, as iteration gives them."""
    G = _two_parallel(cls)
    v = view(G)
    keys = v.keys()
    assert iter(keys) is keys and type(keys).__name__ == "NodeIterator"
    G.add_edge(1, 2, key="later")
    G.add_edge(1, 9)
    G.add_edge(9, 2)
    assert list(keys) == want


@pytest.mark.parametrize("cls, name", [(_qvx.MultiAdjacencyLenView, "MultiAdjacencyLenView(graph)"),
                                       (_qvx.DiAdjacencyView, "DiAdjacencyView(graph)")])
def test_adjacency_view_docstrings_are_their_call_forms(cls, name):
    """The docstring reads the call form; the text signature stays, so the class's signature is known."""
    assert cls.__doc__ == name and cls.__text_signature__ == "(graph)"


def test_multidigraph_pred_getter_is_a_snapshot_while_the_predecessor_row_is_a_view():
    """G.pred of a MultiDiGraph is the nested predecessor snapshot, whose inner dicts are plain
    dicts holding the live attribute dicts; the predecessor row view of the same node gives the
    key-dictionary view of the oriented pair."""
    G = _two_parallel(_qvx.MultiDiGraph)
    inner = G.pred[2][1]
    assert isinstance(inner, dict) and inner == {0: {}, "k": {"w": 5}}
    assert inner["k"] is G[1][2]["k"]
    row_item = G._native_predecessor_row(2)[1]
    assert type(row_item).__name__ == "MultiDiKeyDictView" and row_item == G[1][2]
    with pytest.raises(KeyError):
        G._native_predecessor_row(1)[2]


def test_listings_match_the_edge_list():
    """Seeded random multigraphs with parallel edges and string keys: every key dictionary's
    items, values and keys, and every MultiDiGraph row's items, agree with the graph's own edge
    list, the live dicts included."""
    import random

    rng = random.Random(1330)
    for cls in CLASSES:
        for _ in range(150):
            G = cls()
            n = rng.randint(1, 5)
            G.add_nodes_from(range(n))
            for _ in range(rng.randint(0, 10)):
                u, v = rng.randrange(n), rng.randrange(n)
                key = rng.choice([None, "p", "q"])
                G.add_edge(u, v, key=key, w=rng.randint(0, 9)) if key else G.add_edge(u, v, w=rng.randint(0, 9))
            for u in range(n):
                for v in G[u]:
                    want = [(k, d) for a, b, k, d in G.edges(keys=True, data=True)
                            if (a, b) == (u, v) or (cls is _qvx.MultiGraph and (b, a) == (u, v))]
                    kd = G[u][v]
                    if cls is _qvx.MultiGraph:
                        got = kd.items()
                        assert [k for k, _ in got] == [k for k, _ in want] == list(kd.keys())
                        assert all(a is b for (_, a), (_, b) in zip(got, want))
                        assert all(a is b for a, (_, b) in zip(kd.values(), want))
                    else:
                        assert dict(kd) == dict(want)
                if cls is _qvx.MultiDiGraph:
                    succ = list(dict.fromkeys(b for a, b in G.edges() if a == u))
                    assert [w for w, _ in G[u].items()] == succ == list(G[u].keys())
                    assert [dict(view) for _, view in G[u].items()] == [dict(G[u][w]) for w in succ]
