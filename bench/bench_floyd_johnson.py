"""floyd_warshall on random Graphs of 500 and 1,000 nodes (5 edges per node, float weights 1..10),
and johnson_path_directed on a random DiGraph of 2,000 nodes / 10^4 edges with negative weights that
follow a node potential (so no negative cycle). bench_floyd_johnson (the native bench) times the
kernels alone on the same shapes; the rest of each total here is the result building (n^2 floats,
or n path dicts)."""

import random

from harness import best_time
from quorvex import _qvx


def floyd_graph(n, rng):
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    for _ in range(5 * n):
        G.add_edge(rng.randrange(n), rng.randrange(n), weight=rng.uniform(1.0, 10.0))
    return G


def johnson_graph(n, m, rng):
    pot = [rng.uniform(0.0, 3.0) for _ in range(n)]
    G = _qvx.DiGraph()
    G.add_nodes_from(range(n))
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        G.add_edge(u, v, weight=rng.uniform(0.5, 10.0) / 4 + pot[v] - pot[u])
    return G


def main():
    rng = random.Random(7)
    print(f"{'case':52s} {'best':>10s}")
    for n in (500, 1000):
        G = floyd_graph(n, rng)
        print(f"{'floyd_warshall, %d nodes' % n:52s} {best_time(lambda: _qvx.floyd_warshall(G)) * 1e3:8.2f} ms")
        print(f"{'floyd_warshall_predecessor_and_distance, %d' % n:52s} "
              f"{best_time(lambda: _qvx.floyd_warshall_predecessor_and_distance(G)) * 1e3:8.2f} ms")
        floor = best_time(lambda: {u: {v: 1.5 for v in range(n)} for u in range(n)})
        print(f"{'  floor: a dict of %d dicts of %d floats in Python' % (n, n):52s} {floor * 1e3:8.2f} ms")
    D = johnson_graph(2000, 10000, rng)
    negative = sum(1 for _, _, w in D.edges(data="weight") if w < 0)
    print(f"{'johnson_path_directed, 2e3 nodes 1e4 edges (%d neg)' % negative:52s} "
          f"{best_time(lambda: _qvx.johnson_path_directed(D)) * 1e3:8.2f} ms")


if __name__ == "__main__":
    main()
