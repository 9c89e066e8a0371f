"""The greedy clique and clique removal: values and tie rules on small graphs, every class through
its undirected form, agreement with plain recursive forms of both rules on random graphs, and a
removal deep enough to need far more stack than a small thread has."""

import itertools
import random

import pytest

from quorvex import _qvx

from node_helpers import SwitchableHash
from thread_helpers import run_on_small_stack

TRIANGLE_PENDANT = [("a", "b"), ("b", "c"), ("a", "c"), ("a", "d")]
CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def key(v):
    """Canonical key bytes of the int and one-letter str nodes used here."""
    return str(v).encode() if isinstance(v, int) else b"str:%d:%s" % (len(v.encode()), v.encode())


def rows(g):
    """Rows in node order, each neighbour once, a self-loop included."""
    return {v: list(dict.fromkeys(g.neighbors(v))) for v in g.nodes()}


def greedy_clique(g):
    r = rows(g)
    nodes = list(g.nodes())
    if not nodes:
        return []
    start = max(reversed(nodes), key=lambda v: len(r[v]))  # the last of the longest rows
    clique = [start]
    cand = [x for x in r[start] if x != start]
    while cand:
        flagged = set(cand)
        best = max(cand, key=lambda x: (sum(y in flagged for y in r[x]), key(x)))
        clique.append(best)
        cand = [x for x in cand if x != best and x in r[best]]
    return sorted(clique, key=key)


def ramsey(s, adj):
    if not s:
        return [], []
    pivot = min(s, key=key)
    nbrs = {x for x in adj[pivot] if x in s and x != pivot}
    rest = s - nbrs - {pivot}
    c1, i1 = ramsey(nbrs, adj)
    c2, i2 = ramsey(rest, adj)
    # A pivot with a self-loop is adjacent to itself: a clique member, never independent.
    c1, i2 = c1 + [pivot], (i2 if pivot in adj[pivot] else i2 + [pivot])
    return (c2 if len(c1) < len(c2) else c1), (i1 if len(i1) >= len(i2) else i2)


def removal(g):
    adj = {v: set(n) for v, n in rows(g).items()}
    remaining, cliques, best = set(adj), [], []
    while remaining:
        c, i = ramsey(remaining, adj)
        remaining -= set(c)
        cliques.append(set(c))
        if i and len(i) >= len(best):
            best = i
    return set(best), cliques


def random_graph(rng, n, p, removed, loops):
    g = _qvx.Graph()
    order = list(range(n))
    rng.shuffle(order)
    g.add_nodes_from(order)
    g.add_edges_from((u, v) for u, v in itertools.combinations(range(n), 2) if rng.random() < p)
    if loops:
        g.add_edges_from((v, v) for v in range(0, n, 3))
    for v in rng.sample(range(n), removed):
        g.remove_node(v)
    return g


RANDOM = [(seed, n, p, removed, seed % 2 == 1) for seed in range(4) for n, p, removed in [(12, 0.3, 0), (30, 0.4, 5)]]


# ---- greedy clique ----


@pytest.mark.parametrize(
    "nodes, edges, clique",
    [
        ((), [], set()),
        (("x", "y", "z"), [], {"z"}),
        ((), TRIANGLE_PENDANT, {"a", "b", "c"}),
        ((), [("a", "b"), ("b", "c")], {"b", "c"}),
        # A start node with a self-loop is counted once.
        ((), [("s", "s"), ("s", "t"), ("s", "u"), ("t", "u")], {"s", "t", "u"}),
        # Equal counts go to the greatest key: 10 before 9 in bytes, so 9 is taken.
        ((), [(1, 10), (1, 9)], {1, 9}),
    ],
)
@pytest.mark.parametrize("name", CLASSES)
def test_greedy_clique_values(name, nodes, edges, clique):
    g = build(name, edges, nodes)
    assert _qvx.max_clique(g) == clique
    assert _qvx.large_clique_size(g) == len(clique)


@pytest.mark.parametrize("seed, n, p, removed, loops", RANDOM)
def test_greedy_clique_follows_its_rule(seed, n, p, removed, loops):
    g = random_graph(random.Random(seed), n, p, removed, loops)
    expected = greedy_clique(g)
    got = _qvx.max_clique(g)
    assert got == set(expected)
    assert _qvx.large_clique_size(g) == len(expected)


# ---- clique removal ----


