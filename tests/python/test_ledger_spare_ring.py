"""Conversions, copies and reversals whose new ledgers take a ring of the default size, made once
from fresh memory and once from the spare ring an ended ledger left, that ring holding the stale
records of a ledger restored from a pickle (texts of its own, keepers among them): the results are
the same graphs with the same policies, records without clocks, retired counts and capacities."""
import random

import pytest

import quorvex._qvx as q
from test_bare_conversions import _source
from test_conversion_batches import keyed_picture, picture
from test_conversion_ledger_rings import _loaded, _log, _restored

CASES = [
    ("Graph", "to_directed"),
    ("Graph", "copy"),
    ("DiGraph", "to_undirected"),
    ("DiGraph", "reverse"),
    ("MultiGraph", "to_directed"),
    ("MultiGraph", "copy"),
    ("MultiDiGraph", "to_undirected"),
    ("MultiDiGraph", "reverse"),
]


def _weighted(cls, seed):
    """A small source with weights on its edges; a multigraph's with parallel edges of different
    weights beside them."""
    G = _source(cls, seed, "bare")
    rng = random.Random(seed)
    edges = list(G.edges(keys=True)) if G.is_multigraph() else list(G.edges())
    for e in edges:
        if G.is_multigraph():
            G[e[0]][e[1]][e[2]]["w"] = rng.random()
        else:
            G[e[0]][e[1]]["w"] = rng.random()
    if G.is_multigraph():
        for e in edges[: len(edges) // 2]:
            G.add_edge(e[0], e[1], w=rng.random() + 2)
    return G


def _park_dirty_ring():
    """Leaves as the spare a ring of the default size full of stale records that own their texts."""
    D = q.MultiGraph([(0, 1), (1, 2)])
    base = _log(D)["records"]
    records = []
    for i in range(8000):
        r = dict(base[i % len(base)])
        r["operation"] = f"stale operation {i}"
        r["action"] = "full_validate" if i % 5 == 0 else "allow"
        records.append(r)
    T = _restored(D, records, 8192, 7).to_directed()
    del T


@pytest.mark.parametrize("cls, call", CASES, ids=[f"{c}.{m}" for c, m in CASES])
def test_a_dirty_spare_ring_gives_the_results_fresh_memory_gives(cls, call, hooks):
    show = keyed_picture if cls.startswith("Multi") else picture
    taken = 0
    for seed in range(40):
        rng = random.Random(seed)
        span = 3 if cls == "MultiDiGraph" else 40
        G = _loaded(_weighted(cls, seed), rng, span)
        hooks.release_spare_ledger_ring()
        fresh = getattr(G, call)()
        want = show(fresh, hooks)
        hooks.release_spare_ledger_ring()
        _park_dirty_ring()
        T = getattr(G, call)()
        # A result whose ring has the default size took the spare: none is left.
        taken += not hooks.release_spare_ledger_ring()
        assert show(T, hooks) == want, seed
        # Records after, through a retention: both sides alike.
        nodes = list(T)
        if nodes:
            edits = [(rng.choice(nodes), rng.choice(nodes), i) for i in range(300)]
            for X in (T, fresh):
                for u, v, i in edits:
                    X.add_edge(u, v, w=i)
            assert show(T, hooks) == show(fresh, hooks), seed
    hooks.release_spare_ledger_ring()
    # Conversions of sources near the default capacity take rings of the default size (a fifth of
    # the sources); copies take rings of their records' count.
    if call in ("to_directed", "to_undirected"):
        assert taken >= 5
