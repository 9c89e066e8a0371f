"""Node connectivity and minimum node cuts: the listed small graphs for the four classes, the mended
directed pair count and directed cut guard, argument errors and their order, display objects, and
agreement with brute-force separators on random graphs (also with holes in the node table, and the
whole-graph values and cuts of digraphs and of graphs with self-loops for the four classes)."""

import itertools
import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
BOTH_OR_NEITHER = "^Both s and t must be specified, or neither\\.$"
FLOW_FUNC = "^quorvex currently only supports the default flow_func for minimum_node_cut$"


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def cycle(n):
    return [(i, (i + 1) % n) for i in range(n)]


def complete(n):
    return list(itertools.combinations(range(n), 2))


# ---- brute force over node subsets ----

def reaches(nodes, edges, directed, removed, s, t):
    adj = {v: set() for v in nodes}
    for u, v in edges:
        if u == v:
            continue
        adj[u].add(v)
        if not directed:
            adj[v].add(u)
    seen, todo = {s}, [s]
    while todo:
        u = todo.pop()
        for w in adj[u]:
            if w not in seen and w not in removed:
                seen.add(w)
                todo.append(w)
    return t in seen


def brute_local(nodes, edges, directed, s, t):
    """Menger: paths sharing only s and t; an edge (arc) s-t is one path of its own."""
    direct = any((u, v) == (s, t) or (not directed and (u, v) == (t, s)) for u, v in edges)
    rest = [e for e in edges if not (e == (s, t) or (not directed and e == (t, s)))]
    inner = [v for v in nodes if v not in (s, t)]
    for k in range(len(inner) + 1):
        for cut in itertools.combinations(inner, k):
            if not reaches(nodes, rest, directed, set(cut), s, t):
                return k + direct
    raise AssertionError("unreachable")


def is_connected_without(nodes, edges, removed):
    left = [v for v in nodes if v not in removed]
    return all(reaches(nodes, edges, False, set(removed), left[0], w) for w in left[1:])


def brute_global(nodes, edges):
    for k in range(len(nodes) - 1):
        for cut in itertools.combinations(nodes, k):
            if not is_connected_without(nodes, edges, cut):
                return k
    return len(nodes) - 1


def random_graph(rng, n, p, directed):
    pairs = itertools.permutations(range(n), 2) if directed else itertools.combinations(range(n), 2)
    return [e for e in pairs if rng.random() < p]


# ---- listed values ----

@pytest.mark.parametrize(
    "edges, pair, whole, at_pair",
    [
        (cycle(5), (0, 2), 2, 2),
        (complete(5), (0, 1), 4, 4),
        ([("s", "t"), ("t", "u"), ("u", "s")], ("s", "t"), 2, 2),
        ([("s", "t")], ("s", "t"), 1, 1),
        ([(0, 1), (2, 3)], (0, 3), 0, 0),  # disconnected
        (cycle(4) + [(0, 4)], (1, 3), 1, 2),  # a pendant node bounds the whole graph
        (complete(5) + [(5, 5), (5, 0), (5, 1)], (5, 2), 2, 2),  # v = 5, its self-loop puts it in N(v)
    ],
)
def test_undirected_values(edges, pair, whole, at_pair):
    for name in ("Graph", "MultiGraph"):
        G = build(name, edges)
        assert _qvx.node_connectivity(G) == whole
        assert _qvx.global_node_connectivity(G) == whole
        assert _qvx.node_connectivity(G, *pair) == at_pair
        assert _qvx.node_connectivity(G, s=pair[0], t=pair[1]) == at_pair


@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize("nodes", [[], ["only"]])
def test_empty_and_single_node_graphs_answer_zero(name, nodes):
    G = build(name, [], nodes)
    assert _qvx.node_connectivity(G) == 0
    assert _qvx.global_node_connectivity(G) == 0


@pytest.mark.parametrize(
    "edges, whole, global_value, pairs",
    [
        ([("a", "b")], 0, 0, {("a", "b"): 1, ("b", "a"): 0}),  # b reaches nobody
        ([("a", "b"), ("b", "a")], 1, 1, {("a", "b"): 1}),
        ([("a", "b"), ("b", "c"), ("c", "a")], 1, 1, {("a", "c"): 1, ("c", "a"): 1}),
    ],
)
def test_directed_values(edges, whole, global_value, pairs):
    for name in ("DiGraph", "MultiDiGraph"):
        G = build(name, edges)
        assert _qvx.node_connectivity(G) == whole
        assert _qvx.global_node_connectivity(G) == global_value
        for (s, t), value in pairs.items():
            assert _qvx.node_connectivity(G, s, t) == value


