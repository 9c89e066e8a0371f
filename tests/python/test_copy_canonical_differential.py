"""Seeded differentials of copy() against brute force: a Graph copy lists every row in canonical
order (rows short and long, scrambled and already in order, self-loops, slot holes), and a copy of
each class shows exactly the nodes of its source, the same objects in the same order, also where the
source's integer nodes were removed and their slots taken by other names."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def canonical_rows(G):
    """Each row as a copy lists it: the neighbours before the node in node order, in node order,
    then its own members at or after it, in its own row order."""
    pos = {u: i for i, u in enumerate(G)}
    out = []
    for u in G:
        row = list(G.adj[u])
        before = sorted((v for v in row if pos[v] < pos[u]), key=pos.__getitem__)
        out.append((u, before + [v for v in row if pos[v] >= pos[u]]))
    return out


def random_graph(rnd):
    """A Graph of up to 120 nodes whose rows run from empty to far past 32 entries below their node:
    hubs, dense and sparse tables, self-loops, string nodes, removed edges and nodes."""
    n = rnd.randrange(1, 120)
    G = _qvx.Graph()
    names = list(range(n)) + [f"s{i}" for i in range(rnd.randrange(0, n // 4 + 1))]
    if rnd.random() < 0.5:
        rnd.shuffle(names)
    G.add_nodes_from(names)
    hubs = names[: max(1, len(names) // 15)]
    m = rnd.choice([0, n // 2, 2 * n, 8 * n, 30 * n])
    pairs = []
    for _ in range(m):
        u = rnd.choice(hubs) if rnd.random() < 0.3 else rnd.choice(names)
        v = u if rnd.random() < 0.03 else rnd.choice(names)
        pairs.append((u, v))
    G.add_edges_from(pairs)
    if rnd.random() < 0.3:
        for u, v in rnd.sample(list(G.edges), len(G.edges) // 10):
            G.remove_edge(u, v)
    if rnd.random() < 0.3:
        for x in rnd.sample(names, len(names) // 8):
            G.remove_node(x)
    return G


def test_graph_copy_rows_are_canonical_on_seeded_graphs():
    moved = 0
    for seed in range(300):
        G = random_graph(random.Random(seed))
        source_rows = [(u, list(G.adj[u])) for u in G]
        expected = canonical_rows(G)
        moved += expected != source_rows
        H = G.copy()
        assert [(u, list(H.adj[u])) for u in H] == expected, seed
        assert list(H.edges) == list(G.edges), seed
        # A copy of the copy is in canonical order already and changes nothing.
        assert [(u, list(K.adj[u])) for K in [H.copy()] for u in K] == expected, seed
        # The copy owns its rows: editing it leaves the source as it was.
        if len(H):
            u = next(iter(H))
            H.remove_node(u)
            H.add_edge(u, "fresh")
            assert [(x, list(G.adj[x])) for x in G] == source_rows, seed
    assert moved > 200  # most tables really were out of canonical order


def shown(nodes):
    return [(type(x), x) for x in nodes]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_shows_the_source_nodes_after_slots_change_hands(cls):
    for seed in range(60):
        rnd = random.Random(seed)
        n = rnd.randrange(1, 50)
        G = cls()
        G.add_nodes_from(range(n))
        pairs = [(rnd.randrange(n), rnd.randrange(n)) for _ in range(3 * n)]
        G.add_edges_from(pairs)
        # Removed integer nodes free their slots; other names (and one integer) may take them.
        for x in rnd.sample(range(n), rnd.randrange(0, n // 2 + 1)):
            G.remove_node(x)
        newcomers = [("t", seed), f"s{seed}", n + 7, 2.5, frozenset({seed})]
        for x in rnd.sample(newcomers, rnd.randrange(0, len(newcomers) + 1)):
            G.add_node(x)
            if len(G) > 1:
                G.add_edge(x, rnd.choice(list(G)))
        H = G.copy()
        assert shown(H) == shown(G), seed
        for a, b in zip(H, G):
            if not isinstance(a, int):
                assert a is b, seed
        assert list(H.edges) == list(G.edges), seed
        # The copy finds every node by itself and by an equal integer made afresh.
        for x in G:
            assert x in H and H.has_node(int(str(x)) if isinstance(x, int) else x), seed
