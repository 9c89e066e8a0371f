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
