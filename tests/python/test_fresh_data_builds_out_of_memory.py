"""A Graph or DiGraph that takes (int, int, dict) triples as its first batch (the fresh build: nodes
numbered by first appearance, repeated pairs merged, self-loops) runs out of memory part-way, over a
sweep of address-space limits. Whatever the limit, the graph stays whole: the edges it lists are
found by their ends and make its degrees and its count, its nodes and their display entries agree,
it holds either every edge of the batch or none, and the same batch given again leaves it as a graph
that never ran short (nodes, edges, data and their orders). Each child sets its own address-space
limit."""

import pytest

from memory_limit_children import skip_under_sanitizer, sweep_runs

CHILD = r"""
import ctypes, random, sys
from quorvex import _qvx
from memory_limit_children import call_under_limit, report_rebuild
lib = ctypes.PyDLL(_qvx.__file__)
lib.qvx_test_hooks.restype = ctypes.py_object
display_entries = lib.qvx_test_hooks()["settle_display"]
extra_kib, cls_name, keys = int(sys.argv[1]), sys.argv[2], sys.argv[3]
# Short names live inline in each entry; long ones are texts of their own that every map copies.
wk, ck = ("w", "c") if keys == "short" else ("a weight name past the inline room", "a colour name past it too")
cls = getattr(_qvx, cls_name)
rnd = random.Random(3)
n, m = 3000, 1 << 16
items = []
for i in range(m):
    u = rnd.randrange(n)
    v = u if i % 17 == 0 else rnd.randrange(n)
    if i % 9 == 0 and items:  # a repeat of an earlier pair with other data
        u, v = items[rnd.randrange(len(items))][:2]
    items.append((u, v, {wk: i * 0.5, ck: i % 5} if i % 4 else {}))

def picture(G):
    return list(G.nodes(data=True)), [(u, v, dict(d)) for u, v, d in G.edges(data=True)], dict(G.degree())

G = cls()
err = call_under_limit(lambda: G.add_edges_from(items), extra_kib)
report_rebuild(G, cls, items, err, picture, display_entries)
"""

# Limits above the child's size when the batch starts, in KiB: fine steps over the staging of the
# items, the nodes, then the rows and entries of the edges.
LIMITS = range(0, 24576, 768)


@pytest.mark.parametrize("keys", ["short", "long"])
@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
def test_a_fresh_data_build_running_out_of_memory_leaves_the_graph_whole(cls, keys, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "fresh_data_build.py"
    script.write_text(CHILD)
    runs = sweep_runs(script, LIMITS, cls, keys)
    assert [r for r in runs if r[2:] != ("True", "True", "True")] == [], [" ".join(map(str, r)) for r in runs]
