"""The data dicts a Graph or DiGraph batch reads live on in the graph through every later edit: the
same random run of edits (through handed-out dicts, add_edge updates, removals, copies, pickles,
clears) on a graph built by the batch and on one built item by item reads the same after each step,
also once the graph a copy came from is gone. Batches over many edges and dicts of many keys too."""

import gc
import pickle
import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


@pytest.fixture(autouse=True)
def frozen_heap():
    # The edits collect often (a dropped copy's cycles free the bodies it shared); what earlier tests
    # left in this worker is frozen so that each collection walks only what these tests made.
    gc.freeze()
    yield
    gc.unfreeze()


class Sub(dict):
    pass


class RaisingEq:
    def __eq__(self, other):
        raise RuntimeError("no eq")

    __hash__ = object.__hash__


def contents(G):
    return (repr(list(G.nodes(data=True))), repr(list(G.edges(data=True))), list(G.edges(data="w")),
            G.size(weight="w"), G._qvx_edge_dirty_state())


def random_dict(rnd):
    k = rnd.choice([0, 1, 1, 1, 2, 3, 15, 16, 17])
    return {f"a{rnd.randrange(20)}": rnd.choice([rnd.random(), rnd.randrange(-5, 5), "t", True])
            for _ in range(k)} | ({"w": rnd.random()} if rnd.random() < 0.8 else {})


def random_items(rnd, n, m):
    items = []
    for _ in range(m):
        u, v = rnd.randrange(n), rnd.randrange(n)
        if rnd.random() < 0.1:
            v = u
        items.append((u, v, random_dict(rnd)))
    return items


def edit(G, rnd, held, n):
    """One random edit; `held` collects handed-out dicts and copies whose source may go."""
    edges = list(G.edges())
    r = rnd.random()
    if edges and r < 0.25:
        u, v = rnd.choice(edges)
        d = G[u][v]
        held.append(d)
        if rnd.random() < 0.5:
            d[f"a{rnd.randrange(20)}"] = rnd.random()
        elif d:
            del d[rnd.choice(list(d))]
    elif edges and r < 0.35:
        u, v = rnd.choice(edges)
        G.add_edge(u, v, **{f"b{i}": i for i in range(rnd.choice([1, 3, 17]))})
    elif edges and r < 0.45:
        G.remove_edge(*rnd.choice(edges))
    elif edges and r < 0.5:
        G.remove_edges_from(rnd.sample(edges, min(len(edges), rnd.randrange(1, 6))))
    elif r < 0.55:
        x = rnd.randrange(n)
        if x in G:
            G.remove_node(x)
    elif r < 0.62:
        held.append(G)
        G = G.copy()
    elif r < 0.68:
        held.append(G)
        G = pickle.loads(pickle.dumps(G))
    elif r < 0.72:
        G.add_edges_from(random_items(rnd, n, rnd.randrange(1, 20)))
    elif r < 0.74:
        G.clear_edges()
    elif r < 0.75:
        G.clear()
    elif held and r < 0.85:
        held.pop(rnd.randrange(len(held)))
        gc.collect()
    else:
        for u, v, d in list(G.edges(data=True))[:3]:
            d["w"] = -1.0
    return G


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("ctor", [False, True], ids=["add_edges_from", "constructor"])
def test_batch_built_dicts_follow_every_edit_as_per_item_ones(cls, ctor):
    for seed in range(300):
        rnd = random.Random(seed)
        n = rnd.randrange(2, 15)
        items = random_items(rnd, n, rnd.randrange(8, 60))
        graphs = []
        for feed in (list, iter):
            if ctor:
                G = cls(feed(items))
                G.add_nodes_from(range(n))
            else:
                G = cls()
                G.add_nodes_from(range(n))
                G.add_edges_from(feed(items))
            graphs.append(G)
        assert contents(graphs[0]) == contents(graphs[1]), seed
        ops_seed = rnd.random()
        rnds = [random.Random(ops_seed), random.Random(ops_seed)]
        helds = [[], []]
        for step in range(25):
            graphs = [edit(G, r, h, n) for G, r, h in zip(graphs, rnds, helds)]
            assert contents(graphs[0]) == contents(graphs[1]), (seed, step)
        # What was held (dicts, earlier graphs) reads the same on both sides as well.
        for a, b in zip(*helds):
            if isinstance(a, dict):
                assert a == b, seed
            else:
                assert contents(a) == contents(b), seed


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("ctor", [False, True], ids=["add_edges_from", "constructor"])
def test_large_batch_outlives_its_source_and_its_removals(cls, ctor):
    # Thousands of edges (their dicts spread over many blocks): half removed, a copy and a pickle
    # kept while the graph goes, then each edited on its own. The constructor's batch is a new
    # graph's first, of the nodes in the order the items name them.
    rnd = random.Random(7)
    n = 600
    items = random_items(rnd, n, 6000)
    if ctor:
        B, P = cls(items), cls(iter(items))
    else:
        B = cls()
        B.add_nodes_from(range(n))
        B.add_edges_from(items)
        P = cls()
        P.add_nodes_from(range(n))
        P.add_edges_from(iter(items))
    assert contents(B) == contents(P)
    doomed = rnd.sample(list(P.edges()), P.number_of_edges() // 2)
    B.remove_edges_from(doomed)
    P.remove_edges_from(doomed)
    copies = [(B.copy(), P.copy()), (pickle.loads(pickle.dumps(B)), pickle.loads(pickle.dumps(P)))]
    live = [(B[u][v], P[u][v]) for u, v in list(P.edges())[:50]]
    del B, P
    gc.collect()
    for a, b in live:
        a["w"] = b["w"] = 2.5
        assert a == b
    for X, Y in copies:
        assert contents(X) == contents(Y)
        for u, v in list(Y.edges())[::7]:
            X[u][v]["z"] = Y[u][v]["z"] = u
        X.remove_nodes_from(range(0, n, 3))
        Y.remove_nodes_from(range(0, n, 3))
        assert contents(X) == contents(Y)


@pytest.mark.parametrize("cls", CLASSES)
def test_hostile_and_odd_dicts_mixed_into_a_batch(cls):
    # Dicts the batch declines (a subclass, a value whose comparison raises, non-str keys) after
    # many it has read: the graph still matches the per-item one, and its dicts still work.
    for tail in ({"w": 1.0, 3: 2.0}, Sub(w=1.0), {"w": RaisingEq()}, {("t",): 1}, {"w": float("nan")}):
        items = [(i % 40, (i * 7) % 40, {"w": float(i), "c": "x" * (i % 20)}) for i in range(3000)] + [(0, 1, tail)]
        got = []
        for feed in (list, iter):
            G = cls()
            G.add_nodes_from(range(40))
            G.add_edges_from(feed(items))
            got.append(G)
        assert repr(list(got[0].edges(data=True))) == repr(list(got[1].edges(data=True)))
        for G in got:
            G[0][1]["w"] = 4.0
            G.remove_edge(1, 7)
        assert repr(list(got[0].edges(data=True))) == repr(list(got[1].edges(data=True)))
