"""average_shortest_path_length on every route and _average_shortest_path_length_arm: values on
small shapes, the refusals in their order, the weight rules of the Dijkstra and Bellman-Ford routes,
multigraph projections, attribute edits seen by the weighted routes, and every arm against a plain
breadth-first reference around the 500-node gate."""

import math
import random
from collections import deque

import pytest

from rodozezu.exception import (
    RodozezUError,
    RodozezUNotImplemented,
    RodozezUPointlessConcept,
    RodozezUUnbounded,
)
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
aspl = _qvx.average_shortest_path_length


def build(cls, edges, nodes=(), **attrs):
    G = cls()
    G.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 3:
            G.add_edge(e[0], e[1], **e[2])
        else:
            G.add_edge(*e)
    return G


def reference(G):
    nodes = list(G)
    total = 0
    for s in nodes:
        dist = {s: 0}
        q = deque([s])
        while q:
            u = q.popleft()
            for v in G[u]:
                if v not in dist:
                    dist[v] = dist[u] + 1
                    q.append(v)
        if len(dist) < len(nodes):
            return math.inf
        total += sum(dist.values())
    n = len(nodes)
    return total / (n * (n - 1)) if n > 1 else 0.0


@pytest.mark.parametrize(
    "cls, edges, nodes, kwargs, expected",
    [
        (Graph, [("a", "b"), ("b", "c")], (), {}, 1.3333333333333333),
        (MultiGraph, [("a", "b"), ("b", "c"), ("b", "c")], (), {}, 1.3333333333333333),
        (Graph, [(0, 1)], (), {}, 1.0),
        (DiGraph, [(0, 1), (1, 2), (2, 0)], (), {}, 1.5),
        (MultiDiGraph, [(0, 1), (1, 2), (2, 0), (2, 0)], (), {}, 1.5),
        (Graph, [], (7,), {}, 0.0),
        (Graph, [], (7,), {"weight": "w", "method": "bellman-ford"}, 0.0),
        (Graph, [("a", "b"), ("b", "c")], (), {"method": "dijkstra"}, 1.3333333333333333),
        (Graph, [("a", "b", {"w": 5}), ("b", "c", {"w": 5})], (), {"weight": "w", "method": "unweighted"},
         1.3333333333333333),
        (Graph, [("a", "b", {"w": 2}), ("b", "c", {"w": "2.5"})], (), {"weight": "w"}, (2 + 2.5 + 4.5) * 2 / 6),
        (Graph, [("a", "b", {"w": 2}), ("b", "c")], (), {"weight": "w", "method": "bellman-ford"}, (2 + 1 + 3) * 2 / 6),
        (DiGraph, [(0, 1, {"w": 2}), (1, 2, {"w": -1}), (2, 0, {"w": 3})], (), {"weight": "w",
         "method": "bellman-ford"}, (2 + 1 + -1 + 2 + 3 + 5) / 6),
        (MultiGraph, [("a", "b", {"weight": 5}), ("a", "b", {"weight": 2})], (), {"weight": "weight"}, 2.0),
        (MultiGraph, [("a", "b", {"weight": 5}), ("a", "b", {"weight": 2})], (), {}, 1.0),
        (MultiDiGraph, [(0, 1, {"w": 4}), (0, 1, {"w": 1}), (1, 0, {"w": 3})], (), {"weight": "w"}, 2.0),
    ],
)
def test_values(cls, edges, nodes, kwargs, expected):
    assert aspl(build(cls, edges, nodes), **kwargs) == pytest.approx(expected, rel=0, abs=1e-15)


@pytest.mark.parametrize(
    "cls, edges, nodes, kwargs, error, text",
    [
        (Graph, [], (), {}, RodozezUPointlessConcept,
         "the null graph has no paths, thus there is no average shortest path length"),
        (DiGraph, [], (), {"method": "x"}, RodozezUPointlessConcept, "the null graph has no paths"),
        (Graph, [(0, 1)], (), {"method": "Dijkstra"}, ValueError, "method not supported: Dijkstra"),
        (Graph, [(0, 1)], (2,), {}, RodozezUError, "Graph is not connected."),
        (Graph, [(0, 1)], (2,), {"weight": "w"}, RodozezUError, "Graph is not connected."),
        (Graph, [(0, 1)], (2,), {"weight": "w", "method": "bellman-ford"}, RodozezUError, "Graph is not connected."),
        (DiGraph, [("a", "b")], (), {}, RodozezUError, "Graph is not strongly connected."),
        (DiGraph, [("a", "b")], (), {"weight": "w"}, RodozezUError, "Graph is not strongly connected."),
        # The Dijkstra routes refuse the weights they cannot use.
        (Graph, [("a", "b", {"w": -1})], (), {"weight": "w", "method": "dijkstra"}, ValueError,
         "edge ('a', 'b') has an unusable weight: -1"),
        (Graph, [("a", "b", {"w": math.nan})], (), {"weight": "w"}, ValueError, "has an unusable weight: nan"),
        (Graph, [("a", "b", {"w": "abc"})], (), {"weight": "w"}, ValueError, "has an unusable weight: 'abc'"),
        (DiGraph, [("a", "b", {"w": {"x": 1}}), ("b", "a")], (), {"weight": "w"}, ValueError,
         "has an unusable weight"),
        # +inf blocks the edge, so the pair it alone joins is unreachable.
        (Graph, [("a", "b", {"w": math.inf})], (), {"weight": "w"}, RodozezUError, "Graph is not connected."),
        (Graph, [("a", "b", {"w": -1})], (), {"weight": "w", "method": "bellman-ford"}, RodozezUUnbounded,
         "Negative cycle detected."),
        (Graph, [("a", "b", {"w": "abc"})], (), {"weight": "w", "method": "bellman-ford"}, ValueError,
         "has an unusable weight"),
        (Graph, [(0, 1)], (), {"weight": 3}, TypeError, "weight"),
        (Graph, [(0, 1)], (), {"method": 3}, TypeError, "method"),
    ],
)
def test_refusals(cls, edges, nodes, kwargs, error, text):
    with pytest.raises(error, match=None) as info:
        aspl(build(cls, edges, nodes), **kwargs)
    assert text in str(info.value)


