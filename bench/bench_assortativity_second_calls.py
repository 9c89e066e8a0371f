"""The second call of the assortativity coefficients on graphs of the integers 0 ... n-1 (m = 10^5 and
10^6 edges, n = m / 10, three colours and 100 values per node given with the nodes): the first call
left no answer (a call on a small graph just before it, so that the store is not taken for one
asked before), the second makes the store's node-key ranks, computes and keeps the answer. A graph
built where a dropped one of the same revision lay is taken for one asked before, so its first call
costs the same. With BEFORE=<path to another _qvx*.so> this module and the other one alternate call
by call (each timed call preceded by its own module's untimed build and calls), best of `repeat`,
beside igraph's best on the same edges read as undirected in the same run.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python:bench BEFORE=... $py bench/bench_assortativity_second_calls.py [repeat] [sizes] [classes]
"""

import gc
import os
import random
import sys
import time

from harness import load_module
from quorvex import _qvx

try:
    import igraph as ig
except ImportError:
    ig = None

ENTRIES = [
    ("degree", lambda q, g: q.degree_assortativity_coefficient(g), lambda i: i.assortativity_degree(directed=False)),
    ("numeric", lambda q, g: q.numeric_assortativity_coefficient_rust(g, "x"),
     lambda i: i.assortativity("x", directed=False)),
    ("attribute", lambda q, g: q.attribute_assortativity_coefficient_rust(g, "c"),
     lambda i: i.assortativity_nominal("c", directed=False)),
]


def build(q, cls, n, edges, colours, values):
    g = getattr(q, cls)()
    g.add_nodes_from((u, {"c": colours[u], "x": values[u]}) for u in range(n))
    if cls.startswith("Multi"):
        g.add_edges_from((u, v, i % 3) for i, (u, v) in enumerate(edges))
    else:
        g.add_edges_from(edges)
    return g


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return 1e3 * (time.perf_counter() - t0)


def second(q, cls, ours, data):
    small = build(q, cls, 3, [(0, 1), (1, 2)], [0, 1, 2], [0, 1, 2])
    g = build(q, cls, *data)
    ours(q, small)
    ours(q, g)
    t = timed(lambda: ours(q, g))
    del g
    gc.collect()
    return t


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [100_000, 1_000_000]
    classes = sys.argv[3].split(",") if len(sys.argv) > 3 else ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
    mods = {"after": _qvx}
    if os.environ.get("BEFORE"):
        mods = {"before": load_module(os.environ["BEFORE"]), "after": _qvx}
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        colours = [rng.randrange(3) for _ in range(n)]
        values = [rng.randrange(100) for _ in range(n)]
        data = (n, edges, colours, values)
        print(f"\nm = {m}, n = {n}")
        for cls in classes:
            for name, ours, peer in ENTRIES:
                best_peer = float("inf")
                if ig:
                    i = ig.Graph(n=n, edges=edges)
                    i.vs["c"] = colours
                    i.vs["x"] = values
                    best_peer = min(timed(lambda: peer(i)) for _ in range(repeat))
                best = {k: float("inf") for k in mods}
                for r in range(repeat):
                    for k in (list(mods) if r % 2 == 0 else list(reversed(list(mods)))):
                        best[k] = min(best[k], second(mods[k], cls, ours, data))
                line = f"  {cls:<13} {name:<10}" + "".join(f" {k} {v:8.2f} ms" for k, v in best.items())
                if ig:
                    line += f"  igraph {best_peer:7.2f} ms  " + " ".join(
                        f"{k} {v / best_peer:5.2f}x" for k, v in best.items())
                print(line, flush=True)


if __name__ == "__main__":
    main()
