"""SimRank similarity: the pair and all-pairs forms on every class against a plain reference
iteration, the dict order, argument errors, missing nodes and the refusal of an oversized matrix."""

import random

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

simrank = _qvx.simrank_similarity_rust


def reference(G, c=0.9, limit=100, tol=1e-4):
    nodes = list(G)
    pos = {u: i for i, u in enumerate(nodes)}
    if G.is_directed():
        nb = [[pos[x] for x in G.pred[u]] for u in nodes]
    else:
        nb = [[pos[x] for x in G.adj[u]] for u in nodes]
    n = len(nodes)
    old = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for it in range(limit):
        new = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
        for p in range(n):
            for q in range(p + 1, n):
                if nb[p] and nb[q]:
                    total = 0.0
                    for a in nb[p]:
                        for b in nb[q]:
                            total = total + old[a][b]
                    new[p][q] = new[q][p] = (c / (float(len(nb[q])) * float(len(nb[p])))) * total
        diff = max((abs(old[i][j] - new[i][j]) for i in range(n) for j in range(n)), default=0.0)
        old = new
        if diff < tol:
            break
    return {u: {v: old[pos[u]][pos[v]] for v in nodes} for u in nodes}


def test_path_pair_and_all_pairs():
    G = _qvx.Graph([(0, 1), (1, 2)])
    assert simrank(G, 0, 2) == 0.9
    assert simrank(G, 0, 2, max_iterations=0) == 0.0
    full = simrank(G)
    assert full[0] == {0: 1.0, 1: 0.0, 2: 0.9}
    assert full == reference(G)
    assert simrank(G, source=0) == full  # one end alone: the full form, the end not converted


def test_directed_uses_predecessors():
    D = _qvx.DiGraph([(0, 1), (0, 2)])
    assert simrank(D, 1, 2) == 0.9
    assert simrank(D)[0] == {0: 1.0, 1: 0.0, 2: 0.0}


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("seed", [3, 4])
def test_random_graphs_against_reference_in_node_order(cls, seed):
    rng = random.Random(seed)
    G = getattr(_qvx, cls)()
    G.add_nodes_from([5, "x", 2, 9, 0, 7, 1])
    nodes = list(G)
    for _ in range(12):
        G.add_edge(rng.choice(nodes), rng.choice(nodes))
    G.remove_node(9)
    got = simrank(G, importance_factor=0.8, max_iterations=7, tolerance=0.0)
    if G.is_multigraph():
        # parallel edges collapse; the projection's rows may sum in another order
        simple = (_qvx.DiGraph if G.is_directed() else _qvx.Graph)()
        simple.add_nodes_from(G)
        simple.add_edges_from((u, v) for u, v, *_ in G.edges())
        want = reference(simple, c=0.8, limit=7, tol=0.0)
        assert all(got[u][v] == pytest.approx(want[u][v], abs=1e-12) for u in G for v in G)
    else:
        want = reference(G, c=0.8, limit=7, tol=0.0)
        assert got == want
    assert list(got) == list(G) and all(list(row) == list(G) for row in got.values())
    assert simrank(G, "x", 7, 0.8, 7, 0.0) == got["x"][7]


def test_empty_and_isolated():
    assert simrank(_qvx.Graph()) == {}
    G = _qvx.Graph([(0, 1), (1, 2)])
    G.add_node(3)
    assert simrank(G)[3] == {0: 0.0, 1: 0.0, 2: 0.0, 3: 1.0}


@pytest.mark.parametrize(
    "source, target, message",
    [(99, 0, "^Source 99 is not in G$"), (0, 99, "^Target 99 is not in G$"), ("a", "b", "^Source a is not in G$")],
)
def test_missing_nodes_raise(source, target, message):
    with pytest.raises(NodeNotFound, match=message):
        simrank(_qvx.Graph([(0, 1)]), source, target)
    with pytest.raises(NodeNotFound, match=message):
        simrank(_qvx.DiGraph([(0, 1)]), source, target)


@pytest.mark.parametrize(
    "kwargs, name",
    [({"importance_factor": "x"}, "importance_factor"), ({"max_iterations": None}, "max_iterations"),
     ({"max_iterations": 1.5}, "max_iterations"), ({"tolerance": None}, "tolerance")],
)
def test_argument_errors_before_the_graph(kwargs, name):
    with pytest.raises(TypeError, match=name):
        simrank("not a graph", **kwargs)
    with pytest.raises(OverflowError):
        simrank("not a graph", max_iterations=-1)


def test_oversized_matrices_are_refused_before_they_are_made():
    G = _qvx.Graph()
    G.add_nodes_from(range(1_100_000))  # 19 TB for the two matrices
    with pytest.raises(MemoryError, match="SimRank similarity matrices too large"):
        simrank(G)
    with pytest.raises(MemoryError):
        simrank(G, 0, 1)
