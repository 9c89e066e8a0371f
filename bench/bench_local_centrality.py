"""degree_centrality on about 10^6 edges, voterank, constraint_rust, effective_size_rust and the
reaching centralities on about 10^4 edges, every result handed to Python, side by side with the
peers where they have the measure (degree: networkit centrality.DegreeCentrality(normalized=True),
rustworkx degree_centrality, igraph Graph.degree scaled by 1/(n - 1); constraint: igraph
Graph.constraint) and with building the degree dict in Python from G.degree. The measures no peer
has are set beside the bare C++ kernels on the same graph (bench_local_centrality, the native
bench, when it is built: `cmake --build build --target bench_local_centrality`).

The peers live only in the separate venv that ../shared/bench/peers/setup makes:

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_local_centrality.py [--big 200000]
        [--small 2000] [--repeat 5]

Without the peers installed (the project's .venv) only quorvex is timed.
"""

import argparse
import gc
import os
import pathlib
import subprocess
import time
from harness import best_time


def formula_edges(n):
    """Five arcs per node by a fixed formula, loops dropped, each unordered pair once: the graph
    the native bench builds."""
    seen, out = set(), []
    for i in range(n):
        for k in range(1, 6):
            u, v = i, (i * (2 * k + 1) + k * 7919) % n
            if u == v:
                continue
            key = (u, v) if u < v else (v, u)
            if key not in seen:
                seen.add(key)
                out.append((u, v))
    return out


def best(fn, repeat):
    return best_time(fn, repeat, collect=True)


def peers(n, edges, repeat):
    out = {}
    try:
        import igraph as ig
        g = ig.Graph(n=n, edges=edges)
        s = 1.0 / (n - 1)
        out["igraph degree"] = best(lambda: [d * s for d in g.degree()], repeat)
    except ImportError:
        pass
    try:
        import networkit as nk
        gk = nk.Graph(n)
        for u, v in edges:
            gk.addEdge(u, v)

        def nkd():
            c = nk.centrality.DegreeCentrality(gk, normalized=True)
            c.run()
            return c.scores()

        out["networkit degree"] = best(nkd, repeat)
    except ImportError:
        pass
    try:
        import rustworkx as rx
        gr = rx.PyGraph()
        gr.add_nodes_from(range(n))
        gr.extend_from_edge_list(edges)
        out["rustworkx degree"] = best(lambda: dict(rx.degree_centrality(gr)), repeat)
    except ImportError:
        pass
    return out


def igraph_constraint(n, edges, repeat):
    try:
        import igraph as ig
    except ImportError:
        return None
    g = ig.Graph(n=n, edges=edges)
    return best(lambda: g.constraint(), repeat)


def native_floor(big, small):
    exe = pathlib.Path(__file__).resolve().parent.parent / "build" / "bench_local_centrality"
    if not exe.exists():
        return {}
    text = subprocess.run([str(exe), str(big), str(small)], capture_output=True, text=True, check=True).stdout
    out = {}
    for line in text.splitlines():
        parts = line.split()
        if line.startswith("  ") and len(parts) >= 2:
            out[" ".join(parts[:-1])] = float(parts[-1]) / 1000
    return out


def fmt(t):
    return f"{'-':>10}" if t is None else f"{t * 1000:10.2f}"


def main():
    from quorvex import _qvx

    ap = argparse.ArgumentParser()
    ap.add_argument("--big", type=int, default=200000)
    ap.add_argument("--small", type=int, default=2000)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    print(f"load: {os.getloadavg()}")
    floor = native_floor(args.big, args.small)

    edges = formula_edges(args.big)
    n = args.big
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)

    def python_dict():
        s = 1.0 / (len(G) - 1)
        return {v: d * s for v, d in G.degree}

    mine = best(lambda: _qvx.degree_centrality(G), args.repeat)
    py = best(python_dict, args.repeat)
    p = peers(n, edges, args.repeat)
    fastest = min(p.values()) if p else None
    print(f"\ndegree_centrality, n={n} m={len(edges)} (ms)")
    print(f"  {'quorvex':32} {fmt(mine)}")
    print(f"  {'dict from G.degree in Python':32} {fmt(py)}")
    for name, t in sorted(p.items()):
        print(f"  {name:32} {fmt(t)}")
    print(f"  {'bare C++ kernel':32} {fmt(floor.get('degree_centrality_kernel'))}")
    if fastest:
        print(f"  ratio to the fastest peer: {mine / fastest:.2f}x")

    edges = formula_edges(args.small)
    n = args.small
    H = _qvx.Graph()
    H.add_nodes_from(range(n))
    H.add_edges_from(edges)
    D = _qvx.DiGraph()  # each edge one way, as the native bench reads the arcs
    D.add_nodes_from(range(n))
    D.add_edges_from(edges)
    print(f"\nn={n} m={len(edges)} (ms)      {'quorvex':>10} {'peer':>10} {'C++ kernel':>10} {'ratio':>7}")
    rows = [
        ("constraint_rust", lambda: _qvx.constraint_rust(H), igraph_constraint(n, edges, args.repeat), "constraint_kernel"),
        ("effective_size_rust", lambda: _qvx.effective_size_rust(H), None, "effective_size_kernel"),
        ("constraint_directed_rust", lambda: _qvx.constraint_directed_rust(D), None, "constraint_directed_kernel"),
        ("effective_size_directed_rust", lambda: _qvx.effective_size_directed_rust(D), None,
         "effective_size_directed_kernel"),
        ("voterank", lambda: _qvx.voterank(H), None, "voterank_kernel"),
        ("global_reaching_centrality", lambda: _qvx.global_reaching_centrality(H), None,
         "global_reaching_centrality_kernel"),
        ("global_reaching (directed)", lambda: _qvx.global_reaching_centrality(D), None, "global_reaching_directed"),
        ("local_reaching_centrality", lambda: _qvx.local_reaching_centrality(D, 0), None, None),
    ]
    for name, fn, peer, kernel in rows:
        t = best(fn, max(1, args.repeat // 2) if name in ("voterank", "global_reaching (directed)") else args.repeat)
        ratio = f"{t / peer:7.2f}" if peer else "      -"
        print(f"  {name:30} {fmt(t)} {fmt(peer)} {fmt(floor.get(kernel))} {ratio}", flush=True)


if __name__ == "__main__":
    main()
