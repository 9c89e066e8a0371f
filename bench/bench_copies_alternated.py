"""Untouched copy() of all four classes, an earlier build's module and this one alternated call by call
in one process, with rustworkx copy() of the same graph in the same loop: a random graph of m edges
over m/10 nodes (no repeated pair), weighted (one float per edge, {"weight": x}) and bare. Times are
wall ms and thread CPU ms, best of --repeat; ratios are to rustworkx (wall to wall, cpu to cpu).

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_copies_alternated.py \
        [--sizes 100000,1000000] [--repeat 9] [--before /tmp/h143e-before/python] [--kinds weighted,bare]
        [--classes Graph,DiGraph,MultiGraph,MultiDiGraph] [--node-attrs] [--nodes N] [--warm]

Kind "data" is the weighted graph after a whole-graph data pass (every edge with a live dict handed
out, as `for u, v, d in G.edges(data=True)` leaves it); its row also times the interpreter's own dict
copy of those same dicts in a C loop ("dict floor", bench/dict_copy_floor.py), and its ratios are
to that floor as well. Kind "walked" is the bare graph after such a pass that kept no dict (an
empty live dict left on every edge).

Every timed call starts with cold caches (harness.cold_caches), as in bench_conversions: otherwise
each call would find whatever the call before it (another module's copy, or the peer's) left cached,
and the peer's per-object walk would be timed warm or cold by the order of the loop. --warm instead
runs each call once untimed right before the timed one.

--before may be given more than once (each earlier build then runs in the same alternation, named by
its folder); --node-attrs gives every node {"x": float(i)} as the classes model does.
"""

import argparse
import gc
import os
import random

import quorvex._qvx as current
from dict_copy_floor import c_dict_copies
from alternate import best_of, cells, cpu_wall_cell, modules, peer_module
from harness import cold_caches, wall_and_cpu


def timed(fn, warm=False):
    """(thread cpu s, wall s) of fn(), the result freed after the clocks stop; caches cold first, or
    warmed by one untimed call of fn."""
    if warm:
        fn()
    else:
        cold_caches()
    wall, cpu = wall_and_cpu(fn)
    return cpu, wall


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=9)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--node-attrs", action="store_true")
    ap.add_argument("--nodes", type=int, default=0, help="node count (default m/10)")
    ap.add_argument("--kinds", default="weighted,bare")
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--warm", action="store_true", help="time each call right after an untimed one")
    args = ap.parse_args()
    mods = modules(args.before, current, label=lambda i, tree, count: "before" if count == 1 else
                   os.path.basename(os.path.dirname(tree.rstrip("/"))) or f"b{i}")
    rx = peer_module()
    cell = cpu_wall_cell(1)
    print(f"# load {os.getloadavg()}, {'warm' if args.warm else 'cold'} caches", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = args.nodes or max(10, m // 10)
        pairs, weights = pairs_of(n, m)
        for kind in args.kinds.split(","):
            weighted = kind in ("weighted", "data")
            for cls in args.classes.split(","):
                graphs = []
                for name, mod in mods:
                    G = getattr(mod, cls)()
                    if args.node_attrs:
                        G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
                    else:
                        G.add_nodes_from(range(n))
                    if weighted:
                        G.add_edges_from((u, v, {"weight": x}) for (u, v), x in zip(pairs, weights))
                    else:
                        G.add_edges_from(pairs)
                    graphs.append((name, G))
                copy_of = {name: G.copy for name, G in graphs}
                if kind == "walked":
                    for name, G in graphs:
                        for t in (G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)):
                            pass
                if kind == "data":
                    live = []
                    for name, G in graphs:
                        live = [t[-1] for t in (G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True))]
                    floor = c_dict_copies()
                    if floor is not None:
                        graphs.append(("dict floor", None))
                        copy_of["dict floor"] = lambda live=live, floor=floor: floor(live)
                if rx is not None:
                    multi = cls.startswith("Multi")
                    R = rx.PyDiGraph(multigraph=multi) if "Di" in cls else rx.PyGraph(multigraph=multi)
                    R.add_nodes_from([{"x": float(i)} for i in range(n)] if args.node_attrs else range(n))
                    if weighted:
                        R.add_edges_from([(u, v, {"weight": x}) for (u, v), x in zip(pairs, weights)])
                    else:
                        R.add_edges_from_no_data(pairs)
                    graphs.append(("rustworkx", R))
                    copy_of["rustworkx"] = R.copy
                gc.collect()
                gc.freeze()
                # Alternated call by call.
                best = best_of([(name, copy_of[name]) for name, _ in graphs], args.repeat,
                               lambda fn: timed(fn, args.warm), turn=False)
                fl = best.get("dict floor")

                def with_floor(name, b, ref, fl=fl):
                    if name in ("rustworkx", "dict floor"):
                        return cell(name, b, None)
                    return cell(name, b, ref) + (f" ({b[1] / fl[1]:.2f}x the floor)" if fl else "")

                print(f"m={m} {kind} {cls}.copy(): " + "; ".join(cells(best, with_floor)), flush=True)
                del graphs
                gc.unfreeze()
                gc.collect()


if __name__ == "__main__":
    main()
