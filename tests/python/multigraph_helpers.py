"""Readers of multigraph contents through the public protocol, for comparing graphs in tests, and
small graphs that show an order."""

from quorvex import _qvx


def keyed_edges(G):
    """(u, v, key, attrs) of every edge once, from the endpoint earlier in node order."""
    order = {n: i for i, n in enumerate(G)}
    return [
        (u, v, k, dict(d))
        for u in G
        for v in G.neighbors(u)
        if order[v] >= order[u]
        for k, d in G.get_edge_data(u, v).items()
    ]


def directed_edges(D):
    """(u, v, key, attrs) of every directed edge, by source in node order."""
    return [(u, v, k, dict(d)) for u in D for v in D.successors(u) for k, d in D.get_edge_data(u, v).items()]


def rows_out_of_edge_order():
    """Nodes a, b, c; edges (b, c) then (a, c): c's row is [b, a], against the edge walk's order."""
    G = _qvx.MultiGraph()
    for n in "abc":
        G.add_node(n)
    G.add_edge("b", "c")
    G.add_edge("a", "c")
    return G
