"""Dominating sets, independent sets (the random one against the interpreter's own generator), the
weighted vertex cover, the maximum-weight clique and the greedy tour: values and tie rules on small
graphs, the class table, the refusals, and the node-weight reading the cover and the clique share."""

import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented, RodozezUUnfeasible

from quorvex import _qvx

DIRECTED_MSG = "^not implemented for directed type$"
PATH = [("a", "b"), ("b", "c")]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def weighted(name, weights, edges, attr="w"):
    g = getattr(_qvx, name)()
    for v, w in weights:
        g.add_node(v, **({} if w is None else {attr: w}))
    g.add_edges_from(edges)
    return g


@pytest.fixture
def restored_random():
    state = random.getstate()
    yield
    random.setstate(state)


# ---- dominating sets ----


@pytest.mark.parametrize(
    "name, nodes, edges, expected",
    [
        ("Graph", (), [], []),
        ("Graph", (1, 2, 10), [], [1, 10, 2]),
        ("Graph", (), PATH, ["b"]),
        ("Graph", (), [("c", 1), ("c", 2), ("c", 3)], ["c"]),
        # Equal scores: the node inserted first.
        ("Graph", (), [("y", "x")], ["y"]),
        # A self-loop raises x's score from 2 to 3, above y's 2.
        ("Graph", ("y", "x", "z"), [("y", "z"), ("x", "w"), ("x", "x")], ["x", "y"]),
        ("MultiGraph", (), [("a", "b"), ("a", "b"), ("b", "c")], ["b"]),
    ],
)
def test_dominating_set_values(name, nodes, edges, expected):
    assert _qvx.dominating_set(build(name, edges, nodes)) == expected


@pytest.mark.parametrize(
    "nodes, edges, nbunch, expected",
    [
        ((), [], [], True),
        ((), PATH, ["b"], True),
        ((), PATH, iter(["a", "c", "a"]), True),
        ((), PATH, ["a"], False),
        ((), PATH, ["zz", "yy"], False),
        (("lonely",), PATH, ["b"], False),
    ],
)
def test_is_dominating_set_values(nodes, edges, nbunch, expected):
    assert _qvx.is_dominating_set(build("Graph", edges, nodes), nbunch) is expected


def test_dominating_refusals_come_before_nbunch():
    def boom():
        raise KeyError("touched")
        yield

    for name in ("DiGraph", "MultiDiGraph"):
        g = build(name, PATH)
        with pytest.raises(RodozezUNotImplemented, match=DIRECTED_MSG):
            _qvx.dominating_set(g)
        with pytest.raises(RodozezUNotImplemented, match=DIRECTED_MSG):
            _qvx.is_dominating_set(g, boom())
    with pytest.raises(KeyError, match="touched"):
        _qvx.is_dominating_set(build("Graph", PATH), boom())
    with pytest.raises(TypeError):
        _qvx.is_dominating_set(build("Graph", PATH), 5)


@pytest.mark.parametrize(
    "name, nodes, edges, expected",
    [
        ("Graph", (), [], []),
        ("Graph", ("v",), [], ["v"]),
        ("Graph", (), PATH, ["b"]),
        ("DiGraph", (), [("a", "b"), ("c", "b")], ["b"]),
        ("MultiDiGraph", (), [("a", "b"), ("c", "b")], ["b"]),
        # Two rows of the longest length: the search starts from the last, which dominates alone.
        ("Graph", (), [(1, 2), (2, 3), (3, 4)], [2, 3]),
        ("Graph", (), [(1, 2), (2, 3), (3, 4), (4, 5)], [2, 3, 4]),
    ],
)
def test_connected_dominating_set_values(name, nodes, edges, expected):
    assert _qvx.connected_dominating_set_rust(build(name, edges, nodes)) == expected


@pytest.mark.parametrize("nodes, edges", [((1, 2), []), ((), [("a", "b"), ("c", "d")])])
def test_connected_dominating_set_refuses_disconnected(nodes, edges):
    with pytest.raises(RodozezUError, match="^Graph is not connected$"):
        _qvx.connected_dominating_set_rust(build("Graph", edges, nodes))


# ---- independent sets ----


