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


KEYS = [0, 1, 2, 5, 1023, "a", "b"]


def random_keyed_graph(cls, rng, max_nodes, max_edges):
    """A small seeded graph of class cls on scattered int nodes: in the multigraph classes edges under
    explicit keys (ints the store would not choose, strs) or none, many with a reverse edge under the
    same key or another one, so parallel edges too; self-loops now and then."""
    n = rng.randint(2, max_nodes)
    G = cls()
    G.add_nodes_from(rng.sample(range(20), n))
    nodes = list(G)
    for _ in range(rng.randint(0, max_edges)):
        u, v = rng.choice(nodes), rng.choice(nodes)
        key = rng.choice(KEYS) if G.is_multigraph() and rng.random() < 0.7 else None
        G.add_edge(u, v, key=key) if key is not None else G.add_edge(u, v)
        if u != v and rng.random() < 0.5:
            back = key if rng.random() < 0.5 else rng.choice(KEYS)
            G.add_edge(v, u, key=back) if G.is_multigraph() else G.add_edge(v, u)
    return G


def rebuilt(G, rng):
    """The same nodes and edges (keys and data) entered in another order: another store, whose keys
    of a MultiDiGraph's reverse arcs are numbered apart."""
    H = G.__class__()
    nodes = list(G.nodes(data=True))
    rng.shuffle(nodes)
    H.add_nodes_from(nodes)
    edges = list(G.edges(keys=True, data=True)) if G.is_multigraph() else list(G.edges(data=True))
    rng.shuffle(edges)
    H.add_edges_from(edges)
    return H


def copies(G, rng):
    """G itself, its pickled copy, its copy() and a rebuild in another order, each with its name."""
    import pickle

    return [("graph", G), ("pickle", pickle.loads(pickle.dumps(G))), ("copy", G.copy()), ("rebuilt", rebuilt(G, rng))]


def reciprocal_kinds(G):
    """Whether some pair of a MultiDiGraph holds arcs both ways under a shared key, and whether some
    holds them under no shared key."""
    if not (G.is_directed() and G.is_multigraph()):
        return False, False
    pairs = [(u, v) for u, v in set(G.edges()) if u != v and G.has_edge(v, u)]
    return (any(set(G[u][v]) & set(G[v][u]) for u, v in pairs), any(not set(G[u][v]) & set(G[v][u]) for u, v in pairs))


class Shy:
    """A key whose repr raises while `shy` is set: its key text cannot be read then."""

    shy = False

    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        return isinstance(other, Shy) and other.name == self.name

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        if Shy.shy:
            raise RuntimeError("no repr now")
        return f"Shy({self.name!r})"
