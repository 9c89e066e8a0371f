"""Brute-force references for the path enumeration tests: every simple path by plain recursion
over the graph's own row views, and the key-text order integer nodes sort in."""

import random

from traversal_helpers import build, rows_of


def brute_simple_paths(G, source, target, cutoff=None):
    """Every simple path of at most `cutoff` edges, found by recursion over the row views."""
    rows = rows_of(G)
    limit = len(G) - 1 if cutoff is None else cutoff
    out = []

    def walk(path):
        if path[-1] == target:
            out.append(list(path))
            return
        if len(path) - 1 >= limit:
            return
        for v in rows(path[-1]):
            if v not in path:
                walk(path + [v])

    if source == target:
        return [[source]]
    walk([source])
    return out


def int_key_order(path):
    """The canonical order of a path of integer nodes: their decimal texts, byte by byte."""
    return [str(x).encode() for x in path]


def path_weight(G, path, weight):
    total = 0.0
    for u, v in zip(path, path[1:]):
        total += float(G[u][v].get(weight, 1.0)) if weight else 1.0
    return total


def random_graph(cls, seed, n=9, m=16, weight=None):
    rng = random.Random(seed)
    G = build(cls, [], nodes=range(n))
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v:
            continue
        if weight:
            G.add_edge(u, v, **{weight: rng.choice([1, 2, 3, 0.5])})
        else:
            G.add_edge(u, v)
    return G


def weighted(cls, triples, name="w"):
    """A graph of (u, v, value) edges, the value stored under `name`."""
    G = cls()
    for u, v, w in triples:
        G.add_edge(u, v, **{name: w})
    return G
