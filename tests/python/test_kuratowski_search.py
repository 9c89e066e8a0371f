"""kuratowski_subgraph against the deletion that re-runs the left-right test for every tried edge
(the `kuratowski_subgraph_retest` hook): the same nodes, edges, orders, records and revisions, on
seeded small graphs of all four classes; and every witness checked to be a subdivision of K5 or
K3,3 inside the argument."""

import itertools
import random

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def without_clocks(records):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in records]


def snapshot(hooks, k):
    if k is None:
        return None
    return (list(k.nodes), list(k.edges), without_clocks(k.decision_records()), hooks.store_revision(k),
            [d for _, d in k.nodes(data=True)], [d for *_, d in k.edges(data=True)])


def joined(g, u, v):
    return g.has_edge(u, v) or (g.is_directed() and g.has_edge(v, u))


def kuratowski_kind(g, k):
    """'K5' or 'K33' when k is a subdivision of one inside g's undirected form, else why not."""
    if any(u == v or not joined(g, u, v) for u, v in k.edges):
        return "an edge outside the graph"
    adj = {v: set(k.adj[v]) for v in k.nodes}
    if any(len(nbrs) < 2 for nbrs in adj.values()):
        return "a node of degree below 2"
    branch = [v for v, nbrs in adj.items() if len(nbrs) > 2]
    links, seen = set(), set()
    for b in branch:
        for first in adj[b]:
            prev, cur, path = b, first, [frozenset((b, first))]
            while len(adj[cur]) == 2:
                prev, cur = cur, next(x for x in adj[cur] if x != prev)
                path.append(frozenset((prev, cur)))
            if cur == b:
                return "a path back to its own branch node"
            link = frozenset((b, cur))
            if frozenset(path) & seen and link not in links:
                return "paths that share an edge"
            links.add(link)
            seen.update(path)
    if len(seen) != k.number_of_edges():
        return "edges off every branch path"
    degrees = sorted(len(adj[b]) for b in branch)
    if degrees == [4] * 5 and len(links) == 10:
        return "K5"
    if degrees == [3] * 6 and len(links) == 9:
        side = {branch[0]: 0}
        todo = [branch[0]]
        while todo:
            x = todo.pop()
            for link in links:
                if x in link:
                    (y,) = link - {x}
                    if y not in side:
                        side[y] = 1 - side[x]
                        todo.append(y)
                    elif side[y] == side[x]:
                        return "branch links that are not bipartite"
        return "K33"
    return f"branch degrees {degrees} with {len(links)} links"


def subdivide(edges, rng, most):
    out, fresh = [], 1000
    for u, v in edges:
        prev = u
        for _ in range(rng.randrange(most + 1)):
            out.append((prev, fresh))
            prev, fresh = fresh, fresh + 1
        out.append((prev, v))
    return out


def random_graph(rng):
    kind = rng.randrange(5)
    if kind == 0:  # sparse random, often non-planar past about 3n edges
        n = rng.randrange(5, 13)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(rng.randrange(n, 4 * n))]
    elif kind == 1:  # a subdivided K5 or K3,3 with chords and pendant trees
        base = list(itertools.combinations(range(5), 2)) if rng.random() < 0.5 else [
            (a, b) for a in range(3) for b in range(3, 6)]
        edges = subdivide(base, rng, 3)
        nodes = sorted({x for e in edges for x in e})
        edges += [tuple(rng.sample(nodes, 2)) for _ in range(rng.randrange(4))]
        edges += [(rng.choice(nodes), 2000 + i) for i in range(rng.randrange(4))]
    elif kind == 2:  # a grid plus a few long chords: planar, or not by a wide margin
        w = rng.randrange(3, 6)
        edges = [(r * w + c, r * w + c + 1) for r in range(w) for c in range(w - 1)]
        edges += [(r * w + c, (r + 1) * w + c) for r in range(w - 1) for c in range(w)]
        edges += [tuple(rng.sample(range(w * w), 2)) for _ in range(rng.randrange(4))]
    elif kind == 3:  # two non-planar blocks joined by a path: more than one witness to choose from
        k5 = list(itertools.combinations(range(5), 2))
        k33 = [(a + 10, b + 10) for a in range(3) for b in range(3, 6)]
        edges = subdivide(k5, rng, 1) + subdivide(k33, rng, 1) + [(4, 20), (20, 11)]
    else:  # a dense graph on few nodes
        n = rng.randrange(5, 8)
        edges = [e for e in itertools.combinations(range(n), 2) if rng.random() < 0.8]
    edges = [tuple(e) for e in edges]
    rng.shuffle(edges)
    edges = [e if rng.random() < 0.5 else e[::-1] for e in edges]
    if rng.random() < 0.3:
        edges += [(x, x) for x, _ in rng.sample(edges, min(2, len(edges)))]
    return edges


