"""Batches of the keyed classes that run out of memory part-way, over a sweep of address-space
limits: the fresh build of (int, int, str key) items and add_weighted_edges_from on a graph without
edges. Whatever the limit, the batch's edges are wholly in (store, rows, counts, records) or wholly
out (no edge, no edge record, no edge step: the room of the records is made before the first
edge goes in), the nodes' display entries name exactly the nodes the store holds,
and the graph goes on to take the batch as a graph that never ran short. Each child sets its own address-space limit."""

import os

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

CHILD = r"""
import ctypes, resource, sys
from collections import Counter
from quorvex import _qvx
lib = ctypes.PyDLL(_qvx.__file__)
lib.qvx_test_hooks.restype = ctypes.py_object
display_entries = lib.qvx_test_hooks()["settle_display"]
extra_kib, cls_name, case = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cls = getattr(_qvx, cls_name)
multi = cls_name.startswith("Multi")

if case == "fresh keyed":  # endpoints introduce 0, 1, 2, ... in turn; two keys a pair at times
    m = 1 << 17
    items = []
    for i in range(m // 2):
        items.append((i, i + 1, "a"))
        items.append((i + 1, i // 2, "b"))
    start = cls
else:  # "weighted": many parallel edges of their own weights between a few int nodes (the cells
    # and the rows' key sets grow as the edges go in)
    n, m = 64, 1 << 17
    items = [(i % n, (i * 31 + 1 + i // n) % n, i % 7 - 2.5) for i in range(m)]
    def start():
        G = cls()
        G.add_nodes_from(range(n))
        return G

def add(G):
    if case == "fresh keyed":  # the fresh graph's own form, declining on a graph in use
        if G.try_add_fresh_int_prefix_str_keyed_edges_from_batch(items) is None:
            G.add_edges_from(items)
    else:
        (G.add_weighted_edges_from if case == "weighted" else G.add_edges_from)(items)

def picture(G):
    edges = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    return list(edges), dict(G.degree()), list(G)

G = start()
G.drain_decision_records()
edges0, nodes0, seq0 = G.number_of_edges(), G.number_of_nodes(), (G.nodes_seq, G.edges_seq)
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
records = [r["operation"] for r in G.drain_decision_records()]
try:
    walked = list(G.edges(keys=True) if multi else G.edges())
    ends = Counter()
    for e in walked:
        ends[e[0], 0] += 1
        ends[e[1], 1] += 1
    if G.is_directed():
        degrees = all(d == ends[x, 0] for x, d in G.out_degree()) and all(d == ends[x, 1] for x, d in G.in_degree())
    else:
        degrees = all(d == ends[x, 0] + ends[x, 1] for x, d in G.degree())
    # Each listed edge is found by its ends (the store holds it), and the count is the walk's.
    found = all(G.has_edge(*e) for e in walked[::97])
    # Every display entry names a node the store holds (the fresh build shows each of its nodes).
    entries = display_entries(G)
    shown = entries == G.number_of_nodes() if case == "fresh keyed" else entries <= G.number_of_nodes()
    agree = len(walked) == G.number_of_edges() and degrees and found and shown
    added = G.number_of_edges() - edges0
    R = start()
    R.drain_decision_records()
    add(R)
    kept = len(R.drain_decision_records())  # the ledger keeps this many of a whole batch's records
    edge_records = [r for r in records if "edge" in r]
    if err:  # taken back: no edge, no edge record, no edge step (the records' room is made first)
        told = added == 0 and G.edges_seq == seq0[1] and not edge_records
    else:
        told = len(records) == kept
    if err:
        add(G)
    again = picture(G) == picture(R)
    print(err, added, agree, told, again)
except BaseException as e:  # a broken invariant is no Exception
    print(err, G.number_of_edges() - edges0, type(e).__name__, "-", "-")
"""

# Limits above the child's size when the batch starts, in KiB: steps fine enough for memory to run
# out at many points of the placement.
# The weighted batch writes one record per edge as a run after its edges, whose room (the ring's
# growth, the texts of its labels past the static ones) is made before the first edge.
CASES = [
    pytest.param("MultiGraph", "fresh keyed", range(0, 40960, 2048), id="MultiGraph-fresh keyed"),
    pytest.param("MultiDiGraph", "fresh keyed", range(0, 40960, 2048), id="MultiDiGraph-fresh keyed"),
    pytest.param("MultiGraph", "weighted", range(16384, 49152, 1024), id="MultiGraph-weighted"),
    pytest.param("MultiDiGraph", "weighted", range(16384, 49152, 1024), id="MultiDiGraph-weighted"),
]


@pytest.mark.parametrize("cls, case, limits", CASES)
def test_a_batch_running_out_of_memory_leaves_edges_and_records_agreeing(cls, case, limits, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "index_batch.py"
    script.write_text(CHILD)
    runs = []
    for extra_kib in limits:
        run = run_child(script, extra_kib, cls, case, timeout=240)
        assert run.returncode == 0, run.stderr
        runs.append((extra_kib, *run.stdout.split()))
    if not any(r[1] == "MemoryError" and r[3] != "-" for r in runs):
        pytest.skip("no address-space limit stopped the batch here")
    assert [r for r in runs if r[3:] != ("True", "True", "True")] == [], [" ".join(map(str, r)) for r in runs]
