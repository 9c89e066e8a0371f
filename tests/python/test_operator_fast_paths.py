"""The operator fast paths: products, line graphs, corona, rooted and modular products and the
Mycielskian step. Each returns a new graph (nodes shown as tuples of the operands' objects) or None,
and the batch order of its edges fixes every node's row order, which the tests read back."""

import pytest
from watched_dicts import run_with_watched_dicts

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph


def make(cls, edges=(), nodes=(), **attrs):
    g = cls()
    g.add_nodes_from(nodes)
    for e in edges:
        g.add_edge(*e, **attrs)
    return g


def rows_of_batch(nodes, edges, directed=False):
    """The rows a store filled by `edges` in this order has (an edge already there skipped)."""
    rows = {n: [] for n in nodes}
    for u, v in edges:
        if v in rows[u]:
            continue
        rows[u].append(v)
        if not directed and u != v:
            rows[v].append(u)
    return rows


def assert_batch(r, nodes, edges, directed=False):
    assert list(r) == nodes
    assert {n: list(r[n]) for n in r} == rows_of_batch(nodes, edges, directed)
    assert r.number_of_edges() == len(set(frozenset(e) if not directed else e for e in edges))


def ops(g):
    return [r["operation"] for r in g.decision_records()]


A, B = "a", "b"
X, Y = "x", "y"
PRODUCT_NODES = [(A, 1), (A, 2), (B, 1), (B, 2)]


# ---- the four product fast paths ----


@pytest.mark.parametrize(
    "name, edges",
    [
        ("cartesian_product_fast", [((A, 1), (B, 1)), ((A, 2), (B, 2)), ((A, 1), (A, 2)), ((B, 1), (B, 2))]),
        (
            "strong_product_fast",
            [
                ((A, 1), (A, 2)),
                ((B, 1), (B, 2)),
                ((A, 1), (B, 1)),
                ((A, 2), (B, 2)),
                ((A, 1), (B, 2)),
                ((B, 1), (A, 2)),
            ],
        ),
        ("tensor_product_fast", [((A, 1), (B, 2)), ((B, 1), (A, 2))]),
        (
            "lexicographic_product_fast",
            [((A, 1), (B, 1)), ((A, 1), (B, 2)), ((A, 2), (B, 1)), ((A, 2), (B, 2)), ((A, 1), (A, 2)), ((B, 1), (B, 2))],
        ),
    ],
)
def test_undirected_product_orders(name, edges):
    g, h = make(Graph, [(A, B)]), make(Graph, [(1, 2)])
    r = getattr(_qvx, name)(g, h)
    assert type(r) is Graph
    assert_batch(r, PRODUCT_NODES, edges)
    assert ops(r) == ops(g) + ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    assert list(g.edges) == [(A, B)] and list(h.edges) == [(1, 2)]


@pytest.mark.parametrize(
    "name, edges",
    [
        ("cartesian_product_fast", [((A, 1), (B, 1)), ((A, 2), (B, 2)), ((A, 1), (A, 2)), ((B, 1), (B, 2))]),
        ("tensor_product_fast", [((A, 1), (B, 2))]),
        (
            "strong_product_fast",
            [((A, 1), (A, 2)), ((B, 1), (B, 2)), ((A, 1), (B, 1)), ((A, 2), (B, 2)), ((A, 1), (B, 2))],
        ),
        (
            "lexicographic_product_fast",
            [((A, 1), (B, 1)), ((A, 1), (B, 2)), ((A, 2), (B, 1)), ((A, 2), (B, 2)), ((A, 1), (A, 2)), ((B, 1), (B, 2))],
        ),
    ],
)
def test_directed_product_orders(name, edges):
    r = getattr(_qvx, name)(make(DiGraph, [(A, B)]), make(DiGraph, [(1, 2)]))
    assert type(r) is DiGraph
    assert_batch(r, PRODUCT_NODES, edges, directed=True)


