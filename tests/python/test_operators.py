"""Graph operators: set operators, line graph, tensor and cartesian products, complement and full
join. Results are new Graph / DiGraph objects whose nodes are the operands' own objects (or tuples
of them)."""

import random

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph


def make(cls, edges=(), nodes=()):
    g = cls()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def ops(g):
    return [r["operation"] for r in g.decision_records()]


def same_records(a, b):
    strip = lambda rs: [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in rs]  # noqa: E731
    return strip(a) == strip(b)


class Shown:
    """A node whose key is its fixed repr text: two of them with the same text are one node."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return isinstance(other, Shown) and other.text == self.text


# ---- set operators ----


@pytest.fixture
def gh():
    g = make(Graph, [(1, 2)])
    h = make(Graph, [(2, 3), (2, 1)], nodes=[2, 3, 1])
    return g, h


@pytest.mark.parametrize(
    "op, nodes, edges",
    [
        ("union", [1, 2, 3], [(1, 2), (2, 3)]),
        ("compose", [2, 3, 1], [(2, 3), (2, 1)]),
        ("difference", [1, 2], []),
        ("intersection", [1, 2], [(1, 2)]),
        ("symmetric_difference", [1, 2, 3], [(2, 3)]),
    ],
)
def test_set_operator_orders(gh, op, nodes, edges):
    g, h = gh
    r = getattr(_qvx, op)(g, h)
    assert type(r) is Graph
    assert list(r) == nodes
    assert list(r.edges) == edges


@pytest.mark.parametrize("op", ["union", "compose", "intersection", "symmetric_difference", "difference"])
def test_set_operators_show_g_objects_first(op):
    g = make(Graph, [(1, "a")])
    h = make(Graph, [(1.0, "b")])
    r = getattr(_qvx, op)(g, h)
    one = [n for n in r if n == 1]
    assert one and type(one[0]) is int
    b = [n for n in r if n == "b"]
    assert op in ("difference", "intersection") or b == ["b"]


def test_set_operator_records_and_attributes():
    g = make(Graph, [(1, 2, {"w": 1})])
    g.nodes[1]["c"] = 3
    g.graph["x"] = 1
    h = make(Graph, [(2, 3, {"w": 2}), (3, 2)])
    r = _qvx.union(g, h)
    assert list(r.edges) == [(1, 2), (2, 3)]
    assert r.graph == {} and all(r.nodes[n] == {} for n in r) and all(d == {} for *_, d in r.edges(data=True))
    recs = r.decision_records()
    assert same_records(recs[: len(g.decision_records())], g.decision_records())
    assert ops(r)[len(g.decision_records()) :] == ["add_node"] * 3 + ["add_edge"] * 2


SET_OPS = ["union", "compose", "difference", "intersection", "symmetric_difference"]


def set_operation(op, g, h):
    """The operation on plain sets: node lists in the order each operator lists them, and edges as
    ordered pairs (arcs) or unordered ones."""
    directed = g.is_directed()
    pair = (lambda u, v: (u, v)) if directed else (lambda u, v: frozenset((u, v)))
    eg, eh = {pair(u, v) for u, v in g.edges()}, {pair(u, v) for u, v in h.edges()}
    gn, hn = list(g), list(h)
    g_then_h = gn + [v for v in hn if v not in set(gn)]
    nodes, edges = {
        "union": (g_then_h, eg | eh),
        "compose": (hn + [v for v in gn if v not in set(hn)], eg | eh),
        "difference": (gn, eg - eh),
        "intersection": ([v for v in gn if v in set(hn)], eg & eh),
        "symmetric_difference": (g_then_h, eg ^ eh),
    }[op]
    return nodes, edges, pair


def random_operand(cls, rng):
    nodes = rng.sample(range(8), rng.randint(0, 8))
    g = cls()
    g.add_nodes_from(nodes)
    for _ in range(rng.randint(0, 14)):
        if len(nodes) > 0:
            g.add_edge(rng.choice(nodes), rng.choice(nodes))
    return g


OPERAND_CLASSES = [(Graph, Graph), (DiGraph, DiGraph)]
MULTIGRAPH_OPERANDS = [
    (Graph, MultiGraph), (MultiGraph, Graph), (MultiGraph, MultiGraph),
    (DiGraph, MultiDiGraph), (MultiDiGraph, DiGraph), (MultiDiGraph, MultiDiGraph),
]


@pytest.mark.parametrize("op", SET_OPS)
@pytest.mark.parametrize("a, b", OPERAND_CLASSES)
def test_set_operators_against_sets(op, a, b):
    rng = random.Random(f"{op} {a.__name__} {b.__name__}")
    for _ in range(40):
        g, h = random_operand(a, rng), random_operand(b, rng)
        # Operands that differ only in arc directions, where reading arcs as edges goes wrong.
        if rng.random() < 0.3 and a.is_directed(a()):
            h = b()
            h.add_nodes_from(g)
            h.add_edges_from((v, u) if rng.random() < 0.5 else (u, v) for u, v in g.edges())
        r = getattr(_qvx, op)(g, h)
        nodes, edges, pair = set_operation(op, g, h)
        assert type(r) is (DiGraph if g.is_directed() else Graph)
        assert list(r) == nodes
        got = [pair(u, v) for u, v in r.edges()]
        assert len(got) == len(set(got)) and set(got) == edges


@pytest.mark.parametrize("op", SET_OPS)
@pytest.mark.parametrize("a, b", [(Graph, DiGraph), (DiGraph, Graph), (MultiDiGraph, MultiGraph), (MultiGraph, DiGraph)])
def test_set_operators_refuse_mixed_kinds(op, a, b):
    with pytest.raises(RodozezUError) as e:
        getattr(_qvx, op)(make(a, [(0, 1)]), make(b, [(1, 0)]))
    assert str(e.value) == f"{op} requires both graphs to be of the same type (both directed or both undirected)"


def test_directed_set_operators_on_arcs():
    g, h = make(DiGraph, [(0, 1), (1, 2)]), make(DiGraph, [(1, 0), (1, 2)])
    assert list(_qvx.intersection(g, h).edges) == [(1, 2)]
    assert list(_qvx.difference(g, h).edges) == [(0, 1)]
    assert list(_qvx.symmetric_difference(g, h).edges) == [(0, 1), (1, 0)]
    assert sorted(_qvx.compose(g, h).edges) == [(0, 1), (1, 0), (1, 2)]
    # g's objects are shown, the records start with g's own.
    g2 = make(DiGraph, [(1.0, 2)])
    r = _qvx.union(make(DiGraph, [(1, 3)]), g2)
    assert [type(v) for v in r] == [int, int, int]
    assert same_records(r.decision_records()[:1], make(DiGraph, [(1, 3)]).decision_records()[:1])


@pytest.mark.parametrize("op", SET_OPS)
@pytest.mark.parametrize("a, b", MULTIGRAPH_OPERANDS)
def test_set_operators_refuse_multigraph_operands(op, a, b):
    # A simple result would keep one edge of each parallel bundle (0-1 twice below).
    g, h = make(a, [(0, 1), (0, 1), (1, 2)]), make(b, [(0, 1), (2, 3)])
    before = (list(g.edges), list(h.edges))
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        getattr(_qvx, op)(g, h)
    assert (list(g.edges), list(h.edges)) == before


@pytest.mark.parametrize("bad", [None, 3, "g"])
def test_set_operator_refuses_a_non_graph(bad):
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.union(Graph(), bad)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.compose(bad, Graph())


def test_set_operator_arguments_by_keyword():
    g = make(Graph, [(1, 2)])
    assert list(_qvx.intersection(h=g, g=g).edges) == [(1, 2)]
    with pytest.raises(TypeError):
        _qvx.union(g)


# ---- line graph ----


@pytest.mark.parametrize(
    "cls, edges, nodes, lg_edges",
    [
        (Graph, [(9, 10)], [(10, 9)], []),
        (Graph, [(0, 1), (1, 2)], [(0, 1), (1, 2)], [((0, 1), (1, 2))]),
        (Graph, [(0, 0), (0, 1)], [(0, 0), (0, 1)], [((0, 0), (0, 1))]),
        (DiGraph, [(0, 1), (1, 0)], [(0, 1), (1, 0)], [((0, 1), (1, 0)), ((1, 0), (0, 1))]),
        (DiGraph, [(2, 2)], [(2, 2)], [((2, 2), (2, 2))]),
        (Graph, [], [], []),
    ],
)
def test_line_graph_nodes_and_edges(cls, edges, nodes, lg_edges):
    lg = _qvx.line_graph(make(cls, edges, nodes=[5]))
    assert type(lg) is (DiGraph if cls in (DiGraph, MultiDiGraph) else Graph)
    assert list(lg) == nodes
    assert all(type(n) is tuple and n in lg for n in lg)
    assert list(lg.edges) == lg_edges
    assert lg.decision_records() == []


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("edges", [[(0, 1), (0, 1), (0, 1)], [(10, 9), (10, 9)], [(0, 1), (1, 2)]])
def test_line_graph_refuses_multigraphs(cls, edges):
    # Its nodes are endpoint pairs: parallel edges, each a node of the line graph, would be one.
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        _qvx.line_graph(make(cls, edges))


def test_line_graph_of_a_star_is_complete():
    lg = _qvx.line_graph(make(Graph, [("c", 1), ("c", 2), ("c", "x")]))
    assert list(lg) == [(1, "c"), (2, "c"), ("c", "x")]
    assert lg.number_of_edges() == 3
    assert all(lg.has_edge(a, b) for a in lg for b in lg if a != b)


def test_line_graph_shows_the_graphs_own_objects():
    a, b = (1, 2), Shown("n")
    lg = _qvx.line_graph(make(Graph, [(a, b)]))
    (node,) = list(lg)
    assert node[0] is a and node[1] is b
    assert (a, b) in lg and lg.nodes[(a, b)] == {}


def test_line_graph_merges_positions_that_share_a_name():
    # (A, B) and (A, B, C) style texts: the pairs (x1, y1) and (x2, y2) both read "(A, B, C)".
    x1, x2, y1, y2 = Shown("A, B"), Shown("A"), Shown("C"), Shown("B, C")
    lg = _qvx.line_graph(make(Graph, [(x1, y1), (x2, y2), (y1, y2)]))
    assert lg.number_of_nodes() == 2
    assert all(n in lg for n in lg)
    assert list(lg.edges) == [((x1, y1), (y2, y1))]


# ---- products ----


@pytest.mark.parametrize("name", ["tensor_product", "cartesian_product"])
@pytest.mark.parametrize(
    "a, b", [(Graph, DiGraph), (DiGraph, Graph), (MultiDiGraph, MultiGraph), (MultiGraph, DiGraph)]
)
def test_products_refuse_mixed_kinds(name, a, b):
    msg = f"{name} requires both graphs to be of the same type (both directed or both undirected)"
    with pytest.raises(RodozezUError, match=msg.replace("(", r"\(").replace(")", r"\)")):
        getattr(_qvx, name)(make(a, [(0, 1)]), make(b, [(0, 1)]))


@pytest.mark.parametrize(
    "name, a, b, cls",
    [
        ("tensor_product", Graph, Graph, Graph),
        ("tensor_product", DiGraph, DiGraph, DiGraph),
        ("cartesian_product", Graph, Graph, Graph),
        ("cartesian_product", DiGraph, DiGraph, DiGraph),
    ],
)
def test_products_of_one_kind(name, a, b, cls):
    r = getattr(_qvx, name)(make(a, [(0, 1), (0, 1)]), make(b, [(0, 1)]))
    assert type(r) is cls and r.number_of_nodes() == 4
    assert r.decision_records() == []


@pytest.mark.parametrize(
    "name, a, b",
    [
        ("tensor_product", MultiGraph, Graph),
        ("tensor_product", MultiDiGraph, DiGraph),
        ("tensor_product", MultiGraph, MultiGraph),
        ("cartesian_product", Graph, MultiGraph),
        ("cartesian_product", DiGraph, MultiDiGraph),
        ("cartesian_product", MultiDiGraph, MultiDiGraph),
    ],
)
def test_products_refuse_multigraph_factors(name, a, b):
    # The doubled edge makes parallel product edges, which the Graph or DiGraph result cannot hold.
    g, h = make(a, [(0, 1), (0, 1)]), make(b, [(0, 1)])
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        getattr(_qvx, name)(g, h)
    assert g.number_of_edges() == (2 if g.is_multigraph() else 1)


@pytest.mark.parametrize(
    "name, g, h, edges",
    [
        ("tensor_product", [(0, 1)], [(0, 1)], [((0, 0), (1, 1)), ((0, 1), (1, 0))]),
        (
            "cartesian_product",
            [(0, 1)],
            [("a", "b")],
            [((0, "a"), (0, "b")), ((0, "a"), (1, "a")), ((0, "b"), (1, "b")), ((1, "a"), (1, "b"))],
        ),
        ("cartesian_product", [(0, 1)], [("v", "v")], [((0, "v"), (0, "v")), ((0, "v"), (1, "v")), ((1, "v"), (1, "v"))]),
        ("tensor_product", [(0, 0)], [(0, 1)], [((0, 0), (0, 1))]),
    ],
)
def test_undirected_product_edges(name, g, h, edges):
    r = getattr(_qvx, name)(make(Graph, g), make(Graph, h))
    assert sorted(map(sorted, map(lambda e: map(repr, e), r.edges))) == sorted(
        map(sorted, map(lambda e: map(repr, e), edges))
    )
    assert all(type(n) is tuple and n in r for n in r)


def test_tensor_product_orders_nodes_g_major():
    r = _qvx.tensor_product(make(Graph, [(0, 1)]), make(Graph, [(0, 1)]))
    assert list(r) == [(0, 0), (0, 1), (1, 0), (1, 1)]
    assert list(r.edges) == [((0, 0), (1, 1)), ((0, 1), (1, 0))]


def test_directed_products():
    arc = make(DiGraph, [(0, 1)])
    assert list(_qvx.tensor_product(arc, arc).edges) == [((0, 0), (1, 1))]
    c = _qvx.cartesian_product(arc, make(DiGraph, [("a", "b")]))
    assert list(c) == [(0, "a"), (0, "b"), (1, "a"), (1, "b")]
    assert list(c.edges) == [((0, "a"), (0, "b")), ((0, "a"), (1, "a")), ((0, "b"), (1, "b")), ((1, "a"), (1, "b"))]


def test_product_nodes_are_the_operands_objects():
    a, t = Shown("s"), (1, "x")
    g = make(Graph, [(a, 1)])
    h = make(Graph, [(t, True)])
    r = _qvx.cartesian_product(g, h)
    assert r.number_of_nodes() == 4
    first = next(iter(r))
    assert first[0] is a and first[1] is t
    for u in (a, 1):
        for v in (t, 1):
            assert (u, v) in r
    assert r.has_edge((a, t), (a, 1)) and r.has_edge((a, t), (1, t))


def test_product_merges_positions_that_share_a_name():
    g = make(Graph, [(Shown("A, B"), Shown("A"))])
    h = make(Graph, [(Shown("C"), Shown("B, C"))])
    r = _qvx.cartesian_product(g, h)
    assert r.number_of_nodes() == 3
    assert all(n in r for n in r)
    # (A, B)x(C) and (A)x(B, C) are one node, which both copies of each edge reach
    assert [tuple(map(repr, e)) for e in r.edges] == [("(A, B, C)", "(A, B, B, C)"), ("(A, B, C)", "(A, C)")]
    t = _qvx.tensor_product(g, h)
    assert t.number_of_nodes() == 3 and all(n in t for n in t)


@pytest.mark.parametrize("name", ["tensor_product", "cartesian_product"])
def test_product_nodes_beyond_memory_raise(name):
    big = make(Graph, nodes=range(100_000))
    with pytest.raises(MemoryError):
        getattr(_qvx, name)(big, big)


def test_tensor_edge_list_beyond_memory_raises():
    k = make(Graph, [(i, j) for i in range(1000) for j in range(i + 1, 1000)])
    with pytest.raises(MemoryError):
        _qvx.tensor_product(k, k)


# ---- complement ----


@pytest.mark.parametrize("bad", [MultiGraph(), MultiDiGraph(), None, "g"])
def test_complement_refuses_other_classes(bad):
    with pytest.raises(TypeError, match="^expected Graph or DiGraph$"):
        _qvx.complement(bad)


def test_complement_of_a_graph_in_mutation_is_a_borrow_conflict():
    G = Graph()
    seen = []

    class Node:
        def __hash__(self):
            try:
                _qvx.complement(G)
            except Exception as e:  # noqa: BLE001
                seen.append(e)
            return 7

        def __eq__(self, other):
            return self is other

    G.add_node(Node())
    assert seen and type(seen[0]) is RuntimeError and str(seen[0]) == "Already mutably borrowed"
    assert len(G) == 1


@pytest.mark.parametrize(
    "cls, edges, nodes, expected",
    [
        (DiGraph, [("a", "b")], [], [("b", "a")]),
        (Graph, [(0, 0), (0, 1)], [2], [(2, 0), (2, 1)]),
        (Graph, [(0, 1), (1, 2), (0, 2)], [], []),
        (DiGraph, [], [1], []),
        (Graph, [], [], []),
    ],
)
def test_complement_edges_and_records(cls, edges, nodes, expected):
    g = make(cls, edges, nodes)
    c = _qvx.complement(g)
    assert type(c) is cls
    assert list(c) == list(g)
    assert list(c.edges) == expected
    assert same_records(c.decision_records()[: len(g.decision_records())], g.decision_records())
    tail = ["add_node"] * len(g) + (["extend_edges_unrecorded"] if expected else [])
    assert ops(c)[len(g.decision_records()) :] == tail


def test_complement_keeps_objects_and_drops_attributes():
    class Sub(Graph):
        pass

    t = (1, "x")
    g = Sub()
    for n in (t, 2, 3):
        g.add_node(n)
    g.nodes[2]["c"] = 1
    g.graph["x"] = 1
    g.add_edge(2, 3)
    g.remove_node(3)
    c = _qvx.complement(g)
    assert type(c) is Graph
    assert list(c) == [t, 2] and next(iter(c)) is t
    assert list(c.edges) == [(t, 2)]
    assert c.graph == {} and c.nodes[2] == {}


def test_complement_beyond_memory_raises():
    with pytest.raises(MemoryError):
        _qvx.complement(make(Graph, nodes=range(200_000)))


# ---- full join ----


def test_full_join_nodes_edges_and_attributes():
    g1 = make(Graph, [(0, 1, {"w": 1})])
    g1.nodes[0]["c"] = 1
    g2 = make(Graph, nodes=[2])
    j = _qvx.full_join_rust(g1, g2)
    assert list(j) == [0, 1, 2] and all(type(n) is int for n in j)
    assert list(j.edges) == [(0, 1), (0, 2), (1, 2)]
    assert j.edges[0, 1] == {"w": 1} and j.nodes[0] == {}
    assert ops(j)[len(g1.decision_records()) :] == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]


def test_full_join_carries_pending_edge_edits():
    g1 = make(Graph, [("a", "b")])
    g2 = make(DiGraph, [(1, 2, {"w": 1})])
    g1.edges["a", "b"]["x"] = 5
    g2.edges[1, 2]["w"] = 9
    j = _qvx.full_join_rust(g1, g2)
    assert j.edges["a", "b"] == {"x": 5}
    assert j.edges[1, 2] == {"w": 9}
    assert j.number_of_edges() == 2 + 4


def test_full_join_shared_node_is_one_with_a_loop():
    t = (0, 1)
    g1 = make(Graph, [(t, 5)])
    g2 = make(MultiGraph, [((0, 1), 6), ((0, 1), 6)])
    j = _qvx.full_join_rust(g1, g2)
    assert list(j) == [t, 5, 6] and next(iter(j)) is t
    # t-6 and 5-t repeat the operands' edges; t-t and 5-6 are new
    assert list(j.edges) == [(t, 5), (t, 6), (t, t), (5, 6)]


def test_full_join_refuses_a_non_graph():
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.full_join_rust(Graph(), [])


# ---- operands' objects: references and failing conversions ----


@pytest.mark.parametrize(
    "call",
    [
        lambda g: _qvx.line_graph(g),
        lambda g: _qvx.tensor_product(g, g),
        lambda g: _qvx.cartesian_product(g, g),
        lambda g: _qvx.complement(g),
        lambda g: _qvx.full_join_rust(g, g),
        lambda g: _qvx.union(g, g),
    ],
)
def test_results_hold_no_stray_references(call):
    import gc
    import sys

    a, b = Shown("a"), (7, "b")
    g = make(Graph, [(a, b)], nodes=[3])
    before = sys.getrefcount(a), sys.getrefcount(b)
    r = call(g)
    assert any(a in (n if isinstance(n, tuple) else (n,)) for n in r)
    del r
    gc.collect()
    assert (sys.getrefcount(a), sys.getrefcount(b)) == before


class Flaky(Shown):
    """Its text fails once `broken` is set: a key conversion of it then raises."""

    broken = False

    def __repr__(self):
        if Flaky.broken:
            raise ValueError("no text")
        return self.text


@pytest.fixture
def flaky():
    yield Flaky("f")
    Flaky.broken = False


@pytest.mark.parametrize("name", ["line_graph", "tensor_product", "cartesian_product"])
def test_a_failing_node_text_raises_and_changes_nothing(flaky, name):
    g = make(Graph, [(flaky, 1)])
    Flaky.broken = True
    fn = getattr(_qvx, name)
    with pytest.raises(ValueError, match="no text"):
        fn(g) if name == "line_graph" else fn(g, g)
    Flaky.broken = False
    assert list(g.edges) == [(flaky, 1)]
    assert list(fn(g) if name == "line_graph" else fn(g, g))


@pytest.mark.parametrize(
    "call",
    [
        lambda g, h: _qvx.union(g, h),
        lambda g, h: _qvx.line_graph(g),
        lambda g, h: _qvx.tensor_product(g, h),
        lambda g, h: _qvx.complement(g),
        lambda g, h: _qvx.full_join_rust(g, h),
    ],
)
def test_results_keep_the_first_operands_mode(call):
    _qvx.set_compatibility_mode("hardened")
    g = make(Graph, [(0, 1)])
    _qvx.set_compatibility_mode("strict")
    h = make(Graph, [(2, 3)])
    r = call(g, h)
    r.add_node("z")
    assert r.decision_records()[-1]["mode"] == "hardened"


def test_a_mutator_thread_meets_the_borrow_while_kernels_run():
    import threading

    n = 300
    g = make(Graph, [(i, (i * 7 + 1) % n) for i in range(n)], nodes=range(n))
    done = threading.Event()
    refused = []

    def mutate():
        k = 0
        while not done.is_set():
            try:
                g.add_edge(n + k % 50, k % n)
            except RuntimeError as e:
                refused.append(str(e))
            k += 1

    t = threading.Thread(target=mutate)
    t.start()
    try:
        results = [_qvx.complement(g) for _ in range(3)] + [_qvx.line_graph(g) for _ in range(3)]
    finally:
        done.set()
        t.join()
    assert all(r.number_of_nodes() >= n for r in results[:3])
    assert set(refused) <= {"Already borrowed", "Already mutably borrowed"}
    assert g.number_of_edges() == len(list(g.edges))
