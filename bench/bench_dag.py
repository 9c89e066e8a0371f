"""DAG functions on a random DAG of 10^6 edges (n = 10^5, each edge from a lower to a higher number)
and the closures on a 2000-node DAG of 10^4 edges: Python totals, and in the same run the peer
libraries that have the operation, their results handed to Python, each case as the ratio to the
fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_dag.py            # with the peers
    .venv/bin/python bench/bench_dag.py                 # quorvex alone

The kernel times against bare loops over compressed rows are bench_dag.cpp's."""

import os
import random
import time
from harness import best_ms


def random_dag(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def best(fn, repeat=3):
    return best_ms(fn, repeat)


def quorvex_cases(n, edges, small_n, small_edges):
    from quorvex import _qvx
    G = _qvx.DiGraph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    S = _qvx.DiGraph()
    S.add_nodes_from(range(small_n))
    S.add_edges_from(small_edges)
    M = _qvx.MultiDiGraph()
    M.add_nodes_from(range(small_n))
    M.add_edges_from(small_edges)
    return {
        "is_directed_acyclic_graph": best(lambda: _qvx.is_directed_acyclic_graph(G)),
        "lexicographic_topological_sort": best(lambda: _qvx.lexicographic_topological_sort(G)),
        "topological_generations_state": best(lambda: _qvx.topological_generations_state(G)),
        "dag_longest_path": best(lambda: _qvx.dag_longest_path(G)),
        "transitive_reduction (2000)": best(lambda: _qvx.transitive_reduction(S)),
        "transitive_closure (2000)": best(lambda: _qvx.transitive_closure(S)),
        "multidigraph_transitive_closure (2000)": best(lambda: _qvx.multidigraph_transitive_closure(M)),
    }


def peer_cases(n, edges, small_n, small_edges):
    out = {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best(fn)

    try:
        import rustworkx as rx
        g = rx.PyDiGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from_no_data(edges)
        s = rx.PyDiGraph()
        s.add_nodes_from(range(small_n))
        s.add_edges_from_no_data(small_edges)
        add("is_directed_acyclic_graph", "rustworkx is_directed_acyclic_graph", lambda: rx.is_directed_acyclic_graph(g))
        add("lexicographic_topological_sort", "rustworkx lexicographical_topological_sort",
            lambda: list(rx.lexicographical_topological_sort(g, key=str)))
        add("topological_generations_state", "rustworkx topological_generations",
            lambda: [list(x) for x in rx.topological_generations(g)])
        add("dag_longest_path", "rustworkx dag_longest_path", lambda: list(rx.dag_longest_path(g)))
        add("transitive_reduction (2000)", "rustworkx transitive_reduction", lambda: rx.transitive_reduction(s))
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges, directed=True)
        # igraph keeps the answer on the graph: each run asks a fresh copy, the copy's time taken off.
        copy = best(lambda: g.copy())
        both = best(lambda: g.copy().is_dag())
        out.setdefault("is_directed_acyclic_graph", {})["igraph is_dag (fresh copy, copy time off)"] = both - copy
        add("lexicographic_topological_sort", "igraph topological_sorting", lambda: list(g.topological_sorting()))
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n, directed=True)
        for u, v in edges:
            g.addEdge(u, v)
        add("lexicographic_topological_sort", "networkit graphtools.topologicalSort",
            lambda: list(nk.graphtools.topologicalSort(g)))
    except ImportError:
        pass
    return out


def main():
    n, m = 100_000, 1_000_000
    small_n, small_m = 2000, 10_000
    edges = random_dag(n, m)
    small_edges = random_dag(small_n, small_m, seed=2)
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; n={n} m={m}; small n={small_n} m={small_m}")
    ours = quorvex_cases(n, edges, small_n, small_edges)
    peers = peer_cases(n, edges, small_n, small_edges)
    for case, t in ours.items():
        fastest = min(peers.get(case, {}).values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer: see bench_dag.cpp's bare BFS)"
        print(f"  quorvex {case:<40} {t:9.2f} ms  {ratio}")
        for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
            print(f"    {lib:<48} {pt:9.2f} ms")


if __name__ == "__main__":
    main()