def test_directed_tensor_walks_g_node_then_h_node_then_both_rows():
    g = make(DiGraph, [(0, 1), (0, 2)])
    h = make(DiGraph, [("p", "q"), ("p", "r")])
    r = _qvx.tensor_product_fast(g, h)
    assert list(r[(0, "p")]) == [(1, "q"), (1, "r"), (2, "q"), (2, "r")]


@pytest.mark.parametrize(
    "name", ["cartesian_product_fast", "tensor_product_fast", "strong_product_fast", "lexicographic_product_fast"]
)
@pytest.mark.parametrize("pair", [(Graph, DiGraph), (DiGraph, Graph), (MultiGraph, MultiDiGraph), (Graph, MultiDiGraph)])
def test_products_of_mixed_kinds_give_none(name, pair):
    g, h = make(pair[0], [(0, 1)]), make(pair[1], [(2, 3)])
    assert getattr(_qvx, name)(g, h) is None
    assert list(g.edges) == [(0, 1)] and list(h.edges) == [(2, 3)]


@pytest.mark.parametrize(
    "name, g, h",
    [
        ("tensor_product_fast", MultiGraph, MultiGraph),
        ("tensor_product_fast", Graph, MultiGraph),
        ("cartesian_product_fast", MultiGraph, Graph),
        ("cartesian_product_fast", DiGraph, MultiDiGraph),
        ("strong_product_fast", MultiDiGraph, DiGraph),
        ("strong_product_fast", MultiGraph, MultiGraph),
        ("lexicographic_product_fast", MultiGraph, Graph),
        ("lexicographic_product_fast", MultiDiGraph, MultiDiGraph),
    ],
)
def test_multigraph_factors_give_no_simple_product(name, g, h):
    # A doubled edge makes parallel product edges, which a Graph or DiGraph cannot hold.
    gg, hh = make(g, [(0, 1), (0, 1)]), make(h, [(2, 3), (2, 3)])
    before = (list(gg.edges), list(hh.edges))
    assert getattr(_qvx, name)(gg, hh) is None
    assert (list(gg.edges), list(hh.edges)) == before


def test_product_edge_cases():
    assert list(_qvx.cartesian_product_fast(Graph(), make(Graph, [(0, 1)]))) == []
    # h without edges: the lexicographic product is the join edges only.
    r = _qvx.lexicographic_product_fast(make(Graph, [(0, 1)]), make(Graph, nodes=["p", "q"]))
    assert r.number_of_edges() == 4
    # Two single-node graphs with a self-loop each: one self-loop.
    loop = make(Graph, [(0, 0)])
    r = _qvx.lexicographic_product_fast(loop, make(Graph, [(9, 9)]))
    assert list(r.edges) == [((0, 9), (0, 9))]
    # A self-loop of g under the tensor product: the second pass repeats an edge, skipped once.
    r = _qvx.tensor_product_fast(make(Graph, [(0, 0)]), make(Graph, [("p", "q")]))
    assert list(r.edges) == [((0, "p"), (0, "q"))]
    # Mixed node types show as the tuple of both objects.
    r = _qvx.cartesian_product_fast(make(Graph, nodes=[1]), make(Graph, nodes=["a"]))
    assert list(r) == [(1, "a")] and (1, "a") in r


def test_product_fast_refuses_non_graphs():
    with pytest.raises(TypeError, match="^expected Graph, DiGraph, MultiGraph, or MultiDiGraph$"):
        _qvx.strong_product_fast(Graph(), 3)
    with pytest.raises(TypeError):
        _qvx.tensor_product_fast(Graph())
    assert type(_qvx.cartesian_product_fast(h=Graph(), g=Graph())) is Graph


@pytest.mark.parametrize(
    "call",
    [
        lambda g, h: _qvx.lexicographic_product_fast(g, h),
        lambda g, h: _qvx.lexicographic_product_edge_attrs_fast(g, h),
    ],
)
def test_lexicographic_batch_beyond_memory_raises(call):
    g = make(Graph, [(0, 1)])
    h = make(Graph, nodes=range(100_000))  # 10^10 join edges
    with pytest.raises(MemoryError):
        call(g, h)


