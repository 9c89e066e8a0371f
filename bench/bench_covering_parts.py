"""Colourings, dominating and independent sets, the weighted vertex cover, the weighted clique and
the greedy tour from Python, on random Graphs of 10^4 and 10^5 edges (n = m / 10). greedy_color
"largest_first" and "DSATUR" run beside rustworkx graph_greedy_color (Degree, Saturation) and igraph
vertex_coloring_greedy (colored_neighbors, dsatur), results handed to Python, each as the ratio to the
fastest peer; the other functions have no peer with the same rule and show times only.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_covering_parts.py         # with the peers
    .venv/bin/python bench/bench_covering_parts.py              # quorvex alone
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import best_ms, random_pairs  # noqa: E402

SIZES = (10_000, 100_000)


def quorvex_graph(n, edges):
    from quorvex import _qvx
    g = _qvx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    return g


def coloring_peers(strategy, n, edges):
    out = {}
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from_no_data(edges)
        rule = rx.ColoringStrategy.Degree if strategy == "largest_first" else rx.ColoringStrategy.Saturation
        out["rustworkx graph_greedy_color"] = best_ms(lambda: dict(rx.graph_greedy_color(g, strategy=rule)), 5)
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        method = "colored_neighbors" if strategy == "largest_first" else "dsatur"
        out["igraph vertex_coloring_greedy"] = best_ms(
            lambda: dict(enumerate(g.vertex_coloring_greedy(method=method))), 5)
    except ImportError:
        pass
    return out


def timed_only(g, n):
    from quorvex import _qvx
    rng = random.Random(3)
    for v in range(n):
        g.nodes[v]["w"] = rng.randint(1, 9)
    complete = _qvx.Graph()
    k = 300
    complete.add_weighted_edges_from((u, v, rng.random()) for u in range(k) for v in range(u + 1, k))
    connected = _qvx.Graph()
    connected.add_edges_from(g.edges())
    connected.add_edges_from((v, v + 1) for v in range(n - 1))
    return {
        "dominating_set": best_ms(lambda: _qvx.dominating_set(g), 5),
        "connected_dominating_set_rust (+ path)": best_ms(lambda: _qvx.connected_dominating_set_rust(connected), 3),
        "greedy_color smallest_last": best_ms(lambda: _qvx.greedy_color(g, "smallest_last"), 5),
        "maximal_independent_set seed=1": best_ms(lambda: _qvx.maximal_independent_set(g, seed=1), 3),
        "maximum_independent_set": best_ms(lambda: _qvx.maximum_independent_set(g), 5),
        "min_weighted_vertex_cover w": best_ms(lambda: _qvx.min_weighted_vertex_cover(g, "w"), 5),
        "max_weight_clique w": best_ms(lambda: _qvx.max_weight_clique(g, "w"), 3),
        f"greedy_tsp_native K{k}": best_ms(lambda: _qvx.greedy_tsp_native(complete), 5),
    }


def main():
    from quorvex import _qvx
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in SIZES:
        edges, n, _ = random_pairs(m)
        g = quorvex_graph(n, edges)
        for strategy in ("largest_first", "DSATUR"):
            ours = best_ms(lambda: _qvx.greedy_color(g, strategy), 5)
            peers = coloring_peers(strategy, n, edges)
            fastest = min(peers.values(), default=None)
            ratio = f"{ours / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
            print(f"quorvex greedy_color {strategy:<14} m={m:<7} {ours:9.2f} ms  {ratio}")
            for lib, t in sorted(peers.items(), key=lambda kv: kv[1]):
                print(f"    {lib:<40} {t:9.2f} ms")
        for case, t in timed_only(g, n).items():
            print(f"quorvex {case:<42} m={m:<7} {t:9.2f} ms")


if __name__ == "__main__":
    main()
