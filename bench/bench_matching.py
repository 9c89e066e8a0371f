"""Matchings: max_weight_matching on random weighted Graphs of 10^3 and 10^4 nodes (average degree
10), maximal_matching and bipartite_hopcroft_karp_matching on 10^6 edges; in the same run the peers
that have the operation, results handed to Python, each case as the ratio to the fastest.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_matching.py            # with the peers
    .venv/bin/python bench/bench_matching.py                 # quorvex alone
    ... bench/bench_matching.py hopcroft                     # the cases whose name holds a word

rustworkx's max_weight_matching takes integer weights: it gets the weights times 10^6 rounded, as
the solver adapter here scales them. The kernel times and the adapter's share are
bench_matching.cpp's; maximal_matching has no peer with its greedy rule, the .cpp times it against a
bare greedy pass over compressed rows."""

import os
import random
import sys
import time
from harness import best_ms


def gnm(n, m, seed=1, sides=False):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        if sides:
            u, v = 2 * rng.randrange(n // 2), 2 * rng.randrange(n // 2) + 1
        else:
            u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def best(fn, repeat):
    return best_ms(fn, repeat)


def cases():
    """(case, edges, n, weights) for every timed case."""
    out = []
    for n in (1_000, 10_000):
        rng = random.Random(n)
        edges = gnm(n, 5 * n)
        out.append((f"max_weight_matching n={n}", edges, n, [rng.random() for _ in edges]))
    n = 200_000
    out.append(("maximal_matching m=1e6", gnm(n, 1_000_000), n, None))
    out.append(("bipartite_hopcroft_karp_matching m=1e6", gnm(n, 1_000_000, sides=True), n, None))
    return out


def quorvex_time(case, edges, n, weights):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    if weights is None:
        G.add_edges_from(edges)
    else:
        G.add_weighted_edges_from((u, v, w) for (u, v), w in zip(edges, weights))
    repeat = 1 if n >= 10_000 and weights is not None else 3
    if case.startswith("max_weight"):
        return best(lambda: _qvx.max_weight_matching(G), repeat)
    if case.startswith("maximal"):
        return best(lambda: _qvx.maximal_matching(G), repeat)
    left, right = list(range(0, n, 2)), list(range(1, n, 2))
    return best(lambda: _qvx.bipartite_hopcroft_karp_matching(G, left, right), repeat)


def peer_times(case, edges, n, weights):
    out = {}
    if case.startswith("max_weight"):
        try:
            import rustworkx as rx
            g = rx.PyGraph()
            g.add_nodes_from(range(n))
            g.add_edges_from([(u, v, round(w * 1e6)) for (u, v), w in zip(edges, weights)])
            out["rustworkx max_weight_matching"] = best(lambda: rx.max_weight_matching(g, weight_fn=int),
                                                        1 if n >= 10_000 else 3)
        except ImportError:
            pass
    if case.startswith("bipartite"):
        try:
            import igraph
            g = igraph.Graph(n=n, edges=edges)
            types = [i % 2 for i in range(n)]

            def run():
                mate = g.maximum_bipartite_matching(types).matching
                return {v: p for v, p in enumerate(mate) if p >= 0}

            out["igraph maximum_bipartite_matching"] = best(run, 3)
        except ImportError:
            pass
    return out


def main(words):
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for case, edges, n, weights in cases():
        if words and not any(w in case for w in words):
            continue
        ours = quorvex_time(case, edges, n, weights)
        peers = peer_times(case, edges, n, weights)
        fastest = min([ours, *peers.values()])
        print(f"{case}")
        print(f"  {'quorvex':<40} {ours:10.1f} ms {ours / fastest:6.2f}x fastest")
        for lib, t in sorted(peers.items(), key=lambda kv: kv[1]):
            print(f"  {lib:<40} {t:10.1f} ms {t / fastest:6.2f}x fastest")
        sys.stdout.flush()


if __name__ == "__main__":
    main(sys.argv[1:])
