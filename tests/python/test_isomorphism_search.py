"""The isomorphism search against a brute force over all permutations on a seeded table of small
graph pairs of the four classes (relabelled copies, independent draws, degree-preserving swaps,
regular graphs and unions of cycles, with self-loops and parallel edges), and large inputs where a
search that meets a wrong image only far down, or tries every arrangement of equal parts, does not
return: regular graphs, random graphs and trees against shuffled copies, long directed paths, and
many equal components with one part changed."""

import itertools
import random
from collections import Counter

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def build(name, edges, nodes):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def edge_counts(name, edges):
    """Edges per pair as the class keeps them: ordered pairs when directed, parallel edges counted
    in the multigraph classes."""
    directed, multi = "Di" in name, name.startswith("Multi")
    c = Counter()
    for u, v in edges:
        key = (u, v) if directed else frozenset((u, v))
        if multi or c[key] == 0:
            c[key] += 1
    return c, directed


def brute(name, nodes1, edges1, nodes2, edges2):
    """Every bijection that carries the edge counts of one graph onto the other's, as image tuples
    in the first graph's node order, in lexicographic order of the second graph's positions."""
    c1, directed = edge_counts(name, edges1)
    c2, _ = edge_counts(name, edges2)
    if len(nodes1) != len(nodes2) or sorted(c1.values()) != sorted(c2.values()):
        return []
    key = (lambda u, v: (u, v)) if directed else (lambda u, v: frozenset((u, v)))
    pairs = [(tuple(k) * 2 if len(k) == 1 else tuple(k), n) for k, n in c1.items()]
    out = []
    for perm in itertools.permutations(nodes2):
        m = dict(zip(nodes1, perm))
        if all(c2.get(key(m[u], m[v]), 0) == n for (u, v), n in pairs):
            out.append(perm)
    return out


def shuffled_copy(rng, n, edges, name_of=lambda v: f"v{v}"):
    perm = list(range(n))
    rng.shuffle(perm)
    nodes = [name_of(v) for v in rng.sample(range(n), n)]
    out = [(name_of(perm[u]), name_of(perm[v])) for u, v in edges]
    rng.shuffle(out)
    return nodes, out


def swapped(rng, edges):
    """(a, b), (c, d) replaced by (a, d), (c, b): every (in- and out-) degree stays."""
    for _ in range(50):
        if len(edges) < 2:
            break
        i, j = rng.sample(range(len(edges)), 2)
        (a, b), (c, d) = edges[i], edges[j]
        if len({a, b, c, d}) == 4:
            out = list(edges)
            out[i], out[j] = (a, d), (c, b)
            return out
    return edges


def cycles(lengths):
    edges, at = [], 0
    for k in lengths:
        edges += [(at + i, at + (i + 1) % k) for i in range(k)]
        at += k
    return at, edges


K33 = (6, [(a, b) for a in range(3) for b in range(3, 6)])
PRISM = (6, [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)])
SHAPES = [cycles([6]), cycles([3, 3]), cycles([4, 2]), K33, PRISM, cycles([5]), (4, [(0, 1), (2, 3)]),
          (5, [(0, 1), (1, 2), (2, 3), (3, 4), (4, 0), (0, 0)])]


def table():
    """Pairs (nodes1, edges1, nodes2, edges2), seeded: most drawn at random, the rest structured
    shapes that degrees alone do not tell apart."""
    rng = random.Random(132)
    pairs = []
    for r in range(300):
        n = 1 + r % 6
        m = rng.randrange(0, 2 * n + 2)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        if r % 4 == 3:  # mostly without self-loops: loops settle many pairs at once
            edges = [(u, v) for u, v in edges if u != v]
        kind = r % 3
        if kind == 0:
            nodes2, edges2 = shuffled_copy(rng, n, edges)
        elif kind == 1:
            nodes2, edges2 = shuffled_copy(rng, n, swapped(rng, edges))
        else:
            nodes2, edges2 = shuffled_copy(rng, n, [(rng.randrange(n), rng.randrange(n)) for _ in range(m)])
        pairs.append((list(range(n)), edges, nodes2, edges2))
    for (n1, e1), (n2, e2) in itertools.product(SHAPES, repeat=2):
        if n1 == n2 and len(e1) == len(e2):
            nodes2, edges2 = shuffled_copy(rng, n2, e2)
            pairs.append((list(range(n1)), e1, nodes2, edges2))
    return pairs


