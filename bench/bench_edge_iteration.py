"""Edge iteration of each class against what the items cost by themselves: `for e in G.edges`,
G.edges(data=True) and, for the keyed classes, G.edges(keys=True) and edges(keys=True, data=True),
beside iterating a ready list of the same tuples, making that list anew from ready objects (zip), and
rustworkx's edge_list() / weighted_edge_list() where it imports (the peers' interpreter). 10^5 int
nodes, 10^6 edges; the int graph after one iteration, the weighted graph after one data pass
("repeat" rows), and a first pass over a newly built graph. With --before, that module's classes
run beside this tree's, call by call.

  PYTHONPATH=python python bench/bench_edge_iteration.py [--before /tmp/qvx-before/python]
      [--classes Graph,DiGraph,MultiGraph,MultiDiGraph] [--m 1000000] [--repeat 7]
"""

import argparse
import gc
import os
import time

import quorvex._qvx as q
from harness import load_module, random_pairs


def timed(fn):
    gc.collect()
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def drain(it):
    for _ in it:
        pass


def cases(G, multi):
    out = {
        "edges": lambda: drain(G.edges),
        "edges(data=True)": lambda: drain(G.edges(data=True)),
    }
    if multi:
        out["edges(keys=True)"] = lambda: drain(G.edges(keys=True))
        out["edges(keys,data)"] = lambda: drain(G.edges(keys=True, data=True))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before")
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--m", type=int, default=10**6)
    ap.add_argument("--repeat", type=int, default=7)
    a = ap.parse_args()
    mods = {"after": q}
    if a.before:
        mods = {"before": load_module(a.before), "after": q}
    try:
        import rustworkx as rx
    except ImportError:
        rx = None
    print(f"# m={a.m} repeat={a.repeat} load {os.getloadavg()}", flush=True)
    for cls in a.classes.split(","):
        multi = cls.startswith("Multi")
        directed = cls.endswith("DiGraph")
        pairs, n, rnd = random_pairs(a.m, directed=directed)
        rows = [(u, v, {"weight": rnd.random()}) for u, v in pairs]
        graphs = {}
        for k, mod in mods.items():
            C = getattr(mod, cls)
            Gi, Gw = C(), C()
            Gi.add_nodes_from(range(n)); Gi.add_edges_from(pairs)
            Gw.add_nodes_from(range(n)); Gw.add_edges_from(rows)
            drain(Gi.edges); drain(Gw.edges(data=True))
            graphs[k] = (Gi, Gw)
        ref = list(graphs["after"][0].edges)
        us, vs = [e[0] for e in ref], [e[1] for e in ref]
        refd = list(graphs["after"][1].edges(data=True))
        base = {
            "ready list of the tuples": lambda: drain(ref),
            "list(zip(us, vs)) iterated": lambda: drain(list(zip(us, vs))),
            "ready list of data triples": lambda: drain(refd),
        }
        if rx is not None:
            g = (rx.PyDiGraph if directed else rx.PyGraph)(multigraph=multi)
            g.add_nodes_from(range(n))
            g.add_edges_from([(u, v, d["weight"]) for u, v, d in rows])
            base["rustworkx edge_list()"] = lambda: drain(g.edge_list())
            base["rustworkx weighted_edge_list()"] = lambda: drain(g.weighted_edge_list())
        gc.collect(); gc.freeze()
        calls = {}
        for k, (Gi, Gw) in graphs.items():
            c = cases(Gi, multi)
            c["edges(data=True)"] = lambda Gw=Gw: drain(Gw.edges(data=True))
            if multi:
                c["edges(keys,data)"] = lambda Gw=Gw: drain(Gw.edges(keys=True, data=True))
            calls[k] = c
        best = {k: {p: float("inf") for p in c} for k, c in calls.items()}
        best_base = {p: float("inf") for p in base}
        for _ in range(a.repeat):
            for k, c in calls.items():
                for p, fn in c.items():
                    best[k][p] = min(best[k][p], timed(fn))
            for p, fn in base.items():
                best_base[p] = min(best_base[p], timed(fn))
        # A first data pass over a newly built weighted graph, once per module and repeat.
        first = {k: float("inf") for k in mods}
        for _ in range(max(1, a.repeat // 3)):
            for k, mod in mods.items():
                H = getattr(mod, cls)(); H.add_nodes_from(range(n)); H.add_edges_from(rows)
                first[k] = min(first[k], timed(lambda: drain(H.edges(data=True))))
                del H
        rxe = best_base.get("rustworkx edge_list()")
        rxw = best_base.get("rustworkx weighted_edge_list()")
        for k, row in best.items():
            for p, t in row.items():
                peer = rxw if "data" in p else rxe
                ratio = f" /rx={t / peer:5.2f}" if peer else ""
                print(f"{cls:12} {k:6} {p:20} {t * 1e3:8.1f} ms{ratio}", flush=True)
            print(f"{cls:12} {k:6} {'FIRST edges(data)':20} {first[k] * 1e3:8.1f} ms", flush=True)
        for p, t in best_base.items():
            print(f"{cls:12} {'':6} {p:20} {t * 1e3:8.1f} ms", flush=True)
        gc.unfreeze()
        del graphs, calls, base, ref, refd, us, vs
        gc.collect()
    print(f"# load at end {os.getloadavg()}")


if __name__ == "__main__":
    main()
