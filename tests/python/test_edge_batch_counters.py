"""Seeded differential of the counters a batch of edges steps, for the four classes, against the
per-item path (one add_edge call per item, nodes given first through add_nodes_from in both).

A batch method steps nodes_seq once per item that made a node, as the per-item path does, and
edges_seq once per item plus once for the call. The constructor is held to its form over a
generator, on the store's revision too. Every form is also held to the per-item graph itself."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
WRAPS = {"list": list, "tuple": tuple, "iter": iter, "generator": lambda xs: (x for x in xs)}
KINDS = ["dense in order", "dense", "sparse", "negative", "big", "past 64 bits", "str", "mixed"]


def node_values(kind, n, rnd):
    if kind in ("dense in order", "dense"):
        vals = list(range(n))
    elif kind == "sparse":
        vals = [3 * i + 1 for i in range(n)]
    elif kind == "negative":
        vals = [-i for i in range(n)]
    elif kind == "big":
        vals = [10**9 * i for i in range(n)]
    elif kind == "past 64 bits":
        vals = [2**63 + i for i in range(n)]
    elif kind == "str":
        vals = [str(i) for i in range(n)]
    else:
        vals = [i if i % 2 else str(i) for i in range(n)]
    if kind != "dense in order":
        rnd.shuffle(vals)
    return vals


def case_for(seed):
    """(nodes held beforehand, pairs): ints met in their own order for the first kind (the fresh
    dense layouts), random picks otherwise; self-loops and repeated pairs (either way round) mixed
    in at random."""
    rnd = random.Random(seed)
    kind = KINDS[seed % len(KINDS)]
    n = rnd.randrange(1, 14)
    vals = node_values(kind, n, rnd)
    m = rnd.randrange(1, 3 * n + 4)
    loops = rnd.random() < 0.5
    pairs = []
    if kind == "dense in order":
        met = 0
        for _ in range(m):
            u = rnd.randrange(min(met + 1, n))
            met = max(met, u + 1)
            v = rnd.randrange(min(met + 1, n))
            met = max(met, v + 1)
            if u != v or loops:
                pairs.append((u, v))
    else:
        for _ in range(m):
            u, v = rnd.choice(vals), rnd.choice(vals)
            if u != v or loops:
                pairs.append((u, v))
    if pairs and rnd.random() < 0.5:
        u, v = rnd.choice(pairs)
        pairs.insert(rnd.randrange(len(pairs) + 1), (v, u) if rnd.random() < 0.5 else (u, v))
    if not pairs:
        pairs = [(vals[0], vals[-1])]
    held = rnd.sample(vals, rnd.randrange(0, n + 1)) if seed % 3 == 0 else []
    return held, pairs


def items_for(pairs, data):
    if data == "plain":
        return list(pairs)
    if data == "dict":
        return [(u, v, {"w": i, "c": i % 3}) for i, (u, v) in enumerate(pairs)]
    return [(u, v, i * 0.5) for i, (u, v) in enumerate(pairs)]


def counters(G, hooks):
    return (G.nodes_seq, G.edges_seq, hooks.store_revision(G))


def picture(G):
    multi = G.is_multigraph()
    return (
        [(n, type(n)) for n in G],
        list(G.edges(keys=True, data=True) if multi else G.edges(data=True)),
        [(n, list(G[n])) for n in G],
    )


def per_item(cls, held, items, data):
    G = cls()
    if held:
        G.add_nodes_from(held)
    for it in items:
        if data == "weight":
            G.add_edge(it[0], it[1], weight=it[2])
        elif data == "dict":
            G.add_edge(it[0], it[1], **it[2])
        else:
            G.add_edge(it[0], it[1])
    return G


def batched(cls, held, items, how, wrap):
    if how == "constructor":
        return cls(wrap(items))
    G = cls()
    if held:
        G.add_nodes_from(held)
    if how == "add_edges_from":
        G.add_edges_from(wrap(items))
    elif how == "add_weighted_edges_from":
        G.add_weighted_edges_from(wrap(items))
    else:
        G.update(edges=wrap(items))
    return G


def test_the_dense_int_example_steps_nodes_seq_once_per_item_that_made_nodes():
    items = [(0, 1), (0, 2), (0, 3), (1, 3), (1, 4), (2, 1), (2, 4), (3, 2)]
    for cls in CLASSES:
        want = per_item(cls, [], items, "plain")
        for wrap in WRAPS.values():
            G = cls()
            G.add_edges_from(wrap(items))
            assert (G.nodes_seq, G.edges_seq) == (want.nodes_seq, want.edges_seq + 1) == (4, 9), cls.__name__


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_batch_forms_step_the_counters_as_the_per_item_path(cls, hooks):
    for seed in range(240):
        held, pairs = case_for(seed)
        data = ("plain", "dict", "weight")[seed // len(KINDS) % 3]
        items = items_for(pairs, data)
        want = per_item(cls, held, items, data)
        want_counters, want_picture = counters(want, hooks), picture(want)
        methods = ["add_weighted_edges_from"] if data == "weight" else ["add_edges_from", "update"]
        for how in methods:
            for wn, wrap in WRAPS.items():
                G = batched(cls, held, items, how, wrap)
                where = (cls.__name__, seed, how, wn)
                assert picture(G) == want_picture, where
                assert G.nodes_seq == want_counters[0], where
                assert G.edges_seq == want_counters[1] + 1, where
        if held or data == "weight":
            continue
        base = batched(cls, [], items, "constructor", WRAPS["generator"])
        assert picture(base) == want_picture, (cls.__name__, seed)
        for wn, wrap in WRAPS.items():
            G = batched(cls, [], items, "constructor", wrap)
            assert picture(G) == want_picture, (cls.__name__, seed, wn)
            assert counters(G, hooks) == counters(base, hooks), (cls.__name__, seed, wn)
