"""floyd_warshall_dense: the all-pairs block of a Graph or DiGraph in node order as (n, flat list),
live weights read without a sync, +inf as a missing edge, NaN and -inf refused by name."""

import math

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
INF = math.inf


def fwd(G, weight="weight"):
    return _qvx.floyd_warshall_dense(G, weight)


def reference(G, weight="weight"):
    """The k-i-j loop in the interpreter's floats over G's own edge data: the pivot row as it was when
    the pass began, the (i, k) entry as it was when the row began (negative cycles make that visible)."""
    nodes = list(G)
    at = {u: i for i, u in enumerate(nodes)}
    n = len(nodes)
    d = [[0.0 if i == j else INF for j in range(n)] for i in range(n)]
    for u, v, data in G.edges(data=True):
        if u == v:
            continue
        w = float(data.get(weight, 1.0))
        pairs = [(u, v)] if G.is_directed() else [(u, v), (v, u)]
        for a, b in pairs:
            d[at[a]][at[b]] = min(d[at[a]][at[b]], w)
    for k in range(n):
        pivot = list(d[k])
        for i in range(n):
            dik = d[i][k]
            if dik == INF:
                continue
            for j in range(n):
                if d[i][j] > pivot[j] + dik:
                    d[i][j] = pivot[j] + dik
    return n, [x for row in d for x in row]


def build(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    for u, v, w in edges:
        if w is None:
            G.add_edge(u, v)
        else:
            G.add_edge(u, v, weight=w)
    return G


@pytest.mark.parametrize("cls, edges, nodes, expected", [
    (DiGraph, [("a", "b", 1), ("b", "a", -3)], (), (2, [-2.0, -1.0, -5.0, -4.0])),
    (Graph, [], (), (0, [])),
    (Graph, [], ("x",), (1, [0.0])),
    (Graph, [("a", "a", 5)], (), (1, [0.0])),
    (Graph, [("a", "a", -1), ("a", "b", 2)], (), (2, [0.0, 2.0, 2.0, 0.0])),
    (DiGraph, [("a", "b", 2)], (), (2, [0.0, 2.0, INF, 0.0])),
    (Graph, [("a", "b", None)], (), (2, [0.0, 1.0, 1.0, 0.0])),
    (Graph, [("a", "b", INF), ("b", "c", 1)], (), (3, [0.0, INF, INF, INF, 0.0, 1.0, INF, 1.0, 0.0])),
    (Graph, [("a", "b", True), ("b", "c", 2.5)], (), (3, [0.0, 1.0, 3.5, 1.0, 0.0, 2.5, 3.5, 2.5, 0.0])),
])
def test_distances_in_node_order(cls, edges, nodes, expected):
    assert fwd(build(cls, edges, nodes)) == expected


def test_a_path_through_a_pivot_beats_the_direct_edge():
    G = build(DiGraph, [("a", "b", 1), ("b", "c", 2), ("a", "c", 10)])
    n, cells = fwd(G)
    assert cells[0 * n + 2] == 3.0


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_random_graphs_match_the_interpreter_loop(cls, seed):
    import random
    rng = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(12))
    for _ in range(30):
        u, v = rng.randrange(12), rng.randrange(12)
        G.add_edge(u, v, weight=rng.choice([rng.randint(0, 9), rng.random() * 5, -0.5 if cls is DiGraph else 1]))
    G.remove_node(3)  # positions skip the removed node
    assert fwd(G) == reference(G)


def test_removed_nodes_leave_no_gap():
    G = build(Graph, [("a", "b", 1), ("b", "c", 4)])
    G.remove_node("a")
    assert fwd(G) == (2, [0.0, 4.0, 4.0, 0.0])


def test_a_live_edit_is_used_without_a_sync():
    G = build(Graph, [("a", "b", 2)])
    G["a"]["b"]["weight"] = 7
    assert fwd(G) == (2, [0.0, 7.0, 7.0, 0.0])
    G["a"]["b"]["cost"] = 3
    assert fwd(G, "cost") == (2, [0.0, 3.0, 3.0, 0.0])


@pytest.mark.parametrize("bad", ["2", {"x": 1}])
@pytest.mark.parametrize("live", [False, True])
def test_a_text_or_map_weight_raises_type_error(bad, live):
    G = build(Graph, [("a", "b", 1)] if live else [("a", "b", bad)])
    if live:
        G["a"]["b"]["weight"] = bad
    with pytest.raises(TypeError):
        fwd(G)


def test_an_int_too_large_for_a_double_raises_overflow_error():
    G = build(DiGraph, [("a", "b", 1)])
    G["a"]["b"]["weight"] = 10 ** 400
    with pytest.raises(OverflowError):
        fwd(G)


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("bad, shown", [(math.nan, "nan"), (-INF, "-inf")])
@pytest.mark.parametrize("live", [False, True])
def test_a_nan_or_minus_infinite_weight_is_refused_by_name(cls, bad, shown, live):
    G = build(cls, [("a", "b", 1)] if live else [("a", "b", bad)])
    if live:
        G["a"]["b"]["weight"] = bad
    with pytest.raises(ValueError, match=rf"^edge \('a', 'b'\) has an unusable weight: {shown}$"):
        fwd(G)


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraphs_answer_none(cls):
    G = cls()
    G.add_edge(1, 2, weight=1)
    assert fwd(G) is None


def test_argument_and_graph_errors():
    G = build(Graph, [("a", "b", 1)])
    with pytest.raises(TypeError, match="weight"):
        _qvx.floyd_warshall_dense(G, None)
    with pytest.raises(TypeError):
        _qvx.floyd_warshall_dense(G)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.floyd_warshall_dense(5, "weight")


def test_a_block_larger_than_memory_raises_memory_error():
    G = Graph()
    G.add_nodes_from(range(1_100_000))
    with pytest.raises(MemoryError):
        fwd(G)
    assert len(G) == 1_100_000
