"""DiGraph.to_undirected() of a random weighted DiGraph with reciprocal arcs and self-loops spread
over its nodes (so that self-loops come after the first reciprocal arc), side by side with
rustworkx to_undirected() of the same graph, each printed with its ratio to rustworkx.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_to_undirected_loops.py [--m 100000]
"""

import argparse
import gc
import random
import time

import quorvex._qvx as q

try:
    import rustworkx
except ImportError:
    rustworkx = None


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        gc.collect()
        t = time.perf_counter()
        r = fn()
        out = min(out, time.perf_counter() - t)
        del r
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=10**5)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    m, n = args.m, max(2, args.m // 10)
    rnd = random.Random(1)
    arcs, seen = [], set()
    while len(arcs) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if (u, v) in seen or (u == v and rnd.random() < 0.9):
            continue
        seen.add((u, v))
        arcs.append((u, v, rnd.random()))
        if u % 50 == 0 and (u, u) not in seen:
            seen.add((u, u))
            arcs.append((u, u, rnd.random()))
        if u != v and rnd.random() < 0.1 and (v, u) not in seen:
            seen.add((v, u))
            arcs.append((v, u, rnd.random()))
    D = q.DiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from((u, v, {"w": w}) for u, v, w in arcs)
    loops = sum(1 for u, v, _ in arcs if u == v)
    print(f"DiGraph n={n} arcs={len(arcs)} self-loops={loops}")
    t_q = best(D.to_undirected, args.repeat)
    ref = None
    if rustworkx is not None:
        R = rustworkx.PyDiGraph()
        R.add_nodes_from(range(n))
        R.add_edges_from(arcs)
        ref = best(R.to_undirected, args.repeat)
    for name, t in (("quorvex to_undirected()", t_q), ("rustworkx to_undirected()", ref)):
        if t is not None:
            ratio = f"{t / ref:8.2f}x" if ref else ""
            print(f"  {name:40s} {t * 1e3:9.1f} ms {ratio}")


if __name__ == "__main__":
    main()
