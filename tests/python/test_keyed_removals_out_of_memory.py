"""Keyed removals that run out of memory part-way, for both multigraph classes: a pair holding many
parallel edges keyed 0, 1, ..., n-1 (its rows keep them as a run, which takes the list form when a
middle key goes) loses a middle key under a sweep of address-space limits. Whatever the limit, the
graph is as before the removal (MemoryError) or as a graph that never ran short left it: edges,
keys, rows, counts and the revision. Each child sets its own address-space limit."""

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

CHILD = r"""
import ctypes, resource, sys
# Large blocks each mapped on their own and unmapped when freed (glibc's M_MMAP_THRESHOLD held
# fixed): a large allocation under the limit then needs new room, never a block freed earlier.
ctypes.CDLL(None).mallopt(-3, 1 << 16)
sys.path.insert(0, sys.argv[4])
from quorvex import _qvx
from hooks import load_hooks
hooks = load_hooks()
extra_kib, cls, how = int(sys.argv[1]), getattr(_qvx, sys.argv[2]), sys.argv[3]
n = 1 << 17
ends = (0, 0) if "loop" in how else (0, 1)

def start():
    G = cls()
    G.add_edges_from([ends] * n + [(1, 2), (2, 0)])
    return G

def remove(G):
    k = n // 2  # a middle key of the run
    if how.startswith("remove_edges_from"):
        G.remove_edges_from([(*ends, k)])
    else:
        G.remove_edge(*ends, k)

def state(G):
    s = (hooks["multidigraph_state"] if G.is_directed() else hooks["multigraph_state"])(G)
    u, v = ends
    # The rows' view of the pair, both ways, against the store's keys and the counts.
    rows = (list(G.adj[u][v]), list(G.adj[v][u]) if not G.is_directed() else list(G.pred[v][u]))
    stored = sorted(k for a, b, keys in s["store_pairs"] if (a, b) in (("0", "1"), ("1", "0"), ("0", "0"))
                    for k in keys)
    return rows, stored, G.number_of_edges(), dict(G.degree()), s["revision"], G.edges_seq

G = start()
before = state(G)
if how.startswith("remove_edges_from"):  # its edges_seq moves once more at the end whatever happens
    before = before[:-1] + (before[-1] + 1,)
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (extra_kib << 10), hard))
try:
    remove(G)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
try:
    got = state(G)
    R = start()
    remove(R)
    after = state(R)
    print(err, "after" if got == after else "before" if got == before else "neither")
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__)
"""

HOWS = ["remove_edge", "remove_edges_from", "remove_edge loop"]


@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
@pytest.mark.parametrize("how", HOWS)
def test_removing_a_middle_key_of_a_run_running_out_of_memory_leaves_the_edge_whole(cls, how, tmp_path):
    # The run becomes a list of n keys (1 MiB) when its middle key goes: that allocation came after
    # the pair's cell had lost the key, so memory running out left the rows listing an edge the
    # store and the count no longer held.
    import os

    skip_under_sanitizer()
    script = tmp_path / "keyed_removal.py"
    script.write_text(CHILD)
    here = os.path.dirname(os.path.abspath(__file__))
    runs = []
    for extra_kib in range(0, 4608, 512):
        run = run_child(script, extra_kib, cls, how, here, timeout=120)
        assert run.returncode == 0, run.stderr
        runs.append((extra_kib, *run.stdout.split()))
    if not any(r[1] == "MemoryError" for r in runs):
        pytest.skip("no address-space limit stopped the removal here")
    bad = [r for r in runs if r[2] != ("before" if r[1] == "MemoryError" else "after")]
    assert bad == [], [" ".join(map(str, r)) for r in runs]
