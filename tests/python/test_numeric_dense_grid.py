"""The numeric coefficient over few distinct values reads its grid of counts in place: held bit for
bit against the former path (the grid laid out as sparse rows first, the numeric_dense_grid hook
off) and the mixing-matrix sums written out in Python, on seeded graphs of the four classes with
parallel edges of different weights, self-loops, holes, values of mixed kinds, rows of one value
(no variance), edgeless graphs, a number of values on either side of the one- and two-byte
numberings and past the grid, graphs large enough for the pool's partial grids, and the live
dicts edited between calls."""

import math
import random

import pytest

from quorvex import _qvx
from test_numeric_assortativity_walk import exact_coefficient, same_bits

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
MIXED = [0, 1, 2, 3, -1, 7, 2.5, 0.5, -0.0, 0.0, True, False, "4", "1.5", 2**70, 10**6]


@pytest.fixture
def grid_hook(hooks):
    yield hooks
    hooks.numeric_dense_grid(True)


def coefficient(G):
    return _qvx.numeric_assortativity_coefficient_rust(G, "x")


def former(G, hooks):
    hooks.numeric_dense_grid(False)
    try:
        return coefficient(G)
    finally:
        hooks.numeric_dense_grid(True)


def new_revision(G):
    # A revision no kept answer serves, the graph as it was (no hole left behind).
    if G.is_multigraph():
        G.remove_edge(0, 1, key=G.add_edge(0, 1))
    elif not G.has_edge(0, 1):
        G.add_edge(0, 1)
        G.remove_edge(0, 1)
    else:
        G.remove_edge(0, 1)
        G.add_edge(0, 1)


def build(cls, rng, n, m, palette, hole=True):
    G = getattr(_qvx, cls)()
    G.add_nodes_from(range(n))
    values = {}
    for u in range(n):
        if rng.random() < 0.9:
            G.nodes[u]["x"] = values[u] = rng.choice(palette)
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v and rng.random() < 0.7:
            continue
        times = rng.choice([1, 1, 2, 3]) if G.is_multigraph() else 1
        for _ in range(times):
            G.add_edge(u, v, weight=rng.random())  # parallel edges of different weights
        if G.is_directed() and u != v and rng.random() < 0.3:
            G.add_edge(v, u, weight=rng.random())
    if hole and n > 4 and rng.random() < 0.3:
        gone = rng.randrange(2, n)  # a hole in the node table; 0 and 1 stay for new_revision
        G.remove_node(gone)
        values.pop(gone, None)
    return G, values


def check(G, values, hooks, label):
    want = exact_coefficient(G, values)
    old = former(G, hooks)  # the first call at the revision: computed on the former path
    new_revision(G)
    got = [coefficient(G) for _ in range(3)]  # computed, computed and kept, kept
    assert same_bits(old, want), (label, old, want)
    for again, value in enumerate(got):
        assert same_bits(value, want), (label, again, value, want)


@pytest.mark.parametrize("cls", CLASSES)
def test_small_graphs_against_the_former_path_and_the_definition(cls, grid_hook):
    rng = random.Random(f"numeric-dense-grid-{cls}")
    for round_ in range(250):
        palette = rng.choice([MIXED, [5], [5, 5.0], [0.0, -0.0], MIXED[:3]])
        n = rng.randint(2, 16)
        G, values = build(cls, rng, n, rng.randint(0, 3 * n), palette)
        check(G, values, grid_hook, (cls, round_))
        # Edited through the live dicts: the next first call reads the new values.
        for u in rng.sample(sorted(values), min(2, len(values))):
            G.nodes[u]["x"] = values[u] = rng.choice(MIXED)
        check(G, values, grid_hook, (cls, round_, "edited"))


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("k", [1, 254, 255, 256, 2048, 2049])
def test_value_counts_either_side_of_the_numberings_and_the_grid(cls, k, grid_hook):
    rng = random.Random(f"numeric-dense-grid-k-{cls}-{k}")
    n = k + 40
    G, values = build(cls, rng, n, 3 * n, list(range(k)), hole=False)
    for u in range(k):  # every value held by some node, so exactly k distinct values
        G.nodes[u]["x"] = values[u] = u
    check(G, values, grid_hook, (cls, k))


