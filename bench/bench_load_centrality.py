"""load_centrality, load_centrality_weighted and percolation_centrality_weighted on sparse random
graphs (5 edges per node) of 10^3 and 10^4 nodes, at 1 worker (a child process pinned to one CPU)
and at all workers; dispersion_full_rust on 10^3 nodes; the group measures on one group. No peer
has load, percolation or dispersion: each is set beside the fastest peer's betweenness on the same
graph (igraph Graph.betweenness, networkit centrality.Betweenness, rustworkx
betweenness_centrality: the same per-source search), and quorvex's own betweenness is timed too.
The group measures are set beside networkit's GroupDegree / GroupCloseness scoreOfGroup.

The peers live only in the separate venv that ../shared/bench/peers/setup makes:

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_load_centrality.py [--max-nodes 10000]
        [--repeat 2]

Without the peers (the project's .venv) only quorvex is timed.
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_centrality import fmt, sparse_random, timeit, weights_of  # noqa: E402


def sizes(max_nodes):
    return [n for n in (1000, 10000) if n <= max_nodes]


def quorvex_graph(n, edges, w):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from([(u, v, x) for (u, v), x in zip(edges, w)])
    return G


def quorvex_times(n, edges, w, repeat):
    from quorvex import _qvx
    G = quorvex_graph(n, edges, w)
    ranks = list(range(n))
    states = [((i * 37) % 100) / 100 for i in range(n)]
    return {
        "betweenness": timeit(lambda: _qvx.betweenness_centrality(G), repeat),
        "load": timeit(lambda: _qvx.load_centrality(G), repeat),
        "betweenness weighted": timeit(lambda: _qvx.betweenness_centrality(G, weight="weight"), repeat),
        "load weighted": timeit(lambda: _qvx.load_centrality_weighted(G, "weight", ranks, True), repeat),
        "percolation": timeit(lambda: _qvx.percolation_centrality_weighted(G, "weight", states), repeat),
    }


def peer_betweenness(n, edges, w, repeat):
    """{library: (unweighted, weighted)} seconds; None where the library has no such form."""
    out = {}
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges)
        g.es["weight"] = w
        out["igraph"] = (timeit(lambda: g.betweenness(directed=False), repeat),
                         timeit(lambda: g.betweenness(directed=False, weights="weight"), repeat))
    except ImportError:
        pass
    try:
        import networkit as nk
        gu, gw = nk.Graph(n, weighted=False), nk.Graph(n, weighted=True)
        for (u, v), x in zip(edges, w):
            gu.addEdge(u, v)
            gw.addEdge(u, v, x)

        def run(g):
            b = nk.centrality.Betweenness(g, normalized=True)
            b.run()
            return b.scores()

        out["networkit"] = (timeit(lambda: run(gu), repeat), timeit(lambda: run(gw), repeat))
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.extend_from_edge_list(edges)
        out["rustworkx"] = (timeit(lambda: dict(rx.betweenness_centrality(g, normalized=True)), repeat), None)
    except ImportError:
        pass
    return out


def per_call(fn, repeat, calls=200):
    """One call's time from a loop of `calls` calls: a single call is too short to time."""
    return timeit(lambda: [fn() for _ in range(calls)], repeat) / calls


def group_times(n, edges, repeat):
    from quorvex import _qvx
    G = quorvex_graph(n, edges, [1.0] * len(edges))
    group = list(range(0, n, max(1, n // 20)))
    mine = {"group degree": per_call(lambda: _qvx.group_degree_centrality(G, group), repeat),
            "group closeness": per_call(lambda: _qvx.group_closeness_centrality_rust(G, group), repeat),
            "group betweenness": timeit(lambda: _qvx.group_betweenness_centrality_rust(G, group), repeat)}
    peers = {}
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=False)
        for u, v in edges:
            g.addEdge(u, v)
        if hasattr(nk.centrality.GroupDegree, "scoreOfGroup"):
            gd = nk.centrality.GroupDegree(g, len(group))
            peers["group degree"] = per_call(lambda: gd.scoreOfGroup(group), repeat)
        if hasattr(nk.centrality.GroupCloseness, "scoreOfGroup"):
            gc_ = nk.centrality.GroupCloseness(g, len(group))
            peers["group closeness"] = per_call(lambda: gc_.scoreOfGroup(group), repeat)
    except ImportError:
        pass
    return mine, peers


def child(args):
    n = int(args.child)
    edges = sparse_random(n, 5 * n)
    print(json.dumps(quorvex_times(n, edges, weights_of(edges), args.repeat)))


def one_worker(args, n):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", str(n), "--repeat", str(args.repeat)]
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
    from quorvex import _qvx
    print(f"load: {os.getloadavg()}")
    print(f"{'case':26} {'measure':22} {'qvx 1 thr':>10} {'qvx all':>10} {'peer bc':>10} {'ratio':>7}   (ms)")
    for n in sizes(args.max_nodes):
        edges = sparse_random(n, 5 * n)
        w = weights_of(edges)
        name = f"random n={n} m={5 * n}"
        mine = quorvex_times(n, edges, w, args.repeat)
        single = one_worker(args, n)
        peers = peer_betweenness(n, edges, w, args.repeat)
        best_u = min((t[0] for t in peers.values()), default=None)
        best_w = min((t[1] for t in peers.values() if t[1] is not None), default=None)
        for measure in mine:
            peer = best_w if ("weighted" in measure or measure == "percolation") else best_u
            ratio = f"{mine[measure] / peer:7.2f}" if peer else "      -"
            print(f"{name:26} {measure:22} {fmt(single[measure])} {fmt(mine[measure])} {fmt(peer)} {ratio}",
                  flush=True)
    n = 1000
    edges = sparse_random(n, 5 * n)
    G = quorvex_graph(n, edges, [1.0] * len(edges))
    t = timeit(lambda: _qvx.dispersion_full_rust(G, 1.0, 0.0, 0.0), args.repeat)
    peers = peer_betweenness(n, edges, [1.0] * len(edges), args.repeat)
    best_u = min((p[0] for p in peers.values()), default=None)
    ratio = f"{t / best_u:7.2f}" if best_u else "      -"
    print(f"{'random n=1000 m=5000':26} {'dispersion full':22} {fmt(None)} {fmt(t)} {fmt(best_u)} {ratio}")
    mine, group_peers = group_times(n, edges, args.repeat)
    for measure, t in mine.items():
        peer = group_peers.get(measure)
        ratio = f"{t / peer:7.2f}" if peer else "      -"
        fine = (lambda x: f"{'-':>10}" if x is None else f"{x * 1000:10.4f}") if measure != "group betweenness" else fmt
        print(f"{'random n=1000 m=5000':26} {measure:22} {fmt(None)} {fine(t)} {fine(peer)} {ratio}")


if __name__ == "__main__":
    main()
