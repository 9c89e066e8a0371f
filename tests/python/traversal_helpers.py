"""What the traversal tests share: graph builders, the classes by name, and how rows show nodes."""

import struct

import pytest

from quorvex import _qvx

from node_helpers import typed

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph

ALL_CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
# A multigraph's rows show what the rows of the simple graph of the same insertions show.
SIMPLE_TWIN = {"Graph": Graph, "DiGraph": DiGraph, "MultiGraph": Graph, "MultiDiGraph": DiGraph}


def build(cls, edges, nodes=()):
    g = cls()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def class_or_skip(name):
    cls = getattr(_qvx, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    return cls


def shown(pairs):
    return [(typed(u), typed(v)) for u, v in pairs]


def rows_of(G, reverse=False):
    if G.is_directed():
        return (lambda u: list(G.pred[u])) if reverse else (lambda u: list(G.succ[u]))
    return lambda u: list(G.adj[u])


def overridden(cls):
    """Rows that show some nodes by objects other than their display objects."""
    G = build(cls, [(i, i + 1) for i in range(6)])
    G.add_edge(True, 5)  # row 5 shows True for node 1
    G.add_edge(3.0, 6)  # row 6 shows 3.0 for node 3
    G.add_edge(0, 4.0)
    return G


def framed(*texts):
    """Texts as a witness digest is fed them: 8-byte little-endian length, then the UTF-8 bytes."""
    return b"".join(struct.pack("<Q", len(t.encode())) + t.encode() for t in texts)
