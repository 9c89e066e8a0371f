"""Python totals of the unweighted all-pairs functions on the shapes of bench_all_pairs_bfs.cpp;
the native bench gives the kernel share, the rest is dict building. Run under `taskset -c 0` (or
`-c 0,1`) for the totals on one (two) worker threads: the pool follows the process's CPU mask."""

from harness import best_time, best_ms
from quorvex import _qvx


def best(f):
    return best_ms(f)


def spread(n, per_node):
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((i, (i * (2 * k + 1) + k * 7919) % n) for i in range(n) for k in range(1, per_node + 1))
    return G


def main():
    g5k = spread(5000, 10)
    print(f"nodes={g5k.number_of_nodes()} edges={g5k.number_of_edges()}")
    print(f"all_pairs_shortest_path_length 5e3      {best(lambda: _qvx.all_pairs_shortest_path_length(g5k)):9.2f} ms")
    g2k = spread(2000, 10)
    print(f"all_pairs_shortest_path 2e3             {best(lambda: _qvx.all_pairs_shortest_path(g2k)):9.2f} ms")
    grid = _qvx.Graph()
    grid.add_nodes_from(range(64))
    grid.add_edges_from((r * 8 + c, r * 8 + c + 1) for r in range(8) for c in range(7))
    grid.add_edges_from((r * 8 + c, (r + 1) * 8 + c) for r in range(7) for c in range(8))
    print(f"all_pairs_all_shortest_paths_rust 8x8   {best(lambda: _qvx.all_pairs_all_shortest_paths_rust(grid)):9.2f} ms")
    sparse = spread(1000, 2)
    print(f"all_pairs_all_shortest_paths_rust 1e3   {best(lambda: _qvx.all_pairs_all_shortest_paths_rust(sparse)):9.2f} ms")


if __name__ == "__main__":
    main()
