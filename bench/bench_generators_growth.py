"""The random growth generators, Python graph in hand: barabasi_albert_graph(10^5, 3) and a stochastic
block model of 10 blocks of 1000 nodes beside the peers that have them (igraph, networkit, rustworkx),
each case as the ratio to the fastest peer; GN, GNC, GNR, the lobster and scale_free_graph beside the
interpreter's own loop on random.Random written from their draw descriptions (no peer draws alike).

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_generators_growth.py     # with the peers
    .venv/bin/python bench/bench_generators_growth.py          # quorvex and the interpreter loops

GN's Fenwick choice against the literal cumulative table is bench_generators_growth.cpp's."""

import bisect
import os
import random
import sys

from harness import best_ms

N_BA, M_BA = 100_000, 3
BLOCKS, BLOCK = 10, 1000
P_IN, P_OUT = 0.05, 0.001


def sbm_matrix():
    return [[P_IN if i == j else P_OUT for j in range(BLOCKS)] for i in range(BLOCKS)]


def peer_cases():
    out = {}

    def add(case, lib, fn, repeat=3):
        out.setdefault(case, {})[lib] = best_ms(fn, repeat)

    try:
        import igraph
        add("barabasi_albert", "igraph Graph.Barabasi", lambda: igraph.Graph.Barabasi(N_BA, M_BA))
        try:  # igraph 1.0 takes no vertex count
            igraph.Graph.SBM(sbm_matrix(), [BLOCK] * BLOCKS)
            sbm = lambda: igraph.Graph.SBM(sbm_matrix(), [BLOCK] * BLOCKS)  # noqa: E731
        except TypeError:
            sbm = lambda: igraph.Graph.SBM(BLOCKS * BLOCK, sbm_matrix(), [BLOCK] * BLOCKS)  # noqa: E731
        add("stochastic_block_model", "igraph Graph.SBM", sbm)
    except ImportError:
        pass
    try:
        import networkit as nk
        nk.engineering.setNumberOfThreads(1)
        add("barabasi_albert", "networkit BarabasiAlbertGenerator",
            lambda: nk.generators.BarabasiAlbertGenerator(M_BA, N_BA).generate())
        if hasattr(nk.generators, "StochasticBlockmodel"):  # absent from some releases
            membership = [b for b in range(BLOCKS) for _ in range(BLOCK)]
            add("stochastic_block_model", "networkit StochasticBlockmodel",
                lambda: nk.generators.StochasticBlockmodel(BLOCKS * BLOCK, BLOCKS, membership,
                                                           sbm_matrix()).generate())
    except ImportError:
        pass
    try:
        import rustworkx as rx
        add("barabasi_albert", "rustworkx barabasi_albert_graph", lambda: rx.barabasi_albert_graph(N_BA, M_BA, seed=1))
    except ImportError:
        pass
    return out


# ---- the interpreter's loops ----

def gn_loop(n, r):
    edges, ds = [(1, 0)], [1.0, 1.0]
    for source in range(2, n):
        total, partial, c = sum(ds), 0.0, [0.0]
        for d in ds:
            partial += d
            c.append(partial / total)
        w = bisect.bisect_left(c, r.random())
        target = w - 1 if w > 0 else source - 1
        edges.append((source, target))
        ds.append(1.0)
        ds[target] += 1.0
    return edges


def gnc_loop(n, r):
    succ, edges = [[] for _ in range(n)], []
    for source in range(1, n):
        t = r._randbelow(source)
        for s in succ[t]:
            edges.append((source, s))
            succ[source].append(s)
        edges.append((source, t))
        succ[source].append(t)
    return edges


def gnr_loop(n, p, r):
    succ, edges = [0] * n, []
    for source in range(1, n):
        t = r._randbelow(source)
        if r.random() < p and t != 0:
            t = succ[t]
        succ[source] = t
        edges.append((source, t))
    return edges


