"""Additions of the four classes that run out of memory part-way, under a sweep of address-space
limits: a merge of many attributes into an edge that is there (its map grown whole, in blocks
large enough for the limit to stop). Whatever the limit,
the graph is as before the call (MemoryError) or as a graph that never ran short left it: nodes,
edges, keys, data and their orders, the rows, the counter steps, the store's revision and the
decision records; and a follow-up edit leaves both equal."""

import os

import pytest

from memory_limit_children import skip_under_sanitizer, sweep_limits

CHILD = r"""
import ctypes, sys
# Large blocks each mapped on their own and unmapped when freed: a large allocation under the
# limit then needs new room, never a block freed earlier.
ctypes.CDLL(None).mallopt(-3, 1 << 16)
sys.path.insert(0, sys.argv[4])
from quorvex import _qvx
from hooks import load_hooks
from memory_limit_children import call_under_limit, report
hooks = load_hooks()
extra_kib, cls_name, how = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cls = getattr(_qvx, cls_name)
multi = cls_name.startswith("Multi")
n = 1 << 13

words = how.split()
count = int(words[1])
# The edge's attributes before the merge, and whether the caller holds its live dict (a dict with
# room for part of the merge grows half-way through it).
held, live = (int(words[-1]), True) if "live" in how else (20, False)
holding = []

def build(edges):
    # Nodes named in three forms, an edge with `held` attributes, then edges one by one.
    G = cls()
    G.add_nodes_from((i if i % 3 else "s%d" % i, {"c": i % 5}) for i in range(n))
    name = lambda i: i if i % 3 else "s%d" % i
    G.add_edge(1, 2, **{"a%d" % i: i for i in range(held)})
    if live:
        holding.append(G.adj[1][2][0] if multi else G.adj[1][2])
    for j in range(edges):
        G.add_edge(name(j % n), name((j * 7 + 3) % n), w=j % 9 - 4.0)
    G.drain_decision_records()
    return G

def attrs(count):
    return {"b%d" % i: (i if i % 2 else "a text long enough to live apart %d" % i) for i in range(count)}

edges = 3 * n
# Into the edge 1-2 (its key 0 on a multigraph) that holds `held` attributes.
call = (lambda G, a=attrs(count): G.add_edge(1, 2, 0, **a)) if multi else (lambda G, a=attrs(count): G.add_edge(1, 2, **a))

def picture(G):
    es = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    rows = {x: list(G.successors(x) if G.is_directed() else G.neighbors(x)) for x in G}
    if G.is_directed():
        rows = (rows, {x: list(G.predecessors(x)) for x in G})
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.drain_decision_records()]
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in es], rows, G.nodes_seq, G.edges_seq,
            G.number_of_edges(), hooks["store_revision"](G), records]

def follow_up(G):
    G.add_edge("later", 5, w=2.5)
    G.remove_node(4)
    return picture(G)

R = build(edges)
before = picture(R)
before_then = follow_up(R)
R = build(edges)
call(R)
after = picture(R)
after_then = follow_up(R)
del R

G = build(edges)
err = call_under_limit(lambda: call(G), extra_kib)
report(err, lambda: picture(G), before, after, lambda: follow_up(G), before_then, after_then)
"""

# A merge of a few dozen attributes, and an add_edge that makes its ends, ask for blocks too small
# or too far apart for a limit to stop at the right place: the native tests refuse their allocations
# one by one.
# (A live dict of a few keys grows from its smallest table: its merge runs short early.)
HOWS = ["merge 4000", "merge 2600 into a live dict of 3000", "merge 2600 into a live dict of 3"]
CASES = [(c, h) for c in ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"] for h in HOWS]


@pytest.mark.parametrize("cls,how", CASES)
def test_an_addition_running_out_of_memory_leaves_the_graph_whole(cls, how, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "addition.py"
    script.write_text(CHILD)
    here = os.path.dirname(os.path.abspath(__file__))
    sweep_limits(script, list(range(0, 1024, 64)) + list(range(1024, 8192, 512)), 1024, cls, how, here,
                 what="addition")