def test_parallel_edges_and_self_loops_change_nothing():
    M = build("MultiGraph", cycle(5) * 3 + [(0, 0), (2, 2)])
    assert _qvx.node_connectivity(M) == 2
    assert _qvx.node_connectivity(M, 0, 2) == 2
    D = build("MultiDiGraph", [("a", "b"), ("a", "b"), ("b", "c"), ("c", "a"), ("a", "a")])
    assert _qvx.node_connectivity(D, "a", "c") == 1
    G = build("Graph", [(0, 0)] + cycle(4))
    assert _qvx.node_connectivity(G, 0, 2) == 2


# ---- mended faults ----

@pytest.fixture
def two_disjoint_routes():
    # A greedy count takes s-a-b-t first and then finds no second path; a flow reroutes.
    return [("s", "a"), ("s", "c"), ("a", "b"), ("a", "d"), ("c", "b"), ("b", "t"), ("d", "t")]


def test_directed_pair_counts_disjoint_paths_by_flow(two_disjoint_routes):
    for name in ("DiGraph", "MultiDiGraph"):
        G = build(name, two_disjoint_routes)
        assert _qvx.node_connectivity(G, "s", "t") == 2
    # With the arc s -> t as well it counts once more.
    G = build("DiGraph", two_disjoint_routes + [("s", "t")])
    assert _qvx.node_connectivity(G, "s", "t") == 3


def test_directed_cut_guard_looks_only_at_the_arc_s_to_t():
    G = build("DiGraph", [("s", "x"), ("x", "t"), ("t", "s")])
    assert _qvx.minimum_node_cut(G, "s", "t") == ["x"]
    assert _qvx.minimum_node_cut(G, "t", "s") == []  # the arc t -> s makes t, s inseparable
    assert _qvx.minimum_node_cut(build("DiGraph", cycle(3))) == [0]


# ---- minimum node cuts ----

@pytest.mark.parametrize(
    "name, edges, nodes, st, cut",
    [
        ("Graph", [(0, 1)], [], None, [1]),
        ("Graph", [(0, 1), (1, 2), (2, 0)], [], None, [1, 2]),
        ("Graph", [(0, 1), (1, 2)], [], None, [1]),
        ("Graph", [(0, 1), (1, 2)], [], (0, 2), [1]),
        ("Graph", [(0, 1), (1, 2)], [], (0, 1), []),
        ("Graph", [(0, 1), (2, 3)], [], (0, 3), []),  # different components
        ("Graph", [], [0], None, []),
        ("Graph", [(0, 9), (0, 10), (9, 1), (10, 1)], [], (0, 1), [10, 9]),  # keys "10" < "9"
        ("DiGraph", [(0, 1)], [], None, []),  # not strongly connected: apart already
        ("DiGraph", [(1, 0)], [], None, []),
        ("DiGraph", [(1, 0)], [0, 1], None, []),
        ("DiGraph", [(i, j) for i in range(3) for j in range(3) if i != j], [], None, [0, 1]),
        ("DiGraph", [(0, 1), (1, 2)], [], (0, 2), [1]),
        ("DiGraph", [(0, 1), (1, 2)], [], (2, 0), []),
    ],
)
def test_minimum_node_cut_values(name, edges, nodes, st, cut):
    G = build(name, edges, nodes)
    got = _qvx.minimum_node_cut(G) if st is None else _qvx.minimum_node_cut(G, *st)
    assert got == cut


def test_cut_returns_the_graphs_own_node_objects():
    a, b, c = ("a", 1), ("b", 2), ("c", 3)
    G = build("Graph", [(a, b), (b, c)])
    (shown,) = _qvx.minimum_node_cut(G)
    assert shown is b
    (shown,) = _qvx.minimum_node_cut(G, a, c)
    assert shown is b


# ---- errors ----

@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_whole_graph_cut_of_disconnected_graph_raises(name):
    for G in (build(name, []), build(name, [(0, 1), (2, 3)])):
        with pytest.raises(RodozezUError, match="^Input graph is not connected$"):
            _qvx.minimum_node_cut(G)


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"s": 0}, RodozezUError, BOTH_OR_NEITHER),
        ({"t": 0}, RodozezUError, BOTH_OR_NEITHER),
        ({"s": 0, "flow_func": len}, RodozezUError, BOTH_OR_NEITHER),
        ({"s": 0, "t": 1, "flow_func": len}, RodozezUNotImplemented, FLOW_FUNC),
        ({"flow_func": len}, RodozezUNotImplemented, FLOW_FUNC),
    ],
)
def test_minimum_node_cut_argument_rules_come_before_the_graph(kwargs, error, message):
    for g in (5, build("Graph", [(0, 1)])):
        with pytest.raises(error, match=message):
            _qvx.minimum_node_cut(g, **kwargs)


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_minimum_node_cut_refuses_multigraphs(name):
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
        _qvx.minimum_node_cut(build(name, [(0, 1)]))


