"""The single-source, multi-source, path and Voronoi entries on the graphs of bench_dijkstra_sssp.cpp
(five weighted arcs per node over 2 * 10^5 nodes, weights 1..10, 10^6 edges): total time per call
and per settled node, full sweep and with a cutoff keeping about 1% of the nodes. The native bench
times the kernels on the same shape; the difference is the conversion (dicts, lists, node objects).
Then multi_source_dijkstra_path_length from two nodes with cutoff 2 inside rings of 10^4 to 10^6
nodes: time per call and the peak of Python-side allocations (tracemalloc)."""

import sys
import tracemalloc

from harness import best_time
from quorvex import _qvx

N = 200_000


def weighted(cls):
    G = cls()
    G.add_nodes_from(range(N))
    G.add_edges_from(
        (i, (i * (2 * k + 1) + k * 7919) % N, {"weight": (i * 31 + k * 17) % 10 + 1})
        for i in range(N)
        for k in range(1, 6)
    )
    return G


def row(what, settled, seconds):
    print(f"{what:<56} settled {settled:>7}  {seconds * 1e3:9.3f} ms  {seconds * 1e9 / settled:8.1f} ns/settled")


def main():
    for cls in (_qvx.Graph, _qvx.DiGraph):
        G = weighted(cls)
        full = _qvx.single_source_dijkstra_path_length(G, 0)
        cut = list(full.values())[N // 100]
        near = len(_qvx.single_source_dijkstra_path_length(G, 0, cutoff=cut))
        name = cls.__name__
        print(f"{name}: m={G.number_of_edges()}, cutoff {cut} keeps {near} nodes")
        for label, kw, k, reps in (("full", {}, len(full), 3), ("cutoff", {"cutoff": cut}, near, 20)):
            row(f"{name} single_source_dijkstra_path_length {label}", k,
                best_time(lambda: _qvx.single_source_dijkstra_path_length(G, 0, **kw), reps))
            row(f"{name} single_source_dijkstra {label}", k,
                best_time(lambda: _qvx.single_source_dijkstra(G, 0, **kw), reps))
        row(f"{name} single_source_dijkstra_path", len(full), best_time(lambda: _qvx.single_source_dijkstra_path(G, 0), 3))
        if cls is _qvx.Graph:
            centers = [i * 1999 % N for i in range(100)]
            row("Graph voronoi_cells_rust, 100 centers", N, best_time(lambda: _qvx.voronoi_cells_rust(G, centers), 3))
        del G

    print("\nmulti_source_dijkstra_path_length, sources [0, n/2], cutoff 2, ring of n nodes")
    for n in (10_000, 100_000, 1_000_000):
        R = _qvx.Graph()
        R.add_edges_from((i, (i + 1) % n) for i in range(n))
        sources = [0, n // 2]
        _qvx.multi_source_dijkstra_path_length(R, sources, cutoff=2)
        t = best_time(lambda: _qvx.multi_source_dijkstra_path_length(R, sources, cutoff=2), 200)
        tracemalloc.start()
        got = _qvx.multi_source_dijkstra_path_length(R, sources, cutoff=2)
        _, peak = tracemalloc.get_traced_memory()
        tracemalloc.stop()
        print(f"  n={n:>8}  settled {len(got)}  {t * 1e6:8.2f} us  python peak {peak} bytes")
        del R


if __name__ == "__main__":
    sys.exit(main())
