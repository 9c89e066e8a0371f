"""MultiGraph.to_directed writes its arcs' records as runs found from the edges: held to the item-by-item
build on multigraphs whose pairs hold many parallel edges of different weights (keys past the records'
static labels), self-loops between ordinary edges (the observation changes), mixed node and key types,
holes and live dicts; records without their clocks, store, rows, mirrors and revision, then edits."""
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture


def _source(rng):
    M = q.MultiGraph()
    n = rng.choice([1, 2, 4, 9])
    name = rng.choice([lambda i: i, lambda i: f"s{i}", lambda i: (i, "t") if i % 2 else i])
    for i in rng.sample(range(n), n):
        M.add_node(name(i))
    for _ in range(rng.randrange(1, 12)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.3:
            v = u
        # A run of parallel edges, now and then longer than the static labels reach.
        for j in range(rng.choice([1, 2, 5, 31, 32, 33, 40])):
            key = rng.choice([None, None, None, f"k{j}", 10**20 + j, (j, 1)])
            M.add_edge(name(u), name(v), key=key, weight=rng.random() if j else 9.5)
    if n > 2 and rng.random() < 0.3:
        M.remove_node(name(rng.randrange(n)))
    edges = list(M.edges(keys=True))
    for e in rng.sample(edges, min(len(edges), rng.randrange(4))):
        M.remove_edge(*e)
    if rng.random() < 0.4:
        for *_, d in M.edges(keys=True, data=True):
            if rng.random() < 0.2:
                d["weight"] = -1.0
    return M


def _picture(M, hooks):
    keyed_picture(M, hooks)  # the views' first reads hand out dicts: picture what stays after them
    return keyed_picture(M, hooks), hooks.multidigraph_state(M)["revision"]


@pytest.mark.parametrize("seed", range(120))
def test_to_directed_with_long_parallel_runs_matches_per_item(seed, hooks):
    M = _source(random.Random(seed))
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert _picture(batch, hooks) == _picture(item, hooks)
    nodes = list(item)
    for G in (batch, item):
        G.add_edge(nodes[0], nodes[-1], weight=0.5)
        G.remove_edge(nodes[-1], nodes[0]) if G.has_edge(nodes[-1], nodes[0]) else None
        G.add_edge(nodes[-1], "new", key="x")
    assert _picture(batch, hooks) == _picture(item, hooks)