def maximal_by_interpreter(nodes, adj, start, rng):
    """The rule, drawing from the interpreter's generator: start nodes (or one draw), then one draw
    per node added among those still available."""
    if not start:
        start = [nodes[rng._randbelow(len(nodes))]]
    out, removed = list(dict.fromkeys(start)), set()
    for s in out:
        removed |= {s} | adj[s]
    available = [v for v in nodes if v not in removed and v not in adj[v]]
    while available:
        v = available[rng._randbelow(len(available))]
        out.append(v)
        removed |= {v} | adj[v]
        available = [u for u in available if u not in removed]
    return out


def random_case(seed):
    rng = random.Random(seed)
    nodes = list(range(30))
    rng.shuffle(nodes)
    edges = [(rng.choice(nodes), rng.choice(nodes)) for _ in range(45)]
    edges = [(u, v) for u, v in edges if u != v]
    adj = {v: set() for v in nodes}
    for u, v in edges:
        adj[u].add(v)
        adj[v].add(u)
    return build("Graph", edges, nodes), nodes, adj


@pytest.mark.parametrize("case", range(4))
def test_maximal_independent_set_draws_like_the_interpreter(case, restored_random):
    g, nodes, adj = random_case(case)
    isolated = [v for v in nodes if not adj[v]][:1]
    for seed in (0, 7, 2**63 + 5):
        assert _qvx.maximal_independent_set(g, seed=seed) == maximal_by_interpreter(nodes, adj, [], random.Random(seed))
        assert _qvx.maximal_independent_set(g, isolated, seed) == maximal_by_interpreter(
            nodes, adj, isolated, random.Random(seed))
    # Unseeded: the module's shared generator, advanced by exactly the draws made.
    random.seed(case)
    got = _qvx.maximal_independent_set(g, nodes=[])
    after = random.random()
    ref = random.Random(case)
    assert got == maximal_by_interpreter(nodes, adj, [], ref)
    assert after == ref.random()


def test_maximal_independent_set_keeps_start_order_without_repeats():
    g = build("Graph", [(1, 2), (3, 4)], (5,))
    assert _qvx.maximal_independent_set(g, [5, 1, 5], seed=1)[:2] == [5, 1]


@pytest.mark.parametrize(
    "name, nodes, edges, start, seed, error, match",
    [
        ("Graph", (), [], None, None, IndexError, "^Cannot choose from an empty sequence$"),
        ("Graph", (), [], [1], None, RodozezUUnfeasible, r'^\["1"\] is not a subset of the nodes of G$'),
        ("Graph", (1, 7), [], [1, 7, 9], 0, RodozezUUnfeasible, r'^\["1", "7", "9"\] is not a subset'),
        ("Graph", (), [(1, 7)], [1, 7, 1], 0, RodozezUUnfeasible,
         r'^\["1", "7", "1"\] is not an independent set of G$'),
        ("Graph", (), [(4, 4)], None, 3, RodozezUUnfeasible, r'^\["4"\] is not an independent set of G$'),
        ("Graph", (1,), [(2, 2)], [2], 0, RodozezUUnfeasible, r'^\["2"\] is not an independent set of G$'),
        # Keys rendered quoted, with quotes, backslashes and control characters escaped.
        ("Graph", (), [('q"\\\n', 'q"\\\n')], ['q"\\\n'], 0, RodozezUUnfeasible,
         r'^\["str:4:q\\"\\\\\\n"\] is not an independent set of G$'),
        ("DiGraph", (), [(1, 2)], None, 0, RodozezUNotImplemented, DIRECTED_MSG),
        ("Graph", (1,), [], None, "x", TypeError, "argument 'seed'"),
        ("Graph", (1,), [], None, random.Random(1), TypeError, "argument 'seed'"),
        ("Graph", (1,), [], None, -1, OverflowError, ""),
        ("Graph", (1,), [], 5, 0, TypeError, "not iterable"),
    ],
)
def test_maximal_independent_set_errors(name, nodes, edges, start, seed, error, match, restored_random):
    with pytest.raises(error, match=match or None):
        _qvx.maximal_independent_set(build(name, edges, nodes), start, seed)


