"""The random generators that draw per edge (gnm_random_graph, fast_gnp_random_graph,
barabasi_albert_graph m=3 at n = 10^5 .. 1.6x10^6) and edges_nbunch_data(data=True) at 10^6 edges,
beside the peers in one process, each with its ratio to the fastest peer. edges_nbunch_data is also
set beside its floor: the same list of (u, v, dict) tuples built by list(zip(...)) from its own three
columns. gnp_random_graph draws every pair: its floor, the stream drawn alone in C, is
bench_generators_random.cpp's. Run the same script on an older module for "before" figures:

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python:bench $py bench/bench_random_generators_peers.py
    PYTHONPATH=<old module dir>:bench $py bench/bench_random_generators_peers.py
    ... --only ba,nbunch           # some of the groups (gnm, fast, ba, nbunch)

A process started right after one that freed a large heap (the nbunch group's graph) times its first
cases slow while the machine takes those pages back: run the small gnm group alone in doubt."""

import argparse
import gc
import sys
import time

from harness import best_ms, random_pairs


def load_peers():
    libs = {}
    for name in ("igraph", "rustworkx", "networkit"):
        try:
            libs[name] = __import__(name)
        except ImportError:
            pass
    if "networkit" in libs:
        libs["networkit"].engineering.setNumberOfThreads(1)
    return libs


def generator_cases(libs, only):
    from quorvex import _qvx

    ig, rx, nk = libs.get("igraph"), libs.get("rustworkx"), libs.get("networkit")
    out = []
    if "gnm" in only:
        n, m = 20000, 100000
        row = {"quorvex": lambda: _qvx.gnm_random_graph(n, m, 1)}
        if ig:
            row["igraph"] = lambda: ig.Graph.Erdos_Renyi(n, m=m)
        if rx:
            row["rustworkx"] = lambda: rx.undirected_gnm_random_graph(n, m, seed=1)
        out.append((f"gnm_random_graph({n}, {m})", row, 9))
    if "fast" in only:
        for n, p in ((10**4, 0.01), (10**5, 0.001)):
            row = {"quorvex": lambda n=n, p=p: _qvx.fast_gnp_random_graph(n, p, 1)}
            if ig:
                row["igraph"] = lambda n=n, p=p: ig.Graph.Erdos_Renyi(n, p)
            if nk:
                row["networkit"] = lambda n=n, p=p: nk.generators.ErdosRenyiGenerator(n, p).generate()
            if rx:
                row["rustworkx"] = lambda n=n, p=p: rx.undirected_gnp_random_graph(n, p, seed=1)
            out.append((f"fast_gnp_random_graph({n}, {p})", row, 3))
    if "ba" in only:
        for n in (10**5, 4 * 10**5, 16 * 10**5):
            row = {"quorvex": lambda n=n: _qvx.barabasi_albert_graph(n, 3, 1)}
            if ig:
                row["igraph"] = lambda n=n: ig.Graph.Barabasi(n, 3)
            if nk:
                row["networkit"] = lambda n=n: nk.generators.BarabasiAlbertGenerator(3, n).generate()
            if rx:
                row["rustworkx"] = lambda n=n: rx.barabasi_albert_graph(n, 3, seed=1)
            out.append((f"barabasi_albert_graph({n}, 3)", row, 3))
    return out


def nbunch_case(libs, m):
    from quorvex import _qvx

    edges, n, rng = random_pairs(m)
    weights = [rng.randint(1, 9) for _ in edges]
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": w}) for (u, v), w in zip(edges, weights))
    nodes = list(G)
    row = {"quorvex": lambda: _qvx.edges_nbunch_data(G, nodes, True)}
    first = _qvx.edges_nbunch_data(G, nodes, True)
    us, vs, ds = [t[0] for t in first], [t[1] for t in first], [t[2] for t in first]
    del first
    def zipped():  # with the collector paused, as the call pauses it
        gc.disable()
        try:
            return list(zip(us, vs, ds))
        finally:
            gc.enable()

    floor = {"list(zip(u, v, dict)) of its columns": zipped}
    rx = libs.get("rustworkx")
    if rx:
        r = rx.PyGraph()
        r.add_nodes_from(range(n))
        r.add_edges_from([(u, v, w) for (u, v), w in zip(edges, weights)])
        row["rustworkx edge_list"] = lambda: r.edge_list()
        row["rustworkx weighted_edge_list"] = lambda: r.weighted_edge_list()
    return (f"edges_nbunch_data(G, all nodes, True), m={m}", row, 5), floor


def timed(f, repeat, collect):
    # Warm-up right before its own timing: the allocator reaches its steady state for this result's
    # size (fresh pages at first) and thread pools settle.
    for _ in range(3 if repeat >= 5 else 1):
        f()
    return best_ms(f, repeat, collect=collect)


def show(label, row, repeat, extra=None, collect=False):
    # The generators' results are freed between calls anyway; a collection before each call only
    # hands their pages back, so the next call pays for them again.
    times = {k: timed(f, repeat, collect) for k, f in row.items()}
    extra_times = {k: timed(f, repeat, collect) for k, f in (extra or {}).items()}
    peer = min((v for k, v in times.items() if k != "quorvex"), default=None)
    print(f"{label}")
    for k, v in {**times, **extra_times}.items():
        ratio = f"{v / peer:6.2f}x" if peer else "   -   "
        print(f"    {k:40s} {v:10.2f} ms {ratio}")
    if extra_times:
        k, v = next(iter(extra_times.items()))
        print(f"    quorvex / floor: {times['quorvex'] / v:5.2f}")
    sys.stdout.flush()
    gc.collect()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only", default="gnm,fast,ba,nbunch")
    ap.add_argument("--m", type=int, default=10**6)
    a = ap.parse_args()
    only = set(a.only.split(","))
    from quorvex import _qvx

    libs = load_peers()
    time.sleep(1.0)  # the peers' worker threads go idle after import
    print(f"module: {_qvx.__file__}\npeers: {', '.join(libs) or 'none'}  (ratios to the fastest peer)")
    for label, row, repeat in generator_cases(libs, only):
        show(label, row, repeat)
    if "nbunch" in only:
        (label, row, repeat), floor = nbunch_case(libs, a.m)
        show(label, row, repeat, floor, collect=True)


if __name__ == "__main__":
    main()
