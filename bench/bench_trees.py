"""Spanning forests on a random graph of 10^6 edges (n = 10^5, random weights): Kruskal's edge list
and tree graph, Prim's edge list; Python totals, and in the same run the peer libraries that have the
operation, their results handed to Python, each case as the ratio to the fastest peer. The tree form
builds a new Graph carrying the input's edge attributes, which no peer does: its share over the
edge list is printed too.

Then the tree queries on random recursive trees labelled 0..n-1: the Prüfer pair on 10^6 nodes beside
igraph's to_prufer / Prufer (results as Python lists), tree_all_pairs_lca_rust with 10^5 pairs on a
10^6-node arborescence and tree_broadcast_time on 10^5 nodes, which no peer has: compare those with
the bare kernels of bench_trees.cpp.

Last the enumeration, counts and sampling: the first 1000 trees of spanning_tree_iterator_rust on a
graph of 10^3 edges (no peer), number_of_spanning_trees at n = 100, 300, 1000 beside the installed
LAPACK's determinant of the same Laplacian minor (numpy, reference only: no peer counts spanning
trees), and random_spanning_tree on 10^3 and 10^4 edges beside igraph's random spanning tree (where its
binding has none, a uniform tree by the first-entrance edges of its random walk), with the share the
interpreter's own shuffle and uniform calls take of our call.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_trees.py            # with the peers
    .venv/bin/python bench/bench_trees.py                 # quorvex alone

And the branchings, which no peer has: the first 100 arborescences of arborescence_iterator_rust on a
DiGraph of 10^3 edges and rodozezu_maximum_branching_plan on 10^5 edges, beside the same kernels run
bare on the same inputs by `bench_trees branchings` (built with `cmake --build build --target
bench_trees`): the ratio is the price of the conversions.

    .venv/bin/python bench/bench_trees.py branchings     # only these"""

import os
import random
import time
from harness import best_ms


def random_weighted(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return [(u, v, rng.random()) for u, v in sorted(seen)]


def best(fn, repeat=3):
    return best_ms(fn, repeat)


def quorvex_cases(n, edges):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from(edges)
    start = list(range(n))
    return {
        "minimum_spanning_edges": best(lambda: _qvx.minimum_spanning_edges(G, data=False)),
        "minimum_spanning_edges (data)": best(lambda: _qvx.minimum_spanning_edges(G)),
        "minimum_spanning_tree": best(lambda: _qvx.minimum_spanning_tree(G)),
        "prim_spanning_edges": best(lambda: _qvx.prim_spanning_edges(G, "weight", True, start, False)),
    }


def peer_cases(n, edges):
    out = {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best(fn)

    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from([(u, v, w) for u, v, w in edges])
        add("minimum_spanning_edges", "rustworkx minimum_spanning_edges",
            lambda: [(u, v) for u, v, _ in rx.minimum_spanning_edges(g, weight_fn=float)])
        add("minimum_spanning_edges (data)", "rustworkx minimum_spanning_edges",
            lambda: list(rx.minimum_spanning_edges(g, weight_fn=float)))
        add("minimum_spanning_tree", "rustworkx minimum_spanning_tree", lambda: rx.minimum_spanning_tree(g, weight_fn=float))
        add("prim_spanning_edges", "rustworkx minimum_spanning_edges (Kruskal)",
            lambda: [(u, v) for u, v, _ in rx.minimum_spanning_edges(g, weight_fn=float)])
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=n, edges=[(u, v) for u, v, _ in edges])
        ws = [w for _, _, w in edges]
        g.es["weight"] = ws

        def ig_edges():
            t = g.spanning_tree(weights=ws, return_tree=False)
            es = g.es
            return [es[i].tuple for i in t]

        for case in ("minimum_spanning_edges", "minimum_spanning_edges (data)", "prim_spanning_edges"):
            add(case, "igraph spanning_tree (edge ids)", ig_edges)
        add("minimum_spanning_tree", "igraph spanning_tree", lambda: g.spanning_tree(weights=ws))
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=True)
        for u, v, w in edges:
            g.addEdge(u, v, w)
        algo = getattr(nk.graph, "KruskalMSF", None)
        name = "networkit KruskalMSF" if algo else "networkit SpanningForest (unweighted)"
        algo = algo or nk.graph.SpanningForest

        def nk_edges():
            a = algo(g)
            a.run()
            return list(a.getForest().iterEdges())

        for case in ("minimum_spanning_edges", "minimum_spanning_edges (data)", "prim_spanning_edges"):
            add(case, name, nk_edges)

        def nk_tree():
            a = algo(g)
            a.run()
            return a.getForest()

        add("minimum_spanning_tree", name, nk_tree)
    except ImportError:
        pass
    return out


