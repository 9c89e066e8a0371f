"""Planarity functions over the four classes: Euler's bound (a necessary test only) and the exact
left-right test, planar embeddings, Kuratowski subgraphs (their node objects, empty dicts and
ledger), the Euler-bound refusal of a plain Graph, argument errors and inputs deep enough to end a
recursive search."""

import itertools
import sys

import pytest

from quorvex import _qvx
from thread_helpers import mutating, run_on_small_stack

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
FUNCTIONS = ["is_planar", "is_planar_lr", "planar_embedding_data", "planarity_euler_reject", "kuratowski_subgraph"]


def build(name, edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


K5 = list(itertools.combinations(range(5), 2))
K4 = list(itertools.combinations(range(4), 2))
K33 = [(a, b) for a in range(3) for b in range(3, 6)]
PETERSEN = ([(i, (i + 1) % 5) for i in range(5)] + [(i, i + 5) for i in range(5)]
            + [(5 + i, 5 + (i + 2) % 5) for i in range(5)])


def answers(g):
    k = _qvx.kuratowski_subgraph(g)
    return (_qvx.is_planar(g), _qvx.is_planar_lr(g), _qvx.planarity_euler_reject(g),
            None if k is None else (k.number_of_nodes(), k.number_of_edges()),
            _qvx.planar_embedding_data(g) is None)


@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize("edges, want", [
    # is_planar, is_planar_lr, planarity_euler_reject (Graph only), Kuratowski size, embedding None
    (K5, (False, False, True, (5, 10), True)),
    (K33, (True, False, False, (6, 9), True)),          # Euler's bound cannot see K3,3
    (PETERSEN, (True, False, False, (9, 12), True)),
], ids=["K5", "K33", "Petersen"])
def test_non_planar_graphs(name, edges, want):
    got = answers(build(name, edges))
    if name != "Graph":
        want = want[:2] + (None,) + want[3:]
    assert got == want


SMALL = [list(c) for k in range(7) for c in itertools.combinations(K4, k)]


@pytest.mark.parametrize("name", CLASSES)
def test_empty_and_at_most_four_nodes_are_planar(name):
    for edges in SMALL:
        for loops in ([], [(0, 0), (3, 3)]):
            g = build(name, edges + loops, nodes=range(4) if edges else ())
            assert (_qvx.is_planar(g), _qvx.is_planar_lr(g), _qvx.kuratowski_subgraph(g)) == (True, True, None)


@pytest.fixture
def planar_with_loops():
    """Planar graphs whose self-loops push the plain edge count over 3n - 6."""
    cycle = build("Graph", [(i, (i + 1) % 5) for i in range(5)] + [(i, i) for i in range(5)])
    k5_minus = build("Graph", K5[:-1] + [(0, 0)])
    return [cycle, k5_minus]


def test_euler_bound_ignores_self_loops(planar_with_loops):
    for g in planar_with_loops:
        assert g.number_of_edges() > 3 * g.number_of_nodes() - 6
        assert (_qvx.is_planar(g), _qvx.is_planar_lr(g)) == (True, True)
        assert _qvx.planarity_euler_reject(g) is False


def test_is_planar_says_it_is_a_necessary_test():
    assert "necessary" in _qvx.is_planar.__doc__


@pytest.mark.parametrize("g, want", [
    (build("MultiGraph", K5), None),
    (build("DiGraph", K5), None),
    (build("MultiDiGraph", K5), None),
    (build("Graph", [(0, 1)]), False),
    (build("Graph", K5 + [(2, 2)]), False),   # 11 > 9, but a self-loop is no proof
    (build("Graph", K5), True),
    (build("Graph", K33), False),
    (build("Graph"), False),
])
def test_planarity_euler_reject(g, want):
    assert _qvx.planarity_euler_reject(g) is want


def test_k5_with_a_self_loop():
    g = build("Graph", K5 + [(1, 1)])
    assert (_qvx.is_planar(g), _qvx.is_planar_lr(g)) == (False, False)
    k = _qvx.kuratowski_subgraph(g)
    assert k.number_of_edges() == 10 and not k.has_edge(1, 1)


def test_directed_pair_in_both_directions_is_one_edge():
    g = build("DiGraph", [(0, 1), (1, 0)])
    assert _qvx.planar_embedding_data(g) == [(0, [1]), (1, [0])]


@pytest.mark.parametrize("edges, nodes, want", [
    ([(0, 1), (0, 2), (1, 2)], (), [(0, [1, 2]), (1, [0, 2]), (2, [1, 0])]),
    (K4, (), [(0, [1, 3, 2]), (1, [0, 2, 3]), (2, [1, 0, 3]), (3, [2, 0, 1])]),
    ([("a", "b")], ("z", "a", "b"), [("z", []), ("a", ["b"]), ("b", ["a"])]),
    ([(0, 0)], (), [(0, [])]),
    ([], (), []),
])
def test_embedding_lists(edges, nodes, want):
    assert _qvx.planar_embedding_data(build("Graph", edges, nodes)) == want


@pytest.mark.parametrize("name", CLASSES)
def test_embedding_of_a_grid_closes_every_face(name):
    n = 6
    edges = [((r, c), (r, c + 1)) for r in range(n) for c in range(n - 1)]
    edges += [((r, c), (r + 1, c)) for r in range(n - 1) for c in range(n)]
    g = build(name, edges)
    emb = dict(_qvx.planar_embedding_data(g))
    succ = {}
    for v, nbrs in emb.items():
        for i, a in enumerate(nbrs):
            succ[(v, a)] = nbrs[(i + 1) % len(nbrs)]
    seen, faces = set(), 0
    for dart in succ:
        if dart in seen:
            continue
        faces += 1
        while dart not in seen:
            seen.add(dart)
            dart = (dart[1], succ[(dart[1], dart[0])])
    assert n * n - len(edges) + faces == 2


@pytest.fixture
def k33_with_chord():
    g = build("Graph", K33 + [(0, 1)], nodes=range(6))
    for u, v in g.edges:
        g[u][v]["w"] = 1
    g.nodes[0]["colour"] = "red"
    return g


def test_kuratowski_k33_with_chord(k33_with_chord):
    k = _qvx.kuratowski_subgraph(k33_with_chord)
    assert type(k) is _qvx.Graph
    assert list(k.nodes) == [0, 3, 4, 5, 1, 2]
    assert {frozenset(e) for e in k.edges} == {frozenset(e) for e in K33}
    assert list(k.edges) == [(0, 3), (0, 4), (0, 5), (3, 1), (3, 2), (4, 1), (4, 2), (5, 1), (5, 2)]
    assert all(d == {} for _, d in k.nodes(data=True))
    assert all(d == {} for *_, d in k.edges(data=True))
    assert k33_with_chord.number_of_edges() == 10 and k33_with_chord.nodes[0] == {"colour": "red"}


def test_kuratowski_nodes_are_the_arguments_objects():
    nodes = [("n", i) for i in range(6)]
    g = build("Graph", [(nodes[a], nodes[b]) for a, b in K33])
    k = _qvx.kuratowski_subgraph(g)
    by_value = {n: n for n in nodes}
    assert all(n is by_value[n] for n in k.nodes)
    k.nodes[nodes[0]]["x"] = 1
    assert g.nodes[nodes[0]] == {}


def test_kuratowski_ledger_continues_the_tested_forms():
    g = build("Graph", K5)
    before = g.decision_records()
    k = _qvx.kuratowski_subgraph(g)
    recs = k.decision_records()
    assert recs[: len(before)] == before
    assert [r["operation"] for r in recs[len(before):]] == ["add_node"] * 5 + ["add_edge"] * 10
    assert g.decision_records() == before


@pytest.mark.parametrize("fn", FUNCTIONS)
def test_argument_errors(fn):
    f = getattr(_qvx, fn)
    with pytest.raises(TypeError):
        f()
    with pytest.raises(TypeError):
        f(build("Graph"), build("Graph"))
    with pytest.raises(TypeError):
        f([(0, 1)])
    assert f(g=build("Graph", [(0, 1)])) == f(build("Graph", [(0, 1)]))


def _deep_inputs():
    n = 100_000
    path = build("Graph", [(i, i + 1) for i in range(n - 1)])
    # A long cycle with every second chord to a hub: a depth-first tree as deep as the graph.
    wheel = build("Graph", [(i, (i + 1) % n) for i in range(n)] + [(n, i) for i in range(0, n, 2)])
    return path, wheel


def test_deep_graphs_on_a_small_stack():
    path, wheel = _deep_inputs()
    out = {}

    def run():
        out["lr"] = (_qvx.is_planar_lr(path), _qvx.is_planar_lr(wheel))
        out["emb"] = (_qvx.planar_embedding_data(path), _qvx.planar_embedding_data(wheel))

    run_on_small_stack(run, 256 * 1024)
    assert out["lr"] == (True, True)
    emb_path, emb_wheel = out["emb"]
    assert emb_path[0] == (0, [1]) and emb_path[-1] == (99_999, [99_998])
    assert len(emb_wheel) == 100_001 and sorted(emb_wheel[-1][1]) == list(range(0, 100_000, 2))


def test_mutation_during_a_search_is_refused():
    g = build("Graph", PETERSEN)
    with mutating(g, 10) as outcomes:
        for _ in range(20):
            assert _qvx.kuratowski_subgraph(g).number_of_edges() == 12
    assert set(outcomes) <= {"ok", "Already borrowed"}
    # Whatever the mutator left behind, the graph and its answers still agree.
    g.remove_nodes_from([-1])
    assert (g.number_of_edges(), _qvx.kuratowski_subgraph(g).number_of_edges()) == (15, 12)


def test_results_hold_no_stray_references():
    a, b, c, d, e, f = (("v", i) for i in range(6))
    planar = build("Graph", [(a, b), (b, c), (c, a), (c, d)])
    k33 = build("MultiGraph", [(x, y) for x in (a, b, c) for y in (d, e, f)])
    before = None
    for i in range(30):
        if i == 1:  # after the first round made the graphs' cached node tuples
            before = [sys.getrefcount(x) for x in (a, b, c, d, planar, k33)]
        for fn, g in itertools.product(FUNCTIONS, (planar, k33)):
            getattr(_qvx, fn)(g)
    assert [sys.getrefcount(x) for x in (a, b, c, d, planar, k33)] == before


def test_removed_nodes_leave_no_trace():
    g = build("Graph", list(itertools.combinations(range(6), 2)) + [(7, 7)], nodes=["x", "y"])
    g.remove_nodes_from(["x", 5])   # holes before and inside the K5
    assert (_qvx.is_planar_lr(g), list(_qvx.kuratowski_subgraph(g).nodes)) == (False, [0, 1, 2, 3, 4])
    g.remove_node(0)
    assert _qvx.planar_embedding_data(g) == [
        ("y", []), (1, [2, 4, 3]), (2, [1, 3, 4]), (3, [2, 1, 4]), (4, [3, 1, 2]), (7, [])]