def build(name, edges, rng):
    g = getattr(_qvx, name)()
    extra = rng.sample(range(-5, 0), rng.randrange(3))
    g.add_nodes_from(extra)
    for u, v in edges:
        g.add_edge(u, v, weight=rng.randrange(1, 9))
        if name.startswith("Multi") and rng.random() < 0.3:
            g.add_edge(u, v, weight=rng.randrange(10, 20))  # a parallel edge of another weight
    if extra and rng.random() < 0.5:
        g.remove_node(extra[0])  # a hole in the node table
    return g


@pytest.mark.parametrize("name", CLASSES)
def test_matches_the_per_edge_deletion(hooks, name):
    rng = random.Random(CLASSES.index(name) * 1000 + 17)  # str hashes change from run to run
    kinds = {"K5": 0, "K33": 0, None: 0}
    for _ in range(150):
        g = build(name, random_graph(rng), rng)
        got = _qvx.kuratowski_subgraph(g)
        want = hooks.kuratowski_subgraph_retest(g)
        assert snapshot(hooks, got) == snapshot(hooks, want), list(g.edges)
        if got is None:
            assert _qvx.is_planar_lr(g)
            kinds[None] += 1
            continue
        kind = kuratowski_kind(g, got)
        assert kind in ("K5", "K33"), (kind, list(g.edges))
        kinds[kind] += 1
    # The table reaches both witness kinds and the refusal.
    assert min(kinds.values()) > 5, kinds


@pytest.mark.parametrize("edges, why", [
    ([(0, 1), (1, 2), (2, 0), (0, 3), (3, 4)], "a node of degree below 2"),
    ([(a, b) for a, b in itertools.combinations(range(4), 2)], "branch degrees [3, 3, 3, 3] with 6 links"),
    ([(0, 1), (1, 2), (2, 0)], "edges off every branch path"),
    ([(a, b) for a in range(3) for b in range(3, 6)] + [(0, 1)], "branch degrees [3, 3, 3, 3, 4, 4] with 10 links"),
    ([(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)], "branch links that are not bipartite"),
])
def test_checker_refuses_what_is_no_subdivision(edges, why):
    g = _qvx.Graph(edges)
    assert kuratowski_kind(g, g) == why
    outside = _qvx.Graph(edges[:-1])
    assert kuratowski_kind(outside, g) == "an edge outside the graph"


def long_subdivision(base, per):
    edges, fresh = [], 100
    for u, v in base:
        prev = u
        for _ in range(per - 1):
            edges.append((prev, fresh))
            prev, fresh = fresh, fresh + 1
        edges.append((prev, v))
    return edges


@pytest.mark.parametrize("base", [
    list(itertools.combinations(range(5), 2)),
    [(a, b) for a in range(3) for b in range(3, 6)],
])
def test_long_subdivisions_with_extra_edges(hooks, base):
    rng = random.Random(5)
    edges = long_subdivision(base, 40)
    nodes = sorted({x for e in edges for x in e})
    # Chords between far points and trees hanging off the paths; nodes in a shuffled order.
    edges += [tuple(rng.sample(nodes, 2)) for _ in range(6)] + [(rng.choice(nodes), -i) for i in range(1, 30)]
    order = nodes + [-i for i in range(1, 30)]
    rng.shuffle(order)
    g = _qvx.Graph()
    g.add_nodes_from(order)
    g.add_edges_from(edges)
    got = _qvx.kuratowski_subgraph(g)
    assert snapshot(hooks, got) == snapshot(hooks, hooks.kuratowski_subgraph_retest(g))
    assert kuratowski_kind(g, got) in ("K5", "K33")


def stacked_triangulation(n, rng):
    """A maximal planar graph: each new node inside a random face of the last."""
    edges, faces = [(0, 1), (1, 2), (0, 2)], [(0, 1, 2), (0, 1, 2)]
    for v in range(3, n):
        a, b, c = faces.pop(rng.randrange(len(faces)))
        edges += [(a, v), (b, v), (c, v)]
        faces += [(a, b, v), (b, c, v), (a, c, v)]
    return edges


