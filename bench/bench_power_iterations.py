"""pagerank (unweighted and weighted), hits and eigenvector_centrality on a random digraph of about
10^4, 10^5 and 10^6 arcs (5 per node), side by side with the peers, every result handed to Python.

The iteration count is fixed for everyone: ours by a tolerance that is never met (the call then
raises after max_iter iterations, without building the dict), networkit by maxIterations with a
zero tolerance, rustworkx by max_iter with a tolerance it cannot meet (it raises too). igraph's
PageRank (PRPACK) and hub/authority scores (ARPACK) are not power iterations: their totals are shown
as they are. Per case: our total with the default settings, our time per iteration and our dict
conversion (a one-iteration run that converges, minus a one-iteration run that raises), the peers'
time per iteration where it can be fixed, and the ratio of ours per iteration to the fastest peer's.

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_power_iterations.py [--max-edges 1000000]

Without the peers installed only quorvex is timed. bench_power_iterations (the native bench) times the
kernels alone against a bare C++ power iteration on the same rows.
"""

import argparse
import gc
import os
import random
import time

K = 30


def arcs(n, m, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v and (u, v) not in seen:
            seen.add((u, v))
            out.append((u, v))
    return out


def best(fn, repeat=3):
    out = 1e300
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        try:
            fn()
        except Exception as e:  # the fixed-count runs end in a convergence failure on purpose
            if "converge" not in type(e).__name__.lower() and "converge" not in str(e).lower():
                raise
        out = min(out, time.perf_counter() - t0)
    return out


def quorvex_rows(n, edges, w):
    from quorvex import _qvx
    G = _qvx.DiGraph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from([(u, v, x) for (u, v), x in zip(edges, w)])
    rows = {}
    for kind, weight in (("pagerank", None), ("pagerank weighted", "weight")):
        total = best(lambda: _qvx.pagerank(G, weight=weight))
        one_raise = best(lambda: _qvx.pagerank(G, weight=weight, max_iter=1, tol=-1.0))
        one_dict = best(lambda: _qvx.pagerank(G, weight=weight, max_iter=1, tol=1e300))
        k_raise = best(lambda: _qvx.pagerank(G, weight=weight, max_iter=K, tol=-1.0))
        rows[kind] = (total, (k_raise - one_raise) / (K - 1), one_dict - one_raise)
    total = best(lambda: _qvx.eigenvector_centrality(G, max_iter=1000))
    one = best(lambda: _qvx.eigenvector_centrality(G, max_iter=1, tol=-1.0))
    k = best(lambda: _qvx.eigenvector_centrality(G, max_iter=K, tol=-1.0))
    rows["eigenvector"] = (total, (k - one) / (K - 1), None)
    rows["hits"] = (best(lambda: _qvx.hits(G)), None, None)
    return rows


def peer_rows(n, edges, w):
    out = {}
    try:
        import networkit as nk
        g, gw = nk.Graph(n, directed=True), nk.Graph(n, weighted=True, directed=True)
        for (u, v), x in zip(edges, w):
            g.addEdge(u, v)
            gw.addEdge(u, v, x)

        def pr(graph, iters):
            p = nk.centrality.PageRank(graph, damp=0.85, tol=0.0)
            p.maxIterations = iters
            p.run()
            return p.scores()

        for kind, graph in (("pagerank", g), ("pagerank weighted", gw)):
            out.setdefault(kind, {})["networkit"] = (best(lambda: pr(graph, K)) - best(lambda: pr(graph, 1))) / (K - 1)
    except ImportError:
        pass
    try:
        import rustworkx as rx
        g = rx.PyDiGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from([(u, v, x) for (u, v), x in zip(edges, w)])

        def rpr(iters, weighted):
            fn = (lambda e: e) if weighted else (lambda e: 1.0)
            return dict(rx.pagerank(g, alpha=0.85, weight_fn=fn, max_iter=iters, tol=1e-300))

        for kind, weighted in (("pagerank", False), ("pagerank weighted", True)):
            out.setdefault(kind, {})["rustworkx"] = (best(lambda: rpr(K, weighted)) - best(lambda: rpr(1, weighted))) / (K - 1)
        out.setdefault("hits", {})["rustworkx total"] = best(lambda: rx.hits(g))
    except ImportError:
        pass
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges, directed=True)
        g.es["weight"] = w
        out.setdefault("pagerank", {})["igraph total"] = best(lambda: g.pagerank())
        out.setdefault("pagerank weighted", {})["igraph total"] = best(lambda: g.pagerank(weights="weight"))
        out.setdefault("hits", {})["igraph total"] = best(lambda: (g.hub_score(), g.authority_score()))
        out.setdefault("eigenvector", {})["igraph total"] = best(lambda: g.eigenvector_centrality(directed=True))
    except ImportError:
        pass
    return out


def ms(t):
    return f"{'-':>9}" if t is None else f"{t * 1000:9.2f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max-edges", type=int, default=1_000_000)
    args = ap.parse_args()
    print(f"load: {os.getloadavg()}  iterations fixed at {K}")
    print(f"{'case':10} {'kernel':18} {'total':>9} {'per iter':>9} {'to dict':>9}   peers (ms; per iter unless 'total')")
    m = 10_000
    while m <= args.max_edges:
        n = m // 5
        edges = arcs(n, m)
        rnd = random.Random(2)
        w = [rnd.uniform(1.0, 10.0) for _ in edges]
        mine = quorvex_rows(n, edges, w)
        peers = peer_rows(n, edges, w)
        for kind, (total, per, conv) in mine.items():
            theirs = peers.get(kind, {})
            per_iter = [t for name, t in theirs.items() if "total" not in name]
            ratio = f"ratio {per / min(per_iter):.2f}" if per is not None and per_iter else ""
            shown = "  ".join(f"{name} {t * 1000:.2f}" for name, t in theirs.items())
            print(f"m={m:<8} {kind:18} {ms(total)} {ms(per)} {ms(conv)}   {shown}  {ratio}", flush=True)
        m *= 10


if __name__ == "__main__":
    main()
