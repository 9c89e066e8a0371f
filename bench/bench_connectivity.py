"""Node connectivity and minimum node cuts on random simple graphs of 10^3 and 10^4 edges (n = m / 5),
undirected and directed, with igraph beside them in the same run where it answers the same question
(its results handed to Python), each case as the ratio to igraph.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_connectivity.py            # with igraph
    .venv/bin/python bench/bench_connectivity.py                 # quorvex alone
    ... bench/bench_connectivity.py 1000                         # one size

Whole-graph cuts cost one full split-node maximum flow per examined pair on a freshly reset network;
the per-pair line divides the whole-graph time by the pairs the scheme examines. The flow cores'
own times (split network build, one flow, one preflow) are bench_connectivity.cpp's."""

import os
import random
import sys
import time


def random_arcs(n, m, seed=7):
    rng = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v or (min(u, v), max(u, v)) in seen:
            continue
        seen.add((min(u, v), max(u, v)))
        out.append((u, v))
    return out


def best(fn, repeat=3):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3


def far_pair(edges, n):
    adjacent = {(u, v) for u, v in edges} | {(v, u) for u, v in edges}
    for t in range(n - 1, 0, -1):
        if (0, t) not in adjacent:
            return 0, t
    return 0, 1


def examined_pairs(edges, n):
    """The pairs the undirected whole-graph scheme runs a flow for: v's non-neighbours and the
    non-adjacent pairs of its neighbours."""
    adj = {k: set() for k in range(n)}
    for u, v in edges:
        adj[u].add(v)
        adj[v].add(u)
    v = min(range(n), key=lambda k: (len(adj[k]), k))
    nv = sorted(adj[v])
    inner = sum(1 for i, x in enumerate(nv) for y in nv[i + 1:] if y not in adj[x])
    return n - 1 - len(nv) + inner


def main(sizes):
    from quorvex import _qvx
    try:
        import igraph
    except ImportError:
        igraph = None
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in sizes:
        n = m // 5
        edges = random_arcs(n, m)
        s, t = far_pair(edges, n)
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(edges)
        D = _qvx.DiGraph()
        D.add_nodes_from(range(n))
        D.add_edges_from(edges)
        ours = {
            "Graph node_connectivity(g)": lambda: _qvx.node_connectivity(G),
            "Graph node_connectivity(g, s, t)": lambda: _qvx.node_connectivity(G, s, t),
            "Graph minimum_node_cut(g)": lambda: _qvx.minimum_node_cut(G),
            "Graph minimum_node_cut(g, s, t)": lambda: _qvx.minimum_node_cut(G, s, t),
            "DiGraph node_connectivity(g)": lambda: _qvx.node_connectivity(D),
            "DiGraph global_node_connectivity(g)": lambda: _qvx.global_node_connectivity(D),
            "DiGraph node_connectivity(g, s, t)": lambda: _qvx.node_connectivity(D, s, t),
            "DiGraph minimum_node_cut(g)": lambda: _qvx.minimum_node_cut(D),
            "DiGraph minimum_node_cut(g, s, t)": lambda: _qvx.minimum_node_cut(D, s, t),
        }
        peers = {}
        if igraph is not None:
            ig = igraph.Graph(n=n, edges=edges)
            igd = igraph.Graph(n=n, edges=edges, directed=True)
            peers = {
                "Graph node_connectivity(g)": ("vertex_connectivity()", lambda: ig.vertex_connectivity()),
                "Graph node_connectivity(g, s, t)": ("vertex_connectivity(s, t)",
                                                     lambda: ig.vertex_connectivity(s, t)),
                "Graph minimum_node_cut(g)": ("minimum_size_separators() (all of them)",
                                              lambda: ig.minimum_size_separators()),
                "Graph minimum_node_cut(g, s, t)": ("vertex_connectivity(s, t) (value only)",
                                                    lambda: ig.vertex_connectivity(s, t)),
                "DiGraph global_node_connectivity(g)": ("vertex_connectivity()", lambda: igd.vertex_connectivity()),
                "DiGraph node_connectivity(g, s, t)": ("vertex_connectivity(s, t)",
                                                       lambda: igd.vertex_connectivity(s, t)),
                "DiGraph minimum_node_cut(g, s, t)": ("vertex_connectivity(s, t) (value only)",
                                                      lambda: igd.vertex_connectivity(s, t)),
            }
        print(f"\nm={m} n={n} s={s} t={t}")
        for case, fn in ours.items():
            ms = best(fn, 3 if m <= 1000 else 1)
            line = f"  quorvex {case:<40} {ms:10.2f} ms"
            if case in peers:
                label, pfn = peers[case]
                pms = best(pfn, 3 if m <= 1000 else 1)
                line += f"  {ms / pms:7.2f}x igraph {label} {pms:.2f} ms"
            print(line)
            if case == "Graph minimum_node_cut(g)":
                pairs = examined_pairs(edges, n)
                print(f"    {pairs} pairs examined, {ms / max(pairs, 1):.3f} ms per pair (one full flow each)")


if __name__ == "__main__":
    main([int(x) for x in sys.argv[1:]] or [1_000, 10_000])
