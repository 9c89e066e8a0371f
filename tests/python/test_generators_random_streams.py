"""The per-edge random generators against plain-Python definitions drawing from random.Random(seed)
on the running interpreter: many small seeded G(n, m) graphs (dense ones included, where most draws
repeat a pair), and sizes where the kernels take their large-input paths (a pair table far beyond
its first probe, a gap list reserved up front, Barabási–Albert lists beyond cache). Each checks the
edges in insertion order and the stream left behind."""

import random

import pytest

from quorvex import _qvx
from test_generators_classic_random import fast_gnp_oracle, gnm_oracle


def rows(G):
    return [list(G.adj[u]) for u in G]


def rows_of(n, edges):
    out = [[] for _ in range(n)]
    for u, v in edges:
        out[u].append(v)
        if u != v:
            out[v].append(u)
    return out


def ba_definition(n, m, r):
    """The star, then m distinct targets per new node drawn from the list of edge ends; every older
    node is in that list, so m targets always exist (the literal distinct count is the small
    oracle's, in test_generators_growth)."""
    edges = [(0, v) for v in range(1, m + 1)]
    repeated = [0] * m + list(range(1, m + 1))
    for source in range(m + 1, n):
        targets = set()
        while len(targets) < m:
            targets.add(repeated[r._randbelow(len(repeated))])
        ordered = sorted(targets)
        edges.extend((source, t) for t in ordered)
        repeated.extend(ordered)
        repeated.extend([source] * m)
    return edges


def test_gnm_small_seeded_graphs_match_the_definition():
    for seed in range(300):
        c = random.Random(seed)
        n = c.randint(2, 40)
        top = n * (n - 1) // 2
        m = c.randint(0, top - 1) if c.random() < 0.5 else max(0, top - 1 - c.randint(0, 3))
        r, probe = random.Random(seed), random.Random(seed)
        want = gnm_oracle(n, m, probe)
        G = _qvx.gnm_random_graph(n, m, r)
        assert rows(G) == rows_of(n, want), (seed, n, m)
        assert r.getstate() == probe.getstate(), seed


# Bounds at and just past a power of two (there half the tries are rejected).
@pytest.mark.parametrize("n, m, seed", [(20000, 100000, 1), (3000, 400000, 5), (65536, 30000, 2), (65537, 30000, 3)])
def test_gnm_large_matches_the_definition(n, m, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = gnm_oracle(n, m, probe)
    G = _qvx.gnm_random_graph(n, m, r)
    assert list(G.edges()) == list(_qvx.gnm_random_graph(n, m, seed).edges())
    assert rows(G) == rows_of(n, want)
    assert r.getstate() == probe.getstate()


@pytest.mark.parametrize("n, m, seed", [(3000, 200000, 6), (65536, 30000, 7), (65537, 30000, 8)])
def test_gnm_digraph_large_matches_the_definition(n, m, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = gnm_oracle(n, m, probe, True)
    D = _qvx.gnm_random_digraph(n, m, r)
    # Sources in node order, each source's arcs in the order they were drawn.
    assert list(D.edges()) == sorted(want, key=lambda arc: arc[0])
    assert [list(D.pred[v]) for v in (0, 1, n // 2, n - 1)] == [[u for u, w in want if w == v] for v in (0, 1, n // 2, n - 1)]
    assert r.getstate() == probe.getstate()


@pytest.mark.parametrize("n, p, seed", [(20000, 0.002, 3), (3000, 0.3, 8), (40000, 0.005, 6)])  # the last past the grouped row fill
def test_fast_gnp_large_matches_the_gap_definition(n, p, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = fast_gnp_oracle(n, p, probe)
    G = _qvx.fast_gnp_random_graph(n, p, r)
    assert rows(G) == rows_of(n, want)
    assert r.getstate() == probe.getstate()


@pytest.mark.parametrize("n, m, seed", [(60000, 20, 4), (110000, 20, 9)])  # the second past the hint threshold
def test_barabasi_albert_beyond_cache_matches_the_definition(n, m, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = ba_definition(n, m, probe)
    G = _qvx.barabasi_albert_graph(n, m, r)
    assert rows(G) == rows_of(n, want)
    assert r.getstate() == probe.getstate()


def gnp_definition(n, p, r):
    return [(u, v) for u in range(n) for v in range(u + 1, n) if r.random() < p]


@pytest.mark.parametrize(
    "make, definition",
    [
        (lambda r: _qvx.gnm_random_graph(3000, 30000, r), lambda r: gnm_oracle(3000, 30000, r)),
        (lambda r: _qvx.gnp_random_graph(400, 0.2, r), lambda r: gnp_definition(400, 0.2, r)),
        (lambda r: _qvx.fast_gnp_random_graph(8000, 0.002, r), lambda r: fast_gnp_oracle(8000, 0.002, r)),
        (lambda r: _qvx.barabasi_albert_graph(6000, 5, r), lambda r: ba_definition(6000, 5, r)),
    ],
    ids=["gnm", "gnp", "fast_gnp", "barabasi_albert"],
)
def test_generated_edges_found_from_both_ends_on_the_graph_and_its_copy(make, definition):
    """The generators leave the edge index to the first lookup: every drawn edge is then found from
    both ends, pairs never drawn are absent, on the graph and on a copy made
    before any lookup, and edits afterwards go through the index."""
    for seed in (2, 11):
        G = make(random.Random(seed))
        want = definition(random.Random(seed))
        H = G.copy()
        drawn = {frozenset(e) for e in want}
        assert len(drawn) == len(want) == G.number_of_edges()
        c = random.Random(seed + 100)
        n = G.number_of_nodes()
        for g in (G, H):
            for u, v in want:
                assert g.has_edge(v, u) and g.has_edge(u, v), (seed, u, v)
            for _ in range(500):
                u, v = c.randrange(n), c.randrange(n)
                assert g.has_edge(u, v) == (frozenset((u, v)) in drawn)
        assert rows(G) == rows_of(n, want)  # a copy lists its rows in the source's edge order
        for u, v in want[::7]:
            G.remove_edge(v, u)
        G.add_edge(*want[0])
        kept = [e for i, e in enumerate(want) if i % 7 != 0 or i == 0]
        assert G.number_of_edges() == len(kept)
        for u, v in want[::7][1:]:
            assert not G.has_edge(u, v)
        assert all(G.has_edge(v, u) for u, v in kept)
