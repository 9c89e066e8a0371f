"""One-call builders of grids, lattices, Kneser, caveman, r-ary tree and circular ladder graphs:
node order, row order, tuple names, positions, construction records, modes and refusals. Lattices
are checked against a plain interpreter construction that follows the same steps."""

import math
import random
import warnings
from itertools import combinations

import pytest

from quorvex import _qvx


def ops(G):
    return [r["operation"] for r in G.decision_records()]


def evidence(G, op):
    return [r["evidence"][0]["observed_value"] for r in G.decision_records() if r["operation"] == op]


def edge_set(G):
    return {frozenset((u, v)) for u, v in G.edges()}


# ---- interpreter constructions of the lattices (adjacency lists in insertion order) ----

class Adj:
    def __init__(self):
        self.rows = {}

    def add(self, u, v):
        for a in (u, v):
            self.rows.setdefault(a, [])
        if v not in self.rows[u]:
            self.rows[u].append(v)
            if u != v:
                self.rows[v].append(u)

    def remove(self, u):
        for w in self.rows.pop(u, []):
            if w != u:
                self.rows[w].remove(u)


def hexagonal_oracle(m, n):
    a = Adj()
    rows = 2 * m + 2
    for i in range(n + 1):
        for j in range(rows - 1):
            a.add((i, j), (i, j + 1))
    for i in range(n):
        for j in range(rows):
            if i % 2 == j % 2:
                a.add((i, j), (i + 1, j))
    a.remove((0, rows - 1))
    a.remove((n, rows - 1) if n % 2 else (n, 0))
    return a.rows


def triangular_oracle(m, n):
    a = Adj()
    N = (n + 1) // 2
    for j in range(m + 1):
        for i in range(N):
            a.add((i, j), (i + 1, j))
    for j in range(m):
        for i in range(N + 1):
            a.add((i, j), (i, j + 1))
    for j in range(1, m, 2):
        for i in range(N):
            a.add((i, j), (i + 1, j + 1))
    for j in range(0, m, 2):
        for i in range(N):
            a.add((i + 1, j), (i, j + 1))
    if n % 2 and m >= 1:
        for j in range(1, m + 1, 2):
            a.remove((N, j))
    return a.rows


def same_rows(G, rows):
    assert list(G) == list(rows)
    assert all(list(G.adj[u]) == rows[u] for u in rows)


# ---- grid_2d_graph_simple ----

# (130, 130) and (7, 2400) are large enough for the edge index to be built in bulk.
@pytest.mark.parametrize("m, n", [(0, 5), (3, 0), (1, 1), (1, 3), (3, 4), (5, 2), (130, 130), (7, 2400)])
def test_grid_2d_nodes_rows_and_record(m, n):
    G = _qvx.grid_2d_graph_simple(m, n)
    assert list(G) == [(i, j) for i in range(m) for j in range(n)]
    assert all(type(u) is tuple for u in G)
    assert G.number_of_edges() == max(m - 1, 0) * n + m * max(n - 1, 0)
    for i in range(m):
        for j in range(n):
            want = [(a, b) for a, b in ((i - 1, j), (i + 1, j), (i, j - 1), (i, j + 1)) if 0 <= a < m and 0 <= b < n]
            assert list(G.adj[(i, j)]) == want
    # Every edge is found in the edge index, from either end.
    assert all(G.has_edge(v, u) and G.has_edge(u, v) for u, v in G.edges())
    assert not G.has_edge((0, 0), (1, 1))
    assert ops(G) == ["grid_2d_bulk"] and evidence(G, "grid_2d_bulk") == [str(m * n)]


def test_grid_2d_path_of_three():
    G = _qvx.grid_2d_graph_simple(1, 3)
    assert G.has_node((0, 1)) and not G.has_node((1, 0))
    assert list(G.edges()) == [((0, 0), (0, 1)), ((0, 1), (0, 2))]
    # the middle row lists its left neighbour first: (0, 1) was linked to (0, 0) before (0, 2) to it
    assert list(G.adj[(0, 1)]) == [(0, 0), (0, 2)]


def test_grid_2d_positional_and_keyword_and_mode():
    assert list(_qvx.grid_2d_graph_simple(n=2, m=1)) == [(0, 0), (0, 1)]
    _qvx.set_thread_compatibility_mode("hardened")
    assert _qvx.grid_2d_graph_simple(2, 2).compatibility_mode == "hardened"
    assert _qvx.kneser_graph_native(4, 1).compatibility_mode == "hardened"
    assert _qvx.caveman_graph_native(2, 2).compatibility_mode == "hardened"
    assert _qvx.hexagonal_lattice_graph_simple(1, 1).compatibility_mode == "hardened"