@pytest.mark.parametrize("func", [_qvx.node_connectivity, _qvx.minimum_node_cut])
@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_terminal_errors(func, name):
    G = build(name, [(0, 1), (1, 2)])
    with pytest.raises(RodozezUError, match="^node str:1:a not in graph$"):
        func(G, "a", 2)
    with pytest.raises(RodozezUError, match="^node str:1:a not in graph$"):
        func(G, "a", "b")  # s is checked before t
    with pytest.raises(RodozezUError, match="^node 7 not in graph$"):
        func(G, 0, 7)
    with pytest.raises(RodozezUError, match="^source and sink are the same node$"):
        func(G, 1, 1)


def test_node_connectivity_argument_errors():
    G = build("Graph", cycle(4))
    for kwargs in ({"s": 0}, {"t": 0}, {"s": 0, "t": None}):
        with pytest.raises(RodozezUError, match=BOTH_OR_NEITHER):
            _qvx.node_connectivity(G, **kwargs)
    assert _qvx.node_connectivity(G, None, None) == 2
    for func in (_qvx.node_connectivity, _qvx.global_node_connectivity):
        with pytest.raises(TypeError, match="^expected Graph, DiGraph, MultiGraph, or MultiDiGraph$"):
            func(5)


# ---- against brute force ----

@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("directed", [False, True])
def test_pair_values_and_cuts_match_brute_force(seed, directed):
    rng = random.Random(seed)
    n = 7
    edges = random_graph(rng, n, 0.45, directed)
    nodes = list(range(n))
    name = "DiGraph" if directed else "Graph"
    G = build(name, edges, nodes)
    for s, t in itertools.permutations(nodes, 2):
        want = brute_local(nodes, edges, directed, s, t)
        assert _qvx.node_connectivity(G, s, t) == want, (s, t)
        adjacent = (s, t) in edges or (not directed and (t, s) in edges)
        cut = _qvx.minimum_node_cut(G, s, t)
        if adjacent:
            assert cut == []
        else:
            assert len(cut) == want and not reaches(nodes, edges, directed, set(cut), s, t), (s, t, cut)
            assert cut == sorted(cut, key=str)
    pair_values = [brute_local(nodes, edges, directed, s, t) for s, t in itertools.permutations(nodes, 2)]
    if directed:
        assert _qvx.global_node_connectivity(G) == min(pair_values)


@pytest.mark.parametrize("seed", range(8))
def test_directed_global_value_is_the_least_pair_value(seed):
    # Dense enough that most graphs are strongly connected with every degree at least 2, so the
    # value comes from the pairs; the sparse ones are decided by reach or by a degree of 1.
    rng = random.Random(200 + seed)
    n = 6
    edges = random_graph(rng, n, [0.3, 0.5, 0.75, 0.9][seed % 4], True)
    nodes = list(range(n))
    G = build("DiGraph", edges, nodes)
    want = min(brute_local(nodes, edges, True, s, t) for s, t in itertools.permutations(nodes, 2))
    assert _qvx.global_node_connectivity(G) == want


@pytest.mark.parametrize("seed", range(8))
def test_whole_graph_values_and_cuts_match_brute_force(seed):
    rng = random.Random(100 + seed)
    n = rng.randint(4, 8)
    edges = random_graph(rng, n, rng.choice([0.4, 0.6, 0.8]), False)
    nodes = list(range(n))
    G = build("Graph", edges, nodes)
    want = brute_global(nodes, edges) if is_connected_without(nodes, edges, ()) else 0
    assert _qvx.node_connectivity(G) == want
    assert _qvx.global_node_connectivity(G) == want
    if want == 0:
        return
    cut = _qvx.minimum_node_cut(G)
    assert len(cut) == want
    if len(edges) < n * (n - 1) // 2:
        assert not is_connected_without(nodes, edges, cut)


