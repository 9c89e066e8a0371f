"""A Graph or DiGraph built from a list of int pairs (nodes numbered by first appearance), the pairs
all distinct or with one repeat at the end, runs out of memory part-way, over a sweep of
address-space limits. Whatever the limit, the graph stays whole: the edges it lists are found by
their ends and make its degrees and its count, its nodes and their display entries agree, it holds
either every edge of the batch or none, and the same batch given again leaves it as a graph that never
ran short (nodes, edges and their orders). Each child sets its own address-space limit."""

import pytest

from memory_limit_children import run_child, skip_under_sanitizer

CHILD = r"""
import ctypes, random, resource, sys
from collections import Counter
from quorvex import _qvx
lib = ctypes.PyDLL(_qvx.__file__)
lib.qvx_test_hooks.restype = ctypes.py_object
display_entries = lib.qvx_test_hooks()["settle_display"]
extra_kib, cls_name, tail = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cls = getattr(_qvx, cls_name)
rnd = random.Random(5)
n, m = 3000, 1 << 16
seen, items = set(), []
while len(items) < m:
    u = rnd.randrange(n)
    v = u if rnd.random() < 0.03 else rnd.randrange(n)
    if (u, v) in seen or (v, u) in seen:
        continue
    seen.add((u, v))
    items.append((u, v))
if tail == "repeat":
    items.append(items[len(items) // 2][::-1])

def picture(G):
    return list(G.nodes()), list(G.edges()), dict(G.degree())

G = cls()
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (extra_kib << 10), hard))
try:
    G.add_edges_from(items)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
try:
    walked = list(G.edges())
    ends = Counter()
    for u, v in walked:
        ends[u, 0] += 1
        ends[v, 1] += 1
    if G.is_directed():
        degrees = all(d == ends[x, 0] for x, d in G.out_degree()) and all(d == ends[x, 1] for x, d in G.in_degree())
    else:
        degrees = all(d == ends[x, 0] + ends[x, 1] for x, d in G.degree())
    found = all(G.has_edge(u, v) for u, v in walked[::31])
    shown = display_entries(G) <= G.number_of_nodes() and all(x in G for x in list(G)[::37])
    agree = len(walked) == G.number_of_edges() and degrees and found and shown
    R = cls()
    R.add_edges_from(items)
    whole = G.number_of_edges() in (0, R.number_of_edges())
    if err:
        G.add_edges_from(items)
    again = picture(G) == picture(R)
    print(err, agree, whole, again)
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__, "-", "-")
"""

# Limits above the child's size when the batch starts, in KiB: fine steps over the staging of the
# items, the nodes, then the rows and entries of the edges.
LIMITS = range(0, 8192, 256)


@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
@pytest.mark.parametrize("tail", ["distinct", "repeat"])
def test_an_int_pair_build_running_out_of_memory_leaves_the_graph_whole(cls, tail, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "int_pair_build.py"
    script.write_text(CHILD)
    runs = []
    for extra_kib in LIMITS:
        run = run_child(script, extra_kib, cls, tail, timeout=240)
        assert run.returncode == 0, run.stderr
        runs.append((extra_kib, *run.stdout.split()))
    if not any(r[1] == "MemoryError" for r in runs):
        pytest.skip("no address-space limit stopped the batch here")
    assert [r for r in runs if r[2:] != ("True", "True", "True")] == [], [" ".join(map(str, r)) for r in runs]
