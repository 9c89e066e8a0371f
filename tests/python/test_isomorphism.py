"""Isomorphism: the exact test, the three pre-checks and the VF2++ mappings over the four classes:
answers, kind refusals, mapping orders, parallel-edge multiplicities and graphs too deep for a
recursive search or too large for n x n matrices."""

import random
import resource
import sys

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx
from thread_helpers import mutating, run_on_small_stack

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
CHECKS = ["is_isomorphic", "could_be_isomorphic", "fast_could_be_isomorphic", "faster_could_be_isomorphic"]


def build(name, edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


HEXAGON = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 0)]
TWO_TRIANGLES = [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3)]


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
@pytest.mark.parametrize("fn, want", [
    ("is_isomorphic", False),
    ("could_be_isomorphic", False),      # triangle counts differ
    ("fast_could_be_isomorphic", True),
    ("faster_could_be_isomorphic", True),
])
def test_hexagon_against_two_triangles(name, fn, want):
    assert getattr(_qvx, fn)(build(name, HEXAGON), build(name, TWO_TRIANGLES)) is want


def test_hexagon_against_two_triangles_has_no_mapping():
    g1, g2 = build("Graph", HEXAGON), build("Graph", TWO_TRIANGLES)
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) is None
    assert _qvx.vf2pp_all_isomorphisms_rust(g1, g2) == []


@pytest.mark.parametrize("name", CLASSES)
def test_empty_graphs(name):
    g1, g2 = build(name), build(name)
    if name in ("Graph", "MultiGraph"):
        for fn in CHECKS:
            assert getattr(_qvx, fn)(g1, g2) is True
    else:
        assert _qvx.is_isomorphic(g1, g2) is True
        assert _qvx.faster_could_be_isomorphic(g1, g2) is True
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) == {}
    assert _qvx.vf2pp_all_isomorphisms_rust(g1, g2) == [{}]


@pytest.mark.parametrize("fn", CHECKS)
def test_path_against_star(fn):
    path = build("Graph", [(0, 1), (1, 2), (2, 3)])
    star = build("Graph", [(0, 1), (0, 2), (0, 3)])
    assert getattr(_qvx, fn)(path, star) is False


@pytest.mark.parametrize("undirected", ["Graph", "MultiGraph"])
@pytest.mark.parametrize("directed", ["DiGraph", "MultiDiGraph"])
def test_mixed_directedness(undirected, directed):
    u, d = build(undirected, [(0, 1)]), build(directed, [(0, 1)])
    for a, b in ((u, d), (d, u)):
        with pytest.raises(RodozezUError, match=r"^Graphs G1 and G2 are not of the same type\.$"):
            _qvx.is_isomorphic(a, b)
        assert _qvx.faster_could_be_isomorphic(a, b) is True  # counts and total degrees agree
        assert _qvx.vf2pp_isomorphism_rust(a, b) is None
        assert _qvx.vf2pp_all_isomorphisms_rust(a, b) == []
    # Counts differ: the refusal comes before any count.
    with pytest.raises(RodozezUError):
        _qvx.is_isomorphic(u, build(directed, [(0, 1), (1, 2)]))


@pytest.mark.parametrize("fn", ["could_be_isomorphic", "fast_could_be_isomorphic"])
@pytest.mark.parametrize("g1, g2", [
    ("DiGraph", "DiGraph"), ("MultiDiGraph", "MultiDiGraph"), ("Graph", "DiGraph"), ("MultiDiGraph", "MultiGraph"),
])
def test_prechecks_refuse_directed_once_totals_agree(fn, g1, g2):
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
        getattr(_qvx, fn)(build(g1, [(0, 1), (1, 2)]), build(g2, [(1, 0), (2, 1)]))
    # Different node counts, edge counts or total degrees answer False without the refusal.
    assert getattr(_qvx, fn)(build(g1, [(0, 1)]), build(g2, [(0, 1)], nodes=[2])) is False
    assert getattr(_qvx, fn)(build(g1, [(0, 1)]), build(g2, [(0, 1), (1, 2)])) is False
    assert getattr(_qvx, fn)(build(g1, [(0, 1), (1, 2), (2, 3)]), build(g2, [(0, 1), (0, 2), (0, 3)])) is False


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("e1, e2, want", [
    ([(0, 1), (0, 2), (0, 3)], [(1, 0), (2, 0), (3, 0)], False),   # out-star against in-star
    ([(0, 1), (1, 2), (2, 0)], [(0, 2), (2, 1), (1, 0)], True),    # the two directed 3-cycles
    ([(0, 0), (0, 1)], [(1, 0), (0, 0)], False),                   # the loop's node is the target
    ([(0, 0), (0, 1)], [(1, 0), (1, 1)], True),
    ([(0, 1), (1, 0), (1, 2)], [(2, 1), (1, 2), (1, 0)], True),
    ([(0, 1), (1, 0), (1, 2)], [(0, 1), (1, 0), (2, 1)], False),
    ([(0, 1), (2, 1)], [(0, 1), (1, 2)], False),                   # equal out-degrees, in-degrees differ
])
def test_directed_exact(name, e1, e2, want):
    assert _qvx.is_isomorphic(build(name, e1), build(name, e2)) is want
    assert (_qvx.vf2pp_isomorphism_rust(build(name, e1), build(name, e2)) is not None) is want


