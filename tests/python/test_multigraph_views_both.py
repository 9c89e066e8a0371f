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
