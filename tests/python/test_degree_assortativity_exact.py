"""degree_assortativity_coefficient to the last bit. Its three sums add integers only (degrees, their
products and squares), so while they stay below 2^53 the kernel's double sums are exact whatever
their order: the definition here sums the undirected form's edges in exact integers (Fraction for
the samples' moments) and closes with the kernel's own float formula, and the coefficient must
give the same bits. Seeded graphs of the four classes: parallel edges of different weights,
self-loops, reciprocal arcs under the same or other keys, user keys, removed nodes (the store's
per-pair walk) and graphs large enough for the walk to be split over the pool; each read from the
store's own rows (a first call), then from the undirected form kept for the graph's revision."""

import math
import random
from collections import Counter
from fractions import Fraction

import pytest

import quorvex._qvx as q
from multigraph_helpers import copies, random_bundled_graph, random_keyed_graph

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]


def undirected_edges(G):
    """The undirected form's edges, each parallel edge apart: a Graph's pairs, each keyed edge of a
    MultiGraph, a DiGraph's arcs with directions dropped (reciprocal arcs one edge), a MultiDiGraph's
    arcs of one pair in either direction joined where they share a key."""
    if not G.is_directed():
        return list(G.edges())
    if not G.is_multigraph():
        return list({frozenset((u, v)): (u, v) for u, v in G.edges()}.values())
    seen = {}
    for u, v, k in G.edges(keys=True):
        seen.setdefault((frozenset((u, v)), k), (u, v))
    return list(seen.values())


def defined_coefficient(G):
    """Both orientations of every edge as (degree, degree) samples, a self-loop's degree counting it
    twice; the sums exact, then the kernel's closing formula in floats."""
    edges = undirected_edges(G)
    d = Counter({x: 0 for x in G})
    for u, v in edges:
        d[u] += 1
        d[v] += 1
    s = p = sq = 0
    for u, v in edges:
        f, h = d[u], d[v]
        s += f + h
        p += 2 * f * h
        sq += f * f + h * h
    if not edges:
        return 0.0
    assert max(s, p, sq) <= 2**53  # the graphs here stay where the double sums are exact
    total = float(2 * len(edges))
    var = float(sq) * total - float(s) * float(s)
    den = math.sqrt(var) * math.sqrt(var)
    if abs(den) < 1e-15:
        return math.nan
    exact = (Fraction(p) * len(edges) * 2 - Fraction(s) ** 2) / (Fraction(sq) * len(edges) * 2 - Fraction(s) ** 2)
    got = (float(p) * total - float(s) * float(s)) / den
    assert got == pytest.approx(float(exact), rel=1e-9)  # the formula itself, against the exact ratio
    return got


def same_bits(a, b):
    return math.isnan(b) and math.isnan(a) if isinstance(b, float) and math.isnan(b) else repr(a) == repr(b)


def seeded_graphs(cls, rng, runs):
    for run in range(runs):
        G = (random_bundled_graph if run % 2 else random_keyed_graph)(cls, rng, 9, 16)
        if rng.random() < 0.25 and len(G) > 2:
            G.remove_node(rng.choice(list(G)))  # holes: the store's per-pair walk
        yield run, G


@pytest.mark.parametrize("cls", CLASSES)
def test_small_graphs_give_the_bits_of_the_exact_sums(cls):
    rng = random.Random(f"degree-exact-{cls.__name__}")
    loops = parallel = 0
    for run, G in seeded_graphs(cls, rng, 300):
        want = defined_coefficient(G)
        loops += any(u == v for u, v in G.edges())
        parallel += G.is_multigraph() and len(set(G.edges())) < G.number_of_edges()
        for tag, H in [("graph", G)] + list(copies(G, rng)):
            # A first call reads the store's own rows, a second one builds the form it keeps, a
            # third reads the kept form.
            for call in range(3):
                assert same_bits(q.degree_assortativity_coefficient(H), want), (run, tag, call)
    assert loops > 30
    assert parallel > 50 or not cls().is_multigraph()


@pytest.mark.parametrize("cls", CLASSES)
def test_an_edit_between_calls_is_read(cls):
    rng = random.Random(f"degree-edit-{cls.__name__}")
    for run, G in seeded_graphs(cls, rng, 60):
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), run
        nodes = list(G)
        u, v = rng.choice(nodes), rng.choice(nodes)
        G.add_edge(u, v)
        G.add_edge(u, u)
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), (run, "added")
        G.remove_edge(u, u)
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), (run, "removed")