@pytest.mark.parametrize("e1, e2, want", [
    ([("a", "a"), ("a", "b")], [("x", "y"), ("y", "y")], True),   # the loop nodes are matched
    ([("a", "a"), ("b", "c")], [("x", "y"), ("z", "z")], True),
    ([("a", "a"), ("a", "b"), ("c", "d")], [("x", "y"), ("y", "z"), ("w", "w")], False),
])
def test_self_loops(e1, e2, want):
    assert _qvx.is_isomorphic(build("Graph", e1), build("Graph", e2)) is want
    m = _qvx.vf2pp_isomorphism_rust(build("Graph", e1), build("Graph", e2))
    assert (m is not None) is want
    if want:
        assert m["a"] in {v for v, w in e2 if v == w}


def test_graph_against_multigraph_without_parallel_edges():
    edges = [(0, 1), (1, 2), (2, 0), (2, 3)]
    assert _qvx.is_isomorphic(build("Graph", edges), build("MultiGraph", edges)) is True
    assert _qvx.vf2pp_isomorphism_rust(build("MultiGraph", edges), build("Graph", edges)) == {0: 0, 1: 1, 2: 2, 3: 3}


# ---- mapping orders ----

def test_triangle_mappings_come_in_lexicographic_order():
    g1 = build("Graph", [(0, 1), (1, 2), (2, 0)])
    g2 = build("Graph", [("a", "b"), ("b", "c"), ("c", "a")])
    found = _qvx.vf2pp_all_isomorphisms_rust(g1, g2)
    assert [(m[0], m[1], m[2]) for m in found] == [
        ("a", "b", "c"), ("a", "c", "b"), ("b", "a", "c"), ("b", "c", "a"), ("c", "a", "b"), ("c", "b", "a")]
    assert all(list(m) == [0, 1, 2] for m in found)
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) == {0: "a", 1: "b", 2: "c"}


def test_path_mappings():
    g1 = build("Graph", [(0, 1), (1, 2)])
    g2 = build("Graph", [("a", "b"), ("b", "c")])
    assert _qvx.vf2pp_all_isomorphisms_rust(g1, g2) == [{0: "a", 1: "b", 2: "c"}, {0: "c", 1: "b", 2: "a"}]
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) == {0: "a", 1: "b", 2: "c"}


@pytest.mark.parametrize("e2, nodes2, want", [
    ([("a", "b")], [], {0: "a", 1: "b"}),
    ([("b", "a")], ["a"], {0: "b", 1: "a"}),   # only b has out-degree 1
])
def test_directed_mapping(e2, nodes2, want):
    g1 = build("DiGraph", [(0, 1)])
    assert _qvx.vf2pp_isomorphism_rust(g1, build("DiGraph", e2, nodes2)) == want
    assert _qvx.vf2pp_all_isomorphisms_rust(g1, build("DiGraph", e2, nodes2)) == [want]


def test_mappings_return_the_graphs_own_node_objects():
    a, b = (1, "x"), (2, "y")
    g1 = build("Graph", [(a, b)])
    g2 = build("Graph", [(1.0, 2.5)])
    m = _qvx.vf2pp_isomorphism_rust(g1, g2)
    assert m == {a: 1.0, b: 2.5}
    key = next(iter(m))
    assert key is next(iter(g1.nodes))
    assert type(m[a]) is float


