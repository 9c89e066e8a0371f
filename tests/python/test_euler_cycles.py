"""Eulerian tests, circuits and paths, and cycle finding: the answers of small graphs over the four
classes, walks checked against the graph's own edges (every edge once, in its direction, parallel
edges each once), the refusals and their order, node and key objects, and the witness."""

import collections
import random

import pytest
from rodozezu.exception import (NodeNotFound, RodozezUError, RodozezUNoCycle, RodozezUNotImplemented,
                                RodozezUPointlessConcept)

from quorvex import _qvx

cgse = _qvx.cgse
CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
NOT_EULERIAN = "^G is not Eulerian.$"
NO_PATH = "^Graph has no Eulerian paths.$"


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def edge_multiset(g):
    """The graph's edges as a multiset; undirected ones without orientation."""
    if g.is_directed():
        return collections.Counter((u, v) for u, v in g.edges())
    return collections.Counter(frozenset((u, v)) for u, v in g.edges())


def assert_walk_of(g, walk, closed):
    """Consecutive tuples share their middle node and every edge of g is used exactly once."""
    for (_, v), (u, _) in zip(walk, walk[1:]):
        assert v == u
    if closed and walk:
        assert walk[0][0] == walk[-1][1]
    if g.is_directed():
        used = collections.Counter(walk)
    else:
        used = collections.Counter(frozenset(t) for t in walk)
    assert used == edge_multiset(g)


# ---- Eulerian tests ----

TEST_CASES = [
    # (class, edges, nodes, is_eulerian, has_eulerian_path, is_semieulerian)
    ("Graph", [], ["a"], True, True, False),
    ("Graph", [("a", "a")], [], True, True, False),
    ("Graph", [("a", "b"), ("b", "c"), ("c", "a"), ("a", "a")], [], True, True, False),
    ("Graph", [], ["a", "b"], False, False, False),
    ("Graph", [("a", "b"), ("b", "c")], [], False, True, True),
    ("Graph", [("h", "a"), ("h", "b"), ("h", "c")], [], False, False, False),
    ("DiGraph", [], ["a", "b"], False, False, False),
    ("DiGraph", [("a", "b")], [], False, True, True),
    ("DiGraph", [("a", "b"), ("c", "b")], [], False, False, False),
    ("DiGraph", [("a", "b"), ("b", "a")], ["c"], False, False, False),
    ("MultiGraph", [("a", "b")] * 2, [], True, True, False),
    ("MultiGraph", [("a", "b")] * 3, [], False, True, True),
    ("MultiGraph", [("a", "b")], ["c"], False, False, False),
    ("MultiDiGraph", [("a", "b")] * 2 + [("b", "a")] * 2, [], True, None, None),
    ("MultiDiGraph", [("a", "b")] * 2 + [("b", "a")], [], False, None, None),
]


@pytest.mark.parametrize("cls,edges,nodes,eulerian,path,semi", TEST_CASES)
def test_eulerian_tests(cls, edges, nodes, eulerian, path, semi):
    g = build(cls, edges, nodes)
    assert _qvx.is_eulerian(g) is eulerian
    if cls == "MultiDiGraph":
        for f in (_qvx.has_eulerian_path, _qvx.is_semieulerian):
            with pytest.raises(RodozezUNotImplemented, match="^not implemented for multidigraph type$"):
                f(g)
    else:
        assert _qvx.has_eulerian_path(g) is path
        assert _qvx.is_semieulerian(g=g) is semi


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("f", ["is_eulerian", "has_eulerian_path", "is_semieulerian", "eulerian_circuit",
                               "eulerian_path"])
def test_null_graph_is_refused_first(cls, f):
    with pytest.raises(RodozezUPointlessConcept, match="^Connectivity is undefined for the null graph.$"):
        getattr(_qvx, f)(build(cls, []))


def test_multigraph_path_test_reads_the_python_degree():
    class Odd(_qvx.MultiGraph):
        @property
        def degree(self):
            return {n: 1 for n in self.nodes()}  # four odd nodes as the subclass reports them

    g = Odd()
    g.add_edges_from([("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")])
    assert _qvx.is_eulerian(g) is True
    assert _qvx.has_eulerian_path(g) is False

    class Broken(_qvx.MultiGraph):
        @property
        def degree(self):
            raise KeyError("degree")

    b = Broken()
    b.add_edge("a", "b")
    with pytest.raises(KeyError):
        _qvx.has_eulerian_path(b)


