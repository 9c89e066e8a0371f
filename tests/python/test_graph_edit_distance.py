"""graph_edit_distance_common_rust: the cost and every optimal map against brute-force enumeration,
the map order, the upper bound and the class combinations answered with None."""

import itertools
import random

import pytest

from quorvex import _qvx

ged = _qvx.graph_edit_distance_common_rust


def brute(G1, G2):
    n1, n2 = list(G1), list(G2)
    directed = G1.is_directed()
    e1 = [(u, v) for u, v in G1.edges() if u != v]
    e2 = set((u, v) for u, v in G2.edges() if u != v)
    if not directed:
        e2 |= {(v, u) for u, v in e2}
    best, maps = None, []
    # every partial injective map, images listed per g1 node (None = deleted)
    for images in itertools.product([None] + list(range(len(n2))), repeat=len(n1)):
        used = [i for i in images if i is not None]
        if len(used) != len(set(used)):
            continue
        m = {n1[i]: n2[j] for i, j in enumerate(images) if j is not None}
        kept = sum(1 for u, v in e1 if u in m and v in m and (m[u], m[v]) in e2)
        cost = float(G1.number_of_edges() + G2.number_of_edges() - 2 * kept + len(n1) + len(n2) - 2 * len(m))
        key = [len(n2) if j is None else j for j in images]
        if best is None or cost < best:
            best, maps = cost, [(key, m)]
        elif cost == best:
            maps.append((key, m))
    return [m for _, m in sorted(maps, key=lambda km: km[0])], best


def test_single_edge_against_itself():
    G = _qvx.Graph([("a", "b")])
    assert ged(G, G) == ([{"a": "a", "b": "b"}, {"a": "b", "b": "a"}], 0.0)


@pytest.mark.parametrize(
    "edges1, nodes1, edges2, nodes2, expected",
    [
        ([], [], [(0, 1)], [], ([{}], 3.0)),
        ([(0, 1)], [], [], [], ([{}], 3.0)),
        ([], ["x"], [], ["y"], ([{"x": "y"}], 0.0)),
        ([], ["x"], [], ["y", "z"], ([{"x": "y"}, {"x": "z"}], 1.0)),
        ([(0, 0)], [], [(5, 5)], [], ([{0: 5}], 2.0)),
    ],
)
def test_edge_cases(edges1, nodes1, edges2, nodes2, expected):
    G1, G2 = _qvx.Graph(), _qvx.Graph()
    G1.add_nodes_from(nodes1)
    G1.add_edges_from(edges1)
    G2.add_nodes_from(nodes2)
    G2.add_edges_from(edges2)
    assert ged(G1, G2) == expected


@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
@pytest.mark.parametrize("seed", range(4))
def test_random_pairs_against_enumeration(cls, seed):
    rng = random.Random(seed)

    def make(n, m):
        G = getattr(_qvx, cls)()
        G.add_nodes_from(rng.sample(range(10), n))
        nodes = list(G)
        for _ in range(m):
            G.add_edge(rng.choice(nodes), rng.choice(nodes))
        return G

    G1, G2 = make(4, 5), make(rng.choice([3, 4, 5]), 5)
    maps, cost = ged(G1, G2)
    want_maps, want_cost = brute(G1, G2)
    assert cost == want_cost
    assert maps == want_maps


def test_upper_bound():
    G1 = _qvx.Graph([(0, 1), (1, 2)])
    G2 = _qvx.Graph([(0, 1)])
    maps, cost = ged(G1, G2)
    assert cost == 2.0
    assert ged(G1, G2, upper_bound=1.5) is None
    assert ged(G1, G2, cost) == (maps, cost)
    assert ged(G1, G2, float("nan")) == (maps, cost)
    with pytest.raises(TypeError, match="upper_bound"):
        ged(G1, G2, "x")


@pytest.mark.parametrize(
    "a, b",
    [("Graph", "DiGraph"), ("DiGraph", "Graph"), ("MultiGraph", "MultiGraph"), ("Graph", "MultiGraph"),
     ("MultiDiGraph", "MultiDiGraph"), ("DiGraph", "MultiDiGraph")],
)
def test_other_combinations_give_none(a, b):
    assert ged(getattr(_qvx, a)([(0, 1)]), getattr(_qvx, b)([(0, 1)])) is None


def test_directed_orientation_counts():
    D1 = _qvx.DiGraph([(0, 1)])
    D2 = _qvx.DiGraph([(1, 0)])
    assert ged(D1, D2) == ([{0: 0, 1: 1}, {0: 1, 1: 0}][1:], 0.0)
    D3 = _qvx.DiGraph([(0, 1), (1, 0)])
    assert ged(D3, D3) == ([{0: 0, 1: 1}, {0: 1, 1: 0}], 0.0)
