"""Builders and readers shared by the DiGraph tests: rows, edges and overrides read through the
pickled state and the test hooks, so they work before the views exist."""

from quorvex import _qvx

DiGraph = _qvx.DiGraph


def build(edges=(), nodes=(), cls=DiGraph):
    """The nodes added first, in order, then the edges (each a tuple of add_edge's arguments, an
    optional dict last for attributes)."""
    G = cls()
    for n in nodes:
        G.add_node(n)
    for e in edges:
        if e and isinstance(e[-1], dict):
            G.add_edge(*e[:-1], **e[-1])
        else:
            G.add_edge(*e)
    return G


def nodes(G):
    return [n for n, _ in G.__getstate__()["nodes"]]


def edges(G):
    """(u, v, attrs) in the Out traversal."""
    return G.__getstate__()["edges"]


def succ_rows(G):
    return dict(G.__getstate__()["succ_rows"])


def pred_rows(G):
    return dict(G.__getstate__()["pred_rows"])


def counters(G):
    return G.nodes_seq, G.edges_seq
