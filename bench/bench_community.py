"""Community functions on random Graphs (n = m / 10): louvain_communities (seed fixed) on 10^5 and
10^6 edges, beside the pure-Python replay of its first level on 10^4 edges; label propagation and
modularity on 10^6 edges. In the same run the peer libraries' community functions with their results
handed to Python, each case as the ratio to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_community.py            # with the peers
    PYTHONPATH=python .venv/bin/python bench/bench_community.py   # quorvex alone

The kernel times without the Python layer are bench_community.cpp's."""

import os
import pathlib
import random
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3


def quorvex_graph(n, edges):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    return G


def quorvex_cases(m, edges):
    from quorvex import _qvx
    G = quorvex_graph(m // 10, edges)
    repeat = 3 if m <= 100_000 else 1
    out = {"louvain_communities": best(lambda: _qvx.louvain_communities(G, seed=1), repeat)}
    if m <= 100_000:
        n = m // 10
        a = [0.0] * n
        for u, v in edges:
            a[u] += 1 / (2 * m)
            a[v] += 1 / (2 * m)
        src, dst = [u for u, _ in edges], [v for _, v in edges]
        out["greedy_modularity_merges"] = best(
            lambda: _qvx.rodozezu_greedy_modularity_merges(src, dst, [1.0] * m, a, None, 1 / (2 * m), 1.0, 1.0, 1.0),
            repeat)
    if m >= 1_000_000:
        parts = [list(range(0, m // 20)), list(range(m // 20, m // 10))]
        out["label_propagation_communities"] = best(lambda: _qvx.label_propagation_communities(G), 3)
        out["modularity"] = best(lambda: _qvx.modularity(G, parts), 3)
    return out


def replay_case(m):
    from louvain_replay import replay_first_level
    G = quorvex_graph(m // 10, gnm(m // 10, m))
    return best(lambda: replay_first_level(G, random.Random(1)), 1)


def peer_cases(m, edges):
    n = m // 10
    out = {}

    def add(case, lib, fn, repeat=1 if m >= 1_000_000 else 3):
        out.setdefault(case, {})[lib] = best(fn, repeat)

    parts = [0] * (n // 2) + [1] * (n - n // 2)
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        add("louvain_communities", "igraph community_multilevel",
            lambda: [list(c) for c in g.community_multilevel(return_levels=True)])
        if m >= 1_000_000:
            add("label_propagation_communities", "igraph community_label_propagation",
                lambda: list(g.community_label_propagation()))
            add("modularity", "igraph modularity", lambda: g.modularity(parts))
        if m <= 100_000:
            add("greedy_modularity_merges", "igraph community_fastgreedy",
                lambda: list(g.community_fastgreedy().as_clustering()))
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n)
        for u, v in edges:
            g.addEdge(u, v)

        def plm():
            p = nk.community.PLM(g, refine=False)
            p.run()
            return p.getPartition().getVector()

        add("louvain_communities", "networkit PLM", plm)
        if m >= 1_000_000:
            def plp():
                p = nk.community.PLP(g)
                p.run()
                return p.getPartition().getVector()

            add("label_propagation_communities", "networkit PLP", plp)
            part = nk.structures.Partition(n)
            part.setUpperBound(2)
            for i, c in enumerate(parts):
                part[i] = c
            add("modularity", "networkit Modularity", lambda: nk.community.Modularity().getQuality(part, g))
    except ImportError:
        pass
    return out


def main(sizes):
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    print(f"\npure-Python replay of the first Louvain level, m=10000: {replay_case(10_000):9.2f} ms")
    for m in sizes:
        edges = gnm(m // 10, m)
        ours = quorvex_cases(m, edges)
        peers = peer_cases(m, edges)
        print(f"\nm={m} n={m // 10}")
        for case, t in ours.items():
            fastest = min(peers.get(case, {}).values(), default=None)
            ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
            print(f"  quorvex {case:<32} {t:10.2f} ms  {ratio}")
            for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
                print(f"    {lib:<38} {pt:10.2f} ms  (quorvex {t / pt:6.2f}x)")


if __name__ == "__main__":
    main([int(x) for x in sys.argv[1:]] or [100_000, 1_000_000])
