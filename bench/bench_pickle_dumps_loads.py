"""Dumps and loads apart, for int graphs after an edge iteration (every edge with a live empty dict
handed out), against rustworkx in the same process, calls alternated. The pickle names the module,
so one build of quorvex per process: run it for each build in turn, several times, and compare the
best figures. Run with the peers' interpreter:
  PYTHONPATH=<tree>/python python bench/bench_pickle_dumps_loads.py --m 200000 --classes DiGraph,MultiDiGraph
Prints per class: quorvex dumps, loads, round trip and rustworkx's, in thread CPU ms (best of)."""

import argparse
import gc
import pickle
import random
import time


def edges_of(n, m, seed=1):
    rnd, seen, out = random.Random(seed), set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append(k)
    return out


def timed(fn):
    c = time.thread_time()
    fn()
    return (time.thread_time() - c) * 1e3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=200000)
    ap.add_argument("--classes", default="DiGraph,MultiDiGraph")
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    import quorvex
    import rustworkx as rx

    n = a.m // 10
    edges = edges_of(n, a.m)
    for cls_name in a.classes.split(","):
        G = getattr(quorvex, cls_name)()
        G.add_nodes_from(range(n))
        G.add_edges_from(edges)
        for _ in G.edges:
            pass
        g = (rx.PyDiGraph if "Di" in cls_name else rx.PyGraph)(multigraph=cls_name.startswith("Multi"))
        g.add_nodes_from(list(range(n)))
        g.extend_from_edge_list(edges)
        for _ in g.edge_list():
            pass
        gc.collect()
        gc.freeze()
        qd, rd = pickle.dumps(G, 5), pickle.dumps(g, 5)
        best = {}
        for _ in range(a.repeat):
            for key, fn in (("q dumps", lambda: pickle.dumps(G, 5)), ("rx dumps", lambda: pickle.dumps(g, 5)),
                            ("q loads", lambda: pickle.loads(qd)), ("rx loads", lambda: pickle.loads(rd)),
                            ("q trip", lambda: pickle.loads(pickle.dumps(G, 5))),
                            ("rx trip", lambda: pickle.loads(pickle.dumps(g, 5)))):
                best[key] = min(best.get(key, float("inf")), timed(fn))
        print(cls_name, a.m, " ".join(f"{k}={v:.1f}" for k, v in best.items()),
              f"trip q/rx={best['q trip'] / best['rx trip']:.2f}", f"bytes={len(qd)}", flush=True)
        gc.unfreeze()
        del G, g
        gc.collect()


if __name__ == "__main__":
    main()
