"""`G.subgraph(half)` of the four classes on one 10^6-edge int graph, timed in one run.

The graph is the peers' table graph (gnm, 10^5 nodes, 10^6 distinct pairs, built by add_nodes_from
plus add_edges_from), put through the passes that come before the subgraph row there (edge walks,
row reads, degrees, a copy), so the keyed classes are timed against Graph's row under one load.

    PYTHONPATH=python .venv/bin/python bench/bench_keyed_subgraph.py [--m 1000000] [--repeat 5]
        [--classes Graph,DiGraph,MultiGraph,MultiDiGraph] [--loop N]

`--loop N` runs only the subgraphs of the first class N times (for perf record).
"""

import argparse
import gc
import os
import random

from harness import best_time
from mem_breakdown import gnm  # the peers' table graph
from quorvex import _qvx


def build(cls, n, edges, nodes):
    G = getattr(_qvx, cls)()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    # The passes the table runs before its subgraph row.
    for _ in G.edges:
        pass
    f = G.successors if G.is_directed() else G.neighbors
    for u in nodes:
        for _ in f(u):
            pass
    for u in nodes:
        for _ in G[u]:
            pass
    list(G.in_degree) if G.is_directed() else list(G.degree)
    G.copy()
    return G


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--loop", type=int, default=0)
    a = ap.parse_args()
    n = a.m // 10
    edges = gnm(n, a.m)
    nodes = list(range(n))
    half = sorted(random.Random(3).sample(range(n), n // 2))
    classes = a.classes.split(",")
    graphs = {c: build(c, n, edges, nodes) for c in classes}
    gc.collect()
    gc.freeze()
    if a.loop:
        G = graphs[classes[0]]
        for _ in range(a.loop):
            G.subgraph(half)
        return
    print(f"# n={n} m={a.m} repeat={a.repeat} load {os.getloadavg()}")
    times = {c: best_time(lambda: graphs[c].subgraph(half), a.repeat) for c in classes}
    base = times.get("Graph")
    for c in classes:
        ratio = f"{times[c] / base:5.2f}x Graph" if base else ""
        print(f"{c:<14} subgraph of {n // 2} nodes {times[c] * 1e3:9.1f} ms  {ratio}")


if __name__ == "__main__":
    main()