def main():
    n, m = 100_000, 1_000_000
    edges = random_weighted(n, m)
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; n={n} m={m}")
    ours = quorvex_cases(n, edges)
    peers = peer_cases(n, edges)
    for case, t in ours.items():
        fastest = min(peers.get(case, {}).values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
        print(f"  quorvex {case:<32} {t:9.2f} ms  {ratio}")
        for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
            print(f"    {lib:<48} {pt:9.2f} ms")
    share = ours["minimum_spanning_tree"] / ours["minimum_spanning_edges"]
    print(f"  tree graph over edge list: {share:.2f}x")


def random_tree(n, seed=7):
    rng = random.Random(seed)
    return [(rng.randrange(i), i) for i in range(1, n)]


def tree_query_cases():
    from quorvex import _qvx
    big, small = 1_000_000, 100_000
    arcs = random_tree(big)
    G = _qvx.Graph()
    G.add_nodes_from(range(big))
    G.add_edges_from(arcs)
    D = _qvx.DiGraph()
    D.add_nodes_from(range(big))
    D.add_edges_from(arcs)
    S = _qvx.Graph()
    S.add_nodes_from(range(small))
    S.add_edges_from(random_tree(small))
    seq = _qvx.to_prufer_sequence_rust(G)
    rng = random.Random(3)
    pairs = [(rng.randrange(big), rng.randrange(big)) for _ in range(100_000)]
    rows = [
        ("to_prufer_sequence_rust 1e6", best(lambda: _qvx.to_prufer_sequence_rust(G)), {}),
        ("from_prufer_sequence_rust 1e6", best(lambda: _qvx.from_prufer_sequence_rust(seq)), {}),
        ("tree_all_pairs_lca_rust 1e6, 1e5 pairs", best(lambda: _qvx.tree_all_pairs_lca_rust(D, 0, pairs)), {}),
        ("tree_broadcast_time 1e5", best(lambda: _qvx.tree_broadcast_time(S)), {}),
    ]
    try:
        import igraph
        ig = igraph.Graph(n=big, edges=arcs)
        rows[0][2]["igraph to_prufer"] = best(lambda: ig.to_prufer())
        rows[1][2]["igraph Prufer + get_edgelist"] = best(lambda: igraph.Graph.Prufer(seq).get_edgelist())
    except ImportError:
        pass
    for case, t, peers in rows:
        fastest = min(peers.values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer: see bench_trees.cpp)"
        print(f"  quorvex {case:<40} {t:9.2f} ms  {ratio}")
        for lib, pt in sorted(peers.items(), key=lambda kv: kv[1]):
            print(f"    {lib:<48} {pt:9.2f} ms")


def connected_weighted(n, m, seed=5):
    """A random connected graph: a random recursive tree plus random extra edges, weights in [0.5, 1.5)."""
    rng = random.Random(seed)
    seen = {(min(u, v), max(u, v)) for u, v in random_tree(n, seed)}
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return [(u, v, 0.5 + rng.random()) for u, v in sorted(seen)]


def row(case, t, peers, none="(no peer)"):
    fastest = min(peers.values(), default=None)
    ratio = f"{t / fastest:8.2f}x fastest peer" if fastest else none
    print(f"  quorvex {case:<40} {t:10.2f} ms  {ratio}")
    for lib, pt in sorted(peers.items(), key=lambda kv: kv[1]):
        print(f"    {lib:<48} {pt:10.2f} ms")


def enumeration_count_sampling_cases():
    from quorvex import _qvx

    def graph(edges, n):
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_weighted_edges_from(edges)
        return G

    G = graph(connected_weighted(100, 1000), 100)
    row("spanning_tree_iterator 1000 trees, m=1e3",
        best(lambda: list(_qvx.spanning_tree_iterator_rust(G, max_count=1000)), 1), {})

    try:
        import numpy as np
    except ImportError:
        np = None
    for n in (100, 300, 1000):
        edges = connected_weighted(n, 5 * n)
        G = graph(edges, n)
        peers = {}
        if np is not None:
            us = np.array([u for u, _, _ in edges])
            vs = np.array([v for _, v, _ in edges])

            def lapack():
                lap = np.zeros((n, n))
                np.add.at(lap, (us, us), 1.0)
                np.add.at(lap, (vs, vs), 1.0)
                np.add.at(lap, (us, vs), -1.0)
                np.add.at(lap, (vs, us), -1.0)
                return float(np.linalg.det(lap[1:, 1:]))

            peers["numpy linalg.det (LAPACK) of the minor"] = best(lapack, 3)
        row(f"number_of_spanning_trees n={n}", best(lambda: _qvx.number_of_spanning_trees(G), 3), peers)

    # The dense graph's tree count passes the float range (the sampler refuses it): weighted by
    # about 0.1 per edge, its totals stay in range.
    for n, m, weight in ((100, 1000, None), (150, 10_000, "weight")):
        edges = connected_weighted(n, m)
        if weight:
            edges = [(u, v, w / 10) for u, v, w in edges]
        G = graph(edges, n)
        ours = best(lambda: _qvx.random_spanning_tree(G, weight, seed=1), 1)
        keys = [(str(u), str(v)) for u, v, _ in edges]

        def draws():
            rnd = random.Random(1)
            listed = list(keys)
            rnd.shuffle(listed)
            return [rnd.uniform(0.0, 1.0) for _ in listed]

        share = best(draws, 3) / ours
        peers = {}
        try:
            import igraph
            ig = igraph.Graph(n=n, edges=[(u, v) for u, v, _ in edges])
            if hasattr(ig, "random_spanning_tree"):
                peers["igraph random_spanning_tree"] = best(lambda: ig.random_spanning_tree(), 3)
            else:
                def walk_tree():
                    seen, tree, at = {0}, [], 0
                    while len(seen) < n:
                        w = ig.random_walk(at, 4 * n, return_type="both")
                        for x, e in zip(w["vertices"][1:], w["edges"]):
                            if x not in seen:
                                seen.add(x)
                                tree.append(e)
                        at = w["vertices"][-1]
                    return tree

                peers["igraph random_walk first entrances"] = best(walk_tree, 3)
        except ImportError:
            pass
        row(f"random_spanning_tree n={n} m={m}" + (" weighted" if weight else ""), ours, peers)
        print(f"    share of the shuffle and uniform calls: {share:.1%}")


class Lcg:
    """The 64-bit LCG bench_trees.cpp draws the same inputs from."""

    def __init__(self, seed):
        self.x = seed

    def next(self):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) % 2**64
        return self.x >> 11

    def unit(self):
        return self.next() / 9007199254740992.0


