"""Shared pieces of the view tests: a graph builder, a small fixture and the guard messages."""

import pytest

from quorvex import _qvx

Graph = _qvx.Graph

CHANGED_SIZE = "dictionary changed size during iteration"
CHANGED_KEYS = "dictionary keys changed during iteration"


def graph_of(*edges):
    G = Graph()
    for e in edges:
        G.add_edge(*e[:2], **(e[2] if len(e) > 2 else {}))
    return G


def build(edges=(), nodes=()):
    """The nodes added first, in order, then the edges (each a tuple of add_edge's arguments)."""
    G = Graph()
    for n in nodes:
        G.add_node(n)
    for e in edges:
        G.add_edge(*e)
    return G


@pytest.fixture
def star():
    """Edges (1, 2) and (1, 3)."""
    return graph_of((1, 2), (1, 3))
