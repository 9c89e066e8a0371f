"""Maximum flow corner to corner on square grids of about 10^4 and 10^5 edges (unit capacities) and
the Gomory-Hu tree of a random graph of 200 nodes and 1000 edges: quorvex's Python totals and, in
the same run, the peers that have the operation with their results handed to Python (networkit's
Edmonds-Karp, the same algorithm; igraph's push-relabel), each as the ratio to quorvex.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_flow.py        # with the peers
    .venv/bin/python bench/bench_flow.py              # quorvex alone

The kernel times without the Python call are bench_flow.cpp's (build/bench_flow, printed first when
it has been built: cmake --build build --target bench_flow)."""

import os
import random
import subprocess
import time


def best(fn, repeat=5):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3


def grid(k):
    edges = []
    for i in range(k):
        for j in range(k):
            u = i * k + j
            if j + 1 < k:
                edges.append((u, u + 1))
            if i + 1 < k:
                edges.append((u, u + k))
    return edges


def random_edges(n, m, seed=1):
    rng = random.Random(seed)
    seen = {}
    while len(seen) < m:
        u, v = rng.sample(range(n), 2)
        seen.setdefault((min(u, v), max(u, v)), rng.randint(1, 10))
    return [(u, v, w) for (u, v), w in seen.items()]


def flow_cases(k):
    from quorvex import _qvx
    n, edges = k * k, grid(k)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges, capacity=1)
    t = n - 1
    ours = {
        "maximum_flow_value": best(lambda: _qvx.maximum_flow_value(G, 0, t)),
        "maximum_flow": best(lambda: _qvx.maximum_flow(G, 0, t)),
        "minimum_cut": best(lambda: _qvx.minimum_cut(G, 0, t)),
    }
    peers = {}
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=True)
        for u, v in edges:
            g.addEdge(u, v, 1.0)
        g.indexEdges()

        def ek_value():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow()

        def ek_flows():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow(), a.getFlowVector()

        def ek_cut():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow(), set(a.getSourceSet())

        peers.setdefault("maximum_flow_value", {})["networkit EdmondsKarp"] = best(ek_value)
        peers.setdefault("maximum_flow", {})["networkit EdmondsKarp"] = best(ek_flows)
        peers.setdefault("minimum_cut", {})["networkit EdmondsKarp"] = best(ek_cut)
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        caps = [1.0] * len(edges)
        peers.setdefault("maximum_flow_value", {})["igraph maxflow_value"] = best(
            lambda: g.maxflow_value(0, t, capacity=caps))
        peers.setdefault("maximum_flow", {})["igraph maxflow"] = best(
            lambda: (lambda f: (f.value, list(f.flow)))(g.maxflow(0, t, capacity=caps)))
        peers.setdefault("minimum_cut", {})["igraph mincut"] = best(
            lambda: (lambda c: (c.value, list(c.partition)))(g.mincut(0, t, capacity=caps)))
    except ImportError:
        pass
    return ours, peers


def tree_cases(n=200, m=1000):
    from quorvex import _qvx
    edges = random_edges(n, m)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from(edges)
    ours = {"gomory_hu_tree_rust": best(lambda: _qvx.gomory_hu_tree_rust(G), 3)}
    peers = {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=[(u, v) for u, v, _ in edges])
        caps = [float(w) for _, _, w in edges]
        peers["gomory_hu_tree_rust"] = {"igraph gomory_hu_tree": best(
            lambda: g.gomory_hu_tree(capacity=caps).get_edgelist(), 3)}
    except ImportError:
        pass
    return ours, peers


def show(title, ours, peers):
    print(title)
    for case, ms in ours.items():
        line = f"  {case:22s} quorvex {ms:9.3f} ms"
        for lib, p in peers.get(case, {}).items():
            line += f" | {lib} {p:9.3f} ms (quorvex / peer {ms / p:6.2f}x)"
        print(line)


def main():
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    native = os.path.join(os.path.dirname(__file__), "..", "build", "bench_flow")
    if os.path.exists(native):
        print(subprocess.run([native], capture_output=True, text=True).stdout.rstrip())
    for k in (71, 224):
        ours, peers = flow_cases(k)
        show(f"grid {k}x{k} ({2 * k * (k - 1)} edges), corner to corner", ours, peers)
    ours, peers = tree_cases()
    show("random graph, 200 nodes, 1000 edges", ours, peers)


if __name__ == "__main__":
    main()
