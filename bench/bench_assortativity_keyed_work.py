"""Work of the first degree and numeric assortativity calls on a MultiDiGraph built in one batch of
(u, v, key) triples (keys 0..2, n = m / 10, 100 values per node): wall time and the process's CPU
time per call (the pool threads' included, their waits too), best of `repeat`, beside igraph's best
on the same edges read as undirected. With BEFORE=<path to another _qvx*.so or python/ tree> the two
modules alternate call by call. Run it pinned to one core (taskset -c N) to read the single-thread
work apart from the pool's scheduling on a loaded machine.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python BEFORE=... [taskset -c 3] $py bench/bench_assortativity_keyed_work.py [repeat] [sizes] [calls]
"""

import gc
import os
import random
import sys
import time

from alternate import best_of, modules, peer_module, wall_ms
from quorvex import _qvx

ig = peer_module("igraph")

CALLS = {
    "degree": (lambda q, g: q.degree_assortativity_coefficient(g), lambda i: i.assortativity_degree(directed=False)),
    "numeric": (lambda q, g: q.numeric_assortativity_coefficient_rust(g, "x"),
                lambda i: i.assortativity("x", directed=False)),
}


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [100_000, 1_000_000]
    calls = sys.argv[3].split(",") if len(sys.argv) > 3 else list(CALLS)
    mods = dict(modules(os.environ.get("BEFORE") or None, _qvx))
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        values = [rng.randrange(100) for _ in range(n)]
        for name in calls:
            ours, peer = CALLS[name]

            def ours_ms(q, ours=ours):
                """(wall ms, process cpu ms) of the call, the collector off."""
                g = q.MultiDiGraph()
                g.add_nodes_from((u, {"x": values[u]}) for u in range(n))
                g.add_edges_from((u, v, i % 3) for i, (u, v) in enumerate(edges))
                gc.disable()
                c0, t0 = time.process_time(), time.perf_counter()
                ours(q, g)
                took = 1e3 * (time.perf_counter() - t0), 1e3 * (time.process_time() - c0)
                gc.enable()
                return took

            def peer_ms(peer=peer):
                i = ig.Graph(n=n, edges=edges)
                i.vs["x"] = values
                return wall_ms(lambda: peer(i))

            best = best_of([(k, lambda q=q: ours_ms(q)) for k, q in mods.items()], repeat,
                           last=[("igraph", peer_ms)] if ig else [])
            best_peer = best.pop("igraph", float("inf"))
            wall = {k: w for k, (w, _) in best.items()}
            cpu = {k: c for k, (_, c) in best.items()}
            line = f"m = {m:>8} {name:<8}" + "".join(f"  {k} {wall[k]:7.2f} ms (cpu {cpu[k]:7.2f})" for k in mods)
            if ig:
                line += f"  igraph {best_peer:6.2f} ms  " + " ".join(f"{k} {wall[k] / best_peer:5.2f}x" for k in mods)
            print(line, flush=True)


if __name__ == "__main__":
    main()
