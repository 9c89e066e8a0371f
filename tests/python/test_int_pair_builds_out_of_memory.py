"""A Graph or DiGraph built from a list of int pairs (nodes numbered by first appearance), the pairs
all distinct or with one repeat at the end, runs out of memory part-way, over a sweep of
address-space limits. Whatever the limit, the graph stays whole: the edges it lists are found by
their ends and make its degrees and its count, its nodes and their display entries agree, it holds
either every edge of the batch or none, and the same batch given again leaves it as a graph that never
ran short (nodes, edges and their orders). Each child sets its own address-space limit."""

import pytest

from memory_limit_children import skip_under_sanitizer, sweep_runs

CHILD = r"""
import ctypes, random, sys
from quorvex import _qvx
from memory_limit_children import call_under_limit, report_rebuild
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
err = call_under_limit(lambda: G.add_edges_from(items), extra_kib)
report_rebuild(G, cls, items, err, picture, display_entries)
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
    runs = sweep_runs(script, LIMITS, cls, tail)
    assert [r for r in runs if r[2:] != ("True", "True", "True")] == [], [" ".join(map(str, r)) for r in runs]
