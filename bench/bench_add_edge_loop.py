"""The add_edge loop of the peer benchmark (row b), split into its two phases, for Graph and DiGraph.

Run with PYTHONPATH pointing at the module to measure; prints best-of-N milliseconds per phase."""
import argparse
import random
import time

import quorvex as q


def run(cls, n, pairs):
    t0 = time.perf_counter()
    G = cls()
    G.add_nodes_from(range(n))
    t1 = time.perf_counter()
    ae = G.add_edge
    for u, v in pairs:
        ae(u, v)
    t2 = time.perf_counter()
    return t1 - t0, t2 - t1, t2 - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", type=int, default=100_000)
    ap.add_argument("--repeat", type=int, default=7)
    a = ap.parse_args()
    rng = random.Random(1)
    pairs = [(rng.randrange(a.n), rng.randrange(a.n)) for _ in range(a.n)]
    for cls in (q.Graph, q.DiGraph):
        best = [float("inf")] * 3
        for _ in range(a.repeat):
            r = run(cls, a.n, pairs)
            best = [min(x, y) for x, y in zip(best, r)]
        print(f"{cls.__name__:8s} add_nodes_from {best[0]*1e3:6.1f} ms  add_edge loop {best[1]*1e3:6.1f} ms"
              f"  whole {best[2]*1e3:6.1f} ms  ({best[2]/a.n*1e9:.0f} ns/call)")


if __name__ == "__main__":
    main()
