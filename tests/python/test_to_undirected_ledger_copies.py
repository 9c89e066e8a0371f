"""DiGraph.to_undirected of sources whose ledger the conversion's records take past its capacity:
the copy leaves out the source's records that retention then drops, and must end with the ledger
that adding each node and each arc in turn leaves (retired count, capacity, the records kept by
retention in their places), in every mode, with reciprocal arcs of different data, self-loops,
holes, mixed node kinds, dicts handed out and written. Held to the item-by-item conversion."""
import json
import random

import pytest

import quorvex._qvx as q
from test_bare_conversions import _source
from test_conversion_batches import picture

TWISTS = ["bare", "one_weighted", "emptied_dict"]


def _ledger(G):
    return json.loads(G.__getstate__()["runtime_policy"])["decision_log"]


def _restored(G, records, capacity):
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    policy["decision_log"]["records"] = records
    policy["decision_log"]["retained_capacity"] = capacity
    state["runtime_policy"] = json.dumps(policy)
    H = q.DiGraph()
    H.__setstate__(state)
    return H


def _near_capacity(G, rng, full=False):
    """G restored with a ledger a few records short of its capacity: copies of its own records, some
    of them made `full_validate` or `fail_closed` (kept by retention wherever they are). `full` fills
    the default capacity; otherwise the capacity is made small, so that small graphs cross it."""
    base = _ledger(G)["records"]
    count = 8192 - rng.randrange(20, 300) if full else rng.randrange(0, 60)
    records = [dict(base[i % len(base)]) for i in range(count)]
    for i in rng.sample(range(count), min(count, rng.randrange(0, 7))):
        records[i]["action"] = rng.choice(["full_validate", "fail_closed"])
    if full:
        return _restored(G, records, 8192)
    # The restore adds records of its own: the capacity is set just past them.
    made = len(_ledger(_restored(G, records, 1 << 30))["records"])
    return _restored(G, records, made + rng.randrange(0, 40))


def _in_mode(mode, make):
    prev = q.get_compatibility_mode()
    q.set_compatibility_mode(mode)
    try:
        return make()
    finally:
        q.set_compatibility_mode(prev)


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("twist", TWISTS)
def test_to_undirected_past_the_capacity_matches_per_item(mode, twist, hooks):
    crossed = 0
    for seed in range(150):
        rng = random.Random(seed)
        G = _in_mode(mode, lambda: _near_capacity(_source("DiGraph", seed, twist), rng, full=seed % 25 == 0))
        before = picture(G, hooks)
        T = G.to_undirected()
        item = hooks.per_item_conversion(G, "DiGraph.to_undirected")
        got = picture(T, hooks)
        assert got == picture(item, hooks), (seed, mode, twist)
        log = got["policy"]["decision_log"]
        crossed += log["retired_records"] > before["policy"]["decision_log"]["retired_records"]
        assert picture(G, hooks) == before, seed
        # Later edits: each result takes them as the other does, and the source sees none.
        nodes = list(T)
        if nodes:
            u, v = rng.choice(nodes), rng.choice(nodes)
            for X in (T, item):
                X.add_edge(u, v, w=seed)
                X.add_node(("late", seed))
                if X.number_of_edges() > 1:
                    a, b = next(iter(X.edges()))
                    X[a][b]["mark"] = 1
            assert picture(T, hooks) == picture(item, hooks), seed
        assert picture(G, hooks) == before, seed
    # Most sources take the conversion's records past the capacity (the case the copy shortens).
    assert crossed > 100
