"""MultiDiGraph.to_undirected() of a random graph ({"w": x} per arc, or bare with --no-data; m arcs
over m/10 nodes, no pair twice in either direction), an earlier build's module and this one
alternated call by call in one process, rustworkx's PyDiGraph(multigraph=True).to_undirected()
read after them in every round rather than among them. Every call starts after a heap trim with
cold caches; results are freed untimed. Times are best wall ms of --repeat, with the median minor
page faults of a call; ratios are to rustworkx.

Why apart from bench_class_conversions_alternated.py: there the peer is one of the runs whose order
turns each round, and two copies of one build (--before pointing at this tree's module copied aside)
came out 4.5, -1.3, 8.1 and 5.4 % apart at 10^5 weighted, the later one slower in three runs of
four; here the two builds only alternate with each other, and two copies of one build came out
-0.7, -4.2, -2.4, -0.6 and +0.3 % apart (bare: -4.5 %). Run it with --before at a copy of this
build first to see the spread of the day.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_multidigraph_to_undirected_pair.py \
        [--sizes 100000,1000000] [--repeat 11] [--before /tmp/qvx-before/python] [--no-data]
"""

import argparse
import gc
import os
import statistics

import quorvex._qvx as current
from alternate import best_of, cells, modules, peer_module, ratio
from bench_class_conversions_alternated import edges_of as arcs_of  # no pair twice either way
from harness import fresh_heap, minor_faults, wall_and_cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=11)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--no-data", action="store_true", help="arcs without attributes")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    print(f"# load {os.getloadavg()}{' no edge data' if args.no_data else ''}", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        arcs = arcs_of(n, m)
        sources = {}
        for name, mod in mods:
            G = mod.MultiDiGraph()
            G.add_nodes_from(range(n))
            if args.no_data:
                G.add_edges_from((u, v) for u, v, _ in arcs)
            else:
                G.add_edges_from((u, v, {"w": w}) for u, v, w in arcs)
            sources[name] = G
        last = []
        if rx is not None:
            peer = rx.PyDiGraph(multigraph=True)
            peer.add_nodes_from(range(n))
            peer.add_edges_from([(u, v, None if args.no_data else {"w": w}) for u, v, w in arcs])
            last.append(("rustworkx", peer))
        gc.collect()
        gc.freeze()
        faults = {}

        def measure(run):
            name, g = run
            fresh_heap()
            before = minor_faults()
            wall = wall_and_cpu(g.to_undirected)[0]
            faults.setdefault(name, []).append(minor_faults() - before)
            return wall

        runs = [(name, (name, sources[name])) for name, _ in mods]
        best = best_of(runs, args.repeat, measure, last=[(name, (name, g)) for name, g in last])
        row = cells(best, lambda name, t, ref: f"{name} {t * 1e3:.2f} ms{ratio(t, ref)} "
                    f"[{statistics.median(faults[name]):.0f} faults]")
        print(f"m={m} MultiDiGraph.to_undirected: " + "; ".join(row), flush=True)
        del sources, last
        gc.unfreeze()
        gc.collect()


if __name__ == "__main__":
    main()
