"""Matrix exports against the peers in one run: the coordinate-list and compressed-row exports of a
random Graph (and MultiGraph) of 10^6 edges, lists and bytearrays (the latter also wrapped as numpy
arrays, "in hand"), beside igraph get_edgelist() / get_adjacency_sparse() and networkit
algebraic.adjacencyMatrix; and floyd_warshall_dense at n = 500 and 1000 beside rustworkx
floyd_warshall_numpy, igraph distances() and networkit distance.APSP. Each case prints its best time,
ns per entry, and its ratio to the fastest peer of its group.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_exports_matrix.py          # with the peers
    .venv/bin/python bench/bench_exports_matrix.py               # quorvex alone
    ... bench/bench_exports_matrix.py --m 200000 --fw 300         # smaller"""

import argparse
import random
import sys

from harness import best_ms


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def try_peer(out, group, name, fn, repeat):
    try:
        fn()
    except Exception as e:  # a peer missing an optional dependency (scipy) is skipped
        print(f"  (skipped {name}: {type(e).__name__}: {e})", file=sys.stderr)
        return
    out.setdefault(group, {})[name] = best_ms(fn, repeat)


def export_cases(m, repeat):
    from quorvex import _qvx
    n = m // 10
    edges = gnm(n, m)
    rng = random.Random(2)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": rng.randint(1, 9)}) for u, v in edges)
    M = _qvx.MultiGraph()
    M.add_nodes_from(range(n))
    M.add_edges_from((u, v, {"weight": rng.randint(1, 9)}) for u, v in edges)
    nodes = list(G)
    entries = 2 * m
    ours = {
        "coo": {
            "adjacency_default_order_index_arrays": lambda: _qvx.adjacency_default_order_index_arrays(G),
            "adjacency_default_order_arrays": lambda: _qvx.adjacency_default_order_arrays(G, "weight"),
            "adjacency_default_order_typed_arrays": lambda: _qvx.adjacency_default_order_typed_arrays(G, "weight"),
            "adjacency_arrays (node list)": lambda: _qvx.adjacency_arrays(G, nodes, "weight"),
            "adjacency_arrays_multigraph_default_order": lambda:
                _qvx.adjacency_arrays_multigraph_default_order_live_finite_checked(M, "weight", 1.0),
        },
        "csr": {
            "adjacency_csr_bytes_default_order_unweighted":
                lambda: _qvx.adjacency_csr_bytes_default_order_unweighted(G),
            "adjacency_csr_bytes_multigraph (weighted)":
                lambda: _qvx.adjacency_csr_bytes_multigraph_default_order_live_finite_checked(M, "weight", 1.0),
        },
    }
    try:
        import numpy as np

        def in_hand():
            o, c = _qvx.adjacency_csr_bytes_default_order_unweighted(G)
            return np.frombuffer(o, dtype=np.intp), np.frombuffer(c, dtype=np.intp)
        ours["csr"]["csr bytes unweighted, numpy arrays in hand"] = in_hand
    except ImportError:
        pass
    timed = {g: {k: best_ms(f, repeat) for k, f in cases.items()} for g, cases in ours.items()}
    peers = {}
    try:
        import igraph
        ig = igraph.Graph(n=n, edges=edges)
        try_peer(peers, "coo", "igraph get_edgelist", lambda: ig.get_edgelist(), repeat)
        try_peer(peers, "csr", "igraph get_adjacency_sparse", lambda: ig.get_adjacency_sparse(), repeat)
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n)
        for u, v in edges:
            g.addEdge(u, v)
        try_peer(peers, "csr", "networkit algebraic.adjacencyMatrix",
                 lambda: nk.algebraic.adjacencyMatrix(g), repeat)
    except ImportError:
        pass
    return timed, peers, entries


def fw_cases(n, repeat):
    from quorvex import _qvx
    rng = random.Random(3)
    edges = gnm(n, 5 * n)
    weights = [rng.randint(1, 9) for _ in edges]
    D = _qvx.DiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from((u, v, {"weight": w}) for (u, v), w in zip(edges, weights))
    timed = {"fw": {f"floyd_warshall_dense n={n}": best_ms(lambda: _qvx.floyd_warshall_dense(D, "weight"), repeat)}}
    peers = {}
    try:
        import rustworkx as rx
        r = rx.PyDiGraph()
        r.add_nodes_from(range(n))
        r.add_edges_from([(u, v, float(w)) for (u, v), w in zip(edges, weights)])
        try_peer(peers, "fw", "rustworkx floyd_warshall_numpy",
                 lambda: rx.floyd_warshall_numpy(r, weight_fn=float, parallel_threshold=10 ** 9), repeat)
    except ImportError:
        pass
    try:
        import igraph
        ig = igraph.Graph(n=n, edges=edges, directed=True)
        ig.es["weight"] = weights
        try_peer(peers, "fw", "igraph distances", lambda: ig.distances(weights="weight"), repeat)
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=True, directed=True)
        for (u, v), w in zip(edges, weights):
            g.addEdge(u, v, w)
        try_peer(peers, "fw", "networkit distance.APSP",
                 lambda: (lambda a: (a.run(), a.getDistances()))(nk.distance.APSP(g)), repeat)
    except ImportError:
        pass
    return timed, peers, n * n


def report(timed, peers, entries):
    for group, cases in timed.items():
        fastest = min(peers.get(group, {}).values(), default=None)
        for name, ms in {**cases, **peers.get(group, {})}.items():
            ratio = f"{ms / fastest:6.2f}x" if fastest else "   -   "
            print(f"{name:60s} {ms:10.2f} ms {ms * 1e6 / entries:8.2f} ns/entry {ratio}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--fw", type=int, nargs="*", default=[500, 1000])
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    report(*export_cases(a.m, a.repeat))
    for n in a.fw:
        report(*fw_cases(n, a.repeat))


if __name__ == "__main__":
    main()