@pytest.mark.parametrize("name", ["cartesian_product_fast", "corona_product_fast", "modular_product_fast"])
def test_product_nodes_beyond_memory_raise(name):
    big = make(Graph, nodes=range(100_000))  # 10^10 product nodes
    with pytest.raises(MemoryError):
        getattr(_qvx, name)(big, big)


def test_modular_matrices_beyond_memory_raise():
    big = make(Graph, nodes=range(3_000_000))  # 9 * 10^12 matrix bytes
    with pytest.raises(MemoryError):
        _qvx.modular_product_fast(big, make(Graph, nodes=[0]))


# ---- line graphs ----


@pytest.mark.parametrize(
    "cls, edges, nodes, lg_edges",
    [
        (
            Graph,
            [("c", "l1"), ("c", "l2"), ("c", "l3")],
            [("c", "l1"), ("c", "l2"), ("c", "l3")],
            [(("c", "l1"), ("c", "l2")), (("c", "l1"), ("c", "l3")), (("c", "l2"), ("c", "l3"))],
        ),
        (Graph, [(A, B), (B, "c")], [(A, B), (B, "c")], [((A, B), (B, "c"))]),
        (DiGraph, [(A, B), (B, A)], [(A, B), (B, A)], [((A, B), (B, A)), ((B, A), (A, B))]),
        (DiGraph, [(A, A), (A, B)], [(A, A), (A, B)], [((A, A), (A, A)), ((A, A), (A, B))]),
        (Graph, [(1, 1), (1, 2)], [(1, 1), (1, 2)], [((1, 1), (1, 2))]),
    ],
)
def test_line_graph_fast_orders(cls, edges, nodes, lg_edges):
    g = make(cls, edges)
    r = _qvx.line_graph_fast(g)
    directed = cls in (DiGraph, MultiDiGraph)
    assert type(r) is (DiGraph if directed else Graph)
    assert_batch(r, nodes, lg_edges, directed)


def test_line_graph_fast_edge_cases():
    # Nodes named by endpoint pairs cannot tell parallel edges apart: no graph for a multigraph.
    for cls in (MultiGraph, MultiDiGraph):
        assert _qvx.line_graph_fast(make(cls, [(0, 1)])) is None
        assert _qvx.line_graph_fast(make(cls, [(A, B), (A, B), (B, A)])) is None
    empty = _qvx.line_graph_fast(make(Graph, nodes=[0, 1]))
    assert type(empty) is Graph and len(empty) == 0
    # An edge added as (b, a) with a first in node order is the node (a, b).
    r = _qvx.line_graph_fast(make(Graph, [(B, A)], nodes=[A, B]))
    assert list(r) == [(A, B)]
    g = make(Graph, [(1, 2)])
    r = _qvx.line_graph_fast(g)
    assert list(r) == [(1, 2)] and ops(r) == ops(g) + ["extend_nodes_with_attrs_unrecorded"]
    d = _qvx.line_graph_fast(make(DiGraph, [(1, 2)]))
    assert ops(d)[-1] == "extend_nodes_unrecorded"


# ---- edge-attributed products ----


def test_edge_attrs_refuse_two_names_and_other_kinds():
    g = make(Graph, [(A, B)], weight=2)
    assert _qvx.strong_product_edge_attrs_fast(g, make(Graph, [(X, Y)], capacity=5)) is None
    for name in ["strong", "tensor", "cartesian", "lexicographic"]:
        fn = getattr(_qvx, f"{name}_product_edge_attrs_fast")
        assert fn(make(MultiGraph, [(0, 1)]), g) is None
        assert fn(g, make(DiGraph, [(0, 1)])) is None
    assert _qvx.corona_product_edge_attrs_fast(g, make(DiGraph, [(0, 1)])) is None


