"""Searches that must stay near linear on long sparse inputs: transitive_reduction of a directed
chain, clique_removal of a path, minimum_cycle_basis of a cycle, and minimum_cycle_basis on cycles,
grids and random sparse graphs of 10^3-10^4 nodes beside igraph's minimum_cycle_basis (the peer
that has the function, unweighted), then the random graphs with fractional and with whole weights
from 0 (quorvex only). Every result is handed to Python.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_long_chains.py
    PYTHONPATH=python .venv/bin/python bench/bench_long_chains.py --only chains --scale 0.1

--scale shrinks the three chain rows (200,000 / 200,000 / 20,000 nodes at 1); --only picks the
"chains" rows or the "basis" table. Timings are single runs (best of --repeat) in seconds.
"""

import argparse
import random
import time


def timed(fn, repeat=1):
    best = None
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        d = time.perf_counter() - t
        best = d if best is None else min(best, d)
    return best


def cycle(n):
    return [(i, (i + 1) % n) for i in range(n)]


def grid(side):
    edges = [(r * side + c, r * side + c + 1) for r in range(side) for c in range(side - 1)]
    return edges + [(r * side + c, (r + 1) * side + c) for r in range(side - 1) for c in range(side)]


def random_sparse(n, extra, seed=7):
    """A random spanning tree plus `extra` random chords: connected, m = n - 1 + extra."""
    rng = random.Random(seed)
    edges = {(rng.randrange(v), v) for v in range(1, n)}
    while len(edges) < n - 1 + extra:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v and (u, v) not in edges and (v, u) not in edges:
            edges.add((min(u, v), max(u, v)))
    return sorted(edges)


def chains(scale, repeat):
    from quorvex import _qvx

    n_red, n_clq, n_mcb = int(200_000 * scale), int(200_000 * scale), int(20_000 * scale)
    D = _qvx.DiGraph([(i, i + 1) for i in range(n_red - 1)])
    P = _qvx.Graph([(i, i + 1) for i in range(n_clq - 1)])
    C = _qvx.Graph(cycle(n_mcb))
    rows = [
        (f"transitive_reduction, chain of {n_red}", lambda: _qvx.transitive_reduction(D)),
        (f"clique_removal, path of {n_clq}", lambda: _qvx.clique_removal(P)),
        (f"minimum_cycle_basis, cycle of {n_mcb}", lambda: _qvx.minimum_cycle_basis(C)),
    ]
    for label, fn in rows:
        print(f"{label:45s} {timed(fn, repeat):9.3f} s", flush=True)
    try:
        import igraph
    except ImportError:
        return
    ig = igraph.Graph(n=n_mcb, edges=cycle(n_mcb))
    print(f"{'igraph minimum_cycle_basis, same cycle':45s} {timed(ig.minimum_cycle_basis, repeat):9.3f} s")


def basis(repeat, limit):
    from quorvex import _qvx

    try:
        import igraph
    except ImportError:
        igraph = None
    cases = [(f"cycle {n}", n, cycle(n)) for n in (1000, 3000, 10000)]
    cases += [(f"grid {s}x{s}", s * s, grid(s)) for s in (32, 64)]
    cases += [(f"random n={n} m={n + n // 10}", n, random_sparse(n, n // 10 + 1)) for n in (1000, 3000, 10000)]
    print(f"{'minimum_cycle_basis':32s} {'quorvex s':>10s} {'igraph s':>10s} {'ratio':>7s}")
    for label, n, edges in cases:
        g = _qvx.Graph()
        g.add_nodes_from(range(n))
        g.add_edges_from(edges)
        q = timed(lambda: _qvx.minimum_cycle_basis(g), repeat) if len(edges) - n <= limit else None
        p = None
        if igraph is not None:
            ig = igraph.Graph(n=n, edges=edges)
            p = timed(ig.minimum_cycle_basis, repeat)
        qs = f"{q:10.3f}" if q is not None else f"{'skipped':>10s}"
        ps = f"{p:10.3f}" if p is not None else f"{'-':>10s}"
        rs = f"{q / p:7.1f}" if q is not None and p else f"{'-':>7s}"
        print(f"{label:32s} {qs} {ps} {rs}", flush=True)
    # Weighted rows (no peer takes weights): tenths from 0.1 to 0.9, and whole weights 0 to 2.
    for n in (1000, 3000):
        edges = random_sparse(n, n // 10 + 1)
        for kind in ("tenths", "0-2"):
            rng = random.Random(3)
            g = _qvx.Graph()
            g.add_nodes_from(range(n))
            for u, v in edges:
                g.add_edge(u, v, w=rng.randint(1, 9) / 10 if kind == "tenths" else rng.randint(0, 2))
            q = timed(lambda: _qvx.minimum_cycle_basis(g, weight="w"), repeat)
            print(f"{f'random n={n} weights {kind}':32s} {q:10.3f} {'-':>10s} {'-':>7s}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--only", choices=["chains", "basis"])
    ap.add_argument("--chord-limit", type=int, default=20000, help="skip quorvex where m - n exceeds this")
    a = ap.parse_args()
    if a.only in (None, "chains"):
        chains(a.scale, a.repeat)
    if a.only in (None, "basis"):
        basis(a.repeat, a.chord_limit)


if __name__ == "__main__":
    main()
