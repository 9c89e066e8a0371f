"""Current-flow closeness and betweenness (plain, edge and ordered forms), the pseudo-peripheral
node, communicability betweenness and second-order centrality: values on small graphs, the four
classes, node identity and result orders, the singular and refused outcomes, weights (the
conductance in the throughput, unusable values refused after the attribute sync) and arguments."""

import math
import sys

import pytest

from quorvex import _qvx

import walk_references

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
INF = float("inf")
SINGULAR = "singular grounded Laplacian"

CFB = _qvx.current_flow_betweenness_centrality_rust
ECFB = _qvx.edge_current_flow_betweenness_centrality_rust
CFB_ORD = _qvx.current_flow_betweenness_centrality_rdz_ordered_rust
ECFB_ORD = _qvx.edge_current_flow_betweenness_centrality_rdz_ordered_rust
CLOSENESS = _qvx.current_flow_closeness_centrality_rust
PERIPHERAL = _qvx.current_flow_pseudo_peripheral_node_rust
CBC = _qvx.communicability_betweenness_centrality_rust
SECOND = _qvx.second_order_centrality_rust


def build(name="Graph", edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def approx(d, **kw):
    return pytest.approx(d, abs=kw.get("abs", 1e-12))


PATH = [("a", "b"), ("b", "c")]
CYCLE4 = [("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")]
STAR = [("a", "b"), ("a", "c"), ("a", "d")]
TRIANGLE = [("a", "b"), ("b", "c"), ("c", "a")]


@pytest.fixture
def heavy_path():
    """The path a - b - c whose two edges conduct 2.0."""
    g = _qvx.Graph()
    g.add_edge("a", "b", weight=2)
    g.add_edge("b", "c", weight=2.0)
    return g


# ---- values ----

@pytest.mark.parametrize("fn, edges, args, want", [
    (CFB, CYCLE4, (), {n: 1 / 3 for n in "abcd"}),
    (CFB, PATH, (), {"a": 0.0, "b": 1.0, "c": 0.0}),
    (CFB, STAR, (), {"a": 1.0, "b": 0.0, "c": 0.0, "d": 0.0}),
    (ECFB, PATH, (False,), {("a", "b"): 2.0, ("b", "c"): 2.0}),
    (ECFB, CYCLE4, (), {("a", "b"): 5 / 12, ("a", "d"): 5 / 12, ("b", "c"): 5 / 12, ("c", "d"): 5 / 12}),
    (CFB_ORD, STAR, (list("abcd"),), {"a": 1.0, "b": 0.0, "c": 0.0, "d": 0.0}),
    (CFB_ORD, CYCLE4, (list("abcd"),), {n: 1 / 3 for n in "abcd"}),
    (ECFB_ORD, PATH, (("c", "b", "a"),), {("b", "a"): 1.0, ("c", "b"): 1.0}),
    (CLOSENESS, STAR, (list("abcd"),), {"a": 1 / 3, "b": 0.2, "c": 0.2, "d": 0.2}),
    (CLOSENESS, CYCLE4, (list("abcd"),), {n: 0.4 for n in "abcd"}),
    (CBC, PATH, (), {"a": 0.1411224421, "b": 1.0, "c": 0.1411224421}),
    (CBC, TRIANGLE, (), {n: 0.4978614337 for n in "abc"}),
    (CBC, STAR, (), {"a": 1.0, "b": 0.1151853, "c": 0.1151853, "d": 0.1151853}),
    (SECOND, PATH, (), {"a": math.sqrt(14), "b": math.sqrt(2), "c": math.sqrt(14)}),
    (SECOND, TRIANGLE, (), {n: math.sqrt(2) for n in "abc"}),
])
def test_values_on_small_graphs(fn, edges, args, want):
    got = fn(build("Graph", edges), *args)
    assert list(got) == list(want)
    assert got == pytest.approx(want, abs=1e-7)


def test_edge_keys_follow_the_key_order_and_the_ordering():
    g = build("Graph", [(9, 10)])
    assert list(ECFB(g)) == [(10, 9)]  # "10" sorts before "9"
    assert ECFB_ORD(g, [9, 10], normalized=False) == {(9, 10): 0.5}
    single = build("Graph", [("a", "b")])
    assert ECFB_ORD(single, ["a", "b"], normalized=False) == {("a", "b"): 0.5}
    # two nodes normalised divide by (n - 2)(n - 1) = 0
    assert ECFB_ORD(single, ["a", "b"]) == {("a", "b"): INF}
    assert ECFB(single) == {("a", "b"): 1.0}


@pytest.mark.parametrize("fn, edges", [
    (PERIPHERAL, [("a", "b"), ("b", "c"), ("c", "d"), ("d", "e"), ("e", "a")]),
    (PERIPHERAL, STAR),
])
def test_pseudo_peripheral_node(fn, edges):
    assert fn(build("Graph", edges)) == "c"


def test_pseudo_peripheral_node_small_and_empty():
    assert PERIPHERAL(build("Graph", nodes=["a"])) == "a"
    assert PERIPHERAL(build("Graph", [("a", "b"), ("c", "d")])) == "b"  # only a's component
    with pytest.raises(RuntimeError, match="^empty graph has no pseudo-peripheral node$"):
        PERIPHERAL(_qvx.Graph())


# ---- weights ----

def test_conductance_enters_the_throughput(heavy_path):
    # The current between two nodes is one unit whatever the edges conduct.
    assert CFB(heavy_path) == approx({"a": 0.0, "b": 1.0, "c": 0.0})
    assert ECFB(heavy_path) == approx({("a", "b"): 2 / 3, ("b", "c"): 2 / 3})
    assert CFB_ORD(heavy_path, list("abc"), weight="weight") == approx({"a": 0.0, "b": 1.0, "c": 0.0})
    assert CFB(heavy_path, weight="other") == approx(CFB(heavy_path))


def test_closeness_reads_conductances_only_when_asked(heavy_path):
    got = CLOSENESS(heavy_path, ["c", "a", "b"], weight="weight")
    assert list(got) == ["c", "a", "b"]
    assert got == approx({"c": 2 / 3, "a": 2 / 3, "b": 1.0})
    assert CLOSENESS(heavy_path, ["c", "a", "b"]) == approx({"c": 1 / 3, "a": 1 / 3, "b": 0.5})


@pytest.mark.parametrize("call", [
    lambda g: CLOSENESS(g, ["a", "b", "c"], weight="weight"),
    lambda g: CFB(g),
    lambda g: ECFB(g),
    lambda g: CFB_ORD(g, ["a", "b", "c"], weight="weight"),
    lambda g: ECFB_ORD(g, ["a", "b", "c"], weight="weight"),
])
@pytest.mark.parametrize("bad, shown", [("abc", "'abc'"), (float("nan"), "nan"), ("inf", "'inf'"), ({"x": 1}, "{'x': 1}")])
def test_unusable_weight_is_refused_naming_the_edge(call, bad, shown):
    g = _qvx.Graph()
    g.add_edge("a", "b", weight=bad)
    g.add_edge("b", "c")
    with pytest.raises(ValueError) as err:
        call(g)
    assert str(err.value) == f"edge ('a', 'b') has an unusable weight: {shown}"


def test_negative_and_zero_weights_are_used():
    g = _qvx.Graph()
    g.add_edge("a", "b", weight=-1)
    g.add_edge("b", "c")
    assert CLOSENESS(g, ["a", "b", "c"], weight="weight") == {"a": -1.0, "b": INF, "c": 1.0}
    g["a"]["b"]["weight"] = 0
    with pytest.raises(RuntimeError, match=SINGULAR):
        CLOSENESS(g, ["a", "b", "c"], weight="weight")


def test_weight_edits_are_synced_before_the_kernel(heavy_path):
    assert CLOSENESS(heavy_path, ["a", "b", "c"], weight="weight")["b"] == pytest.approx(1.0)
    heavy_path["a"]["b"]["weight"] = "abc"
    with pytest.raises(ValueError, match="unusable weight: 'abc'"):
        CLOSENESS(heavy_path, ["a", "b", "c"], weight="weight")
    heavy_path["a"]["b"]["weight"] = 1
    got = CLOSENESS(heavy_path, ["a", "b", "c"], weight="weight")
    assert got != approx({"a": 2 / 3, "b": 1.0, "c": 2 / 3})


def test_multigraph_pair_refuses_an_unusable_weight_on_any_parallel_edge():
    g = _qvx.MultiGraph()
    g.add_edge("a", "b", weight=2)
    g.add_edge("a", "b", weight="abc")
    g.add_edge("b", "c", weight=2)
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: 'abc'$"):
        CLOSENESS(g, ["a", "b", "c"], weight="weight")
    h = _qvx.MultiGraph()
    h.add_edge("a", "b", weight="abc")
    h.add_edge("a", "b", weight=2)
    h.add_edge("b", "c")
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: 'abc'$"):
        CFB(h)


# ---- the singular outcomes and orderings that are no permutation ----

@pytest.mark.parametrize("call", [
    lambda: CLOSENESS(build("Graph", [("a", "b"), ("c", "d")]), list("abcd")),
    lambda: CLOSENESS(build("Graph", PATH), ["a", "b", "zz"]),
    lambda: CLOSENESS(build("Graph", PATH), ["a", "b"]),  # an edge endpoint left out
    lambda: CLOSENESS(build("Graph", PATH), ["a", "b", "c", "b"]),  # a repeated name
    lambda: CFB_ORD(build("Graph", PATH, nodes="abcd"), list("abc")),  # d left out, though edgeless
    lambda: CFB_ORD(build("Graph", PATH + [("d", "e")]), list("abcde")),
    lambda: ECFB_ORD(build("Graph", PATH), ["a", "b", "zz"]),
    lambda: ECFB_ORD(build("Graph", PATH), ["c", "a"]),
])
def test_singular_outcomes_raise_runtime_error(call):
    with pytest.raises(RuntimeError, match=f"^{SINGULAR}$"):
        call()


def test_plain_and_short_outcomes():
    two = build("Graph", [("a", "b"), ("c", "d")])
    assert CFB(two) == dict.fromkeys("abcd", 0.0)
    assert ECFB(two) == {}
    assert CFB(build("Graph", nodes="abc")) == dict.fromkeys("abc", 0.0)
    assert CFB(_qvx.Graph()) == {} and ECFB(_qvx.Graph()) == {}
    assert CFB(build("Graph", [("a", "b")])) == {"a": 0.0, "b": 0.0}
    assert ECFB(build("Graph", nodes="a")) == {}
    path_d = build("Graph", PATH, nodes="abcd")
    assert ECFB_ORD(path_d, list("abc")) == approx({("a", "b"): 1.0, ("b", "c"): 1.0})
    assert CLOSENESS(path_d, list("abc")) == approx({"a": 1 / 3, "b": 0.5, "c": 1 / 3})
    assert CFB_ORD(build("Graph", PATH), ["zz", "zz"]) == dict.fromkeys("abc", 0.0)
    assert ECFB_ORD(build("Graph", PATH), ["a"]) == {}
    assert CLOSENESS(build("Graph", PATH), []) == {}
    assert CLOSENESS(build("Graph", [("a", "a")]), ["a"]) == {"a": INF}
    assert CBC(_qvx.Graph()) == {} and SECOND(_qvx.Graph()) == {}
    assert CBC(build("Graph", [("a", "b")])) == {"a": 0.0, "b": 0.0}
    assert CBC(build("Graph", [("a", "b"), ("c", "d")])) == dict.fromkeys("abcd", 0.0)
    assert SECOND(build("Graph", nodes="a")) == {"a": 0.0}
    assert SECOND(build("Graph", nodes="abc")) == dict.fromkeys("abc", 0.0)  # no edge
    assert SECOND(build("Graph", [("a", "b"), ("c", "d")])) == dict.fromkeys("abcd", 0.0)


def test_self_loops_leave_the_current_flow_scores_alone():
    looped = build("Graph", PATH + [("b", "b")])
    assert CFB(looped) == approx(CFB(build("Graph", PATH)))
    assert ECFB(looped) == approx({("a", "b"): 2 / 3, ("b", "b"): 0.0, ("b", "c"): 2 / 3})
    assert ECFB_ORD(looped, list("abc")) == approx({("a", "b"): 1.0, ("b", "c"): 1.0})
    assert CLOSENESS(looped, list("abc")) == approx(CLOSENESS(build("Graph", PATH), list("abc")))


# ---- classes, identity and orders ----

@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize("call", [
    lambda g: CFB(g),
    lambda g: ECFB(g),
    lambda g: CFB_ORD(g, ["c", "a", "b", "d"]),
    lambda g: ECFB_ORD(g, ["c", "a", "b", "d"]),
    lambda g: CLOSENESS(g, ["c", "a", "b", "d"], weight="weight"),
    lambda g: PERIPHERAL(g),
    CBC,
    lambda g: SECOND(g),
], ids=["cfb", "ecfb", "cfb_ord", "ecfb_ord", "closeness", "peripheral", "cbc", "second"])
def test_every_class_reads_as_its_undirected_graph(name, call):
    edges = [("a", "b"), ("b", "c"), ("c", "d"), ("b", "d")]
    g = build(name, edges)
    multi = name.startswith("Multi")
    if multi:
        g.add_edges_from(edges)  # parallel edges conduct side by side: each pair conducts 2
    if name.endswith("DiGraph"):
        for _ in range(2 if multi else 1):
            g.add_edge("c", "b")  # both directions: one undirected edge
    ref = build("Graph", edges)
    if multi:
        for u, v in edges:
            ref[u][v]["weight"] = 2
    want = call(ref)
    if multi and call is CBC:
        # Communicability reads no weight: its walks go along each of the two parallel edges.
        want = dict(zip(ref, walk_references.communicability_betweenness(2 * walk_references.adjacency(ref))))
    got = call(g)
    if isinstance(want, dict):
        assert list(got) == list(want)
        assert got == approx(want)
    else:
        assert got == want


class Node:
    def __init__(self, label):
        self.label = label

    def __repr__(self):
        return f"Node({self.label})"


def test_results_hold_the_users_node_objects_in_node_and_edge_order():
    a, b, c = Node("a"), Node("b"), Node("c")
    g = _qvx.Graph()
    g.add_nodes_from([c, a, b])  # node order c, a, b
    g.add_edges_from([(a, b), (b, c)])
    for fn in (CFB, CBC, SECOND, lambda g: CFB_ORD(g, [a, b, c])):
        got = fn(g)
        assert [k is n for k, n in zip(got, [c, a, b])] == [True] * 3
    assert PERIPHERAL(g) is a
    edges = ECFB(g)
    assert all(isinstance(u, Node) and isinstance(v, Node) for u, v in edges)
    closeness = CLOSENESS(g, [b, a, c])
    assert [k is n for k, n in zip(closeness, [b, a, c])] == [True] * 3
    ordered = ECFB_ORD(g, [c, b, a])
    assert [(u.label, v.label) for u, v in ordered] == [("c", "b"), ("b", "a")]


def test_plain_edge_form_lists_edges_in_edge_order():
    g = build("Graph", [("x", "a"), ("a", "b"), ("b", "x")])
    assert list(ECFB(g)) == [("a", "x"), ("b", "x"), ("a", "b")]
    assert list(ECFB_ORD(g, ["x", "a", "b"])) == [("x", "a"), ("x", "b"), ("a", "b")]


# ---- arguments ----

class BadRepr:
    def __repr__(self):
        raise ValueError("no repr")


@pytest.mark.parametrize("call, exc, text", [
    (lambda g: CFB(g, weight=None), TypeError, "argument 'weight'"),
    (lambda g: ECFB(g, weight=3), TypeError, "argument 'weight'"),
    (lambda g: CFB(g, normalized=1), TypeError, "argument 'normalized'"),
    (lambda g: CBC(g, normalized="yes"), TypeError, "argument 'normalized'"),
    (lambda g: CLOSENESS(g, 5), TypeError, "not iterable"),
    (lambda g: CLOSENESS(g, ["a", "b", BadRepr()]), ValueError, "^no repr$"),
    (lambda g: CFB_ORD(g, list("abc"), weight=1.5), TypeError, "argument 'weight'"),
    (lambda g: CFB(None), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    (lambda g: SECOND(g, 1), TypeError, "positional"),
])
def test_argument_errors(call, exc, text):
    with pytest.raises(exc, match=text):
        call(build("Graph", PATH))


def test_ordered_forms_accept_none_and_keywords():
    g = build("Graph", PATH)
    assert CFB_ORD(g=g, ordering=iter("abc"), normalized=False, weight=None) == approx({"a": 0.0, "b": 1.0, "c": 0.0})
    assert CLOSENESS(g, ordering=("a", "b", "c"), weight=None) == approx({"a": 1 / 3, "b": 0.5, "c": 1 / 3})


def test_an_ordering_that_raises_is_raised():
    def items():
        yield "a"
        raise KeyError("gone")

    with pytest.raises(KeyError, match="gone"):
        CLOSENESS(build("Graph", PATH), items())


def test_an_ordering_that_mutates_the_graph_cannot():
    g = build("Graph", PATH)

    def items():
        yield "a"
        g.add_edge("c", "d")
        yield "b"

    with pytest.raises(RuntimeError, match="borrowed"):
        CLOSENESS(g, items())
    assert sorted(g.nodes()) == ["a", "b", "c"]


@pytest.mark.parametrize("call", [
    lambda g, nodes: CFB(g),
    lambda g, nodes: ECFB(g),
    lambda g, nodes: CLOSENESS(g, nodes),
    lambda g, nodes: CFB_ORD(g, nodes),
    lambda g, nodes: CBC(g),
    lambda g, nodes: SECOND(g),
])
def test_matrices_beyond_memory_raise_memory_error(call):
    nodes = range(300000)
    g = _qvx.Graph()
    g.add_nodes_from(nodes)
    g.add_edge(0, 1)
    with pytest.raises(MemoryError):
        call(g, nodes)


def test_vanishing_and_tiny_conductances():
    def path(w):
        g = _qvx.Graph()
        g.add_edge("a", "b", weight=w)
        g.add_edge("b", "c", weight=w)
        return g
    # below the inversion's pivot tolerance: the singular outcomes
    assert CFB(path(1e-20)) == dict.fromkeys("abc", 0.0)
    assert ECFB(path(1e-20)) == {}
    # a unit current through b is one unit, however little the edges conduct
    assert CFB(path(1e-12))["b"] == pytest.approx(1.0, abs=1e-3)


@pytest.mark.parametrize("call", [
    lambda g, nodes: CFB(g),
    lambda g, nodes: ECFB(g),
    lambda g, nodes: CLOSENESS(g, nodes, weight="weight"),
    lambda g, nodes: CFB_ORD(g, nodes),
    lambda g, nodes: ECFB_ORD(g, nodes),
    lambda g, nodes: PERIPHERAL(g),
    lambda g, nodes: CBC(g),
    lambda g, nodes: SECOND(g),
], ids=["cfb", "ecfb", "closeness", "cfb_ord", "ecfb_ord", "peripheral", "cbc", "second"])
def test_repeated_calls_hold_no_references(call):
    nodes = [Node(i) for i in range(5)]
    g = _qvx.Graph()
    g.add_edges_from(zip(nodes, nodes[1:]), weight=2)
    call(g, nodes)
    before = [sys.getrefcount(n) for n in nodes]
    for _ in range(200):
        call(g, nodes)
    assert [sys.getrefcount(n) for n in nodes] == before
