"""Chordality, the cliques and treewidth of chordal graphs, and asteroidal triples: values and orders
on small graphs, the class table, and agreement with plain searches (simplicial elimination,
maximal cliques, triples by path search) on random graphs, with holes in the node table."""

import itertools
import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

DIRECTED_MSG = "^not implemented for directed type$"
MULTI_MSG = "^not implemented for multigraph type$"
NOT_CHORDAL = r"^Input graph is not chordal\.$"
C4 = [(0, 1), (1, 2), (2, 3), (3, 0)]
C5 = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 0)]
TRIANGLE_PENDANT = [(0, 1), (1, 2), (0, 2), (2, 3)]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def adjacency(g):
    return {v: {u for u in g.neighbors(v) if u != v} for v in g.nodes()}


def chordal_by_elimination(adj):
    """Chordal exactly when simplicial nodes can be removed one by one until none is left."""
    adj = {v: set(n) for v, n in adj.items()}
    while adj:
        simplicial = next(
            (v for v, n in adj.items() if all(b in adj[a] for a, b in itertools.combinations(n, 2))), None
        )
        if simplicial is None:
            return False
        for u in adj.pop(simplicial):
            adj[u].discard(simplicial)
    return True


def random_graph(rng, n, p, removed=0, chordal=False):
    """A graph on 0..n-1; with `chordal`, each node joins a random clique of earlier neighbourhoods
    (so the graph is chordal by construction), else edges are drawn with probability p."""
    g = _qvx.Graph()
    order = list(range(n))
    rng.shuffle(order)
    g.add_nodes_from(order)
    if chordal:
        for k, v in enumerate(order[1:], 1):
            if rng.random() < 0.15:
                continue  # a new component
            u = order[rng.randrange(k)]
            base = [u] + [w for w in g.neighbors(u) if order.index(w) < k and rng.random() < 0.7]
            # keep only a clique containing u
            clique = [u]
            for w in base[1:]:
                if all(g.has_edge(w, c) for c in clique):
                    clique.append(w)
            g.add_edges_from((v, c) for c in clique)
    else:
        g.add_edges_from((u, v) for u, v in itertools.combinations(range(n), 2) if rng.random() < p)
    for v in rng.sample(range(n), removed):
        g.remove_node(v)
    return g


RANDOM_GRAPHS = [
    (seed, n, p, removed, chordal)
    for seed in range(6)
    for (n, p, removed, chordal) in [(9, 0.3, 0, False), (12, 0.25, 3, False), (14, 0, 2, True), (25, 0, 4, True)]
]


# ---- is_chordal ----


@pytest.mark.parametrize(
    "nodes, edges, expected",
    [
        ((), [], True),
        ((0,), [(0, 0)], True),
        ((), [(0, 1), (1, 2), (0, 0)], True),
        ((0, 1, 2), [], True),
        ((), C4, False),
        ((), C4 + [(0, 2)], True),
        ((), C5, False),
        ((), C5 + [(0, 2), (0, 3)], True),
        ((), C5 + [(0, 2)], False),
        ((), [(0, 1), (1, 2), (1, 3), (3, 4), (5, 6)], True),
        ((), list(itertools.combinations(range(5), 2)), True),
        ((), C4 + [(0, 2)] + [(v, v) for v in range(4)], True),
        ((), C4 + [(v, v) for v in range(4)], False),
        ((), [(0, 1), (1, 2), (0, 2)] + [(a + 3, b + 3) for a, b in C4], False),
        ((), [(a, b) for a, b in C4] + [(4, 5), (5, 6), (4, 6)], False),
    ],
)
def test_is_chordal_values(nodes, edges, expected):
    assert _qvx.is_chordal(build("Graph", edges, nodes)) is expected


@pytest.mark.parametrize(
    "name, msg",
    [("DiGraph", DIRECTED_MSG), ("MultiGraph", MULTI_MSG), ("MultiDiGraph", MULTI_MSG)],
)
def test_is_chordal_refuses_the_other_classes(name, msg):
    with pytest.raises(RodozezUNotImplemented, match=msg):
        _qvx.is_chordal(build(name, C4 + [(0, 2)]))


@pytest.mark.parametrize("seed, n, p, removed, chordal", RANDOM_GRAPHS)
def test_is_chordal_agrees_with_simplicial_elimination(seed, n, p, removed, chordal):
    g = random_graph(random.Random(seed), n, p, removed, chordal)
    expected = chordal_by_elimination(adjacency(g))
    assert not chordal or expected
    assert _qvx.is_chordal(g) is expected


