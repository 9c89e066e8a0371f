"""A MultiGraph's degree coefficient summed in one pass over its rows (where few nodes' degrees are
not their entry counts: few parallel edges and self-loops), to the last bit against the exact
definition and against the two walks it replaces (the multigraph_degree_ends hook off). Seeded
multigraphs on both sides of the bound that picks the pass: parallel edges of different weights,
self-loops of one and of many keys, removed nodes, edits between calls; first calls, calls that
follow at one revision, and graphs large enough for the pass to be split over the pool."""

import random

import pytest

import quorvex._qvx as q
from test_degree_assortativity_exact import defined_coefficient, same_bits


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    yield
    hooks.multigraph_degree_ends(True)


def two_walks(G):
    HOOKS.multigraph_degree_ends(False)
    try:
        return q.degree_assortativity_coefficient(G.copy())  # a fresh store: no answer kept
    finally:
        HOOKS.multigraph_degree_ends(True)


def few_moves(rng, n, m, extra, loops):
    """n nodes, m distinct pairs, `extra` parallel edges over them and `loops` self-loops (some of
    many keys), weights of their own on the parallel ones."""
    G = q.MultiGraph()
    G.add_nodes_from(range(n))
    pairs = set()
    while len(pairs) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            pairs.add((min(u, v), max(u, v)))
    pairs = sorted(pairs)
    rng.shuffle(pairs)
    G.add_edges_from(pairs)
    for u, v in rng.sample(pairs, min(extra, len(pairs))):
        G.add_edge(u, v, weight=rng.choice([0.5, 2, 7]))
    for _ in range(loops):
        u = rng.randrange(n)
        for _ in range(rng.choice([1, 1, 2, 3])):
            G.add_edge(u, u, weight=rng.random())
    return G


def seeded(rng, runs):
    for run in range(runs):
        n = rng.randrange(4, 40)
        m = rng.randrange(0, min(3 * n, n * (n - 1) // 2) + 1)
        # Mostly within the bound (a quarter of the nodes moved at most), some past it.
        extra = rng.choice([0, 0, 1, 2, n // 8, n // 2, n])
        loops = rng.choice([0, 0, 1, 2, n // 3])
        G = few_moves(rng, n, m, extra, loops)
        if rng.random() < 0.3 and len(G) > 2:
            G.remove_node(rng.randrange(n))  # holes: a dead slot's empty row
        yield run, G


def test_small_multigraphs_give_the_bits_of_the_definition_and_of_the_two_walks():
    rng = random.Random("multigraph-degree-one-pass")
    within = 0
    for run, G in seeded(rng, 400):
        want = defined_coefficient(G)
        entries = sum(len(G[u]) for u in G)
        within += 2 * G.number_of_edges() - entries <= len(G) // 4 and G.number_of_edges() > 0
        assert same_bits(two_walks(G), want), run
        for call in range(3):  # the first from the rows, then the kept answer and the kept form
            assert same_bits(q.degree_assortativity_coefficient(G), want), (run, call)
    assert within > 150


def test_edits_between_calls_are_read():
    rng = random.Random("multigraph-degree-one-pass-edits")
    for run, G in seeded(rng, 120):
        nodes = list(G)
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), run
        u, v = rng.choice(nodes), rng.choice(nodes)
        steps = [
            ("parallel", lambda: G.add_edge(u, v, weight=9)),
            ("loop", lambda: G.add_edge(u, u)),
            ("loop removed", lambda: G.remove_edge(u, u)),
            ("pair removed", lambda: G.remove_edge(u, v)),
            ("node removed", lambda: G.remove_node(v) if v in G else None),
        ]
        for tag, step in steps:
            step()
            want = defined_coefficient(G)
            assert same_bits(q.degree_assortativity_coefficient(G), want), (run, tag)
            assert same_bits(two_walks(G), want), (run, tag)


@pytest.mark.parametrize("extra, loops", [(0, 0), (40, 7), (300, 60), (9000, 0)])
def test_passes_split_over_the_pool_give_the_same_bits(extra, loops):
    """Tens of thousands of edges: the pass runs in chunks on the pool (the last case past the
    bound: the two walks)."""
    rng = random.Random(f"multigraph-degree-one-pass-pool-{extra}-{loops}")
    G = few_moves(rng, 6000, 40000, extra, loops)
    G.add_edges_from((0, v) for v in range(1, 6000, 3))  # a hub
    G.remove_node(5999)
    want = defined_coefficient(G)
    assert same_bits(q.degree_assortativity_coefficient(G), want)
    assert same_bits(two_walks(G), want)