@pytest.mark.parametrize("m, n", [(2**32, 2**32), (2**63, 3)])
def test_grid_2d_count_overflow_is_refused(m, n):
    with pytest.raises(ValueError, match=f"node count overflow for m={m}, n={n}"):
        _qvx.grid_2d_graph_simple(m, n)


def test_grid_2d_beyond_memory_is_memory_error():
    with pytest.raises(MemoryError):
        _qvx.grid_2d_graph_simple(2**31, 2**31)


# ---- grid_graph_native ----

@pytest.mark.parametrize("dims, flags, nodes, edges", [
    ([2, 3], [False, False], [(0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1)],
     [((0, 0), (1, 0)), ((0, 0), (0, 1)), ((0, 1), (1, 1)), ((1, 0), (2, 0)), ((1, 0), (1, 1)),
      ((1, 1), (2, 1)), ((2, 0), (2, 1))]),
    ([3], [True], [0, 1, 2], [(0, 1), (0, 2), (1, 2)]),
    ([1], [True], [0], [(0, 0)]),
    ([2], [True], [0, 1], [(0, 1)]),
    ([4], [False], [0, 1, 2, 3], [(0, 1), (1, 2), (2, 3)]),
    ([4, 1], [False, False], [(0, 0), (0, 1), (0, 2), (0, 3)], [((0, 0), (0, 1)), ((0, 1), (0, 2)), ((0, 2), (0, 3))]),
    ((1, 1), (True, True), [(0, 0)], [((0, 0), (0, 0))]),
])
def test_grid_nd_shapes(dims, flags, nodes, edges):
    G = _qvx.grid_graph_native(dims, flags)
    assert list(G) == nodes and list(G.edges()) == edges
    assert all(type(u) is type(nodes[0]) for u in G)
    assert ops(G) == ["grid_nd_bulk"] and evidence(G, "grid_nd_bulk") == [str(len(nodes))]


@pytest.mark.parametrize("dims", [[0], [3, 0], [0, 4, 2]])
def test_grid_nd_zero_dimension_is_empty_with_record(dims):
    G = _qvx.grid_graph_native(dims, [False] * len(dims))
    assert len(G) == 0 and ops(G) == ["grid_nd_bulk"] and evidence(G, "grid_nd_bulk") == ["0"]


def test_grid_nd_no_dimension_is_empty_without_record():
    G = _qvx.grid_graph_native([], [])
    assert len(G) == 0 and ops(G) == []


def grid_nd_definition(sizes, periodic):
    """The grid as the product of paths and cycles, one dimension at a time (the row walk lists each
    edge once, from its lower end): node numbers, then the edges between them in order."""
    def factor(c, closed):
        rows = [[] for _ in range(c)]
        for i in range(c - 1):
            rows[i].append(i + 1)
            rows[i + 1].append(i)
        if closed and c == 1:
            rows[0].append(0)
        if closed and c > 2:
            rows[c - 1].append(0)
            rows[0].append(c - 1)
        return rows

    def walk(rows):
        return [(i, j) for i in range(len(rows)) for j in rows[i] if j >= i]

    cur = factor(sizes[0], periodic[0])
    for w in range(1, len(sizes)):
        gn = len(cur)
        if gn == 0 or sizes[w] == 0:
            cur = []
            continue
        h = factor(sizes[w], periodic[w])
        nxt = [[] for _ in range(sizes[w] * gn)]
        looped = set()

        def add(u, v):
            if u == v:
                if u not in looped:
                    looped.add(u)
                    nxt[u].append(u)
                return
            nxt[u].append(v)
            nxt[v].append(u)

        for a, b in walk(h):
            for x in range(gn):
                add(a * gn + x, b * gn + x)
        for s in range(len(h)):
            for a, b in walk(cur):
                add(a + s * gn, b + s * gn)
        cur = nxt

    def name(x):
        if len(sizes) == 1:
            return x
        digits = []
        for side in sizes:
            digits.append(x % side)
            x //= side
        return tuple(reversed(digits))

    return [name(x) for x in range(len(cur))], [(name(a), name(b)) for a, b in walk(cur)]


