"""max_weight_clique on large sparse graphs: time and the process's peak memory.

Random graphs of n nodes and 2n edges (seeded), node weights 1..9; one call timed per size. The
search reads sorted neighbour rows, so memory grows with n + m.

  PYTHONPATH=python .venv/bin/python bench/bench_max_weight_clique.py [--sizes 100000 1000000]
"""
import argparse
import random
import resource
import time

import quorvex._qvx as q


def graph(n, seed=1):
    rng = random.Random(seed)
    g = q.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(2 * n))
    for v in range(0, n, 97):
        g.nodes[v]["weight"] = rng.randint(1, 9)
    return g


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", type=int, nargs="+", default=[100_000, 1_000_000])
    args = ap.parse_args()
    print(f"{'n':>10} {'m':>10} {'seconds':>9} {'weight':>7} {'peak MB':>8}")
    for n in args.sizes:
        g = graph(n)
        t = time.perf_counter()
        _, w = q.max_weight_clique(g)
        dt = time.perf_counter() - t
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(f"{n:>10} {g.number_of_edges():>10} {dt:>9.3f} {w:>7.1f} {peak:>8.0f}")


if __name__ == "__main__":
    main()
