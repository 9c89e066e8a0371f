"""The first `for _ in G.edges(data=True)` pass over a fresh weighted graph (every edge's live dict
made and handed out) and a later pass, for all four classes, an earlier build's module and this one
alternated call by call in one process, with rustworkx's weighted_edge_list pass over the same graph
in the same rounds. The graph is the classes model's: n nodes with {"x": float}, m random pairs with
{"weight": x}. Times are wall ms, best of --repeat; ratios are to rustworkx. The first pass's time
takes in the young collection it leaves pending (set off by one allocation right after it); "gc" is
the collector's share of it (gc.callbacks), "second" the pass right after the first.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_first_data_pass_alternated.py \
        [--before /tmp/qvx158-before] [--m 200000] [--n 20000] [--repeat 5] [--classes Graph,DiGraph,...]
"""

import argparse
import gc
import os
import random
import time

import quorvex._qvx as current
from alternate import modules, peer_module


def walk(it):
    for _ in it:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--m", type=int, default=200000)
    ap.add_argument("--n", type=int, default=20000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    rnd = random.Random(2)
    n, m = args.n, args.m
    rows = [(rnd.randrange(n), rnd.randrange(n), {"weight": rnd.random()}) for _ in range(m)]
    print(f"# load {os.getloadavg()} n={n} m={m}", flush=True)
    gc.collect()
    gc.freeze()
    spent = []
    gc.callbacks.append(lambda phase, info: spent.append(time.perf_counter()))
    for cls in args.classes.split(","):
        best = {}

        def run(name, make, first, later):
            G = make()
            gc.collect()
            spent.clear()
            t0 = time.perf_counter()
            first(G)
            pending = [[]]  # noqa: F841  (sets off the collection the pass left pending)
            t1 = time.perf_counter()
            in_gc = sum(b - a for a, b in zip(spent[::2], spent[1::2]))
            first(G)
            t2 = time.perf_counter()
            later(G)
            t3 = time.perf_counter()
            f, c, s2, r = best.get(name, (1e9, 0, 1e9, 1e9))
            if t1 - t0 < f:
                f, c = t1 - t0, in_gc
            best[name] = (f, c, min(s2, t2 - t1), min(r, t3 - t2))
            del G
            gc.collect()

        def ours(mod):
            def make():
                G = getattr(mod, cls)()
                G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
                G.add_edges_from(rows)
                return G
            return make

        def theirs():
            multi = cls.startswith("Multi")
            g = rx.PyDiGraph(multigraph=multi) if "Di" in cls else rx.PyGraph(multigraph=multi)
            g.add_nodes_from([{"x": float(i)} for i in range(n)])
            g.extend_from_weighted_edge_list(rows)
            return g

        data = lambda G: walk(G.edges(data=True))  # noqa: E731
        for r in range(args.repeat):
            order = mods if r % 2 == 0 else mods[::-1]
            for name, mod in order:
                run(name, ours(mod), data, data)
            if rx is not None:
                run("rustworkx", theirs, lambda g: walk(g.weighted_edge_list()), lambda g: walk(g.weighted_edge_list()))
        ref = best.get("rustworkx")
        out = []
        for name, (f, c, s2, r) in best.items():
            cell = f"{name} first {f * 1e3:.1f} ms"
            if ref and name != "rustworkx":
                cell += f" ({f / ref[0]:.2f}x)"
            cell += f" gc {c * 1e3:.1f}, second {s2 * 1e3:.1f}, later {r * 1e3:.1f} ms"
            if ref and name != "rustworkx":
                cell += f" ({r / ref[3]:.2f}x)"
            out.append(cell)
        print(f"{cls:13s} " + "; ".join(out), flush=True)


if __name__ == "__main__":
    main()