def near_planar_graph(rng):
    """Graphs whose witness is a few dozen edges inside a much larger graph: a triangulation with one
    or two edges more (the search must find each kept edge among many removable ones), or a sparse
    random graph near where it stops being planar, with trees and long paths hanging off it."""
    if rng.random() < 0.5:
        n = rng.randrange(8, 40)
        edges = stacked_triangulation(n, rng)
        have = {frozenset(e) for e in edges}
        while len(edges) < len(have) + rng.randrange(1, 3) and len(have) < n * (n - 1) // 2:
            e = tuple(rng.sample(range(n), 2))
            if frozenset(e) not in have:
                have.add(frozenset(e))
                edges.append(e)
    else:
        n = rng.randrange(12, 40)
        edges = [tuple(rng.sample(range(n), 2)) for _ in range(int(n * rng.uniform(1.0, 2.8)))]
        edges += [(rng.randrange(n), n + i) for i in range(rng.randrange(6))]
        edges += subdivide([tuple(rng.sample(range(n), 2))], rng, 6)
    order = sorted({x for e in edges for x in e})
    rng.shuffle(order) if rng.random() < 0.5 else None
    return order, [e if rng.random() < 0.5 else e[::-1] for e in edges]


@pytest.mark.parametrize("name", CLASSES)
def test_near_planar_graphs_match_the_per_edge_deletion(hooks, name):
    rng = random.Random(CLASSES.index(name) * 7919 + 141)
    kinds = {"K5": 0, "K33": 0, None: 0}
    for _ in range(120):
        order, edges = near_planar_graph(rng)
        g = getattr(_qvx, name)()
        g.add_nodes_from(order)
        for u, v in edges:
            g.add_edge(u, v, weight=rng.randrange(1, 9))
            if name.startswith("Multi") and rng.random() < 0.3:
                g.add_edge(u, v, weight=rng.randrange(10, 20))
        got = _qvx.kuratowski_subgraph(g)
        assert snapshot(hooks, got) == snapshot(hooks, hooks.kuratowski_subgraph_retest(g)), (order, edges)
        if got is None:
            kinds[None] += 1
            continue
        kind = kuratowski_kind(g, got)
        assert kind in ("K5", "K33"), (kind, order, edges)
        kinds[kind] += 1
    assert min(kinds.values()) > 3, kinds


def test_triangulation_plus_one_edge_at_a_larger_size(hooks):
    # Hundreds of removable edges between consecutive kept ones, and kept edges far from the end.
    rng = random.Random(8)
    edges = stacked_triangulation(400, rng)
    have = {frozenset(e) for e in edges}
    extra = next(e for e in ((rng.randrange(400), rng.randrange(400)) for _ in iter(int, 1))
                 if e[0] != e[1] and frozenset(e) not in have)
    g = _qvx.Graph()
    g.add_nodes_from(range(400))
    g.add_edges_from(edges + [extra])
    got = _qvx.kuratowski_subgraph(g)
    assert snapshot(hooks, got) == snapshot(hooks, hooks.kuratowski_subgraph_retest(g))
    assert kuratowski_kind(g, got) in ("K5", "K33")
    assert got.has_edge(*extra)


K5 = list(itertools.combinations(range(5), 2))
K33 = [(a, b) for a in range(3) for b in range(3, 6)]
K6 = list(itertools.combinations(range(6), 2))
K34 = [(a, b) for a in range(3) for b in range(3, 7)]


@pytest.mark.parametrize("first", [K6, K34], ids=["K6", "K3,4"])
@pytest.mark.parametrize("second", [K5, K33], ids=["K5", "K3,3"])
@pytest.mark.parametrize("bridge", [False, True])
def test_of_two_obstructions_the_later_one_is_kept(hooks, first, second, bridge):
    # The earlier block stays non-planar after its first few removals, so probes hold two
    # non-planar blocks; the deletion removes the earlier block's edges while the later one keeps
    # the rest non-planar, so the witness is the later block, whichever block a probe meets first.
    later = [(u + 10, v + 10) for u, v in second]
    g = _qvx.Graph(first + later + ([(0, 10)] if bridge else []))
    got = _qvx.kuratowski_subgraph(g)
    assert snapshot(hooks, got) == snapshot(hooks, hooks.kuratowski_subgraph_retest(g))
    assert sorted(map(sorted, got.edges)) == sorted(map(sorted, later))