def test_copied_edge_attrs_orders_and_values():
    g, h = make(Graph, [(A, B)], weight=2), make(Graph, [(X, Y)], weight=5)
    c = _qvx.cartesian_product_edge_attrs_fast(g, h)
    batch = [((A, X), (B, X)), ((A, Y), (B, Y)), ((A, X), (A, Y)), ((B, X), (B, Y))]
    assert_batch(c, [(A, X), (A, Y), (B, X), (B, Y)], batch)
    assert [c.edges[e]["weight"] for e in batch] == [2, 2, 5, 5]
    lex = _qvx.lexicographic_product_edge_attrs_fast(g, h)
    batch = [((A, X), (B, X)), ((A, X), (B, Y)), ((A, Y), (B, X)), ((A, Y), (B, Y)), ((A, X), (A, Y)), ((B, X), (B, Y))]
    assert_batch(lex, [(A, X), (A, Y), (B, X), (B, Y)], batch)
    assert [lex.edges[e]["weight"] for e in batch] == [2, 2, 2, 2, 5, 5]
    assert ops(c) == ops(g) + ["extend_nodes_unrecorded", "extend_edges_unrecorded"]


def test_copied_edge_attrs_are_independent_copies():
    g = make(Graph, [(A, B)], label="s", n=2)
    h = make(Graph, [(X, Y)], other=1.5)
    c = _qvx.cartesian_product_edge_attrs_fast(g, h)
    assert c.edges[(A, X), (B, X)] == {"label": "s", "n": 2} and c.edges[(B, X), (B, Y)] == {"other": 1.5}
    c.edges[(A, X), (B, X)]["label"] = "t"
    assert c.edges[(A, Y), (B, Y)]["label"] == "s" and g.edges[A, B]["label"] == "s"
    d = _qvx.lexicographic_product_edge_attrs_fast(make(DiGraph, [(A, B)], w=1), make(DiGraph, [(X, Y)], w=2))
    assert type(d) is DiGraph and d.edges[(A, X), (A, Y)] == {"w": 2}


def test_paired_edge_attrs():
    g, h = make(Graph, [(A, B)], weight=2), make(Graph, [(X, Y)], weight=5)
    t = _qvx.tensor_product_edge_attrs_fast(g, h)
    assert list(t.edges(data=True)) == [((A, X), (B, Y), {"weight": (2, 5)}), ((A, Y), (B, X), {"weight": (2, 5)})]
    assert t.edges[(A, X), (B, Y)] is not t.edges[(A, Y), (B, X)]
    s = _qvx.strong_product_edge_attrs_fast(g, h)
    assert s.edges[(A, X), (A, Y)] == {"weight": 5} and s.edges[(A, X), (B, X)] == {"weight": 2}
    # A name on some edges only.
    g2 = make(Graph, [(A, B)])
    s = _qvx.strong_product_edge_attrs_fast(g2, h)
    assert s.edges[(A, X), (B, X)] == {} and s.edges[(A, X), (B, Y)] == {"weight": (None, 5)}
    # No names at all: empty dicts everywhere.
    e = _qvx.strong_product_edge_attrs_fast(g2, make(Graph, [(X, Y)]))
    assert all(d == {} for *_, d in e.edges(data=True))
    d = _qvx.strong_product_edge_attrs_fast(make(DiGraph, [(A, B)], w=1), make(DiGraph, [(X, Y)], w=2))
    assert type(d) is DiGraph and d.edges[(A, X), (B, Y)] == {"w": (1, 2)} and d.edges[(A, X), (A, Y)] == {"w": 2}
    assert len(_qvx.tensor_product_edge_attrs_fast(Graph(), h)) == 0


def test_strong_product_self_loop_dicts():
    s = _qvx.strong_product_edge_attrs_fast(make(Graph, [(A, A)], w=1), make(Graph, [(X, Y)], w=2))
    assert s.edges[(A, X), (A, Y)] == {"w": (1, 2)}
    assert s.edges[(A, X), (A, X)] == {"w": 1} and s.edges[(A, Y), (A, Y)] == {"w": 1}


