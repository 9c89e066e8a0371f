"""Assortativity and triads: degree_assortativity_coefficient, degree_mixing_dict_rust,
attribute_assortativity_rust and attribute_mixing_dict_rust on a random graph of 10^6 edges (n = 10^5,
five colours, written through the live node dicts),
numeric_assortativity_coefficient_rust with 100 distinct values, average_neighbor_degree and
average_degree_connectivity, triadic_census_rust on a random DiGraph of 10^5 arcs and all_triads_rust on
300 nodes: Python totals, results handed to Python, and in the same run igraph's assortativity_degree,
assortativity_nominal, assortativity, knn and triad_census, each case as the ratio to the fastest.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_assortativity.py   # with the peers
    .venv/bin/python bench/bench_assortativity.py        # quorvex alone
    ... bench/bench_assortativity.py 15                  # best of 15 runs per case (default 3)

The kernels alone against bare loops are bench_assortativity.cpp's."""

import functools
import os
import random
import sys

import harness

best_ms = functools.partial(harness.best_ms, repeat=int(sys.argv[1]) if len(sys.argv) > 1 else 3)


def random_pairs(n, m, seed):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def value_edited(G):
    d = G.nodes[0]
    d["x"] = (d["x"] + 1) % 100  # a value column not met in the last hundred calls
    return _qvx_module().numeric_assortativity_coefficient_rust(G, "x")


def edge_edited(G):
    if G.has_edge(0, 1):
        G.remove_edge(0, 1)
    else:
        G.add_edge(0, 1)
    return _qvx_module().numeric_assortativity_coefficient_rust(G, "x")


def _qvx_module():
    from quorvex import _qvx
    return _qvx


def main():
    from quorvex import _qvx
    n, m = 100_000, 1_000_000
    edges = random_pairs(n, m, 1)
    rng = random.Random(3)
    colours = [rng.randrange(5) for _ in range(n)]
    values = [rng.randrange(100) for _ in range(n)]
    dn, dm = 10_000, 100_000
    arcs = [(u, v) if i % 2 else (v, u) for i, (u, v) in enumerate(random_pairs(dn, dm, 2))]
    small = [(u, v) if i % 2 else (v, u) for i, (u, v) in enumerate(random_pairs(300, 3000, 4))]
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; n={n} m={m}; digraph n={dn} m={dm}")

    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    for i in range(n):
        G.nodes[i]["c"] = colours[i]
        G.nodes[i]["x"] = values[i]
    # Every node's dict was handed out and written: the attribute entries read "c" and "x" from those
    # live dicts on every call (nothing is kept between calls); the store never saw the values.
    D = _qvx.DiGraph()
    D.add_nodes_from(range(dn))
    D.add_edges_from(arcs)
    S = _qvx.DiGraph()
    S.add_nodes_from(range(300))
    S.add_edges_from(small)
    ours = {
        "degree_assortativity_coefficient": best_ms(lambda: _qvx.degree_assortativity_coefficient(G)),
        "degree_mixing_dict_rust": best_ms(lambda: _qvx.degree_mixing_dict_rust(G)),
        "attribute_assortativity_rust (5 colours)": best_ms(lambda: _qvx.attribute_assortativity_rust(G, "c")),
        "attribute_mixing_dict_rust (5 colours)": best_ms(lambda: _qvx.attribute_mixing_dict_rust(G, "c")),
        "numeric_assortativity (100 values)": best_ms(lambda: _qvx.numeric_assortativity_coefficient_rust(G, "x")),
        # A Graph's answer is kept for the next call with the same edges and values: these calls
        # each follow a change, so they compute afresh.
        "numeric_assortativity, after a value edit": best_ms(lambda: value_edited(G)),
        "numeric_assortativity, after an edge edit": best_ms(lambda: edge_edited(G)),
        "average_neighbor_degree": best_ms(lambda: _qvx.average_neighbor_degree(G)),
        "average_degree_connectivity": best_ms(lambda: _qvx.average_degree_connectivity(G)),
        "triadic_census_rust (10^5 arcs)": best_ms(lambda: _qvx.triadic_census_rust(D)),
        "all_triads_rust (300 nodes)": best_ms(lambda: _qvx.all_triads_rust(S)),
    }
    peers = {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        g.vs["c"] = colours
        g.vs["x"] = values
        d = igraph.Graph(n=dn, edges=arcs, directed=True)
        peers["degree_assortativity_coefficient"] = best_ms(lambda: g.assortativity_degree(directed=False))
        peers["attribute_assortativity_rust (5 colours)"] = best_ms(lambda: g.assortativity_nominal("c", directed=False))
        peers["numeric_assortativity (100 values)"] = best_ms(lambda: g.assortativity("x", directed=False))
        knn = best_ms(lambda: g.knn())  # both profiles in one call
        peers["average_neighbor_degree"] = knn
        peers["average_degree_connectivity"] = knn
        peers["triadic_census_rust (10^5 arcs)"] = best_ms(lambda: list(d.triad_census()))
    except ImportError:
        pass
    for case, t in ours.items():
        p = peers.get(case)
        ratio = f"{t / p:6.2f}x igraph ({p:8.2f} ms)" if p else "(no peer: see bench_assortativity.cpp)"
        print(f"  quorvex {case:<42} {t:9.2f} ms  {ratio}")


if __name__ == "__main__":
    main()
