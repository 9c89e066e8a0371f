"""Structural measures on random Graphs of 10^6 edges (n = m / 10), is_tournament on a 2000-node
tournament and non_edges on 3000 nodes: Python totals, and in the same run the peers that have the
operation, their results handed to Python, each case as the ratio to the fastest.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_structure.py            # with the peers
    .venv/bin/python bench/bench_structure.py                 # quorvex alone
    ... bench/bench_structure.py 100000                       # another edge count"""

import itertools
import random
import sys
import time
from harness import best_ms


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def best(fn, repeat=3):
    return best_ms(fn, repeat)


def tournament(n, seed=2):
    rng = random.Random(seed)
    return [(u, v) if rng.random() < 0.5 else (v, u) for u, v in itertools.combinations(range(n), 2)]


def quorvex_cases(m):
    from quorvex import _qvx
    n = m // 10
    edges = gnm(n, m)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    D = _qvx.DiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from(edges[: m // 2] + [(v, u) for u, v in edges[m // 2:]] + edges[: m // 4])
    T = _qvx.DiGraph()
    T.add_edges_from(tournament(2000))
    S = _qvx.Graph()
    S.add_nodes_from(range(3000))
    S.add_edges_from(gnm(3000, 30000))
    F = _qvx.Graph()
    F.add_edges_from((i, (i - 1) // 2) for i in range(1, m))  # a tree: bipartite
    return {
        "density": lambda: _qvx.density(G),
        "is_regular": lambda: _qvx.is_regular(G),
        "non_neighbors": lambda: _qvx.non_neighbors(G, 0),
        "common_neighbors": lambda: _qvx.common_neighbors(G, 0, 1),
        "is_bipartite": lambda: _qvx.is_bipartite(G),
        "bipartite_sets(tree)": lambda: _qvx.bipartite_sets(F),
        "isolates": lambda: _qvx.isolates(G),
        "s_metric": lambda: _qvx.s_metric(G),
        "rich_club_coefficient": lambda: _qvx.rich_club_coefficient(G),
        "overall_reciprocity": lambda: _qvx.overall_reciprocity(D),
        "is_tournament(2000)": lambda: _qvx.is_tournament(T),
        "non_edges(3000)": lambda: _qvx.non_edges(S),
    }, (n, edges, D)


def peer_cases(n, edges, arcs):
    cases = {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        d = igraph.Graph(n=n, edges=arcs, directed=True)
        s = igraph.Graph(n=3000, edges=gnm(3000, 30000))
        cases["density"] = ("igraph", lambda: g.density())
        cases["is_bipartite"] = ("igraph", lambda: g.is_bipartite())
        cases["overall_reciprocity"] = ("igraph", lambda: d.reciprocity())
        cases["non_edges(3000)"] = ("igraph", lambda: s.complementer(loops=False).get_edgelist())
    except ImportError:
        pass
    try:
        import rustworkx as rx
        r = rx.PyGraph()
        r.add_nodes_from(range(n))
        r.add_edges_from_no_data(edges)
        cases.setdefault("is_bipartite", ("rustworkx", lambda: rx.is_bipartite(r)))
        cases["isolates"] = ("rustworkx", lambda: list(rx.isolates(r)))
        t = rx.PyGraph()
        t.add_nodes_from(range(n * 10))
        t.add_edges_from_no_data([(i, (i - 1) // 2) for i in range(1, n * 10)])
        cases["bipartite_sets(tree)"] = ("rustworkx", lambda: rx.two_color(t))
    except ImportError:
        pass
    return cases


def main():
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    ours, (n, edges, D) = quorvex_cases(m)
    arcs = [tuple(e) for e in D.edges()]
    peers = peer_cases(n, edges, arcs)
    print(f"m = {m}, n = {n}")
    for name, fn in ours.items():
        t = best(fn)
        line = f"{name:28s} quorvex {t:10.2f} ms"
        if name in peers:
            who, pfn = peers[name]
            p = best(pfn)
            line += f"   {who} {p:10.2f} ms   ratio {t / min(t, p):.2f}x the fastest"
        print(line)


if __name__ == "__main__":
    main()