def test_holes_in_the_node_table_keep_dense_rows_apart():
    # Removed nodes ahead of and between the others leave holes, so the kernels read the rows
    # through the dense copy; the answers are those of the same graph built without them.
    for name in ("Graph", "DiGraph"):
        directed = name == "DiGraph"
        edges = cycle(6) + [(0, 3)] + ([(3, 0)] if directed else [])
        nodes = list(range(6))
        G = build(name, edges + [("x", 0), ("y", 2)], ["x", 0, 1, "y", 2, 3, 4, 5])
        G.remove_nodes_from(["x", "y"])
        fresh = build(name, edges, nodes)
        for s, t in itertools.permutations(nodes, 2):
            assert _qvx.node_connectivity(G, s, t) == brute_local(nodes, edges, directed, s, t), (s, t)
            assert _qvx.minimum_node_cut(G, s, t) == _qvx.minimum_node_cut(fresh, s, t), (s, t)
        assert _qvx.node_connectivity(G) == _qvx.node_connectivity(fresh)
        assert _qvx.global_node_connectivity(G) == _qvx.global_node_connectivity(fresh)
        assert _qvx.minimum_node_cut(G) == _qvx.minimum_node_cut(fresh)
        if not directed:
            assert _qvx.node_connectivity(G) == brute_global(nodes, edges) == 2
            assert _qvx.minimum_node_cut(G) == [0, 2]


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_answers_follow_changes_to_the_graph(name):
    # The name order is kept per graph revision: after nodes come and go the cuts are those of a
    # graph built afresh in the same order.
    G = build(name, [(5, 6), (6, 7), (7, 5), (7, 8), (8, 5)])
    assert _qvx.minimum_node_cut(G, 6, 8) == _qvx.minimum_node_cut(build(name, list(G.edges())), 6, 8)
    G.add_edges_from([(10, 6), (8, 10), (10, 9), (9, 6)])
    G.remove_node(7)
    G.add_node(1)
    G.add_edges_from([(1, 6), (8, 1)])
    fresh = build(name, list(G.edges()), list(G.nodes()))
    for s, t in itertools.permutations(list(G.nodes()), 2):
        assert _qvx.minimum_node_cut(G, s, t) == _qvx.minimum_node_cut(fresh, s, t), (s, t)
        assert _qvx.node_connectivity(G, s, t) == _qvx.node_connectivity(fresh, s, t)
    assert _qvx.minimum_node_cut(G) == _qvx.minimum_node_cut(fresh)
    assert _qvx.node_connectivity(G) == _qvx.node_connectivity(fresh)


def answers(G):
    return (
        _qvx.minimum_node_cut(G, "s", "t"),
        _qvx.node_connectivity(G, "s", "t"),
        _qvx.minimum_node_cut(G),
        _qvx.node_connectivity(G),
        _qvx.global_node_connectivity(G),
    )


ROUTES = [("s", "x"), ("x", "t"), ("s", "y"), ("y", "t")]


def grow(G, edges):
    # Both directions, so the directed graph is strongly connected and its cuts are not empty.
    G.add_edges_from(edges + [(v, u) for u, v in edges])
    return G


def add_route(G, via):
    grow(G, [("s", via), (via, "t")])


def remove_route(G):
    G.remove_node("x")


def clear_and_rebuild(G):
    # The same steps again with the middle nodes met in the other order: a graph at the revision
    # the first one had, with another name order.
    G.clear()
    grow(G, [("s", "y"), ("y", "t"), ("s", "x"), ("x", "t")])


def clear_edges_and_rewire(G):
    G.clear_edges()
    grow(G, [("s", "a"), ("a", "t"), ("s", "y"), ("y", "t"), ("x", "s"), ("x", "t")])


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
@pytest.mark.parametrize(
    "mutate",
    [lambda G: add_route(G, "a"), lambda G: add_route(G, "z"), remove_route, clear_and_rebuild,
     clear_edges_and_rewire],
    ids=["add_node_first", "add_node_last", "remove_node", "clear", "clear_edges"],
)
def test_cached_name_order_follows_every_mutation(name, mutate):
    G = grow(getattr(_qvx, name)(), ROUTES)
    before = answers(G)
    assert before == answers(grow(getattr(_qvx, name)(), ROUTES))
    mutate(G)
    got = answers(G)
    # One-letter names: the key order is Python's own.
    assert got[0] == sorted(got[0]) and got[2] == sorted(got[2])
    assert got == answers(build(name, list(G.edges()), list(G.nodes())))


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_copies_keep_name_orders_of_their_own(name):
    # A copy starts at its original's revision; grown by one step each, the two stand at the same
    # revision again with different names.
    G = grow(getattr(_qvx, name)(), ROUTES)
    answers(G)
    H = G.copy()
    assert answers(H) == answers(G)
    add_route(G, "a")
    add_route(H, "z")
    for g in (G, H, G):
        assert answers(g) == answers(build(name, list(g.edges()), list(g.nodes())))
    assert _qvx.minimum_node_cut(G, "s", "t") == ["a", "x", "y"]
    assert _qvx.minimum_node_cut(H, "s", "t") == ["x", "y", "z"]


