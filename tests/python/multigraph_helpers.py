"""Readers of multigraph contents through the public protocol, for comparing graphs in tests."""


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
