"""simple_cycles, girth, cycle_basis and minimum_cycle_basis: the fixed orders of small graphs, random
graphs against plain Python references, the refusals and their order, weights, attribute sync, node
identity and hostile node objects."""

import itertools
import math
import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

CONTRADICTORY = ("Contradictory paths found:", "negative weights?")


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


# ---- simple_cycles ----

@pytest.mark.parametrize("name, nodes, edges, expected", [
    ("DiGraph", (), (), []),
    ("DiGraph", "abc", (), []),
    ("DiGraph", "a", [("a", "a")], [["a"]]),
    ("DiGraph", "ab", [("a", "a"), ("a", "b"), ("b", "a")], [["a"], ["a", "b"]]),
    ("DiGraph", "abc", [("a", "b"), ("b", "c"), ("c", "a"), ("b", "a")], [["a", "b"], ["a", "b", "c"]]),
    ("DiGraph", "ab", [("a", "b"), ("b", "a")], [["a", "b"]]),
    ("DiGraph", "ba", [("a", "b"), ("b", "a")], [["b", "a"]]),
    ("DiGraph", [10, 2], [(10, 10), (2, 2)], [[10], [2]]),
    ("DiGraph", [2, 10], [(10, 10), (2, 2)], [[10], [2]]),
    ("MultiDiGraph", "ab", [("a", "b"), ("a", "b"), ("b", "a")], [["a", "b"]]),
])
def test_simple_cycles_fixed_orders(name, nodes, edges, expected):
    assert _qvx.simple_cycles(build(name, edges, nodes)) == expected


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_simple_cycles_refuses_undirected_graphs(name):
    with pytest.raises(RodozezUError, match=r"^simple_cycles is not defined for undirected graphs\. "
                                            r"Use cycle_basis instead\.$"):
        _qvx.simple_cycles(build(name, ()))


def reference_circuits(nodes, edges):
    """Every elementary circuit as a tuple starting at its earliest node, by plain path search."""
    succ = {v: set() for v in nodes}
    for u, v in edges:
        succ[u].add(v)
    rank = {v: i for i, v in enumerate(nodes)}
    found = set()

    def walk(start, path):
        for w in succ[path[-1]]:
            if w == start:
                found.add(tuple(path))
            elif rank[w] > rank[start] and w not in path:
                walk(start, path + [w])

    for s in nodes:
        walk(s, [s])
    return found


@pytest.mark.parametrize("seed", range(6))
def test_simple_cycles_matches_every_circuit(seed):
    rng = random.Random(seed)
    nodes = rng.sample(range(100), 7)
    edges = [(rng.choice(nodes), rng.choice(nodes)) for _ in range(16)]
    g = build("DiGraph", edges, nodes)
    got = _qvx.simple_cycles(g)
    assert len(got) == len(set(map(tuple, got)))
    assert set(map(tuple, got)) == reference_circuits(nodes, edges)


def test_simple_cycles_returns_the_graphs_own_node_objects():
    a, b = ("a", 1), ("b", 2)
    g = build("DiGraph", [(a, b), (b, a)])
    (cycle,) = _qvx.simple_cycles(g)
    assert cycle[0] is a and cycle[1] is b


# ---- girth ----

def five_cycle():
    return [(i, (i + 1) % 5) for i in range(5)]


@pytest.mark.parametrize("nodes, edges, expected", [
    ((), (), None),
    ([0], (), None),
    ((), [(0, 1), (1, 2), (1, 3), (4, 5)], None),
    ((), [(0, 1), (1, 2), (2, 0)], 3),
    ((), [(0, 1), (1, 2), (2, 3), (3, 0)], 4),
    ((), five_cycle(), 5),
    ((), five_cycle() + [(0, 2)], 3),
    ((), five_cycle() + [(10, 11), (11, 12), (12, 10)], 3),
    ((), five_cycle() + [(3, 3)], 1),
    ((), [(0, 1), (1, 1)], 1),
])
def test_girth(nodes, edges, expected):
    assert _qvx.girth(build("Graph", edges, nodes)) == expected


@pytest.mark.parametrize("name, message", [
    ("DiGraph", "not implemented for directed type"),
    ("MultiDiGraph", "not implemented for directed type"),
    ("MultiGraph", "not implemented for multigraph type"),
])
def test_girth_refusals(name, message):
    with pytest.raises(RodozezUNotImplemented, match=f"^{message}$"):
        _qvx.girth(build(name, ()))