def test_weighted_routes_see_attribute_edits():
    G = build(Graph, [("a", "b", {"w": 1})])
    G["a"]["b"]["w"] = 4
    assert aspl(G, weight="w") == 4.0
    assert aspl(G, weight="w", method="bellman-ford") == 4.0


def test_weighted_sum_follows_settle_order():
    # Sums of floats depend on their order; the same graph gives the same bits in every call.
    rng = random.Random(5)
    G = Graph()
    for i in range(60):
        G.add_edge(i, (i + 1) % 60, w=rng.random())
        G.add_edge(i, rng.randrange(60), w=rng.random() * 3)
    values = {aspl(G, weight="w") for _ in range(3)}
    assert len(values) == 1


def weighted_reference(G, weight):
    """Each source's distances summed in settle order (distinct distances: ascending), the sources in
    node order, one division."""
    import heapq

    total = 0.0
    for s in G:
        dist, heap, settled = {}, [(0.0, 0, s)], []
        count = 1
        while heap:
            d, _, u = heapq.heappop(heap)
            if u in dist:
                continue
            dist[u] = d
            settled.append(d)
            for v, data in G[u].items():
                if v not in dist:
                    heapq.heappush(heap, (d + data[weight], count, v))
                    count += 1
        assert len(settled) == len(G)
        source_total = 0.0
        for d in settled:
            source_total = source_total + d
        total = total + source_total
    n = len(G)
    return total / (n * (n - 1))


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("n", [60, 600])
def test_weighted_sum_in_settle_order_and_node_order(cls, n):
    # Random float weights keep every distance distinct, so the settle order is the ascending one;
    # 600 nodes run the sources on the worker pool, whose results must not depend on the workers.
    rng = random.Random(n)
    G = cls()
    for i in range(n):
        G.add_edge(i, (i + 1) % n, w=rng.random())
        G.add_edge(i, rng.randrange(n), w=rng.random() * 3)
        if cls is DiGraph:
            G.add_edge((i + 1) % n, i, w=rng.random() * 2)
    assert aspl(G, weight="w") == weighted_reference(G, "w")


def test_weighted_route_on_the_pool_refuses_a_disconnected_graph():
    G = Graph()
    for i in range(599):
        G.add_edge(i, i + 1, w=0.5)
    G.add_node("alone")
    with pytest.raises(RodozezUError, match="not connected"):
        aspl(G, weight="w")


def random_graph(n, p, seed):
    rng = random.Random(seed)
    G = Graph()
    G.add_nodes_from(range(n))
    for u in range(1, n):
        G.add_edge(u, rng.randrange(u))
    for _ in range(int(p * n)):
        G.add_edge(rng.randrange(n), rng.randrange(n))
    return G


@pytest.mark.parametrize("n", [2, 65, 499, 500, 600])
def test_arms_agree_with_reference(n):
    G = random_graph(n, 0.5, n)
    expected = reference(G)
    for arm in ["auto", "persource", "chunked"]:
        assert _qvx._average_shortest_path_length_arm(G, arm) == expected
    assert aspl(G) == expected


def test_directed_large_matches_reference():
    rng = random.Random(3)
    D = DiGraph()
    n = 520
    for i in range(n):
        D.add_edge(i, (i + 1) % n)
        D.add_edge(i, rng.randrange(n))
    assert aspl(D) == reference(D)


@pytest.mark.parametrize(
    "graph, arm, expected",
    [
        (lambda: build(Graph, [(0, 1)], (2,)), "auto", math.inf),
        (lambda: build(Graph, [(0, 1)], (2,)), "persource", math.inf),
        (lambda: build(Graph, [(0, 1)], (2,)), "chunked", math.inf),
        (lambda: Graph(), "auto", 0.0),
    ],
)
def test_arm_raw_values(graph, arm, expected):
    assert _qvx._average_shortest_path_length_arm(graph(), arm) == expected


def test_arm_refusals():
    with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
        _qvx._average_shortest_path_length_arm(DiGraph(), "x")
    with pytest.raises(ValueError, match='unknown arm "x"; expected auto\\|persource\\|chunked'):
        _qvx._average_shortest_path_length_arm(Graph(), "x")