def test_arguments():
    with pytest.raises(TypeError):
        _qvx.is_eulerian(42)
    with pytest.raises(TypeError):
        _qvx.eulerian_circuit()
    with pytest.raises(TypeError):
        _qvx.find_cycle(build("Graph", []), 1)


# ---- circuits ----

def test_circuit_orders_and_source():
    g = build("Graph", [("a", "b"), ("b", "c"), ("a", "c")])
    assert _qvx.eulerian_circuit(g) == [("a", "c"), ("c", "b"), ("b", "a")]
    assert _qvx.eulerian_circuit(g, source=None) == _qvx.eulerian_circuit(g)
    assert _qvx.eulerian_circuit(g, "b") == [("b", "c"), ("c", "a"), ("a", "b")]
    assert _qvx.eulerian_circuit(build("Graph", [("a", "a")])) == [("a", "a")]
    for cls in CLASSES:
        assert _qvx.eulerian_circuit(build(cls, [], ["a"])) == []


@pytest.mark.parametrize("cls,edges,nodes", [
    ("Graph", [("a", "b"), ("b", "c"), ("c", "a"), ("x", "y"), ("y", "z"), ("z", "x")], []),
    ("Graph", [("a", "b")], []),
    ("Graph", [], ["a", "b"]),
    ("DiGraph", [("a", "b"), ("a", "c"), ("b", "c")], []),  # acyclic: no walk along the directions
    ("DiGraph", [("a", "b"), ("b", "a"), ("c", "d"), ("d", "c")], []),
    ("MultiGraph", [("a", "b")] * 3, []),
    ("MultiDiGraph", [("a", "b")] * 2 + [("b", "a")], []),
])
def test_circuit_refusals(cls, edges, nodes):
    with pytest.raises(RodozezUError, match=NOT_EULERIAN):
        _qvx.eulerian_circuit(build(cls, edges, nodes))


def test_circuit_source_checked_before_the_test():
    with pytest.raises(NodeNotFound, match="^Source x is not in G$"):
        _qvx.eulerian_circuit(build("Graph", [("a", "b")]), source="x")
    with pytest.raises(NodeNotFound, match="^Source 7 is not in G$"):
        _qvx.eulerian_path(build("DiGraph", [("a", "b"), ("c", "b")]), source=7)


@pytest.fixture
def directed_triangle():
    return build("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")])


def test_circuit_follows_edge_directions(directed_triangle):
    assert _qvx.eulerian_circuit(directed_triangle) == [("a", "b"), ("b", "c"), ("c", "a")]
    assert _qvx.eulerian_circuit(directed_triangle, "b") == [("b", "c"), ("c", "a"), ("a", "b")]
    two = build("DiGraph", [("u", "v"), ("v", "u")])
    assert _qvx.eulerian_circuit(two) == [("u", "v"), ("v", "u")]


@pytest.fixture
def parallel_pair():
    return build("MultiGraph", [("a", "b")] * 2)


def test_circuit_walks_parallel_edges(parallel_pair):
    assert _qvx.is_eulerian(parallel_pair)
    assert _qvx.eulerian_circuit(parallel_pair) == [("a", "b"), ("b", "a")]
    md = build("MultiDiGraph", [("a", "b")] * 2 + [("b", "a")] * 2)
    assert _qvx.eulerian_circuit(md) == [("a", "b"), ("b", "a"), ("a", "b"), ("b", "a")]


def random_eulerian(cls, rng, n=12):
    """Closed random walks glued at node 0: every degree even / balanced, connected."""
    g = build(cls, [], range(n))
    for _ in range(4):
        walk = [0] + [rng.randrange(n) for _ in range(rng.randrange(2, 9))] + [0]
        steps = list(zip(walk, walk[1:]))
        if not g.is_multigraph():
            # A simple graph takes a closed walk only when none of its edges is there already.
            keys = [(u, v) if g.is_directed() else frozenset((u, v)) for u, v in steps]
            if len(set(keys)) < len(keys) or any(g.has_edge(u, v) for u, v in steps):
                continue
        g.add_edges_from(steps)
    g.remove_nodes_from([x for x in list(g.nodes()) if g.degree(x) == 0])
    return g


