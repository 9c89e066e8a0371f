"""`G.subgraph(half)` of all four classes, an earlier build's module and this one alternated call by
call in one process, with rustworkx's `subgraph` (which builds a new graph) of the same graph in the
same loop: a random graph of m edges over m/10 int nodes (no repeated pair), weighted ({"weight": x}
per edge) and bare; the half is a random half of the nodes, given sorted as a list, as a set, or as a
generator over the list (made afresh for each call, outside the clock); rustworkx, which takes
a list only, is given the list each time. Times are best-of wall ms,
warm (the peers' table times the same way); ratios are to rustworkx in the same run. The subgraph is
a new graph, so the call is all there is to time; --touch also times len(H.edges) after it.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_subgraph_alternated.py \
        [--sizes 100000,1000000] [--repeat 7] [--before /tmp/qvx150-before/python] \
        [--kinds bare,weighted] [--given list,set,gen] [--classes Graph,DiGraph,MultiGraph,MultiDiGraph]
    ... --loop N --classes Graph   runs only this module's subgraph N times (for perf record)
"""

import argparse
import gc
import os
import random
import time

import quorvex._qvx as current
from alternate import best_of, cells, modules, peer_module, ratio


def pairs_of(n, m, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append((u, v))
    return out, [rnd.random() for _ in range(m)]


def given_of(kind, half):
    if kind == "list":
        return lambda: half
    if kind == "set":
        s = set(half)
        return lambda: s
    return lambda: (x for x in half)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--kinds", default="bare,weighted")
    ap.add_argument("--given", default="list,set,gen")
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--touch", action="store_true", help="time len(H.edges) with the call")
    ap.add_argument("--loop", type=int, default=0)
    args = ap.parse_args()
    mods = modules(None if args.loop else args.before, current,
                   label=lambda i, tree, count: "before" if count == 1 else f"before{i}")
    rx = peer_module()
    if args.loop:
        rx = None
    print(f"# load {os.getloadavg()}", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        pairs, weights = pairs_of(n, m)
        half = sorted(random.Random(7).sample(range(n), n // 2))
        for kind in args.kinds.split(","):
            weighted = kind == "weighted"
            for cls in args.classes.split(","):
                graphs = []
                for name, mod in mods:
                    G = getattr(mod, cls)()
                    G.add_nodes_from(range(n))
                    if weighted:
                        G.add_edges_from((u, v, {"weight": x}) for (u, v), x in zip(pairs, weights))
                    else:
                        G.add_edges_from(pairs)
                    graphs.append((name, G))
                if rx is not None:
                    multi = cls.startswith("Multi")
                    R = rx.PyDiGraph(multigraph=multi) if "Di" in cls else rx.PyGraph(multigraph=multi)
                    R.add_nodes_from(range(n))
                    if weighted:
                        R.add_edges_from([(u, v, {"weight": x}) for (u, v), x in zip(pairs, weights)])
                    else:
                        R.add_edges_from_no_data(pairs)
                    graphs.append(("rustworkx", R))
                if args.loop:
                    G = graphs[0][1]
                    for _ in range(args.loop):
                        G.subgraph(half)
                    return
                gc.collect()
                gc.freeze()
                for given in args.given.split(","):
                    make = given_of(given, half)

                    def subgraph_s(run, make=make):
                        name, G = run
                        arg = half if name == "rustworkx" else make()  # it takes a list only
                        if args.touch and name != "rustworkx":
                            t0 = time.perf_counter()
                            H = G.subgraph(arg)
                            len(H.edges)
                        else:
                            t0 = time.perf_counter()
                            H = G.subgraph(arg)
                        t = time.perf_counter() - t0
                        del H
                        return t

                    # Alternated call by call.
                    best = best_of([(name, (name, G)) for name, G in graphs], args.repeat, subgraph_s, turn=False)
                    row = cells(best, lambda name, t, ref: f"{name} {t * 1e3:.1f} ms{ratio(t, ref)}")
                    print(f"m={m} {kind} {cls}.subgraph({given}): " + "; ".join(row), flush=True)
                del graphs
                gc.unfreeze()
                gc.collect()


if __name__ == "__main__":
    main()