@pytest.mark.parametrize("name", CLASSES)
def test_relabelled_copy(name):
    # A 4 x 5 grid with its nodes inserted in a shuffled order under new names.
    rng = random.Random(104)
    edges = [((i, j), (i + 1, j)) for i in range(3) for j in range(5)] + \
            [((i, j), (i, j + 1)) for i in range(4) for j in range(4)]
    nodes = [(i, j) for i in range(4) for j in range(5)]
    names = {v: f"n{k}" for k, v in enumerate(rng.sample(nodes, len(nodes)))}
    order = rng.sample(nodes, len(nodes))
    g1 = build(name, edges)
    g2 = build(name, [(names[u], names[v]) for u, v in rng.sample(edges, len(edges))], [names[v] for v in order])
    assert _qvx.is_isomorphic(g1, g2) is True
    m = _qvx.vf2pp_isomorphism_rust(g1, g2)
    assert sorted(m.values()) == sorted(names.values())
    assert all(g2.has_edge(m[u], m[v]) for u, v in edges)
    # One edge moved keeps the counts but breaks the structure.
    broken = build(name, edges[1:] + [((0, 0), (3, 4))])
    assert _qvx.is_isomorphic(g1, broken) is False


# ---- parallel edges are matched by number ----

@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("e1, e2, want", [
    ([("a", "b"), ("a", "b"), ("b", "c"), ("c", "d")], [("a", "b"), ("b", "c"), ("b", "c"), ("c", "d")], False),
    # Undirected the double edge may sit at either end; directed its arcs must lead out of the source.
    ([("a", "b"), ("a", "b"), ("b", "c")], [("y", "z"), ("x", "y"), ("y", "z")], (True, False)),
    ([("a", "b"), ("a", "b"), ("b", "c")], [("x", "y"), ("y", "z"), ("x", "y")], True),
    ([("a", "a"), ("a", "a"), ("a", "b")], [("x", "x"), ("x", "y"), ("x", "y")], False),
    ([("a", "a"), ("a", "a"), ("a", "b")], [("y", "x"), ("x", "x"), ("x", "x")], (True, False)),
])
def test_multigraph_multiplicities(name, e1, e2, want):
    if isinstance(want, tuple):
        want = want[name == "MultiDiGraph"]
    g1, g2 = build(name, e1), build(name, e2)
    assert _qvx.is_isomorphic(g1, g2) is want
    assert (_qvx.vf2pp_isomorphism_rust(g1, g2) is not None) is want
    assert (len(_qvx.vf2pp_all_isomorphisms_rust(g1, g2)) > 0) is want


def test_multigraph_mapping_follows_the_parallel_edges():
    g1 = build("MultiGraph", [("a", "b"), ("a", "b"), ("b", "c")])
    g2 = build("MultiGraph", [("x", "y"), ("y", "z"), ("y", "z")])
    assert _qvx.vf2pp_all_isomorphisms_rust(g1, g2) == [{"a": "z", "b": "y", "c": "x"}]


@pytest.mark.parametrize("multi, simple", [("MultiGraph", "Graph"), ("MultiDiGraph", "DiGraph")])
def test_parallel_edges_against_a_simple_graph(multi, simple):
    g1 = build(multi, [("a", "b"), ("a", "b")])
    g2 = build(simple, [("x", "y")])
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) is None
    assert _qvx.vf2pp_all_isomorphisms_rust(g2, g1) == []
    assert _qvx.is_isomorphic(g1, g2) is False


@pytest.mark.parametrize("name, e2, want", [
    ("Graph", [("x", "y"), ("y", "z")], {1: "x", 2: "y", 3: "z"}),
    ("MultiGraph", [("x", "y"), ("y", "z"), ("x", "y")], {1: "x", 2: "y", 3: "z"}),
    ("MultiGraph", [("x", "y"), ("y", "z"), ("y", "z")], {1: "z", 2: "y", 3: "x"}),
    ("MultiDiGraph", [("x", "y"), ("y", "z"), ("x", "y")], {1: "x", 2: "y", 3: "z"}),
    ("MultiDiGraph", [("x", "y"), ("y", "z"), ("y", "z")], None),
])
def test_graphs_with_removed_nodes(name, e2, want):
    # The first node's removal leaves a hole before the others: positions are the live nodes' ranks.
    g1 = build(name, [(9, 1), (1, 2), (2, 3)] + ([(1, 2)] if name.startswith("Multi") else []))
    g1.remove_node(9)
    g2 = build(name, [("w", "x")] + e2)
    g2.remove_node("w")
    assert _qvx.vf2pp_isomorphism_rust(g1, g2) == want
    assert _qvx.is_isomorphic(g1, g2) is (want is not None)