def test_grid_nd_matches_its_definition_added_item_by_item():
    rng = random.Random(1381)
    for _ in range(250):
        sizes = [rng.choice([0, 1, 1, 2, 3, 4, 5, 7]) for _ in range(rng.randrange(1, 5))]
        periodic = [rng.random() < 0.4 for _ in sizes]
        nodes, pairs = grid_nd_definition(sizes, periodic)
        R = _qvx.Graph()
        for x in nodes:
            R.add_node(x)
        for u, v in pairs:
            R.add_edge(u, v)
        G = _qvx.grid_graph_native(sizes, periodic)
        assert list(G) == nodes, sizes
        assert list(G.edges()) == list(R.edges()) and [list(G.adj[u]) for u in G] == [list(R.adj[u]) for u in R]
        assert all(G.has_node(tuple(list(x)) if type(x) is tuple else x) for x in nodes)
        for u, v in pairs[:20]:
            assert G.has_edge(v, u)
        assert ops(G) == ["grid_nd_bulk"] and evidence(G, "grid_nd_bulk") == [str(len(nodes))]


def test_grid_nd_three_dimensions_match_product_names():
    G = _qvx.grid_graph_native([2, 3, 4], [False, True, False])
    assert list(G) == [(c, b, a) for c in range(4) for b in range(3) for a in range(2)]
    want = set()
    for c in range(4):
        for b in range(3):
            for a in range(2):
                if a + 1 < 2:
                    want.add(frozenset(((c, b, a), (c, b, a + 1))))
                want.add(frozenset(((c, b, a), (c, (b + 1) % 3, a))))
                if c + 1 < 4:
                    want.add(frozenset(((c, b, a), (c + 1, b, a))))
    assert edge_set(G) == want


@pytest.mark.parametrize("dims, flags, exc, text", [
    ([2, 3], [True], ValueError,
     "operation `grid_nd` failed closed: periodic flag count 1 does not match dimension count 2"),
    ([2**32, 2**32], [False, False], ValueError,
     "operation `grid_nd` failed closed: node count overflow during cartesian product"),
    ("ab", [], TypeError, "dimensions"),
    ([2], "a", TypeError, "periodic"),
    ([-1], [False], OverflowError, ""),
    ([2], [1], TypeError, "periodic"),
])
def test_grid_nd_refusals(dims, flags, exc, text):
    with pytest.raises(exc) as e:
        _qvx.grid_graph_native(dims, flags)
    assert text in str(e.value)
    if exc is ValueError:
        assert str(e.value) == text


# ---- lattices ----

# (60, 140) and (90, 95): a first edge batch large enough for the bulk edge index.
@pytest.mark.parametrize("m, n", [(0, 0), (0, 1), (1, 0), (1, 1), (2, 3), (3, 2), (4, 5), (60, 140), (90, 95)])
def test_hexagonal_lattice_matches_construction(m, n):
    G = _qvx.hexagonal_lattice_graph_simple(m, n)
    rows = hexagonal_oracle(m, n)
    same_rows(G, rows)
    if m or n:
        assert len(G) == (2 * m + 2) * (n + 1) - 2
    assert all(not d for _, d in G.nodes(data=True))


@pytest.mark.parametrize("m, n", [(0, 0), (0, 2), (1, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 1), (140, 240), (141, 241)])
def test_triangular_lattice_matches_construction(m, n):
    G = _qvx.triangular_lattice_graph_simple(m, n)
    same_rows(G, triangular_oracle(m, n))


def test_lattice_small_cases():
    H = _qvx.hexagonal_lattice_graph_simple(1, 1)
    assert list(H) == [(0, 0), (0, 1), (0, 2), (1, 0), (1, 1), (1, 2)] and H.number_of_edges() == 6
    assert len(_qvx.hexagonal_lattice_graph_simple(0, 0)) == 0
    T = _qvx.triangular_lattice_graph_simple(1, 1)
    assert list(T) == [(0, 0), (1, 0), (0, 1)]
    assert list(_qvx.triangular_lattice_graph_simple(0, 2).edges()) == [((0, 0), (1, 0))]


