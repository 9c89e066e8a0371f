"""The entries that fold a multigraph's parallel edges (sums, lightest or heaviest edge per pair), timed
on a MultiGraph / MultiDiGraph with 10% parallel edges, beside the same graph as a Graph / DiGraph
(one edge per pair, the cost the first-edge reading had as its floor).

The linear entries run on m edges (default 10^5: 0.9 m distinct random pairs over m / 5 nodes, then
0.1 m parallel copies of random ones, random integer weights); the cubic ones (spanning-tree counts,
Stoer-Wagner, matchings, the dense Google matrix, subgraph and second-order centrality) on a small
graph of the same shape, communicability betweenness (n exponentials) on a tiny one. `--only`
keeps the rows whose name contains one of the given words. An entry that raises (Katz past its
radius, an iteration that does not settle) is timed to its raise.

  PYTHONPATH=python .venv/bin/python bench/bench_multigraph_folds.py [-m 100000] [--repeat 5] [--only hits katz]
"""
import argparse
import random
import time

import quorvex._qvx as q
from rodozezu.exception import PowerIterationFailedConvergence


def build(cls, m, seed):
    rng = random.Random(seed)
    n = max(4, m // 5)
    G = cls()
    G.add_nodes_from(range(n))
    pairs = set()
    while len(pairs) < int(m * 0.9):
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            pairs.add((u, v) if cls.is_directed(cls()) else (min(u, v), max(u, v)))
    pairs = sorted(pairs)
    for u, v in pairs:
        G.add_edge(u, v, weight=rng.randint(1, 100))
    for u, v in rng.sample(pairs, m - len(pairs)):
        G.add_edge(u, v, weight=rng.randint(1, 100))
    return G


def best_of(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        try:
            fn()
        except PowerIterationFailedConvergence:
            pass
        best = min(best, time.perf_counter() - t)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-m", type=int, default=100_000)
    ap.add_argument("--small", type=int, default=1_500)
    ap.add_argument("--tiny", type=int, default=150)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--only", nargs="*", default=None)
    a = ap.parse_args()

    big = {c: build(c, a.m, 1) for c in (q.Graph, q.MultiGraph, q.DiGraph, q.MultiDiGraph)}
    small = {c: build(c, a.small, 2) for c in (q.Graph, q.MultiGraph, q.DiGraph, q.MultiDiGraph)}
    tiny = {c: build(c, a.tiny, 3) for c in (q.Graph, q.MultiGraph, q.DiGraph, q.MultiDiGraph)}
    S = list(range(0, a.m // 5, 3))
    s_small = list(range(0, a.small // 5, 3))
    cases = [
        ("minimum_spanning_tree", big, False, lambda G: q.minimum_spanning_tree(G)),
        ("minimum_spanning_edges", big, False, lambda G: q.minimum_spanning_edges(G)),
        ("maximum_spanning_edges", big, False, lambda G: q.maximum_spanning_edges(G)),
        ("prim_spanning_edges", big, False, lambda G: q.prim_spanning_edges(G, "weight", True, [0], False)),
        ("cut_size (weight)", big, False, lambda G: q.cut_size(G, S, weight="weight")),
        ("cut_size (count)", big, False, lambda G: q.cut_size(G, S)),
        ("normalized_cut_size", big, False, lambda G: q.normalized_cut_size(G, S, weight="weight")),
        ("edge_boundary", big, False, lambda G: q.edge_boundary(G, S)),
        ("volume", big, False, lambda G: q.volume(G, S)),
        ("conductance", big, False, lambda G: q.conductance(G, S)),
        ("is_forest", big, False, lambda G: q.is_forest(G)),
        ("cut_size directed", big, True, lambda G: q.cut_size(G, S, weight="weight")),
        ("is_branching", big, True, lambda G: q.is_branching(G)),
        ("generate_edgelist_rust", big, False, lambda G: q.generate_edgelist_rust(G)),
        ("generate_edgelist directed", big, True, lambda G: q.generate_edgelist_rust(G)),
        ("stoer_wagner", small, False, lambda G: q.stoer_wagner(G)),
        ("max_weight_matching", small, False, lambda G: q.max_weight_matching(G)),
        ("number_of_spanning_trees", small, False, lambda G: q.number_of_spanning_trees(G, weight="weight")),
        ("google_matrix_rust", small, True, lambda G: q.google_matrix_rust(G)),
        ("arborescences (weight)", small, True,
         lambda G: q.number_of_spanning_arborescences(G, 0, weight="weight")),
        ("volume small", small, False, lambda G: q.volume(G, s_small)),
        ("hits", big, True, lambda G: q.hits(G)),
        ("katz_centrality", big, False, lambda G: q.katz_centrality(G)),
        ("eigenvector_centrality", big, False, lambda G: q.eigenvector_centrality(G)),
        ("average_neighbor_degree", big, False, lambda G: q.average_neighbor_degree(G)),
        ("average_degree_connectivity", big, False, lambda G: q.average_degree_connectivity(G)),
        ("degree_assortativity", big, False, lambda G: q.degree_assortativity_coefficient(G)),
        ("degree_mixing_dict_rust", big, False, lambda G: q.degree_mixing_dict_rust(G)),
        ("degree_mixing directed", big, True, lambda G: q.degree_mixing_dict_rust(G)),
        ("node_degree_xy_rust", big, False, lambda G: q.node_degree_xy_rust(G)),
        ("attribute_mixing_dict_rust", big, False, lambda G: q.attribute_mixing_dict_rust(G, "c")),
        ("constraint_rust", big, False, lambda G: q.constraint_rust(G)),
        ("effective_size_rust", big, False, lambda G: q.effective_size_rust(G)),
        ("constraint_directed_rust", big, True, lambda G: q.constraint_directed_rust(G)),
        ("effective_size_directed", big, True, lambda G: q.effective_size_directed_rust(G)),
        ("overall_reciprocity", big, True, lambda G: q.overall_reciprocity(G)),
        ("reciprocity", big, True, lambda G: q.reciprocity(G)),
        ("voterank (20)", big, False, lambda G: q.voterank(G, 20)),
        ("subgraph_centrality", small, False, lambda G: q.subgraph_centrality_expdiag_rust(G)),
        ("second_order_centrality", small, False, lambda G: q.second_order_centrality_rust(G)),
        ("communicability_betweenness", tiny, False, lambda G: q.communicability_betweenness_centrality_rust(G)),
    ]
    if a.only:
        cases = [c for c in cases if any(w in c[0] for w in a.only)]
    print(f"m = {a.m} (linear rows), {a.small} (cubic rows); best of {a.repeat}, ms")
    print(f"{'entry':28} {'simple':>10} {'multi':>10}")
    for name, pool, directed, fn in cases:
        simple, multi = (q.DiGraph, q.MultiDiGraph) if directed else (q.Graph, q.MultiGraph)
        ts = best_of(lambda: fn(pool[simple]), a.repeat) * 1e3
        tm = best_of(lambda: fn(pool[multi]), a.repeat) * 1e3
        print(f"{name:28} {ts:10.2f} {tm:10.2f}")


if __name__ == "__main__":
    main()
