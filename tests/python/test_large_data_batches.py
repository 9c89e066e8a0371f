"""Batches large enough that the edge store and the node display map place their keys band by band
(16384 items and more, large next to what the graph held before), with repeated pairs few or many,
held against the per-item path (an iterator of the same items) on everything a user can read:
nodes, rows, edge order, data (which item's values win, key order), counters and the edge-data
mirror, for the four classes; and dicts handed out of such a graph stay live through edits,
removals and copies."""

import pickle
import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
BIG = 16384 + 500


def contents(G):
    p = picture(G)
    del p["records"]  # a batch writes one summary record where the per-item path writes one each
    p["edge data"] = repr(p["edge data"])
    if G.is_multigraph():
        p["keys"] = list(G.edges(keys=True))
    p["mirror"] = G._qvx_edge_dirty_state()
    if G.is_directed():
        pred = G.pred
        p["pred"] = [(x, list(pred[x])) for x in G]
    return p


def items_of(rnd, m, n, names):
    """m items over n nodes: (u, v, dict) with dicts of one to three plain entries or empty, some
    pairs (u, v), self-loops; the node range decides how often pairs repeat (with other dicts)."""
    out = []
    for _ in range(m):
        u, v = rnd.randrange(n), rnd.randrange(n)
        if rnd.random() < 0.02:
            v = u
        if names:
            u, v = f"n{u}", f"n{v}"
        r = rnd.random()
        if r < 0.1:
            out.append((u, v))
        elif r < 0.2:
            out.append((u, v, {}))
        elif r < 0.8:
            out.append((u, v, {"weight": rnd.random()}))
        else:
            out.append((u, v, {"weight": rnd.randrange(-5, 5), "c": rnd.choice(["x", "y", ""]), "b": rnd.random() < 0.5}))
    return out


def build(cls, n, before, items, feed, ctor, names):
    if ctor:
        G = cls(feed(items))
    else:
        G = cls()
        G.add_nodes_from(f"n{x}" for x in range(n)) if names else G.add_nodes_from(range(n))
        if before:
            G.add_edges_from(before)
        G.add_edges_from(feed(items))
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_large_batches_match_the_per_item_path(cls):
    for seed in range(6):
        rnd = random.Random(seed)
        m = BIG + rnd.randrange(4000)
        # Few repeats (about m^2 / n^2 of them), many (n^2 near m), or nearly all repeats.
        n = rnd.choice([5 * m, 2 * m, 200, 150]) if seed % 2 else rnd.choice([m, 400])
        names = seed % 5 == 4
        ctor = seed % 3 == 0
        before = [] if ctor or seed % 4 else items_of(rnd, rnd.randrange(10, 300), n, names)
        items = items_of(rnd, m, n, names)
        want = contents(build(cls, n, before, items, iter, ctor, names))
        for feed in (list, tuple):
            got = contents(build(cls, n, before, items, feed, ctor, names))
            for part in want:
                assert got[part] == want[part], (seed, feed.__name__, part)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_dicts_of_a_large_batch_stay_live_through_edits_and_copies(cls):
    rnd = random.Random(7)
    n = 300
    items = [(rnd.randrange(n), rnd.randrange(n), {"weight": float(i)}) for i in range(BIG)]
    G = cls(items)
    H = cls(iter(items))
    assert contents(G) == contents(H)
    u, v = items[-1][:2]
    d = G.get_edge_data(u, v, 0) if G.is_multigraph() else G[u][v]
    e = H.get_edge_data(u, v, 0) if H.is_multigraph() else H[u][v]
    for x in (d, e):
        x["weight"] = -1.0
        x["new"] = "yes"
        del x["weight"]
    assert contents(G) == contents(H)
    copied, pickled = G.copy(), pickle.loads(pickle.dumps(G))
    assert contents(copied) == contents(H.copy())
    assert contents(pickled) == contents(pickle.loads(pickle.dumps(H)))
    d["later"] = 1  # the graph's own dict, not the copies'
    assert "later" not in (copied.get_edge_data(u, v, 0) if G.is_multigraph() else copied[u][v])
    assert sum(x.get("later", 0) for *_, x in G.edges(data=True)) == 1
    e["later"] = 1
    for K in (G, H):
        K.remove_edges_from([items[i][:2] for i in range(0, BIG, 7)])
        K.remove_nodes_from(range(0, n, 11))
    assert contents(G) == contents(H)
    G.clear()
    assert G.number_of_edges() == 0 and d == {"new": "yes", "later": 1}


class Opaque:
    pass


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("value", [[1], float("nan"), 2**63, Opaque()], ids=["list", "nan", "huge int", "object"])
@pytest.mark.parametrize("at", [0, BIG - 1], ids=["first", "last"])
def test_constructor_leaves_a_dict_that_is_not_plain_to_the_per_item_path(cls, value, at):
    # A fresh graph's batch converts the dicts it reads; one value that is not a plain scalar sends
    # the whole list to the per-item path, where the graph's dict holds the caller's very object.
    rnd = random.Random(at)
    items = [(rnd.randrange(500), rnd.randrange(500), {"weight": float(i)}) for i in range(BIG)]
    u, v = items[at][:2]
    items[at] = (u, v, {"weight": 1.0, "v": value})
    G = cls(items)
    held = G.get_edge_data(u, v, 0) if G.is_multigraph() else G[u][v]
    repeated = [i for i in range(at + 1, BIG) if set(items[i][:2]) == {u, v} and (not G.is_directed() or items[i][:2] == (u, v))]
    if not repeated or G.is_multigraph():
        assert held["v"] is value
    H = cls()
    for a, b, d in items:
        H.add_edge(a, b, **d)
    for part in ("nodes", "rows", "edges", "edge data", "mirror"):
        assert contents(G)[part] == contents(H)[part], part