def lobster_loop(n, p1, p2, r):
    length = int(n * (2 * r.random()) + 0.5)
    edges = [(j, j + 1) for j in range(length - 1)]
    c = length - 1
    for j in range(length):
        while r.random() < p1:
            c += 1
            leg = c
            edges.append((j, leg))
            while r.random() < p2:
                c += 1
                edges.append((leg, c))
    return edges


def scale_free_loop(n, r, alpha=0.41, beta=0.54, delta_in=0.2):
    nodes, edges = {0, 1, 2}, [(0, 1), (1, 2), (2, 0)]
    node_list, out_list, in_list, cursor = [0, 1, 2], [0, 1, 2], [1, 2, 0], 3

    def choose(candidates, delta):
        if delta > 0:
            b = len(node_list) * delta
            if r.random() < b / (b + len(candidates)):
                return node_list[r._randbelow(len(node_list))]
        return candidates[r._randbelow(len(candidates))]

    while len(nodes) < n:
        x = r.random()
        if x < alpha:
            v, cursor = cursor, cursor + 1
            node_list.append(v)
            w = choose(in_list, delta_in)
        elif x < alpha + beta:
            v, w = choose(out_list, 0.0), choose(in_list, delta_in)
        else:
            v = choose(out_list, 0.0)
            w, cursor = cursor, cursor + 1
            node_list.append(w)
        nodes.add(v)
        nodes.add(w)
        edges.append((v, w))
        out_list.append(v)
        in_list.append(w)
    return edges


def main():
    from quorvex import _qvx
    print(f"load: {os.getloadavg()}", file=sys.stderr)
    ours = {
        "barabasi_albert": best_ms(lambda: _qvx.barabasi_albert_graph(N_BA, M_BA, 1), 5),
        "stochastic_block_model": best_ms(lambda: _qvx.stochastic_block_model([BLOCK] * BLOCKS, sbm_matrix(), 1), 3),
    }
    peers = peer_cases()
    print(f"{'case':28} {'quorvex ms':>11}  {'fastest peer':38} {'ms':>9} {'ratio':>6}")
    for case, ms in ours.items():
        if case in peers:
            lib, best = min(peers[case].items(), key=lambda kv: kv[1])
            print(f"{case:28} {ms:11.1f}  {lib:38} {best:9.1f} {ms / best:6.2f}")
            for other, t in sorted(peers[case].items(), key=lambda kv: kv[1])[1:]:
                print(f"{'':28} {'':11}  {other:38} {t:9.1f}")
        else:
            print(f"{case:28} {ms:11.1f}  (no peer installed)")
    n_gn = 5000  # the interpreter's GN loop is quadratic
    loops = [
        (f"gn_graph({n_gn})", lambda: _qvx.gn_graph(n_gn, 1), lambda: gn_loop(n_gn, random.Random(1))),
        ("gnc_graph(10^5)", lambda: _qvx.gnc_graph(100_000, 1), lambda: gnc_loop(100_000, random.Random(1))),
        ("gnr_graph(10^5, 0.5)", lambda: _qvx.gnr_graph(100_000, 0.5, 1),
         lambda: gnr_loop(100_000, 0.5, random.Random(1))),
        ("lobster(10^5, 0.6, 0.5)", lambda: _qvx.random_lobster_graph_lazy_int(100_000, 0.6, 0.5, 1),
         lambda: lobster_loop(100_000, 0.6, 0.5, random.Random(1))),
        ("scale_free_graph(10^5)", lambda: _qvx.scale_free_graph(100_000, seed=1),
         lambda: scale_free_loop(100_000, random.Random(1))),
    ]
    print(f"\n{'case':28} {'quorvex ms':>11} {'interpreter loop ms':>20} {'speed-up':>9}")
    for name, q, loop in loops:
        tq, tl = best_ms(q, 3), best_ms(loop, 1)
        print(f"{name:28} {tq:11.1f} {tl:20.1f} {tl / tq:8.1f}x")
    print(f"gn_graph(10^5): {best_ms(lambda: _qvx.gn_graph(100_000, 1), 3):.1f} ms", file=sys.stderr)


if __name__ == "__main__":
    main()
