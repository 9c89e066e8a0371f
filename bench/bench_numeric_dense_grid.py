"""First numeric_assortativity_coefficient_rust calls with the grid of counts read in place against
the former path that laid it out as sparse rows first (the numeric_dense_grid test hook), on graphs
of the four classes built for each call (n = m / 10, 100 values per node through the live dicts,
multigraphs with every tenth edge doubled): the two paths alternated call by call in one process,
best and median of `repeat`, wall and thread CPU time, beside igraph's best on the same edges read
as undirected in the same run. Needs a build with test hooks.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_numeric_dense_grid.py [repeat] [sizes] [classes]   # 15 10000,100000,1000000
"""

import ctypes
import os
import random
import sys
import time

from alternate import peer_module
from quorvex import _qvx

ig = peer_module("igraph")


def hook(name):
    lib = ctypes.PyDLL(_qvx.__file__)
    fn = lib.qvx_test_hooks
    fn.restype = ctypes.py_object
    fn.argtypes = []
    return fn()[name]


def make(cls, n, edges, values):
    g = cls()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    if g.is_multigraph():
        g.add_edges_from((u, v, {"w": 2}) for u, v in edges[::10])
    for i in range(n):
        g.nodes[i]["x"] = values[i]
    return g


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [10_000, 100_000, 1_000_000]
    classes = sys.argv[3].split(",") if len(sys.argv) > 3 else ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
    dense = hook("numeric_dense_grid")
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; module {_qvx.__file__}")
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        values = [rng.randrange(100) for _ in range(n)]
        peer = None
        if ig:
            p = ig.Graph(n=n, edges=edges)
            p.vs["x"] = values
            times = []
            for _ in range(repeat):
                t0 = time.perf_counter()
                p.assortativity("x", directed=False)
                times.append(time.perf_counter() - t0)
            peer = min(times) * 1e3
        rounds = max(3, repeat // 3) if m >= 1_000_000 else repeat
        for name in classes:
            cls = getattr(_qvx, name)
            got = {False: ([], []), True: ([], [])}
            for r in range(rounds):
                for on in (False, True) if r % 2 == 0 else (True, False):
                    g = make(cls, n, edges, values)
                    dense(on)
                    try:
                        t0, c0 = time.perf_counter(), time.thread_time()
                        _qvx.numeric_assortativity_coefficient_rust(g, "x")
                        got[on][0].append(1e3 * (time.perf_counter() - t0))
                        got[on][1].append(1e3 * (time.thread_time() - c0))
                    finally:
                        dense(True)
                    del g
            med = lambda v: sorted(v)[len(v) // 2]
            (fw, fc), (nw, nc) = got[False], got[True]
            line = (f"  m={m:<8} {name:<13} wall best {min(fw):8.3f} -> {min(nw):8.3f} ms  median {med(fw):8.3f} -> "
                    f"{med(nw):8.3f} ms  thread cpu best {min(fc):8.3f} -> {min(nc):8.3f} ms")
            if peer:
                line += f"  igraph {peer:7.3f} ms  best {min(fw) / peer:5.2f}x -> {min(nw) / peer:5.2f}x"
            print(line, flush=True)


if __name__ == "__main__":
    main()
