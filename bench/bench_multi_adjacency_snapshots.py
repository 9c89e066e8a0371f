"""The nested adjacency snapshots of the keyed classes: MultiGraph.adj and MultiDiGraph.succ / .pred,
a new dict of dicts of key dicts on every access, over graphs of 10^3 .. 10^5 keyed edges (n = m / 10,
every fifth edge doubled under a weight of its own), in three forms: int nodes with keyless edges,
tuple nodes with user keys (display maps on both), and int nodes after removals and re-adds (reused
slots, node order apart from slot order). Graph.adj (a view) and a dict of dicts of the Graph's rows
are shown beside them as the reference.

    PYTHONPATH=python .venv/bin/python bench/bench_multi_adjacency_snapshots.py [repeat] [sizes] [--before DIR]

With --before the other module (a python/ tree holding quorvex/_qvx*.so, or the .so) builds the same
graphs and the two are alternated access by access, best of `repeat`.
"""

import argparse
import gc
import os
import random
import time

from harness import load_module
from quorvex import _qvx


def build(mod, cls_name, m, form):
    rnd = random.Random(m)
    n = max(10, m // 10)
    G = getattr(mod, cls_name)()
    if form == "tuple+keys":
        G.add_edges_from(((rnd.randrange(n), "t"), (rnd.randrange(n), "t"), f"k{i % 3}", {"w": i}) for i in range(m))
    else:
        G.add_edges_from((rnd.randrange(n), rnd.randrange(n), {"w": i}) for i in range(m))
    G.add_edges_from((u, v, {"w": -1}) for u, v in list(G.edges())[::5])
    if form == "holes":
        nodes = list(G.nodes)
        G.remove_nodes_from(nodes[::7])
        G.add_edges_from((x, nodes[(i * 13) % len(nodes)], {"w": 0}) for i, x in enumerate(nodes[::7]))
    return G


def once(fn):
    gc.collect()
    t0 = time.perf_counter()
    out = fn()
    took = time.perf_counter() - t0
    del out
    return took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("repeat", nargs="?", type=int, default=7)
    ap.add_argument("sizes", nargs="?", default="1000,10000,100000")
    ap.add_argument("--before")
    a = ap.parse_args()
    mods = [("after", _qvx)]
    if a.before:
        mods.insert(0, ("before", load_module(a.before, "_qvx")))
    print("load:", os.getloadavg())
    for m in map(int, a.sizes.split(",")):
        ref = build(_qvx, "Graph", m, "int")
        t_view = min(once(lambda: ref.adj) for _ in range(a.repeat))
        t_dod = min(once(lambda: {u: dict(ref.adj[u]) for u in ref.adj}) for _ in range(a.repeat))
        print(f"m={m}: Graph.adj {t_view * 1e3:.3f} ms, Graph dict of dicts {t_dod * 1e3:.2f} ms "
              f"({ref.number_of_edges()} edges)")
        for cls_name, reads in (("MultiGraph", ("adj",)), ("MultiDiGraph", ("succ", "pred"))):
            for form in ("int", "tuple+keys", "holes"):
                graphs = [(name, build(mod, cls_name, m, form)) for name, mod in mods]
                for read in reads:
                    best = {name: float("inf") for name, _ in graphs}
                    for _ in range(a.repeat):
                        for name, G in graphs:
                            best[name] = min(best[name], once(lambda: getattr(G, read)))
                    cells = "  ".join(f"{name} {best[name] * 1e3:8.2f} ms" for name, _ in graphs)
                    ratio = f"  (x{best['before'] / best['after']:.1f}; after/Graph dod {best['after'] / t_dod:.2f})" if a.before else ""
                    print(f"  {cls_name}.{read:4} {form:10} m={graphs[0][1].number_of_edges():7}: {cells}{ratio}")


if __name__ == "__main__":
    main()
