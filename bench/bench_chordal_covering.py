"""Chordality and heuristic cliques from Python: is_chordal on a chordal Graph of 10^5 edges (a random
10-tree on 10^4 nodes, so the test runs to the end) beside igraph is_chordal in the same run, its
result handed to Python, as the ratio to the fastest peer; max_clique on random Graphs of 10^4 and
10^5 edges (10 edges per node), times only (no peer has the same greedy rule). Times only, for the
record: chordal_graph_treewidth and chordal_graph_cliques on the same 10-tree, clique_removal on 10^4
edges (one recursion per removed clique, so it grows much faster than the edges).

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_chordal_covering.py      # with the peers
    .venv/bin/python bench/bench_chordal_covering.py           # quorvex alone

The kernel times without Python, beside a bare maximum cardinality search, are
bench_chordal_covering.cpp's. The colourings, dominating and independent sets, the vertex cover, the
weighted clique and the tour follow (bench_covering_parts.py, also runnable alone)."""

import os
import random

from harness import best_ms


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def k_tree(n, k, seed=1):
    """A random k-tree: a (k+1)-clique, then each node joined to a random k-clique made so far."""
    rng = random.Random(seed)
    edges = [(u, v) for u in range(k + 1) for v in range(u + 1, k + 1)]
    cliques = [tuple(c for c in range(k + 1) if c != skip) for skip in range(k + 1)]
    for v in range(k + 1, n):
        base = cliques[rng.randrange(len(cliques))]
        edges.extend((u, v) for u in base)
        cliques.extend(tuple(c for c in base if c != skip) + (v,) for skip in base)
    return edges


def graph(n, edges):
    from quorvex import _qvx
    g = _qvx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    return g


def peers_is_chordal(n, edges):
    out = {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        out["igraph is_chordal"] = best_ms(lambda: bool(g.is_chordal()), 5)
    except ImportError:
        pass
    return out


def report(case, ours, peers):
    fastest = min(peers.values(), default=None)
    ratio = f"{ours / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
    print(f"quorvex {case:<34} {ours:9.2f} ms  {ratio}")
    for lib, t in sorted(peers.items(), key=lambda kv: kv[1]):
        print(f"    {lib:<40} {t:9.2f} ms")


def main():
    from quorvex import _qvx
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    n = 10_000
    edges = k_tree(n, 10)
    g = graph(n, edges)
    assert _qvx.is_chordal(g)
    report(f"is_chordal 10-tree n=1e4 m={len(edges)}", best_ms(lambda: _qvx.is_chordal(g), 5),
           peers_is_chordal(n, edges))
    report("chordal_graph_treewidth 10-tree", best_ms(lambda: _qvx.chordal_graph_treewidth(g), 5), {})
    report("chordal_graph_cliques 10-tree", best_ms(lambda: _qvx.chordal_graph_cliques(g), 5), {})
    for m in (10_000, 100_000):
        n = m // 10
        g = graph(n, gnm(n, m))
        report(f"max_clique n={n} m={m}", best_ms(lambda: _qvx.max_clique(g), 5), {})
        if m == 10_000:
            report(f"clique_removal n={n} m={m}", best_ms(lambda: _qvx.clique_removal(g), 3), {})
    import bench_covering_parts
    bench_covering_parts.main()


if __name__ == "__main__":
    main()