# ---- chordal cliques and treewidth ----


@pytest.mark.parametrize(
    "nodes, edges, cliques, width",
    [
        ((), TRIANGLE_PENDANT, [[0, 1, 2], [2, 3]], 2),
        ((0, 1, 2, 3, 4), TRIANGLE_PENDANT, [[0, 1, 2], [2, 3], [4]], 2),
        ((4,), TRIANGLE_PENDANT, [[4], [0, 1, 2], [2, 3]], 2),
        ((), [(1, 2), (2, 3)], [[1, 2], [2, 3]], 1),
        ((), [(2, 10)], [[10, 2]], 1),
        ((), [(10, 2), (2, 3)], [[10, 2], [2, 3]], 1),
        (("b", "a", "c"), [], [["b"], ["a"], ["c"]], 0),
        (("v",), [], [["v"]], 0),
        ((), list(itertools.combinations("wxyz", 2)), [["w", "x", "y", "z"]], 3),
        # A chordal graph whose last candidate is a clique.
        ((), [(1, 2), (2, 3), (1, 3), (3, 4), (1, 4)], [[1, 2, 3], [1, 3, 4]], 2),
    ],
)
def test_chordal_cliques_and_treewidth(nodes, edges, cliques, width):
    g = build("Graph", edges, nodes)
    assert _qvx.chordal_graph_cliques(g) == cliques
    assert _qvx.chordal_graph_cliques(g) == cliques
    assert _qvx.chordal_graph_treewidth(g) == width
    m = build("MultiGraph", edges + edges[:2], nodes)
    assert _qvx.chordal_graph_cliques(m) == cliques
    assert _qvx.chordal_graph_treewidth(m) == width


def test_empty_graph_has_no_cliques_and_no_treewidth():
    assert _qvx.chordal_graph_cliques(_qvx.Graph()) == []
    with pytest.raises(ValueError, match=r"^max\(\) iterable argument is empty$"):
        _qvx.chordal_graph_treewidth(_qvx.Graph())


@pytest.fixture
def four_cycle():
    """1-2-3-4-1: its last candidate [1, 3, 4] is no clique."""
    return build("Graph", [(1, 2), (2, 3), (3, 4), (4, 1)])


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_cycle_failing_only_at_its_last_candidate_is_not_chordal(four_cycle, name):
    g = build(name, list(four_cycle.edges()))
    with pytest.raises(RodozezUError, match=NOT_CHORDAL):
        _qvx.chordal_graph_cliques(g)
    with pytest.raises(RodozezUError, match=NOT_CHORDAL):
        _qvx.chordal_graph_treewidth(g)


@pytest.mark.parametrize(
    "nodes, edges",
    [
        ((), [(1, 2), (2, 3), (3, 4), (4, 1), (4, 5)]),
        ((), [(1, 2), (2, 3), (3, 4), (4, 1), (4, 5), (6, 7), (7, 8), (6, 8)]),
        ((), [(6, 7), (7, 8), (6, 8), (1, 2), (2, 3), (3, 4), (4, 1)]),
        ((), C5),
        (("x",), [("x", "x")]),
        ((), [(0, 1), (1, 2), (2, 2)]),
    ],
)
def test_not_chordal_or_self_loop_raises(nodes, edges):
    for name in ("Graph", "MultiGraph"):
        g = build(name, edges, nodes)
        with pytest.raises(RodozezUError, match=NOT_CHORDAL):
            _qvx.chordal_graph_cliques(g)
        with pytest.raises(RodozezUError, match=NOT_CHORDAL):
            _qvx.chordal_graph_treewidth(g)


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_chordal_cliques_refuse_directed_classes(name):
    g = build(name, [(0, 1)])
    for f in (_qvx.chordal_graph_cliques, _qvx.chordal_graph_treewidth):
        with pytest.raises(RodozezUNotImplemented, match=DIRECTED_MSG):
            f(g)


def key(v):
    return str(v).encode()


