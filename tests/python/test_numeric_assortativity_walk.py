"""numeric_assortativity_coefficient_rust against its definition on seeded graphs of the four classes:
the Pearson correlation of the values at the two ends of every edge taken both ways, a multigraph's
parallel edges each counted, nodes without a value left out with their edges; with node removals
(holes in the node table), value edits through the live node dicts and new edges between calls."""

import math
import random

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def undirected_edge_counts(G):
    """The edges of the undirected form with the number of edges each stands for."""
    counts = {}
    if G.is_multigraph() and G.is_directed():
        keys = {}
        for u, v, k in G.edges(keys=True):
            keys.setdefault(frozenset((u, v)), set()).add(k)
        return {tuple(p) if len(p) == 2 else (next(iter(p)),) * 2: len(ks) for p, ks in keys.items()}
    for e in G.edges(keys=True) if G.is_multigraph() else G.edges():
        p = frozenset(e[:2])
        counts[p] = counts.get(p, 0) + 1 if G.is_multigraph() else 1
    return {tuple(p) if len(p) == 2 else (next(iter(p)),) * 2: c for p, c in counts.items()}


def definition(G, attr):
    pairs = []
    for (u, v), c in undirected_edge_counts(G).items():
        xu, xv = G.nodes[u].get(attr), G.nodes[v].get(attr)
        if xu is None or xv is None:
            continue
        pairs += [(float(xu), float(xv)), (float(xv), float(xu))] * c
    if not pairs:
        return 0.0
    t = len(pairs)
    mean = sum(a for a, _ in pairs) / t
    var = sum(a * a for a, _ in pairs) / t - mean * mean
    cov = sum(a * b for a, b in pairs) / t - mean * mean
    if abs(var) < 1e-15:
        return math.nan
    return cov / var


def random_graph(cls, rng):
    G = getattr(_qvx, cls)()
    n = rng.randint(2, 9)
    for u in rng.sample(range(n), n):
        if rng.random() < 0.85:
            G.add_node(u, x=rng.choice([0, 1, 2, 3, 2.5, -1, 7]))
        else:
            G.add_node(u)
    for _ in range(rng.randint(1, 3 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v or rng.random() < 0.2:
            G.add_edge(u, v)
    if G.is_multigraph():
        # a parallel edge on a pair already joined
        edges = list(G.edges())
        if edges:
            G.add_edge(*rng.choice(edges))
    return G


def check(G):
    got = _qvx.numeric_assortativity_coefficient_rust(G, "x")
    want = definition(G, "x")
    if math.isnan(want):
        assert math.isnan(got)
    else:
        assert got == pytest.approx(want, rel=1e-9, abs=1e-12)


@pytest.mark.parametrize("cls", CLASSES)
def test_numeric_assortativity_is_the_correlation_of_the_edge_ends(cls):
    rng = random.Random(f"numeric-{cls}")
    for _ in range(150):
        G = random_graph(cls, rng)
        check(G)
        nodes = list(G)
        G.remove_node(rng.choice(nodes))  # a hole in the node table
        check(G)
        if len(G):
            G.nodes[rng.choice(list(G))]["x"] = rng.choice([5, 0.5, -3])
            check(G)
            u, v = rng.choice(list(G)), rng.choice(list(G))
            G.add_edge(u, v)
            check(G)
