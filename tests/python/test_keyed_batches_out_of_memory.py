"""Keyed edge batches that run out of memory part-way, for both multigraph classes: whatever the limit,
every edge is wholly in (store, rows, count) or wholly out, the walks agree, and the graph goes on to
take the same batch as a graph that never ran short. Each child sets its own address-space limit."""

import pytest

from memory_limit_children import skip_under_sanitizer, sweep_runs

BATCH_OUT_OF_MEMORY = r"""
import sys
from quorvex import _qvx
from hooks import load_hooks
from memory_limit_children import call_under_limit, edges_agree
hooks = load_hooks()
extra_mib, cls, mode = int(sys.argv[1]), getattr(_qvx, sys.argv[2]), sys.argv[3]
n = 100000

def state(G):
    return (hooks["multidigraph_state"] if G.is_directed() else hooks["multigraph_state"])(G)

def start():
    G = cls()
    if mode not in ("new nodes", "fresh data"):
        G.add_nodes_from(range(n))
    if mode == "edges in use":  # the probing or banded placement, known pairs gaining keys
        G.add_edges_from([(i, (i + 3) % n) for i in range(n)] + [(i, (i * 7 + 1) % n) for i in range(0, n, 3)])
    return G

if mode.endswith("data"):  # parallel edges of their own weights (a fresh graph is built by index)
    items = [(i % n, (i * 7 + 1 + i // n) % n, {"w": i % 5 - 1.5}) for i in range(500000)]
else:
    items = [(i % n, (i * 7 + 1 + i // n) % n) for i in range(600000)]

def picture(G):
    return list(G.edges(keys=True, data=True)), dict(G.degree()), list(G)

G = start()
G.drain_decision_records()
edges0, nodes0, seq0 = G.number_of_edges(), G.number_of_nodes(), (G.nodes_seq, G.edges_seq)
rev0 = state(G)["revision"]
err = call_under_limit(lambda: G.add_edges_from(items), extra_mib << 10)
records = [r["operation"] for r in G.drain_decision_records()]
try:
    st = state(G)
    walked = list(G.edges(keys=True))
    # The store's pairs and keys, the rows' walk and the counts name the same edges.
    ends_of = (lambda u, v: (u, v)) if G.is_directed() else (lambda u, v: tuple(sorted((u, v))))
    stored = sorted((*ends_of(u, v), k) for u, v, keys in st["store_pairs"] for k in keys)
    listed = sorted((*ends_of(str(u), str(v)), k) for u, v, k in walked)
    agree = stored == listed and edges_agree(G)
    added = G.number_of_edges() - edges0
    made = G.number_of_nodes() - nodes0
    # Wholly in (one record), or wholly out (no edge, no record, no edge step); nodes made stay and count.
    steps = (st["revision"] - rev0, G.nodes_seq - seq0[0], G.edges_seq - seq0[1])
    counted = added == 0 and steps[2] == 0 and records == [] and (made == 0) == (steps[1] == 0) if err else added == len(items) and len(records) == 1
    if mode != "new nodes":  # there the classes step the revision for new nodes apart
        counted = counted and steps[0] == made + added
    # Taken back, the graph then takes the same batch as one that never ran short, orders and all.
    G.add_edges_from(items)
    R = start()
    R.add_edges_from(items)
    if not err:
        R.add_edges_from(items)
    again = picture(G) == picture(R)
    print(err, added, made, agree, counted, again)
except BaseException as e:  # a broken invariant is no Exception
    print(err, G.number_of_edges() - edges0, "-", type(e).__name__, "-", "-")
"""

SWEEPS = {
    "nodes only": (40, 55, 62, 65, 68, 70, 75),
    "new nodes": (45, 50, 55, 58, 60, 62, 65, 70),
    "edges in use": (50, 60, 70, 80),
    "data": (50, 60, 70, 80, 90),
    "fresh data": (50, 60, 70, 80, 90),
}


@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("mode", list(SWEEPS))
def test_a_keyed_batch_running_out_of_memory_leaves_every_edge_wholly_in_or_out(cls, mode, tmp_path):
    # The large batch fills the edge store before the rows: memory running out while the rows grow
    # left every edge stored and counted and some rows without them (the edge walk then failed as a
    # broken invariant). Its nodes may stay; its edges go in whole or not at all.
    skip_under_sanitizer()
    script = tmp_path / "keyed_batch.py"
    script.write_text(BATCH_OUT_OF_MEMORY)
    runs = sweep_runs(script, SWEEPS[mode], cls, mode, stopped=lambda r: r[1] == "MemoryError" and r[2] != "-")
    assert [r for r in runs if r[4:] != ("True", "True", "True")] == [], [" ".join(map(str, r)) for r in runs]


SMALL_BATCHES_INTO_A_STAR = r"""
import sys
from quorvex import _qvx
from memory_limit_children import call_under_limit
n = 1 << 20
G = getattr(_qvx, sys.argv[2])()
G.add_nodes_from(range(n + 1))
add = G.add_edges_from
done = 0

def batches():
    global done
    for i in range(1, n + 1, 100):
        add([(0, j) for j in range(i, min(i + 100, n + 1))])
        done = min(i + 99, n)

err = call_under_limit(batches, int(sys.argv[1]) << 10)
try:
    stored = sorted(v for _, v, _ in G.edges(keys=True))
    whole = stored == list(range(1, done + 1)) == sorted(G.adj[0]) and G.number_of_edges() == done
    if G.is_directed():
        whole = whole and sum(d for _, d in G.in_degree()) == done
    print(err, G.number_of_edges(), whole)
except BaseException as e:  # a broken invariant is no Exception
    print(err, G.number_of_edges(), type(e).__name__)
"""


@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
def test_small_batches_running_out_of_memory_take_back_their_own_edges(cls, tmp_path):
    # Batches below the grouped size list each key as it goes in: memory running out as the
    # centre's row grows must take back the whole batch, the batches before it staying whole.
    skip_under_sanitizer()
    script = tmp_path / "star_batches.py"
    script.write_text(SMALL_BATCHES_INTO_A_STAR)
    # (A limit that never stops them runs every batch, each staging the whole node list: left out.)
    runs = sweep_runs(script, (30, 50), cls, what="batches")
    assert [r for r in runs if r[3] != "True"] == [], runs
