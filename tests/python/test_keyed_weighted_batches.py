"""add_weighted_edges_from on the keyed classes: a list or tuple of (int, int, scalar) triples into
an edgeless graph of the nodes 0 ... n-1 goes to the store in one call with the keys a keyless
add_edge would choose; any other input goes item by item. Both must leave the same graph: keys,
rows with their key order, data, counters, revision, records (without their clock) and the edge
mirror, for pair layouts that take each of the store's ways (every pair new, a repeat last in its
row, a repeat no longer last, a single repeat at the very end)."""

import json
import random

import pytest

from graph_pictures import records
from quorvex import _qvx

KEYED = [_qvx.MultiGraph, _qvx.MultiDiGraph]


def keyed_picture(G, hooks):
    nodes = list(G)
    state = (hooks.multidigraph_state if G.is_directed() else hooks.multigraph_state)(G)
    policy = json.loads(G.__getstate__()["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    p = {
        "nodes": nodes,
        "types": [type(n) for n in nodes],
        "edges": list(G.edges(keys=True, data=True)),
        "weight types": [type(d.get("weight", d.get("cost"))) for _, _, d in G.edges(data=True)],
        "rows": [(n, [(x, list(kd.items())) for x, kd in G[n].items()]) for n in nodes],
        "counters": (G.nodes_seq, G.edges_seq),
        "revision": state["revision"],
        "records": records(G),
        "policy": policy,
        "mirror": G._qvx_edge_dirty_state(),
    }
    if G.is_directed() and len(G) <= 50:  # (each predecessor row read walks the whole store)
        p["pred"] = [(n, [(x, list(kd)) for x, kd in G.pred[n].items()]) for n in nodes]
    return p


def weight_value(rnd):
    return rnd.choice([rnd.random(), rnd.random(), rnd.randrange(-3, 9), "w%d" % rnd.randrange(3), True, -0.0])


def layout(rnd, n):
    """Triples between the nodes 0 ... n-1 in one of the layouts the store treats apart."""
    m = rnd.randrange(1, 40)
    kind = rnd.choice(["distinct", "adjacent repeats", "scattered repeats", "repeat at the end", "loops"])
    out = []
    if kind == "distinct":
        pairs = [(u, v) for u in range(n) for v in range(u, n)]
        rnd.shuffle(pairs)
        for u, v in pairs[:m]:
            out.append((v, u) if rnd.random() < 0.5 else (u, v))
    elif kind == "adjacent repeats":
        while len(out) < m:
            u, v = rnd.randrange(n), rnd.randrange(n)
            for _ in range(rnd.randrange(1, 4)):
                out.append((v, u) if rnd.random() < 0.3 else (u, v))
    elif kind == "scattered repeats":
        span = min(n, 3)
        out = [(rnd.randrange(span), rnd.randrange(span)) for _ in range(m)]
    elif kind == "repeat at the end":
        pairs = [(u, v) for u in range(n) for v in range(u + 1, n)] or [(0, 0)]
        rnd.shuffle(pairs)
        out = pairs[:m]
        first = out[0]
        out.append(first[::-1] if rnd.random() < 0.5 else first)
    else:
        out = [(x, x) for x in (rnd.randrange(n) for _ in range(m))]
        out += [(0, 0), (0, 0)]
    return [(u, v, weight_value(rnd)) for u, v in out]


def fresh(cls, n):
    G = cls()
    G.add_nodes_from(range(n))
    return G


@pytest.mark.parametrize("cls", KEYED)
@pytest.mark.parametrize("kw", [{}, {"weight": "cost"}], ids=["weight", "cost"])
def test_seeded_keyed_batches_match_the_per_item_path(cls, kw, hooks):
    for seed in range(300):
        rnd = random.Random(seed)
        n = rnd.randrange(1, 12)
        items = layout(rnd, n)
        wrap = tuple if seed % 7 == 0 else list
        second = layout(rnd, n) if seed % 3 == 0 else None  # into a graph that has edges then
        pictures = []
        for feed in (wrap, iter):
            G = fresh(cls, n)
            held = G[0]  # a row handed out before the edges came
            G.add_weighted_edges_from(feed(items), **kw)
            if second is not None:
                G.add_weighted_edges_from(feed(second), **kw)
            pictures.append(([(x, dict(kd)) for x, kd in held.items()], keyed_picture(G, hooks)))
        assert pictures[0] == pictures[1], seed


@pytest.mark.parametrize("cls", KEYED)
def test_keys_count_the_pairs_edges(cls):
    # Each parallel edge keeps its own weight under the key the pair had taken so far; a reversed
    # pair is the same pair only without direction.
    G = fresh(cls, 3)
    G.add_weighted_edges_from([(0, 1, 1.5), (1, 0, 2.5), (0, 1, 3.5), (2, 2, 4.0), (2, 2, 5.0), (1, 2, 6)])
    if G.is_directed():
        want = [(0, 1, 0, 1.5), (0, 1, 1, 3.5), (1, 0, 0, 2.5), (1, 2, 0, 6), (2, 2, 0, 4.0), (2, 2, 1, 5.0)]
    else:
        want = [(0, 1, 0, 1.5), (0, 1, 1, 2.5), (0, 1, 2, 3.5), (1, 2, 0, 6), (2, 2, 0, 4.0), (2, 2, 1, 5.0)]
    assert [(u, v, k, d["weight"]) for u, v, k, d in G.edges(keys=True, data=True)] == want
    assert type(G[1][2][0]["weight"]) is int


@pytest.mark.parametrize("cls", KEYED)
@pytest.mark.parametrize("m", [5000, 70000], ids=["below bulk", "bulk"])
def test_large_keyed_batches_match(cls, m, hooks):
    # Long enough for the record runs, the prefetching distances and the heap release.
    rnd = random.Random(m)
    n = m // 10
    items = [(rnd.randrange(n), rnd.randrange(n), rnd.random()) for _ in range(m)]
    items += [(3, 3, 1.0), (3, 3, 2.0), (7, 4, 3.0), (4, 7, 4.0)]
    distinct = list({(min(u, v), max(u, v)): (u, v, w) for u, v, w in items}.values())
    for batch in (items, distinct):
        got = []
        for feed in (list, iter):
            G = fresh(cls, n)
            G.add_weighted_edges_from(feed(batch))
            got.append(keyed_picture(G, hooks))
        assert got[0] == got[1]


class RaisingEq(float):
    def __eq__(self, other):
        raise RuntimeError("no eq")

    __hash__ = float.__hash__


class RaisingHashInt(int):
    def __hash__(self):
        raise RuntimeError("no hash")


def self_containing():
    x = []
    x.append(x)
    return x


def hostile_cases():
    good = [(0, 1, 1.0), (1, 0, 2.0), (2, 2, 3.0), (0, 1, 4.0)]
    return {
        "raising eq weight": good + [(1, 2, RaisingEq(1.5)), (0, 1, 5.0)],
        "raising hash node": good + [(RaisingHashInt(1), 2, 1.0), (0, 1, 5.0)],
        "self-containing weight": good + [(1, 2, self_containing()), (0, 1, 5.0)],
        "tuple subclass item": good + [type("T", (tuple,), {})((1, 2, 1.0))],
        "node beyond the range": good + [(9, 0, 1.0)],
        "short item": good + [(1, 2)],
    }


@pytest.mark.parametrize("cls", KEYED)
@pytest.mark.parametrize("case", list(hostile_cases()))
def test_hostile_keyed_items_end_as_the_per_item_path(cls, case, hooks):
    items = hostile_cases()[case]
    out = []
    for feed in (list, iter):
        G = fresh(cls, 4)
        try:
            G.add_weighted_edges_from(feed(items))
            err = None
        except Exception as e:  # the same class and text from both
            err = (type(e), str(e))
        out.append((err, keyed_picture(G, hooks)))
    assert out[0] == out[1]


@pytest.mark.parametrize("cls", KEYED)
def test_generator_raising_part_way_keeps_what_went_in(cls, hooks):
    def gen():
        yield from [(0, 1, 1.0), (1, 0, 2.0), (0, 1, 3.0)]
        raise ValueError("part way")

    G = fresh(cls, 3)
    with pytest.raises(ValueError, match="part way"):
        G.add_weighted_edges_from(gen())
    P = fresh(cls, 3)
    for u, v, w in [(0, 1, 1.0), (1, 0, 2.0), (0, 1, 3.0)]:
        P.add_edge(u, v, weight=w)
    assert keyed_picture(G, hooks)["edges"] == keyed_picture(P, hooks)["edges"]
    assert G.edges_seq == P.edges_seq
