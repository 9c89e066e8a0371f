"""Pickling, copies and derived graphs of a graph whose node table has holes (a node removed first,
in the middle, last, or two of them, then nodes added again, which the MultiGraph's table puts into
the freed slots): every node keeps its own attributes and every edge its own data, compared item by
item, for every class. Also the node-ordered degree lists, which pair the same way."""

import copy
import pickle

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
REMOVALS = {"first": [0], "middle": [2], "last": [5], "two": [1, 4]}


def build(cls, removed, touched):
    G = cls()
    for n in range(6):
        G.add_node(n, tag=f"n{n}")
    G.add_edges_from([(0, 1, {"w": 1}), (1, 2, {"w": 2}), (2, 3, {"w": 3}), (3, 4, {"w": 4}), (4, 0, {"w": 5}),
                      (5, 2, {"w": 6})])
    G.remove_nodes_from(removed)
    # new nodes after the removal: the MultiGraph's table hands out the freed slots
    G.add_node("new", tag="fresh")
    G.add_edge("new", 3, w=9)
    G.add_edge(7, "new", w=10)
    G.add_node(7, tag="seven")
    if touched:  # every live dict handed out first
        for n in list(G):
            G.nodes[n]
        list(G.edges(data=True))
    return G


@pytest.fixture(params=[(c, r, t) for c in CLASSES for r in REMOVALS for t in (False, True)],
                ids=lambda p: f"{p[0].__name__}-{p[1]}-{'touched' if p[2] else 'stored'}")
def holed(request):
    cls, removal, touched = request.param
    return build(cls, REMOVALS[removal], touched)


def edge_items(G):
    if G.is_multigraph():
        return [((u, v, k), d) for u, v, k, d in G.edges(keys=True, data=True)]
    return [((u, v), d) for u, v, d in G.edges(data=True)]


def edge_data(H, e):
    return H.get_edge_data(*e)


def same_items(G, H, flip=False):
    """H holds G's nodes in G's order with G's attributes, and G's edges with G's data."""
    assert list(H.nodes(data=True)) == list(G.nodes(data=True))
    for e, d in edge_items(G):
        f = (e[1], e[0]) + e[2:] if flip else e
        assert edge_data(H, f) == d, (e, d)
    assert H.number_of_edges() == G.number_of_edges()


def load(G, protocol):
    return pickle.loads(pickle.dumps(G, protocol))


COPIES = {
    "pickle": lambda G: load(G, pickle.HIGHEST_PROTOCOL),
    "pickle-2": lambda G: load(G, 2),
    "pickle-0": lambda G: load(G, 0),
    "setstate": lambda G: restored(G),
    "copy": lambda G: G.copy(),
    "__copy__": copy.copy,
    "deepcopy": copy.deepcopy,
}


def restored(G):
    H = type(G)()
    H.__setstate__(G.__getstate__())
    return H


@pytest.mark.parametrize("how", list(COPIES))
def test_copies_keep_every_node_with_its_own_data(holed, how):
    H = COPIES[how](holed)
    assert type(H) is type(holed)
    same_items(holed, H)
    if how.startswith("pickle") or how in ("setstate", "__copy__"):  # the rows as they are
        assert [list(H.adj[n]) for n in H] == [list(holed.adj[n]) for n in holed]


def test_state_pairs_each_node_with_its_own_dict(holed):
    state = holed.__getstate__()
    assert state["nodes"] == list(holed.nodes(data=True))


def test_derived_graphs_keep_every_node_with_its_own_data(holed):
    G = holed
    sub = G.subgraph(list(G))
    assert dict(sub.nodes(data=True)) == dict(G.nodes(data=True))
    for e, d in edge_items(G):
        assert edge_data(sub, e) == d
    keep = [n for n in G if n != 3]
    part = G.subgraph(keep)
    assert dict(part.nodes(data=True)) == {n: G.nodes[n] for n in keep}
    D = G.to_directed()
    assert list(D.nodes(data=True)) == list(G.nodes(data=True))
    for e, d in edge_items(G):
        assert edge_data(D, e) == d
    U = G.to_undirected()
    assert list(U.nodes(data=True)) == list(G.nodes(data=True))
    for e, d in edge_items(G):
        assert edge_data(U, e) == d
    if G.is_directed():
        same_items(G, G.reverse(), flip=True)


def weighted_degrees(G, weight="w"):
    out = {n: 0 for n in G}
    for e, d in edge_items(G):
        out[e[0]] += d.get(weight, 1)
        out[e[1]] += d.get(weight, 1)
    return [(n, out[n]) for n in G]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("removal", list(REMOVALS))
def test_node_ordered_weighted_degrees_pair_each_node_with_its_own(cls, removal):
    G = build(cls, REMOVALS[removal], False)
    # from the stored maps: asked first, while no dict is handed out
    stored = None if G.is_directed() else G.native_weighted_total_degree_store_int("w")
    want = weighted_degrees(G)
    if not G.is_directed():
        assert stored == want
    assert G._native_weighted_degree("w") == want
    assert G._native_weighted_degree_subset(list(G), "w") == want
