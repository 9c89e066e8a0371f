"""The build rows of the keyed classes beside Graph's on one gnm graph (10^5 int nodes, 10^6 edges, as
../shared/bench/peers/classes_model.py builds it): `add_nodes_from(range n) + add_edges_from` and the
constructor, best of several in one run; with --mem, resident bytes per edge of the first row's graph
(and after one edge pass), one fresh process per class as the peers' table measures them.

    PYTHONPATH=python python bench/bench_keyed_build_rows.py [--classes Graph,MultiGraph,MultiDiGraph]
        [--rows aef,ctor] [--repeat 5] [--mem] [--loop N]   (--loop: only build the rows N times, for perf)
"""
import argparse
import gc
import json
import os
import subprocess
import sys

import quorvex._qvx as q
from harness import best_time
from mem_breakdown import gnm, rss  # the peers' table's graph and its resident-bytes reading


def aef(cls, n, edges):
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    return G


def ctor(cls, n, edges):
    return cls(edges)


ROWS = {"aef": aef, "ctor": ctor}


def mem_child(cls_name, n, m):
    cls = getattr(q, cls_name)
    edges = gnm(n, m)
    small = aef(cls, 10, [(0, 1), (1, 2)])
    for _ in small.edges:
        pass
    del small
    gc.collect()
    r0 = rss()
    G = aef(cls, n, edges)
    gc.collect()
    r1 = rss()
    for _ in G.edges:
        pass
    gc.collect()
    r2 = rss()
    print(json.dumps({"build": (r1 - r0) / m, "after_iter": (r2 - r0) / m}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--classes", default="Graph,MultiGraph,MultiDiGraph")
    ap.add_argument("--rows", default="aef,ctor")
    ap.add_argument("--mem", action="store_true")
    ap.add_argument("--mem-child", default="")
    ap.add_argument("--loop", type=int, default=0)
    a = ap.parse_args()
    if a.mem_child:
        return mem_child(a.mem_child, a.n, a.m)
    classes = a.classes.split(",")
    rows = a.rows.split(",")
    edges = gnm(a.n, a.m)
    gc.collect()
    gc.freeze()
    if a.loop:
        for _ in range(a.loop):
            for c in classes:
                for r in rows:
                    ROWS[r](getattr(q, c), a.n, edges)
        return
    print(f"# n={a.n} m={a.m} repeat={a.repeat} load {os.getloadavg()}")
    base = {}
    for c in classes:
        for r in rows:
            t = best_time(lambda: ROWS[r](getattr(q, c), a.n, edges), a.repeat)
            base.setdefault(r, t)
            print(f"{c:<13} {r:<5} {t * 1e3:8.1f} ms   x{t / base[r]:.2f} of {classes[0]}")
    if a.mem:
        for c in classes:
            out = subprocess.run([sys.executable, os.path.abspath(__file__), "--mem-child", c, "--n", str(a.n),
                                  "--m", str(a.m)], capture_output=True, text=True, check=True)
            v = json.loads(out.stdout.strip().splitlines()[-1])
            print(f"{c:<13} mem  build {v['build']:6.1f} B/edge   after an edge pass {v['after_iter']:6.1f} B/edge")


if __name__ == "__main__":
    main()
