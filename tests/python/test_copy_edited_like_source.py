"""copy() of a graph nothing read the edge data of, then edited: edges
added (parallel ones with weights of their own, self-loops), removed with and without a key, nodes
removed (past the point where the store renumbers its slots) and added. After every round the copy must say
what a graph never copied (built again, or built item by item from the source) says after the same edits, row by row
in row order (successors and predecessors for the directed classes), keys and data included; half the
seeds drop the source before the copy is edited."""

import gc
import random

import pytest

from graph_pictures import built_item_by_item
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def random_graph(cls, rng, n):
    G = cls()
    G.add_nodes_from(rng.sample(range(n), n))
    for _ in range(rng.randrange(6 * n + 1)):
        u = rng.randrange(n)
        v = u if rng.random() < 0.05 else rng.randrange(n)
        G.add_edge(u, v, w=rng.random())
        if G.is_multigraph() and rng.random() < 0.3:
            G.add_edge(u, v, w=-rng.random())
    return G


def rows(G):
    """Every row as it is ordered, with keys and data; both sides of a directed graph."""
    def side(view):
        out = []
        for u in G.nodes:
            if G.is_multigraph():
                out.append((u, [(v, [(k, dict(d)) for k, d in kd.items()]) for v, kd in view[u].items()]))
            else:
                out.append((u, [(v, dict(d)) for v, d in view[u].items()]))
        return out
    got = [list(G.nodes(data=True)), side(G.adj)]
    if G.is_directed():
        got.append(side(G.pred))
    return got


def edit(G, rng, n):
    """One round of edits drawn from `rng` (the same stream gives the same edits on any graph)."""
    for _ in range(30):
        u, v = rng.randrange(n + 3), rng.randrange(n + 3)
        op = rng.random()
        if op < 0.5:
            G.add_edge(u, v, w=rng.random())
        elif op < 0.7:
            if G.has_edge(u, v):
                if G.is_multigraph() and rng.random() < 0.5:
                    G.remove_edge(u, v, key=next(iter(G[u][v])))
                else:
                    G.remove_edge(u, v)
        elif op < 0.8:
            if u in G:
                G.remove_node(u)
        elif op < 0.9:
            G.add_node(u, tag=op)
        else:
            G.add_edges_from([(u, v, {"w": 1.0}), (v, u, {"w": 2.0})])


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_edited_as_its_source_stays_equal(cls):
    for seed in range(40):
        rng = random.Random(seed)
        n = rng.choice([2, 6, 20, 50])
        G = random_graph(cls, random.Random(seed), n)
        H = G.copy()
        # What the copy says, from a graph that was never copied: a MultiGraph's copy keeps its
        # source's rows, so the same graph built again; the others list the rows of the graph built
        # item by item.
        ref = random_graph(cls, random.Random(seed), n) if cls is _qvx.MultiGraph else built_item_by_item(G)
        assert rows(H) == rows(ref), seed
        if seed % 2:
            del G
            gc.collect()
        for r in range(4):
            edit(H, random.Random(seed * 100 + r), n)
            edit(ref, random.Random(seed * 100 + r), n)
            assert rows(H) == rows(ref), (seed, r)
