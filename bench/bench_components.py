"""Connectivity functions on random Graphs of 10^5 and 10^6 edges: total time per call, and the time
of the same search without building Python sets (number_connected_components) for the kernel's part."""

import random
import sys

from harness import best_time
from quorvex import _qvx


def best(fn, repeat=5):
    return best_time(fn, repeat)



def main(m):
    rng = random.Random(3)
    n = max(10, m // 5)
    G = _qvx.Graph([(rng.randrange(n), rng.randrange(n)) for _ in range(m)])
    D = _qvx.DiGraph([(rng.randrange(n), rng.randrange(n)) for _ in range(m)])
    rows = [
        ("connected_components", lambda: _qvx.connected_components(G)),
        ("number_connected_components", lambda: _qvx.number_connected_components(G)),
        ("is_connected", lambda: _qvx.is_connected(G)),
        ("node_connected_component", lambda: _qvx.node_connected_component(G, 0)),
        ("weakly_connected_components (DiGraph)", lambda: _qvx.weakly_connected_components(D)),
        ("number_weakly_connected_components", lambda: _qvx.number_weakly_connected_components(D)),
        ("articulation_points", lambda: _qvx.articulation_points(G)),
        ("bridges", lambda: _qvx.bridges(G)),
        ("biconnected_components", lambda: _qvx.biconnected_components(G)),
        ("chain_decomposition", lambda: _qvx.chain_decomposition(G)),
    ]
    for name, f in rows:
        t = best(f)
        print(f"m={m:>8} n={n:>7}  {name:<40} {t * 1e3:8.2f} ms")


if __name__ == "__main__":
    for m in [int(x) for x in sys.argv[1:]] or [100_000, 1_000_000]:
        main(m)
