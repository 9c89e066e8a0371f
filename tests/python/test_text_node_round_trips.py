"""Pickle round trips of graphs whose nodes are mostly texts (the restore's edge batch then meets each
node text object many times), all four classes: seeded graphs with text and int nodes, holes left by
removals, parallel edges of different weights and keys of mixed types, graph, node and edge data,
values shared between edges. The loaded graph must show what the source shows (orders, data, the
objects rows show, keys), begin its ledger with the source's records, count as the item-by-item
restore of the same state counts, and take later edits as the source takes them."""

import pickle
import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def typed(x):
    return (type(x).__name__, x)


def data(d):
    return [(k, typed(v) if not isinstance(v, list) else ("list", v)) for k, v in d.items()]


def picture(G):
    multi = G.is_multigraph()
    nodes = list(G)
    edges = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    out = {
        "nodes": [(typed(n), data(d)) for n, d in G.nodes(data=True)],
        "edges": [tuple(typed(x) for x in e[:-1]) + (data(e[-1]),) for e in edges],
        "rows": [(typed(n), [typed(m) for m in G[n]]) for n in nodes],
        "graph": data(G.graph),
    }
    if G.is_directed():
        out["pred"] = [(typed(n), [typed(m) for m in G.pred[n]]) for n in nodes]
    return out


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def source(cls, seed):
    r = random.Random(seed)
    G = cls()
    names = [f"v{i}" for i in range(r.randrange(8, 40))] + ["", "7", "ß"]
    ints = list(range(r.randrange(0, 5)))
    pick = lambda: r.choice(names) if not ints or r.random() < 0.85 else r.choice(ints)  # noqa: E731
    shared = [1, 2]  # one value held by several edges
    G.add_nodes_from((n, {"x": i}) if i % 3 == 0 else n for i, n in enumerate(r.sample(names, len(names) // 2)))
    items = []
    for _ in range(r.randrange(10, 120)):
        u, v = pick(), pick()
        roll = r.random()
        if roll < 0.3:
            items.append((u, v))
        elif roll < 0.8:
            items.append((u, v, {"weight": r.choice([0.5, 2, r.random()])}))
        else:
            items.append((u, v, {"w": r.random(), "s": shared}))
        if G.is_multigraph() and r.random() < 0.2:  # a parallel edge of another weight
            items.append((u, v, {"weight": r.random()}))
    G.add_edges_from(items)
    if G.is_multigraph():
        for _ in range(r.randrange(0, 4)):
            G.add_edge(pick(), pick(), key=r.choice(["k", (1, "t"), 9, 2.5]), weight=r.random())
    for n in r.sample(list(G), min(len(G), r.randrange(0, 3))):  # holes
        G.remove_node(n)
    for e in list(G.edges)[: r.randrange(0, 3)]:  # live dicts handed out and changed
        d = G.get_edge_data(*e)
        d["seen"] = True
    G.graph["name"] = f"g{seed}"
    return G, pick


def item_replay_state(state):
    s = dict(state)
    s["edges"] = tuple(s["edges"])
    return s


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_text_node_round_trips_show_and_edit_as_the_source(cls):
    for seed in range(150):
        G, pick = source(cls, seed)
        where = (cls.__name__, seed)
        H = pickle.loads(pickle.dumps(G, 5))
        assert picture(H) == picture(G), where
        assert all(type(a) is type(b) for a, b in zip(G, H)), where
        assert records(H)[: len(records(G))] == records(G), where
        slow = cls.__new__(cls)
        slow.__setstate__(item_replay_state(G.__getstate__()))
        assert picture(slow) == picture(H), where
        assert (slow.nodes_seq, slow.edges_seq) == (H.nodes_seq, H.edges_seq), where
        # A value several edges share comes back shared by the loaded edges, apart from the source's.
        held = [d["s"] for *_, d in H.edges(data=True) if "s" in d]
        source_held = [d["s"] for *_, d in G.edges(data=True) if "s" in d]
        assert all(x is held[0] for x in held) and not any(x is y for x in held for y in source_held), where
        u, v = pick(), pick()
        for X in (G, H):
            rr = random.Random(seed)
            X.add_edge(u, v, weight=rr.random())
            X.remove_node(list(X)[rr.randrange(len(X))])
            X.add_edges_from([(u, "fresh", {"weight": 3}), ("fresh", v)] * 5)
        assert picture(H) == picture(G), where
