"""Keyed conversions of a random graph (10^6 edges by default) timed with the first pair lookup on the
result: the build, the first get_edge_data (which builds the edge index where the build left it to
the first lookup) and their sum, best of several runs.

    PYTHONPATH=python .venv/bin/python bench/bench_keyed_conversions_first_lookup.py [--m 1000000]

Run it against an older module (PYTHONPATH=<module>) for the before figures.
"""

import argparse
import gc
import random
import time

import quorvex._qvx as q


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=10**6)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    m = args.m
    n = max(2, m // 10)
    rnd = random.Random(1)
    edges = set()
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v:
            edges.add((min(u, v), max(u, v)))
    sources = {}
    for cls in (q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph):
        g = cls()
        g.add_nodes_from(range(n))
        g.add_edges_from(edges)
        sources[cls.__name__] = g
    a, b = min(edges)
    gc.collect()
    gc.freeze()

    def absorbed(target, absorb):
        t = target()
        absorb(t)
        return t

    jobs = [
        ("multigraph_absorb_graph", lambda: absorbed(q.MultiGraph, lambda t: q.multigraph_absorb_graph(t, sources["Graph"]))),
        ("MultiDiGraph._qvx_absorb_graph_bidirected",
         lambda: absorbed(q.MultiDiGraph, lambda t: t._qvx_absorb_graph_bidirected(sources["Graph"]))),
        ("MultiDiGraph._qvx_absorb_digraph_keyed",
         lambda: absorbed(q.MultiDiGraph, lambda t: t._qvx_absorb_digraph_keyed(sources["DiGraph"]))),
        ("MultiGraph.to_directed()", lambda: sources["MultiGraph"].to_directed()),
        ("MultiDiGraph.to_undirected()", lambda: sources["MultiDiGraph"].to_undirected()),
    ]
    print(f"{m} edges, {n} nodes, best of {args.repeat}")
    for name, make in jobs:
        build = lookup = float("inf")
        for _ in range(args.repeat):
            t0 = time.perf_counter()
            r = make()
            t1 = time.perf_counter()
            r.get_edge_data(a, b, 0)
            t2 = time.perf_counter()
            build, lookup = min(build, t1 - t0), min(lookup, t2 - t1)
            del r
        print(f"  {name:44s} build {build * 1e3:8.1f} ms   first lookup {lookup * 1e3:7.2f} ms"
              f"   sum {(build + lookup) * 1e3:8.1f} ms")


if __name__ == "__main__":
    main()
