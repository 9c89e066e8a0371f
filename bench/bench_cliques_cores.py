"""Cliques and cores from Python: find_cliques on a random Graph of 10^4 nodes and 10^5 edges and on
a dense 200-node graph (edge probability 0.5), core_number and k_truss_rust on 10^6 edges (10^5
nodes), and in the same run the peers that have the operation, their results handed to Python
(igraph maximal_cliques and networkit MaximalCliques; igraph coreness, networkit CoreDecomposition
and rustworkx core_number), each case as the ratio to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_cliques_cores.py         # with the peers
    .venv/bin/python bench/bench_cliques_cores.py              # quorvex alone

The kernel times without the Python result, and the share of the byte-order sorts, are
bench_cliques_cores.cpp's."""

import os
import random
import time
from harness import best_ms


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def best(fn, repeat=3):
    return best_ms(fn, repeat)


SHAPES = {
    "find_cliques n=1e4 m=1e5": (10_000, 100_000),
    "find_cliques n=200 p=0.5": (200, 9_950),
    "core_number n=1e5 m=1e6": (100_000, 1_000_000),
    "k_truss_rust k=3 n=1e5 m=1e6": (100_000, 1_000_000),
}


def quorvex_case(case, n, edges):
    from quorvex import _qvx
    g = _qvx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    if case.startswith("find_cliques"):
        return best(lambda: _qvx.find_cliques(g))
    if case.startswith("core_number"):
        return best(lambda: _qvx.core_number(g), 5)
    return best(lambda: _qvx.k_truss_rust(g, 3))


def peer_case(case, n, edges):
    out = {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        if case.startswith("find_cliques"):
            out["igraph maximal_cliques"] = best(lambda: [list(c) for c in g.maximal_cliques()])
        elif case.startswith("core_number"):
            out["igraph coreness"] = best(lambda: dict(enumerate(g.coreness())), 5)
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n)
        for u, v in edges:
            g.addEdge(u, v)
        if case.startswith("find_cliques"):
            def cliques():
                mc = nk.clique.MaximalCliques(g)
                mc.run()
                return [list(c) for c in mc.getCliques()]
            out["networkit MaximalCliques"] = best(cliques)
        elif case.startswith("core_number"):
            def cores():
                cd = nk.centrality.CoreDecomposition(g)
                cd.run()
                return dict(enumerate(cd.scores()))
            out["networkit CoreDecomposition"] = best(cores, 5)
    except ImportError:
        pass
    try:
        import rustworkx as rx
        if case.startswith("core_number"):
            g = rx.PyGraph()
            g.add_nodes_from(range(n))
            g.add_edges_from_no_data(edges)
            out["rustworkx core_number"] = best(lambda: dict(rx.core_number(g)), 5)
    except ImportError:
        pass
    return out


def main():
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for case, (n, m) in SHAPES.items():
        edges = gnm(n, m)
        ours = quorvex_case(case, n, edges)
        peers = peer_case(case, n, edges)
        fastest = min(peers.values(), default=None)
        ratio = f"{ours / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
        print(f"quorvex {case:<30} {ours:9.2f} ms  {ratio}")
        for lib, t in sorted(peers.items(), key=lambda kv: kv[1]):
            print(f"    {lib:<36} {t:9.2f} ms")


if __name__ == "__main__":
    main()
