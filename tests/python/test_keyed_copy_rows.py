"""copy() of untouched MultiGraph and MultiDiGraph against the source and a definition of the copy's
predecessor rows, on a seeded table of a few hundred graphs: mixed node and key types, bundles of
parallel edges each with its own weight, self-loops, hubs whose rows pass the length that gets an
index, removals (slot holes, freed slots taken again). The copy holds the source's nodes, rows, keys
and data in their orders and its revision; a MultiDiGraph's copy lists each node's predecessors as
the successor walk meets them, each pair with the keys the source lists there. Both then take the
same edits and stay equal, and edits on one side leave the other as it was."""

import random

import pytest

from quorvex import _qvx

KEYED = [_qvx.MultiGraph, _qvx.MultiDiGraph]
NODE_POOL = list(range(30)) + ["a", "b", "c", "node", ("t", 1), ("t", 2), (0, "x"), 2.5]
KEYS = [None, None, None, 0, 3, 1023, "k", "z", ("key", 1), 7.5]


def random_graph(cls, rng):
    G = cls()
    nodes = rng.sample(NODE_POOL, rng.randint(1, len(NODE_POOL)))
    for x in nodes:
        G.add_node(x, **({"c": rng.randint(0, 3)} if rng.random() < 0.3 else {}))
    hub = rng.choice(nodes) if rng.random() < 0.4 else None
    for _ in range(rng.randint(0, 4 * len(nodes))):
        u = rng.choice(nodes)
        v = hub if hub is not None and rng.random() < 0.3 else rng.choice(nodes)
        if u == v and rng.random() < 0.6:
            continue
        for _ in range(rng.choice([1, 1, 2, 3])):
            key = rng.choice(KEYS)
            w = rng.random()
            G.add_edge(u, v, key=key, weight=w) if key is not None else G.add_edge(u, v, weight=w)
    if hub is not None:
        # Rows long enough for an index on both sides of the hub.
        for x in nodes[:40]:
            G.add_edge(x, hub, weight=rng.random())
            G.add_edge(hub, x, key="h", weight=rng.random())
    edges = list(G.edges(keys=True))
    for u, v, k in rng.sample(edges, len(edges) // 8):
        if G.has_edge(u, v, k):
            G.remove_edge(u, v, k)
    if rng.random() < 0.5:
        for x in rng.sample(nodes, len(nodes) // 6):
            G.remove_node(x)
        for _ in range(rng.randint(0, 4)):  # freed slots taken again
            fresh = ("new", rng.randint(0, 3))
            G.add_edge(fresh, rng.choice(list(G) or [fresh]), weight=rng.random())
    return G


def rows(G, adj):
    return [(u, [(v, [(k, dict(d)) for k, d in kd.items()]) for v, kd in adj[u].items()]) for u in G]


def picture(G):
    out = {
        "nodes": list(G.nodes(data=True)),
        "rows": rows(G, G.succ if G.is_directed() else G.adj),
        "edges": list(G.edges(keys=True, data=True)),
    }
    if G.is_directed():
        out["pred"] = rows(G, G.pred)
    return out


def walk_pred_rows(G):
    """Each node's predecessors in the order the successor walk meets them, each pair with the keys
    (and data) the source's own predecessor row lists."""
    found = {v: [] for v in G}
    for u in G:
        for v in G.succ[u]:
            found[v].append((u, [(k, dict(d)) for k, d in G.pred[v][u].items()]))
    return [(v, found[v]) for v in G]


def expected_copy(G):
    want = picture(G)
    if G.is_directed():
        want["pred"] = walk_pred_rows(G)
    return want


def edit(G, rng, nodes):
    for _ in range(12):
        r = rng.random()
        u, v = rng.choice(nodes), rng.choice(nodes)
        if r < 0.45:
            G.add_edge(u, v, weight=rng.random())
        elif r < 0.6:
            G.add_edge(u, v, key=rng.choice(["k", 3, ("key", 1)]), weight=rng.random())
        elif r < 0.8:
            if G.has_edge(u, v):
                G.remove_edge(u, v)
        elif r < 0.9:
            if u in G:
                G.remove_node(u)
        else:
            if G.has_edge(u, v):
                next(iter(G[u][v].values()))["weight"] = -1.0


def unordered_pred(G):
    return sorted((repr(v), sorted((repr(u), sorted(map(repr, kd))) for u, kd in G.pred[v].items())) for v in G)


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_copy_matches_the_source_and_the_walk_order(cls, hooks):
    for seed in range(300):
        rng = random.Random(seed)
        G = random_graph(cls, rng)
        want = expected_copy(G)
        C = G.copy()
        assert picture(C) == want, seed
        assert hooks.store_revision(C) == hooks.store_revision(G), seed
        assert picture(C.copy()) == want, seed


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_copy_and_source_take_the_same_edits_alike_and_apart(cls):
    for seed in range(150):
        rng = random.Random(10_000 + seed)
        G = random_graph(cls, rng)
        C = G.copy()
        nodes = list(G) + ["extra"]
        before = picture(G)
        edit(C, random.Random(seed), nodes)
        assert picture(G) == before, seed  # the copy's edits stay in the copy
        copy_now = picture(C)
        edit(G, random.Random(seed), nodes)
        assert picture(C) == copy_now, seed  # and the source's in the source
        # The same edits on both: equal, but for a directed copy's predecessor row orders.
        P, Q = picture(G), picture(C)
        if cls is _qvx.MultiDiGraph:
            assert unordered_pred(G) == unordered_pred(C), seed
            for p in (P, Q):
                del p["pred"]
        assert P == Q, seed


class Touchy:
    """A node or key that refuses hashing and comparing while spent."""

    def __init__(self, name):
        self.name, self.spent = name, False

    def __hash__(self):
        if self.spent:
            raise RuntimeError("no hash")
        return hash(self.name)

    def __eq__(self, other):
        if self.spent:
            raise RuntimeError("no eq")
        return isinstance(other, Touchy) and other.name == self.name

    def __repr__(self):
        return f"Touchy({self.name})"


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_copy_of_hostile_nodes_and_keys_hands_back_the_same_objects(cls):
    a, b, k = Touchy("a"), Touchy("b"), Touchy("k")
    G = cls()
    G.add_edge(a, b, key=k, weight=1.0)
    G.add_edge(a, b, weight=2.0)
    G.add_edge(b, b, key=k, weight=3.0)
    for x in (a, b, k):
        x.spent = True
    try:
        C = G.copy()  # copying asks nothing of the objects
    finally:
        for x in (a, b, k):
            x.spent = False
    nodes = list(C)
    assert len(nodes) == 2 and nodes[0] is a and nodes[1] is b
    got = list(C.edges(keys=True, data=True))
    assert [(u is a, v is b, key is k, d) for u, v, key, d in got[:2]] == [
        (True, True, True, {"weight": 1.0}),
        (True, True, False, {"weight": 2.0}),
    ]
    assert got[2][2] is k and got[2][3] == {"weight": 3.0}
    assert list(G.edges(keys=True, data=True)) == got
    assert C[b][b][k] == {"weight": 3.0} and C[a][b][k] == {"weight": 1.0}
