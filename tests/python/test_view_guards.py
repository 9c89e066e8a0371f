"""Mutation guards of the view iterators, NodeIterator and GuardedEdgeIter."""

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE, Graph, graph_of, star  # noqa: F401


def test_node_iteration_guard(star):
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        for _ in star.nodes:
            star.add_node(100)


@pytest.mark.parametrize(
    "mutate, message",
    [
        (lambda G: G.remove_node(3), CHANGED_SIZE),
        (lambda G: (G.remove_node(3), G.add_node(4)), CHANGED_KEYS),
        (lambda G: G.add_edge(2, 3), None),
    ],
)
@pytest.mark.parametrize(
    "make_iter",
    [lambda G: iter(G.nodes(data=True)), lambda G: iter(G.edges), lambda G: iter(G.edges(data="w"))],
)
def test_guarded_view_iterators(mutate, message, make_iter):
    G = graph_of((1, 2), (1, 3))
    it = make_iter(G)
    first = next(it)
    mutate(G)
    if message is None:
        rest = list(it)
        assert first is not None and len(rest) >= 1
    else:
        with pytest.raises(RuntimeError, match=message):
            next(it)


def test_edge_iterator_ends_after_a_guard_failure(star):
    it = iter(star.edges)
    star.add_node(9)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []


def test_node_data_iterator_keeps_failing(star):
    it = iter(star.nodes(data=True))
    star.add_node(9)
    for _ in range(3):
        with pytest.raises(RuntimeError, match=CHANGED_SIZE):
            next(it)
    assert list(it) == []


def seqs(G):
    return G.nodes_seq, G.edges_seq


def test_guarded_edge_iter_plain_and_guarded(star):
    it = _qvx._guarded_edge_iter(star, [(1, 2), (1, 3)], *seqs(star))
    assert type(it).__name__ == "GuardedEdgeIter" and iter(it) is it
    assert next(it) == (1, 2)
    star[1][2]["w"] = 1  # attribute writes are no mutation
    assert next(it) == (1, 3)
    assert list(it) == []
    it = _qvx._guarded_edge_iter(star, [(1, 2), (1, 3)], *seqs(star))
    next(it)
    star.add_edge(2, 3)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []


def test_guarded_edge_iter_without_edge_watch(star):
    it = _qvx._guarded_edge_iter(star, [1, 2, 3], star.nodes_seq, None)
    next(it)
    star.add_edge(2, 3)
    assert list(it) == [2, 3]
    star.add_node(7)
    it = _qvx._guarded_edge_iter(star, [1], 0, None)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)


def test_guarded_edge_iter_on_move_resumes(star):
    calls = []

    def on_move(last, count, exhausted):
        calls.append((last, count, exhausted))
        return ["x", "y"] if not exhausted else None

    it = _qvx._guarded_edge_iter(star, ["a", "b", "c"], *seqs(star), on_move=on_move)
    star.add_node(5)
    assert list(it) == ["x", "y"]
    assert calls == [(None, 0, False)]


def test_guarded_edge_iter_on_move_at_the_end(star):
    def on_move(last, count, exhausted):
        return ["more"] if exhausted and last == "a" else None

    it = _qvx._guarded_edge_iter(star, ["a"], *seqs(star), on_move=on_move)
    assert next(it) == "a"
    star.add_node(5)
    assert list(it) == ["more"]


def test_guarded_edge_iter_on_move_none_carries_on_and_errors_end_it(star):
    it = _qvx._guarded_edge_iter(star, ["a", "b"], *seqs(star), on_move=lambda *a: None)
    star.add_node(5)
    assert list(it) == ["a", "b"]

    def boom(*a):
        raise ValueError("boom")

    it = _qvx._guarded_edge_iter(star, ["a", "b"], *seqs(star), on_move=boom)
    star.add_node(6)
    with pytest.raises(ValueError, match="boom"):
        next(it)
    assert list(it) == []


def test_guarded_edge_iter_arguments(star):
    assert _qvx._guarded_edge_iter(object(), [], 0, 0) is None

    class Sub(Graph):
        pass

    assert _qvx._guarded_edge_iter(Sub(), [], 0, 0) is None
    with pytest.raises(TypeError, match="expected_nodes_seq"):
        _qvx._guarded_edge_iter(star, [], "x", 0)
    with pytest.raises(TypeError, match="expected_edges_seq"):
        _qvx._guarded_edge_iter(star, [], 0, "x")
    with pytest.raises(TypeError):
        _qvx._guarded_edge_iter(star, 5, 0, 0)
