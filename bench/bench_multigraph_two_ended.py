"""bidirectional_dijkstra on a random MultiGraph of 2*10^5 nodes / 10^6 edges (integer weights
1..10, about one pair in ten doubled), called again and again on the unchanged graph: near pairs
(the two ends of an edge) and far pairs (random nodes). Run it once against each build to compare;
microseconds per call, median and best."""

import random
import statistics
import sys
import time

from quorvex import _qvx


def build(n, m, seed):
    rng = random.Random(seed)
    edges = []
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v:
            continue
        edges.append((u, v, {"weight": rng.randint(1, 10)}))
        if rng.random() < 0.1 and len(edges) < m:
            edges.append((u, v, {"weight": rng.randint(1, 10)}))
    G = _qvx.MultiGraph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    return G, edges


def per_call(G, pairs, rounds):
    times = []
    for _ in range(rounds):
        for s, t in pairs:
            t0 = time.perf_counter()
            _qvx.bidirectional_dijkstra(G, s, t)
            times.append((time.perf_counter() - t0) * 1e6)
    return statistics.median(times), min(times)


def main():
    n, m = (int(a) for a in sys.argv[1:3]) if len(sys.argv) > 2 else (200_000, 1_000_000)
    G, edges = build(n, m, 1)
    rng = random.Random(7)
    near = [edges[rng.randrange(len(edges))][:2] for _ in range(200)]
    far = [(rng.randrange(n), rng.randrange(n)) for _ in range(20)]
    _qvx.bidirectional_dijkstra(G, *near[0])  # the cached rows and the thread's scratch warm up
    print(f"n={n} m={m}")
    for name, pairs, rounds in (("near", near, 5), ("far", far, 3)):
        med, best = per_call(G, pairs, rounds)
        print(f"{name:5s} median {med:10.1f} us/call  best {best:10.1f} us/call")


if __name__ == "__main__":
    main()
