"""Removals of the four classes that run out of memory part-way, under a sweep of address-space
limits. The graphs carry what the Python side mirrors (string keys shown as given, attribute dicts
and key dicts held by the caller, node attributes), holes in the node table (a MultiDiGraph
compacts its table when the next removal leaves more holes than nodes), and, when `shared`, a copy
that shares the edge entries (the first change copies them). Whatever the limit, the graph is as
before the removal (MemoryError) or as a graph that never ran short left it: nodes, edges, keys,
data and their orders, the rows both ways, the counter steps, the store's revision and the decision
records; the dicts the caller holds still write through, and a follow-up edit leaves both equal."""

import os

import pytest

from memory_limit_children import skip_under_sanitizer, sweep_limits

CHILD = r"""
import ctypes, sys
# Large blocks each mapped on their own and unmapped when freed (glibc's M_MMAP_THRESHOLD held
# fixed): a large allocation under the limit then needs new room, never a block freed earlier.
ctypes.CDLL(None).mallopt(-3, 1 << 16)
sys.path.insert(0, sys.argv[5])
from quorvex import _qvx
from hooks import load_hooks
from memory_limit_children import call_under_limit, report
hooks = load_hooks()
extra_kib, cls_name, how, shared = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4] == "shared"
cls = getattr(_qvx, cls_name)
multi = cls.__name__.startswith("Multi")
n = 1 << 12

def name(i):
    return i if i % 3 else ("s%d" % i if i % 2 else (i, "t"))

def start():
    G = cls()
    G.add_nodes_from((name(i), {"c": i % 5}) for i in range(n))
    for i in range(n):
        G.add_edge(name(i), name((i * 7 + 1) % n), w=i % 9 - 4.0)
        G.add_edge(name(i), name((i + 2) % n), w=i % 7 - 3.0)  # a ring among the nodes that stay
        if i % 11 == 0:
            G.add_edge(name(i), name(i), w=0.5)  # self-loops
        if multi and i % 3 == 0:
            G.add_edge(name(i), name((i * 7 + 1) % n), key="k%d" % (i % 4), w=-1.0 - i % 3)
    # Holes: half the nodes less one go, so one more removal leaves more holes than nodes.
    G.remove_nodes_from([name(i) for i in range(0, n, 2)][: n // 2 - 1])
    G.drain_decision_records()
    return G

live = [name(i) for i in range(1, n, 2)]
hub = live[len(live) // 2]

def one_edge(G):
    u = hub
    v = next(iter(G.adj[u]))
    if multi:
        return (u, v, list(G.adj[u][v])[-1])
    return (u, v)

def removal(G):
    # The call with its arguments made: building them must not run short under the limit.
    if how == "remove_node":
        return lambda: G.remove_node(hub)
    if how == "remove_nodes_from few":
        few = [hub, live[3], "absent"]
        return lambda: G.remove_nodes_from(few)
    if how == "remove_nodes_from many":
        many = live[::2]
        return lambda: G.remove_nodes_from(many)
    if how == "remove_edge":
        e = one_edge(G)
        return lambda: G.remove_edge(*e)
    if how == "remove_edges_from":
        es = [one_edge(G)] + [e for e in list(G.edges(keys=True) if multi else G.edges())[::5]]
        return lambda: G.remove_edges_from(es)
    if how == "clear_edges":
        return G.clear_edges
    return G.clear

def held(G):
    # What a caller holds: an edge's attribute dict and (multigraphs) a pair's key dict, of edges
    # the removals may or may not take.
    out = []
    for u in (hub, live[5], live[-1]):
        for v in list(G.adj[u])[:2]:
            out.append((u, v, G.adj[u][v]))
    return out

def picture(G, holding):
    edges = G.edges(keys=True, data=True) if multi else G.edges(data=True)
    rows = {x: list(G.successors(x) if G.is_directed() else G.neighbors(x)) for x in G}
    if G.is_directed():
        rows = (rows, {x: list(G.predecessors(x)) for x in G})
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.drain_decision_records()]
    # The held dicts as they read now: a dict whose edge went must not read as its graph's.
    holding_now = [(u, v, repr(d)) for u, v, d in holding]
    mirror = None
    if multi:
        s = (hooks["multidigraph_state"] if G.is_directed() else hooks["multigraph_state"])(G)
        mirror = (sorted(map(repr, s["mirror_records"])), s["store_pairs"], s["stored"], s["dirty"])
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in edges], rows, dict(G.degree()),
            G.nodes_seq, G.edges_seq, G.number_of_edges(), hooks["store_revision"](G), records, holding_now,
            mirror]

def follow_up(G, holding):
    # Writes through the held dicts, then an edge to a new node with a string key, then one more removal.
    for u, v, d in holding:
        if multi:
            for k in list(d):
                d[k]["seen"] = 1
        else:
            d["seen"] = 1
    if multi:
        G.add_edge("new", live[7], key="fresh", w=2.5)
    else:
        G.add_edge("new", live[7], w=2.5)
    G.remove_node(live[9] if live[9] in G else live[7])  # after clear() only the new edge is there
    return picture(G, holding)

def run_ref(op):
    R = start()
    keep = R.copy() if shared else None
    h = held(R)
    if op:
        removal(R)()
    first = picture(R, h)
    return first, follow_up(R, h)

before, before_then = run_ref(False)
after, after_then = run_ref(True)
if how == "remove_edges_from":  # its edges_seq moves once more at the end whatever happens
    before[5] += 1
    before_then[5] += 1

G = start()
keep = G.copy() if shared else None
kept = picture(keep, []) if shared else None
h = held(G)
remove = removal(G)
err = call_under_limit(remove, extra_kib)
report(err, lambda: picture(G, h), before, after, lambda: follow_up(G, h), before_then, after_then,
       lambda: not shared or picture(keep, []) == kept)
"""

HOWS = ["remove_node", "remove_nodes_from few", "remove_nodes_from many", "remove_edge", "remove_edges_from",
        "clear_edges", "clear"]
CASES = [(c, h, sh) for c in ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"] for h in HOWS
         for sh in (["alone", "shared"] if h.startswith("remove_node") else ["shared"])]

@pytest.mark.parametrize("cls,how,shared", CASES)
def test_a_removal_running_out_of_memory_leaves_the_graph_whole(cls, how, shared, tmp_path):
    skip_under_sanitizer()
    script = tmp_path / "removal.py"
    script.write_text(CHILD)
    here = os.path.dirname(os.path.abspath(__file__))
    sweep_limits(script, list(range(0, 1024, 128)) + list(range(1024, 4096, 512)), 512, cls, how, shared, here,
                 what="removal")
