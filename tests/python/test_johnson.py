"""johnson_path_directed: one least-weight path per reachable pair of a directed graph with negative
weights, negative cycles refused wherever they are, the weight rule's refusals, sources in node order
and targets in settle order, and a MultiDiGraph's lightest parallel edge."""

import heapq
import math
import random

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUNotImplemented, RodozezUUnbounded

from weighted_random import random_weighted_graph

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph


def johnson(G, **kw):
    return _qvx.johnson_path_directed(G, **kw)


def least_weights(G, weight="weight"):
    """{(u, v): lightest weight} over every edge (parallel ones included)."""
    out = {}
    for u, v, d in G.edges(data=True):
        w = float(d.get(weight, 1))
        out[(u, v)] = min(w, out.get((u, v), math.inf))
    return out


def bellman_ford_reference(n, source, w):
    """Distances from source over n nodes, or None when a negative cycle is reachable from it."""
    dist = {source: 0.0}
    for _ in range(n + 1):
        changed = False
        for (u, v), x in w.items():
            if u in dist and dist[u] + x < dist.get(v, math.inf):
                dist[v] = dist[u] + x
                changed = True
        if not changed:
            return dist
    return None


def has_negative_cycle(G, w):
    """A virtual source joined to every node reaches every negative cycle."""
    virtual = object()
    return bellman_ford_reference(len(G) + 1, virtual, {**w, **{(virtual, v): 0.0 for v in G}}) is None


def random_digraph(seed, cls=DiGraph):
    return random_weighted_graph(seed, cls, 10, 3, [-3, -1, 0, 1, 2, 4, 0.5])


@pytest.mark.parametrize("seed", range(150))
@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_paths_are_least_weight_and_cycles_are_found(seed, cls):
    G = random_digraph(seed, cls)
    w = least_weights(G)
    if has_negative_cycle(G, w):
        with pytest.raises(RodozezUUnbounded, match=r"^Negative cycle detected\.$"):
            johnson(G)
        return
    result = johnson(G)
    assert list(result) == list(G)
    for s in G:
        dist = bellman_ford_reference(len(G), s, w)
        paths = result[s]
        assert next(iter(paths)) == s and paths[s] == [s]
        assert set(paths) == set(dist)
        for t, path in paths.items():
            assert path[0] == s and path[-1] == t
            assert len(set(path)) == len(path)
            total = sum(w[(a, b)] for a, b in zip(path, path[1:]))
            assert total == pytest.approx(dist[t], abs=1e-9)


def dijkstra_order(G, s, weight="weight"):
    """Settle order of a (distance, push counter) heap over nonnegative weights, rows in row order."""
    w = least_weights(G, weight)
    dist, seen, order, heap, counter = {s: 0.0}, set(), [], [(0.0, 1, s)], 1
    while heap:
        d, _, u = heapq.heappop(heap)
        if d > dist[u] + 1e-12:
            continue
        if u not in seen:
            seen.add(u)
            order.append(u)
        for v in G.successors(u):
            c = w[(u, v)] + d
            if v not in seen and dist.get(v, math.inf) - 1e-12 > c:
                dist[v] = c
                counter += 1
                heapq.heappush(heap, (c, counter, v))
    return order


@pytest.mark.parametrize("seed", range(40))
def test_targets_come_in_settle_order(seed):
    rng = random.Random(seed)
    G = DiGraph()
    G.add_nodes_from(range(8))
    for _ in range(20):
        G.add_edge(rng.randrange(8), rng.randrange(8), weight=rng.choice([0, 1, 1, 2, 3]))
    result = johnson(G)
    for s in G:
        assert list(result[s]) == dijkstra_order(G, s)


def test_a_negative_edge_on_the_least_path():
    G = DiGraph()
    G.add_edge("a", "b", weight=1)
    G.add_edge("a", "c", weight=4)
    G.add_edge("c", "b", weight=-5)
    result = johnson(G)
    assert result["a"]["b"] == ["a", "c", "b"]
    assert result["c"] == {"c": ["c"], "b": ["c", "b"]}
    assert result["b"] == {"b": ["b"]}


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_graphs_without_edges(cls):
    G = cls()
    assert johnson(G) == {}
    for v in ["x", 3, (1, 2)]:
        G.add_node(v)
    assert johnson(G) == {"x": {"x": ["x"]}, 3: {3: [3]}, (1, 2): {(1, 2): [(1, 2)]}}


