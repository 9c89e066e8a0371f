"""The keyed absorbs of a simple graph (multigraph_absorb_graph, MultiDiGraph._qvx_absorb_digraph_keyed)
and MultiDiGraph.to_undirected(), an earlier build's module and this one alternated call by call in one
process, with rustworkx in the same loop: copy() for the absorbs (a store of the same edges that shares
the payload refs; for the "/build" job and MultiGraph(G), a PyGraph(multigraph=True) built from the
edge list, payloads made before the clocks start), to_undirected() for the conversion. A random weighted graph of m edges over m/10
nodes ({"w": x} per edge; --bare: no attributes, the peer's payloads None). Times are wall ms and
thread CPU ms, best of --repeat; ratios are to rustworkx (wall to wall, cpu to cpu). Every timed call starts with cold caches.

An absorb's target is made before the clocks start and dropped after they stop: passing a new target
in the call (absorb(MultiGraph(), g)) frees the whole result inside the call's time, about a fifth of
it at 10^6 edges, which the peer's copy() is not charged.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_keyed_absorbs_alternated.py \
        [--sizes 100000,1000000] [--repeat 7] [--before /tmp/h146d-before/python] [--only NAME,...] [--bare]
"""

import argparse
import gc
import os
import random

import quorvex._qvx as current
from alternate import best_of, cells, cpu_wall_cell, modules, on_target, peer_module


def edges_of(n, m, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append((u, v, rnd.random()))
    return out


def construct_absorbed(mod, g):
    t = mod.MultiGraph(g)
    if not mod.multigraph_absorb_graph(t, g):
        raise RuntimeError("the absorb was declined")
    return t


# (job, source class, call(module, source, target), target class or None, peer source, peer call)
JOBS = [
    ("multigraph_absorb_graph", "Graph", lambda mod, g, t: mod.multigraph_absorb_graph(t, g), "MultiGraph",
     "PyGraph", lambda r: r.copy()),
    # The same absorb, and the constructor that takes it, against the peer's multigraph built from the
    # edge list (its payloads made before the clocks start), as the peers' class model builds one.
    ("multigraph_absorb_graph/build", "Graph", lambda mod, g, t: mod.multigraph_absorb_graph(t, g), "MultiGraph",
     "edge_list", lambda r: r()),
    # MultiGraph(G): the constructor leaves the graph empty and the package's layer absorbs G into it.
    ("MultiGraph(G)", "Graph", lambda mod, g, t: construct_absorbed(mod, g), None, "edge_list", lambda r: r()),
    ("MultiDiGraph._qvx_absorb_digraph_keyed", "DiGraph", lambda mod, g, t: t._qvx_absorb_digraph_keyed(g),
     "MultiDiGraph", "PyDiGraph", lambda r: r.copy()),
    ("MultiDiGraph.to_undirected", "MultiDiGraph", lambda mod, g, t: g.to_undirected(), None, "PyDiGraph",
     lambda r: r.to_undirected()),
    # The other conversions between classes, each against the peer's call that builds the same edges
    # (MultiGraph(G) and MultiDiGraph(G) of simple graphs are the two keyed absorbs above).
    ("digraph_absorb_graph_bidirected", "Graph", lambda mod, g, t: mod.digraph_absorb_graph_bidirected(t, g),
     "DiGraph", "PyGraph", lambda r: r.to_directed()),
    ("MultiDiGraph._qvx_absorb_graph_bidirected", "Graph", lambda mod, g, t: t._qvx_absorb_graph_bidirected(g),
     "MultiDiGraph", "PyGraph", lambda r: r.to_directed()),
    ("Graph.to_directed", "Graph", lambda mod, g, t: g.to_directed(), None, "PyGraph", lambda r: r.to_directed()),
    ("DiGraph.to_undirected", "DiGraph", lambda mod, g, t: g.to_undirected(), None, "PyDiGraph",
     lambda r: r.to_undirected()),
    ("MultiGraph.to_directed", "MultiGraph", lambda mod, g, t: g.to_directed(), None, "PyGraph",
     lambda r: r.to_directed()),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--only", default=None, help="comma-separated job names")
    ap.add_argument("--bare", action="store_true", help="edges without attributes")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    only = set(args.only.split(",")) if args.only else None
    print(f"# load {os.getloadavg()}{' bare' if args.bare else ' weighted'}", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        edges = edges_of(n, m)
        sources = {}
        for name, mod in mods:
            for cls in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
                G = getattr(mod, cls)()
                G.add_nodes_from(range(n))
                if args.bare:
                    G.add_edges_from((u, v) for u, v, _ in edges)
                else:
                    G.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
                sources[(name, cls)] = G
        peers = {}
        if rx is not None:
            for cls in ("PyGraph", "PyDiGraph"):
                R = getattr(rx, cls)()
                R.add_nodes_from(range(n))
                R.add_edges_from([(u, v, None if args.bare else {"w": w}) for u, v, w in edges])
                peers[cls] = R
            rows = [(u, v) for u, v, _ in edges] if args.bare else [(u, v, {"w": w}) for u, v, w in edges]

            def build_multi(rows=rows, n=n):
                R = rx.PyGraph(multigraph=True)
                R.add_nodes_from(range(n))
                if args.bare:
                    R.extend_from_edge_list(rows)
                else:
                    R.extend_from_weighted_edge_list(rows)
                return R

            peers["edge_list"] = build_multi
        gc.collect()
        gc.freeze()
        for job, src, call, target, peer_src, peer_call in JOBS:
            if only and job not in only:
                continue
            runs = [(name, (lambda mod=mod, g=sources[(name, src)]: lambda t: call(mod, g, t))(),
                     (lambda mod=mod: getattr(mod, target)) if target else None) for name, mod in mods]
            if peer_src in peers:
                runs.append(("rustworkx", (lambda r=peers[peer_src]: lambda t: peer_call(r))(), None))
            # Alternated, the order turned each round.
            best = best_of([(name, (fn, make_target)) for name, fn, make_target in runs], args.repeat, on_target)
            print(f"m={m} {job}: " + "; ".join(cells(best, cpu_wall_cell())), flush=True)
        del sources, peers
        gc.unfreeze()
        gc.collect()


if __name__ == "__main__":
    main()