def hex_pos(i, j):
    return ((j % 2) * ((i % 2) - 0.5) + (i // 2 + (i + 0.5)), j * 0.8660254037844386)


def tri_pos(i, j):
    return ((j % 2) * 0.5 + i, j * 0.8660254037844386)


@pytest.mark.parametrize("build, pos", [
    (_qvx.hexagonal_lattice_graph_simple, hex_pos),
    (_qvx.triangular_lattice_graph_simple, tri_pos),
])
def test_lattice_positions(build, pos):
    G = build(3, 4, with_positions=True)
    for u, d in G.nodes(data=True):
        assert d == {"pos": pos(*u)} and all(type(c) is float for c in d["pos"])
    assert all(not d for _, d in build(3, 4, False).nodes(data=True))


def test_lattice_position_values():
    H = _qvx.hexagonal_lattice_graph_simple(1, 1, with_positions=True)
    assert H.nodes[(1, 1)]["pos"] == (2.0, 0.8660254037844386)
    assert H.nodes[(0, 1)]["pos"] == (0.0, 0.8660254037844386)
    T = _qvx.triangular_lattice_graph_simple(1, 1, with_positions=True)
    assert T.nodes[(0, 1)]["pos"] == (0.5, 0.8660254037844386)
    # the mirror dict is the node's live attribute dict
    T.nodes[(0, 1)]["colour"] = "red"
    assert T.nodes[(0, 1)] == {"pos": (0.5, 0.8660254037844386), "colour": "red"}


def test_lattice_records_one_per_edge_batch():
    assert ops(_qvx.hexagonal_lattice_graph_simple(1, 1)) == ["extend_edges_unrecorded"] * 2
    assert ops(_qvx.triangular_lattice_graph_simple(2, 2)) == ["extend_edges_unrecorded"] * 4
    # m = 0: only the first of the four batches has edges
    assert ops(_qvx.triangular_lattice_graph_simple(0, 2)) == ["extend_edges_unrecorded"]


@pytest.mark.parametrize("build", [_qvx.hexagonal_lattice_graph_simple, _qvx.triangular_lattice_graph_simple])
def test_lattice_impossible_sizes_are_refused(build):
    with pytest.raises(ValueError, match="node count overflow"):
        build(2**63, 2**63)
    with pytest.raises(MemoryError):
        build(2**30, 2**30)


# ---- kneser_graph_native ----

@pytest.mark.parametrize("n, k", [(4, 1), (5, 2), (3, 2), (6, 2), (7, 3), (6, 3)])
def test_kneser_matches_subsets(n, k):
    G = _qvx.kneser_graph_native(n, k)
    subsets = list(combinations(range(n), k))
    assert sorted(G) == subsets and all(type(u) is tuple for u in G)
    assert edge_set(G) == {frozenset((s, t)) for s, t in combinations(subsets, 2) if not set(s) & set(t)}
    assert ops(G) == []


def test_kneser_node_order_and_small_cases():
    G = _qvx.kneser_graph_native(5, 2)
    assert (len(G), G.number_of_edges()) == (10, 15)
    assert list(G)[:4] == [(0, 1), (2, 3), (2, 4), (3, 4)]
    assert list(_qvx.kneser_graph_native(3, 2)) == [(0, 1), (0, 2), (1, 2)]
    K = _qvx.kneser_graph_native(4, 1)
    assert list(K) == [(0,), (1,), (2,), (3,)] and K.number_of_edges() == 6
    assert K.has_node((2,)) and not K.has_node(2)
    assert len(_qvx.kneser_graph_native(2, 3)) == 0


# ---- caveman_graph_native and full_rary_tree_native ----

def test_caveman_shapes_and_records():
    G = _qvx.caveman_graph_native(2, 3)
    assert list(G) == list(range(6))
    assert list(G.edges()) == [(0, 1), (0, 2), (1, 2), (3, 4), (3, 5), (4, 5)]
    assert ops(G) == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    assert evidence(G, "extend_edges_unrecorded") == ["6"]
    I = _qvx.caveman_graph_native(4, 1)
    assert list(I) == [0, 1, 2, 3] and I.number_of_edges() == 0 and ops(I) == ["extend_nodes_unrecorded"]
    assert ops(_qvx.caveman_graph_native(0, 5)) == []


@pytest.mark.parametrize("l, k, text", [
    (0, 2**40, "edge count overflow for k=1099511627776"),
    (2**33, 2**33, f"node count overflow for l={2**33}, k={2**33}"),
    (2**32, 2**31, f"node count {2**63} exceeds i64"),
    (2**20, 2**32, f"edge count overflow for l={2**20}, k={2**32}"),
])
def test_caveman_overflow_refused(l, k, text):
    with pytest.raises(ValueError) as e:
        _qvx.caveman_graph_native(l, k)
    assert str(e.value) == text


@pytest.mark.parametrize("r, n, edges", [
    (2, 6, [(0, 1), (0, 2), (1, 3), (1, 4), (2, 5)]),
    (3, 5, [(0, 1), (0, 2), (0, 3), (1, 4)]),
    (1, 4, [(0, 1), (1, 2), (2, 3)]),
    (0, 3, []),
    (5, 1, []),
    (2, 0, []),
    (2**64 - 1, 3, [(0, 1), (0, 2)]),
])
def test_full_rary_tree_shapes(r, n, edges):
    G = _qvx.full_rary_tree_native(r, n)
    assert list(G) == list(range(n)) and list(G.edges()) == edges
    want = (["extend_nodes_unrecorded"] if n else []) + (["extend_edges_unrecorded"] if edges else [])
    assert ops(G) == want


def test_full_rary_tree_gates():
    assert len(_qvx.full_rary_tree_native(2, 100001)) == 100001
    with pytest.raises(ValueError) as e:
        _qvx.full_rary_tree_native(2, 2**63)
    assert str(e.value) == f"n {2**63} exceeds i64"
    _qvx.set_thread_compatibility_mode("hardened")
    with pytest.raises(ValueError) as e:
        _qvx.full_rary_tree_native(2, 100001)
    assert "full_rary_tree" in str(e.value) and "n=100001 exceeds max_allowed=100000" in str(e.value)
    with pytest.raises(ValueError, match="max_allowed"):  # the mode gate comes first
        _qvx.full_rary_tree_native(2, 2**63)
    assert len(_qvx.full_rary_tree_native(2, 100000)) == 100000


# ---- circular_ladder_graph_native ----

@pytest.mark.parametrize("n, edges", [
    (2, [(0, 1), (2, 3), (0, 2), (1, 3)]),
    (3, [(0, 1), (1, 2), (3, 4), (4, 5), (0, 3), (1, 4), (2, 5), (0, 2), (3, 5)]),
])
def test_circular_ladder_edges(n, edges):
    G = _qvx.circular_ladder_graph_native(n)
    assert list(G) == list(range(2 * n))
    assert edge_set(G) == {frozenset(e) for e in edges} and G.number_of_edges() == len(edges)
    # insertion order shows in the rows: node 0 got 1, then its rung, then the closing n-1
    assert list(G.adj[0]) == [1, n] + ([n - 1] if n > 2 else [])
    rationale = [r for r in G.decision_records() if r["operation"] == "circular_ladder_graph"]
    assert len(rationale) == 1 and rationale[0]["action"] == "allow"


@pytest.mark.parametrize("n", [0, 1])
def test_circular_ladder_too_small(n):
    with pytest.raises(ValueError, match="n must be at least 2 for circular_ladder_graph"):
        _qvx.circular_ladder_graph_native(n)


def test_circular_ladder_hardened_gate_clamps():
    _qvx.set_thread_compatibility_mode("hardened")
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        G = _qvx.circular_ladder_graph_native(50001)
    assert len(G) == 100000 and G.number_of_edges() == 150000
    assert any("clamped to 50000" in str(x.message) for x in w)


# ---- argument conversion ----

@pytest.mark.parametrize("call, exc, name", [
    (lambda: _qvx.grid_2d_graph_simple("3", 2), TypeError, "m"),
    (lambda: _qvx.grid_2d_graph_simple(2, 2.0), TypeError, "n"),
    (lambda: _qvx.kneser_graph_native(-1, 1), OverflowError, None),
    (lambda: _qvx.caveman_graph_native(2, None), TypeError, "k"),
    (lambda: _qvx.full_rary_tree_native(2**64, 1), OverflowError, None),
    (lambda: _qvx.hexagonal_lattice_graph_simple(1, 1, with_positions=1), TypeError, "with_positions"),
    (lambda: _qvx.circular_ladder_graph_native(), TypeError, "n"),
])
def test_argument_conversion_errors(call, exc, name):
    with pytest.raises(exc) as e:
        call()
    if name is not None:
        assert name in str(e.value)


def test_index_objects_are_accepted():
    class Idx:
        def __init__(self, v):
            self.v = v

        def __index__(self):
            return self.v

    assert list(_qvx.grid_2d_graph_simple(Idx(1), Idx(2))) == [(0, 0), (0, 1)]
    assert list(_qvx.grid_graph_native((Idx(2),), (False,))) == [0, 1]
