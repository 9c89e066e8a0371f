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

from alternate import best_of, modules, peer_module, wall_ms
from bench_assortativity_first_triples import ENTRIES, build
from quorvex import _qvx

ig = peer_module("igraph")


def second(q, cls, ours, data):
    small = build(q, cls, 3, [(0, 1), (1, 2)], [0, 1, 2], [0, 1, 2])
    g = build(q, cls, *data)
    ours(q, small)
    ours(q, g)
    t = wall_ms(lambda: ours(q, g))
    del g
    gc.collect()
    return t


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [100_000, 1_000_000]
    classes = sys.argv[3].split(",") if len(sys.argv) > 3 else ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
    mods = dict(modules(os.environ.get("BEFORE") or None, _qvx))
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
                    best_peer = min(wall_ms(lambda: peer(i)) for _ in range(repeat))
                best = best_of(list(mods.items()), repeat, lambda q: second(q, cls, ours, data))
                line = f"  {cls:<13} {name:<10}" + "".join(f" {k} {v:8.2f} ms" for k, v in best.items())
                if ig:
                    line += f"  igraph {best_peer:7.2f} ms  " + " ".join(
                        f"{k} {v / best_peer:5.2f}x" for k, v in best.items())
                print(line, flush=True)


if __name__ == "__main__":
    main()