@pytest.mark.parametrize("seed, n, p, removed, chordal", RANDOM_GRAPHS)
def test_chordal_cliques_are_the_maximal_cliques_by_component(seed, n, p, removed, chordal):
    g = random_graph(random.Random(seed), n, p, removed, chordal)
    if not chordal_by_elimination(adjacency(g)):
        with pytest.raises(RodozezUError, match=NOT_CHORDAL):
            _qvx.chordal_graph_cliques(g)
        with pytest.raises(RodozezUError, match=NOT_CHORDAL):
            _qvx.chordal_graph_treewidth(g)
        return
    got = _qvx.chordal_graph_cliques(g)
    assert all(c == sorted(c, key=key) for c in got)
    assert sorted(map(tuple, got)) == sorted(map(tuple, _qvx.find_cliques(g)))
    # Components come in node order of their first node, each one's cliques together.
    comps = [set(c) for c in _qvx.connected_components(g)]
    owner = [next(i for i, comp in enumerate(comps) if clique[0] in comp) for clique in got]
    assert owner == sorted(owner)
    assert _qvx.chordal_graph_treewidth(g) == max(map(len, got)) - 1


def test_chordal_cliques_record_the_component_search_witness_only():
    g = build("Graph", [(1, 2)], [1, 2, 3])
    cgse = _qvx.cgse
    result, ws = cgse.collect_witnesses(lambda: _qvx.chordal_graph_cliques(g))
    assert result == [[1, 2], [3]]
    _, searched = cgse.collect_witnesses(lambda: _qvx.connected_components(g))
    assert len(searched) == 1
    assert [(w.n, w.m, w.observed_count, w.decision_path_hash) for w in ws] == [
        (w.n, w.m, w.observed_count, w.decision_path_hash) for w in searched
    ]
    for f in (_qvx.chordal_graph_treewidth, _qvx.is_chordal, _qvx.find_asteroidal_triple_rust, _qvx.max_clique):
        assert cgse.collect_witnesses(lambda: f(g))[1] == []


# ---- asteroidal triples ----


def six_cycle(order):
    return build("Graph", [(i, (i + 1) % 6) for i in range(6)], order)


SPIDER = (
    ("c", "a1", "a2", "b1", "b2", "d1", "d2"),
    [("c", "a1"), ("a1", "a2"), ("c", "b1"), ("b1", "b2"), ("c", "d1"), ("d1", "d2")],
)


@pytest.mark.parametrize(
    "nodes, edges, triple",
    [
        ((), [], None),
        ((0,), [], None),
        ((0, 1), [(0, 1)], None),
        ((0, 1, 2), [], None),
        ((), [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5)], None),
        ((), [(0, 1), (1, 2), (2, 0)], None),
        ((), C4, None),
        ((), C5, None),
        ((), list(itertools.combinations(range(5), 2)), None),
        (range(6), [(i, (i + 1) % 6) for i in range(6)], (0, 2, 4)),
        ((1, 0, 2, 3, 4, 5), [(i, (i + 1) % 6) for i in range(6)], (1, 3, 5)),
        (range(6), [(i, (i + 1) % 6) for i in range(6)] + [(v, v) for v in range(6)], (0, 2, 4)),
        SPIDER + (("a2", "b2", "d2"),),
    ],
)
@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_asteroidal_triples(name, nodes, edges, triple):
    # Reversed arcs and doubled edges change nothing.
    g = build(name, [(v, u) for u, v in edges] + edges[:1], nodes)
    assert _qvx.find_asteroidal_triple_rust(g) == triple
    assert _qvx.is_at_free_rust(g) is (triple is None)


def first_asteroidal_triple(nodes, adj):
    def joined(a, b, avoid):
        blocked = adj[avoid] | {avoid}
        seen, todo = {a}, [a]
        while todo:
            x = todo.pop()
            for y in adj[x]:
                if y not in blocked and y not in seen:
                    seen.add(y)
                    todo.append(y)
        return b in seen

    for u, v, w in itertools.combinations(nodes, 3):
        if v in adj[u] or w in adj[u] or w in adj[v]:
            continue
        if joined(v, w, u) and joined(u, w, v) and joined(u, v, w):
            return (u, v, w)
    return None


@pytest.mark.parametrize("seed", range(12))
def test_asteroidal_triple_is_the_first_by_path_search(seed):
    rng = random.Random(seed)
    g = random_graph(rng, 10, 0.2 + 0.02 * seed, removed=2)
    expected = first_asteroidal_triple(list(g.nodes()), adjacency(g))
    assert _qvx.find_asteroidal_triple_rust(g) == expected
    assert _qvx.is_at_free_rust(g) is (expected is None)


def test_label_table_beyond_memory_is_refused_before_it_is_made():
    g = _qvx.Graph()
    g.add_nodes_from(range(1_100_000))  # 9.7 TB of labels
    for f in (_qvx.find_asteroidal_triple_rust, _qvx.is_at_free_rust):
        with pytest.raises(MemoryError, match="label table too large"):
            f(g)