# ---- whole-graph values and cuts against brute force, digraphs and self-loops ----

def apart_without(nodes, edges, directed, removed):
    """Whether removing `removed` leaves two or more nodes that are not (strongly) connected."""
    left = [v for v in nodes if v not in removed]
    root = left[0]
    return not all(
        reaches(nodes, edges, directed, set(removed), root, w)
        and (not directed or reaches(nodes, edges, directed, set(removed), w, root))
        for w in left[1:]
    )


def brute_whole(nodes, edges, directed):
    """The fewest nodes whose removal leaves the graph apart; n - 1 when no removal does."""
    if len(nodes) <= 1:
        return 0
    for k in range(len(nodes) - 1):
        if any(apart_without(nodes, edges, directed, cut) for cut in itertools.combinations(nodes, k)):
            return k
    return len(nodes) - 1


def check_whole(name, nodes, edges):
    """node_connectivity and global_node_connectivity equal brute force (on the collapsed graph for
    the multigraphs); the whole-graph cut is a smallest set that leaves the graph apart."""
    directed = "Di" in name
    want = brute_whole(nodes, edges, directed)
    G = build(name, edges, nodes)
    got = (_qvx.node_connectivity(G), _qvx.global_node_connectivity(G))
    assert got == (want, want), (name, edges, got, want)
    if name.startswith("Multi") or not nodes:
        return
    weakly = not apart_without(nodes, edges + [(v, u) for u, v in edges], False, ())
    if not weakly:
        with pytest.raises(RodozezUError, match="^Input graph is not connected$"):
            _qvx.minimum_node_cut(G)
        return
    cut = _qvx.minimum_node_cut(G)
    assert len(cut) == want, (name, edges, cut, want)
    # Only the complete graph has no separating set; its cut leaves a single node.
    assert apart_without(nodes, edges, directed, cut) or len(cut) == len(nodes) - 1, (name, edges, cut)


COMPLETE_DIGRAPH_3 = [(i, j) for i in range(3) for j in range(3) if i != j]
LOOPS_3 = [(0, 0), (1, 1), (2, 2)]


@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize(
    "edges, nodes",
    [
        # strongly connected (0 -> 2 -> 1 -> 0): without 1 only 0 -> 2 is left
        ([(0, 1), (0, 2), (1, 0), (2, 1)], []),
        # node 1 alone separates; its neighbours [0, 2] leave only 1
        ([(0, 1), (0, 2), (1, 0), (1, 2), (2, 1)], []),
        # weakly but not strongly connected: 0 and the empty cut
        ([(0, 1), (1, 2)], []),
        ([(0, 1)], []),
        # joined one way only: the pairs 2 -> 0 and 3 -> 1 decide
        ([(0, 1), (1, 2), (2, 3), (3, 0), (0, 2), (1, 3)], []),
        # self-loops make no paths: K3, K2 and the complete digraphs with loops
        (complete(3) + LOOPS_3, []),
        ([(0, 1), (0, 0), (1, 1)], []),
        ([(0, 1), (1, 0), (0, 0), (1, 1)], []),
        (COMPLETE_DIGRAPH_3 + LOOPS_3, []),
        # a loop on the least-degree node
        (cycle(4) + [(0, 0), (2, 2)], []),
        ([(0, 0)], []),
        ([(0, 0), (1, 1)], []),
    ],
)
def test_whole_graph_values_and_cuts(name, edges, nodes):
    nodes = sorted({v for e in edges for v in e} | set(nodes))
    check_whole(name, nodes, edges)


@pytest.mark.parametrize("name", CLASSES)
def test_whole_graph_differential(name):
    # Small graphs dense enough to be strongly connected often, with self-loops, and parallel edges
    # for the multigraphs; node order shuffled so the least-degree node is not always first.
    rng = random.Random(f"whole-{name}")
    directed = "Di" in name
    for _ in range(250):
        n = rng.randint(2, 6)
        p = rng.choice([0.4, 0.6, 0.8, 1.0])
        edges = random_graph(rng, n, p, directed)
        edges += [(v, v) for v in range(n) if rng.random() < 0.5]
        if name.startswith("Multi"):
            edges += [e for e in edges if rng.random() < 0.3]
        nodes = list(range(n))
        rng.shuffle(nodes)
        check_whole(name, nodes, edges)
