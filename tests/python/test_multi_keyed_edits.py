"""Keyed edits of both multigraph classes at their edges: explicit keys on a fresh pair, removals
that meet an item they cannot handle, clearing the edges under live dicts the store cannot hold,
and attributes merged into an existing keyed edge."""

import copy

import pytest

from quorvex import _qvx

MultiGraph = _qvx.MultiGraph
MultiDiGraph = _qvx.MultiDiGraph
CLASSES = [MultiGraph, MultiDiGraph]


def counters(G):
    return G.nodes_seq, G.edges_seq


def stored_keys(hooks, G):
    state = hooks.multigraph_state(G) if type(G) is MultiGraph else hooks.multidigraph_state(G)
    return [(u, v, k) for u, v, k, _ in state["stored"]]


def keyed_state(hooks, G):
    return hooks.multigraph_state(G) if type(G) is MultiGraph else hooks.multidigraph_state(G)


def typed_items(d):
    return [((type(k), k), v) for k, v in d.items()]


# ---- clear_edges lets the live dicts of the removed edges go ----


def self_containing(d):
    d["me"] = d


def lone_surrogate(d):
    d["x"] = "\ud800"


def to_directed(G):
    return G.to_directed()


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("poison", [self_containing, lone_surrogate])
@pytest.mark.parametrize("read", [lambda G: G.copy(), copy.deepcopy, copy.copy, to_directed])
def test_clear_edges_drops_the_live_dicts_at_once(hooks, cls, poison, read):
    G = cls()
    G.add_edge(1, 2, key="k", w=1)
    G.add_edge(2, 3)
    poison(G.get_edge_data(1, 2, "k"))
    G.get_edge_data(2, 3, 0)["w"] = 2
    G.clear_edges()
    H = read(G)
    assert list(H) == [1, 2, 3] and H.number_of_edges() == 0
    state = keyed_state(hooks, G)
    assert (state["edge_py_attrs"], state["edge_py_keys"]) == (0, 0)
    # New edges of the pair start afresh: no old dict or display key comes back.
    assert G.add_edge(1, 2) == 0 and G.get_edge_data(1, 2, 0) == {}
    assert list(G.get_edge_data(1, 2)) == [0]


