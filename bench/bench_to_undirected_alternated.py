"""The undirected copy of a DiGraph (graph_absorb_digraph into a Graph made beforehand, and
DiGraph.to_undirected()), an earlier build's module and this one alternated call by call in one
process, with rustworkx's PyDiGraph.to_undirected() in the same loop. A random weighted digraph of m
arcs over m/10 nodes ({"w": x} per arc, about a tenth of the arcs with their reverse arc too, so that
the pairs fold). Times are wall ms and thread CPU ms, best of --repeat; ratios are to rustworkx. Every
timed call starts with cold caches; an absorb's target is made before the clocks start and dropped
after they stop (the peer's result is likewise freed untimed).

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_to_undirected_alternated.py \
        [--sizes 100000,1000000] [--repeat 7] [--before /tmp/qvx147-before/python] [--only NAME,...]
"""

import argparse
import gc
import os
import random

import quorvex._qvx as current
from alternate import best_of, cells, cpu_wall_cell, modules, on_target, peer_module


def arcs_of(n, m, reciprocal=0.1, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u == v or (u, v) in seen:
            continue
        seen.add((u, v))
        out.append((u, v, rnd.random()))
        if rnd.random() < reciprocal and (v, u) not in seen and len(out) < m:
            seen.add((v, u))
            out.append((v, u, rnd.random()))
    return out


# (job, call(module, source, target), target class or None)
JOBS = [
    ("graph_absorb_digraph", lambda mod, g, t: mod.graph_absorb_digraph(t, g), "Graph"),
    ("DiGraph.to_undirected", lambda mod, g, t: g.to_undirected(), None),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--only", default=None, help="comma-separated job names")
    ap.add_argument("--reciprocal", type=float, default=0.1, help="share of arcs followed by their reverse arc")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    only = set(args.only.split(",")) if args.only else None
    print(f"# load {os.getloadavg()}, reciprocal {args.reciprocal}", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        arcs = arcs_of(n, m, args.reciprocal)
        sources = {}
        for name, mod in mods:
            G = mod.DiGraph()
            G.add_nodes_from(range(n))
            G.add_edges_from((u, v, {"w": w}) for u, v, w in arcs)
            sources[name] = G
        peer = None
        if rx is not None:
            peer = rx.PyDiGraph()
            peer.add_nodes_from(range(n))
            peer.add_edges_from([(u, v, {"w": w}) for u, v, w in arcs])
        gc.collect()
        gc.freeze()
        for job, call, target in JOBS:
            if only and job not in only:
                continue
            runs = [(name, (lambda mod=mod, g=sources[name]: lambda t: call(mod, g, t))(),
                     (lambda mod=mod: getattr(mod, target)) if target else None) for name, mod in mods]
            if peer is not None:
                runs.append(("rustworkx", lambda t: peer.to_undirected(), None))
            # Alternated, the order turned each round.
            best = best_of([(name, (fn, make_target)) for name, fn, make_target in runs], args.repeat, on_target)
            print(f"m={m} {job}: " + "; ".join(cells(best, cpu_wall_cell())), flush=True)
        del sources, peer
        gc.unfreeze()
        gc.collect()


if __name__ == "__main__":
    main()
