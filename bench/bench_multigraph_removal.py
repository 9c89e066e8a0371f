"""MultiGraph removal and edge data: remove_nodes_from of 10% and 50% of the nodes of a 10^5-node,
10^6-edge multigraph (with and without live edge dicts, whose records the removal purges), and keyed
and keyless get_edge_data per call. Run directly: `python bench/bench_multigraph_removal.py [n m]`."""

import random
import sys
import time

from quorvex import _qvx


def build(n, m, live):
    rng = random.Random(7)
    G = _qvx.MultiGraph([(rng.randrange(n), rng.randrange(n)) for _ in range(m)])
    G.add_nodes_from(range(n))
    if live:
        # Every 10th edge has a live dict: the keyed mirrors are not empty.
        for i, (u, v, k) in enumerate((u, v, 0) for u in range(0, n, 10) for v in G.neighbors(u)[:1]):
            G.get_edge_data(u, v, k)
    return G


def removal(n, m):
    rng = random.Random(3)
    for frac in (0.1, 0.5):
        for live in (False, True):
            G = build(n, m, live)
            doomed = rng.sample(range(n), int(frac * n))
            t0 = time.perf_counter()
            G.remove_nodes_from(doomed)
            t = time.perf_counter() - t0
            note = "10^4 live edge dicts" if live else "no live dicts"
            print(f"remove_nodes_from {frac:>4.0%} of n={n} m={m} ({note}): {t * 1e3:8.1f} ms")


def per_call(n, m, calls=200_000):
    G = build(n, m, False)
    rng = random.Random(5)
    pairs = []
    while len(pairs) < 1000:
        u = rng.randrange(n)
        nb = G.neighbors(u)
        if nb:
            pairs.append((u, nb[0]))
    for label, f in [
        ("keyed get_edge_data(u, v, 0)", lambda u, v: G.get_edge_data(u, v, 0)),
        ("keyless get_edge_data(u, v)", lambda u, v: G.get_edge_data(u, v)),
        ("keyed get_edge_data, missing key", lambda u, v: G.get_edge_data(u, v, 99)),
    ]:
        for u, v in pairs:  # warm: slot cache and keydicts filled
            f(u, v)
        seq = [pairs[i % len(pairs)] for i in range(calls)]
        t0 = time.perf_counter()
        for u, v in seq:
            f(u, v)
        t = time.perf_counter() - t0
        base0 = time.perf_counter()
        for u, v in seq:
            pass
        base = time.perf_counter() - base0
        print(f"{label:<34} {(t - base) / calls * 1e9:7.0f} ns/call")


if __name__ == "__main__":
    n, m = (int(x) for x in sys.argv[1:3]) if len(sys.argv) > 2 else (100_000, 1_000_000)
    removal(n, m)
    per_call(n, m)
