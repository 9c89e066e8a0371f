"""copy() of graphs whose edge dicts were never handed out: the copy shares every stored attribute map
with its source until one side writes. Against the copy built item by item (nodes, then the edges with
their keys and data in edge order) on seeded graphs of all four classes, with parallel edges of
different weights, removals and self-loops: the copy says the same; a write through either side (a
weight changed, an edge added or removed) never shows in the other; the source dropped or cleared, the
copy and the copies made of it keep their data."""

import copy
import gc
import random

import pytest

from graph_pictures import built_item_by_item
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def random_graph(cls, rng):
    G = cls()
    n = rng.choice([1, 3, 8, 25])
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(4 * n + 1)):
        u = rng.randrange(n)
        v = u if rng.random() < 0.05 else rng.randrange(n)
        w = rng.random()
        if rng.random() < 0.8:
            G.add_edge(u, v, w=w)
        else:
            G.add_edge(u, v, w=w, tag=f"t{u}")
        if G.is_multigraph() and rng.random() < 0.4:
            G.add_edge(u, v, w=-1.0 - w)
    for _ in range(n // 4):
        u, v = rng.randrange(n), rng.randrange(n)
        if G.has_edge(u, v):
            G.remove_edge(u, v)
    return G


def edge_items(G):
    if G.is_multigraph():
        return [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    return [(u, v, dict(d)) for u, v, d in G.edges(data=True)]


def data_of(G, e):
    return G[e[0]][e[1]][e[2]] if G.is_multigraph() else G[e[0]][e[1]]


def summary(G):
    return list(G.nodes), edge_items(G)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_untouched_copy_matches_the_item_by_item_copy_and_stays_apart(cls):
    for seed in range(80):
        rng = random.Random(seed)
        G = random_graph(cls, rng)
        H = G.copy()  # before anything reads G's edge data
        before = summary(G)
        assert summary(H) == before == summary(built_item_by_item(G)), seed
        edges = edge_items(G)
        if not edges:
            continue
        e = edges[rng.randrange(len(edges))]
        # Through the copy: a weight changed, a new edge, a removed edge.
        data_of(H, e)["w"] = 1000.0
        H.add_edge(e[0], e[1], w=2000.0)
        gone = edges[rng.randrange(len(edges))]
        H.remove_edge(*gone[:-1])
        assert summary(G) == before, seed
        after_h = summary(H)
        assert after_h != before, seed
        # Through the source.
        data_of(G, e)["w"] = -1000.0
        assert summary(H) == after_h, seed
        assert data_of(G, e)["w"] == -1000.0, seed


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copies_outlive_their_source(cls):
    for seed in range(16):
        rng = random.Random(1000 + seed)
        G = random_graph(cls, rng)
        # Every copy is made before anything reads an edge's data.
        H = G.copy()
        K = H.copy()
        S = copy.copy(H)
        D = copy.deepcopy(K)
        want = summary(G)
        if seed % 2:
            G.clear()
        del G
        gc.collect()
        for X in (H, K, S, D):
            assert summary(X) == want, seed
        del H
        gc.collect()
        for X in (K, S, D):
            assert summary(X) == want, seed


def large_graph(cls, rng):
    """Past the sizes whose arrays a dropped store leaves for the next of their size: some thousand
    nodes (ints or strings) and edges, parallel edges of different weights, node data, holes."""
    G = cls()
    n = rng.randrange(4200, 7000)
    names = list(range(n)) if rng.random() < 0.5 else [f"n{i}" for i in range(n)]
    G.add_nodes_from((x, {"x": i}) if i % 7 == 0 else x for i, x in enumerate(names))
    for _ in range(rng.randrange(4000, 6000)):
        u, v = names[rng.randrange(n)], names[rng.randrange(n)]
        G.add_edge(u, v, w=rng.random())
        if G.is_multigraph() and rng.random() < 0.2:
            G.add_edge(u, v, w=-rng.random())
    G.remove_nodes_from(names[rng.randrange(n)] for _ in range(5))
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copies_made_in_turn_match_the_item_by_item_copy(cls):
    # Each copy is edited and dropped before the next is made, so the next one is built where the
    # dropped one lay: it must hold its source, not what the dropped copy held.
    for seed in range(5):
        rng = random.Random(145 + seed)
        G = large_graph(cls, rng)
        want = summary(built_item_by_item(G))
        node_data = list(G.nodes(data=True))
        assert summary(G) == want, seed
        for turn in range(3):
            H = G.copy()
            assert summary(H) == want, (seed, turn)
            assert list(H.nodes(data=True)) == node_data, (seed, turn)
            e = edge_items(H)[rng.randrange(H.number_of_edges())]
            data_of(H, e)["w"] = 5000.0 + turn
            H.add_node(f"only in copy {turn}")
            H.remove_edge(*e[:-1])
            del H
        assert summary(G) == want, seed
        # Edits through the source never reach a copy made before them.
        K = G.copy()
        e = edge_items(G)[0]
        data_of(G, e)["w"] = -5000.0
        G.add_edge("only in source", e[0])
        assert summary(K) == want, seed
