"""betweenness_centrality, unweighted and weighted, on a sparse random graph (5 edges per node) and a
grid of about 10^3, 10^4 and 10^5 edges, at 1 worker (a child process pinned to one CPU, so the
pool has one thread) and at all workers, side by side with the peers (igraph Graph.betweenness,
networkit centrality.Betweenness, rustworkx betweenness_centrality), every result handed to Python.
The ratio is quorvex (all workers) over the fastest peer of the same case. bench_centrality (the
native bench) times the kernels alone against a bare C++ Brandes and reports the merge share.

The peers live only in the separate venv that ../shared/bench/peers/setup makes; run this with
that interpreter and the project's package on the path:

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_centrality.py [--max-edges 100000]
        [--grid-max-edges 10000] [--repeat 3]

Without the peers installed (the project's .venv) only quorvex is timed. The 10^5-edge grid has
50,000 nodes (about 10^10 steps for every library) and runs only when --grid-max-edges allows it.
"""

import argparse
import gc
import json
import os
import random
import subprocess
import sys
import time


def sparse_random(n, m, seed=1):
    rnd = random.Random(seed)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u == v:
            continue
        k = (u, v) if u < v else (v, u)
        if k in seen:
            continue
        seen.add(k)
        edges.append((u, v))
    return edges


def grid(side):
    edges = []
    for r in range(side):
        for c in range(side):
            if c + 1 < side:
                edges.append((r * side + c, r * side + c + 1))
            if r + 1 < side:
                edges.append((r * side + c, (r + 1) * side + c))
    return edges


def weights_of(edges, seed=2):
    rnd = random.Random(seed)
    return [rnd.uniform(1.0, 100.0) for _ in edges]


def cases(max_edges, grid_max_edges):
    out = []
    for m in (1000, 10000, 100000):
        if m <= max_edges:
            out.append((f"random m={m}", m // 5, sparse_random(m // 5, m)))
        if m <= min(max_edges, grid_max_edges):
            side = 2
            while 2 * (side + 1) * side < m:
                side += 1
            out.append((f"grid m={2 * side * (side - 1)}", side * side, grid(side)))
    out.append(("anchor n=5000 m=25000", 5000, sparse_random(5000, 25000)))
    return out


def timeit(fn, repeat):
    gc.collect()
    t0 = time.perf_counter()
    r = fn()
    first = time.perf_counter() - t0
    del r
    best = first
    for _ in range(repeat if first < 5 else 0):
        gc.collect()
        t0 = time.perf_counter()
        r = fn()
        best = min(best, time.perf_counter() - t0)
        del r
    return best


def quorvex_times(n, edges, w, repeat):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from([(u, v, x) for (u, v), x in zip(edges, w)])
    return {
        "unweighted": timeit(lambda: _qvx.betweenness_centrality(G), repeat),
        "weighted": timeit(lambda: _qvx.betweenness_centrality(G, weight="weight"), repeat),
    }


def peer_times(n, edges, w, repeat):
    out = {}
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges)
        g.es["weight"] = w
        out["igraph"] = {"unweighted": timeit(lambda: g.betweenness(directed=False), repeat),
                         "weighted": timeit(lambda: g.betweenness(directed=False, weights="weight"), repeat)}
    except ImportError:
        pass
    try:
        import networkit as nk
        gu = nk.Graph(n, weighted=False)
        gw = nk.Graph(n, weighted=True)
        for (u, v), x in zip(edges, w):
            gu.addEdge(u, v)
            gw.addEdge(u, v, x)

        def nkb(g):
            b = nk.centrality.Betweenness(g, normalized=True)
            b.run()
            return b.scores()

        out["networkit"] = {"unweighted": timeit(lambda: nkb(gu), repeat), "weighted": timeit(lambda: nkb(gw), repeat)}
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.extend_from_edge_list(edges)
        # rustworkx has no weighted node betweenness.
        out["rustworkx"] = {"unweighted": timeit(lambda: dict(rx.betweenness_centrality(g, normalized=True)), repeat)}
    except ImportError:
        pass
    return out


def child(args):
    """Times quorvex alone on one case and prints the times as JSON (run pinned to one CPU)."""
    for name, n, edges in cases(args.max_edges, args.grid_max_edges):
        if name == args.child:
            print(json.dumps(quorvex_times(n, edges, weights_of(edges), args.repeat)))
            return


def one_worker(args, name):
    env = dict(os.environ)
    cmd = [sys.executable, os.path.abspath(__file__), "--child", name, "--max-edges", str(args.max_edges),
           "--grid-max-edges", str(args.grid_max_edges), "--repeat", str(args.repeat)]
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, check=True,
                       preexec_fn=lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))}))
    return json.loads(r.stdout)


def fmt(t):
    return f"{'-':>10}" if t is None else f"{t * 1000:10.1f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max-edges", type=int, default=100000)
    ap.add_argument("--grid-max-edges", type=int, default=10000)
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--child", default=None)
    args = ap.parse_args()
    if args.child:
        child(args)
        return
    print(f"load: {os.getloadavg()}")
    print(f"{'case':24} {'kind':10} {'qvx 1 thr':>10} {'qvx all':>10} {'igraph':>10} {'networkit':>10} "
          f"{'rustworkx':>10} {'ratio':>7}   (ms)")
    for name, n, edges in cases(args.max_edges, args.grid_max_edges):
        w = weights_of(edges)
        mine = quorvex_times(n, edges, w, args.repeat)
        single = one_worker(args, name)
        peers = peer_times(n, edges, w, args.repeat)
        for kind in ("unweighted", "weighted"):
            row = [peers.get(lib, {}).get(kind) for lib in ("igraph", "networkit", "rustworkx")]
            known = [t for t in row if t is not None]
            ratio = f"{mine[kind] / min(known):7.2f}" if known else "      -"
            print(f"{name:24} {kind:10} {fmt(single[kind])} {fmt(mine[kind])} {fmt(row[0])} {fmt(row[1])} "
                  f"{fmt(row[2])} {ratio}", flush=True)


if __name__ == "__main__":
    main()
