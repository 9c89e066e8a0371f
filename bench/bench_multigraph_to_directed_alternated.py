"""MultiGraph.to_directed(), an earlier build's module and this one alternated call by call in one
process, with rustworkx PyGraph(multigraph=True).to_directed() of the same graph in the same loop: a
random weighted graph of m edges over m/10 nodes ({"w": x} per edge), optionally with a share of
parallel edges of their own weights. Times are wall ms and thread CPU ms, best of --repeat; ratios are
to rustworkx (wall to wall, cpu to cpu). Every library's call gets its memory the same way, chosen by
--heap (harness.heap_timed): fresh (default) from a trimmed heap, so each faults in the pages of the
copy it makes; warm right after an untimed call with freed blocks kept (no page faults for either);
kept straight after whatever ran before, which lets the previous call's frees pick the reading. The
minor faults of the best call are shown beside its times.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_multigraph_to_directed_alternated.py \
        [--sizes 100000,1000000] [--repeat 7] [--before /tmp/h145c-before/python] [--parallel 0,0.1]
        [--live] [--first-use] [--bare] [--heap fresh|warm|kept]

--live hands out every edge dict first (the copy then converts each live dict); --first-use also times
the conversion followed by one g[u][v] lookup and one pass over edges(keys=True) of the result.
--bare gives the edges no attributes (in every library).
"""

import argparse
import gc
import os
import random

import quorvex._qvx as current
from alternate import best_of, cells, modules, peer_module
from harness import HEAPS, heap_timed, keep_heap_pages


def edges_of(n, m, parallel, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append((u, v, rnd.random()))
    extra = [(u, v, rnd.random()) for u, v, _ in rnd.sample(out, int(parallel * m))]
    return out + extra


def wall_cpu_faults_cell(name, best, ref):
    wall, cpu, faults = best
    r = f" ({wall / ref[0]:.2f}x wall, {cpu / ref[1]:.2f}x cpu)" if ref else ""
    return f"{name} {wall * 1e3:.1f} ms cpu {cpu * 1e3:.1f} [{faults}]{r}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--parallel", default="0")
    ap.add_argument("--live", action="store_true")
    ap.add_argument("--first-use", action="store_true")
    ap.add_argument("--bare", action="store_true")
    ap.add_argument("--heap", choices=HEAPS, default="fresh")
    args = ap.parse_args()
    if args.heap == "warm" and not keep_heap_pages():
        raise SystemExit("--heap warm needs glibc's mallopt")
    mods = modules(args.before, current)
    rx = peer_module()
    print(f"# load {os.getloadavg()}, {args.heap} heap; wall ms, thread cpu ms [minor faults], best of {args.repeat}",
          flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        for share in (float(x) for x in args.parallel.split(",")):
            edges = edges_of(n, m, share)
            graphs = []
            for name, mod in mods:
                G = mod.MultiGraph()
                G.add_nodes_from(range(n))
                if args.bare:
                    G.add_edges_from((u, v) for u, v, _ in edges)
                else:
                    G.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
                if args.live:
                    for *_, d in G.edges(data=True):
                        pass
                graphs.append((name, G))
            if rx is not None:
                R = rx.PyGraph(multigraph=True)
                R.add_nodes_from(range(n))
                R.add_edges_from([(u, v, None if args.bare else {"w": w}) for u, v, w in edges])
                graphs.append(("rustworkx", R))
            u0, v0 = edges[0][:2]

            def first_use(G):
                D = G.to_directed()
                D[u0][v0]
                for _ in D.edges(keys=True):
                    pass
                return D

            jobs = [("to_directed", lambda G: G.to_directed)]
            if args.first_use:
                jobs.append(("to_directed + first use", lambda G: (lambda: first_use(G))))
            gc.collect()
            gc.freeze()
            for job, make in jobs:
                runs = []
                for name, G in graphs:
                    if name == "rustworkx" and job != "to_directed":
                        runs.append((name, lambda G=G: (lambda D: [None for _ in D.edge_list()] and D)(G.to_directed())))
                    else:
                        runs.append((name, make(G)))
                # The reading of the least wall time whole, its faults with it.
                best = best_of(runs, args.repeat, lambda fn: heap_timed(fn, args.heap), turn=False, by_first=True)
                row = cells(best, wall_cpu_faults_cell)
                print(f"m={len(edges)} parallel={share} {'bare ' if args.bare else ''}{'live ' if args.live else ''}{job}: " + "; ".join(row), flush=True)
            del graphs
            gc.unfreeze()
            gc.collect()


if __name__ == "__main__":
    main()