@pytest.mark.parametrize("cls", CLASSES)
def test_walks_split_over_the_pool_give_the_same_bits(cls):
    """Tens of thousands of edges (the walk split over the pool), hubs and self-loops, parallel
    edges and reciprocal arcs under keys of the user's own."""
    rng = random.Random(f"degree-pool-{cls.__name__}")
    for run in range(3):
        n = rng.choice([3000, 9000])
        G = cls()
        G.add_nodes_from(range(n))
        edges = [(rng.randrange(n), rng.randrange(n) if rng.random() < 0.97 else 0) for _ in range(40000)]
        G.add_edges_from(edges)
        G.add_edges_from((u, u) for u in range(0, n, 97))
        if G.is_multigraph():
            G.add_edges_from((u, v, {"weight": 3}) for u, v in edges[::7])
        if G.is_directed():
            back = [(v, u, "back") for u, v in edges[::5]] if G.is_multigraph() else [(v, u) for u, v in edges[::5]]
            G.add_edges_from(back)
        if run == 2:
            G.remove_node(n - 1)
        want = defined_coefficient(G)
        for call in range(3):
            assert same_bits(q.degree_assortativity_coefficient(G), want), (run, call)


@pytest.mark.parametrize(
    "edges, want",
    [
        ([], 0.0),  # no edges
        ([(0, 1)], math.nan),  # every sample alike: no variance
        ([(0, 0)], math.nan),
        ([(0, 1), (1, 2), (2, 3)], -0.5),
        ([(0, 1), (0, 2), (0, 3)], -1.0),  # a star
    ],
)
@pytest.mark.parametrize("cls", CLASSES)
def test_the_closing_cases(cls, edges, want):
    G = cls()
    G.add_nodes_from(range(4))
    G.add_edges_from(edges)
    got = q.degree_assortativity_coefficient(G)
    assert same_bits(got, defined_coefficient(G))
    assert same_bits(got, want) if want == 0.0 or math.isnan(want) else got == pytest.approx(want, rel=1e-12)


@pytest.mark.parametrize("cls", [q.DiGraph, q.MultiGraph, q.MultiDiGraph])
def test_kept_answers_follow_edits_copies_and_kept_forms(cls):
    """Repeated calls at one revision read the answer kept from the store's own rows; every edit,
    copy and unpickling must be read afresh, and a form kept by another entry gives the same bits."""
    rng = random.Random(f"degree-kept-{cls.__name__}")
    for run, G in seeded_graphs(cls, rng, 80):
        nodes = list(G)
        for step in range(4):
            want = defined_coefficient(G)
            for call in range(3):
                assert same_bits(q.degree_assortativity_coefficient(G), want), (run, step, call)
            for tag, H in list(copies(G, rng))[1:]:
                for call in range(3):
                    assert same_bits(q.degree_assortativity_coefficient(H), want), (run, step, tag, call)
            if step == 2:
                q.average_neighbor_degree(G)
                q.average_neighbor_degree(G)  # the second ask keeps the form
                assert same_bits(q.degree_assortativity_coefficient(G), want), (run, "form")
            u, v = rng.choice(nodes), rng.choice(nodes)
            if step % 2 == 0 or not G.has_edge(u, v):
                G.add_edge(u, v)
            else:
                G.remove_edge(u, v)


@pytest.mark.parametrize("n, edges", [(40, 300), (4000, 40000)])  # one walk; walks split over the pool
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_pairs_of_many_keys_count_each_key_on_both_passes(cls, n, edges):
    """A multigraph whose pairs carry one to six keys (each pair's count differs from its
    neighbours'; a MultiDiGraph's arcs both ways share the store's keys, so some are one edge),
    some self-loops of many keys (their nodes' degrees change, so the rows are walked twice) and a
    removed node: every pair must count its keys wherever the walk reads it."""
    rng = random.Random(f"degree-many-keys-{cls.__name__}-{n}")
    for run in range(4):
        G = cls()
        G.add_nodes_from(range(n))
        for _ in range(edges // 3):
            u, v = rng.randrange(n), rng.randrange(n)
            for k in range(rng.choice([1, 1, 2, 3, 4, 6])):
                G.add_edge(u, v, weight=k)
        if run % 2:
            for u in range(0, n, 13):
                for _ in range(rng.randrange(1, 5)):
                    G.add_edge(u, u)
        if run >= 2:
            G.remove_node(rng.randrange(n))
        want = defined_coefficient(G)
        for call in range(3):
            assert same_bits(q.degree_assortativity_coefficient(G), want), (run, call)
        key = G.add_edge(0, 1)
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), (run, "edited")
        G.remove_edge(0, 1, key=key)
        assert same_bits(q.degree_assortativity_coefficient(G), want), (run, "as it was")
