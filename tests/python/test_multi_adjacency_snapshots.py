"""The multigraph adjacency snapshots (MultiGraph.adj and adjacency(), MultiDiGraph.adj, succ and pred,
and the cached dict of dicts) against a definition built from the graph's own per-item reads: its
nodes, its keyed edges with their data, and its row views. Seeded random graphs with edits through the
snapshots, removals, re-added nodes in reused slots, user keys of every kind, self-loops, parallel edges
of different weights, and neighbours a row shows by another object than the node's own."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.MultiGraph, _qvx.MultiDiGraph]

# 1.0 and True name node 1, 0.0 and False node 0: a row that first met node 1 through one of them
# shows that object for it.
NODES = list(range(9)) + ["a", "b", "c", ("t", 1), ("t", (2,)), 2.5, 1.0, True, 0.0, False]
KEYS = [None, None, None, 0, 1, 3, -2, 10**20, "k", "k2", ("key", 1), 2.5, True, frozenset({1}), ""]


def succ_read(G):
    return G.succ


def pred_read(G):
    return G.pred


# (name, read, side): the side says which rows the snapshot shows.
READS = [
    ("adj", lambda G: G.adj, "out"),
    ("adjacency", lambda G: G.adjacency(), "out"),
    ("cached", lambda G: G.adjacency_dict_cached(), "out"),
]
DIRECTED_READS = [("succ", succ_read, "out"), ("pred", pred_read, "in")]


def reads_of(G):
    return READS + (DIRECTED_READS if G.is_directed() else [])


def same_objects(got, want):
    return len(got) == len(want) and all(a is b for a, b in zip(got, want))


def row_view(G, u, side):
    return list(G._native_predecessor_row(u) if side == "in" else G[u])


def definition(G, side):
    """[(node object, [(shown object, [(key, live edge dict)])])] in node order, from G.nodes, the
    row views and G.edges(keys=True, data=True)."""
    nodes = list(G.nodes)
    place = {n: i for i, n in enumerate(nodes)}
    keyed = {}
    for u, v, k, d in G.edges(keys=True, data=True):
        i, j = place[u], place[v]
        if side == "in":
            i, j = j, i
        keyed.setdefault((i, j), []).append((k, d))
        if not G.is_directed() and i != j:
            keyed.setdefault((j, i), []).append((k, d))
    out = []
    for i, u in enumerate(nodes):
        members = row_view(G, u, side)
        # the row views list exactly the partners the edges name
        assert sorted(place[w] for w in members) == sorted(j for (a, j) in keyed if a == i), u
        out.append((u, [(w, keyed[(i, place[w])]) for w in members]))
    return out


def check_snapshot(G, snap, side, row_type):
    want = definition(G, side)
    assert same_objects(list(snap), [u for u, _ in want])
    assert isinstance(snap, dict)
    for (u, rows), (node, row) in zip(want, snap.items()):
        assert node is u
        assert type(row) is row_type, u
        assert same_objects(list(row), [w for w, _ in rows]), u
        for (w, items), kd in zip(rows, row.values()):
            assert type(kd) is dict, (u, w)
            got = list(kd.items())
            assert [k for k, _ in got] == [k for k, _ in items], (u, w)
            assert [type(k) for k, _ in got] == [type(k) for k, _ in items], (u, w)
            assert all(a is b for (_, a), (_, b) in zip(got, items)), (u, w)


def random_edit(G, rnd, snaps, held):
    op = rnd.random()
    nodes = list(G.nodes)
    if op < 0.45 or not nodes:
        u, v = rnd.choice(NODES), rnd.choice(NODES)
        if rnd.random() < 0.1:
            v = u  # a self-loop
        key = rnd.choice(KEYS)
        w = rnd.randrange(100)
        if key is None:
            G.add_edge(u, v, w=w)
        else:
            G.add_edge(u, v, key=key, w=w)
    elif op < 0.55:
        items = []
        for _ in range(rnd.randrange(1, 6)):
            u, v = rnd.choice(NODES), rnd.choice(NODES)
            key = rnd.choice(KEYS)
            items.append((u, v, {"w": rnd.randrange(100)}) if key is None else (u, v, key, {"w": rnd.random()}))
        G.add_edges_from(items)
    elif op < 0.68:
        edges = list(G.edges(keys=True))
        if edges:
            u, v, k = rnd.choice(edges)
            if rnd.random() < 0.5:
                G.remove_edge(u, v, key=k)
            else:
                G.remove_edge(u, v)
    elif op < 0.76:
        G.remove_node(rnd.choice(nodes))
    elif op < 0.82:
        G.add_node(rnd.choice(NODES))
    elif snaps:
        # an edit through an edge dict a snapshot handed out, or one that holds itself
        snap = rnd.choice(snaps)
        live = [d for row in snap.values() for kd in row.values() for d in kd.values()]
        if live:
            d = rnd.choice(live)
            if rnd.random() < 0.2:
                d["self"] = d
                held.append(d)
            else:
                d["w"] = rnd.randrange(1000)


def state(hooks, G):
    return (hooks.multidigraph_state if G.is_directed() else hooks.multigraph_state)(G)


@pytest.mark.parametrize("cls", CLASSES)
def test_snapshots_match_the_per_item_reads_over_random_graphs(hooks, cls):
    snapshot_type = type(cls().adj)
    for seed in range(300):
        rnd = random.Random(seed)
        G = cls()
        snaps, held = [], []  # held: the edge dicts an edit made hold themselves
        for step in range(rnd.randrange(4, 40)):
            random_edit(G, rnd, snaps, held)
            if rnd.random() < 0.3 or step == 0:
                name, read, side = rnd.choice(reads_of(G))
                before = state(hooks, G)
                snap = read(G)
                after = state(hooks, G)
                check_snapshot(G, snap, side, dict if name == "cached" else snapshot_type)
                # a read changes no revision or counter and makes every edge's live dict
                assert after["revision"] == before["revision"], seed
                assert (after["nodes_seq"], after["edges_seq"]) == (before["nodes_seq"], before["edges_seq"]), seed
                assert after["edge_py_attrs"] == G.number_of_edges(), seed
                if G.number_of_edges():
                    assert after["dirty"], seed
                snaps.append(snap)
        # edits made through the snapshots' edge dicts reach the store; a dict that holds itself is
        # refused there until it no longer does
        if any(d.get("self") is d for _, _, d in G.edges(data=True)):
            with pytest.raises(ValueError, match="contains itself"):
                G._qvx_sync_edge_attrs_to_inner()
        for d in held:
            d.pop("self", None)
        G._qvx_sync_edge_attrs_to_inner()
        stored = sorted(repr(sorted(m.items())) for _, _, _, m in state(hooks, G)["stored"])
        assert stored == sorted(repr(sorted(d.items())) for _, _, d in G.edges(data=True)), seed
        for name, read, side in reads_of(G):
            check_snapshot(G, read(G), side, dict if name == "cached" else snapshot_type)


@pytest.mark.parametrize("cls", CLASSES)
def test_every_read_is_a_new_nested_dict_over_the_same_edge_dicts(cls):
    rnd = random.Random(5)
    G = cls()
    for _ in range(60):
        random_edit(G, rnd, [], [])
    for name, read, _ in reads_of(G):
        if name == "cached":
            continue
        one, two = read(G), read(G)
        assert one is not two and one == two
        for u in one:
            assert one[u] is not two[u]
            for w in one[u]:
                assert one[u][w] is not two[u][w]
                assert all(a is b for a, b in zip(one[u][w].values(), two[u][w].values()))


@pytest.mark.parametrize("cls", CLASSES)
def test_no_edges_leave_the_mirror_clean(hooks, cls):
    G = cls()
    G.add_nodes_from([3, "x", (1, 2)])
    G.add_edge(3, "x")
    G.remove_edge(3, "x")
    G._qvx_sync_edge_attrs_to_inner()
    assert not state(hooks, G)["dirty"]
    for name, read, side in reads_of(G):
        snap = read(G)
        assert same_objects(list(snap), list(G.nodes)) and all(row == {} for row in snap.values())
    assert not state(hooks, G)["dirty"]


class ArmedHash:
    """A key or node whose hash raises once armed."""

    armed = False

    def __init__(self, n):
        self.n = n

    def __hash__(self):
        if ArmedHash.armed:
            raise RuntimeError("hash refused")
        return hash(self.n)

    def __eq__(self, other):
        return isinstance(other, ArmedHash) and other.n == self.n


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("where", ["key", "node"])
def test_a_raising_hash_fails_the_read_and_leaves_the_graph_whole(hooks, cls, where):
    G = cls()
    G.add_edge(1, 2, w=1)
    if where == "key":
        G.add_edge(1, 2, key=ArmedHash(7), w=2)
    else:
        G.add_edge(2, ArmedHash(7), w=2)
    G.add_edge(2, 2, w=3)
    first = G.adj
    try:
        ArmedHash.armed = True
        for _, read, _ in reads_of(G):
            with pytest.raises(RuntimeError, match="hash refused"):
                read(G)
    finally:
        ArmedHash.armed = False
    assert state(hooks, G)["edge_py_attrs"] == G.number_of_edges() == 3
    first[1][2][0]["w"] = 9
    assert G.get_edge_data(1, 2, 0) == {"w": 9}
    for name, read, side in reads_of(G):
        check_snapshot(G, read(G), side, dict if name == "cached" else type(first))


def keyed_graph(cls, m, seed):
    rnd = random.Random(seed)
    G = cls()
    n = max(4, m // 4)
    G.add_edges_from((f"n{rnd.randrange(n)}", (rnd.randrange(n), "t"), f"k{i % 3}", {"w": i}) for i in range(m))
    for _ in range(m // 20):
        G.remove_node(rnd.choice(list(G.nodes)))
    G.add_edges_from((f"n{rnd.randrange(n)}", f"n{rnd.randrange(n)}", {"w": -i}) for i in range(m // 4))
    return G


@pytest.mark.parametrize(
    "cls, read",
    [(_qvx.MultiGraph, r) for _, r, _ in READS] + [(_qvx.MultiDiGraph, r) for _, r, _ in READS + DIRECTED_READS],
)
def test_a_snapshot_looks_up_no_edge_by_its_nodes_names(hooks, cls, read):
    for m in (40, 640):
        G = keyed_graph(cls, m, m)
        snap, lookups = hooks.keyed_name_lookups(G, lambda: read(G))
        assert len(snap) == G.number_of_nodes()
        assert lookups == 0, (m, lookups)
    # the count does see the reads that find an edge by its nodes
    _, per_item = hooks.keyed_name_lookups(G, lambda: [G.get_edge_data(u, v, k) for u, v, k in G.edges(keys=True)])
    assert per_item >= G.number_of_edges()
