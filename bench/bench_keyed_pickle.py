"""The pickle round trip of the keyed classes beside the plain-Python dict-of-dicts model, on the
graphs of the peers' class table (10^5 int nodes, 10^6 edges: the int graph after an edge iteration,
the weighted graph untouched and after a data pass), with the parts of quorvex's trip: the state
written by __reduce_ex__, pickle.dumps and pickle.loads of that bare state, and __setstate__.

  PYTHONPATH=python python bench/bench_keyed_pickle.py [--classes MultiGraph,MultiDiGraph]
      [--peers ../shared/bench/peers] [--repeat 3] [--parts]

The graphs come from the peers' script itself (imported from --peers), so both sides hold the
same edges."""

import argparse
import gc
import os
import pickle
import sys
import time


CLOCK = time.perf_counter


def best(fn, r):
    t = float("inf")
    for _ in range(r):
        gc.collect()
        t0 = CLOCK()
        out = fn()
        t = min(t, CLOCK() - t0)
        del out
    return t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--classes", default="MultiGraph,MultiDiGraph")
    ap.add_argument("--peers", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "bench", "peers"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--parts", action="store_true", help="also time the parts of quorvex's round trip")
    ap.add_argument("--cpu", action="store_true", help="process time instead of wall time (a busy machine)")
    ap.add_argument("--rows", default="w,wd,i", help="w: weighted untouched, wd: after a data pass, i: int")
    a = ap.parse_args()
    if a.cpu:
        global CLOCK
        CLOCK = time.process_time
    sys.path.insert(0, os.path.abspath(a.peers))
    import classes_model as cm

    P = pickle.HIGHEST_PROTOCOL
    edges = cm.gnm(a.n, a.m)
    rows_w = [(u, v, {"weight": x}) for (u, v), x in zip(edges, cm.weights_for(edges))]
    print(f"# n={a.n} m={a.m} repeat={a.repeat} {'cpu' if a.cpu else 'wall'} time, load {os.getloadavg()}", flush=True)
    gc.collect(); gc.freeze()
    for cls in a.classes.split(","):
        libs = {"quorvex": cm.QuorvexA(cls), "pydict": cm.PyDictA(cls)}
        graphs = {}
        for name, A in libs.items():
            graphs[name] = {}
            if "w" in a.rows.split(",") or "wd" in a.rows.split(","):
                graphs[name]["w"] = A.make_w(a.n, rows_w)
            if "i" in a.rows.split(","):
                G = A.make_int(a.n, edges)
                A.edges_iter(G)
                graphs[name]["i"] = G
        gc.collect(); gc.freeze()
        for row in a.rows.split(","):
            key = "i" if row == "i" else "w"
            if row == "wd":
                for name, A in libs.items():
                    A.edges_data(graphs[name][key])
            res = {name: best(lambda: pickle.loads(pickle.dumps(gs[key], P)), a.repeat) for name, gs in graphs.items()}
            label = {"w": "weighted (untouched)", "wd": "weighted (after data pass)", "i": "int (after iteration)"}[row]
            line = f"{cls:<13} {label:<28} " + "  ".join(f"{k}={v:6.3f}s" for k, v in res.items())
            line += f"  q/py={res['quorvex'] / res['pydict']:.3f}"
            if a.parts:
                G = graphs["quorvex"][key]
                reduced = G.__reduce_ex__(P)
                state = reduced[2]
                data = pickle.dumps(G, P)
                bare = pickle.dumps(state, P)

                def restore(st=state, c=type(G)):
                    H = c.__new__(c); H.__setstate__(st); return H

                def loads_no_gc(d=bare):
                    gc.disable()
                    try:
                        return pickle.loads(d)
                    finally:
                        gc.enable()

                parts = {
                    "reduce": best(lambda: G.__reduce_ex__(P), a.repeat),
                    "dumps(state)": best(lambda: pickle.dumps(state, P), a.repeat),
                    "loads(state)": best(lambda: pickle.loads(bare), a.repeat),
                    "loads(state) no gc": best(loads_no_gc, a.repeat),
                    "setstate": best(restore, a.repeat),
                    "dumps(G)": best(lambda: pickle.dumps(G, P), a.repeat),
                    "loads(G)": best(lambda: pickle.loads(data), a.repeat),
                }
                line += "\n    " + " ".join(f"{k}={v * 1e3:.0f}ms" for k, v in parts.items())
                pg = graphs["pydict"][key]
                pdata = pickle.dumps(pg, P)
                line += (f"\n    pydict dumps={best(lambda: pickle.dumps(pg, P), a.repeat) * 1e3:.0f}ms"
                         f" loads={best(lambda: pickle.loads(pdata), a.repeat) * 1e3:.0f}ms")
                del reduced, state, data, bare
            print(line, flush=True)
        gc.unfreeze()
        graphs.clear()
        gc.collect(); gc.freeze()


if __name__ == "__main__":
    main()
