"""Removals of the four classes, this build against another (`--before PATH`, a python/ tree or a
.so), alternated call by call in one process, best of `--repeat`; with the peers importable (run
with their interpreter) igraph's and rustworkx's deletions of the same nodes and edges are timed in
the same run for the ratio. Sizes: m edges on n = m / 10 nodes, with parallel edges on the
multigraphs. remove_node takes 60% of the nodes one call at a time (a MultiDiGraph compacts its node
table once they outnumber the rest); remove_nodes_from takes 10% and 60% at once; remove_edges_from
takes 20% of the edges. Run: `python bench/bench_removals.py [--before PATH] [--sizes 100000,1000000]`."""

import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import load_module, wall_and_cpu  # noqa: E402

from quorvex import _qvx  # noqa: E402


def edges_of(n, m, seed=7):
    rng = random.Random(seed)
    return [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]


def cases(n, m):
    rng = random.Random(3)
    nodes = list(range(n))
    one_by_one = rng.sample(nodes, int(0.6 * n))
    few = rng.sample(nodes, n // 10)
    many = rng.sample(nodes, int(0.6 * n))
    return one_by_one, few, many


def ours(mod, cls_name, n, m, edges, op, arg):
    cls = getattr(mod, cls_name)
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    if op == "remove_edges_from":
        es = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
        arg = es[::5]

    def run():
        if op == "remove_node":
            for x in arg:
                G.remove_node(x)
        elif op == "remove_nodes_from":
            G.remove_nodes_from(arg)
        else:
            G.remove_edges_from(arg)

    return run


def peers(cls_name, n, m, edges, op, arg):
    out = {}
    directed = "Di" in cls_name
    try:
        import igraph

        g = igraph.Graph(n=n, edges=edges, directed=directed)
        if op == "remove_edges_from":
            ids = list(range(0, m, 5))
            out["igraph"] = lambda: g.delete_edges(ids)
        elif op == "remove_nodes_from":
            out["igraph"] = lambda: g.delete_vertices(arg)
    except ImportError:
        pass
    try:
        import rustworkx as rx

        g2 = (rx.PyDiGraph if directed else rx.PyGraph)(multigraph=True)
        g2.add_nodes_from(range(n))
        g2.add_edges_from_no_data(edges)
        if op == "remove_edges_from":
            ids = list(range(0, m, 5))
            out["rustworkx"] = lambda: g2.remove_edges_from_ids(ids) if hasattr(g2, "remove_edges_from_ids") else [g2.remove_edge_from_index(i) for i in ids]
        elif op == "remove_nodes_from":
            out["rustworkx"] = lambda: g2.remove_nodes_from(arg)
        else:
            out["rustworkx"] = lambda: [g2.remove_node(x) for x in arg]
    except ImportError:
        pass
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before")
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    a = ap.parse_args()
    mods = [("after", _qvx)]
    if a.before:
        mods.insert(0, ("before", load_module(a.before)))
    print("load:", os.getloadavg())
    for m in map(int, a.sizes.split(",")):
        n = m // 10
        edges = edges_of(n, m)
        one_by_one, few, many = cases(n, m)
        for cls_name in a.classes.split(","):
            for op, arg, label in [("remove_node", one_by_one, "remove_node x 60%"),
                                   ("remove_nodes_from", few, "remove_nodes_from 10%"),
                                   ("remove_nodes_from", many, "remove_nodes_from 60%"),
                                   ("remove_edges_from", None, "remove_edges_from 20%")]:
                best = {}
                for _ in range(a.repeat):
                    for name, mod in mods:
                        run = ours(mod, cls_name, n, m, edges, op, arg)
                        t = wall_and_cpu(run, collect=True)[0]
                        best[name] = min(best.get(name, t), t)
                    if op != "remove_node" or m <= 100000:
                        for name, run in peers(cls_name, n, m, edges, op, arg).items():
                            t = wall_and_cpu(run, collect=True)[0]
                            best[name] = min(best.get(name, t), t)
                peer = min((v for k, v in best.items() if k not in ("before", "after")), default=None)
                cells = "  ".join(f"{k} {v * 1e3:8.2f} ms" for k, v in best.items())
                ratio = f"  after/peer {best['after'] / peer:5.2f}" if peer else ""
                print(f"m={m:>8} {cls_name:<13} {label:<24} {cells}{ratio}", flush=True)


if __name__ == "__main__":
    main()
