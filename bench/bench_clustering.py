"""Triangle and clustering functions on random Graphs of 10^5 and 10^6 edges (n = m / 10): Python
totals at 1, 2 and all worker threads (each thread count in a child process pinned to that many
CPUs, which the worker pool takes as its size), and in the same run the peer libraries that have the
operation, their results handed to Python, each case as the ratio to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_clustering.py            # with the peers
    .venv/bin/python bench/bench_clustering.py                 # quorvex alone
    ... bench/bench_clustering.py 100000                       # one size

The kernel times without the Python result are bench_clustering.cpp's."""

import json
import os
import random
import subprocess
import sys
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


def best(fn, repeat):
    return best_ms(fn, repeat)


def quorvex_cases(m):
    from quorvex import _qvx
    n = m // 10
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(gnm(n, m))
    cases = {
        "triangles": lambda: _qvx.triangles(G),
        "clustering": lambda: _qvx.clustering(G),
        "transitivity": lambda: _qvx.transitivity(G),
        "average_clustering": lambda: _qvx.average_clustering(G),
        "all_triangles": lambda: _qvx.all_triangles(G),
    }
    if m <= 100_000:
        cases["square_clustering"] = lambda: _qvx.square_clustering(G)
        cases["generalized_degree_rust"] = lambda: _qvx.generalized_degree_rust(G)
        cases["robins_alexander_counts"] = lambda: _qvx.robins_alexander_counts(G)
    return {k: best(f, 5 if m <= 100_000 else 3) for k, f in cases.items()}


def peer_cases(m):
    """The peers' operations mapped to the function they stand beside; absent libraries are skipped."""
    n = m // 10
    edges = gnm(n, m)
    out = {}

    def add(case, lib, fn, repeat=3):
        out.setdefault(case, {})[lib] = best(fn, repeat)

    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        add("triangles", "igraph list_triangles", lambda: list(g.list_triangles()))
        add("all_triangles", "igraph list_triangles", lambda: list(g.list_triangles()))
        add("clustering", "igraph transitivity_local_undirected",
            lambda: dict(enumerate(g.transitivity_local_undirected(mode="zero"))))
        add("transitivity", "igraph transitivity_undirected", lambda: g.transitivity_undirected())
        add("average_clustering", "igraph transitivity_avglocal_undirected",
            lambda: g.transitivity_avglocal_undirected(mode="zero"))
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n)
        for u, v in edges:
            g.addEdge(u, v)

        def local():
            lcc = nk.centrality.LocalClusteringCoefficient(g, turbo=True)
            lcc.run()
            return dict(enumerate(lcc.scores()))

        add("triangles", "networkit LocalClusteringCoefficient", local)
        add("clustering", "networkit LocalClusteringCoefficient", local)
        add("transitivity", "networkit ClusteringCoefficient", lambda: nk.globals.ClusteringCoefficient.exactGlobal(g))
        add("average_clustering", "networkit ClusteringCoefficient",
            lambda: nk.globals.ClusteringCoefficient.sequentialAvgLocal(g))
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from_no_data(edges)
        add("transitivity", "rustworkx transitivity", lambda: rx.transitivity(g))
    except ImportError:
        pass
    return out


def child(threads, m):
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[-threads:])
    print(json.dumps(quorvex_cases(m)))


def main(sizes):
    cpus = len(os.sched_getaffinity(0))
    print(f"load {os.getloadavg()[0]:.2f} on {cpus} cpus")
    for m in sizes:
        ours = {}
        for threads in sorted({1, 2, cpus}):
            res = subprocess.run([sys.executable, __file__, "--child", str(threads), str(m)], check=True,
                                 capture_output=True, text=True, env=os.environ)
            ours[threads] = json.loads(res.stdout)
        peers = peer_cases(m)
        print(f"\nm={m} n={m // 10}")
        for case in ours[1]:
            fastest = min(peers.get(case, {}).values(), default=None)
            for threads, row in ours.items():
                t = row[case]
                speedup = ours[1][case] / t
                ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
                print(f"  quorvex {case:<26} {threads:>2} thr {t:9.2f} ms  x{speedup:4.2f} vs 1 thr  {ratio}")
            for lib, t in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
                print(f"    {lib:<48} {t:9.2f} ms")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(int(sys.argv[2]), int(sys.argv[3]))
    else:
        main([int(x) for x in sys.argv[1:]] or [100_000, 1_000_000])
