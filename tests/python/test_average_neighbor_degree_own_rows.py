"""average_neighbor_degree on a DiGraph, MultiGraph or MultiDiGraph reads the store's own rows
(reciprocal arcs one edge, each parallel edge one edge, a MultiDiGraph's arcs of a pair joined by the
keys it shows) instead of building the undirected form. Held against the former path (the form, the
neighbor_degree_own_rows hook off: the same keys in the same order, the same bits) and against the
definition in exact fractions, over seeded graphs with parallel edges of different weights,
self-loops, user keys, holes, pickled and copied graphs, edits between calls and graphs split over
the pool."""

import pickle
import random
from fractions import Fraction

import pytest

from quorvex import _qvx
from test_numeric_assortativity_own_rows import seeded_graph
from test_numeric_assortativity_walk import bits, edit_between_calls, undirected_edge_counts

CLASSES = ["DiGraph", "MultiGraph", "MultiDiGraph"]

HOOKS = None


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    yield
    hooks.neighbor_degree_own_rows(True)


def former(G):
    HOOKS.neighbor_degree_own_rows(False)
    try:
        return _qvx.average_neighbor_degree(G)
    finally:
        HOOKS.neighbor_degree_own_rows(True)


def definition(G):
    """Per node, the sum over its edges of the far end's degree over its own degree (the undirected
    form's edges as often as it counts them, a self-loop twice in the degree and once in the sum);
    0.0 for degree 0. The sums are integers, so the quotient is the correctly rounded float."""
    edges = undirected_edge_counts(G)
    degree = {u: 0 for u in G}
    for (u, v), c in edges.items():
        degree[u] += c
        degree[v] += c
    total = {u: 0 for u in G}
    for (u, v), c in edges.items():
        total[u] += c * degree[v]
        if u != v:
            total[v] += c * degree[u]
    return {u: float(Fraction(total[u], degree[u])) if degree[u] else 0.0 for u in G}


def same(got, want):
    return list(got) == list(want) and all(bits(got[u]) == bits(want[u]) for u in want)


@pytest.mark.parametrize("cls", CLASSES)
def test_own_rows_give_the_former_paths_dict_and_the_definition(cls):
    rng = random.Random(f"neighbor-degree-own-rows-{cls}")
    for run in range(300):
        G, _ = seeded_graph(cls, rng)
        want = former(G)
        assert same(want, definition(G)), run
        for tag, H in [("graph", G), ("pickle", pickle.loads(pickle.dumps(G))), ("copy", G.copy())]:
            for call in range(3):  # the second call at a revision keeps nothing that changes the answer
                assert same(_qvx.average_neighbor_degree(H), want), (run, tag, call)


@pytest.mark.parametrize("cls", CLASSES)
def test_edits_between_calls(cls):
    rng = random.Random(f"neighbor-degree-own-edits-{cls}")
    for run in range(60):
        G, values = seeded_graph(cls, rng)
        for step in range(8):
            want = definition(G)
            for call in range(3):  # kept at the second call, read at the third
                assert same(_qvx.average_neighbor_degree(G), want), (run, step, call)
            edit_between_calls(G, values, rng)


@pytest.mark.parametrize("cls", CLASSES)
def test_large_graphs_split_over_the_pool(cls):
    """Tens of thousands of edges (the rows walked in chunks over the pool), reverse arcs under keys
    of the user's own, parallel edges, self-loops and a hole."""
    rng = random.Random(f"neighbor-degree-own-large-{cls}")
    n = 6000
    G = getattr(_qvx, cls)()
    G.add_nodes_from(range(n))
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(40000)]
    G.add_edges_from(edges)
    G.add_edges_from((u, u) for u in range(0, n, 89))
    if G.is_multigraph():
        G.add_edges_from((u, v, {"weight": 3}) for u, v in edges[::7])
    if G.is_directed():
        back = [(v, u, "back") for u, v in edges[::5]] if G.is_multigraph() else [(v, u) for u, v in edges[::5]]
        G.add_edges_from(back)
    G.remove_node(17)
    want = former(G)
    assert same(want, definition(G))
    for call in range(2):
        assert same(_qvx.average_neighbor_degree(G), want), call


@pytest.mark.parametrize("back, joined", [("x", False), (1.0, True), (0, True)])
def test_reverse_arcs_join_by_the_keys_a_multidigraph_shows(back, joined):
    G = _qvx.MultiDiGraph()
    G.add_edge(0, 1, key=1 if back == 1.0 else 0)
    G.add_edge(1, 0, key=back)
    G.add_edge(1, 2)
    G.add_edge(2, 2)
    d01 = 1 if joined else 2  # edges between 0 and 1
    deg = {0: d01, 1: d01 + 1, 2: 1 + 2}
    want = {0: d01 * deg[1] / deg[0], 1: (d01 * deg[0] + deg[2]) / deg[1], 2: (deg[1] + deg[2]) / deg[2]}
    assert same(former(G), want)
    assert same(_qvx.average_neighbor_degree(G), want)
