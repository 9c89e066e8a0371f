"""Where the bytes of a built graph go: heap bytes in use (mallinfo2) and RSS growth per edge after
each stage of building and reading an int graph and a weighted graph, in a fresh process per kind.

    PYTHONPATH=python python bench/mem_breakdown.py [--n 100000] [--m 1000000] [--kind int|w|both]
"""
import argparse
import ctypes
import gc
import json
import os
import random
import subprocess
import sys


class _MallInfo2(ctypes.Structure):
    _fields_ = [(f, ctypes.c_size_t) for f in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost")]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = _MallInfo2


def heap_in_use():
    mi = _libc.mallinfo2()
    return mi.uordblks + mi.hblkhd


def heap_free():
    return _libc.mallinfo2().fordblks


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def gnm(n, m, seed=1):
    rnd = random.Random(seed)
    seen = set()
    edges = []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u == v:
            continue
        k = (u, v) if u < v else (v, u)
        if k in seen:
            continue
        seen.add(k)
        edges.append((u, v))
    return edges


def child(kind, n, m):
    import quorvex._qvx as q
    edges = gnm(n, m)
    if kind == "w":
        rnd = random.Random(2)
        edges = [(u, v, {"weight": rnd.random() + 0.01}) for u, v in edges]
    small = q.Graph()
    small.add_edges_from([(0, 1), (1, 2)])
    list(small.edges(data=True))
    del small
    gc.collect()
    h0, f0, r0 = heap_in_use(), heap_free(), rss()
    out = {}

    def stage(name):
        gc.collect()
        out[name] = {"heap": (heap_in_use() - h0) / m, "free": (heap_free() - f0) / m, "rss": (rss() - r0) / m}

    G = q.Graph()
    if kind == "w":
        G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
    else:
        G.add_nodes_from(range(n))
    stage("nodes")
    G.add_edges_from(edges)
    stage("build")
    for _ in G.edges:
        pass
    stage("edges pass")
    if kind == "w":
        list(G.edges(data=True))
        stage("data pass")
        list(G.edges(data=True))
        stage("second data pass")
    print(json.dumps(out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--kind", default="both")
    ap.add_argument("--child", default="")
    a = ap.parse_args()
    if a.child:
        return child(a.child, a.n, a.m)
    for kind in (("int", "w") if a.kind == "both" else (a.kind,)):
        res = subprocess.run([sys.executable, __file__, "--child", kind, "--n", str(a.n), "--m", str(a.m)],
                             capture_output=True, text=True, check=True)
        for name, v in json.loads(res.stdout.strip().splitlines()[-1]).items():
            print(f"{kind:>4} {name:<18} heap {v['heap']:8.1f}  free heap {v['free']:8.1f}  rss {v['rss']:8.1f}  B/edge")


if __name__ == "__main__":
    main()