TABLE = table()


@pytest.mark.parametrize("name", CLASSES)
def test_search_agrees_with_brute_force(name):
    isomorphic = 0
    for k, (nodes1, edges1, nodes2, edges2) in enumerate(TABLE):
        g1, g2 = build(name, edges1, nodes1), build(name, edges2, nodes2)
        want = brute(name, nodes1, edges1, nodes2, edges2)
        isomorphic += bool(want)
        assert _qvx.is_isomorphic(g1, g2) is bool(want), k
        every = _qvx.vf2pp_all_isomorphisms_rust(g1, g2)
        assert [tuple(m[v] for v in nodes1) for m in every] == want, k
        assert all(list(m) == nodes1 for m in every), k
        first = _qvx.vf2pp_isomorphism_rust(g1, g2)
        if want:
            assert tuple(first[v] for v in nodes1) in want, k
        else:
            assert first is None, k
    assert len(TABLE) // 4 < isomorphic < len(TABLE) * 3 // 4  # both answers well represented


# ---- large inputs ----

def regular3(n, seed):
    rng = random.Random(seed)
    while True:
        stubs = [v for v in range(n) for _ in range(3)]
        rng.shuffle(stubs)
        pairs = {(min(a, b), max(a, b)) for a, b in zip(stubs[::2], stubs[1::2])}
        if len(pairs) == 3 * n // 2 and all(a != b for a, b in pairs):
            return sorted(pairs)


