"""Building a MultiGraph from edge lists: the constructor and add_edges_from, in ns per edge, next to
an add_edge loop over the same pairs."""

import random
import sys

from harness import best_time
from quorvex import _qvx


def best(fn, repeat=3):
    return best_time(fn, repeat)



def main(m):
    rng = random.Random(1)
    n = max(10, m // 10)
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
    triples = [(u, v, {"weight": rng.random()}) for u, v in pairs]
    keyed = [(u, v, f"k{i % 7}") for i, (u, v) in enumerate(pairs)]
    strs = [(f"n{u}", f"n{v}") for u, v in pairs]

    def loop():
        G = _qvx.MultiGraph()
        add = G.add_edge
        for u, v in pairs:
            add(u, v)

    def aef(data):
        def run():
            G = _qvx.MultiGraph()
            G.add_edges_from(data)
        return run

    rows = [
        ("ctor int pairs", lambda: _qvx.MultiGraph(pairs)),
        ("add_edges_from int pairs", aef(pairs)),
        ("ctor int triples + data", lambda: _qvx.MultiGraph(triples)),
        ("ctor str-keyed triples", lambda: _qvx.MultiGraph(keyed)),
        ("ctor str pairs", lambda: _qvx.MultiGraph(strs)),
        ("add_edges_from str pairs", aef(strs)),
        ("add_edge loop int pairs", loop),
    ]
    for name, f in rows:
        t = best(f)
        print(f"m={m:>8}  {name:<28} {t * 1e3:9.1f} ms  {t / m * 1e9:7.0f} ns/edge")


if __name__ == "__main__":
    for m in [int(x) for x in sys.argv[1:]] or [100_000, 1_000_000]:
        main(m)
