"""Batches large enough for the stores' two-pass form (edge store first, then every row sized once and
filled in item order) against the per-edge path, for both multigraph classes: node order, each row's
neighbour order with its keys in order and their data, the predecessor rows and the edge order with
keys and data must agree item by item. Each case also checks that the batch took
the list whole (one summary record for the edges)."""

import random

import pytest

from multi_batch_cases import per_edge
from quorvex import _qvx

CLASSES = [_qvx.MultiGraph, _qvx.MultiDiGraph]


def picture(G):
    # Rows read through items(), in node order: graphs of 10^4 nodes are read here.
    def rows(side):
        return [(u, [(v, list(keys)) for v, keys in row.items()]) for u, row in side.items()]

    # The pair queries answer from the rows' own key sets.
    pairs = [(u, v, G.number_of_edges(u, v), [G.has_edge(u, v, k) for k in range(4)])
             for u, row in G.adj.items() for v in row]
    preds = rows(G.pred) if G.is_directed() else None
    return [(type(n), n) for n in G], rows(G.adj), preds, pairs, list(G.edges(keys=True, data=True))


def edge_batch_count(G):
    """The batch_edge_count of the last record of a batch that added edges (or None)."""
    for r in reversed(G.decision_records()):
        for e in r["evidence"]:
            if e["signal"] == "batch_edge_count":
                return int(e["observed_value"])
    return None


def pairs(seed, count, nodes, loops=10):
    """Random int pairs over `nodes` names: repeats make parallel edges, some self-loops."""
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        u = rnd.randrange(nodes)
        out.append((u, u if rnd.randrange(loops) == 0 else rnd.randrange(nodes)))
    return out


def ctor_rows(seed, count, nodes):
    """The constructor's mixed rows: plain pairs, str keys (named again now and then: the repeat merges),
    data triples and keyed quadruples."""
    rnd = random.Random(seed)
    out = []
    for i, (u, v) in enumerate(pairs(seed, count, nodes)):
        shape = rnd.randrange(5)
        if shape == 0:
            out.append((u, v, "k%d" % rnd.randrange(3)))
        elif shape == 1:
            out.append((u, v, {"w": i}))
        elif shape == 2:
            out.append((u, v, "k%d" % rnd.randrange(3), {"c": i, "w": -i}))
        else:
            out.append((u, v))
    return out


def base_graph(cls, removed):
    """Nodes 0..79 and edges among them; `removed` nodes taken away again (order tombstones, holes)."""
    G = cls()
    G.add_nodes_from(range(80))
    for u, v in pairs(7, 150, 80):
        G.add_edge(u, v)
    for n in removed:
        G.remove_node(n)
    return G


# (name, items, nodes count) of fresh builds: rows short and long (past the row index), parallel keys.
FRESH = [
    ("sparse", pairs(1, 600, 300), 300),
    ("dense", pairs(2, 900, 40), 40),  # rows of up to 40 neighbours, most pairs repeated
    ("one pair", [(3, 5)] * 150 + [(5, 3)] * 150 + [(5, 5)] * 20, 2),
]


# Past 2**14 items, at least half as many as the store holds: the edge store places the batch's
# pairs in one banded pass instead of probing pair by pair.
BANDED = [
    ("banded sparse", pairs(41, 17000, 6000), 6000),
    ("banded dense", pairs(42, 17000, 90), 90),  # most pairs met many times: long key lists
]


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("name,items,n", FRESH + BANDED, ids=[c[0] for c in FRESH + BANDED])
def test_constructor_and_add_edges_from_match_the_per_edge_path(cls, name, items, n):
    want = picture(per_edge(cls, items))
    G = cls(items)
    assert edge_batch_count(G) == len(items)
    assert picture(G) == want
    H = cls()
    H.add_nodes_from(range(n))
    H.add_edges_from(items)
    assert edge_batch_count(H) == len(items)
    P = cls()
    P.add_nodes_from(range(n))
    for e in items:
        P.add_edges_from([e])
    assert picture(H) == picture(P)


# 17000 rows: the banded pass (str keys named again merge, data, keyed quadruples).
@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("seed,count,nodes", [(11, 700, 60), (12, 700, 60), (44, 17000, 400)])
def test_constructor_rows_match_the_per_edge_path(cls, seed, count, nodes):
    items = ctor_rows(seed, count, nodes)
    G = cls(items)
    assert edge_batch_count(G) is not None
    assert picture(G) == picture(per_edge(cls, items))