@pytest.mark.parametrize(
    "name, nodes, edges, expected",
    [
        ("Graph", (), [], set()),
        ("Graph", (), PATH, {"a", "c"}),
        ("Graph", (3, 1, 2), [], {1, 2, 3}),
        ("DiGraph", (), [("a", "b"), ("c", "b")], {"a", "c"}),
        ("MultiGraph", (), PATH + PATH, {"a", "c"}),
        # A node with a self-loop is adjacent to itself: never taken, and no degree counts it.
        ("Graph", ("v",), [("v", "v")], set()),
        ("Graph", (), [("v", "v"), ("v", "a"), ("v", "b")], {"a", "b"}),
        ("Graph", ("w", "x"), [("w", "w"), ("w", "y"), ("x", "y")], {"x"}),
        ("Graph", (2,), [(0, 0), (0, 1), (1, 1)], {2}),
        ("MultiDiGraph", (), [("a", "a"), ("a", "a"), ("a", "b")], {"b"}),
    ],
)
def test_maximum_independent_set_values(name, nodes, edges, expected):
    assert _qvx.maximum_independent_set(build(name, edges, nodes)) == expected


def node_key(v):
    """Canonical key bytes of the int nodes used below."""
    return str(v).encode()


def greedy_by_definition(adj):
    """Minimum-degree greedy among the nodes that may be in an independent set at all (no
    self-loop), degrees counted among those still available, ties to the smallest key."""
    alive = {v for v in adj if v not in adj[v]}
    out = set()
    while alive:
        v = min(alive, key=lambda v: (len(adj[v] & alive), node_key(v)))
        out.add(v)
        alive -= {v} | adj[v]
    return out


