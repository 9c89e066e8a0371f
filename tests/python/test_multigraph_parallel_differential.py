"""Seeded differential: small random graphs of every class, many with parallel edges of different
weights, against definitions written here over the graph's own edge list (every parallel edge)."""

import itertools
import random

import pytest

import quorvex._qvx as q

RUNS = 300
UNDIRECTED = [q.Graph, q.MultiGraph]
DIRECTED = [q.DiGraph, q.MultiDiGraph]


def random_graph(cls, rng, loops=True, forward_only=False):
    n = rng.randint(2, 5)
    G = cls()
    G.add_nodes_from(range(n))
    for _ in range(rng.randint(1, 8)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v and not loops:
            continue
        if forward_only and u > v:
            u, v = v, u
        if forward_only and u == v:
            continue
        G.add_edge(u, v, weight=rng.randint(1, 9))
    return G


def edge_list(G):
    """(u, v, weight) of every edge, parallel edges apart."""
    return [(u, v, d.get("weight", 1)) for u, v, d in G.edges(data=True)]


def graphs(classes, seed, **kw):
    rng = random.Random(seed)
    for i in range(RUNS):
        yield random_graph(classes[i % len(classes)], rng, **kw)


class DSU:
    def __init__(self, nodes):
        self.p = {x: x for x in nodes}

    def find(self, x):
        while self.p[x] != x:
            self.p[x] = self.p[self.p[x]]
            x = self.p[x]
        return x

    def union(self, a, b):
        ra, rb = self.find(a), self.find(b)
        if ra == rb:
            return False
        self.p[ra] = rb
        return True


def forest_weight(G, minimum):
    d = DSU(G.nodes)
    total = 0
    for u, v, w in sorted(edge_list(G), key=lambda e: e[2] if minimum else -e[2]):
        if u != v and d.union(u, v):
            total += w
    return total


def spanning_tree_total(G, weighted):
    nodes = list(G.nodes)
    es = [e for e in edge_list(G) if e[0] != e[1]]
    out = 0
    for combo in itertools.combinations(es, len(nodes) - 1):
        d = DSU(nodes)
        if all(d.union(u, v) for u, v, _ in combo):
            p = 1
            for _, _, w in combo:
                p *= w if weighted else 1
            out += p
    return out


def arborescence_total(D, root, weighted):
    others = [x for x in D.nodes if x != root]
    choices = [[(u, w) for u, v, w in edge_list(D) if v == x and u != x] for x in others]
    out = 0
    for pick in itertools.product(*choices):
        parent = {x: c[0] for x, c in zip(others, pick)}
        ok = True
        for x in others:
            seen, y = set(), x
            while y != root and y not in seen:
                seen.add(y)
                y = parent[y]
            ok = ok and y == root
        if ok:
            p = 1
            for _, w in pick:
                p *= w if weighted else 1
            out += p
    return out


def pair_weights(G, choose):
    by = {}
    for u, v, w in edge_list(G):
        if u != v:
            by.setdefault(frozenset((u, v)), []).append(w)
    return {p: choose(ws) for p, ws in by.items()}


def best_matching(G, choose, maxcard, minimum):
    pw = list(pair_weights(G, choose).items())
    best = None
    for r in range(len(pw) + 1):
        for combo in itertools.combinations(pw, r):
            ends = [x for p, _ in combo for x in p]
            if len(ends) != len(set(ends)):
                continue
            key = (len(combo) if maxcard else 0, -sum(w for _, w in combo) if minimum else sum(w for _, w in combo))
            best = key if best is None or key > best else best
    return best


def crossing(G, S, weighted):
    return sum(w if weighted else 1 for u, v, w in edge_list(G) if (u in S) != (v in S))


@pytest.mark.parametrize("minimum", [True, False])
def test_spanning_forest_weight(minimum):
    for G in graphs(UNDIRECTED, 1 + minimum):
        expected = forest_weight(G, minimum)
        fn = q.minimum_spanning_edges if minimum else q.maximum_spanning_edges
        assert sum(d["weight"] for _, _, d in fn(G)) == expected, edge_list(G)
        tree = (q.minimum_spanning_tree if minimum else q.maximum_spanning_tree)(G)
        assert sum(w for _, _, w in tree.edges(data="weight")) == expected, edge_list(G)


@pytest.mark.parametrize("weighted", [False, True])
def test_number_of_spanning_trees(weighted):
    for G in graphs(UNDIRECTED, 3 + weighted):
        got = q.number_of_spanning_trees(G, weight="weight" if weighted else None)
        assert got == pytest.approx(spanning_tree_total(G, weighted), abs=1e-6), edge_list(G)


@pytest.mark.parametrize("weighted", [False, True])
def test_number_of_spanning_arborescences(weighted):
    for D in graphs(DIRECTED, 5 + weighted):
        got = q.number_of_spanning_arborescences(D, 0, weight="weight" if weighted else None)
        assert got == pytest.approx(arborescence_total(D, 0, weighted), abs=1e-6), edge_list(D)


@pytest.mark.parametrize("which", ["max", "maxcard", "min"])
def test_weighted_matchings(which):
    for G in graphs(UNDIRECTED, {"max": 7, "maxcard": 8, "min": 9}[which]):
        choose = min if which == "min" else max
        if which == "min":
            got = q.min_weight_matching(G)
        else:
            got = q.max_weight_matching(G, maxcardinality=which == "maxcard")
        pw = pair_weights(G, choose)
        value = sum(pw[frozenset(p)] for p in got)
        maxcard = which != "max"
        assert (len(got) if maxcard else 0, -value if which == "min" else value) == \
            best_matching(G, choose, maxcard, which == "min"), edge_list(G)


def test_stoer_wagner_value():
    # Arcs only from the smaller node, so a MultiDiGraph pair is one direction whose arcs all add.
    for G in graphs(UNDIRECTED + DIRECTED, 10, loops=False, forward_only=True):
        nodes = list(G.nodes)
        d = DSU(nodes)
        for u, v, _ in edge_list(G):
            d.union(u, v)
        if len({d.find(x) for x in nodes}) != 1:
            continue
        best = min(crossing(G, set(S), True) for r in range(1, len(nodes))
                   for S in itertools.combinations(nodes, r))
        value, (a, b) = q.stoer_wagner(G)
        assert value == best and crossing(G, set(a), True) == best, edge_list(G)


@pytest.mark.parametrize("weighted", [False, True])
def test_cut_size_and_volume(weighted):
    rng = random.Random(11 + weighted)
    for G in graphs(UNDIRECTED + DIRECTED, 12 + weighted, forward_only=True):
        S = sorted(rng.sample(list(G.nodes), rng.randint(1, len(G) - 1)))
        assert q.cut_size(G, S, weight="weight" if weighted else None) == crossing(G, S, weighted), edge_list(G)
        if not weighted:
            ends = [u for u, v, _ in edge_list(G) for u in ((u, v) if u != v else (u,))]
            assert q.volume(G, S) == sum(1 for x in ends if x in S), edge_list(G)


def test_forest_and_branching():
    for G in graphs(UNDIRECTED + DIRECTED, 14, forward_only=True):
        d = DSU(G.nodes)
        forest = all(d.union(u, v) for u, v, _ in edge_list(G))
        assert q.is_forest(G) is forest, edge_list(G)
        if G.is_directed():
            indeg = {}
            for _, v, _ in edge_list(G):
                indeg[v] = indeg.get(v, 0) + 1
            assert q.is_branching(G) is (forest and max(indeg.values(), default=0) <= 1), edge_list(G)


def test_google_matrix():
    for G in graphs(UNDIRECTED + DIRECTED, 15):
        nodes = list(G.nodes)
        at = {x: i for i, x in enumerate(nodes)}
        n = len(nodes)
        A = [[0.0] * n for _ in range(n)]
        for u, v, w in edge_list(G):
            A[at[u]][at[v]] += w
            if not G.is_directed():
                A[at[v]][at[u]] += w
        for row in A:
            s = sum(row)
            row[:] = [x / s if s > 0 else 1 / n for x in row]
            row[:] = [x * 0.85 + 0.15 / n for x in row]
        got = q.google_matrix_rust(G, alpha=0.85)
        assert [c for r in got for c in r] == pytest.approx([c for r in A for c in r]), edge_list(G)


def hop_distances(G):
    adj = {x: set() for x in G.nodes}
    for u, v, _ in edge_list(G):
        adj[u].add(v)
        adj[v].add(u)
    out = {}
    for s in G.nodes:
        dist, frontier = {s: 0}, [s]
        while frontier:
            nxt = []
            for x in frontier:
                for y in adj[x]:
                    if y not in dist:
                        dist[y] = dist[x] + 1
                        nxt.append(y)
            frontier = nxt
        out[s] = dist
    return out


def test_degree_measures():
    for G in graphs(UNDIRECTED + DIRECTED, 16):
        n, m = len(G), len(edge_list(G))
        deg = dict(G.degree())
        assert q.degree_centrality(G) == pytest.approx({x: d / (n - 1) for x, d in deg.items()}), edge_list(G)
        pairs = n * (n - 1)
        assert q.density(G) == pytest.approx(m / pairs if G.is_directed() else 2 * m / pairs), edge_list(G)
        if G.is_directed():
            assert q.in_degree_centrality(G) == pytest.approx({x: d / (n - 1) for x, d in G.in_degree()})
            assert q.out_degree_centrality(G) == pytest.approx({x: d / (n - 1) for x, d in G.out_degree()})
            regular = len(set(dict(G.in_degree()).values())) == 1 and len(set(dict(G.out_degree()).values())) == 1
            assert q.is_regular(G) is regular, edge_list(G)
            continue
        assert q.is_regular(G) is (len(set(deg.values())) == 1), edge_list(G)
        assert q.is_k_regular(G, deg[0]) is (len(set(deg.values())) == 1), edge_list(G)
        assert q.s_metric(G) == sum(deg[u] * deg[v] for u, v, _ in edge_list(G)), edge_list(G)


def test_degree_weighted_wiener_indices():
    for G in graphs(UNDIRECTED, 17, loops=False):
        dist = hop_distances(G)
        if any(len(d) < len(G) for d in dist.values()):
            continue
        deg = dict(G.degree())
        pairs = list(itertools.combinations(G.nodes, 2))
        assert q.gutman_index_rust(G) == sum(deg[u] * deg[v] * dist[u][v] for u, v in pairs), edge_list(G)
        assert q.schultz_index_rust(G) == sum((deg[u] + deg[v]) * dist[u][v] for u, v in pairs), edge_list(G)


def edge_list_line(u, v, d, delimiter=" "):
    line = f"{u}{delimiter}{v}"
    if d:
        line += delimiter + ";".join(f"{k}={x}" for k, x in d.items())
    return line


def test_edge_list_lines():
    # Integer nodes and weights write as their decimal text; a multigraph's lines are its keyed
    # edges in its own edge order, each with its own data.
    for G in graphs([q.Graph, q.MultiGraph, q.MultiDiGraph], 18):
        expected = [edge_list_line(u, v, d) for u, v, d in G.edges(data=True)]
        assert q.generate_edgelist_rust(G) == expected, edge_list(G)
        assert q.generate_edgelist_rust(G, ";") == [edge_list_line(u, v, d, ";") for u, v, d in G.edges(data=True)]


def test_cartesian_product_fast_keeps_parallel_edges():
    # Two multigraphs: every keyed edge of a factor is an edge of each layer, parallel ones apart.
    # One multigraph factor with a simple one: no graph, rather than a product that drops them.
    # Simple factors: the simple product.
    rng = random.Random(19)
    for i in range(RUNS):
        directed = i % 2 == 1
        kinds = [q.DiGraph, q.MultiDiGraph] if directed else [q.Graph, q.MultiGraph]
        g, h = random_graph(rng.choice(kinds), rng), random_graph(rng.choice(kinds), rng)
        got = q.cartesian_product_fast(g, h)
        loops = [{k for u, v, k in G.edges(keys=True) if u == v} for G in (g, h) if G.is_multigraph()]
        if g.is_multigraph() != h.is_multigraph() or (len(loops) == 2 and loops[0] & loops[1]):
            # A loop of each factor under one key would be two loops at a product node with one key.
            assert got is None, (edge_list(g), edge_list(h))
            continue
        expected = [((u, x), (v, x)) for u, v, _ in edge_list(g) for x in h] + \
                   [((u, x), (u, y)) for x, y, _ in edge_list(h) for u in g]
        if not directed:
            expected = [tuple(sorted(e)) for e in expected]
        if not g.is_multigraph():
            expected = set(expected)
        assert set(got) == {(u, x) for u in g for x in h}
        ends = [(u, v) if directed else tuple(sorted((u, v))) for u, v in got.edges()]
        assert (sorted(ends) if g.is_multigraph() else set(ends)) == \
            (sorted(expected) if g.is_multigraph() else expected), (edge_list(g), edge_list(h))
