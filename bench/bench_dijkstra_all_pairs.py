"""The weighted all-pairs Dijkstra entries on a random Graph of 2,000 nodes / 10^4 edges (integer
weights 1..10): all_pairs_dijkstra_path_length (searches on the worker pool, dicts after),
all_pairs_dijkstra (strict sweep with the lock held, dicts per source) and all_pairs_dijkstra_path;
and dijkstra_predecessor_and_distance on 2*10^5 nodes / 10^6 edges. bench_dijkstra_all_pairs (the
native bench) times the kernels alone, at 1, 2 and all worker threads."""

import random

from harness import best_time
from quorvex import _qvx


def weighted(n, m, seed):
    rng = random.Random(seed)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    while G.number_of_edges() < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            G.add_edge(u, v, weight=rng.randint(1, 10))
    return G


def main():
    G = weighted(2000, 10_000, 1)
    rows = [
        ("all_pairs_dijkstra_path_length", lambda: _qvx.all_pairs_dijkstra_path_length(G)),
        ("all_pairs_dijkstra (lock held)", lambda: _qvx.all_pairs_dijkstra(G)),
        ("all_pairs_dijkstra_path", lambda: _qvx.all_pairs_dijkstra_path(G)),
    ]
    big = weighted(200_000, 1_000_000, 2)
    rows.append(("dijkstra_predecessor_and_distance, 1e6 edges",
                 lambda: _qvx.dijkstra_predecessor_and_distance(big, 0)))
    print(f"{'case':52s} {'best':>10s}")
    for name, fn in rows:
        print(f"{name:52s} {best_time(fn) * 1e3:8.1f} ms")


if __name__ == "__main__":
    main()
