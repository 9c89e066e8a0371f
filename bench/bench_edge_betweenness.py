"""edge_betweenness_centrality, unweighted and weighted, on sparse random graphs of 10^3 and 10^4
nodes (5 edges per node), at 1 worker (a child process pinned to one CPU) and at all workers, side by
side with the peers (igraph Graph.edge_betweenness, networkit centrality.Betweenness with edge
scores, rustworkx edge_betweenness_centrality), every result handed to Python. The ratio is quorvex
(all workers) over the fastest peer of the same case; "fixed" is the share of a call spent outside
the searches (edge ids, the one sort of the result and the {(u, v): float} dict), timed as the same
call with an empty source list, which runs no search.

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_edge_betweenness.py [--max-nodes 10000]
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_centrality import fmt, sparse_random, timeit, weights_of  # noqa: E402


def cases(max_nodes):
    return [(f"random n={n}", n, sparse_random(n, 5 * n)) for n in (1000, 10000) if n <= max_nodes]


def quorvex_times(n, edges, w, repeat):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from([(u, v, x) for (u, v), x in zip(edges, w)])
    ebc = _qvx.edge_betweenness_centrality
    return {
        "unweighted": timeit(lambda: ebc(G), repeat),
        "weighted": timeit(lambda: ebc(G, weight="weight"), repeat),
        "fixed unweighted": timeit(lambda: ebc(G, sources=[]), repeat),
        "fixed weighted": timeit(lambda: ebc(G, sources=[], weight="weight"), repeat),
    }


def peer_times(n, edges, w, repeat):
    out = {}
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges)
        g.es["weight"] = w
        out["igraph"] = {"unweighted": timeit(lambda: g.edge_betweenness(directed=False), repeat),
                         "weighted": timeit(lambda: g.edge_betweenness(directed=False, weights="weight"), repeat)}
    except ImportError:
        pass
    try:
        import networkit as nk
        gu = nk.Graph(n, weighted=False)
        gw = nk.Graph(n, weighted=True)
        for (u, v), x in zip(edges, w):
            gu.addEdge(u, v)
            gw.addEdge(u, v, x)
        gu.indexEdges()
        gw.indexEdges()

        def nkb(g):
            b = nk.centrality.Betweenness(g, normalized=True, computeEdgeCentrality=True)
            b.run()
            return b.edgeScores()

        out["networkit"] = {"unweighted": timeit(lambda: nkb(gu), repeat), "weighted": timeit(lambda: nkb(gw), repeat)}
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.extend_from_edge_list(edges)
        # rustworkx has no weighted edge betweenness.
        out["rustworkx"] = {"unweighted": timeit(lambda: dict(rx.edge_betweenness_centrality(g)), repeat)}
    except ImportError:
        pass
    return out


def child(args):
    for name, n, edges in cases(args.max_nodes):
        if name == args.child:
            print(json.dumps(quorvex_times(n, edges, weights_of(edges), args.repeat)))
            return


def one_worker(args, name):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", name, "--max-nodes", str(args.max_nodes),
           "--repeat", str(args.repeat)]
    r = subprocess.run(cmd, env=dict(os.environ), capture_output=True, text=True, check=True,
                       preexec_fn=lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))}))
    return json.loads(r.stdout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max-nodes", type=int, default=10000)
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--child", default=None)
    args = ap.parse_args()
    if args.child:
        child(args)
        return
    print(f"load: {os.getloadavg()}")
    print(f"{'case':16} {'kind':10} {'qvx 1 thr':>10} {'qvx all':>10} {'fixed':>7} {'igraph':>10} "
          f"{'networkit':>10} {'rustworkx':>10} {'ratio':>7} {'search':>7}   (ms)")
    for name, n, edges in cases(args.max_nodes):
        w = weights_of(edges)
        mine = quorvex_times(n, edges, w, args.repeat)
        single = one_worker(args, name)
        peers = peer_times(n, edges, w, args.repeat)
        for kind in ("unweighted", "weighted"):
            row = [peers.get(lib, {}).get(kind) for lib in ("igraph", "networkit", "rustworkx")]
            known = [t for t in row if t is not None]
            fixed = mine[f"fixed {kind}"]
            share = f"{fixed / mine[kind]:7.1%}"
            ratio = f"{mine[kind] / min(known):7.2f}" if known else "      -"
            search = f"{(mine[kind] - fixed) / min(known):7.2f}" if known else "      -"
            print(f"{name:16} {kind:10} {fmt(single[kind])} {fmt(mine[kind])} {share} {fmt(row[0])} "
                  f"{fmt(row[1])} {fmt(row[2])} {ratio} {search}", flush=True)


if __name__ == "__main__":
    main()
