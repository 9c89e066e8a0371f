"""simple_cycles on a random DiGraph of 30 nodes and 90 arcs, girth and cycle_basis on a random Graph
of 10^5 edges (n = 2 * 10^4), minimum_cycle_basis on a 30x30 grid, side by side in one run with the
peers, every result handed to Python: rustworkx simple_cycles and cycle_basis, igraph girth,
fundamental_cycles and minimum_cycle_basis. Each case is given as the ratio to the fastest peer;
simple_cycles also per cycle listed (the case is output-bound); for minimum_cycle_basis the chord-order
step is estimated by an interpreter set of as many edge tuples as the grid has chords, filled and
iterated, and the entry's fixed cost by a path of as many nodes (no chords). bench_cycles.cpp times the
kernels alone.

The peers live only in the separate venv that ../shared/bench/peers/setup makes; run this with
that interpreter and the project's package on the path:

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_cycles.py [--repeat 5]

Without the peers (the project's .venv) only quorvex is timed.
"""

import argparse
import gc
import os
import random
import time
from harness import best_ms


def random_digraph(n, m, seed=1):
    rnd = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v:
            seen.add((u, v))
    return sorted(seen)


def random_graph(n, m, seed=2):
    rnd = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def grid(side):
    edges = [(r * side + c, r * side + c + 1) for r in range(side) for c in range(side - 1)]
    edges += [(r * side + c, (r + 1) * side + c) for r in range(side - 1) for c in range(side)]
    return edges


def best(fn, repeat):
    return best_ms(fn, repeat, collect=True)


def quorvex_cases(cases, repeat):
    from quorvex import _qvx

    (dn, darcs), (gn, gedges), (side, gridedges) = cases
    D = _qvx.DiGraph()
    D.add_nodes_from(range(dn))
    D.add_edges_from(darcs)
    G = _qvx.Graph()
    G.add_nodes_from(range(gn))
    G.add_edges_from(gedges)
    M = _qvx.Graph()
    M.add_nodes_from(range(side * side))
    M.add_edges_from(gridedges)
    # A path with the grid's node count: the entry without chords.
    T = _qvx.Graph()
    T.add_nodes_from(range(side * side))
    T.add_edges_from([(i, i + 1) for i in range(side * side - 1)])
    counts = {"simple_cycles": len(_qvx.simple_cycles(D))}
    out = {
        "simple_cycles": best(lambda: _qvx.simple_cycles(D), repeat),
        "girth": best(lambda: _qvx.girth(G), repeat),
        "cycle_basis": best(lambda: _qvx.cycle_basis(G), repeat),
        "minimum_cycle_basis": best(lambda: _qvx.minimum_cycle_basis(M), max(1, repeat // 3)),
        "minimum_cycle_basis on a path": best(lambda: _qvx.minimum_cycle_basis(T), repeat),
    }
    # The chord step alone: one interpreter set of the chords' tuples, filled and iterated.
    chords = gridedges[: len(gridedges) - side * side + 1]

    def chord_step():
        s = set()
        for e in chords:
            s.add((e[0], e[1]))
        return list(s)

    out["chord step (set of the chords)"] = best(chord_step, repeat)
    return out, counts


def peer_cases(cases, repeat):
    (dn, darcs), (gn, gedges), (side, gridedges) = cases
    out, counts = {}, {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best(fn, repeat)

    try:
        import rustworkx as rx
        d = rx.PyDiGraph()
        d.add_nodes_from(range(dn))
        d.add_edges_from_no_data(darcs)
        counts["rustworkx simple_cycles"] = len(list(rx.simple_cycles(d)))
        add("simple_cycles", "rustworkx simple_cycles", lambda: [list(c) for c in rx.simple_cycles(d)])
        g = rx.PyGraph()
        g.add_nodes_from(range(gn))
        g.add_edges_from_no_data(gedges)
        add("cycle_basis", "rustworkx cycle_basis", lambda: [list(c) for c in rx.cycle_basis(g)])
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=gn, edges=gedges)
        add("girth", "igraph girth", lambda: g.girth())
        if hasattr(g, "fundamental_cycles"):
            add("cycle_basis", "igraph fundamental_cycles", lambda: g.fundamental_cycles())
        m = igraph.Graph(n=side * side, edges=gridedges)
        if hasattr(m, "minimum_cycle_basis"):
            add("minimum_cycle_basis", "igraph minimum_cycle_basis", lambda: m.minimum_cycle_basis())
    except ImportError:
        pass
    return out, counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    cases = ((30, random_digraph(30, 90)), (20_000, random_graph(20_000, 100_000)), (30, grid(30)))
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    ours, counts = quorvex_cases(cases, args.repeat)
    peers, peer_counts = peer_cases(cases, args.repeat)
    print(f"simple_cycles lists {counts['simple_cycles']} cycles; peers {peer_counts}")
    for case, t in ours.items():
        fastest = min(peers.get(case, {}).values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else ""
        print(f"  quorvex {case:<32} {t:10.2f} ms  {ratio}")
        if case == "simple_cycles":
            print(f"    per cycle: {t * 1e3 / counts[case]:.3f} us")
        for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
            print(f"    {lib:<36} {pt:10.2f} ms")
    print(f"load {os.getloadavg()[0]:.2f} at the end")


if __name__ == "__main__":
    main()
