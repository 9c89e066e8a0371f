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


def random_bundled_graph(cls, rng, max_nodes, max_edges):
    """A small seeded graph of class cls: loops now and then, and in the multigraph classes bundles of
    one to three parallel edges, each with its own weight."""
    n = rng.randint(2, max_nodes)
    G = cls()
    G.add_nodes_from(range(n))
    for _ in range(rng.randint(0, max_edges)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v and rng.random() < 0.7:
            continue
        for _ in range(rng.choice([1, 1, 2, 3]) if G.is_multigraph() else 1):
            G.add_edge(u, v, weight=rng.randint(1, 9))
    return G