def branching_cases():
    import subprocess
    from quorvex import _qvx
    n, m = 100, 1000
    rng = Lcg(5)
    arcs = [(rng.next() % i, i) for i in range(1, n)]
    seen = set(arcs)
    while len(arcs) < m:
        u, v = rng.next() % n, rng.next() % n
        if u != v and (u, v) not in seen:
            seen.add((u, v))
            arcs.append((u, v))
    D = _qvx.DiGraph()
    D.add_nodes_from(range(n))
    for u, v in arcs:
        D.add_edge(u, v, weight=0.5 + rng.unit())
    prng = Lcg(9)
    sources = [prng.next() % 20_000 for _ in range(100_000)]
    targets = [prng.next() % 20_000 for _ in range(100_000)]
    weights = [prng.unit() for _ in range(100_000)]
    ours = {
        "enumerate_spanning_arborescences 100": best(lambda: list(_qvx.arborescence_iterator_rust(D, max_count=100)), 3),
        "branching plan kernel 1e5": best(lambda: _qvx.rodozezu_maximum_branching_plan(sources, targets, weights), 5),
    }
    floor = {}
    exe = os.path.join(os.path.dirname(__file__), "..", "build", "bench_trees")
    if os.path.exists(exe):
        for line in subprocess.run([exe, "branchings"], capture_output=True, text=True, check=True).stdout.splitlines():
            if line.endswith(" ms"):
                name, t = line[:40].strip(), float(line[40:-3])
                floor[name] = t
    print(f"load {os.getloadavg()[0]:.2f}")
    for case, t in ours.items():
        bare = floor.get(case)
        ratio = f"{t / bare:6.2f}x the bare kernel ({bare:.2f} ms)" if bare else "(bare kernel not built)"
        print(f"  quorvex {case:<40} {t:10.2f} ms  {ratio}")


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["branchings"]:
        branching_cases()
        sys.exit(0)
    os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # before numpy loads: one core, as ours
    main()
    tree_query_cases()
    enumeration_count_sampling_cases()
    branching_cases()