def test_pair_valued_data_survive_the_sync_and_refuse_as_weights():
    g, h = make(Graph, [(1, 2)], weight=1), make(Graph, [(3, 4)], weight=5)
    s = _qvx.strong_product_edge_attrs_fast(g, h)
    with pytest.raises(ValueError, match=r"^edge \(\(1, 3\), \(2, 4\)\) has an unusable weight: \(1, 5\)$"):
        _qvx.single_source_dijkstra(s, (1, 3))
    assert s.edges[(1, 3), (2, 4)] == {"weight": (1, 5)}
    assert _qvx.single_source_dijkstra(s, (1, 3), weight="other")[0][(2, 4)] == 1
    c = s.copy()
    assert c.edges[(1, 3), (2, 4)] == {"weight": (1, 5)} and c.edges[(1, 3), (1, 4)] == {"weight": 5}
    s.edges[(1, 3), (2, 4)]["weight"] = (2, 6)
    assert s.edges[(1, 3), (2, 4)] == {"weight": (2, 6)} and c.edges[(1, 3), (2, 4)] == {"weight": (1, 5)}


PRODUCTS = ["strong", "tensor", "cartesian", "lexicographic"]


def _factor(cls):
    """A path whose weights are an int, a float and a bool."""
    g = cls()
    g.add_edge(A, B, weight=2)
    g.add_edge(B, "c", weight=0.5)
    g.add_edge("c", "d", weight=True)
    return g


def _picture(r):
    return None if r is None else (type(r), list(r), [(u, v, dict(d)) for u, v, d in r.edges(data=True)])


def _w(g):
    return g.edges[A, B]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("product", PRODUCTS)
@pytest.mark.parametrize(
    "touch, accepted",
    [
        (lambda g: g.edges[A, B], True),
        (lambda g: g.get_edge_data(A, B), True),
        (lambda g: list(g.edges(data=True)), True),
        (lambda g: g[A][B], True),
        (lambda g: _w(g).update(weight=2), True),
        (lambda g: _w(g).update(weight=7), False),
        (lambda g: _w(g).update(weight=2.0), False),
        (lambda g: g.edges["c", "d"].update(weight=1), False),
        (lambda g: _w(g).update(extra=1), False),
        (lambda g: _w(g).pop("weight"), False),
        (lambda g: g.edges[B, "c"].update(weight=-0.0 + 0.5000000001), False),
    ],
    ids=["item", "get_edge_data", "edges(data=True)", "row", "same value written", "new value", "int to float",
         "bool to int", "name added", "name removed", "float changed"],
)
def test_edge_attr_products_accept_dicts_handed_out_but_unchanged(cls, product, touch, accepted):
    """A factor whose live dicts were handed out (so marked dirty) but still hold exactly what the
    store holds builds the same product as an untouched factor; any difference refuses (None)."""
    fn = getattr(_qvx, f"{product}_product_edge_attrs_fast")
    h = make(cls, [(X, Y)], weight=5)
    want = _picture(fn(_factor(cls), h))
    g = _factor(cls)
    touch(g)
    for g_, h_ in ((g, h), (h, g)):
        got = fn(g_, h_)
        assert (got is not None) == accepted
        if accepted:
            assert _picture(got) == (want if g_ is g else _picture(fn(h, _factor(cls))))


@pytest.mark.parametrize("product", PRODUCTS)
def test_edge_attr_products_still_refuse_handed_out_strings(product):
    fn = getattr(_qvx, f"{product}_product_edge_attrs_fast")
    g = make(Graph, [(A, B)], weight="heavy")
    assert fn(g, make(Graph, [(X, Y)])) is not None  # an empty mirror takes any stored value
    g.get_edge_data(A, B)
    assert fn(g, make(Graph, [(X, Y)])) is None


