"""First calls of the assortativity coefficients on a graph just built in one batch of (u, v, key)
triples (a MultiDiGraph or MultiGraph; the simple classes from (u, v) pairs), 10^5 and 10^6 edges,
n = m / 10, three colours and 100 values per node given with the nodes. Each call on a graph built
for it (the build not timed); with BEFORE=<path to another _qvx*.so> this module and the other one
alternate call by call, best of `repeat`, beside igraph's best on the same edges read as undirected
in the same run.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python BEFORE=... $py bench/bench_assortativity_first_triples.py [repeat] [sizes] [classes]
"""

import os
import random
import sys

from alternate import best_of, modules, peer_module, wall_ms
from quorvex import _qvx

ig = peer_module("igraph")

ENTRIES = [
    ("degree", lambda q, g: q.degree_assortativity_coefficient(g), lambda i: i.assortativity_degree(directed=False)),
    ("numeric", lambda q, g: q.numeric_assortativity_coefficient_rust(g, "x"),
     lambda i: i.assortativity("x", directed=False)),
    ("attribute", lambda q, g: q.attribute_assortativity_coefficient_rust(g, "c"),
     lambda i: i.assortativity_nominal("c", directed=False)),
]


def build(q, cls, n, edges, colours, values):
    g = getattr(q, cls)()
    g.add_nodes_from((u, {"c": colours[u], "x": values[u]}) for u in range(n))
    if cls.startswith("Multi"):
        g.add_edges_from((u, v, i % 3) for i, (u, v) in enumerate(edges))
    else:
        g.add_edges_from(edges)
    return g


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [100_000, 1_000_000]
    classes = sys.argv[3].split(",") if len(sys.argv) > 3 else ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
    mods = dict(modules(os.environ.get("BEFORE") or None, _qvx))
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        colours = [rng.randrange(3) for _ in range(n)]
        values = [rng.randrange(100) for _ in range(n)]
        print(f"\nm = {m}, n = {n}")
        for cls in classes:
            for name, ours, peer in ENTRIES:
                def ours_ms(q, cls=cls, ours=ours):
                    g = build(q, cls, n, edges, colours, values)
                    return wall_ms(lambda: ours(q, g))

                def peer_ms(peer=peer):
                    i = ig.Graph(n=n, edges=edges)
                    i.vs["c"] = colours
                    i.vs["x"] = values
                    return wall_ms(lambda: peer(i))

                best = best_of([(k, lambda q=q: ours_ms(q)) for k, q in mods.items()], repeat,
                               last=[("igraph", peer_ms)] if ig else [])
                best_peer = best.pop("igraph", float("inf"))
                line = f"  {cls:<13} {name:<10}" + "".join(f" {k} {v:8.2f} ms" for k, v in best.items())
                if ig:
                    line += f"  igraph {best_peer:7.2f} ms  " + " ".join(
                        f"{k} {v / best_peer:5.2f}x" for k, v in best.items())
                print(line, flush=True)


if __name__ == "__main__":
    main()
