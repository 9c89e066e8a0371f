"""Bellman-Ford entries: single_source_bellman_ford_path_length and bellman_ford_path_length on a
DiGraph of 10^5 edges with some negative edges and no negative cycle (every edge goes from a lower
to a higher node number, so no cycle exists at all; a backbone 0 -> 1 -> ... makes every node
reachable from 0; one other edge in ten weighs -1..-5, the rest 1..10), and all_pairs_bellman_ford_path_length on a DiGraph of 500 nodes and 2,000 edges."""

import random
import sys

from harness import best_time
from quorvex import _qvx


def dag(n, m, seed):
    rng = random.Random(seed)
    G = _qvx.DiGraph()
    G.add_nodes_from(range(n))
    seen = set()
    for u in range(n - 1):  # a backbone, so that node 0 reaches every node
        seen.add((u, u + 1))
        G.add_edge(u, u + 1, weight=rng.randint(1, 10))
    while len(seen) < m:
        u, v = sorted(rng.sample(range(n), 2))
        if (u, v) in seen:
            continue
        seen.add((u, v))
        w = -rng.randint(1, 5) if rng.random() < 0.1 else rng.randint(1, 10)
        G.add_edge(u, v, weight=w)
    return G


def main():
    G = dag(20_000, 100_000, 1)
    reached = _qvx.single_source_bellman_ford_path_length(G, 0)
    far = max(reached)
    print(f"nodes reached from 0: {len(reached)}; negative distances: {sum(d < 0 for d in reached.values())}")
    rows = []
    rows.append(("single_source_bellman_ford_path_length, 2e4 nodes / 1e5 edges",
                 best_time(lambda: _qvx.single_source_bellman_ford_path_length(G, 0))))
    rows.append(("bellman_ford_path_length (0 to a far node)", best_time(lambda: _qvx.bellman_ford_path_length(G, 0, far))))
    rows.append(("bellman_ford_path_length, source == target (entry floor)",
                 best_time(lambda: _qvx.bellman_ford_path_length(G, 0, 0))))
    H = dag(500, 2_000, 2)
    rows.append(("all_pairs_bellman_ford_path_length, 500 nodes / 2e3 edges",
                 best_time(lambda: _qvx.all_pairs_bellman_ford_path_length(H), repeat=3)))
    for label, t in rows:
        print(f"{label}: {t * 1e3:.2f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