@pytest.mark.parametrize("cls", CLASSES)
def test_circuits_use_every_edge_once(cls):
    rng = random.Random(95)
    checked = 0
    for _ in range(60):
        g = random_eulerian(cls, rng)
        if len(g) == 0:
            continue
        if not _qvx.is_eulerian(g):
            with pytest.raises(RodozezUError, match=NOT_EULERIAN):
                _qvx.eulerian_circuit(g)
            continue
        checked += 1
        source = rng.choice(list(g.nodes()))
        walk = _qvx.eulerian_circuit(g, source)
        assert walk[0][0] == source
        assert_walk_of(g, walk, closed=True)
    assert checked > 10


def test_circuit_witness():
    g = build("Graph", [("a", "b"), ("b", "c"), ("a", "c")], ["d"])
    g.remove_node("d")
    walk, ws = cgse.collect_witnesses(lambda: _qvx.eulerian_circuit(g))
    assert [(w.n, w.m, w.observed_count, w.dominant_term) for w in ws] == [(3, 3, 3, "m")]
    _, again = cgse.collect_witnesses(lambda: _qvx.eulerian_circuit(g, "b"))
    assert again[0].decision_path_hash != ws[0].decision_path_hash
    _, refused = cgse.collect_witnesses(lambda: pytest.raises(RodozezUError, _qvx.eulerian_circuit,
                                                              build("Graph", [("a", "b")])))
    assert [(w.n, w.m, w.observed_count) for w in refused] == [(2, 1, 0)]
    _, multi = cgse.collect_witnesses(lambda: _qvx.eulerian_circuit(build("MultiGraph", [("a", "b")] * 4)))
    assert [(w.n, w.m, w.observed_count) for w in multi] == [(2, 4, 4)]


# ---- paths ----

def test_path_orders():
    p = build("Graph", [("a", "b"), ("b", "c")])
    assert _qvx.eulerian_path(p) == [("a", "b"), ("b", "c")]
    assert _qvx.eulerian_path(p, source="c") == [("c", "b"), ("b", "a")]
    d = build("DiGraph", [("a", "b"), ("b", "c")])
    assert _qvx.eulerian_path(d) == [("a", "b"), ("b", "c")]
    assert _qvx.eulerian_path(d, "a") == [("a", "b"), ("b", "c")]
    t = build("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")])
    assert _qvx.eulerian_path(t) == [("a", "b"), ("b", "c"), ("c", "a")]
    assert _qvx.eulerian_path(t, "b") == [("b", "c"), ("c", "a"), ("a", "b")]
    for cls in ("Graph", "DiGraph"):
        assert _qvx.eulerian_path(build(cls, [("a", "a")])) == [("a", "a")]
    for cls in ("Graph", "DiGraph", "MultiGraph"):
        assert _qvx.eulerian_path(build(cls, [], ["a"])) == []


@pytest.mark.parametrize("cls,edges,nodes,source", [
    ("Graph", [("a", "b"), ("b", "c")], [], "b"),
    ("Graph", [], ["a", "b"], None),
    ("Graph", [("h", "a"), ("h", "b"), ("h", "c")], [], None),
    ("DiGraph", [("a", "b"), ("b", "c")], [], "b"),
    ("DiGraph", [("a", "b"), ("b", "c")], [], "c"),
    ("DiGraph", [("a", "b"), ("c", "b")], [], None),
    ("DiGraph", [], ["a", "b"], None),
    ("MultiGraph", [("a", "b")] * 2 + [("b", "c")], [], "a"),
    ("MultiGraph", [("a", "b")], ["c"], None),
])
def test_path_refusals(cls, edges, nodes, source):
    with pytest.raises(RodozezUError, match=NO_PATH):
        _qvx.eulerian_path(build(cls, edges, nodes), source)


def test_path_refusal_order():
    md = build("MultiDiGraph", [("a", "b"), ("b", "a")])
    with pytest.raises(NodeNotFound, match="^Source x is not in G$"):
        _qvx.eulerian_path(md, "x")
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        _qvx.eulerian_path(md)


@pytest.fixture
def triple_pair():
    return build("MultiGraph", [("a", "b")] * 3)