@pytest.mark.parametrize(
    "nodes, edges, independent, cliques",
    [
        ((), [], set(), []),
        (("a", "b", "c"), [], {"a", "b", "c"}, [{"a"}, {"b"}, {"c"}]),
        (("c", "b", "a"), [], {"a", "b", "c"}, [{"a"}, {"b"}, {"c"}]),
        ((), [("a", "b"), ("b", "c"), ("a", "c")], {"c"}, [{"a", "b", "c"}]),
        ((), [("a", "b"), ("b", "c")], {"a", "c"}, [{"a", "b"}, {"c"}]),
        (("c", "b", "a"), [("c", "b"), ("b", "a")], {"a", "c"}, [{"a", "b"}, {"c"}]),
        # The pivot is the smallest key: 10 before 2.
        ((), [(2, 3), (10, 3)], {10, 2}, [{10, 3}, {2}]),
        # Looped nodes are cliques of their own but never independent.
        ((), [("a", "a")], set(), [{"a"}]),
        (("c",), [("a", "a"), ("a", "b"), ("b", "b")], {"c"}, [{"a", "b"}, {"c"}]),
    ],
)
@pytest.mark.parametrize("name", CLASSES)
def test_clique_removal_values(name, nodes, edges, independent, cliques):
    got = _qvx.clique_removal(build(name, edges, nodes))
    assert isinstance(got, tuple) and isinstance(got[1], list)
    assert got == (independent, cliques)


@pytest.mark.parametrize("seed, n, p, removed, loops", RANDOM)
def test_clique_removal_follows_the_recursion(seed, n, p, removed, loops):
    g = random_graph(random.Random(seed), n, p, removed, loops)
    independent, cliques = _qvx.clique_removal(g)
    assert (independent, cliques) == removal(g)
    assert not any(g.has_edge(u, v) for u in independent for v in independent)
    assert sorted(v for c in cliques for v in c) == sorted(g.nodes())


def class_copy(name, g, rng):
    """g as another class: arcs in a random direction, parallel edges for the multigraphs."""
    h = getattr(_qvx, name)()
    h.add_nodes_from(g.nodes())
    for u, v in g.edges():
        h.add_edge(*((v, u) if rng.random() < 0.5 else (u, v)))
        if name.startswith("Multi") and rng.random() < 0.3:
            h.add_edge(u, v)
    return h


@pytest.mark.parametrize("name", CLASSES)
def test_clique_removal_follows_the_recursion_on_many_graphs(name):
    # Sparse paths, trees and cycles (where one removal changes the pass after it only locally)
    # beside denser random graphs and nearly complete ones (more than 16 edges a node, where every
    # pass starts afresh), with self-loops and removed nodes.
    rng = random.Random(f"clique removal {name}")
    for case in range(120):
        n = rng.randint(1, 40)
        p = rng.choice([0.0, 0.05, 0.1, 0.3, 0.6, 0.95]) if case % 3 else 2.5 / n
        g = random_graph(rng, n, p, rng.randint(0, n // 4), case % 4 == 1)
        if case % 5 == 0:
            g.add_edges_from([(v, v + 1) for v in range(n - 1) if v in g and v + 1 in g])
        # Every class is read through its undirected simple form, which is g itself.
        h = class_copy(name, g, rng) if name != "Graph" else g
        assert _qvx.clique_removal(h) == removal(g)


def test_deep_removal_needs_no_call_stack():
    # Without edges the recursion goes one level per node: 4000 levels in a 128 KiB stack would
    # leave 32 bytes per level.
    n = 4000
    g = build("Graph", [], range(n))
    out = []
    run_on_small_stack(lambda: out.append(_qvx.clique_removal(g)), 128 * 1024)
    independent, cliques = out[0]
    assert independent == set(range(n))
    assert cliques == [{v} for v in sorted(range(n), key=key)]


@pytest.mark.parametrize("call", [_qvx.max_clique, _qvx.clique_removal])
def test_a_hash_failing_inside_the_result_is_raised(call):
    a, b = SwitchableHash(1), SwitchableHash(2)
    g = build("Graph", [(a, b)])
    SwitchableHash.fail = True
    try:
        with pytest.raises(RuntimeError, match="hash refused"):
            call(g)
    finally:
        SwitchableHash.fail = False
    assert len(_qvx.max_clique(g)) == 2  # the graph is unharmed