def gnm(n, m, seed):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def random_tree(n, seed):
    rng = random.Random(seed)
    order = list(range(n))
    rng.shuffle(order)
    # Parents drawn among the earlier nodes, the earlier half favoured: deep and bushy parts both.
    return [(order[i], order[rng.randrange(max(1, i // 2)) if rng.random() < 0.5 else rng.randrange(i)])
            for i in range(1, n)]


def pairing(n, d, seed):
    """d stubs per node paired at random: repeats are parallel edges and loops stay, so every node
    has d edge ends (a regular multigraph)."""
    rng = random.Random(seed)
    stubs = [v for v in range(n) for _ in range(d)]
    rng.shuffle(stubs)
    return list(zip(stubs[::2], stubs[1::2]))


def grid(a, b):
    return [(i * b + j, (i + 1) * b + j) for i in range(a - 1) for j in range(b)] + \
           [(i * b + j, i * b + j + 1) for i in range(a) for j in range(b - 1)]


def assert_mapping(name, m, g1_nodes, edges1, edges2):
    """m is a bijection that carries the edge counts of edges1 onto those of edges2."""
    assert m is not None and sorted(m) == sorted(g1_nodes)
    assert len(set(m.values())) == len(m)
    c1, directed = edge_counts(name, edges1)
    c2, _ = edge_counts(name, edges2)
    key = (lambda u, v: (u, v)) if directed else (lambda u, v: frozenset((u, v)))
    moved = Counter()
    for k, count in c1.items():
        u, v = (tuple(k) * 2)[:2] if len(k) == 1 else tuple(k)
        moved[key(m[u], m[v])] = count
    assert moved == c2


@pytest.mark.parametrize("name, n, edges", [
    ("Graph", 1000, regular3(1000, 1)),
    ("Graph", 40, regular3(40, 3)),
    ("Graph", 2000, gnm(2000, 10_000, 1)),
    ("Graph", 20_000, random_tree(20_000, 4)),
    ("Graph", 10_000, grid(100, 100)),
    ("Graph", 6000, grid(40, 150)),
    ("DiGraph", 1000, [(u, v) if (u + v) % 2 else (v, u) for u, v in regular3(1000, 2)]),
    ("MultiGraph", 61, gnm(61, 100, 5) + gnm(61, 30, 6)),
    ("MultiGraph", 61, pairing(61, 4, 61)),
    ("MultiDiGraph", 61, pairing(61, 4, 62)),
    ("MultiDiGraph", 300, gnm(300, 700, 7) + gnm(300, 100, 8)),
])
def test_shuffled_copies(name, n, edges):
    rng = random.Random(n)
    nodes2, edges2 = shuffled_copy(rng, n, edges, name_of=lambda v: f"c{v}")
    g1, g2 = build(name, edges, range(n)), build(name, edges2, nodes2)
    assert _qvx.is_isomorphic(g1, g2) is True
    assert_mapping(name, _qvx.vf2pp_isomorphism_rust(g1, g2), list(range(n)), edges, edges2)


@pytest.mark.parametrize("n", [30, 40])
def test_mapping_of_random_trees(n):
    edges = random_tree(n, n)
    nodes2, edges2 = shuffled_copy(random.Random(1), n, edges)
    m = _qvx.vf2pp_isomorphism_rust(build("Graph", edges, range(n)), build("Graph", edges2, nodes2))
    assert_mapping("Graph", m, list(range(n)), edges, edges2)


def test_directed_path_against_a_copy_inserted_in_reverse():
    n = 100_000
    g1 = build("DiGraph", [(i, i + 1) for i in range(n - 1)], range(n))
    g2 = build("DiGraph", [(f"v{i}", f"v{i + 1}") for i in range(n - 1)], [f"v{i}" for i in reversed(range(n))])
    assert _qvx.is_isomorphic(g1, g2) is True
    m = _qvx.vf2pp_isomorphism_rust(g1, g2)
    assert m == {i: f"v{i}" for i in range(n)}  # the only one


def neighbour_degrees(n, edges):
    """Per node, its degree and its neighbours' degrees: a multiset an isomorphism keeps."""
    nbrs = [[] for _ in range(n)]
    for u, v in edges:
        nbrs[u].append(v)
        nbrs[v].append(u)
    return sorted((len(a), tuple(sorted(len(nbrs[w]) for w in a))) for a in nbrs)


@pytest.mark.parametrize("n", [200, 500, 1000])
def test_one_degree_preserving_swap(n):
    edges = gnm(n, n, n)
    rng = random.Random(n)
    while True:  # a swap the neighbours' degrees tell apart, so the answer is known
        changed = swapped(rng, edges)
        if neighbour_degrees(n, changed) != neighbour_degrees(n, edges):
            break
    nodes2, edges2 = shuffled_copy(rng, n, changed)
    g1, g2 = build("Graph", edges, range(n)), build("Graph", edges2, nodes2)
    assert sorted(d for _, d in g1.degree) == sorted(d for _, d in g2.degree)
    assert _qvx.is_isomorphic(g1, g2) is False
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) is None


@pytest.mark.parametrize("name", CLASSES)
def test_many_equal_parts_with_one_changed(name):
    # Hexagons and pairs of triangles have equal degrees everywhere; one hexagon more on one side.
    # A search that tried every placement of the earlier parts before giving up never returns.
    parts = [6] * 30 + [3, 3] * 30
    n, edges = cycles(parts + [6])
    rng = random.Random(7)
    nodes2, edges2 = shuffled_copy(rng, n, cycles(parts + [3, 3])[1])
    g1, g2 = build(name, edges, range(n)), build(name, edges2, nodes2)
    assert _qvx.is_isomorphic(g1, g2) is False
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) is None
    assert _qvx.vf2pp_all_isomorphisms_rust(g1, g2) == []
    same_nodes, same_edges = shuffled_copy(rng, n, edges)
    assert _qvx.is_isomorphic(g1, build(name, same_edges, same_nodes)) is True


# ---- large regular and near-regular graphs ----

def paired_simple(degrees, seed):
    """A simple graph with the given degrees: ends paired at random, loops and repeated pairs mended
    by exchanging ends with random pairs."""
    rng = random.Random(seed)
    stubs = [v for v, d in enumerate(degrees) for _ in range(d)]
    rng.shuffle(stubs)
    pairs = [[stubs[i], stubs[i + 1]] for i in range(0, len(stubs) - 1, 2)]
    while True:
        seen = Counter(frozenset(p) for p in pairs)
        bad = [i for i, p in enumerate(pairs) if p[0] == p[1] or seen[frozenset(p)] > 1]
        if not bad:
            return [tuple(p) for p in pairs]
        for i in bad:
            j = rng.randrange(len(pairs))
            pairs[i][1], pairs[j][1] = pairs[j][1], pairs[i][1]


def triangles(edges):
    """Triangles of the simple undirected graph under the edges (loops and repeats dropped): what an
    isomorphism of any of the four classes keeps."""
    nbrs = {}
    for u, v in edges:
        if u != v:
            nbrs.setdefault(u, set()).add(v)
            nbrs.setdefault(v, set()).add(u)
    return sum(len(nbrs[u] & nbrs[v]) for u in nbrs for v in nbrs[u]) // 6


def triangle_swap(rng, edges):
    """One swap (a, b), (c, d) -> (a, d), (c, b) (every in- and out-degree stays) where a and d have a
    common neighbour, so the new edge closes a triangle; drawn until the triangle count changes."""
    nbrs, at = {}, {}
    for i, (u, v) in enumerate(edges):
        nbrs.setdefault(u, set()).add(v)
        nbrs.setdefault(v, set()).add(u)
        at.setdefault(frozenset((u, v)), i)
    before = triangles(edges)
    while True:
        i = rng.randrange(len(edges))
        a, b = edges[i] if rng.random() < 0.5 else edges[i][::-1]
        x = rng.choice(sorted(nbrs[a] - {a, b}) or [a])
        d = rng.choice(sorted(nbrs[x] - nbrs[a] - {a, b, x}) or [a])
        c = rng.choice(sorted(nbrs[d] - nbrs[b] - {a, b, x, d}) or [a])
        if a in (x, d, c):
            continue
        j = at[frozenset((c, d))]
        if edges[i] == (a, b) and edges[j] == (c, d):
            new = [(a, d), (c, b)]
        elif edges[i] == (b, a) and edges[j] == (d, c):
            new = [(d, a), (b, c)]
        else:
            continue
        out = list(edges)
        out[i], out[j] = new
        if triangles(out) != before:
            return out


def oriented(edges):
    return [(u, v) if (u * 7 + v) % 3 else (v, u) for u, v in edges]


LARGE_NEAR_REGULAR = [
    ("Graph", 10_000, lambda: paired_simple([3] * 10_000, 1)),
    ("Graph", 10_000, lambda: paired_simple([4] * 10_000, 2)),
    ("Graph", 10_000, lambda: paired_simple([2, 3, 3, 4] * 2_500, 3)),
    ("DiGraph", 10_000, lambda: oriented(paired_simple([3] * 10_000, 4))),
    ("MultiGraph", 5_000, lambda: pairing(5_000, 4, 5)),
    ("MultiDiGraph", 5_000, lambda: pairing(5_000, 3, 6) + pairing(5_000, 1, 7)),
]


@pytest.mark.parametrize("name, n, make", LARGE_NEAR_REGULAR)
def test_near_regular_shuffled_copies(name, n, make):
    # Degrees (and refinement from them) leave one or a few large classes: every node of G2 is a
    # candidate for the search's first node unless something finer tells them apart.
    edges = make()
    nodes2, edges2 = shuffled_copy(random.Random(n + 1), n, edges, name_of=lambda v: f"c{v}")
    g1, g2 = build(name, edges, range(n)), build(name, edges2, nodes2)
    assert _qvx.is_isomorphic(g1, g2) is True
    assert_mapping(name, _qvx.vf2pp_isomorphism_rust(g1, g2), list(range(n)), edges, edges2)


@pytest.mark.parametrize("name, n, make", LARGE_NEAR_REGULAR)
def test_near_regular_one_swap(name, n, make):
    edges = make()
    rng = random.Random(n + 2)
    changed = triangle_swap(rng, edges)
    nodes2, edges2 = shuffled_copy(rng, n, changed, name_of=lambda v: f"c{v}")
    g1, g2 = build(name, edges, range(n)), build(name, edges2, nodes2)
    assert _qvx.is_isomorphic(g1, g2) is False
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) is None
