"""Dominance and the cycle-structure measures on a random digraph of 10^6 arcs (n = 10^5, half the
arcs reversed so that cycles abound), the moral graph and the d-separation test on 10^5 arcs:
Python totals, results handed to Python, and in the same run the peers that have the operation
(rustworkx immediate_dominators / dominance_frontiers, igraph dominator), each case as the ratio
to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_dominance.py      # with the peers
    .venv/bin/python bench/bench_dominance.py           # quorvex alone

The kernels against bare loops over compressed rows (and the strong-component kernel alone) are
bench_dominance.cpp's."""

import os
import random

from harness import best_ms


def mixed_arcs(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    arcs = sorted(seen)
    return [(v, u) if i % 2 == 0 else (u, v) for i, (u, v) in enumerate(arcs)]


def quorvex_cases(n, arcs, small_n, small_arcs):
    from quorvex import _qvx
    G = _qvx.DiGraph()
    G.add_nodes_from(range(n))
    G.add_edges_from(arcs)
    S = _qvx.DiGraph()
    S.add_nodes_from(range(small_n))
    S.add_edges_from(small_arcs)
    x, y, z = list(range(0, 70, 7)), list(range(3, 73, 7)), list(range(5, 75, 7))
    return {
        "immediate_dominators": best_ms(lambda: _qvx.immediate_dominators(G, 0)),
        "dominance_frontiers": best_ms(lambda: _qvx.dominance_frontiers(G, 0)),
        "is_aperiodic": best_ms(lambda: _qvx.is_aperiodic(G)),
        "flow_hierarchy_rust": best_ms(lambda: _qvx.flow_hierarchy_rust(G)),
        "moral_graph_rust (10^5 arcs)": best_ms(lambda: _qvx.moral_graph_rust(S)),
        "is_d_separator_rust (10^5 arcs)": best_ms(lambda: _qvx.is_d_separator_rust(S, x, y, z)),
    }


def peer_cases(n, arcs):
    out = {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best_ms(fn)

    try:
        import rustworkx as rx
        g = rx.PyDiGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from_no_data(arcs)
        add("immediate_dominators", "rustworkx immediate_dominators", lambda: rx.immediate_dominators(g, 0))
        add("dominance_frontiers", "rustworkx dominance_frontiers", lambda: rx.dominance_frontiers(g, 0))
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=n, edges=arcs, directed=True)
        add("immediate_dominators", "igraph dominator", lambda: g.dominator(0))
    except ImportError:
        pass
    return out


def main():
    n, m = 100_000, 1_000_000
    small_n, small_m = 10_000, 100_000
    arcs = mixed_arcs(n, m)
    small_arcs = mixed_arcs(small_n, small_m, seed=2)
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; n={n} m={m}; "
          f"small n={small_n} m={small_m}")
    ours = quorvex_cases(n, arcs, small_n, small_arcs)
    peers = peer_cases(n, arcs)
    for case, t in ours.items():
        fastest = min(peers.get(case, {}).values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer: see bench_dominance.cpp)"
        print(f"  quorvex {case:<36} {t:9.2f} ms  {ratio}")
        for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
            print(f"    {lib:<44} {pt:9.2f} ms")


if __name__ == "__main__":
    main()
