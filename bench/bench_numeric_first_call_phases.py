"""Where a first numeric_assortativity_coefficient_rust call on a fresh graph spends its time, per class
(n = m / 10, 100 values per node written through the live dicts; multigraphs with every tenth edge
doubled under another weight; the keyed MultiDiGraph with every tenth arc reversed under a key of the
user's own, so its arcs are joined by the keys it shows): the whole call on the attribute "x" against
the same call on an attribute no node holds, which reads every live dict as the whole call does (and,
for the keyed MultiDiGraph, waits for the pass over both row sides) but finds no value and so walks no
rows. Each call is the first on a graph built for it, the two kinds alternated call by call, best and
median of `repeat`; "rest" is the difference of the medians (the count walk, the grid's sums and what
the call keeps). igraph's assortativity on the same edges read as undirected, best of the same run.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_numeric_first_call_phases.py [repeat] [sizes]   # 15 100000
"""

import os
import random
import sys

from alternate import peer_module, wall_ms
from harness import best_ms
from quorvex import _qvx

ig = peer_module("igraph")

CASES = (("Graph", False), ("DiGraph", False), ("MultiGraph", False), ("MultiDiGraph", False),
         ("MultiDiGraph", True))


def make(cls_name, keyed, n, edges, values):
    g = getattr(_qvx, cls_name)()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    if keyed:
        g.add_edges_from((v, u, "back", {"w": 2}) for u, v in edges[::10])
    elif g.is_multigraph():
        g.add_edges_from((u, v, {"w": 2}) for u, v in edges[::10])
    for i in range(n):
        g.nodes[i]["x"] = values[i]
    return g


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [100_000]
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; module {_qvx.__file__}")
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        values = [rng.randrange(100) for _ in range(n)]
        peer = None
        if ig:
            ig_g = ig.Graph(n=n, edges=edges)
            ig_g.vs["x"] = values
            peer = best_ms(lambda: ig_g.assortativity("x", directed=False), repeat)
        print(f"\nm = {m}, n = {n}" + (f", igraph {peer:.2f} ms" if peer else ""))
        for cls_name, keyed in CASES:
            taken = {"whole": [], "values": []}
            for r in range(repeat):
                kinds = ("whole", "values") if r % 2 == 0 else ("values", "whole")
                for kind in kinds:
                    g = make(cls_name, keyed, n, edges, values)
                    name = "x" if kind == "whole" else "absent"
                    taken[kind].append(wall_ms(lambda: _qvx.numeric_assortativity_coefficient_rust(g, name)))
                    del g
            best = {k: min(v) for k, v in taken.items()}
            med = {k: sorted(v)[len(v) // 2] for k, v in taken.items()}
            label = cls_name + (" keyed" if keyed else "")
            line = (f"  {label:<19} whole {best['whole']:6.2f} (med {med['whole']:6.2f}) ms  values read "
                    f"{best['values']:6.2f} (med {med['values']:6.2f}) ms  rest {med['whole'] - med['values']:6.2f} ms")
            if peer:
                line += f"  whole / igraph {best['whole'] / peer:5.2f}x"
            print(line, flush=True)


if __name__ == "__main__":
    main()
