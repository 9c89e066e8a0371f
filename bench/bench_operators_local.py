"""The neighbourhood operators from Python: ego graph on 10^6 edges (radius 2 and 10), power (k = 2)
on a sparse graph of 10^4 nodes, SNAP aggregation on 10^5 nodes, double edge swaps (nswap = 1000) on
10^5 edges; in the same run the peers that have the operation, the Python graph in hand, each case
as the ratio to the fastest. The quotient, identification, SNAP and dedensification have no peer:
bench_operators_local.cpp times their kernels against a bare pass over compressed rows.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_operators_local.py       # with the peers
    .venv/bin/python bench/bench_operators_local.py            # quorvex alone"""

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
    "ego_graph m=1e6 radius=2": (100_000, 1_000_000),
    "ego_graph m=1e6 radius=10": (100_000, 1_000_000),
    "power n=1e4 k=2": (10_000, 30_000),
    "snap_aggregation n=1e5": (100_000, 500_000),
    "double_edge_swap m=1e5 nswap=1000": (20_000, 100_000),
}


def quorvex_cases(edges_of):
    from quorvex import _qvx

    graphs = {}
    for case, (n, m) in SHAPES.items():
        if (n, m) not in graphs:
            g = _qvx.Graph()
            g.add_nodes_from(range(n))
            g.add_edges_from(edges_of(n, m))
            graphs[n, m] = g
    g = lambda case: graphs[SHAPES[case]]  # noqa: E731
    calls = {
        "ego_graph m=1e6 radius=2": lambda: _qvx.ego_graph_rust(g("ego_graph m=1e6 radius=2"), 0, 2),
        "ego_graph m=1e6 radius=10": lambda: _qvx.ego_graph_rust(g("ego_graph m=1e6 radius=10"), 0, 10),
        "power n=1e4 k=2": lambda: _qvx.power_rust(g("power n=1e4 k=2"), 2),
        "snap_aggregation n=1e5": lambda: _qvx.snap_aggregation_rust(g("snap_aggregation n=1e5"), []),
        "double_edge_swap m=1e5 nswap=1000": lambda: _qvx.double_edge_swap_rust(
            g("double_edge_swap m=1e5 nswap=1000"), 1000, 100, 0),
    }
    # The swaps take seconds per call (a store copy and an edge-list rebuild per swap): one run.
    return {k: best(f, 1 if k.startswith("double_edge_swap") else 3) for k, f in calls.items()}


def peer_cases(edges_of):
    out = {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best(fn)

    try:
        import igraph

        for case in ("ego_graph m=1e6 radius=2", "ego_graph m=1e6 radius=10"):
            n, m = SHAPES[case]
            ig = igraph.Graph(n=n, edges=edges_of(n, m))
            r = int(case.rsplit("=", 1)[1])
            add(case, "igraph neighborhood+induced_subgraph",
                lambda ig=ig, r=r: ig.induced_subgraph(ig.neighborhood(0, order=r)))
        n, m = SHAPES["power n=1e4 k=2"]
        ig = igraph.Graph(n=n, edges=edges_of(n, m))

        def power():
            hood = ig.neighborhood(order=2, mindist=1)
            return igraph.Graph(n=n, edges=[(i, j) for i, row in enumerate(hood) for j in row if j > i])

        add("power n=1e4 k=2", "igraph neighborhood(order=2)", power)
        n, m = SHAPES["double_edge_swap m=1e5 nswap=1000"]
        ig = igraph.Graph(n=n, edges=edges_of(n, m))
        add("double_edge_swap m=1e5 nswap=1000", "igraph rewire", lambda: ig.copy().rewire(1000))
    except ImportError:
        pass
    try:
        import networkit as nk

        n, m = SHAPES["double_edge_swap m=1e5 nswap=1000"]
        gk = nk.Graph(n)
        for u, v in edges_of(n, m):
            gk.addEdge(u, v)

        def switch():
            es = nk.randomization.EdgeSwitching(gk, numberOfSwapsPerEdge=1000 / m,
                                                degreePreservingShufflePreprocessing=False)
            es.run()

        add("double_edge_swap m=1e5 nswap=1000", "networkit EdgeSwitching", switch)
    except ImportError:
        pass
    return out


def main():
    cache = {}

    def edges_of(n, m):
        if (n, m) not in cache:
            cache[n, m] = gnm(n, m)
        return cache[n, m]

    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    ours = quorvex_cases(edges_of)
    peers = peer_cases(edges_of)
    for case, ms in ours.items():
        row = {"quorvex": ms, **peers.get(case, {})}
        fastest = min(row.values())
        cells = ", ".join(f"{lib} {t:.1f} ms ({t / fastest:.2f}x)" for lib, t in row.items())
        print(f"{case}: {cells}")


if __name__ == "__main__":
    main()
