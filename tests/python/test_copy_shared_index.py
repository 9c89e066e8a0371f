"""Edge lookups on copies and their sources edited in turn afterwards: an untouched copy finds its
edges through the source's edge index until one side changes it. Each side, after every edit of
either, answers has_edge and get_edge_data for every pair as a graph built item by item from its own
edges does, on seeded graphs of all four classes with parallel edges of different weights, self-loops
and removed nodes, and on graphs built by one batch and copied before anything looked an edge up (the
index then still has to take the batch's edges)."""

import random

import pytest

from graph_pictures import built_item_by_item
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def expect_lookups_as_built(G, n, what):
    R = built_item_by_item(G)
    for u in range(n + 1):  # node n is never added
        for v in range(n + 1):
            assert G.has_edge(u, v) == R.has_edge(u, v), (what, u, v)
            assert G.get_edge_data(u, v) == R.get_edge_data(u, v), (what, u, v)


def edit(G, rng, n, tag):
    kind = rng.randrange(5)
    u, v = rng.randrange(n), rng.randrange(n)
    if kind == 0 and G.has_edge(u, v):
        G.remove_edge(u, v)
    elif kind == 1:
        G.remove_nodes_from([u])
        G.add_node(u)
    elif kind == 2:
        # Enough new edges to make the index grow.
        G.add_edges_from((rng.randrange(n), rng.randrange(n), {"w": tag}) for _ in range(3 * n))
    else:
        G.add_edge(u, v, w=tag)
        if G.is_multigraph():
            G.add_edge(u, v, w=-tag)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_and_source_edited_in_turn_look_edges_up_as_built(cls):
    for seed in range(40):
        rng = random.Random(seed)
        n = rng.choice([2, 6, 15, 30])
        G = cls()
        G.add_nodes_from(range(n))
        for _ in range(rng.randrange(3 * n + 1)):
            u = rng.randrange(n)
            v = u if rng.random() < 0.1 else rng.randrange(n)
            G.add_edge(u, v, w=rng.random())
            if G.is_multigraph() and rng.random() < 0.5:
                G.add_edge(u, v, w=2.0 + rng.random())
        H = G.copy()
        sides = [G, H]
        for step in range(8):
            edit(sides[rng.randrange(2)], rng, n, float(step))
            expect_lookups_as_built(G, n, ("source", seed, step))
            expect_lookups_as_built(H, n, ("copy", seed, step))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("first", ["source", "copy"])
def test_copy_of_a_batch_built_graph_looks_edges_up_as_built(cls, first):
    rng = random.Random(7)
    n = 60
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(3000)]
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"w": i}) for i, (u, v) in enumerate(pairs))
    H = G.copy()  # nothing has looked an edge up yet
    a, b = (G, H) if first == "source" else (H, G)
    expect_lookups_as_built(a, n, "first")
    a.add_edge(0, n - 1, w=-1)
    b.add_edge(1, n - 2, w=-2)
    expect_lookups_as_built(b, n, "second")
    expect_lookups_as_built(a, n, "first again")
    assert a.get_edge_data(1, n - 2) != b.get_edge_data(1, n - 2)