def looped_random_graph(rng, name):
    n = rng.randint(1, 14)
    nodes = list(range(n))
    rng.shuffle(nodes)
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(rng.randint(0, 2 * n))]
    if name.startswith("Multi"):
        edges += edges[: len(edges) // 2]  # parallel edges
    return build(name, edges, nodes), nodes, edges


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_independent_sets_never_take_a_looped_node(name, restored_random):
    rng = random.Random(136)
    for _ in range(100):
        g, nodes, edges = looped_random_graph(rng, name)
        adj = {v: set() for v in nodes}
        for u, v in edges:
            adj[u].add(v)
            adj[v].add(u)
        found = _qvx.maximum_independent_set(g)
        assert found == greedy_by_definition(adj)
        assert all(not (adj[v] & found) for v in found)
        if name in ("Graph", "MultiGraph"):
            free = [v for v in nodes if v not in adj[v]]
            if free:
                seed = rng.randrange(1000)
                got = _qvx.maximal_independent_set(g, [free[0]], seed)
                assert got == maximal_by_interpreter(nodes, adj, [free[0]], random.Random(seed))
                assert all(not (adj[v] & set(got)) for v in got)


# ---- node weights: the vertex cover and the maximum-weight clique ----


@pytest.mark.parametrize(
    "name, weights, edges, weight, expected",
    [
        ("Graph", [("a", 2), ("b", 3)], [("a", "b")], "w", {"a"}),
        ("Graph", [("a", 3), ("b", 2)], [("a", "b")], "w", {"b"}),
        ("Graph", [("a", 5), ("b", 5)], [("a", "b")], "w", {"a"}),
        ("Graph", [("a", 1), ("b", 1), ("c", 1)], PATH, "w", {"a", "b"}),
        ("Graph", [("a", 5), ("b", 5)], [("a", "b")], None, {"a"}),
        ("Graph", [("a", 9), ("b", 1)], [("a", "b")], None, {"a"}),
        ("Graph", [("a", "2.5"), ("b", 2)], [("a", "b")], "w", {"b"}),
        ("Graph", [("a", True), ("b", False)], [("a", "b")], "w", {"b"}),
        ("Graph", [("a", None), ("b", 0.5)], [("a", "b")], "w", {"b"}),
        # Negative, infinite and NaN weights are taken as they are.
        ("Graph", [("a", -1), ("b", -3)], [("a", "b")], "w", {"b"}),
        ("Graph", [("a", "inf"), ("b", 7)], [("a", "b")], "w", {"b"}),
        ("Graph", [("a", float("nan")), ("b", 7)], [("a", "b")], "w", {"b"}),
        ("Graph", [("a", 1), ("b", 1)], [("b", "b")], "w", {"b"}),
        ("Graph", [("a", 1), ("b", 1)], [], "w", set()),
        ("DiGraph", [("a", 4), ("b", 1)], [("a", "b")], "w", {"b"}),
        ("MultiDiGraph", [("a", 1), ("b", 4)], [("b", "a")], "w", {"a"}),
    ],
)
def test_min_weighted_vertex_cover_values(name, weights, edges, weight, expected):
    assert _qvx.min_weighted_vertex_cover(weighted(name, weights, edges), weight=weight) == expected


@pytest.mark.parametrize(
    "weights, edges, expected",
    [
        ([], [], ([], 0.0)),
        ([("a", 1), ("b", 2), ("c", 2), ("d", 1)], [("a", "b"), ("c", "d")], (["a", "b"], 3.0)),
        ([("a", -1), ("b", -2)], [("a", "b")], ([], 0.0)),
        ([("a", "2.5"), ("b", None), ("c", 3)], [("a", "b"), ("b", "c"), ("a", "c")], (["a", "b", "c"], 6.5)),
        # Listed in node order, whatever the weights.
        ([("z", 1), ("a", 5)], [("a", "z")], (["z", "a"], 6.0)),
        ([("a", 2), ("b", 2), ("c", 3)], [("a", "b"), ("b", "c")], (["b", "c"], 5.0)),
        # c's branch passes the bound (2 + 1 + 1 > 3) and reaches c-d of weight 3: a tie, not a gain.
        ([("a", 1), ("b", 2), ("c", 2), ("d", 1), ("e", 1)], [("a", "b"), ("c", "d"), ("c", "e")],
         (["a", "b"], 3.0)),
    ],
)
def test_max_weight_clique_values(weights, edges, expected):
    g = weighted("Graph", weights, edges, attr="weight")
    assert _qvx.max_weight_clique(g) == expected
    mg = weighted("MultiGraph", weights, edges + edges, attr="weight")
    assert _qvx.max_weight_clique(mg, weight="weight") == expected


@pytest.mark.parametrize(
    "value, shown",
    [("heavy", "'heavy'"), ("", "''"), ({"x": 1}, "{'x': 1}")],
)
@pytest.mark.parametrize(
    "call",
    [lambda g: _qvx.min_weighted_vertex_cover(g, weight="w"), lambda g: _qvx.max_weight_clique(g, "w")],
)
def test_unusable_node_weight_is_refused(value, shown, call):
    g = weighted("Graph", [("a", 1), ("b", value)], [("a", "b")])
    with pytest.raises(ValueError, match=r"^node 'b' has an unusable weight: " + shown.replace("{", r"\{") + "$"):
        call(g)


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
@pytest.mark.parametrize(
    "call",
    [lambda g: _qvx.min_weighted_vertex_cover(g, weight="w"), lambda g: _qvx.max_weight_clique(g, "w")],
)
def test_node_weight_edits_are_read(call, name):
    g = weighted(name, [("a", 1), ("b", 5), ("c", 1)], [("a", "b"), ("b", "c")])
    first = call(g)
    g.nodes["b"]["w"] = "nope"
    with pytest.raises(ValueError, match="node 'b'"):
        call(g)
    g.nodes["b"]["w"] = 5
    assert call(g) == first
    g.nodes["a"]["w"] = 100
    assert call(g) != first


def test_node_weights_follow_the_nodes_past_a_removed_one():
    weights = [("a", 5), ("x", 1), ("b", 1), ("c", 7)]
    edges = [("a", "b"), ("b", "c"), ("a", "c"), ("x", "a")]
    g = weighted("Graph", weights, edges)
    g.remove_node("x")
    assert _qvx.min_weighted_vertex_cover(g, "w") == {"b", "a"}
    assert _qvx.max_weight_clique(g, "w") == (["a", "b", "c"], 13.0)
    g.nodes["c"]["w"] = "bad"
    with pytest.raises(ValueError, match="^node 'c' has"):
        _qvx.max_weight_clique(g, "w")


def test_vertex_cover_of_a_digraph_reads_node_edits():
    g = weighted("DiGraph", [("a", 1), ("b", 5)], [("a", "b")])
    assert _qvx.min_weighted_vertex_cover(g, "w") == {"a"}
    g.nodes["a"]["w"] = 9
    assert _qvx.min_weighted_vertex_cover(g, "w") == {"b"}


@pytest.mark.parametrize(
    "call, error, match",
    [
        (lambda: _qvx.min_weighted_vertex_cover(object(), weight=1), TypeError, "argument 'weight'"),
        (lambda: _qvx.max_weight_clique(object(), None), TypeError, "argument 'weight'"),
        (lambda: _qvx.max_weight_clique(build("DiGraph", PATH)), RodozezUNotImplemented, DIRECTED_MSG),
        (lambda: _qvx.max_weight_clique(build("MultiDiGraph", PATH)), RodozezUNotImplemented, DIRECTED_MSG),
        (lambda: _qvx.max_weight_clique(object()), TypeError, "expected Graph"),
    ],
)
def test_weighted_argument_errors(call, error, match):
    with pytest.raises(error, match=match):
        call()


@pytest.mark.parametrize(
    "weights, edges, expected",
    [
        # A negative node must not hide a heavier clique elsewhere from the bound.
        ([(0, -2), (1, 1)], [], ([1], 1.0)),
        ([("a", -10), ("b", 3), ("c", 3)], [("b", "c")], (["b", "c"], 6.0)),
        # Inside one clique the negative member is left out.
        ([("a", 4), ("b", -3), ("c", 4)], [("a", "b"), ("b", "c"), ("a", "c")], (["a", "c"], 8.0)),
        ([("a", -1), ("b", 0)], [("a", "b")], ([], 0.0)),
    ],
)
def test_max_weight_clique_with_negative_weights(weights, edges, expected):
    for name in ("Graph", "MultiGraph"):
        assert _qvx.max_weight_clique(weighted(name, weights, edges, attr="weight")) == expected


def brute_max_weight_clique(nodes, edges, weight):
    """The first clique (ascending node positions, lexicographic order) of strictly greatest total
    weight above 0, by trying every node subset."""
    pos = {v: i for i, v in enumerate(nodes)}
    adj = {(pos[u], pos[v]) for u, v in edges} | {(pos[v], pos[u]) for u, v in edges}
    subsets = []
    for mask in range(1, 1 << len(nodes)):
        c = tuple(i for i in range(len(nodes)) if mask >> i & 1)
        if all((a, b) in adj for k, a in enumerate(c) for b in c[k + 1:]):
            subsets.append(c)
    best, best_w = (), 0.0
    for c in sorted(subsets):
        w = float(sum(weight[nodes[i]] for i in c))
        if w > best_w:
            best, best_w = c, w
    return [nodes[i] for i in best], best_w


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_max_weight_clique_matches_brute_force(name):
    for seed in range(300):
        rng = random.Random(seed)
        n = rng.randint(1, 9)
        nodes = rng.sample(range(20), n)
        weight = {v: rng.randint(-2, 9) for v in nodes}
        p = rng.random()
        edges = [(u, v) for i, u in enumerate(nodes) for v in nodes[i + 1:] if rng.random() < p]
        g = getattr(_qvx, name)()
        for v in nodes:
            g.add_node(v, weight=weight[v])
        for u, v in edges:
            g.add_edge(u, v)
            if name == "MultiGraph":
                g.add_edge(v, u)
        if nodes and rng.random() < 0.3:
            g.add_edge(nodes[0], nodes[0])
        assert _qvx.max_weight_clique(g) == brute_max_weight_clique(nodes, edges, weight), (seed, weight, edges)


def test_max_weight_clique_runs_on_a_large_sparse_graph():
    # Memory that grows with the edges: a graph far too large for an n x n matrix.
    n = 200_000
    g = _qvx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from((i, i + 1) for i in range(0, n - 1, 2))
    g.add_edges_from([(7, 9), (8, 9), (7, 8)])
    for v, w in ((7, 2), (8, 3), (9, 4), (100, 8)):
        g.nodes[v]["weight"] = w
    assert _qvx.max_weight_clique(g) == ([7, 8, 9], 9.0)


# ---- greedy tour ----

INF = float("inf")


def tour_graph(name, weights, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    for u, v, w in weights:
        if w is None:
            g.add_edge(u, v)
        else:
            g.add_edge(u, v, weight=w)
    return g


TRIANGLE = [("a", "b", 1), ("a", "c", 2), ("b", "c", 3)]


@pytest.mark.parametrize(
    "name, weights, kwargs, expected",
    [
        ("Graph", TRIANGLE, {}, ["a", "b", "c", "a"]),
        ("Graph", [("a", "b", 1), ("a", "c", 1), ("b", "c", 3)], {}, None),
        ("Graph", [("a", "b", 1), ("a", "c", INF), ("b", "c", 3)], {}, ["a", "b", "c", "a"]),
        ("Graph", [("a", "c", INF), ("a", "b", 1), ("b", "c", 3)], {}, ["a", "b", "c", "a"]),
        ("Graph", [("a", "b", INF), ("a", "c", INF), ("b", "c", 3)], {}, None),
        ("Graph", [("a", "b", float("nan")), ("a", "c", float("nan")), ("b", "c", 3)], {}, None),
        ("Graph", TRIANGLE, {"weight": "other"}, None),
        ("Graph", TRIANGLE + [("b", "b", 0)], {}, ["a", "b", "c", "a"]),
        ("Graph", TRIANGLE, {"source": "c"}, ["c", "a", "b", "c"]),
        ("Graph", TRIANGLE, {"source": "zz"}, None),
        ("Graph", [("a", "b", 1)], {}, None),
        ("Graph", [], {}, None),
        ("Graph", [("a", "b", "1"), ("a", "c", "2"), ("b", "c", 3)], {}, ["a", "b", "c", "a"]),
        ("Graph", [("a", "b", {"x": 1}), ("a", "c", 2), ("b", "c", 3)], {}, None),
        # A value that is no number, on an edge the walk reads.
        ("Graph", [("a", "b", 1), ("a", "c", 2), ("b", "c", 3), ("c", "a", "junk")], {}, None),
        ("Graph", [("a", "b", 1), ("a", "c", 5), ("b", "c", 3), ("a", "d", 9), ("b", "d", 8), ("c", "d", 2)],
         {}, ["a", "b", "c", "d", "a"]),
        ("Graph", [("a", "b", 1), ("a", "c", 5), ("b", "c", 3), ("a", "d", 9), ("c", "d", 2)], {}, None),
        ("MultiGraph", TRIANGLE, {}, None),
        ("DiGraph", TRIANGLE + [("b", "a", 9), ("c", "a", 1), ("c", "b", 1)], {}, ["a", "b", "c", "a"]),
        ("DiGraph", TRIANGLE, {}, None),
        # Arcs towards visited nodes are never read, nor the closing one.
        ("DiGraph", TRIANGLE + [("b", "a", "junk"), ("c", "a", "junk"), ("c", "b", "junk")], {}, ["a", "b", "c", "a"]),
    ],
)
def test_greedy_tsp_native(name, weights, kwargs, expected):
    assert _qvx.greedy_tsp_native(tour_graph(name, weights), **kwargs) == expected


def test_greedy_tsp_reads_edge_edits_and_refuses_a_non_text_weight():
    g = tour_graph("Graph", TRIANGLE)
    g["a"]["c"]["weight"] = 1
    assert _qvx.greedy_tsp_native(g) is None
    g["a"]["c"]["weight"] = 0.5
    assert _qvx.greedy_tsp_native(g) == ["a", "c", "b", "a"]
    with pytest.raises(TypeError, match="argument 'weight'"):
        _qvx.greedy_tsp_native(g, weight=None)


# ---- node identity and hostile items ----


class Named:
    def __init__(self, name):
        self.name = name

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        return isinstance(other, Named) and other.name == self.name

    def __repr__(self):
        return f"Named({self.name!r})"


class Hostile:
    """An item whose key cannot be made: its repr (and its hash) raise."""

    def __hash__(self):
        raise ArithmeticError("no key")

    def __repr__(self):
        raise ArithmeticError("no key")


def test_results_hand_back_the_graphs_own_node_objects():
    a, b, c = Named("a"), (1, "b"), Named("c")
    g = _qvx.Graph()
    g.add_edge(a, b, weight=1)
    g.add_edge(b, c, weight=3)
    g.add_edge(a, c, weight=2)
    for v, w in ((a, 1), (b, 2), (c, 4)):
        g.nodes[v]["w"] = w
    results = [
        _qvx.dominating_set(g),
        _qvx.connected_dominating_set_rust(g),
        list(_qvx.maximum_independent_set(g)),
        _qvx.maximal_independent_set(g, [Named("a")], seed=1),
        list(_qvx.min_weighted_vertex_cover(g, "w")),
        _qvx.max_weight_clique(g, "w")[0],
        _qvx.greedy_tsp_native(g, source=(1, "b")),
        list(_qvx.greedy_color(g, "DSATUR")),
    ]
    own = {id(a), id(b), id(c)}
    for r in results:
        assert r and all(id(v) in own for v in r), r


@pytest.mark.parametrize(
    "call",
    [
        lambda g: _qvx.is_dominating_set(g, ["a", Hostile()]),
        lambda g: _qvx.maximal_independent_set(g, [Hostile()], seed=0),
        lambda g: _qvx.greedy_tsp_native(g, source=Hostile()),
    ],
)
def test_failing_node_items_raise_their_own_error(call):
    g = build("Graph", [("a", "b"), ("b", "c"), ("a", "c")])
    with pytest.raises(ArithmeticError, match="no key"):
        call(g)
    assert sorted(g.nodes()) == ["a", "b", "c"]


class Source:
    """A stand-in for the module's shared generator."""

    def __init__(self, draw):
        self.draw = draw

    def _randbelow(self, k):
        return self.draw(k)


@pytest.mark.parametrize(
    "draw, error, match",
    [
        (lambda k: k, ValueError, r"_randbelow\(3\) returned 3"),
        (lambda k: -1, OverflowError, ""),
        (lambda k: "0", TypeError, ""),
        (lambda k: 1 / 0, ZeroDivisionError, ""),
    ],
)
def test_maximal_independent_set_passes_on_what_its_source_does(draw, error, match, monkeypatch):
    monkeypatch.setattr(random, "_inst", Source(draw))
    with pytest.raises(error, match=match or None):
        _qvx.maximal_independent_set(build("Graph", [], (1, 2, 3)))


def test_a_source_that_edits_the_graph_meets_the_borrow(monkeypatch):
    g = build("Graph", [(1, 2)], (3, 4))

    def edit(k):
        g.add_edge(3, 4)
        return 0

    monkeypatch.setattr(random, "_inst", Source(edit))
    with pytest.raises(RuntimeError, match="Already"):
        _qvx.maximal_independent_set(g)
    assert sorted(g.edges()) == [(1, 2)]


def test_calls_leave_node_reference_counts_as_they_were():
    import sys

    a, b, c = Named("a"), Named("b"), Named("c")
    g = _qvx.Graph()
    g.add_edge(a, b, weight=1)
    g.add_edge(b, c, weight=3)
    g.add_edge(a, c, weight=2)
    calls = [
        lambda: _qvx.dominating_set(g),
        lambda: _qvx.is_dominating_set(g, [a]),
        lambda: _qvx.connected_dominating_set_rust(g),
        lambda: _qvx.maximal_independent_set(g, [a], seed=2),
        lambda: _qvx.maximum_independent_set(g),
        lambda: _qvx.min_weighted_vertex_cover(g),
        lambda: _qvx.max_weight_clique(g),
        lambda: _qvx.greedy_tsp_native(g, source=a),
        lambda: _qvx.greedy_color(g, "DSATUR"),
    ]
    for call in calls:
        call()
    before = [sys.getrefcount(v) for v in (a, b, c)]
    for call in calls:
        for _ in range(20):
            call()
    assert [sys.getrefcount(v) for v in (a, b, c)] == before
