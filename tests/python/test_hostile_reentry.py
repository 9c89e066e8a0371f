"""Python code the weighted searches run (weight conversions, A* heuristics, node comparisons while
results are built) that edits the graph: the call ends with an ordinary exception or a result, the
process survives, and the graph reads back exactly as before. Each case runs in a child process so
that a crash is reported as a failure of that case alone."""

import os
import subprocess
import sys
import textwrap

import pytest

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]

PRELUDE = """
import gc
from quorvex import _qvx as q

def picture(G):
    edges = list(G.edges(keys=True, data=True)) if G.is_multigraph() else list(G.edges(data=True))
    c = G.copy()
    copied = list(c.edges(keys=True, data=True)) if c.is_multigraph() else list(c.edges(data=True))
    return repr((list(G.nodes(data=True)), edges, G.number_of_edges(), copied, list(c.nodes)))

def canonical(G):
    # Edges as a sorted list of texts, undirected endpoints in either order.
    out = []
    for e in (G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)):
        ends = [repr(e[0]), repr(e[1])]
        if not G.is_directed():
            ends.sort()
        out.append(repr((ends, e[2:])))
    return sorted(out), sorted(repr(n) for n in G.nodes(data=True))

def whole(G):
    # The graph's reads agree with each other, with a copy and with a pickled round trip.
    import pickle
    mine = canonical(G)
    for H in (G.copy(), pickle.loads(pickle.dumps(G))):
        assert canonical(H) == mine
    assert G.number_of_edges() == len(mine[0]) == len(list(G.edges()))
    assert G.number_of_nodes() == len(mine[1])

G = getattr(q, CLS)()
ARMED = [False]
EDITED = [False]

def edit():
    # Tries every kind of edit; the graph must refuse each one or stay consistent after it.
    if not ARMED[0]:
        return
    ARMED[0] = False
    for step in (lambda: G.clear(), lambda: G.remove_node(1), lambda: G.add_edge("new", 0, weight=0.5)):
        try:
            step()
            EDITED[0] = True
        except RuntimeError:
            pass
    gc.collect()

class Node:
    def __init__(self, k):
        self.k = k
    def __hash__(self):
        return 5
    def __eq__(self, other):
        edit()
        return isinstance(other, Node) and other.k == self.k
    def __repr__(self):
        return f"Node({self.k})"

class Weight:
    def __init__(self, v):
        self.v = v
    def __float__(self):
        edit()
        return float(self.v)
    def __index__(self):
        edit()
        return int(self.v)
    def __add__(self, other):
        edit()
        return self.v + (other.v if isinstance(other, Weight) else other)
    __radd__ = __add__
    def __repr__(self):
        return f"Weight({self.v})"

def heuristic(u, v):
    edit()
    return 0

nodes = [Node(i) for i in range(5)]
for i in range(4):
    G.add_edge(nodes[i], nodes[i + 1], weight=Weight(i + 1))
    G.add_edge(nodes[i], nodes[(i + 2) % 5], weight=3)
whole(G)
before = picture(G)
src, tgt = nodes[0], nodes[3]
del nodes
ARMED[0] = True
try:
    CALL
except (RuntimeError, ValueError, LookupError, q.RodozezUException, q.WeightRowsUnverified):
    pass
ARMED[0] = False
whole(G)
# An edit the graph refused leaves it exactly as it was.
assert EDITED[0] or picture(G) == before
print("consistent")
"""

CALLS = {
    "dijkstra_path": "q.dijkstra_path(G, src, tgt)",
    "single_source_dijkstra": "q.single_source_dijkstra(G, src)",
    "multi_source_dijkstra": "q.multi_source_dijkstra(G, [src, tgt])",
    "single_source_bellman_ford": "q.single_source_bellman_ford(G, src)",
    "all_pairs_bellman_ford_path": "q.all_pairs_bellman_ford_path(G)",
    "bidirectional_dijkstra": "q.bidirectional_dijkstra(G, src, tgt)",
    "astar_path": "q.astar_path(G, src, tgt, heuristic=heuristic)",
    "astar_path_length check_rows": "q.astar_path(G, src, tgt, heuristic=heuristic, check_rows=True)",
    "path_weight": "q.path_weight(G, [src, tgt], 'weight')",
    "shortest_simple_paths": "list(q.shortest_simple_paths(G, src, tgt, weight='weight'))",
    "all_shortest_paths": "list(q.all_shortest_paths(G, src, tgt, weight='weight'))",
    "weighted degree": "dict(G.degree(weight='weight'))",
    "pickle": "__import__('pickle').loads(__import__('pickle').dumps(G))",
}


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("call", list(CALLS.values()), ids=list(CALLS))
def test_edits_from_python_code_run_by_a_search_leave_the_graph_whole(cls, call):
    code = PRELUDE.replace("CLS", repr(cls)).replace("CALL", call)
    env = dict(os.environ, PYTHONNOUSERSITE="1")
    env.setdefault("PYTHONPATH", os.pathsep.join(sys.path))
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, env=env)
    assert p.returncode == 0, p.stderr[-3000:]
    assert p.stdout.strip() == "consistent"
