"""The bare keyed absorbs (multigraph_absorb_graph of a Graph, MultiDiGraph._qvx_absorb_digraph_keyed of a
DiGraph; with --weighted, a {"w": x} on each edge and those dicts as the peer's payloads), several builds
of the module alternated call by call in one process, with rustworkx's PyGraph.copy() in the same loop. Every module's sources are grown together, a chunk of edges to each in
turn: built one module after the other, the first module's rows lie in a cleaner heap than the later
ones' and its absorbs read them some 10 % faster, which reads as a difference between the builds.
Wall ms, best of --repeat, each call with cold caches; the target is made before the clock starts.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_keyed_absorbs_bare_interleaved.py \
        [--edges 1000000] [--repeat 11] [--weighted] TREE [TREE ...]   (each a python/ tree holding quorvex/_qvx*.so)
"""

import argparse
import gc
import os
import random

from harness import cold_caches, load_module, wall_and_cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--edges", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=11)
    ap.add_argument("--weighted", action="store_true", help="a {'w': x} dict on every edge")
    ap.add_argument("trees", nargs="+")
    args = ap.parse_args()
    mods = [(t, load_module(t, f"m{i}_quorvex._qvx")) for i, t in enumerate(args.trees)]
    m = args.edges
    n = max(10, m // 10)
    rnd = random.Random(1)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            edges.append((u, v, {"w": rnd.random()}) if args.weighted else (u, v))
    del seen
    srcs = {t: {} for t, _ in mods}
    for c in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
        for t, q in mods:
            X = getattr(q, c)()
            X.add_nodes_from(range(n))
            srcs[t][c] = X
        for lo in range(0, m, 5000):
            for t, _ in mods:
                srcs[t][c].add_edges_from(edges[lo:lo + 5000])
    runs = []
    for t, q in mods:
        G, D = srcs[t]["Graph"], srcs[t]["DiGraph"]
        runs.append((f"{t} MultiGraph(G)", q.MultiGraph, lambda tg, q=q, G=G: q.multigraph_absorb_graph(tg, G)))
        runs.append((f"{t} MultiDiGraph(D)", q.MultiDiGraph, lambda tg, D=D: tg._qvx_absorb_digraph_keyed(D)))
    try:
        import rustworkx as rx
    except ImportError:
        rx = None
    if rx is not None:
        R = rx.PyGraph()
        R.add_nodes_from(range(n))
        R.add_edges_from([(e[0], e[1], e[2] if args.weighted else None) for e in edges])
        runs.append(("rustworkx copy()", None, lambda tg: R.copy()))
    gc.collect()
    gc.freeze()
    print(f"# load {os.getloadavg()} m={m}{' weighted' if args.weighted else ' bare'}", flush=True)
    best = {r[0]: float("inf") for r in runs}
    for i in range(args.repeat):
        for name, cls, fn in runs if i % 2 == 0 else runs[::-1]:
            tg = cls() if cls else None
            cold_caches()
            wall, _ = wall_and_cpu(lambda: fn(tg))
            if cls is not None and not tg.number_of_edges() == m:
                raise RuntimeError(f"{name}: the absorb was declined")
            del tg
            best[name] = min(best[name], wall)
    ref = best.get("rustworkx copy()")
    for name, _, _ in runs:
        ratio = f" ({best[name] / ref:.2f}x rustworkx)" if ref and name != "rustworkx copy()" else ""
        print(f"{name}: {best[name] * 1e3:.2f} ms{ratio}", flush=True)


if __name__ == "__main__":
    main()
