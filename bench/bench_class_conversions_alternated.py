"""The bare class conversions (Graph.to_directed, DiGraph.to_undirected, MultiGraph.to_directed,
MultiDiGraph.to_undirected) of a random weighted graph ({"w": x} per edge, m
edges over m/10 nodes), an earlier build's module and this one alternated call by call in one
process, with rustworkx's to_directed() / to_undirected() (multigraph=True for the multi classes) in
the same loop. Every call starts with cold caches after a heap trim; results are freed untimed.
Times are best wall ms of --repeat; ratios are to rustworkx. (Graph(D) and DiGraph(G) are not
here: the native constructors copy nothing from a graph argument, which the Python layer fills.)

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_class_conversions_alternated.py \
        [--sizes 100000,1000000] [--repeat 7] [--before /tmp/qvx155-before/python] [--only JOB,...] [--no-data]

--no-data builds the same graphs without edge attributes (rustworkx's edges then carry None).
--kept-heap skips the heap trim (caches still read cold): each call then gets whatever the calls
before it freed, as a program converting graphs again and again does.
"""

import argparse
import gc
import os
import random

import quorvex._qvx as current
from alternate import best_of, cells, modules, peer_module, ratio
from harness import cold_caches, fresh_heap, wall_and_cpu


def edges_of(n, m, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v and (min(u, v), max(u, v)) not in seen:
            seen.add((min(u, v), max(u, v)))
            out.append((u, v, rnd.random()))
    return out


# (job, source class, call(module, source), peer source key, peer method)
JOBS = [
    ("Graph.to_directed", "Graph", lambda mod, g: g.to_directed(), "Graph", "to_directed"),
    ("DiGraph.to_undirected", "DiGraph", lambda mod, g: g.to_undirected(), "DiGraph", "to_undirected"),
    ("MultiGraph.to_directed", "MultiGraph", lambda mod, g: g.to_directed(), "MultiGraph", "to_directed"),
    ("MultiDiGraph.to_undirected", "MultiDiGraph", lambda mod, g: g.to_undirected(), "MultiDiGraph",
     "to_undirected"),
]


def sources_of(mods, rx, n, edges, classes, no_data):
    """Every module's graphs of `classes` on `edges` (weighted unless no_data), keyed (module, class),
    and rustworkx's by class (none without rustworkx)."""
    sources = {}
    for name, mod in mods:
        for cls in classes:
            G = getattr(mod, cls)()
            G.add_nodes_from(range(n))
            if no_data:
                G.add_edges_from((u, v) for u, v, _ in edges)
            else:
                G.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
            sources[name, cls] = G
    peers = {}
    if rx is not None:
        for cls in classes:
            multi = cls.startswith("Multi")
            p = rx.PyDiGraph(multigraph=multi) if "Di" in cls else rx.PyGraph(multigraph=multi)
            p.add_nodes_from(range(n))
            p.add_edges_from([(u, v, None if no_data else {"w": w}) for u, v, w in edges])
            peers[cls] = p
    return sources, peers


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--only", default=None, help="comma-separated job names")
    ap.add_argument("--no-data", action="store_true", help="edges without attributes")
    ap.add_argument("--kept-heap", action="store_true", help="no heap trim before each call")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    only = set(args.only.split(",")) if args.only else None
    print(f"# load {os.getloadavg()}{' no edge data' if args.no_data else ''}"
          f"{' heap kept' if args.kept_heap else ''}", flush=True)
    prepare = cold_caches if args.kept_heap else fresh_heap
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        edges = edges_of(n, m)
        sources, peers = sources_of(mods, rx, n, edges, ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"),
                                    args.no_data)
        gc.collect()
        gc.freeze()
        for job, src, call, peer_src, peer_meth in JOBS:
            if only and job not in only:
                continue
            runs = [(name, (lambda mod=mod, g=sources[name, src]: lambda: call(mod, g))()) for name, mod in mods]
            if peers:
                runs.append(("rustworkx", (lambda p=peers[peer_src]: lambda: getattr(p, peer_meth)())()))
            best = best_of(runs, args.repeat, lambda fn: prepare() or wall_and_cpu(fn)[0])
            row = cells(best, lambda name, t, ref: f"{name} {t * 1e3:.2f} ms{ratio(t, ref)}")
            print(f"m={m} {job}: " + "; ".join(row), flush=True)
        del sources, peers
        gc.unfreeze()
        gc.collect()


if __name__ == "__main__":
    main()
