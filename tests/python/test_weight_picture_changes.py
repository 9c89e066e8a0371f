"""The weighted searches keep each graph's weights read once per state of the graph. Every way a
stored weight can change must reach the next search: on a random graph searched first (so weights
are kept), each change is made, then every search must answer as on a graph built afresh from the
changed graph's edges, which has kept nothing."""

import pickle
import random

import pytest

from quorvex import _qvx

ALL = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
SIMPLE = [_qvx.Graph, _qvx.DiGraph]
N, M = 120, 700


def random_graph(cls, seed):
    rng = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(N))
    for _ in range(M):
        u, v = rng.randrange(N), rng.randrange(N)
        if u != v:
            G.add_edge(u, v, weight=rng.randint(1, 9))
    return G


def afresh(G):
    H = G.__class__()
    H.add_nodes_from(G)
    H.add_edges_from(G.edges(data=True))
    return H


def answers(G):
    """Lengths of every weighted search over the graph (integer weights: exact on any path)."""
    pairs = [(0, t) for t in range(1, N, 9)]
    return (
        dict(_qvx.single_source_dijkstra_path_length(G, 0)),
        dict(_qvx.single_source_bellman_ford_path_length(G, 0)),
        [_qvx.bidirectional_dijkstra(G, s, t)[0] if t in _qvx.single_source_dijkstra_path_length(G, s) else None
         for s, t in pairs],
        [_qvx.astar_path_length(G, s, t)[0] if t in _qvx.single_source_dijkstra_path_length(G, s) else None
         for s, t in pairs],
    )


def edge_dict(G, u, v):
    return G[u][v][next(iter(G[u][v]))] if G.is_multigraph() else G[u][v]


def some_edges(G, k=40):
    return list(dict.fromkeys(G.edges()))[:k]  # a pair once, parallel edges or not


def add_edge_with_data(G):
    for u, v in some_edges(G):
        G.add_edge(u, v, weight=50)


def write_through_live_dict(G):
    for u, v in some_edges(G):
        edge_dict(G, u, v)["weight"] = 50


def update_live_dict(G):
    for u, v in some_edges(G):
        edge_dict(G, u, v).update(weight=0)


def delete_the_weight(G):
    for u, v in some_edges(G):
        edge_dict(G, u, v)["weight"] = 40
    answers(G)  # the 40s kept
    for u, v in some_edges(G):
        del edge_dict(G, u, v)["weight"]  # back to 1


def remove_and_add_again(G):
    for u, v in some_edges(G):
        G.remove_edge(u, v)
    for u, v in some_edges(G, 20):
        G.add_edge(u, v, weight=1)


def clear_and_rebuild(G):
    # Rebuilt by the same calls, so the graph's change count comes back to where it was.
    edges = [(u, v, 10 - d["weight"]) for u, v, d in G.edges(data=True)]
    G.clear()
    G.add_nodes_from(range(N))
    for u, v, w in edges:
        G.add_edge(u, v, weight=w)


def restore_other_state(G):
    other = random_graph(G.__class__, 99)
    G.__setstate__(other.__getstate__())


CHANGES = [add_edge_with_data, write_through_live_dict, update_live_dict, delete_the_weight,
           remove_and_add_again, clear_and_rebuild, restore_other_state]


@pytest.mark.parametrize("change", CHANGES, ids=lambda f: f.__name__)
@pytest.mark.parametrize("cls", ALL, ids=lambda c: c.__name__)
def test_a_change_reaches_the_next_search(cls, change):
    G = random_graph(cls, 7)
    assert answers(G) == answers(afresh(G))  # weights kept now
    change(G)
    assert answers(G) == answers(afresh(G))


@pytest.mark.parametrize("name", ["scalar", "dict"])
@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
def test_set_edge_attributes_reaches_the_next_search(cls, name):
    G = random_graph(cls, 8)
    answers(G)
    keys = some_edges(G)
    if name == "scalar":
        G._native_set_edge_attribute_scalar({k: 30 for k in keys}, "weight")
    else:
        G._native_set_edge_attributes_dict({k: {"weight": 30} for k in keys})
    assert answers(G) == answers(afresh(G))


@pytest.mark.parametrize("cls", ALL, ids=lambda c: c.__name__)
def test_copies_and_unpickled_graphs_keep_their_own_weights(cls):
    G = random_graph(cls, 9)
    answers(G)
    H, P = G.copy(), pickle.loads(pickle.dumps(G))
    write_through_live_dict(H)
    update_live_dict(P)
    answers(H), answers(P)
    for X in (G, H, P):
        assert answers(X) == answers(afresh(X))
    assert answers(H) != answers(G) and answers(P) != answers(G)  # the changes do reach the lengths


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
def test_other_weight_names_are_kept_apart(cls):
    G = random_graph(cls, 10)
    for u, v, d in G.edges(data=True):
        d["cost"] = 10 - d["weight"]
    a = dict(_qvx.single_source_dijkstra_path_length(G, 0, weight="weight"))
    b = dict(_qvx.single_source_dijkstra_path_length(G, 0, weight="cost"))
    assert a != b
    assert dict(_qvx.single_source_dijkstra_path_length(G, 0, weight="weight")) == a
    assert dict(_qvx.single_source_dijkstra_path_length(afresh(G), 0, weight="cost")) == b
