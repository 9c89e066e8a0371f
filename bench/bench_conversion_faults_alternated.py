"""The conversions whose fixed costs weigh most at 10^5 edges (DiGraph.to_undirected,
MultiDiGraph.to_undirected, the bidirected DiGraph(G) absorb), an earlier build's module and this
one alternated call by call in one process with rustworkx's to_undirected() / to_directed() in the
same rounds, each call from a trimmed heap with cold caches (harness.fresh_heap), so that every
block a call fills is fresh pages, as in a program's first conversion of that size. Prints the best
wall ms of --repeat with the minor page faults of that call, and the ratio to rustworkx.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_conversion_faults_alternated.py \
        [--sizes 100000,1000000] [--repeat 9] [--before /tmp/qvx158-before] [--no-data]
"""

import argparse
import gc
import os

import quorvex._qvx as current
from alternate import modules, peer_module
from bench_class_conversions_alternated import edges_of, sources_of
from harness import fresh_heap, minor_faults, wall_and_cpu


def absorb_bidirected(mod, g):
    t = mod.DiGraph()
    if not mod.digraph_absorb_graph_bidirected(t, g):
        raise RuntimeError("declined")
    return t


# (job, source class, call(module, source), peer source class, peer method)
JOBS = [
    ("DiGraph.to_undirected", "DiGraph", lambda mod, g: g.to_undirected(), "DiGraph", "to_undirected"),
    ("MultiDiGraph.to_undirected", "MultiDiGraph", lambda mod, g: g.to_undirected(), "MultiDiGraph", "to_undirected"),
    ("DiGraph(G) bidirected", "Graph", absorb_bidirected, "Graph", "to_directed"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=9)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--no-data", action="store_true")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    print(f"# load {os.getloadavg()}{' no edge data' if args.no_data else ''}", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        edges = edges_of(n, m)
        sources, peers = sources_of(mods, rx, n, edges, ("Graph", "DiGraph", "MultiDiGraph"), args.no_data)
        gc.collect()
        gc.freeze()
        for job, src, call, peer_src, meth in JOBS:
            runs = [(name, (lambda mod=mod, g=sources[name, src]: lambda: call(mod, g))()) for name, mod in mods]
            if peers:
                runs.append(("rustworkx", getattr(peers[peer_src], meth)))
            best = {}
            for r in range(args.repeat):
                for name, fn in runs if r % 2 == 0 else runs[::-1]:
                    fresh_heap()
                    f0 = minor_faults()
                    wall = wall_and_cpu(fn)[0]
                    faults = minor_faults() - f0
                    if name not in best or wall < best[name][0]:
                        best[name] = (wall, faults)
            ref = best.get("rustworkx", (None,))[0]
            cells = [f"{name} {t * 1e3:.2f} ms {f} faults" + (f" ({t / ref:.2f}x)" if ref and name != "rustworkx" else "")
                     for name, (t, f) in best.items()]
            print(f"m={m} {job}: " + "; ".join(cells), flush=True)
        del sources, peers
        gc.unfreeze()
        gc.collect()


if __name__ == "__main__":
    main()
