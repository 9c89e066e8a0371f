"""Timings of MultiGraph copies, subgraphs and a pickle round trip on a 10^6-edge multigraph."""

import pickle
import random
import sys
import time

from quorvex import _qvx


def build(n_nodes, n_edges, seed=1):
    rng = random.Random(seed)
    G = _qvx.MultiGraph()
    G.add_nodes_from(range(n_nodes))
    G.add_edges_from((rng.randrange(n_nodes), rng.randrange(n_nodes)) for _ in range(n_edges))
    return G


def timed(label, f, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        r = f()
        best = min(best, time.perf_counter() - t)
        del r
    print(f"{label:<28} {best * 1e3:10.1f} ms")


def main():
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    n = m // 10
    G = build(n, m)
    print(f"MultiGraph with {G.number_of_nodes()} nodes and {G.number_of_edges()} edges")
    half = list(range(0, n, 2))
    timed("copy", G.copy)
    timed("_native_copy", G._native_copy)
    timed("subgraph (half the nodes)", lambda: G.subgraph(half))
    timed("pickle round trip", lambda: pickle.loads(pickle.dumps(G, protocol=pickle.HIGHEST_PROTOCOL)))


if __name__ == "__main__":
    main()