@pytest.mark.parametrize("edges, cycle", [
    ([("a", "b", 1), ("b", "a", -2)], True),
    ([("a", "a", -1)], True),
    ([("a", "b", 1), ("b", "a", -1)], False),  # weight exactly 0
    ([("a", "a", 0)], False),
    # the cycle c-d is out of reach from a and b
    ([("a", "b", 1), ("c", "d", 1), ("d", "c", -3), ("d", "b", 1)], True),
])
def test_negative_cycles_anywhere(edges, cycle):
    G = DiGraph()
    G.add_weighted_edges_from(edges)
    if cycle:
        with pytest.raises(RodozezUUnbounded, match=r"^Negative cycle detected\.$"):
            johnson(G)
    else:
        assert set(johnson(G)) == set(G)


@pytest.mark.parametrize("cls", [Graph, MultiGraph])
@pytest.mark.parametrize("empty", [True, False])
def test_undirected_graphs_are_refused(cls, empty):
    G = cls()
    if not empty:
        G.add_edge(1, 2)
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for undirected type$"):
        johnson(G)


@pytest.mark.parametrize("weights, via", [
    ([5, 1], ["a", "b", "t"]),  # the lightest parallel edge, not the first key
    ([1, 5], ["a", "b", "t"]),
    ([math.inf, 5], ["a", "c", "t"]),
])
def test_multidigraph_takes_the_lightest_parallel_edge(weights, via):
    G = MultiDiGraph()
    for w in weights:
        G.add_edge("a", "b", weight=w)
    G.add_edge("b", "t", weight=1)
    G.add_edge("a", "c", weight=2.5)
    G.add_edge("c", "t", weight=1)
    assert johnson(G)["a"]["t"] == via


@pytest.mark.parametrize("value, path", [
    (math.inf, ["a", "c", "b"]), ("inf", ["a", "c", "b"]), ("-2", ["a", "b"]), (True, ["a", "b"]),
    (False, ["a", "b"]), (3, ["a", "c", "b"]),
])
def test_weight_values(value, path):
    G = DiGraph()
    G.add_edge("a", "b", weight=value)
    G.add_edge("a", "c", weight=1)
    G.add_edge("c", "b", weight=1)
    assert johnson(G)["a"]["b"] == path


def test_live_edits_weight_names_and_arguments():
    G = DiGraph()
    G.add_edge(0, 1, weight=5, cost=1)
    G.add_edge(0, 2, weight=1, cost=5)
    G.add_edge(2, 1, weight=1, cost=5)
    assert johnson(G)[0][1] == [0, 2, 1]
    assert johnson(G, weight="cost")[0][1] == [0, 1]
    G[0][1]["weight"] = 1
    assert johnson(G)[0][1] == [0, 1]
    with pytest.raises(TypeError, match="weight"):
        johnson(G, weight=None)
    with pytest.raises(TypeError):
        johnson(42)


def test_paths_hold_the_users_objects():
    a, b, c = (1, "x"), 2.5, "c"
    G = DiGraph()
    G.add_edge(a, b, weight=-1)
    G.add_edge(b, c, weight=2)
    result = johnson(G)
    path = result[a][c]
    assert path == [a, b, c] and path[0] is a and path[1] is b and path[2] is c
    assert all(k is a or k is b or k is c for k in result)


@pytest.mark.parametrize("edges", [
    [("a", "b", -1e308), ("b", "c", -1e308)],  # a potential past the float range
    [("a", "b", -1e308), ("c", "b", 1.5e308), ("c", "d", 1e308)],  # a reweighted edge past it
])
def test_sums_past_the_float_range_raise_overflow(edges):
    G = DiGraph()
    G.add_weighted_edges_from(edges)
    with pytest.raises(OverflowError):
        johnson(G)