def reference_girth(n, edges):
    best = None
    for a, b in edges:
        if a == b:
            return 1
        rest = [e for e in edges if e != (a, b)]
        dist, frontier = {a: 0}, [a]
        while frontier:
            nxt = []
            for x in frontier:
                for u, v in rest:
                    for p, q in ((u, v), (v, u)):
                        if p == x and q not in dist:
                            dist[q] = dist[x] + 1
                            nxt.append(q)
            frontier = nxt
        if b in dist and (best is None or dist[b] + 1 < best):
            best = dist[b] + 1
    return best


@pytest.mark.parametrize("seed", range(8))
def test_girth_matches_a_reference(seed):
    rng = random.Random(seed)
    edges = sorted({tuple(sorted((rng.randrange(10), rng.randrange(10)))) for _ in range(12)})
    edges = [e for e in edges if e[0] != e[1] or rng.random() < 0.2]
    g = build("Graph", edges, range(10))
    assert _qvx.girth(g) == reference_girth(10, edges)


# ---- cycle_basis ----

SQUARE_WITH_TRIANGLE = [(0, 1), (1, 2), (2, 0), (2, 3), (3, 0)]


@pytest.mark.parametrize("name, edges, kwargs, expected", [
    ("Graph", (), {}, []),
    ("Graph", [(0, 1), (1, 2), (1, 3)], {}, []),
    ("Graph", SQUARE_WITH_TRIANGLE, {}, [[2, 0, 3], [2, 1, 0]]),
    ("Graph", SQUARE_WITH_TRIANGLE, {"root": 0}, [[2, 3, 0], [1, 2, 0]]),
    ("Graph", SQUARE_WITH_TRIANGLE, {"root": None}, [[2, 0, 3], [2, 1, 0]]),
    ("Graph", SQUARE_WITH_TRIANGLE, {"root": "absent"}, [[2, 0, 3], [2, 1, 0]]),
    ("Graph", [(0, 0), (0, 1)], {}, [[0]]),
    ("Graph", [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3)], {}, [[4, 3, 5], [1, 0, 2]]),
])
def test_cycle_basis_fixed_orders(name, edges, kwargs, expected):
    assert _qvx.cycle_basis(build(name, edges, range(4) if edges else ()), **kwargs) == expected


@pytest.mark.parametrize("edges", [
    # Parallel edges are cycles a node-list basis cannot name apart: three edges 0-1 hold two
    # independent cycles, both the list [0, 1].
    [(0, 1), (0, 1)],
    [(0, 1), (0, 1), (0, 1)],
    SQUARE_WITH_TRIANGLE + [(0, 1)],
    [(0, 1), (1, 2)],
    [],
])
def test_cycle_basis_refuses_multigraphs(edges):
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        _qvx.cycle_basis(build("MultiGraph", edges), root=0)


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_cycle_basis_refuses_directed_graphs_even_when_empty(name):
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
        _qvx.cycle_basis(build(name, ()), root=[])


def test_cycle_basis_unhashable_root_is_refused():
    with pytest.raises(TypeError):
        _qvx.cycle_basis(build("Graph", SQUARE_WITH_TRIANGLE), root=[])


def test_cycle_basis_returns_the_graphs_own_node_objects():
    a, b, c = (0,), (1,), (2,)
    (cycle,) = _qvx.cycle_basis(build("Graph", [(a, b), (b, c), (c, a)]))
    assert {id(x) for x in cycle} == {id(a), id(b), id(c)}


# ---- minimum_cycle_basis ----

def square_with_diagonal(diagonal=None):
    """Square 0-1-2-3 with the diagonal 0-2; w 1 everywhere, the diagonal's w as given (absent: None)."""
    g = build("Graph", (), range(4))
    for u, v in [(0, 1), (1, 2), (2, 3), (3, 0)]:
        g.add_edge(u, v, w=1)
    if diagonal is None:
        g.add_edge(0, 2)
    else:
        g.add_edge(0, 2, w=diagonal)
    return g


def test_minimum_cycle_basis_triangle_and_empty_graphs():
    assert _qvx.minimum_cycle_basis(build("Graph", [(0, 1), (1, 2), (2, 0)])) == [[1, 2, 0]]
    assert _qvx.minimum_cycle_basis(build("Graph", ())) == []
    assert _qvx.minimum_cycle_basis(build("Graph", [(0, 1), (1, 2)])) == []
    assert _qvx.minimum_cycle_basis(build("Graph", (), range(3))) == []


