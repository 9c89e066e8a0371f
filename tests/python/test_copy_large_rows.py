"""copy() of Graph and DiGraph large enough that the copy's rows sit in shared blocks (thousands of
rows past their first few entries), untouched and after a data pass: against the graph built item by
item (nodes with their data, then the edges with their data in edge order), row by row in row order
(successors and predecessors for DiGraph) with every value the very object the source holds, hostile
values among them (an __eq__ that raises; a dict that holds itself, which the copy refuses). Then the copy, the graph built
item by item, the source and a second build of the source are edited (rows grown past their first
entries, shrunk, emptied, nodes removed): each pair must keep saying the same, and what one side of
a copy does never shows in the other."""

import gc
import random

import pytest

from quorvex import _qvx


class RaisingEq:
    def __eq__(self, other):
        raise RuntimeError("no comparison")

    __hash__ = object.__hash__


class SubGraph(_qvx.Graph):
    pass


class SubDiGraph(_qvx.DiGraph):
    pass


CLASSES = [_qvx.Graph, _qvx.DiGraph, SubGraph, SubDiGraph]
HOSTILE = RaisingEq()
SELF_REF = {}
SELF_REF["self"] = SELF_REF


def random_graph(cls, seed):
    rng = random.Random(seed)
    n = rng.choice([700, 1000])
    G = cls()
    G.add_nodes_from(rng.sample(range(n), n))
    hubs = max(3, n // 100)
    for _ in range(n * rng.choice([6, 9])):
        u = rng.randrange(hubs) if rng.random() < 0.2 else rng.randrange(n)
        v = u if rng.random() < 0.02 else rng.randrange(n)
        r = rng.random()
        if r < 0.01:
            G.add_edge(u, v, w=HOSTILE)
        elif r < 0.02:
            G.add_edge(u, v, w=rng.random(), tag=(u, "t"))
        else:
            G.add_edge(u, v, w=rng.random())
    if seed % 3 == 0:  # holes in the node table
        G.remove_nodes_from(rng.sample(range(n), n // 10))
    G.graph["name"] = f"g{seed}"
    return G


def value(x):
    """Plain values by type and value (the store may make them anew), any other object by identity
    (hostile ones refuse comparison)."""
    return (type(x), x) if type(x) in (float, int, str, tuple) else (object, id(x))


def rows(G):
    """Every row in its order with its data; both sides of a DiGraph."""
    def side(view):
        return [(u, [(v, [(k, value(x)) for k, x in d.items()]) for v, d in view[u].items()]) for u in G.nodes]
    out = [[(u, [(k, value(x)) for k, x in d.items()]) for u, d in G.nodes(data=True)], side(G.adj)]
    if G.is_directed():
        out.append(side(G.pred))
    return out


def built_item_by_item(G):
    H = _qvx.DiGraph() if G.is_directed() else _qvx.Graph()
    H.add_nodes_from(G.nodes(data=True))
    for u, v, d in G.edges(data=True):
        H.add_edge(u, v, **d)
    return H


def edit(G, rng, n):
    """Edits drawn from `rng`: the same stream gives the same edits on any graph."""
    for _ in range(400):
        u, v = rng.randrange(n), rng.randrange(n)
        op = rng.random()
        if op < 0.55:
            G.add_edge(u, v, w=rng.random())
        elif op < 0.65:
            G.add_edges_from((u, t, {"w": 0.5}) for t in range(v, min(n, v + 12)))  # a row grows past its share
        elif op < 0.9:
            if G.has_edge(u, v):
                G.remove_edge(u, v)
        elif op < 0.95:
            if u in G:
                G.remove_node(u)
        elif u in G:
            G.remove_edges_from([(u, t) for t in list(G[u])])


@pytest.mark.parametrize("data_pass", [False, True], ids=["untouched", "after-data-pass"])
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_large_copy_matches_the_item_by_item_graph_and_stays_apart(cls, data_pass):
    for seed in range(2):
        G = random_graph(cls, seed)
        n = max(G.nodes) + 1
        if data_pass:
            for *_, d in G.edges(data=True):
                pass
            # A dict that holds itself cannot be stored: the copy refuses it and the source is
            # left as it was, still copyable once the value is gone.
            u, v = next(iter(G.edges()))
            kept, seen = G[u][v]["w"], rows(G)
            G[u][v]["w"] = SELF_REF
            with pytest.raises(ValueError, match="attribute value contains itself"):
                G.copy()
            G[u][v]["w"] = kept
            assert rows(G) == seen
            if seed % 2:  # a live dict written: the copy must see the write
                G[u][v]["w"] = HOSTILE
        H = G.copy()
        assert type(H) is (_qvx.DiGraph if G.is_directed() else _qvx.Graph)
        ref = built_item_by_item(G)
        assert rows(H) == rows(ref), seed
        assert H.graph == G.graph and H.graph is not G.graph
        twin = random_graph(cls, seed)  # the source built again, to follow the source's edits
        if data_pass and seed % 2:
            u, v = next(iter(twin.edges()))
            twin[u][v]["w"] = HOSTILE
        assert rows(twin) == rows(G)
        edit(H, random.Random(seed * 100), n)
        edit(ref, random.Random(seed * 100), n)
        edit(G, random.Random(seed * 100 + 50), n)
        edit(twin, random.Random(seed * 100 + 50), n)
        assert rows(H) == rows(ref), seed
        assert rows(G) == rows(twin), seed
        # Writes through either side's live dicts stay on that side.
        for (u, v) in list(H.edges())[:50]:
            if G.has_edge(u, v):
                before = G[u][v].get("w")
                H[u][v]["w"] = ref[u][v]["w"] = "copy side"
                assert G[u][v].get("w") is before
                G[u][v]["w"] = twin[u][v]["w"] = "source side"
                assert H[u][v]["w"] == "copy side"
        del G, twin
        gc.collect()
        assert rows(H) == rows(ref), seed
        # A copy of the copy, then the first copy edited: the second keeps what it was given.
        K = H.copy()
        K_ref = built_item_by_item(H)
        assert rows(K) == rows(K_ref)
        edit(H, random.Random(seed), n)
        edit(ref, random.Random(seed), n)
        assert rows(H) == rows(ref)
        assert rows(K) == rows(K_ref)