# ---- large graphs ----

def long_path_pair(n):
    g1 = _qvx.Graph()
    g1.add_edges_from((i, i + 1) for i in range(n - 1))
    g2 = _qvx.Graph()
    g2.add_nodes_from(range(2 * n - 1, n - 1, -1))
    g2.add_edges_from((i, i + 1) for i in range(n, 2 * n - 1))
    return g1, g2


def test_long_paths_on_a_small_stack():
    # A search recursing once per node would overflow a 256 KiB stack long before depth 100,000.
    g1, g2 = long_path_pair(100_000)
    got = []
    run_on_small_stack(lambda: got.extend([_qvx.is_isomorphic(g1, g2), _qvx.vf2pp_isomorphism_rust(g1, g2)]),
                       256 * 1024)
    assert got[0] is True and len(got[1]) == 100_000


def test_mutators_from_other_threads_never_crash():
    n = 2000
    g1, g2 = long_path_pair(n)
    with mutating(g1, n) as outcomes:
        for _ in range(5):
            assert _qvx.is_isomorphic(g1, g2) in (True, False)
            m = _qvx.vf2pp_isomorphism_rust(g1, g2)
            assert m is None or len(m) == n
    assert set(outcomes) <= {"ok", "Already borrowed"}


def test_long_paths_in_different_orders():
    n = 100_000
    g1 = _qvx.Graph()
    g1.add_edges_from((i, i + 1) for i in range(n - 1))
    g2 = _qvx.Graph()
    names = [f"v{i}" for i in range(n)]
    g2.add_nodes_from(reversed(names))
    g2.add_edges_from((names[i + 1], names[i]) for i in range(n - 1))
    assert _qvx.is_isomorphic(g1, g2) is True
    m = _qvx.vf2pp_isomorphism_rust(g1, g2)
    assert len(m) == n
    assert m[0] == "v99999" and m[1] == "v99998"
    # Far below the 10^10 bytes of an n x n matrix.
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss < 4 * 1024 * 1024


# ---- arguments ----

@pytest.mark.parametrize("fn", CHECKS + ["vf2pp_isomorphism_rust", "vf2pp_all_isomorphisms_rust"])
def test_arguments(fn):
    f = getattr(_qvx, fn)
    g = build("Graph", [(0, 1)])
    assert f(g1=g, g2=build("Graph", [(5, 6)])) in (True, {0: 5, 1: 6}, [{0: 5, 1: 6}, {0: 6, 1: 5}])
    with pytest.raises(TypeError):
        f(g)
    with pytest.raises(TypeError):
        f(g, g, g)
    with pytest.raises(TypeError):
        f(g, 5)
    with pytest.raises(TypeError):
        f(5, g)


def test_graphs_are_left_unchanged():
    g1 = build("MultiGraph", [(0, 1), (0, 1), (1, 2)])
    g2 = build("MultiGraph", [(5, 6), (6, 7), (6, 7)])
    before = (list(g1.edges(keys=True)), list(g2.edges(keys=True)))
    for fn in CHECKS + ["vf2pp_isomorphism_rust", "vf2pp_all_isomorphisms_rust"]:
        getattr(_qvx, fn)(g1, g2)
    assert (list(g1.edges(keys=True)), list(g2.edges(keys=True))) == before


def test_reference_counts_stay_flat():
    a, b = object(), object()
    g1, g2 = build("Graph", [(a, b)]), build("Graph", [("x", "y")])
    _qvx.vf2pp_all_isomorphisms_rust(g1, g2)
    before = sys.getrefcount(a), sys.getrefcount(g1)
    for _ in range(200):
        _qvx.vf2pp_all_isomorphisms_rust(g1, g2)
        _qvx.vf2pp_isomorphism_rust(g1, g2)
        _qvx.is_isomorphic(g1, g2)
    assert (sys.getrefcount(a), sys.getrefcount(g1)) == before