def test_edge_attr_products_match_a_product_of_fresh_factors():
    """Seeded random factors, some of whose dicts were handed out and some written: the fast path
    either declines or gives what the same product of never-touched copies of the final data gives."""
    import random

    rng = random.Random(13300)
    for _ in range(200):
        cls = rng.choice([Graph, DiGraph])
        product = rng.choice(PRODUCTS)
        fn = getattr(_qvx, f"{product}_product_edge_attrs_fast")
        g, h = cls(), cls()
        for f in (g, h):
            n = rng.randint(1, 4)
            for _ in range(rng.randint(0, 5)):
                f.add_edge(rng.randrange(n), rng.randrange(n), weight=rng.choice([1, 2, 1.5, True]))
        written = False
        for f in (g, h):
            for u, v in list(f.edges()):
                r = rng.random()
                if r < 0.3:
                    f.edges[u, v]
                elif r < 0.4:
                    d = f.edges[u, v]
                    new = rng.choice([1, 2, 1.5, True])
                    written = written or type(new) is not type(d["weight"]) or new != d["weight"]
                    d["weight"] = new
        got = fn(g, h)
        if written:
            assert got is None
            continue
        fresh = [cls(), cls()]
        for src, dst in zip((g, h), fresh):
            dst.add_nodes_from(src)
            dst.add_edges_from((u, v, dict(d)) for u, v, d in src.edges(data=True))
        assert _picture(got) == _picture(fn(*fresh))


MIRROR = """
def show(r):
    print(None if r is None else sorted(map(str, r.edges(data=True))))
G = q.Graph(); G.add_edge(1, 2, w=1)
H = q.Graph(); H.add_edge(3, 4, w=2)
G.get_edge_data(1, 2)                       # handed out, unchanged since the sync
G._qvx_sync_edge_attrs_to_inner()
show(q.tensor_product_edge_attrs_fast(G, H))
G.get_edge_data(1, 2)["w"] = 7               # written through the dict
print(q.tensor_product_edge_attrs_fast(G, H))
print(q.cartesian_product_edge_attrs_fast(G, H))
S = q.Graph(); S.add_edge(1, 2, w="s")
show(q.cartesian_product_edge_attrs_fast(S, H))
S.get_edge_data(1, 2)
S._qvx_sync_edge_attrs_to_inner()
print(q.cartesian_product_edge_attrs_fast(S, H))
print(q.corona_product_edge_attrs_fast(G, H) is None, q.corona_product_edge_attrs_fast(H, G))
"""


def test_store_faithful_mirror_test():
    out = run_with_watched_dicts(MIRROR)
    assert out[0] == str(["((1, 3), (2, 4), {'w': (1, 2)})", "((1, 4), (2, 3), {'w': (1, 2)})"])
    assert out[1:3] == ["None", "None"]
    assert out[3].startswith("[")
    assert out[4] == "None"
    assert out[5] == "False None"


# ---- corona, rooted and modular products, the Mycielskian step ----


def test_corona_product_orders_and_records():
    g, h = make(Graph, nodes=[0]), make(Graph, [(A, B)])
    r = _qvx.corona_product_fast(g, h)
    assert_batch(r, [0, (0, A), (0, B)], [((0, A), (0, B)), (0, (0, A)), (0, (0, B))])
    assert ops(r) == ops(g) + ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    g2 = make(Graph, [(A, B)])
    r = _qvx.corona_product_fast(g2, make(Graph, nodes=[X]))
    assert_batch(r, [A, B, (A, X), (B, X)], [(A, B), (A, (A, X)), (B, (B, X))])


@pytest.mark.parametrize("fn", [_qvx.corona_product_fast, _qvx.corona_product_edge_attrs_fast])
def test_corona_products_keep_self_loops(fn):
    g = make(Graph, [(0, 0), (0, 1)])
    h = make(Graph, [(A, A), (A, B)])
    r = fn(g, h)
    assert (0, 0) in r.edges and r.has_edge((0, A), (0, A)) and r.has_edge((1, A), (1, A))
    assert list(r[0]) == [0, 1, (0, A), (0, B)]
    assert r.number_of_edges() == 2 + 2 * (2 + 2)


