"""Set algebra of the node and edge views."""

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE, Graph, graph_of, star  # noqa: F401


@pytest.fixture
def three():
    G = Graph()
    for n in (1, 2, 3):
        G.add_node(n)
    return G


@pytest.mark.parametrize(
    "op, expected",
    [
        (lambda N: N - [2, 5], {1, 3}),
        (lambda N: [2, 5] - N, {5}),
        (lambda N: {2, 9} - N, {9}),
        (lambda N: N & [3.0], {3}),
        (lambda N: [3.0] & N, {3}),
        (lambda N: N | [3.0, 4], {1, 2, 3, 4}),
        (lambda N: N ^ [3, 4], {1, 2, 4}),
        (lambda N: [3, 4] ^ N, {1, 2, 4}),
        (lambda N: {1, 2} & N, {1, 2}),
        (lambda N: [5, 5.0] - N, {5}),
    ],
)
def test_node_view_set_algebra(three, op, expected):
    result = op(three.nodes)
    assert type(result) is set and result == expected


def test_node_set_algebra_keeps_the_right_objects(three):
    (x,) = three.nodes & [3.0]
    assert type(x) is int
    (y,) = (three.nodes | [3.0]) - {1, 2}
    assert type(y) is int
    (z,) = [5, 5.0] - three.nodes
    assert type(z) is int


@pytest.mark.parametrize(
    "op",
    [lambda N: N - None, lambda N: None - N, lambda N: N | 5, lambda N: N & 5, lambda N: 5 ^ N],
)
def test_set_algebra_with_a_non_iterable(three, op):
    with pytest.raises(TypeError, match="not iterable"):
        op(three.nodes)
    with pytest.raises(TypeError, match="not iterable"):
        op(three.edges)


def test_set_algebra_unhashable_elements_and_empty_graph(three):
    for op in (lambda N: N & [[1]], lambda N: N | [[1]]):
        with pytest.raises(TypeError, match="unhashable"):
            op(three.nodes)
    E = Graph().nodes
    assert E | [7] == {7} and E & [1, 2] == set()
    with pytest.raises(TypeError, match="unhashable"):
        E & [[1]]


def test_node_set_algebra_holds_the_graph_while_reading(three):
    def gen():
        three.add_node(9)
        yield 9

    with pytest.raises(Exception, match="Already borrowed"):
        three.nodes - gen()
    assert 9 not in three.nodes
    assert gen() - three.nodes == {9}
    assert 9 in three.nodes


def test_edge_view_set_algebra():
    G = graph_of((1, 2))
    E = G.edges
    assert E - {(2, 1)} == {(1, 2)}
    assert E & {(2, 1)} == set()
    assert E | {(2, 1)} == {(1, 2), (2, 1)}
    assert {(2, 1)} - E == {(2, 1)}
    assert E & [(1, 2, 0)] == set()
    assert E ^ [(1, 2)] == set()
    assert [(1, 2), (3, 4)] & E == {(1, 2)}

    def gen():
        G.add_edge(5, 6)
        yield (5, 6)

    assert E - gen() == {(1, 2)}
    assert (5, 6) in G.edges
