"""Bulk paths of the four classes whose decision record needs memory after their edges went in: a
graph whose ledger ring is full (its next record grows the ring by a large block) takes a small
batch under a sweep of address-space limits. Whatever the limit, the graph is either as before the
batch or as a graph that never ran short left it: nodes, edges, keys, data and their orders, the
counter steps and the decision records (kinds, actions and evidence; clocks aside). The edges and
their records always agree. Each child sets its own address-space limit."""

import os

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

CHILD = r"""
import resource, sys
from quorvex import _qvx
extra_kib, cls_name, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cls = getattr(_qvx, cls_name)
multi = cls_name.startswith("Multi")
RING = 4096  # records that fill the ledger's ring exactly (it doubles from 16 slots)
n = 64

def start():
    G = cls()
    G.drain_decision_records()
    for i in range(RING):  # one add_node record each
        G.add_node(i)
    return G

items = {
    "pairs": [(i % n, (i * 7 + 1) % n) for i in range(40)],
    "string pairs": [(f"s{i % 9}", f"t{i % 5}") for i in range(40)],
    "data": [(i % n, (i * 5 + 2) % n, {"w": i % 3 - 0.5}) for i in range(40)],
    "weighted": [(i % n, (i * 3 + 1) % n, i % 7 - 2.5) for i in range(40)],
    "keyed": [(i % n, (i * 11 + 3) % n, i % 4) for i in range(40)],
    "string weighted": [(f"s{i % 9}", f"t{i % 5}", i % 7 - 2.5) for i in range(40)],
    "nodes": [f"x{i}" for i in range(40)],
    "range nodes": range(100),  # the decimal names, some of them present
    "node data": [(f"x{i % 30}", {"c": i % 3}) for i in range(40)],
    "update": [(i % n, f"t{i % 5}", {"w": i % 3}) for i in range(40)],
}[path]

def add(G):
    if path.endswith("weighted"):
        G.add_weighted_edges_from(items)
    elif "node" in path:
        G.add_nodes_from(items)
    elif path == "update":
        G.update(edges=items, nodes=[f"y{i}" for i in range(20)])
    else:
        G.add_edges_from(items)

def picture(G):
    edges = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.drain_decision_records()]
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in edges], dict(G.degree()),
            G.nodes_seq, G.edges_seq, G.number_of_edges(), records]

G = start()
before = picture(start())  # an equal graph's, so the graph itself keeps its full ring
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (extra_kib << 10), hard))
try:
    add(G)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
try:
    got = picture(G)
    R = start()
    add(R)
    after = picture(R)
    state = "after" if got == after else "before" if got == before else "neither"
    # The walks and the counts agree with each other whatever the state.
    walked = list(G.edges(keys=True) if multi else G.edges())
    agree = len(walked) == G.number_of_edges() and all(G.has_edge(*e) for e in walked)
    print(err, state, agree)
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__, "-")
"""

# The batches that go in item by item make each item's record room before the item goes in: the
# first item's record grows the full ring, so memory running out there leaves the graph as before.
PATHS = ["pairs", "string pairs", "data", "weighted", "string weighted", "nodes", "range nodes", "node data", "update"]
CASES = [(c, p) for c in ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"] for p in PATHS]
CASES += [("MultiGraph", "keyed"), ("MultiDiGraph", "keyed")]
# Limits above the child's size when the batch starts, in KiB: the ring's growth takes some 2 MiB,
# the batch's own room far less.
LIMITS = list(range(0, 3072, 128))


@pytest.mark.parametrize("cls, path", CASES)
def test_a_batch_whose_record_runs_out_of_memory_is_wholly_in_or_out(cls, path, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "batch_records.py"
    script.write_text(CHILD)
    runs = []
    for extra_kib in LIMITS:
        run = run_child(script, extra_kib, cls, path, timeout=120)
        assert run.returncode == 0, run.stderr
        runs.append((extra_kib, *run.stdout.split()))
    if not any(r[1] == "MemoryError" for r in runs):
        pytest.skip("no address-space limit stopped the batch here")
    # A batch stopped by memory leaves the graph as before; one that ran leaves it as after.
    bad = [r for r in runs if r[3] != "True" or r[2] != ("before" if r[1] == "MemoryError" else "after")]
    assert bad == [], [" ".join(map(str, r)) for r in runs]