# Graphs holding nodes and edges already: known pairs gain keys, existing rows grow, new nodes join;
# with removed nodes the dense indices pass over tombstones and holes. 17000 items: the banded pass.
@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("removed", [[], [3, 10, 11, 40, 79], list(range(0, 80, 3))])
@pytest.mark.parametrize("seed,count,nodes", [(21, 800, 110), (43, 20000, 120)])
def test_a_batch_on_a_graph_in_use_matches_the_per_edge_path(cls, removed, seed, count, nodes):
    items = [(u, v) for u, v in pairs(seed, count, nodes) if u not in removed and v not in removed]
    G, P = base_graph(cls, removed), base_graph(cls, removed)
    G.add_edges_from(items)
    assert edge_batch_count(G) == len(items)
    for e in items:
        P.add_edges_from([e])
    assert picture(G) == picture(P)


@pytest.mark.parametrize("cls", CLASSES)
def test_attributed_batches_match_the_per_edge_path(cls):
    triples = [(u, v, {"w": i % 7}) for i, (u, v) in enumerate(pairs(31, 500, 50))]
    G, P = cls(), cls()
    G.add_edges_from(triples, c=1)
    assert edge_batch_count(G) == len(triples)
    for e in triples:
        P.add_edges_from([e], c=1)
    assert picture(G) == picture(P)
    # Integer keys given by quadruples, some named twice by the batch on existing nodes.
    quads = [(u, v, i % 4, {"q": i}) for i, (u, v) in enumerate(pairs(32, 400, 50))]
    G2, P2 = cls(), cls()
    for g in (G2, P2):
        g.add_nodes_from(range(50))
    G2.add_edges_from(quads)
    for e in quads:
        P2.add_edges_from([e])
    assert picture(G2) == picture(P2)



# Removed nodes added again: a node table that reuses freed slots then holds nodes out of slot order,
# one that keeps holes puts them behind its other nodes; either way a node's dense index is not its
# slot, and the batch must place every endpoint by its slot (new nodes join in the batch too). With
# and without edges before the batch (into an empty edge store the pairs are placed unindexed).
@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("edges", [True, False], ids=["with edges", "nodes only"])
@pytest.mark.parametrize("back", [[3], [40, 3, 11, 10], list(range(0, 80, 7)), list(range(0, 80, 2))])
@pytest.mark.parametrize("seed,count,nodes", [(51, 800, 100), (52, 20000, 90)])
def test_a_batch_after_removed_nodes_came_back_matches_the_per_edge_path(cls, edges, back, seed, count, nodes):
    def graph():
        G = base_graph(cls, back) if edges else cls()
        if not edges:
            G.add_nodes_from(range(80))
            G.remove_nodes_from(back)
        G.add_nodes_from(back[: len(back) // 2 + 1])
        return G

    G, P = graph(), graph()
    items = pairs(seed, count, nodes)
    G.add_edges_from(items)
    assert edge_batch_count(G) == len(items)
    for e in items:
        P.add_edges_from([e])
    assert picture(G) == picture(P)


def store_revision(G, hooks):
    return (hooks.multidigraph_state if G.is_directed() else hooks.multigraph_state)(G)["revision"]


# Batches below the grouped size list each key as it goes in (and take the batch back when memory
# runs out): in a row, on a graph in use, they must leave what the per-edge path leaves, and step
# the revision once per key they add, with one summary record each.
@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("seed", range(40))
def test_small_batches_in_a_row_match_the_per_edge_path(cls, seed, hooks):
    rnd = random.Random(seed)
    G, P = base_graph(cls, [5, 6]), base_graph(cls, [5, 6])
    for b in range(4):
        nodes = rnd.choice([12, 40, 90])
        items = [(u, v) for u, v in pairs(seed * 8 + b, rnd.randrange(8, 256), nodes) if u not in (5, 6) and v not in (5, 6)]
        if len(items) < 8:
            continue
        if b % 2:  # parallel edges of their own weights (item by item on a graph with edges)
            items = [(u, v, {"w": rnd.random()}) for u, v in items]
        before, rev, nodes_before = G.number_of_edges(), store_revision(G, hooks), G.number_of_nodes()
        G.drain_decision_records()
        G.add_edges_from(items)
        assert G.number_of_edges() - before == len(items)
        if b % 2 == 0:
            assert edge_batch_count(G) == len(items) and len(G.decision_records()) == 1
            if G.number_of_nodes() == nodes_before:  # (the classes step apart for new nodes)
                assert store_revision(G, hooks) - rev == len(items)
        for e in items:
            P.add_edges_from([e])
        assert picture(G) == picture(P), (seed, b)