def test_corona_edge_attrs_carry_h_and_drop_g():
    g, h = make(Graph, [(A, B)], weight=1), make(Graph, [(X, Y), (X, X)], weight=3)
    r = _qvx.corona_product_edge_attrs_fast(g, h)
    assert list(r) == [A, B, (A, X), (A, Y), (B, X), (B, Y)]
    assert r.edges[A, B] == {} and r.edges[A, (A, X)] == {}
    assert r.edges[(B, X), (B, Y)] == {"weight": 3} and r.edges[(B, X), (B, X)] == {"weight": 3}
    assert list(_qvx.corona_product_edge_attrs_fast(g, Graph()).edges) == [(A, B)]


def test_corona_product_none_and_empty():
    assert _qvx.corona_product_fast(make(MultiGraph, [(0, 1)]), Graph()) is None
    assert _qvx.corona_product_fast(Graph(), make(DiGraph, [(0, 1)])) is None
    assert len(_qvx.corona_product_fast(Graph(), make(Graph, [(0, 1)]))) == 0


def test_rooted_product_orders_and_self_loops():
    g = make(Graph, [(0, 1), (1, 1)])
    h = make(Graph, [(A, B), (B, B)])
    r = _qvx.rooted_product_fast(g, h, B)
    nodes = [(0, A), (0, B), (1, A), (1, B)]
    edges = [((0, A), (0, B)), ((0, B), (0, B)), ((1, A), (1, B)), ((1, B), (1, B)), ((0, B), (1, B))]
    assert_batch(r, nodes, edges)
    assert ops(r) == ops(g) + ["extend_nodes_unrecorded", "extend_edges_unrecorded"]


def test_rooted_product_gates():
    h = make(Graph, [(A, B)])
    assert _qvx.rooted_product_fast(make(Graph, [(0, 1)]), h, "zz") is None
    assert _qvx.rooted_product_fast(make(Graph, [(0, 1)]), Graph(), A) is None
    assert _qvx.rooted_product_fast(make(DiGraph, [(0, 1)]), h, A) is None
    # A multigraph factor's parallel edges would collapse in the Graph result.
    assert _qvx.rooted_product_fast(make(MultiGraph, [(0, 1), (0, 1)]), h, A) is None
    assert _qvx.rooted_product_fast(make(Graph, [(0, 1)]), make(MultiGraph, [(A, B), (A, B)]), A) is None
    assert len(_qvx.rooted_product_fast(Graph(), h, A)) == 0


@pytest.mark.parametrize(
    "g, h, edges",
    [
        ([(A, B)], [(X, Y)], [((A, X), (B, Y)), ((A, Y), (B, X))]),
        ([], [], [((A, X), (B, Y)), ((A, Y), (B, X))]),
        ([(A, B)], [], []),
        ([(A, B), (A, A)], [(X, Y), (Y, Y)], [((A, X), (B, Y)), ((A, Y), (B, X))]),
    ],
)
def test_modular_product(g, h, edges):
    r = _qvx.modular_product_fast(make(Graph, g, nodes=[A, B]), make(Graph, h, nodes=[X, Y]))
    assert_batch(r, [(A, X), (A, Y), (B, X), (B, Y)], edges)


def test_modular_product_gates():
    assert _qvx.modular_product_fast(make(DiGraph, [(0, 1)]), Graph()) is None
    assert _qvx.modular_product_fast(Graph(), make(MultiDiGraph, [(0, 1)])) is None
    assert len(_qvx.modular_product_fast(Graph(), make(Graph, [(0, 1)]))) == 0
    assert _qvx.modular_product_fast(make(MultiGraph, [(0, 1), (0, 1)]), make(Graph, [(2, 3)])) is None
    assert _qvx.modular_product_fast(make(Graph, [(0, 1)]), make(MultiGraph, [(2, 3)])) is None