def test_minimum_cycle_basis_chord_order_follows_the_interpreters_set():
    g = build("Graph", [(0, 1), (1, 2), (2, 3), (3, 0), (0, 2)])
    for u, v in g.edges():
        g[u][v]["w"] = 5 if {u, v} in ({2, 3}, {3, 0}) else 1
    chords = set()
    chords.add((1, 2))
    chords.add((2, 3))
    first = next(iter(chords))
    expected = [[2, 3, 0], [1, 2, 0]] if first == (1, 2) else [[1, 2, 0], [2, 3, 0]]
    assert _qvx.minimum_cycle_basis(g, weight="w") == expected


@pytest.mark.parametrize("diagonal, square_in_basis", [
    (None, False),      # missing: 1.0
    (1, False),
    (True, False),
    (False, False),
    (2.5, True),
    ("2.5", True),
    ("0.5", False),
    (-0.0, False),
])
def test_minimum_cycle_basis_weights(diagonal, square_in_basis):
    # The triangles weigh 2 + d, the square 4: the square joins the basis only when d > 2.
    basis = _qvx.minimum_cycle_basis(square_with_diagonal(diagonal), weight="w")
    assert len(basis) == 2
    assert any(len(c) == 4 for c in basis) == square_in_basis


@pytest.mark.parametrize("value", ["abc", float("nan"), float("inf"), -math.inf, {"a": 1}])
def test_minimum_cycle_basis_refuses_unusable_weights_naming_the_edge(value):
    with pytest.raises(ValueError, match=r"^edge \(0, 2\) has an unusable weight: ") as info:
        _qvx.minimum_cycle_basis(square_with_diagonal(value), weight="w")
    assert str(info.value).endswith(repr(value))


@pytest.mark.parametrize("value", [-1, -1.5, "-1"])
def test_minimum_cycle_basis_refuses_negative_weights(value):
    g = square_with_diagonal()
    g.add_edge(3, 9, w=value)  # on no cycle
    with pytest.raises(ValueError) as info:
        _qvx.minimum_cycle_basis(g, weight="w")
    assert info.value.args == CONTRADICTORY


@pytest.mark.parametrize("first, later, expected", [
    (-1, "abc", CONTRADICTORY),
    ("abc", -1, None),
])
def test_minimum_cycle_basis_first_refused_edge_in_edge_order_decides(first, later, expected):
    g = build("Graph", (), range(3))
    g.add_edge(0, 1, w=first)
    g.add_edge(1, 2, w=later)
    g.add_edge(2, 0, w=1)
    with pytest.raises(ValueError) as info:
        _qvx.minimum_cycle_basis(g, weight="w")
    if expected is None:
        assert str(info.value) == "edge (0, 1) has an unusable weight: 'abc'"
    else:
        assert info.value.args == expected


def test_minimum_cycle_basis_reads_python_side_attribute_edits():
    g = square_with_diagonal(1)
    g[0][2]["w"] = 2.5
    assert any(len(c) == 4 for c in _qvx.minimum_cycle_basis(g, weight="w"))
    g[0][2]["w"] = -1
    with pytest.raises(ValueError) as info:
        _qvx.minimum_cycle_basis(g, weight="w")
    assert info.value.args == CONTRADICTORY


@pytest.mark.parametrize("name, message", [
    ("DiGraph", "not implemented for directed type"),
    ("MultiDiGraph", "not implemented for directed type"),
    ("MultiGraph", "not implemented for multigraph type"),
])
def test_minimum_cycle_basis_refusals(name, message):
    with pytest.raises(RodozezUNotImplemented, match=f"^{message}$"):
        _qvx.minimum_cycle_basis(build(name, [(0, 1)]))


def test_minimum_cycle_basis_weight_argument_is_checked_before_the_graph():
    with pytest.raises(TypeError, match="weight"):
        _qvx.minimum_cycle_basis("not a graph", weight=3)


class Flaky:
    """A node whose hash starts raising once armed."""
    armed = False

    def __init__(self, label):
        self.label = label

    def __hash__(self):
        if Flaky.armed:
            raise RuntimeError("hash refused")
        return hash(self.label)

    def __eq__(self, other):
        return isinstance(other, Flaky) and other.label == self.label

    def __repr__(self):
        return f"Flaky({self.label})"


@pytest.fixture
def flaky_triangle():
    nodes = [Flaky(i) for i in range(3)]
    g = build("Graph", [(nodes[0], nodes[1]), (nodes[1], nodes[2]), (nodes[2], nodes[0])])
    yield g, nodes
    Flaky.armed = False


