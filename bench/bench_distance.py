"""diameter, closeness_centrality and harmonic_centrality on sparse random graphs (5 edges per
node) of 10^3, 10^4 and (with --max-nodes 100000) 10^5 nodes: the three arms of the measuring
entries side by side (persource, chunked, auto) at 1 worker (a child process pinned to one CPU) and
all workers, the public entries with their dicts, and the peers (igraph Graph.diameter /
eccentricity / closeness / harmonic_centrality, networkit distance.Diameter / centrality.Closeness /
HarmonicCloseness, rustworkx closeness_centrality), results handed to Python. The ratio is quorvex
(all workers) over the fastest peer of the same case. bench_distance (the native bench) times the
kernels alone against a bare per-source sweep.

A second table times the path-length measures on the same graphs: average_shortest_path_length by
its three unweighted arms and its public entry, the weighted (Dijkstra) route with weights 1..10,
global_efficiency and wiener_index, against igraph Graph.average_path_length (unweighted and
weighted) and rustworkx unweighted_average_shortest_path_length; the ratio is quorvex (all workers)
over the fastest peer where one has the operation.

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_distance.py [--max-nodes 10000]

Without the peers (the project's .venv) only quorvex is timed.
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
        k = (u, v) if u < v else (v, u)
        if u == v or k in seen:
            continue
        seen.add(k)
        edges.append((u, v))
    return edges


def connected(n, seed=1):
    """A spanning path through a shuffled order plus random edges up to 5n: connected, sparse."""
    rnd = random.Random(seed)
    order = list(range(n))
    rnd.shuffle(order)
    edges = set()
    for a, b in zip(order, order[1:]):
        edges.add((min(a, b), max(a, b)))
    for u, v in sparse_random(n, 4 * n, seed + 1):
        edges.add((min(u, v), max(u, v)))
    return sorted(edges)


def timeit(fn, repeat):
    gc.collect()
    t0 = time.perf_counter()
    r = fn()
    best = time.perf_counter() - t0
    del r
    for _ in range(repeat if best < 5 else 0):
        gc.collect()
        t0 = time.perf_counter()
        r = fn()
        best = min(best, time.perf_counter() - t0)
        del r
    return best


KINDS = ["diameter", "closeness", "harmonic"]


def quorvex_times(n, edges, repeat):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    arm = {"diameter": _qvx._distance_measures_arm, "closeness": _qvx._closeness_centrality_arm,
           "harmonic": _qvx._harmonic_centrality_arm}
    public = {"diameter": _qvx.diameter, "closeness": _qvx.closeness_centrality,
              "harmonic": _qvx.harmonic_centrality}
    out = {}
    for k in KINDS:
        for a in ("persource", "chunked", "auto"):
            out[f"{k} {a}"] = timeit(lambda: arm[k](G, a), repeat)
        out[f"{k} public"] = timeit(lambda: public[k](G), repeat)
    return out


PATH_KINDS = ["aspl persource", "aspl chunked", "aspl auto", "aspl public", "aspl weighted", "global efficiency",
              "wiener index"]


def weights_of(edges, seed=3):
    rnd = random.Random(seed)
    return [rnd.randint(1, 10) for _ in edges]


def quorvex_path_times(n, edges, repeat):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    W = _qvx.Graph()
    W.add_nodes_from(range(n))
    W.add_weighted_edges_from([(u, v, w) for (u, v), w in zip(edges, weights_of(edges))])
    out = {f"aspl {a}": timeit(lambda: _qvx._average_shortest_path_length_arm(G, a), repeat)
           for a in ("persource", "chunked", "auto")}
    out["aspl public"] = timeit(lambda: _qvx.average_shortest_path_length(G), repeat)
    out["aspl weighted"] = timeit(lambda: _qvx.average_shortest_path_length(W, weight="weight"), repeat)
    out["global efficiency"] = timeit(lambda: _qvx.global_efficiency(G), repeat)
    out["wiener index"] = timeit(lambda: _qvx.wiener_index(G), repeat)
    return out


def peer_path_times(n, edges, repeat):
    out = {}
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges)
        w = weights_of(edges)
        out["igraph"] = {"aspl public": timeit(lambda: g.average_path_length(directed=False), repeat)}
        try:
            out["igraph"]["aspl weighted"] = timeit(lambda: g.average_path_length(directed=False, weights=w), repeat)
        except TypeError:
            pass
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.extend_from_edge_list(edges)
        out["rustworkx"] = {"aspl public": timeit(lambda: rx.unweighted_average_shortest_path_length(g), repeat)}
    except ImportError:
        pass
    return out


def peer_times(n, edges, repeat):
    out = {}
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges)
        out["igraph"] = {"diameter": timeit(lambda: g.diameter(directed=False), repeat),
                         "closeness": timeit(lambda: g.closeness(), repeat),
                         "harmonic": timeit(lambda: g.harmonic_centrality(), repeat)}
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=False)
        for u, v in edges:
            g.addEdge(u, v)

        def run(algo):
            algo.run()
            return algo

        out["networkit"] = {
            "diameter": timeit(lambda: run(nk.distance.Diameter(g, nk.distance.DiameterAlgo.EXACT)).getDiameter(),
                               repeat),
            "closeness": timeit(lambda: run(nk.centrality.Closeness(g, False, nk.centrality.ClosenessVariant.GENERALIZED)).scores(), repeat),
            "harmonic": timeit(lambda: run(nk.centrality.HarmonicCloseness(g, False)).scores(), repeat)}
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.extend_from_edge_list(edges)
        out["rustworkx"] = {"closeness": timeit(lambda: dict(rx.closeness_centrality(g)), repeat)}
    except ImportError:
        pass
    return out


def child(args):
    edges = connected(args.child)
    out = quorvex_times(args.child, edges, args.repeat)
    out.update(quorvex_path_times(args.child, edges, args.repeat))
    print(json.dumps(out))


def one_worker(args, n):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", str(n), "--repeat", str(args.repeat)]
    r = subprocess.run(cmd, env=dict(os.environ), capture_output=True, text=True, check=True,
                       preexec_fn=lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))}))
    return json.loads(r.stdout)


def fmt(t):
    return f"{'-':>9}" if t is None else f"{t * 1000:9.1f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max-nodes", type=int, default=10000)
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--child", type=int, default=None)
    args = ap.parse_args()
    if args.child:
        child(args)
        return
    print(f"load: {os.getloadavg()}")
    print(f"{'case':22} {'ps 1':>9} {'chk 1':>9} {'ps all':>9} {'chk all':>9} {'auto all':>9} {'public':>9} "
          f"{'bitpar x':>8} {'igraph':>9} {'nk':>9} {'rx':>9} {'ratio':>6}   (ms)")
    n = 1000
    tables = []
    while n <= args.max_nodes:
        edges = connected(n)
        mine = quorvex_times(n, edges, args.repeat)
        single = one_worker(args, n)
        peers = peer_times(n, edges, args.repeat)
        for k in KINDS:
            row = [peers.get(lib, {}).get(k) for lib in ("igraph", "networkit", "rustworkx")]
            known = [t for t in row if t is not None]
            ratio = f"{mine[f'{k} public'] / min(known):6.2f}" if known else "     -"
            speedup = mine[f"{k} persource"] / mine[f"{k} chunked"]
            print(f"{k + ' n=' + str(n):22} {fmt(single[f'{k} persource'])} {fmt(single[f'{k} chunked'])} "
                  f"{fmt(mine[f'{k} persource'])} {fmt(mine[f'{k} chunked'])} {fmt(mine[f'{k} auto'])} "
                  f"{fmt(mine[f'{k} public'])} {speedup:7.2f}x {fmt(row[0])} {fmt(row[1])} {fmt(row[2])} {ratio}",
                  flush=True)
        mine.update(quorvex_path_times(n, edges, args.repeat))
        tables.append((n, mine, single, peer_path_times(n, edges, args.repeat)))
        n *= 10
    print(f"\n{'case':28} {'1 worker':>9} {'all':>9} {'igraph':>9} {'rx':>9} {'ratio':>6}   (ms)")
    for n, mine, single, peers in tables:
        for k in PATH_KINDS:
            row = [peers.get(lib, {}).get(k) for lib in ("igraph", "rustworkx")]
            known = [t for t in row if t is not None]
            ratio = f"{mine[k] / min(known):6.2f}" if known else "     -"
            print(f"{k + ' n=' + str(n):28} {fmt(single[k])} {fmt(mine[k])} {fmt(row[0])} {fmt(row[1])} {ratio}",
                  flush=True)


if __name__ == "__main__":
    main()
