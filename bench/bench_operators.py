"""Graph operators on the shapes of the issue: union and compose of two random Graphs of 10^6 edges
(n = 10^5), the complement of a 2000-node sparse graph (10^4 edges), the line graph of a 3000-edge
graph (n = 1000) and the tensor and cartesian products of two 100-node graphs (300 edges each).
Python totals per call (the graphs in hand, the result handed back), ns per result edge, and in the
same run the peer libraries that have the operation, each case as the ratio to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_operators.py        # with the peers
    .venv/bin/python bench/bench_operators.py             # quorvex alone

The kernel times without the conversion are bench_operators.cpp's (build/bench_operators, printed
first when it has been built); the set operators' totals include one decision record per node and
per edge of the result (written in runs), which no peer makes. bench_set_operators.py sets them
beside igraph's operators by vertex name."""

import os
import random
import subprocess
import sys
import time


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


SHAPES = {
    "union": (100_000, 1_000_000, 2),
    "compose": (100_000, 1_000_000, 2),
    "intersection": (100_000, 1_000_000, 2),
    "difference": (100_000, 1_000_000, 2),
    "complement": (2000, 10_000, 1),
    "line_graph": (1000, 3000, 1),
    "tensor_product": (100, 300, 2),
    "cartesian_product": (100, 300, 2),
}


def best(fn, repeat):
    out, res = float("inf"), None
    for _ in range(repeat):
        t0 = time.perf_counter()
        res = fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3, res


def operands(case):
    n, m, k = SHAPES[case]
    return n, [gnm(n, m, seed) for seed in range(1, k + 1)]


def quorvex_cases():
    from quorvex import _qvx

    def graph(n, edges):
        g = _qvx.Graph()
        g.add_nodes_from(range(n))
        g.add_edges_from(edges)
        return g

    out = {}
    for case in SHAPES:
        n, lists = operands(case)
        gs = [graph(n, e) for e in lists]
        fn = getattr(_qvx, case)
        repeat = 2 if n >= 100_000 else 5
        ms, res = best(lambda: fn(*gs), repeat)
        out[case] = (ms, res.number_of_edges())
    return out


def peer_cases():
    out = {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best(fn, 2 if SHAPES[case][0] >= 100_000 else 5)[0]

    try:
        import igraph

        for case, call in [
            ("union", lambda a, b: igraph.union([a, b])),
            ("compose", lambda a, b: a.compose(b)),
            ("intersection", lambda a, b: igraph.intersection([a, b])),
            ("difference", lambda a, b: a.difference(b)),
            ("complement", lambda a: a.complementer(loops=False)),
            ("line_graph", lambda a: a.linegraph()),
        ]:
            n, lists = operands(case)
            gs = [igraph.Graph(n=n, edges=e) for e in lists]
            name = {"complement": "complementer", "line_graph": "linegraph"}.get(case, case)
            add(case, f"igraph {name}", lambda: call(*gs))
    except ImportError:
        pass
    try:
        import rustworkx as rx

        for case, call in [
            ("union", rx.graph_union),
            ("complement", rx.complement),
            ("line_graph", rx.graph_line_graph if hasattr(rx, "graph_line_graph") else rx.line_graph),
            ("cartesian_product", rx.graph_cartesian_product),
            ("tensor_product", rx.graph_tensor_product),
        ]:
            n, lists = operands(case)
            gs = []
            for e in lists:
                g = rx.PyGraph()
                g.add_nodes_from(range(n))
                g.add_edges_from_no_data(e)
                gs.append(g)
            add(case, f"rustworkx {call.__name__}", lambda: call(*gs))
    except ImportError:
        pass
    return out


def main():
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    native = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench_operators")
    if os.path.exists(native):
        print(subprocess.run([native], check=True, capture_output=True, text=True).stdout)
    ours = quorvex_cases()
    peers = peer_cases()
    for case, (t, m) in ours.items():
        fastest = min(peers.get(case, {}).values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
        print(f"  quorvex {case:<20} {t:10.2f} ms {t * 1e6 / max(m, 1):8.1f} ns/edge ({m} edges)  {ratio}")
        for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
            print(f"    {lib:<40} {pt:10.2f} ms")


if __name__ == "__main__":
    main()
