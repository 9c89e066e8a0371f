"""Where a first `for _ in G.edges(data=True)` pass over a fresh weighted graph spends its time, per
class, an earlier build's module and this one alternated call by call in one process: "iter" is
iter(G.edges(data=True)) (the walk's order, every edge's live dict made, the columns filled),
"walk" the loop over the handed-out rows, "gc" the young collection the pass leaves pending (run
at once with gc.collect(0); the collector is off during the pass so that it falls in one place).
The graph is the classes model's: n nodes with {"x": float}, m random pairs with {"weight": x}.
Times are wall ms, best of --repeat.

    PYTHONPATH=python:bench .venv/bin/python bench/bench_first_data_pass_phases.py \
        [--before /tmp/qvx161-before] [--m 1000000] [--n 100000] [--repeat 5] [--classes Graph,DiGraph,...] \
        [--keys]

--keys walks a multigraph's edges(keys=True, data=True) instead (the same walk with a key column).
"""

import argparse
import gc
import os
import random
import time

import quorvex._qvx as current
from alternate import modules

PHASES = ("iter", "walk", "gc", "all")


def first_pass(G, keys=False):
    gc.collect()
    gc.disable()
    try:
        t0 = time.perf_counter()
        it = iter(G.edges(keys=True, data=True) if keys else G.edges(data=True))
        t1 = time.perf_counter()
        for _ in it:
            pass
        t2 = time.perf_counter()
        gc.collect(0)
        t3 = time.perf_counter()
    finally:
        gc.enable()
    return {"iter": t1 - t0, "walk": t2 - t1, "gc": t3 - t2, "all": t3 - t0}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--m", type=int, default=1000000)
    ap.add_argument("--n", type=int, default=100000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--keys", action="store_true")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rnd = random.Random(2)
    n, m = args.n, args.m
    rows = [(rnd.randrange(n), rnd.randrange(n), {"weight": rnd.random()}) for _ in range(m)]
    print(f"# load {os.getloadavg()} n={n} m={m}", flush=True)
    for cls in args.classes.split(","):
        best = {}
        for r in range(args.repeat):
            order = mods if r % 2 == 0 else mods[::-1]
            for name, mod in order:
                G = getattr(mod, cls)()
                G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
                G.add_edges_from(rows)
                for phase, t in first_pass(G, args.keys and G.is_multigraph()).items():
                    best[name, phase] = min(best.get((name, phase), float("inf")), t)
                del G
        print(f"{cls:13s} " + "; ".join(
            f"{name} " + " ".join(f"{p} {best[name, p] * 1e3:.0f}" for p in PHASES) for name, _ in mods), flush=True)


if __name__ == "__main__":
    main()
