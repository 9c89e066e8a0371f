"""Batches and whole-graph passes large enough to run the bulk paths (index batches over 32-bit
rows, the freed-scratch release after the batch, the release when a long iteration's list goes)
give the same graph as inserting item by item, and keep doing so across removals, which leave
holes and renumber slots."""

import pickle
import random

import pytest

from quorvex import _qvx

N_NODES = 3000
N_EDGES = 70_000  # above the size from which a batch hands its scratch back


def random_pairs(seed):
    """N_EDGES distinct edges without self-loops, in random order and orientation."""
    rnd = random.Random(seed)
    chosen = {}
    for code in rnd.sample(range(N_NODES * N_NODES), 3 * N_EDGES):
        u, v = divmod(code, N_NODES)
        if u != v:
            chosen.setdefault(frozenset((u, v)), (u, v))
    pairs = list(chosen.values())[:N_EDGES]
    assert len(pairs) == N_EDGES
    return pairs


def shape(G, data):
    return list(G.nodes), list(G.edges(data=True) if data else G.edges), {n: list(G[n]) for n in G}


ITEM_KINDS = {
    "pairs": lambda pairs: pairs,
    "weighted": lambda pairs: [(u, v, {"weight": (u * 31 + v) % 97 / 7.0}) for u, v in pairs],
    "mixed attrs": lambda pairs: [(u, v, {"w": u - v, "tag": "t%d" % (u % 5)}) for u, v in pairs],
}


@pytest.fixture(params=[_qvx.Graph, _qvx.DiGraph], ids=["Graph", "DiGraph"])
def cls(request):
    return request.param


@pytest.mark.parametrize("kind", sorted(ITEM_KINDS))
@pytest.mark.parametrize("nodes_first", [False, True], ids=["fresh", "nodes first"])
def test_large_batch_matches_item_by_item(cls, kind, nodes_first):
    items = ITEM_KINDS[kind](random_pairs(11))
    data = kind != "pairs"
    batched, looped = cls(), cls()
    if nodes_first:
        batched.add_nodes_from(range(N_NODES))
        for n in range(N_NODES):
            looped.add_node(n)
    batched.add_edges_from(items)
    for item in items:
        looped.add_edge(*item[:2], **(item[2] if data else {}))
    assert shape(batched, data) == shape(looped, data)
    assert batched.number_of_edges() == N_EDGES


def test_removals_and_rebuilds_keep_large_graphs_in_step(cls):
    pairs = random_pairs(12)
    G, H = cls(), cls()
    G.add_edges_from(pairs)
    for u, v in pairs:
        H.add_edge(u, v)
    rnd = random.Random(5)
    gone = rnd.sample(range(N_NODES), 400)
    G.remove_nodes_from(gone)
    H.remove_nodes_from(gone)
    assert shape(G, False) == shape(H, False)
    # Adding after the holes renumbers the slots; a second large batch goes over the compacted rows.
    more = [(u + N_NODES, v) for u, v in random_pairs(13)]
    G.add_edges_from(more)
    for u, v in more:
        H.add_edge(u, v)
    assert shape(G, False) == shape(H, False)
    assert shape(pickle.loads(pickle.dumps(G)), False) == shape(H, False)


def test_abandoned_and_finished_long_iterations_leave_the_graph_whole(cls):
    G = cls()
    G.add_edges_from([(u, v, {"weight": 1.5}) for u, v in random_pairs(14)])
    it = iter(G.edges)
    first = [next(it) for _ in range(10)]
    del it  # the list behind it goes before it was read to the end
    assert list(G.edges)[:10] == first
    for u, v, d in G.edges(data=True):
        d["weight"] += 1.0
    assert {d["weight"] for _, _, d in G.edges(data=True)} == {2.5}
    assert sum(w for _, _, w in G.edges(data="weight")) == pytest.approx(2.5 * N_EDGES)
