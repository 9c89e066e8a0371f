"""The DiGraph rows of the class benchmark that pickle and copy, beside Graph's same rows and the
plain-Python models': 10^5 int nodes, 10^6 edges, the graphs, passes and adapters being the class
benchmarks' own (classes_model.py, graph_model.py, read from --peers): the pickle round trip of the
weighted graph untouched, then after the passes (an iteration pass over the int graph, a data pass
over the weighted one) the copies and round trips of both.

Run: PYTHONPATH=python python bench/bench_digraph_pickle_copy.py [--rows pickle,copy] [--libs quorvex,pydict]"""

import argparse
import gc
import os
import pickle
import sys
import time


def best_of(fn, repeat):
    ts = []
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        r = fn()
        ts.append(time.perf_counter() - t0)
        del r
    return min(ts)


def round_trip(G):
    return pickle.loads(pickle.dumps(G, pickle.HIGHEST_PROTOCOL))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--rows", default="pickle,copy")
    ap.add_argument("--libs", default="quorvex,pydict")
    ap.add_argument("--classes", default="DiGraph,Graph")
    ap.add_argument("--peers", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "bench", "peers"))
    a = ap.parse_args()
    # The passes are the class benchmarks' own adapters, read from their folder.
    sys.path.insert(0, a.peers)
    import classes_model
    import graph_model

    rows = a.rows.split(",")
    n, m, R = a.n, a.m, a.repeat
    edges = classes_model.gnm(n, m)
    rows_w = [(u, v, {"weight": x}) for (u, v), x in zip(edges, classes_model.weights_for(edges))]
    nodes = list(range(n))
    print(f"# n={n} m={m} repeat={R} load {os.getloadavg()}", flush=True)
    gc.collect()
    gc.freeze()
    for cls in a.classes.split(","):
        for lib in a.libs.split(","):
            A = graph_model.ADAPTERS[lib]() if cls == "Graph" else classes_model.ADAPTERS[lib](cls)
            Gi, Gw = A.make_int(n, edges), A.make_w(n, rows_w)
            out = {}
            if "pickle" in rows:
                out["pickle w untouched"] = best_of(lambda: round_trip(Gw), R)
            if "copy" in rows:
                out["copy int untouched"] = best_of(lambda: A.copy(Gi), R)
            if cls == "Graph":  # graph_model's passes c-e
                A.edges_iter(Gi), A.edges_data(Gw), A.nbrs_per_node(Gi, nodes), A.nbrs_getitem(Gi, nodes)
                A.nbrs_bulk(Gi, nodes), A.degree_bulk(Gi)
            else:  # classes_model's passes
                A.edges_iter(Gi), A.edges_data(Gw), A.succ_all(Gi, nodes), A.pred_all(Gi, nodes)
                A.getitem_all(Gi, nodes), A.in_deg(Gi), A.out_deg(Gi)
            if "copy" in rows:
                out["copy int iterated"] = best_of(lambda: A.copy(Gi), R)
                out["copy w data pass"] = best_of(lambda: A.copy(Gw), R)
            if "pickle" in rows:
                out["pickle int iterated"] = best_of(lambda: round_trip(Gi), R)
                out["pickle w data pass"] = best_of(lambda: round_trip(Gw), R)
                out["MB int"] = len(pickle.dumps(Gi, pickle.HIGHEST_PROTOCOL)) / 1e9
            print(f"{cls:8} {lib:8} " + "  ".join(f"{k}={v * 1e3:7.1f}" for k, v in out.items()), flush=True)
            del Gi, Gw
            gc.collect()


if __name__ == "__main__":
    main()
