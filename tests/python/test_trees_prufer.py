"""Prüfer coding: to_prufer_sequence_rust over the undirected simple form of a tree labelled
0..n-1, from_prufer_sequence_rust back to the tree's edges."""

import random

import pytest
from rodozezu.algorithms.tree.coding import NotATree
from rodozezu.exception import RodozezUError, RodozezUPointlessConcept

from quorvex import _qvx

BAD_LABELS = "tree must have node labels {0, ..., n - 1}"


def build(cls, edges, nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


ENCODE_CASES = [
    ("Graph", [], [(0, 1)], []),
    ("Graph", [], [(0, 1), (1, 2), (2, 3)], [1, 2]),
    ("Graph", [], [(0, 3), (1, 3), (2, 3), (3, 4)], [3, 3, 3]),
    ("Graph", [], [(0, 3), (1, 3), (2, 3), (3, 4), (4, 5)], [3, 3, 3, 4]),
    # node order does not matter, only the labels
    ("Graph", [5, 3, 1, 4, 0, 2], [(4, 5), (3, 4), (2, 3), (1, 3), (0, 3)], [3, 3, 3, 4]),
    ("DiGraph", [], [(3, 0), (1, 3), (3, 2), (4, 3), (4, 5)], [3, 3, 3, 4]),
    ("MultiGraph", [], [(0, 1), (0, 1)], []),
    ("MultiDiGraph", [], [(1, 0), (1, 2), (2, 1)], [1]),
]


@pytest.mark.parametrize("cls,nodes,edges,expected", ENCODE_CASES)
def test_encode(cls, nodes, edges, expected):
    assert _qvx.to_prufer_sequence_rust(build(cls, edges, nodes)) == expected


@pytest.mark.parametrize(
    "edges",
    [
        [("0", "1"), ("1", "2")],  # strings of the numbers are not the numbers
        [(1, 2), (2, 3)],  # 1..n
        [(0, 1), (1, 5)],  # a label past n - 1
        [(0, -1), (0, 1)],
    ],
)
def test_encode_refuses_other_labels(edges):
    with pytest.raises(KeyError) as info:
        _qvx.to_prufer_sequence_rust(build("Graph", edges))
    assert info.value.args[0] == BAD_LABELS


@pytest.mark.parametrize(
    "nodes,edges,exc,message",
    [
        ([0], [], RodozezUPointlessConcept, "Prüfer sequence undefined for trees with fewer than two nodes"),
        ([], [], RodozezUPointlessConcept, "Prüfer sequence undefined for trees with fewer than two nodes"),
        ([], [(0, 1), (2, 3)], NotATree, "provided graph is not a tree"),
        ([], [(0, 1), (1, 2), (2, 0)], NotATree, "provided graph is not a tree"),
        # the tree test comes before the labels
        ([], [("a", "b"), ("c", "d")], NotATree, "provided graph is not a tree"),
    ],
)
def test_encode_refusals(nodes, edges, exc, message):
    with pytest.raises(exc, match=f"^{message}$"):
        _qvx.to_prufer_sequence_rust(build("Graph", edges, nodes))


DECODE_CASES = [
    ([], [(0, 1)]),
    ([3, 3, 3], [(0, 3), (1, 3), (2, 3), (3, 4)]),
    ([1, 2], [(0, 1), (1, 2), (2, 3)]),
    ([0, 0], [(0, 1), (0, 2), (0, 3)]),
    ((3, 3, 3, 4), [(0, 3), (1, 3), (2, 3), (3, 4), (4, 5)]),
]


@pytest.mark.parametrize("sequence,expected", DECODE_CASES)
def test_decode(sequence, expected):
    assert _qvx.from_prufer_sequence_rust(sequence) == expected


@pytest.mark.parametrize(
    "sequence,message",
    [
        ([4], "Invalid Prufer sequence: Values must be between 0 and 2, got 4"),
        ([0, 9, 7], "Invalid Prufer sequence: Values must be between 0 and 4, got 9"),
    ],
)
def test_decode_refuses_values_out_of_range(sequence, message):
    with pytest.raises(RodozezUError, match=f"^{message}$"):
        _qvx.from_prufer_sequence_rust(sequence)


@pytest.mark.parametrize("sequence", ["12", 5, [1, "x"], [1.5]])
def test_decode_argument_errors(sequence):
    with pytest.raises(TypeError, match="sequence"):
        _qvx.from_prufer_sequence_rust(sequence)


@pytest.mark.parametrize("seed", range(6))
def test_round_trip_on_random_trees(seed):
    rng = random.Random(seed)
    n = rng.randrange(3, 60)
    order = list(range(n))
    rng.shuffle(order)
    edges = [(order[i], order[rng.randrange(i)]) for i in range(1, n)]
    g = build("Graph", edges, order)
    seq = _qvx.to_prufer_sequence_rust(g)
    assert len(seq) == n - 2
    assert sorted(_qvx.from_prufer_sequence_rust(seq)) == sorted((min(e), max(e)) for e in edges)
    again = [rng.randrange(n) for _ in range(n - 2)]
    decoded = _qvx.from_prufer_sequence_rust(again)
    assert _qvx.to_prufer_sequence_rust(build("Graph", decoded, range(n))) == again
