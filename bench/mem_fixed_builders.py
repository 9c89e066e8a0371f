"""Memory of a graph made by the fixed builders: heap bytes in use (mallinfo2) and RSS growth in a
fresh process per case, right after the build and again after the first edge lookup (which builds
an edge index the build left out). Run once with each module to compare:

    PYTHONPATH=python python bench/mem_fixed_builders.py
    PYTHONPATH=<other build> python bench/mem_fixed_builders.py
"""
import argparse
import ctypes
import gc
import json
import os
import subprocess
import sys


class _MallInfo2(ctypes.Structure):
    _fields_ = [(f, ctypes.c_size_t) for f in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost")]


def heap_in_use():
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = _MallInfo2
    mi = libc.mallinfo2()
    return mi.uordblks + mi.hblkhd


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


CASES = {
    "path_graph(10^6)": "q.path_graph(10**6)",
    "cycle_graph(10^6)": "q.cycle_graph(10**6)",
    "grid_2d_graph(1000, 1000)": "q.grid_2d_graph(1000, 1000)",
    "grid_2d_graph_simple(1000, 1000)": "q.grid_2d_graph_simple(1000, 1000)",
    "hexagonal_lattice_graph_simple(500, 500)": "q.hexagonal_lattice_graph_simple(500, 500)",
    "grid_graph_native([1000, 1000])": "q.grid_graph_native([1000, 1000], [False, False])",
    "grid_graph([1000, 1000])": "q.grid_graph([1000, 1000])",
    "full_rary_tree(3, 10^6)": "q.full_rary_tree(3, 10**6)",
    "balanced_tree(2, 19)": "q.balanced_tree(2, 19)",
}


def child(expr):
    import quorvex._qvx as q
    gc.collect()
    h0, r0 = heap_in_use(), rss()
    g = eval(expr)
    gc.collect()
    h1, r1 = heap_in_use(), rss()
    u, v = next(iter(g.edges()))
    assert g.has_edge(v, u)
    h2, r2 = heap_in_use(), rss()
    print(json.dumps({"built_heap": h1 - h0, "built_rss": r1 - r0, "looked_heap": h2 - h0, "looked_rss": r2 - r0}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--child")
    a = ap.parse_args()
    if a.child:
        child(CASES[a.child])
        return
    print(f"{'case':42s} {'heap MB':>8s} {'RSS MB':>8s} {'heap MB after lookup':>21s} {'RSS MB after':>13s}")
    for name in CASES:
        out = subprocess.run([sys.executable, __file__, "--child", name], capture_output=True, text=True, check=True)
        d = json.loads(out.stdout)
        mb = lambda x: x / 2**20
        print(f"{name:42s} {mb(d['built_heap']):8.1f} {mb(d['built_rss']):8.1f} {mb(d['looked_heap']):21.1f} {mb(d['looked_rss']):13.1f}")


if __name__ == "__main__":
    main()
