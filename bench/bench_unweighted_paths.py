"""Python totals of the unweighted path functions on the shape of bench_unweighted_paths.cpp
(2e5 nodes, 1e6 edges); the native bench gives the kernel share, the rest is conversion."""

import time

from quorvex import _qvx
from harness import best_ms

N = 200000


def best(f, repeats=5):
    return best_ms(f, repeats)


def main():
    G = _qvx.Graph()
    G.add_nodes_from(range(N))
    G.add_edges_from((i, (i * (2 * k + 1) + k * 7919) % N) for i in range(N) for k in range(1, 6))
    print(f"nodes={G.number_of_nodes()} edges={G.number_of_edges()}")
    print(f"single_source_shortest_path_length  {best(lambda: _qvx.single_source_shortest_path_length(G, 0)):8.2f} ms")
    print(f"single_source_shortest_path         {best(lambda: _qvx.single_source_shortest_path(G, 0)):8.2f} ms")
    print(f"single_target_shortest_path_length  {best(lambda: _qvx.single_target_shortest_path_length(G, 0)):8.2f} ms")
    sources = [i * 3001 % N for i in range(64)]
    print(f"shortest_path_length_matrix 64 src   {best(lambda: _qvx.shortest_path_length_matrix(G, sources), 3):8.2f} ms")


if __name__ == "__main__":
    main()