@pytest.mark.parametrize("cls", CLASSES)
def test_graphs_walked_on_the_pool(cls, grid_hook):
    """Past 2^16 row entries the counts are summed in partial grids on the pool."""
    rng = random.Random(f"numeric-dense-grid-pool-{cls}")
    G, values = build(cls, rng, 3000, 70000, [rng.randrange(60) for _ in range(60)] + [1.5, True, "2"])
    check(G, values, grid_hook, cls)


def test_edgeless_and_valueless_graphs(grid_hook):
    for cls in CLASSES:
        G = getattr(_qvx, cls)()
        G.add_nodes_from([(0, {"x": 1}), (1, {"x": 2})])
        assert coefficient(G) == 0.0 == former(G, grid_hook)
        G.add_edge(0, 1)
        G.add_edge(1, 1)
        assert same_bits(coefficient(G), exact_coefficient(G, {0: 1, 1: 2}))
        assert same_bits(former(G, grid_hook), exact_coefficient(G, {0: 1, 1: 2}))
        G.nodes[0]["x"] = 2  # one value: no variance
        new_revision(G)
        assert math.isnan(coefficient(G)) and math.isnan(former(G, grid_hook))


def build_sized(cls, rng, n, arcs, keyed):
    """A graph of exactly `arcs` edges (arcs for a directed class), parallel edges of different
    weights, self-loops and a hole; keyed: arcs under keys of the user's own, some reverse arcs
    under the key of an arc they answer (one edge of the undirected form), some under a key of their
    own (an edge apart)."""
    G = getattr(_qvx, cls)()
    G.add_nodes_from(range(n))
    values = {}
    for u in range(n):
        if rng.random() < 0.9:
            G.nodes[u]["x"] = values[u] = rng.choice(MIXED)
    G.remove_node(n - 1)
    values.pop(n - 1, None)
    label = 0
    while G.number_of_edges() < arcs:
        u, v = rng.randrange(n - 1), rng.randrange(n - 1)
        if u == v and rng.random() < 0.8:
            continue
        if keyed:
            label += 1
            G.add_edge(u, v, key=f"k{label}", weight=rng.random())
            if u != v and rng.random() < 0.3 and G.number_of_edges() < arcs:
                back = f"k{label}" if rng.random() < 0.5 else f"b{label}"
                G.add_edge(v, u, key=back, weight=rng.random())
        else:
            G.add_edge(u, v, weight=rng.random())
            if G.is_multigraph() and rng.random() < 0.2 and G.number_of_edges() < arcs:
                G.add_edge(u, v, weight=rng.random())  # a parallel edge of another weight
    assert G.number_of_edges() == arcs
    return G, values


@pytest.mark.parametrize("cls,keyed,threshold", [("Graph", False, 2**17)] +
                         [(c, False, 2**15) for c in CLASSES[1:]] + [("MultiDiGraph", True, 2**15)])
def test_graphs_either_side_of_the_pool_thresholds(cls, keyed, threshold, grid_hook):
    """From 2^15 arcs the own-row walks split their counts (2^16 row entries) and a keyed
    MultiDiGraph its pass both ways over the pool, from 2^17 edges a Graph's walk; one edge below,
    they stay on the calling thread."""
    for arcs in (threshold - 1, threshold):
        rng = random.Random(f"numeric-dense-grid-threshold-{cls}-{keyed}-{arcs}")
        G, values = build_sized(cls, rng, arcs // 10, arcs, keyed)
        check(G, values, grid_hook, (cls, keyed, arcs))
        for u in rng.sample(sorted(values), 3):  # edited through the live dicts
            G.nodes[u]["x"] = values[u] = rng.choice(MIXED)
        check(G, values, grid_hook, (cls, keyed, arcs, "edited"))
