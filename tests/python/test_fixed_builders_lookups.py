"""The fixed builders (paths, cycles, stars, trees, grids, lattices, complete and Kneser graphs) put
their edges in without building the edge index, which the first lookup makes. Each is checked on a
seeded table of sizes against the same graph added edge by edge: nodes, edge order, row orders, every
edge found from both ends, absent pairs absent, and the same answers after edits on both."""

import json
import random
from itertools import combinations

import pytest

from quorvex import _qvx


def rary_pairs(r, n):
    return [((c - 1) // r, c) for c in range(1, n)] if r else []


def binomial_pairs(n):
    return [(i & ~(1 << (i.bit_length() - 1)), i) for i in range(1, 2**n)]


def grid_2d_pairs(m, n):
    out = []
    for i in range(m):
        for j in range(n):
            if j + 1 < n:
                out.append((f"{i},{j}", f"{i},{j + 1}"))
            if i + 1 < m:
                out.append((f"{i},{j}", f"{i + 1},{j}"))
    return out


def grid_simple_pairs(m, n):
    down = [((i, j), (i - 1, j)) for i in range(1, m) for j in range(n)]
    return down + [((i, j), (i, j - 1)) for i in range(m) for j in range(1, n)]


def hexagonal_pairs(m, n):
    rows = 2 * m + 2
    out = [((i, j), (i, j + 1)) for i in range(n + 1) for j in range(rows - 1)]
    out += [((i, j), (i + 1, j)) for i in range(n) for j in range(i % 2, rows, 2)]
    gone = {(0, rows - 1), (n, rows - 1) if n % 2 else (n, 0)}
    return [p for p in out if not set(p) & gone], gone


def grid_points(dim):
    points = [()]
    for side in dim:
        points = [p + (c,) for p in points for c in range(side)]
    return points


def grid_named(dim):
    """The nodes and edges of grid_graph(dim): points "c0,c1,..." (ints in one dimension), each
    point's edge to its successor along every coordinate in turn."""
    points = grid_points(dim)
    name = (lambda p: p[0]) if len(dim) == 1 else (lambda p: ",".join(map(str, p)))
    pairs = []
    for p in points:
        for k, side in enumerate(dim):
            if p[k] + 1 < side:
                pairs.append((name(p), name(p[:k] + (p[k] + 1,) + p[k + 1:])))
    return [name(p) for p in points], pairs


def grid_native_open(sizes):
    """The nodes and edges of grid_graph_native(sizes, no periodic dimension): the first dimension
    fastest, named with the last first; each point's edges to its successors from the last
    dimension to the first."""
    stride = [1]
    for side in sizes[:-1]:
        stride.append(stride[-1] * side)
    count = stride[-1] * sizes[-1]
    coords = [tuple(v // stride[w] % sizes[w] for w in range(len(sizes))) for v in range(count)]
    names = [tuple(reversed(c)) for c in coords]
    pairs = [(names[v], names[v + stride[w]]) for v in range(count) for w in reversed(range(len(sizes)))
             if coords[v][w] + 1 < sizes[w]]
    return names, pairs


def kneser_pairs(n, k):
    subsets = list(combinations(range(n), k))
    return [(s, t) for s, t in combinations(subsets, 2) if not set(s) & set(t)]


def reference(nodes, pairs):
    G = _qvx.Graph()
    for x in nodes:
        G.add_node(x)
    for u, v in pairs:
        G.add_edge(u, v)
    return G


def cases():
    rng = random.Random(134)
    for _ in range(6):
        n = rng.choice([0, 1, 2, 3, rng.randrange(4, 40), rng.randrange(100, 3000)])
        yield "path", lambda n=n: _qvx.path_graph(n), range(n), [(i, i + 1) for i in range(n - 1)]
        cyc = [(0, 0)] if n == 1 else [(0, 1)] if n == 2 else [(i, i + 1) for i in range(n - 1)] + [(n - 1, 0)] * (n > 2)
        yield "cycle", lambda n=n: _qvx.cycle_graph(n), range(n), cyc
        yield "star", lambda n=n: _qvx.star_graph(n), range(n + 1), [(0, i) for i in range(1, n + 1)]
    for _ in range(5):
        r, n = rng.randrange(0, 5), rng.randrange(1, 5000)
        yield "rary", lambda r=r, n=n: _qvx.full_rary_tree(r, n), range(n), rary_pairs(r, n)
        r, h = rng.randrange(1, 4), rng.randrange(1, 8)
        count = h + 1 if r == 1 else (r ** (h + 1) - 1) // (r - 1)
        yield "balanced", lambda r=r, h=h: _qvx.balanced_tree(r, h), range(count), rary_pairs(r, count)
    for n in (0, 1, 3, 9):
        yield "binomial", lambda n=n: _qvx.binomial_tree(n), range(2**n), binomial_pairs(n)
    for _ in range(5):
        m, n = rng.randrange(1, 40), rng.randrange(1, 60)
        yield "grid_2d", lambda m=m, n=n: _qvx.grid_2d_graph(m, n), [f"{i},{j}" for i in range(m) for j in range(n)], grid_2d_pairs(m, n)
        yield ("grid_simple", lambda m=m, n=n: _qvx.grid_2d_graph_simple(m, n),
               [(i, j) for i in range(m) for j in range(n)], grid_simple_pairs(m, n))
        yield "grid_nd", lambda n=n: _qvx.grid_graph_native([n], [False]), range(n), [(a, a + 1) for a in range(n - 1)]
        hm, hn = rng.randrange(1, 12), rng.randrange(1, 12)
        hp, gone = hexagonal_pairs(hm, hn)
        hnodes = [(i, j) for i in range(hn + 1) for j in range(2 * hm + 2) if (i, j) not in gone]
        yield "hexagonal", lambda hm=hm, hn=hn: _qvx.hexagonal_lattice_graph_simple(hm, hn), hnodes, hp
    # Named grids: str names from two dimensions on (their key lengths crossing 9 -> 10 where the
    # last coordinate reaches 10), ints in one; none for a side of zero.
    for dim in ([3, 4], [1, 1, 1, 1, 12], [12, 1, 1, 1, 3], [2, 3, 4], [7], [1], [0, 4], [4, 0], [1, 1]):
        nodes, pairs = grid_named(dim)
        yield "grid_named", lambda dim=dim: _qvx.grid_graph(dim), nodes, pairs
    for _ in range(4):
        dim = [rng.randrange(1, 12) for _ in range(rng.randrange(2, 4))]
        nodes, pairs = grid_named(dim)
        yield "grid_named", lambda dim=dim: _qvx.grid_graph(dim), nodes, pairs
    for sizes in ([3, 4], [4, 1, 3], [2, 2, 2, 2], [1, 5], rng.sample(range(1, 9), 2), [rng.randrange(1, 5) for _ in range(3)]):
        nodes, pairs = grid_native_open(sizes)
        yield "grid_nd", lambda sizes=sizes: _qvx.grid_graph_native(sizes, [False] * len(sizes)), nodes, pairs
    # Name tables large enough that their index is filled grouped by bucket stretch.
    yield ("grid_2d", lambda: _qvx.grid_2d_graph(120, 130), [f"{i},{j}" for i in range(120) for j in range(130)],
           grid_2d_pairs(120, 130))
    yield ("grid_simple", lambda: _qvx.grid_2d_graph_simple(130, 120), [(i, j) for i in range(130) for j in range(120)],
           grid_simple_pairs(130, 120))
    hp, gone = hexagonal_pairs(70, 110)
    hnodes = [(i, j) for i in range(111) for j in range(142) if (i, j) not in gone]
    yield "hexagonal", lambda: _qvx.hexagonal_lattice_graph_simple(70, 110), hnodes, hp
    for n in (0, 1, 2, 7, 30):
        yield "complete", lambda n=n: _qvx.complete_graph(n), range(n), list(combinations(range(n), 2))
    for n, k in ((5, 2), (7, 3), (8, 2)):
        # Nodes come in as their first edge meets them.
        pairs = kneser_pairs(n, k)
        yield "kneser", lambda n=n, k=k: _qvx.kneser_graph_native(n, k), list(dict.fromkeys(x for p in pairs for x in p)), pairs


CASES = list(cases())


def picture(G):
    return list(G.nodes()), list(G.edges()), [(u, list(G.adj[u])) for u in G.nodes()]


def expect_same_lookups(G, R, rng):
    nodes = list(R.nodes())
    for u, v in R.edges():
        assert G.has_edge(u, v) and G.has_edge(v, u), (u, v)
        assert G[v][u] == R[u][v] and G.edges[u, v] == R.edges[v, u]
    for _ in range(60):
        if nodes:
            u, v = rng.choice(nodes), rng.choice(nodes)
            assert G.has_edge(u, v) == R.has_edge(u, v), (u, v)
    assert not G.has_edge("no such node", nodes[0] if nodes else 0)


@pytest.mark.parametrize("case", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_fixed_builder_matches_edge_by_edge_graph(case):
    _, build, nodes, pairs = case
    G, R = build(), reference(list(nodes), pairs)
    assert picture(G) == picture(R)
    rng = random.Random(len(pairs))
    expect_same_lookups(G, R, rng)
    # Edits after the first lookup reach the same graph on both: a repeat, a removal, a new edge.
    edits = rng.sample(pairs, min(3, len(pairs)))
    for H in (G, R):
        for u, v in edits:
            H.add_edge(v, u)
        for u, v in edits[:2]:
            H.remove_edge(u, v)
        if len(nodes) > 1:
            H.add_edge(list(nodes)[0], list(nodes)[-1], w=1)
    assert picture(G) == picture(R)
    expect_same_lookups(G, R, rng)


@pytest.mark.parametrize("build", [lambda: _qvx.path_graph(40000), lambda: _qvx.grid_2d_graph_simple(150, 150),
                                   lambda: _qvx.full_rary_tree(3, 40000)])
def test_first_lookups_from_a_copy_and_after_pickling(build):
    import pickle

    G = build()
    C = G.copy()
    P = pickle.loads(pickle.dumps(G))
    edges = list(G.edges())
    for H in (C, P, G):
        assert all(H.has_edge(v, u) for u, v in edges)
        assert H.number_of_edges() == len(edges)


@pytest.mark.parametrize("build", [lambda: _qvx.grid_2d_graph(9, 11), lambda: _qvx.grid_graph([3, 11]),
                                   lambda: _qvx.grid_graph([2, 1, 12]), lambda: _qvx.grid_graph([5]),
                                   lambda: _qvx.grid_2d_graph(1, 1)])
def test_named_grids_show_their_names_as_strs_made_when_first_read(build):
    # Each node shows as an exact str (an int in one dimension) found by an equal object made
    # afresh, and as the same object on every read.
    G = build()
    nodes = list(G)
    kind = int if all(type(x) is int for x in nodes) else str
    assert all(type(x) is kind for x in nodes)
    assert len(set(nodes)) == len(nodes) == G.number_of_nodes()
    for x in nodes:
        assert ("".join(list(x)) if kind is str else int(str(x))) in G
    assert all(a is b for a, b in zip(nodes, G)) and all(a is b for a, b in zip(nodes, G.nodes()))
    assert all(u in nodes and v in nodes for u, v in G.edges())
    assert "no,such" not in G and (0, 0) not in G


def policy_without_clock(G):
    p = json.loads(G.__getstate__()["runtime_policy"])
    for r in p["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return p


@pytest.mark.parametrize("build", [lambda: _qvx.full_rary_tree(3, 20000), lambda: _qvx.full_rary_tree(1, 9000),
                                   lambda: _qvx.grid_2d_graph(40, 50), lambda: _qvx.grid_graph([6, 7, 8]),
                                   lambda: _qvx.grid_graph([30]),
                                   lambda: _qvx.binomial_tree(14), lambda: _qvx.balanced_tree(2, 13),
                                   lambda: _qvx.full_rary_tree(0, 50)])
def test_tree_results_take_a_fresh_policy_and_record_as_one(build):
    # The builder's own records are not the result's: it starts as a new graph does, posterior
    # included, and the records of later edits are a new graph's.
    G, F = build(), _qvx.Graph()
    assert policy_without_clock(G) == policy_without_clock(F)
    for H in (G, F):
        H.add_edge("new", "other", w=2)
        H.add_node("x", a=1)
    assert policy_without_clock(G) == policy_without_clock(F)
