"""MultiGraph.to_directed of a graph large enough that the copy's display keys are indexed band by
band (more than 2^18 arcs): every arc's key as the views show it and as a lookup finds it, held to the
item-by-item build, on a source with user keys of mixed types among its int keys, parallel edges of
different weights and self-loops. Then the display keys of the copy take edits as the item-by-item
build's do."""
import random

import quorvex._qvx as q


def _source(seed):
    rng = random.Random(seed)
    n = 20000
    M = q.MultiGraph()
    M.add_nodes_from(range(n))
    edges = []
    while len(edges) < 140000:
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.02:
            v = u
        edges.append((u, v, {"weight": 9.5}))
        if rng.random() < 0.1:
            edges.append((u, v, {"weight": rng.random()}))  # parallel, lighter
    M.add_edges_from(edges)
    for i in range(300):
        u, v = rng.randrange(n), rng.randrange(n)
        M.add_edge(u, v, key=rng.choice([f"k{i}", (i, "t"), 10**20 + i, -i - 1]), weight=rng.random())
    return M


def test_large_copy_shows_and_finds_every_key_like_the_per_item_build(hooks):
    M = _source(2)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    shown = list(batch.edges(keys=True, data="weight"))
    assert len(shown) > 2**18
    assert shown == list(item.edges(keys=True, data="weight"))
    kept = hooks.multidigraph_state(batch), hooks.multidigraph_state(item)
    assert kept[0]["edge_py_keys"] == kept[1]["edge_py_keys"]
    # Every arc found by the key it shows, with its own weight; a key it does not have, absent.
    for u, v, k, w in shown:
        assert batch[u][v][k]["weight"] == w
    assert not batch.has_edge(0, 1, "absent") and not item.has_edge(0, 1, "absent")
    for G in (batch, item):
        u, v, k, _ = shown[len(shown) // 2]
        G.remove_edge(u, v, k)
        G.add_edge(u, v, key=k, weight=0.5)
        G.add_edge(u, v, weight=0.25)
    assert list(batch.edges(keys=True, data="weight")) == list(item.edges(keys=True, data="weight"))