def test_minimum_cycle_basis_propagates_a_raising_hash_and_changes_nothing(flaky_triangle):
    g, nodes = flaky_triangle
    before = sorted(map(repr, g.edges()))
    Flaky.armed = True
    with pytest.raises(RuntimeError, match="hash refused"):
        _qvx.minimum_cycle_basis(g)
    Flaky.armed = False
    assert sorted(map(repr, g.edges())) == before
    (cycle,) = _qvx.minimum_cycle_basis(g)
    assert {id(x) for x in cycle} == {id(x) for x in nodes}


def reference_minimum_weight(nodes, edges, weights):
    """The lightest basis weight by the matroid greedy over every even subgraph (small graphs)."""
    index = {e: i for i, e in enumerate(edges)}
    even = []
    for k in range(1, len(edges) + 1):
        for subset in itertools.combinations(range(len(edges)), k):
            degree = dict.fromkeys(nodes, 0)
            for i in subset:
                u, v = edges[i]
                degree[u] += 1
                degree[v] += 1
            if all(d % 2 == 0 for d in degree.values()):
                even.append((sum(weights[i] for i in subset), sum(1 << i for i in subset)))
    even.sort()
    basis, total = [], 0
    for w, mask in even:
        for b in basis:
            mask = min(mask, mask ^ b)
        if mask:
            basis.append(mask)
            basis.sort(reverse=True)
            total += w
    return total, len(basis), index


@pytest.mark.parametrize("seed", range(5))
def test_minimum_cycle_basis_is_a_lightest_basis(seed):
    rng = random.Random(seed)
    nodes = list(range(6))
    edges = sorted({tuple(sorted(rng.sample(nodes, 2))) for _ in range(10)})
    weights = [rng.randint(0, 3) for _ in edges]
    g = build("Graph", (), nodes)
    for (u, v), w in zip(edges, weights):
        g.add_edge(u, v, w=w)
    basis = _qvx.minimum_cycle_basis(g, weight="w")
    total, rank, index = reference_minimum_weight(nodes, edges, weights)
    assert len(basis) == rank
    got = 0
    for cycle in basis:
        for x, y in zip(cycle, cycle[1:] + cycle[:1]):
            got += weights[index[tuple(sorted((x, y)))]]
    assert got == total


@pytest.mark.parametrize("kind", ["unit", "whole", "with zeros", "tenths"])
def test_minimum_cycle_basis_is_a_lightest_basis_of_sparse_graphs(kind):
    # Trees with a few chords, pendant nodes and the odd self-loop, nodes inserted in a shuffled
    # order: every cycle is a simple cycle of the graph, the cycles are independent, and their
    # total is the lightest a basis can weigh.
    rng = random.Random(kind)
    for _ in range(75):
        n = rng.randint(4, 9)
        edges = {tuple(sorted((rng.randrange(v), v))) for v in range(1, n)}
        while len(edges) < min(12, n - 1 + rng.randint(1, 4)):
            u, v = rng.sample(range(n), 2)
            edges.add((min(u, v), max(u, v)))
        if rng.random() < 0.2:
            u = rng.randrange(n)
            edges.add((u, u))
        edges = sorted(edges)
        draw = {
            "unit": lambda: 1,
            "whole": lambda: rng.randint(1, 3),
            "with zeros": lambda: rng.randint(0, 2),
            "tenths": lambda: rng.randint(1, 9) / 10,
        }[kind]
        weights = [draw() for _ in edges]
        nodes = list(range(n))
        rng.shuffle(nodes)
        g = build("Graph", (), nodes)
        for (u, v), w in zip(edges, weights):
            g.add_edge(u, v, w=w)
        basis = _qvx.minimum_cycle_basis(g, weight=None if kind == "unit" else "w")
        total, rank, index = reference_minimum_weight(range(n), edges, weights)
        assert len(basis) == rank, edges
        got, masks = 0, []
        for cycle in basis:
            assert len(set(cycle)) == len(cycle), (edges, cycle)
            mask = 0
            for x, y in zip(cycle, cycle[1:] + cycle[:1]):
                i = index[tuple(sorted((x, y)))]
                got += weights[i]
                mask ^= 1 << i
            for b in masks:
                mask = min(mask, mask ^ b)
            assert mask, (edges, basis)
            masks.append(mask)
            masks.sort(reverse=True)
        assert math.isclose(got, total, rel_tol=1e-9, abs_tol=1e-12), (edges, weights, basis)
