"""is_distance_regular, is_strongly_regular_rust and global_parameters_rust on small shapes, every
graph kind through its undirected view, and the refusal of the directed kinds."""

from itertools import combinations

import pytest

from rodozezu.exception import RodozezUNotImplemented
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph


def build(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    G.add_edges_from(edges)
    return G


def cycle(n):
    return [(i, (i + 1) % n) for i in range(n)]


PETERSEN = [(i, (i + 1) % 5) for i in range(5)] + [(i, i + 5) for i in range(5)] + \
    [(5 + i, 5 + (i + 2) % 5) for i in range(5)]
CUBE = [(a, b) for a, b in combinations(range(8), 2) if bin(a ^ b).count("1") == 1]


@pytest.mark.parametrize(
    "edges, nodes, distance_regular, strongly_regular, parameters",
    [
        ([], (), False, True, ([], [])),
        ([], (0,), True, True, ([0], [0])),
        (cycle(5), (), True, True, ([2, 1, 0], [0, 1, 1])),
        (list(combinations(range(4), 2)), (), True, True, ([3, 0], [0, 1])),
        ([(0, 1), (1, 2)], (), False, False, None),
        (cycle(3) + [(3, 4), (4, 5), (5, 3)], (), False, True, None),
        (PETERSEN, (), True, True, ([3, 2, 0], [0, 1, 1])),
        (CUBE, (), True, False, ([3, 2, 1, 0], [0, 1, 2, 3])),
        (cycle(6), (), True, False, ([2, 1, 1, 0], [0, 1, 1, 2])),
        # Regular of degree 2 but not distance-regular: a 3-cycle and a 4-cycle joined nowhere.
        (cycle(3) + [(3, 4), (4, 5), (5, 6), (6, 3)], (), False, False, None),
        ([], (0, 1, 2), False, True, None),
    ],
)
@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_regularity(cls, edges, nodes, distance_regular, strongly_regular, parameters):
    G = build(cls, edges, nodes)
    assert _qvx.is_distance_regular(G) is distance_regular
    assert _qvx.is_strongly_regular_rust(G) is strongly_regular
    assert _qvx.global_parameters_rust(G) == parameters


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_directed_kinds(cls):
    D = build(cls, cycle(5))
    with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
        _qvx.is_distance_regular(D)
    assert _qvx.is_strongly_regular_rust(D) is True
    assert _qvx.global_parameters_rust(D) == ([2, 1, 0], [0, 1, 1])
