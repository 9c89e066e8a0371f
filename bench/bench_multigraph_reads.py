"""MultiGraph edge lists and weighted degrees on a 10^6-edge multigraph, against iterating a Python
list of the same tuples. Run with PYTHONPATH pointing at the built package."""

import random
import sys

from harness import best_time
from quorvex import _qvx


def best(fn, repeat=3):
    return best_time(fn, repeat)



def build(n_nodes, n_edges, weight):
    rng = random.Random(7)
    G = _qvx.MultiGraph()
    G.add_nodes_from(range(n_nodes))
    edges = [(rng.randrange(n_nodes), rng.randrange(n_nodes), {"w": weight(rng)}) for _ in range(n_edges)]
    G.add_edges_from(edges)
    return G


def main(n_edges=10**6):
    n_nodes = n_edges // 10
    G = build(n_nodes, n_edges, lambda r: r.randrange(1, 100))
    for data, keys in [(False, False), (False, True), (True, False), (True, True), ("w", True)]:
        first = G._native_edge_view_list(data, keys, None)
        baseline = list(first)
        t_native = best(lambda: [t for t in G._native_edge_view_list(data, keys, None)])
        t_list = best(lambda: [t for t in baseline])
        print(f"edge list data={data!s:5} keys={keys!s:5}: native {t_native * 1e3:8.1f} ms, "
              f"python list {t_list * 1e3:8.1f} ms ({len(first)} tuples)")
    for label, weight in [("int", lambda r: r.randrange(1, 100)), ("float", lambda r: r.random())]:
        H = build(n_nodes, n_edges, weight)
        degrees = H._native_weighted_degree("w")
        baseline = list(degrees)
        t_native = best(lambda: H._native_weighted_degree("w"))
        t_list = best(lambda: [t for t in baseline])
        print(f"weighted degree ({label:5}): native {t_native * 1e3:8.1f} ms, python list {t_list * 1e3:8.1f} ms "
              f"({len(degrees)} nodes)")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10**6)
