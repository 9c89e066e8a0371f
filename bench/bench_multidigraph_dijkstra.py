"""multidigraph_single_source_dijkstra_path_length on random MultiDiGraphs of 10^6 keyed edges
(integer weights 1..10, about one pair in ten doubled): 100 calls on an unchanged graph (the first
pays the shared adjacency's build, the rest reuse it), 100 calls alternating two graphs (each call
rebuilds), and 100 calls on the keyed-storage road (a text weight on an edge out of a node no search
reaches refuses the adjacency). Sources are fixed; ms per call."""

import random
import sys
import time

from quorvex import _qvx

sweep = _qvx.multidigraph_single_source_dijkstra_path_length


def build(n, m, seed):
    rng = random.Random(seed)
    edges = []
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        w = rng.randint(1, 10)
        edges.append((u, v, {"weight": w}))
        if rng.random() < 0.1 and len(edges) < m:
            edges.append((u, v, {"weight": rng.randint(1, 10)}))
    G = _qvx.MultiDiGraph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    return G


def timed(calls):
    out = []
    for call in calls:
        t0 = time.perf_counter()
        call()
        out.append((time.perf_counter() - t0) * 1e3)
    return out


def main():
    n, m = (int(a) for a in sys.argv[1:3]) if len(sys.argv) > 2 else (200_000, 1_000_000)
    A, B = build(n, m, 1), build(n, m, 2)
    K = build(n, m, 1)
    K.add_edge("far", 0, weight="5")
    same = timed([lambda: sweep(A, 0)] * 100)
    print(f"n={n} m={m}; one sweep settles {len(sweep(A, 0))} nodes")
    print(f"unchanged graph: first {same[0]:.1f} ms, rest {sum(same[1:]) / 99:.1f} ms/call")
    alt = timed([(lambda G=G: sweep(G, 0)) for G in [A, B] * 50])
    print(f"alternating two graphs: {sum(alt) / len(alt):.1f} ms/call")
    keyed = timed([lambda: sweep(K, 0)] * 100)
    print(f"keyed-storage road: {sum(keyed) / len(keyed):.1f} ms/call")


if __name__ == "__main__":
    main()