def test_path_walks_parallel_edges(triple_pair):
    assert _qvx.has_eulerian_path(triple_pair)
    assert _qvx.eulerian_path(triple_pair) == [("a", "b"), ("b", "a"), ("a", "b")]
    assert _qvx.eulerian_path(triple_pair, "b") == [("b", "a"), ("a", "b"), ("b", "a")]
    assert _qvx.eulerian_path(build("MultiGraph", [("a", "b")] * 2)) == [("a", "b"), ("b", "a")]


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph"])
def test_paths_use_every_edge_once(cls):
    rng = random.Random(113)
    for _ in range(60):
        g = random_eulerian(cls, rng)
        if len(g) < 2:
            continue
        u, v = rng.sample(list(g.nodes()), 2)
        if not g.is_multigraph() and g.has_edge(u, v):
            continue
        g.add_edge(u, v)  # makes u and v the two odd ends (or unbalances them)
        walk = _qvx.eulerian_path(g)
        if g.is_directed():
            assert (walk[0][0], walk[-1][1]) == (u, v)
        else:
            assert {walk[0][0], walk[-1][1]} == {u, v}
        assert_walk_of(g, walk, closed=False)


# ---- cycle finding ----

@pytest.fixture
def added_out_of_order():
    return build("Graph", [("c", "a"), ("a", "b"), ("b", "c")], ["a", "b", "c"])


def test_find_cycle_orders(added_out_of_order):
    assert _qvx.find_cycle(added_out_of_order) == [("a", "b"), ("b", "c"), ("c", "a")]
    assert _qvx.find_cycle_simple(added_out_of_order) == [("a", "c"), ("c", "b"), ("b", "a")]
    tail = build("Graph", [("r", "x"), ("x", "y"), ("y", "z"), ("z", "x")])
    assert _qvx.find_cycle(tail) == [("x", "y"), ("y", "z"), ("z", "x")]
    assert _qvx.find_cycle_simple(tail) == [("x", "y"), ("y", "z"), ("z", "x")]
    d = build("DiGraph", [("a", "b"), ("b", "c"), ("c", "a"), ("a", "c")])
    assert _qvx.find_cycle(d) == [("a", "b"), ("b", "c"), ("c", "a")]
    assert _qvx.find_cycle_simple(build("DiGraph", [("a", "b"), ("a", "c"), ("c", "a")])) == [("a", "c"), ("c", "a")]
    for f in (_qvx.find_cycle, _qvx.find_cycle_simple):
        assert f(build("DiGraph", [("u", "v"), ("v", "u")])) == [("u", "v"), ("v", "u")]
        assert f(build("Graph", [("v", "v"), ("v", "w")])) == [("v", "v")]
        assert f(build("MultiDiGraph", [("u", "v"), ("v", "u"), ("u", "v")])) == [("u", "v"), ("v", "u")]
    assert _qvx.find_cycle(build("Graph", [(1, 2), (2, 3), (3, 1)]))[0] == (1, 2)


@pytest.mark.parametrize("cls,edges,nodes", [
    ("Graph", [], []),
    ("Graph", [("u", "v")], []),
    ("DiGraph", [("a", "b"), ("c", "b")], []),
    ("DiGraph", [("b", "a")], ["a", "b"]),
    ("MultiDiGraph", [("u", "v"), ("u", "v")], []),
    ("MultiGraph", [("u", "v"), ("v", "w")], []),
])
def test_no_cycle(cls, edges, nodes):
    g = build(cls, edges, nodes)
    with pytest.raises(RodozezUNoCycle, match="^No cycle found.$"):
        _qvx.find_cycle(g)
    assert _qvx.find_cycle_simple(g) is None
    assert _qvx.find_cycle_multigraph_simple(g) is None


@pytest.fixture
def parallel_uv():
    return build("MultiGraph", [("w", "x"), ("x", "u"), ("u", "v"), ("v", "u")])


def test_find_cycle_sees_parallel_edges(parallel_uv):
    assert _qvx.find_cycle(parallel_uv) == [("u", "v"), ("v", "u")]
    # The simple fast path searches the collapse and hands the case back.
    assert _qvx.find_cycle_simple(parallel_uv) is None
    # A cycle of the collapse comes first.
    g = build("MultiGraph", [("a", "b"), ("a", "b"), ("c", "d"), ("d", "e"), ("e", "c")])
    assert _qvx.find_cycle(g) == [("c", "d"), ("d", "e"), ("e", "c")]
    # The first pair in canonical edge order: from the endpoint earlier in node order.
    g = build("MultiGraph", [("q", "p"), ("q", "p"), ("a", "b"), ("b", "a")], ["p", "q", "a", "b"])
    assert _qvx.find_cycle(g) == [("p", "q"), ("q", "p")]


