"""Keyed row reads beside the simple classes' same rows, on the peer benchmark's graph (gnm, 10^5
nodes, 10^6 edges, int nodes): neighbors / successors / predecessors of every node, G[u] of every
node, and the FIRST edges(data=True) pass over a freshly built weighted graph (nodes with {"x": float},
edges with {"weight": w}) beside the plain-Python model of the peer benchmark (pydict).

  PYTHONPATH=python .venv/bin/python bench/bench_keyed_row_reads.py [--n 100000] [--m 1000000]
      [--rows rows,first,floor,alternate] [--classes Graph,MultiGraph,DiGraph,MultiDiGraph]
      [--only CLASS:ROW]   (runs one row in a loop, for perf record)
"""

import argparse
import gc
import os
import sys
import time

from quorvex import _qvx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "bench", "peers"))
from classes_model import PyMulti, PyMultiDi, gnm, weights_for  # noqa: E402

MODELS = {"MultiGraph": PyMulti, "MultiDiGraph": PyMultiDi}


def best(fn, repeat):
    ts = []
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        fn()
        ts.append(time.perf_counter() - t0)
    return min(ts)


def make_int(cls, n, edges):
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    return G


def make_w(cls, n, rows):
    G = cls()
    G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
    G.add_edges_from(rows)
    return G


def row_fns(G, nodes):
    directed = G.is_directed()

    def each(f):
        def run():
            for u in nodes:
                for _ in f(u):
                    pass
        return run

    def getitem():
        for u in nodes:
            for _ in G[u]:
                pass

    out = {"succ": each(G.successors if directed else G.neighbors), "getitem": getitem}
    if directed:
        out["pred"] = each(G.predecessors)
    return out


def first_data_pass(make, repeat):
    ts = []
    for _ in range(repeat):
        G = make()
        gc.collect()
        t0 = time.perf_counter()
        for _ in G.edges(data=True):
            pass
        ts.append(time.perf_counter() - t0)
        del G
        gc.collect()
    return min(ts)


def ready(path):
    """Tells a profiler waiting on `path` that the timed part starts (after a pause to attach)."""
    if path:
        open(path, "w").close()
        time.sleep(1.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--rows", default="rows,first")
    ap.add_argument("--classes", default="Graph,MultiGraph,DiGraph,MultiDiGraph")
    ap.add_argument("--only", default="")
    ap.add_argument("--loops", type=int, default=20)
    ap.add_argument("--wait-file", default="", help="with --only: made once the graph is built, then a pause")
    a = ap.parse_args()
    n, m, R = a.n, a.m, a.repeat
    edges = gnm(n, m)
    rows_w = [(u, v, {"weight": x}) for (u, v), x in zip(edges, weights_for(edges))]
    nodes = list(range(n))
    gc.collect()
    gc.freeze()

    if a.only:
        cls, row = a.only.split(":")
        C = getattr(_qvx, cls)
        if row == "first":
            graphs = [make_w(C, n, rows_w) for _ in range(a.loops)]  # built before the profiler looks
            gc.collect()
            ready(a.wait_file)
            while graphs:
                G = graphs.pop()
                t0 = time.perf_counter()
                for _ in G.edges(data=True):
                    pass
                print(f"{cls} first {1e3 * (time.perf_counter() - t0):.1f} ms", flush=True)
                del G
                gc.collect()
            return
        G = make_int(C, n, edges)
        for _ in G.edges:
            pass
        fn = row_fns(G, nodes)[row]
        ready(a.wait_file)
        for _ in range(a.loops):
            fn()
        return

    print(f"# n={n} m={m} repeat={R} load {os.getloadavg()}", flush=True)
    classes = a.classes.split(",")
    rows = a.rows.split(",")
    if "rows" in rows:
        for cls in classes:
            G = make_int(getattr(_qvx, cls), n, edges)
            for _ in G.edges:  # as the peer benchmark's graph has seen an edge pass before these rows
                pass
            for name, fn in row_fns(G, nodes).items():
                fn()
                print(f"{cls:<13} {name:<8} {1e3 * best(fn, R):8.1f} ms", flush=True)
            del G
    if "alternate" in rows:
        # Node changes alternating with row reads: a read soon after a change must not remake a
        # table over every node.
        steps = 2000
        for cls in classes:
            def alternate(cls=cls):
                G = make_int(getattr(_qvx, cls), n, edges)
                f = G.neighbors
                t0 = time.perf_counter()
                for u in range(steps):
                    G.remove_node(u)
                    for _ in f(u + 1):
                        pass
                return time.perf_counter() - t0
            print(f"{cls:<13} remove_node + neighbors x{steps}  {1e3 * min(alternate() for _ in range(R)):8.1f} ms",
                  flush=True)
    if "first" in rows:
        for cls in classes:
            if cls not in MODELS:
                continue
            q = first_data_pass(lambda: make_w(getattr(_qvx, cls), n, rows_w), R)
            p = first_data_pass(lambda: make_w(MODELS[cls], n, rows_w), R)
            print(f"{cls:<13} FIRST edges(data=True)  quorvex {1e3 * q:8.1f} ms  pydict {1e3 * p:8.1f} ms  "
                  f"q/py={q / p:5.2f}", flush=True)
    if "floor" in rows:
        # What any first pass pays, made by C loops: 10^6 fresh one-entry dicts with a fresh float
        # each (the collector paused), and a walk over (u, v, dict) tuples over them in making order.
        from itertools import repeat

        def made():
            gc.disable()  # as the native walk pauses the collector while it makes the dicts
            try:
                ws = list(map(float, range(m)))
                return list(map(dict.fromkeys, repeat(("weight",), m), ws))
            finally:
                gc.enable()

        def dicts_only():
            made()

        us = [u for u, _ in edges]
        vs = [v for _, v in edges]

        def dicts_and_walk():
            ds = made()
            for _ in zip(us, vs, ds):
                pass

        print(f"floor: 10^6 dicts+floats {1e3 * best(dicts_only, R):8.1f} ms;  + zip walk {1e3 * best(dicts_and_walk, R):8.1f} ms",
              flush=True)
    print(f"# load at end {os.getloadavg()}")


if __name__ == "__main__":
    main()
