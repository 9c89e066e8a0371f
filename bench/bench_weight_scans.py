"""Whole-graph weight scans on a Graph of 10^6 edges with clean int weights (every scan runs its full
pass): once with every weight in the store only, once with a live dict handed out for every edge.
Then the exact int-path weight on a path of 10^4 nodes. Figures in ns per edge (per step)."""

import random
import sys

from harness import best_time
from quorvex import _qvx


def build(m):
    rng = random.Random(5)
    n = m // 4
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((rng.randrange(n), rng.randrange(n), {"weight": rng.randrange(1, 9)}) for _ in range(m))
    return G


def rows(G):
    return [
        ("check_dijkstra_edge_weights_fast", lambda: _qvx.check_dijkstra_edge_weights_fast(G, "weight")),
        ("graph_has_negative_edge_weight", lambda: _qvx.graph_has_negative_edge_weight(G, "weight")),
        ("graph_has_nonfinite_edge_weight", lambda: _qvx.graph_has_nonfinite_edge_weight(G, "weight")),
    ]


def report(label, G):
    m = G.number_of_edges()
    for name, f in rows(G):
        t = best_time(f, 5)
        print(f"m={m:>8} {label:<12} {name:<34} {t * 1e3:8.2f} ms {t * 1e9 / m:7.2f} ns/edge")


def main(m):
    G = build(m)
    report("stored", G)
    for _, _, d in G.edges(data=True):
        d["weight"] = d["weight"]  # every edge now has a live dict
    report("live dicts", G)
    k = 10_000
    P = _qvx.Graph()
    P.add_edges_from((i, i + 1, {"weight": i % 7}) for i in range(k - 1))
    path = list(range(k))
    assert _qvx.path_weight_rust(P, path, "weight") == sum(i % 7 for i in range(k - 1))
    t = best_time(lambda: _qvx.path_weight_rust(P, path, "weight"), 20)
    print(f"path of {k} nodes  path_weight_rust {t * 1e6:8.1f} us {t * 1e9 / (k - 1):7.2f} ns/step")


if __name__ == "__main__":
    for m in [int(x) for x in sys.argv[1:]] or [1_000_000]:
        main(m)
