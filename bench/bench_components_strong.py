"""Strong connectivity functions on a random DiGraph of 10^6 edges and on a 10^6-node directed cycle
(one deep search): total time per call."""

import random
import sys

from harness import best_time
from quorvex import _qvx


def best(fn, repeat=3):
    return best_time(fn, repeat)



def rows(label, D):
    for name, f in [
        ("strongly_connected_components", lambda: _qvx.strongly_connected_components(D)),
        ("number_strongly_connected_components", lambda: _qvx.number_strongly_connected_components(D)),
        ("condensation", lambda: _qvx.condensation(D)),
    ]:
        print(f"{label:<28} {name:<40} {best(f) * 1e3:9.2f} ms")


def main(m):
    rng = random.Random(3)
    n = max(10, m // 5)
    rows(f"random m={m} n={n}", _qvx.DiGraph([(rng.randrange(n), rng.randrange(n)) for _ in range(m)]))
    rows(f"cycle n={m}", _qvx.DiGraph([(i, (i + 1) % m) for i in range(m)]))


if __name__ == "__main__":
    for m in [int(x) for x in sys.argv[1:]] or [1_000_000]:
        main(m)