def test_find_cycle_multigraph_simple():
    g = build("MultiGraph", [("u", "v"), ("u", "v")])
    assert _qvx.find_cycle_multigraph_simple(g) == [("u", "v", 0), ("v", "u", 1)]
    k1, k2 = ("key", 1), ("key", 2)
    s = _qvx.MultiGraph()
    s.add_edge("u", "v", key=k1)
    s.add_edge("u", "v", key=k2)
    got = _qvx.find_cycle_multigraph_simple(s)
    assert got == [("u", "v", k1), ("v", "u", k2)]
    assert got[0][2] is k1 and got[1][2] is k2
    loop = _qvx.MultiGraph()
    loop.add_edge("v", "v", key="self")
    assert _qvx.find_cycle_multigraph_simple(loop) == [("v", "v", "self")]
    md = build("MultiDiGraph", [("u", "v"), ("v", "u")])
    assert _qvx.find_cycle_multigraph_simple(md) == [("u", "v", 0), ("v", "u", 0)]
    tri = build("MultiGraph", [("c", "a"), ("a", "b"), ("b", "c")], ["a", "b", "c"])
    assert _qvx.find_cycle_multigraph_simple(tri) == [("a", "c", 0), ("c", "b", 0), ("b", "a", 0)]
    for cls in ("Graph", "DiGraph"):
        assert _qvx.find_cycle_multigraph_simple(build(cls, [("a", "b"), ("b", "a"), ("a", "a")])) is None


def simple_cycle_ok(g, cycle, keyed):
    assert cycle
    for a, b in zip(cycle, cycle[1:] + cycle[:1]):
        assert a[1] == b[0]
    for e in cycle:
        if keyed:
            assert g.has_edge(e[0], e[1], e[2])
        else:
            assert g.has_edge(e[0], e[1])
    if keyed and not g.is_directed():
        assert len({(frozenset(e[:2]), e[2]) for e in cycle}) == len(cycle)


def has_cycle(g):
    """Reference answer: an undirected graph has a cycle unless it is a forest; a directed one unless
    it has a topological order (Kahn)."""
    if not g.is_directed():
        m = g.number_of_edges()
        comps = 0
        seen = set()
        for s in g.nodes():
            if s in seen:
                continue
            comps += 1
            stack = [s]
            seen.add(s)
            while stack:
                x = stack.pop()
                for y in g.neighbors(x):
                    if y not in seen:
                        seen.add(y)
                        stack.append(y)
        return m > len(g) - comps
    indeg = {v: 0 for v in g.nodes()}
    succ = collections.defaultdict(list)
    for u, v in g.edges():
        indeg[v] += 1
        succ[u].append(v)
    queue = [v for v, d in indeg.items() if d == 0]
    done = 0
    while queue:
        x = queue.pop()
        done += 1
        for y in succ[x]:
            indeg[y] -= 1
            if indeg[y] == 0:
                queue.append(y)
    return done < len(g)


@pytest.mark.parametrize("cls", CLASSES)
def test_cycles_against_a_reference(cls):
    rng = random.Random(116)
    for _ in range(80):
        n = rng.randrange(1, 9)
        g = build(cls, [(rng.randrange(n), rng.randrange(n)) for _ in range(rng.randrange(0, n + 2))], range(n))
        expected = has_cycle(g)
        try:
            found = _qvx.find_cycle(g)
        except RodozezUNoCycle:
            found = None
        assert (found is not None) == expected
        if found:
            simple_cycle_ok(g, found, keyed=False)
        simple = _qvx.find_cycle_simple(g)
        if simple is not None:
            simple_cycle_ok(g, simple, keyed=False)
        if g.is_multigraph():
            keyed = _qvx.find_cycle_multigraph_simple(g)
            assert (keyed is not None) == expected
            if keyed:
                simple_cycle_ok(g, keyed, keyed=True)
        else:
            assert (simple is not None) == expected


def test_results_hold_the_users_objects():
    a, b = (1, "x"), 2
    g = build("Graph", [(a, b), (b, 3), (3, a)])
    cycle = _qvx.find_cycle(g)
    assert cycle[0][0] is a
    circuit = _qvx.eulerian_circuit(g)
    assert any(u is a for u, _ in circuit) and all(type(v) in (int, tuple) for _, v in circuit)
