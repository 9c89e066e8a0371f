"""modularity on the four classes: a graph of 10^5 edges (10% of them a second parallel edge in the
multigraphs, of another weight), a partition into 100 blocks, best of 5 calls.

Run: PYTHONPATH=python .venv/bin/python bench/bench_modularity_classes.py"""

import random
import time

from quorvex import _qvx


def build(cls, n=20_000, m=100_000, seed=1):
    rng = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(n))
    multi = G.is_multigraph()
    for i in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        if multi and i % 10 == 0 and G.has_edge(u, v) is False:
            G.add_edge(u, v, weight=rng.randint(1, 9))
            G.add_edge(u, v, weight=rng.randint(1, 9))
        else:
            G.add_edge(u, v, weight=rng.randint(1, 9))
    return G


def best(f, repeat=5):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    print(f"{'class':<14} {'edges':>8} {'ms':>8}  value")
    for name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
        G = build(getattr(_qvx, name))
        parts = [set(range(b, len(G), 100)) for b in range(100)]
        value = _qvx.modularity(G, parts)
        print(f"{name:<14} {G.number_of_edges():>8} {best(lambda: _qvx.modularity(G, parts)) * 1e3:>8.2f}  {value:.6f}")


if __name__ == "__main__":
    main()
