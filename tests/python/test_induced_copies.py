"""subgraph of Graph and DiGraph against the graph that adding the kept nodes and then the kept edges
one by one gives: the same nodes, edges, data and row orders, also after removals have moved edges
around in the source's store and after its live dicts were edited."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


def random_graph(cls, seed, n=40, m=160, removals=40):
    rnd = random.Random(seed)
    G = cls()
    G.add_nodes_from(rnd.sample(range(n), n))
    for _ in range(m):
        G.add_edge(rnd.randrange(n), rnd.randrange(n), w=rnd.random(), k=rnd.randrange(5))
    edges = list(G.edges)
    for u, v in rnd.sample(edges, min(removals, len(edges))):
        G.remove_edge(u, v)
    for _ in range(removals // 2):  # re-added edges land at the end of the store
        G.add_edge(rnd.randrange(n), rnd.randrange(n), w=-1.0)
    return G, rnd


def rebuilt(G, kept):
    H = type(G)()
    H.add_nodes_from(n for n in G if n in kept)
    H.add_edges_from((u, v, dict(d)) for u, v, d in G.edges(data=True) if u in kept and v in kept)
    return H


def rows(G):
    return [(u, list(G.adj[u])) for u in G]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("edited", [False, True], ids=["stored", "edited"])
def test_subgraph_is_the_one_by_one_rebuild(cls, seed, edited):
    G, rnd = random_graph(cls, seed)
    if edited:
        for _, _, d in G.edges(data=True):
            if rnd.random() < 0.3:
                d["w"] = rnd.choice([0, "text", None, 2.5])
    kept = set(rnd.sample(list(G), 25))
    S = G.subgraph(rnd.sample(sorted(kept), len(kept)))
    H = rebuilt(G, kept)
    assert list(S) == list(H)
    assert list(S.edges(data=True)) == list(H.edges(data=True))
    assert rows(S) == rows(H)
    if cls is _qvx.DiGraph:
        assert [(u, list(S.pred[u])) for u in S] == [(u, list(H.pred[u])) for u in H]
    # The subgraph's own stored maps agree with its dicts.
    S._qvx_sync_edge_attrs_to_inner()
    assert S.size(weight="k") == H.size(weight="k")


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_repeated_subgraphs_follow_the_store_between_them(cls):
    G, rnd = random_graph(cls, 99)
    kept = set(list(G)[:30])
    first = G.subgraph(kept)
    for u, v in list(G.edges)[:20]:
        G.remove_edge(u, v)
    G.add_edge(*list(kept)[:2], w=7.0)
    second = G.subgraph(kept)
    assert list(second.edges(data=True)) == list(rebuilt(G, kept).edges(data=True))
    assert list(first.edges(data=True)) != list(second.edges(data=True))


def comparable(records):
    # Everything a record says but when it was made.
    def strip(r):
        if isinstance(r, dict):
            return {k: strip(v) for k, v in r.items() if "time" not in k and not k.endswith("_ms")}
        if isinstance(r, (list, tuple)):
            return [strip(x) for x in r]
        return r

    return strip(records)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed", range(3))
def test_subgraph_records_are_those_of_adding_one_by_one(cls, seed):
    G, rnd = random_graph(cls, seed)
    G.nodes[next(iter(G))]["c"] = 1
    kept = set(rnd.sample(list(G), 20))
    S = G.subgraph(kept)
    H = cls()
    for n, d in G.nodes(data=True):
        if n in kept:
            H.add_node(n, **d)
    for u, v, d in G.edges(data=True):
        if u in kept and v in kept:
            H.add_edge(u, v, **d)
    # The subgraph carries the source's ledger; what it adds is what the one-by-one rebuild records.
    added = comparable(H.decision_records())
    assert len(added) == len(kept) + S.number_of_edges()
    assert comparable(S.decision_records())[-len(added):] == added
    assert rows(S) == rows(H)
