"""The live dicts a mutation takes out of a graph are let go by that call itself, for the four
classes: when it returns, the graph (still alive) holds no reference to the dict of an edge or node
it removed, and keeps the dicts of what stays."""

import sys

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
ONLY_OURS = 2  # the name below and getrefcount's own argument


def edge_dict(G, u, v):
    d = G[u][v]
    return d[0] if G.is_multigraph() else d


MUTATIONS = {
    "remove_edge": lambda G: G.remove_edge(0, 1),
    "remove_node": lambda G: G.remove_node(1),
    "remove_edges_from": lambda G: G.remove_edges_from([(0, 1)]),
    "remove_nodes_from": lambda G: G.remove_nodes_from([1]),
    "clear_edges": lambda G: G.clear_edges(),
    "clear": lambda G: G.clear(),
}


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("name", list(MUTATIONS))
def test_removed_dicts_are_released_by_the_call(cls, name):
    G = cls()
    G.add_nodes_from(range(4))
    G.add_node(1, tag=[1])
    G.add_edge(0, 1, w=[1])
    G.add_edge(2, 3, w=[2])
    d = edge_dict(G, 0, 1)
    nd = G.nodes[1]
    kept = edge_dict(G, 2, 3)
    MUTATIONS[name](G)
    assert not G.has_edge(0, 1)
    assert sys.getrefcount(d) == ONLY_OURS
    if not G.has_node(1):
        assert sys.getrefcount(nd) == ONLY_OURS
    if G.has_edge(2, 3):
        assert sys.getrefcount(kept) > ONLY_OURS
        assert edge_dict(G, 2, 3) is kept
    # A later add_edge neither takes the removed dict back nor releases it twice.
    G.add_edge(0, 2)
    assert sys.getrefcount(d) == ONLY_OURS
    assert d == {"w": [1]}
