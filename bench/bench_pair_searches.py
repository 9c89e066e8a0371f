"""Weighted pair searches on each class: bidirectional_dijkstra, astar_path (no heuristic) and
dijkstra_path, 20 random pairs per call batch, on a random graph (default 2*10^4 nodes, 10^5 edges,
float weights in [1, 100), one pair in ten doubled on the multigraphs). A multigraph's searches run on
a least-weight projection or its own rows; this shows what each costs per batch. Best of 3 after a
warm-up, milliseconds per 20 pairs."""

import random
import sys
import time

from quorvex import _qvx


def build(cls, n, m, seed=1):
    rng = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(n))
    edges = []
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v:
            continue
        edges.append((u, v, rng.uniform(1.0, 100.0)))
        if G.is_multigraph() and rng.random() < 0.1 and len(edges) < m:
            edges.append((u, v, rng.uniform(1.0, 100.0)))
    G.add_weighted_edges_from(edges)
    return G


def best(f, k=3):
    f()
    ts = []
    for _ in range(k):
        t0 = time.perf_counter()
        f()
        ts.append(time.perf_counter() - t0)
    return min(ts) * 1e3


def main():
    n, m = (int(a) for a in sys.argv[1:3]) if len(sys.argv) > 2 else (20_000, 100_000)
    rng = random.Random(7)
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(20)]
    searches = {
        "bidirectional_dijkstra": lambda G, s, t: _qvx.bidirectional_dijkstra(G, s, t),
        "astar_path": lambda G, s, t: _qvx.astar_path(G, s, t),
        "dijkstra_path": lambda G, s, t: _qvx.dijkstra_path(G, s, t),
    }
    print(f"n={n} m={m}, ms per 20 pairs")
    for cls in (_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph):
        G = build(cls, n, m)
        row = []
        for name, f in searches.items():
            def batch():
                for s, t in pairs:
                    try:
                        f(G, s, t)
                    except Exception:  # no path (directed classes)
                        pass
            row.append(f"{name} {best(batch):8.2f}")
        print(f"{cls.__name__:13s} " + "  ".join(row))


if __name__ == "__main__":
    main()
