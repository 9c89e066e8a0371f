"""Large integer batches (tens of thousands of items, so that the edge index is built for the whole
batch at once) with repeated and reversed pairs, over empty graphs and graphs that already hold
edges: the graph must be the one the same items leave when given in small batches, which insert
edge by edge (nodes, display objects, edge order and orientation, rows, merged data), and the
batch's summary record must count the edges it made."""

import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]
M = 40_000
SMALL = 2_000  # well below the size from which a batch indexes its keys at once


def pairs(seed, n, m):
    rnd = random.Random(seed)
    return [(rnd.randrange(n), rnd.randrange(n)) for _ in range(m)]


def weighted(ps, seed):
    rnd = random.Random(seed)
    return [(u, v, {"weight": rnd.randrange(5)}) for u, v in ps]


# n nodes for M pairs: n = 300 repeats most pairs, 2_000 a good share, 10**5 only a few.
CASES = {
    "few repeats": lambda: pairs(1, 100_000, M),
    "many repeats": lambda: pairs(2, 2_000, M),
    "mostly repeats": lambda: pairs(3, 300, M),
    "weighted, repeats overwrite": lambda: weighted(pairs(4, 2_000, M), 5),
    "wide ints": lambda: [(u * 7919 - 10**12, v * 104729) for u, v in pairs(6, 5_000, M)],
}


def in_small_batches(G, items):
    for i in range(0, len(items), SMALL):
        G.add_edges_from(items[i : i + SMALL])


def without_log(p):
    p = dict(p)
    p.pop("records")
    p.pop("counters")
    return p


def last_batch_count(G):
    ev = {e["signal"]: e["observed_value"] for e in G.decision_records()[-1]["evidence"]}
    return int(ev["batch_edge_count"])


def add_nodes_first(G, start):
    # Nodes 0 ... n-1 before the batch: lazy ints, ints with display entries, or one node shown as
    # another object (False for 0), which a batch by node index must leave to the general path.
    if start == "range nodes first":
        G.add_nodes_from(range(100_000))
    elif start == "listed nodes first":
        G.add_nodes_from(list(range(100_000)))
    elif start == "False shown first":
        G.add_node(False)
        G.add_nodes_from(list(range(1, 100_000)))


@pytest.mark.parametrize("cls", CLASSES, ids=["Graph", "DiGraph"])
@pytest.mark.parametrize("case", list(CASES))
@pytest.mark.parametrize("start", ["new graph", "constructor", "range nodes first", "edges held"])
def test_large_batch_matches_small_batches(cls, case, start):
    check_large_batch(cls, CASES[case](), start)


# Nodes 0 ... n-1 given as a list (each int with its display entry), and the same with node 0 shown
# as False: one case of pairs is enough, the batch reads the nodes, not the pairs, differently.
@pytest.mark.parametrize("cls", CLASSES, ids=["Graph", "DiGraph"])
@pytest.mark.parametrize("start", ["listed nodes first", "False shown first"])
def test_large_batch_over_listed_nodes_matches_small_batches(cls, start):
    check_large_batch(cls, CASES["many repeats"](), start)


def check_large_batch(cls, items, start):
    held = pairs(9, 3_000, 25_000) if start == "edges held" else []
    ref = cls()
    add_nodes_first(ref, start)
    in_small_batches(ref, held)
    in_small_batches(ref, items)

    if start == "constructor":
        G = cls(items)
    else:
        G = cls()
        add_nodes_first(G, start)
        G.add_edges_from(held)
        before = G.number_of_edges()
        G.add_edges_from(items)
        if G.decision_records()[-1]["operation"] == "extend_edges_unrecorded":
            assert last_batch_count(G) == G.number_of_edges() - before
    assert without_log(picture(G)) == without_log(picture(ref))
    assert G.number_of_edges() == ref.number_of_edges()


@pytest.mark.parametrize("cls", CLASSES, ids=["Graph", "DiGraph"])
def test_repeats_of_held_edges_keep_their_place(cls):
    held = pairs(11, 500, 20_000)
    G = cls(held)
    order = list(G.edges)
    # The batch meets every held edge again (reversed too, for the Graph), then adds new ones.
    again = [(v, u) for u, v in held] if cls is _qvx.Graph else list(held)
    fresh = [(u + 1_000, v + 1_000) for u, v in pairs(12, 500, 20_000)]
    G.add_edges_from(again + fresh)
    ref = cls(held)
    in_small_batches(ref, again + fresh)
    assert list(G.edges)[: len(order)] == order
    assert without_log(picture(G)) == without_log(picture(ref))
