"""MultiGraph.to_directed of sources whose ledger the copy's records take past its capacity: the
copy leaves out the source's records that retention then drops, and must end with the ledger that
adding each node and each arc in turn leaves (retired count, capacity, the records retention keeps
in their places), in strict and hardened mode, on multigraphs with parallel edges of different
weights, mixed keys, self-loops, holes, node dicts handed out and written, now and then edge dicts
too (those take the replay of kept edges, with the plain copy of the ledger). Held to the
item-by-item conversion, then edits on both sides. A copy that runs out of memory part-way leaves
no part of itself behind and the source as it was."""
import json
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture
from test_multigraph_to_directed_shared_maps import _arc_edits, _seeded_multigraph


def _ledger(G):
    return json.loads(G.__getstate__()["runtime_policy"])["decision_log"]


def _restored(G, records, capacity):
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    policy["decision_log"]["records"] = records
    policy["decision_log"]["retained_capacity"] = capacity
    state["runtime_policy"] = json.dumps(policy)
    H = q.MultiGraph()
    H.__setstate__(state)
    return H


def _near_capacity(G, rng, full):
    """G restored with a ledger some records short of its capacity: copies of its own records, a few
    made `full_validate` or `fail_closed` (kept by retention wherever they are). `full` fills the
    default capacity; otherwise the capacity is made small, so that small graphs cross it."""
    base = _ledger(G)["records"] or [{"operation": "add_node", "action": "allow", "mode": "strict",
                                      "incompatibility_probability": 0.0, "rationale": "", "evidence": [],
                                      "ts_unix_ms": 0}]
    count = 8192 - rng.randrange(20, 300) if full else rng.randrange(0, 60)
    records = [dict(base[i % len(base)]) for i in range(count)]
    for i in rng.sample(range(count), min(count, rng.randrange(0, 7))):
        records[i]["action"] = rng.choice(["full_validate", "fail_closed"])
    if full:
        return _restored(G, records, 8192)
    made = len(_ledger(_restored(G, records, 1 << 30))["records"])  # the restore adds records of its own
    return _restored(G, records, made + rng.randrange(0, 40))


def _in_mode(mode, make):
    prev = q.get_compatibility_mode()
    q.set_compatibility_mode(mode)
    try:
        return make()
    finally:
        q.set_compatibility_mode(prev)


def _source(seed, mode):
    rng = random.Random(seed)
    edge_dicts = seed % 5 == 4

    def make():
        M = _near_capacity(_seeded_multigraph(rng, False), rng, full=seed % 25 == 0)
        # Dicts handed out and written after the restore (a restore hands none out).
        nodes = list(M)
        for n in rng.sample(nodes, min(3, len(nodes))):
            M.nodes[n]["seen"] = seed
        if edge_dicts:
            for u, v, k, d in list(M.edges(keys=True, data=True))[::3]:
                d["live"] = seed
        return M

    return _in_mode(mode, make), edge_dicts


@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_to_directed_past_the_capacity_matches_per_item(mode, hooks):
    crossed = walked = 0
    for seed in range(150):
        M, edge_dicts = _source(seed, mode)
        # A picture hands out the edge dicts: the source is pictured after the copy, beside a twin.
        walked += hooks.multigraph_state(M)["edge_py_attrs"] == 0
        retired = _ledger(M)["retired_records"]
        D = M.to_directed()
        item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
        got = keyed_picture(D, hooks)
        assert got == keyed_picture(item, hooks), (seed, mode)
        crossed += got["policy"]["decision_log"]["retired_records"] > retired
        twin = _source(seed, mode)[0]
        assert keyed_picture(M, hooks) == keyed_picture(twin, hooks), seed
        # Later edits: each copy takes them as the other does, and the source sees none.
        rng = random.Random(seed)
        _arc_edits(D, random.Random(seed), True)
        _arc_edits(item, random.Random(seed), True)
        nodes = list(D)
        if nodes:
            u, v = rng.choice(nodes), rng.choice(nodes)
            for X in (D, item):
                X.add_edge(u, v, w=seed)
                X.add_node(("late", seed))
        assert keyed_picture(D, hooks) == keyed_picture(item, hooks), seed
        assert keyed_picture(M, hooks) == keyed_picture(twin, hooks), seed
    # Most sources take the copy's records past the capacity (the case the copy shortens).
    assert crossed > 110 and walked > 110


OOM_CHILD = r"""
import json, random, sys
import quorvex._qvx as q
from memory_limit_children import call_under_limit
extra_kib, seed = int(sys.argv[1]), int(sys.argv[2])

def build():
    rng = random.Random(seed)
    M = q.MultiGraph()
    M.add_nodes_from(range(500))
    for _ in range(2000):
        u, v = rng.randrange(500), rng.randrange(500)
        for _ in range(rng.choice([1, 1, 2, 5])):
            M.add_edge(u, v, key=rng.choice([None] * 6 + ["k", 9]), w=rng.random())
    M.add_edge(3, 3, w=0.5)
    # A ledger near its capacity, a few of its records kept by retention wherever they are.
    state = M.__getstate__()
    policy = json.loads(state["runtime_policy"])
    base = policy["decision_log"]["records"]
    records = [dict(base[i % len(base)]) for i in range(8100)]
    for i in rng.sample(range(8100), 5):
        records[i]["action"] = "full_validate"
    policy["decision_log"]["records"] = records
    state["runtime_policy"] = json.dumps(policy)
    H = q.MultiGraph()
    H.__setstate__(state)
    return H

def picture(G):
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.decision_records()]
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in G.edges(keys=True, data=True)],
            G.nodes_seq, G.edges_seq, records]

M = build()
before = picture(M)
kept = []  # the result stays alive: nothing it holds is freed for a later call to live on
err = call_under_limit(lambda: kept.append(M.to_directed()), extra_kib)
try:
    ok = picture(M) == before and len(kept) == (0 if err else 1)
    want = build().to_directed()
    if not err:
        ok = ok and picture(kept[0]) == picture(want)
    M.add_edge(0, 1, key=0, w=-1.0)
    again = M.to_directed()
    W = build()
    W.add_edge(0, 1, key=0, w=-1.0)
    ok = ok and picture(again) == picture(W.to_directed()) and picture(M) == picture(W)
    print(err, ok)
except BaseException as e:
    print(err, type(e).__name__)
"""


def test_a_copy_past_the_capacity_that_runs_out_of_memory_leaves_no_part(tmp_path):
    from memory_limit_children import skip_under_sanitizer, sweep_runs

    skip_under_sanitizer()
    script = tmp_path / "to_directed_ledger_oom.py"
    script.write_text(OOM_CHILD)
    runs = sweep_runs(script, range(0, 4096, 256), 1, timeout=120, what="copy")
    assert [r for r in runs if r[2] != "True"] == [], [" ".join(map(str, r)) for r in runs]
