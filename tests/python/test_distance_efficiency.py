"""efficiency, global_efficiency and local_efficiency: values on small shapes against plain
references, every graph kind through its undirected view, the refusals in their order, and the pool
route of global efficiency equal to the bit to the sequential sum."""

import math
import random
from collections import deque
from itertools import permutations

import pytest

from rodozezu.exception import NodeNotFound, RodozezUNotImplemented
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph


def build(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    G.add_edges_from(edges)
    return G


def hops(adj, s, allowed=None):
    dist = {s: 0}
    q = deque([s])
    while q:
        u = q.popleft()
        for v in adj[u]:
            if v not in dist and (allowed is None or v in allowed):
                dist[v] = dist[u] + 1
                q.append(v)
    return dist


def undirected_adj(G):
    adj = {u: set() for u in G}
    for u in G:
        for v in G[u]:
            adj[u].add(v)
            adj[v].add(u)
    return adj


def reference_global(adj, nodes=None):
    nodes = list(adj) if nodes is None else nodes
    n = len(nodes)
    if n < 2:
        return 0.0
    allowed = set(nodes)
    h = 0.0
    for s in nodes:
        for t, d in hops(adj, s, allowed).items():
            if d:
                h += 1 / d
    return h / (n * (n - 1))


def reference_local(adj):
    if not adj:
        return 0.0
    return sum(reference_global(adj, list(adj[u])) for u in adj) / len(adj)


@pytest.mark.parametrize(
    "edges, nodes, u, v, expected",
    [
        ([(0, 1)], (), 0, 1, 1.0),
        ([(0, 1), (1, 2), (2, 3)], (), 0, 3, 0.3333333333333333),
        ([(0, 1)], (2,), 0, 2, 0.0),
        ([("a", "b"), ("b", "c")], (), "c", "a", 0.5),
    ],
)
@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_efficiency(cls, edges, nodes, u, v, expected):
    assert _qvx.efficiency(build(cls, edges, nodes), u, v) == expected


@pytest.mark.parametrize(
    "G, u, v, error, text",
    [
        (build(Graph, [("a", "b")]), "a", "a", ZeroDivisionError, "division by zero"),
        (build(Graph, [("a", "b")]), "z", "z", NodeNotFound, "Node z is not in G"),
        (build(Graph, [("a", "b")]), "a", "z", NodeNotFound, "Node z is not in G"),
        (build(DiGraph, [("a", "b")]), "a", "b", RodozezUNotImplemented, "not implemented for directed type"),
        (build(MultiDiGraph, [("a", "b")]), "a", "z", RodozezUNotImplemented, "not implemented for directed type"),
    ],
)
def test_efficiency_refusals(G, u, v, error, text):
    with pytest.raises(error) as info:
        _qvx.efficiency(G, u, v)
    assert str(info.value) == text


@pytest.mark.parametrize(
    "cls, edges, nodes, global_expected, local_expected",
    [
        (Graph, [], (), 0.0, 0.0),
        (Graph, [], (1,), 0.0, 0.0),
        (Graph, [], (1, 2), 0.0, 0.0),
        (Graph, [(0, 1), (0, 2), (0, 3)], (), None, 0.0),
        (Graph, list(permutations(range(4), 2)), (), 1.0, 1.0),
        (DiGraph, [("a", "b"), ("b", "c")], (), 0.8333333333333334, 0.0),
        (MultiDiGraph, [("a", "b"), ("b", "c"), ("b", "c")], (), 0.8333333333333334, 0.0),
        (MultiGraph, [(0, 1), (1, 2), (2, 0), (0, 0), (0, 0)], (), 1.0, None),
        (Graph, [(0, 1), (1, 2), (2, 0), (0, 0), (2, 3)], (), None, None),
    ],
)
def test_global_and_local(cls, edges, nodes, global_expected, local_expected):
    G = build(cls, edges, nodes)
    adj = undirected_adj(G)
    g, loc = _qvx.global_efficiency(G), _qvx.local_efficiency(G)
    assert g == pytest.approx(reference_global(adj), abs=1e-15)
    assert loc == pytest.approx(reference_local(adj), abs=1e-15)
    if global_expected is not None:
        assert g == global_expected
    if local_expected is not None:
        assert loc == local_expected


def test_local_efficiency_self_loop_joins_the_neighbourhood():
    # Node 0 lists itself among its neighbours: its neighbourhood is {0, 1, 2}, a triangle.
    G = build(Graph, [(0, 1), (1, 2), (2, 0), (0, 0)])
    assert _qvx.local_efficiency(G) == pytest.approx((1.0 + 1.0 + 1.0) / 3)


def random_graph(n, extra, seed):
    rng = random.Random(seed)
    G = Graph()
    G.add_nodes_from(range(n))
    for _ in range(extra):
        G.add_edge(rng.randrange(n), rng.randrange(n))
    return G


def test_global_efficiency_pool_route_matches_sequential_sum():
    # 600 nodes with 1200 row entries: n * entries passes 262144, so the sources run on the pool;
    # the float sum still runs in source order and level order.
    G = random_graph(600, 600, 11)
    adj = undirected_adj(G)
    n = len(adj)
    h = 0.0
    for s in range(n):
        levels = {}
        for d in hops(adj, s).values():
            if d:
                levels[d] = levels.get(d, 0) + 1
        for d in sorted(levels):
            for _ in range(levels[d]):
                h = h + 1.0 / d
    assert _qvx.global_efficiency(G) == h / (n * (n - 1))


@pytest.mark.parametrize("seed", [1, 2])
def test_local_efficiency_random(seed):
    G = random_graph(40, 120, seed)
    assert _qvx.local_efficiency(G) == pytest.approx(reference_local(undirected_adj(G)), rel=1e-12)
