"""Page faults and resident memory of repeated Graph / DiGraph builds from (u, v, {"weight": x})
triples, one module per process (the heap's state is the point, so two modules never share one):
  faults      minor page faults of one build, the first and the best of the later ones (each later
              build follows the drop of the graph before it, as in a loop of builds)
  first held  resident memory the first build added, graph held
  loop held   resident memory over the start after --repeat builds, the last graph held
  ms          best wall time of a build
n = m // 10 nodes, m random int pairs. Run once per module:

    PYTHONPATH=python .venv/bin/python bench/bench_build_heap_release.py [--sizes 100000,1000000] \\
        [--repeat 10] [--rows ctor,add_edges_from]
"""

import argparse
import gc
import random
import resource
import time

from quorvex import _qvx


def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize() / 1e6


def faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=10)
    ap.add_argument("--rows", default="ctor,add_edges_from")
    ap.add_argument("--classes", default="Graph,DiGraph")
    args = ap.parse_args()
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        rnd = random.Random(1)
        triples = [(rnd.randrange(n), rnd.randrange(n), {"weight": rnd.random()}) for _ in range(m)]
        for cname in args.classes.split(","):
            cls = getattr(_qvx, cname)

            def add(cls=cls):
                G = cls()
                G.add_nodes_from(range(n))
                G.add_edges_from(triples)
                return G

            builds = {"ctor": lambda cls=cls: cls(triples), "add_edges_from": add}
            for row in args.rows.split(","):
                build = builds[row]
                gc.collect()
                gc.disable()
                try:
                    r0 = rss_mb()
                    f = faults()
                    G = build()
                    first_faults = faults() - f
                    first_held = rss_mb() - r0
                    best_ms, best_faults = float("inf"), None
                    for _ in range(args.repeat):
                        del G
                        f = faults()
                        t = time.perf_counter()
                        G = build()
                        took = time.perf_counter() - t
                        got = faults() - f
                        best_ms = min(best_ms, took * 1e3)
                        best_faults = got if best_faults is None else min(best_faults, got)
                    loop_held = rss_mb() - r0
                    del G
                finally:
                    gc.enable()
                print(f"m={m} {cname:8s} {row:15s} faults first {first_faults:6d} later {best_faults:6d}  "
                      f"first held {first_held:6.1f} MB  loop held {loop_held:6.1f} MB  best {best_ms:7.1f} ms",
                      flush=True)


if __name__ == "__main__":
    main()