@pytest.mark.parametrize(
    "edges, nodes, expected",
    [
        ([(0, 1)], [0, 1], [(0, 1), (0, 3), (2, 1), (2, 4), (3, 4)]),
        ([], [], []),
        ([(0, 0)], [0], [(0, 0), (0, 1), (1, 2)]),
        ([(0, 1)], [0, 1, 2], [(0, 1), (0, 4), (3, 1), (3, 6), (4, 6), (5, 6)]),
    ],
)
def test_mycielskian_step(edges, nodes, expected):
    m = make(Graph, edges, nodes=nodes)
    r = _qvx.mycielskian_step_fast(m)
    n = len(nodes)
    assert list(r) == list(range(2 * n + 1)) and all(type(v) is int for v in r)
    assert_batch(r, list(range(2 * n + 1)), expected)
    assert ops(r) == ops(m) + ["extend_nodes_unrecorded"] + (["extend_edges_unrecorded"] if expected else [])


@pytest.mark.parametrize("bad", [make(DiGraph, [(0, 1)]), make(MultiGraph, [(0, 1)]), None, "m"])
def test_mycielskian_step_serves_graphs_only(bad):
    assert _qvx.mycielskian_step_fast(bad) is None


def test_mycielskian_step_of_a_graph_in_mutation_is_a_borrow_conflict():
    G = Graph()
    seen = []

    class Node:
        def __hash__(self):
            try:
                _qvx.mycielskian_step_fast(G)
            except Exception as e:  # noqa: BLE001
                seen.append(e)
            return 7

        def __eq__(self, other):
            return self is other

    G.add_node(Node())
    assert seen and type(seen[0]) is RuntimeError and str(seen[0]) == "Already mutably borrowed"
    assert len(G) == 1


class Flaky:
    broken = False

    def __init__(self, text):
        self.text = text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return isinstance(other, Flaky) and other.text == self.text

    def __repr__(self):
        if Flaky.broken:
            raise ValueError("no text")
        return self.text


@pytest.fixture
def flaky():
    yield Flaky("f")
    Flaky.broken = False


@pytest.mark.parametrize(
    "call",
    [
        lambda g: _qvx.strong_product_fast(g, g),
        lambda g: _qvx.line_graph_fast(g),
        lambda g: _qvx.corona_product_fast(g, g),
        lambda g: _qvx.modular_product_fast(g, g),
        lambda g: _qvx.rooted_product_fast(g, g, 1),
        lambda g: _qvx.strong_product_edge_attrs_fast(g, g),
    ],
)
def test_a_failing_node_text_raises_and_changes_nothing(flaky, call):
    g = make(Graph, [(flaky, 1)])
    Flaky.broken = True
    with pytest.raises(ValueError, match="no text"):
        call(g)
    Flaky.broken = False
    assert list(g.edges) == [(flaky, 1)]
    assert call(g) is not None


# ---- the keyed cartesian product of two multigraphs ----


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraph_cartesian_keeps_parallel_edges_and_keys(cls):
    g = make(cls, [(A, B), (A, B)])
    h = make(cls, [(1, 2)])
    r = _qvx.cartesian_product_fast(g, h)
    assert type(r) is cls and list(r) == PRODUCT_NODES
    assert sorted(r.edges(keys=True)) == sorted(
        [((A, 1), (B, 1), 0), ((A, 1), (B, 1), 1), ((A, 2), (B, 2), 0), ((A, 2), (B, 2), 1)]
        + [((A, 1), (A, 2), 0), ((B, 1), (B, 2), 0)]
    )
    # Layer edges first, then the copies with h's edge outermost: the rows follow that batch.
    assert list(r[(A, 1)]) == [(B, 1), (A, 2)]
    assert ops(r) == ops(g) + ["extend_nodes_with_attrs_unrecorded", "extend_keyed_edges_with_attrs_unrecorded"]
    assert len(_qvx.cartesian_product_fast(cls(), h)) == 0


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("key", [7, "k"])
def test_multigraph_cartesian_with_user_keys_gives_none(cls, key):
    g = cls()
    g.add_edge(A, B, key=key)
    h = make(cls, [(1, 2)])
    assert _qvx.cartesian_product_fast(g, h) is None
    assert list(g.edges(keys=True)) == [(A, B, key)] and list(h.edges(keys=True)) == [(1, 2, 0)]
    # Another kind of product has no simple result for multigraph factors, whatever the keys.
    assert _qvx.tensor_product_fast(g, h) is None
