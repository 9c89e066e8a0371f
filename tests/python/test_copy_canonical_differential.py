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


def random_directed(cls, rnd):
    """A directed graph of up to 60 nodes: self-loops, reciprocal arcs, hubs, parallel arcs with
    keys of their own or numbered (multigraphs), removed arcs, removed nodes (slot holes) and
    removed names added back with arcs of their own."""
    n = rnd.randrange(1, 60)
    G = cls()
    G.add_nodes_from(rnd.sample(range(3 * n), n))
    nodes = list(G)
    multi = G.is_multigraph()

    def add(u, v):
        if multi and rnd.random() < 0.3:
            G.add_edge(u, v, key=rnd.choice(["a", 2, (1, 2), 0]))
        else:
            G.add_edge(u, v)

    hubs = nodes[: 1 + n // 20]
    for _ in range(rnd.randrange(0, 6 * n + 1)):
        u = rnd.choice(nodes)
        v = u if rnd.random() < 0.1 else rnd.choice(hubs if rnd.random() < 0.3 else nodes)
        add(u, v)
        if rnd.random() < 0.2:
            add(v, u)
    arcs = list(G.edges())
    for u, v in rnd.sample(arcs, len(arcs) // 8):
        if G.has_edge(u, v):
            G.remove_edge(u, v)
    gone = [x for x in rnd.sample(nodes, n // 6)]
    G.remove_nodes_from(gone)
    if rnd.random() < 0.5 and gone:
        G.add_nodes_from(gone)
        for x in gone:
            add(x, rnd.choice(nodes))
            add(rnd.choice(gone), x)
    return G


@pytest.mark.parametrize("cls", [_qvx.DiGraph, _qvx.MultiDiGraph])
def test_directed_copy_predecessor_rows_match_brute_force(cls):
    rnd = random.Random(148)
    for trial in range(300):
        G = random_directed(cls, rnd)
        before_pred = [(x, list(G.pred[x])) for x in G]
        H = G.copy()
        what = f"trial {trial}"
        assert list(H) == list(G), what
        assert [(u, list(H.succ[u])) for u in H] == [(u, list(G.succ[u])) for u in G], what
        # Each node's sources in node order; a multigraph's keys as the successor row lists them.
        sources = {x: [] for x in G}
        for u in G:
            for v in G.succ[u]:
                sources[v].append(u)
        assert [(x, list(H.pred[x])) for x in H] == [(x, sources[x]) for x in G], what
        if G.is_multigraph():
            got = [(x, u, list(H.pred[x][u])) for x in H for u in H.pred[x]]
            assert got == [(x, u, list(G.succ[u][x])) for x in G for u in sources[x]], what
            assert list(H.edges(keys=True)) == list(G.edges(keys=True)), what
        else:
            assert list(H.edges()) == list(G.edges()), what
        # The source keeps its own orders.
        assert [(x, list(G.pred[x])) for x in G] == before_pred, what
        # Edits of the copy find what its predecessor rows hold: each removed edge leaves the rows
        # its removal from a fresh build would leave.
        edges = list(H.edges(keys=True)) if H.is_multigraph() else list(H.edges())
        for e in rnd.sample(edges, len(edges) // 3):
            H.remove_edge(*e)
        sources = {x: [] for x in H}
        for u in H:
            for v in H.succ[u]:
                sources[v].append(u)
        assert [(x, list(H.pred[x])) for x in H] == [(x, sources[x]) for x in H], what
        assert [(x, list(G.pred[x])) for x in G] == before_pred, what
