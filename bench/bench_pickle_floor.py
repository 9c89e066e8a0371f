"""A pickle round trip (protocol 5) of each class taken apart against the floor the interpreter's pickler
sets on the same state: the state __reduce_ex__ hands out, pickle.dumps of that state alone and
pickle.loads of its bytes (the pickler's own cost, which no graph code can move), __setstate__ from a
loaded state, and the whole trip. 10^5 int nodes and 10^6 edges: the int graph after an edge iteration,
the weighted graph untouched and after a data pass. With --before, that module's classes run beside
this tree's, call by call in one process (pickle finds the class under test through the package,
which is pointed at it for each call); with rustworkx importable (the peers' interpreter), its round
trip of the same graphs is timed in the same run.

  PYTHONPATH=python python bench/bench_pickle_floor.py [--before /tmp/qvx-before/python]
      [--classes Graph,DiGraph,MultiGraph,MultiDiGraph] [--m 1000000] [--repeat 5] [--kinds i,w,wd]
"""

import argparse
import gc
import os
import pickle
import re
import sys
import time

import quorvex
import quorvex._qvx as q
from harness import load_module, random_pairs

P = 5


def timed(fn):
    gc.collect()
    t0 = time.perf_counter()
    out = fn()
    t = time.perf_counter() - t0
    del out
    return t


def clockless(data):
    return re.sub(rb'"ts_unix_ms":[0-9]+', lambda m: b"0" * len(m.group(0)), data)


def make(mod, cls, kind, pairs, n, weights):
    G = getattr(mod, cls)()
    if kind == "i":
        G.add_nodes_from(range(n))
        G.add_edges_from(pairs)
        for _ in G.edges:
            pass
    else:
        G.add_nodes_from(range(n))
        G.add_edges_from([(u, v, {"weight": w}) for (u, v), w in zip(pairs, weights)])
        if kind == "wd":
            for _ in G.edges(data=True):
                pass
    return G


def parts(mod, cls, G):
    """The timed calls of one module's graph; the package names the module's class while they run."""
    state = G.__reduce_ex__(P)[2]
    data = pickle.dumps(state, P)
    loaded = pickle.loads(data)
    C = getattr(mod, cls)

    def setstate():
        H = C.__new__(C)
        H.__setstate__(loaded)
        return H

    return {
        "reduce": lambda: G.__reduce_ex__(P),
        "dumps(state)": lambda: pickle.dumps(state, P),
        "loads(state)": lambda: pickle.loads(data),
        "setstate": setstate,
        "round": lambda: pickle.loads(pickle.dumps(G, P)),
    }


def rustworkx_graph(cls, kind, pairs, n, weights):
    try:
        import rustworkx as rx
    except ImportError:
        return None
    g = {"Graph": rx.PyGraph, "DiGraph": rx.PyDiGraph}.get(cls)
    if g is None:
        g = rx.PyGraph if cls == "MultiGraph" else rx.PyDiGraph
        g = g(multigraph=True)
    else:
        g = g(multigraph=False)
    g.add_nodes_from(range(n))
    if kind == "i":
        g.add_edges_from_no_data(pairs)
    else:
        g.add_edges_from([(u, v, w) for (u, v), w in zip(pairs, weights)])
    return g


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before")
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--m", type=int, default=10**6)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--kinds", default="i,w,wd")
    a = ap.parse_args()
    mods = {"after": q}
    if a.before:
        mods = {"before": load_module(a.before), "after": q}
    print(f"# m={a.m} repeat={a.repeat} load {os.getloadavg()}", flush=True)
    for cls in a.classes.split(","):
        directed = cls.endswith("DiGraph")
        pairs, n, rnd = random_pairs(a.m, directed=directed)
        weights = [rnd.random() for _ in pairs]
        for kind in a.kinds.split(","):
            graphs = {k: make(m, cls, kind, pairs, n, weights) for k, m in mods.items()}
            rx = rustworkx_graph(cls, kind, pairs, n, weights)
            gc.collect()
            gc.freeze()
            calls = {k: parts(mods[k], cls, G) for k, G in graphs.items()}
            if len(mods) == 2:
                quorvex.__dict__[cls] = getattr(mods["before"], cls)
                b = pickle.dumps(graphs["before"], P)
                quorvex.__dict__[cls] = getattr(mods["after"], cls)
                # Decision records carry their clock: the same digits count, not the same time.
                same = clockless(b) == clockless(pickle.dumps(graphs["after"], P))
            best = {k: {p: float("inf") for p in calls[k]} for k in calls}
            best_rx = float("inf")
            for _ in range(a.repeat):
                for k in calls:
                    # pickle.loads finds the class through the package.
                    quorvex.__dict__[cls] = getattr(mods[k], cls)
                    for p, fn in calls[k].items():
                        best[k][p] = min(best[k][p], timed(fn))
                if rx is not None:
                    best_rx = min(best_rx, timed(lambda: pickle.loads(pickle.dumps(rx, P))))
            quorvex.__dict__[cls] = getattr(q, cls)
            for k, row in best.items():
                floor = row["dumps(state)"] + row["loads(state)"]
                line = " ".join(f"{p}={t * 1e3:7.0f}" for p, t in row.items())
                extra = f" round/floor={row['round'] / floor:4.2f}"
                if rx is not None:
                    extra += f" rx={best_rx * 1e3:6.0f} round/rx={row['round'] / best_rx:4.2f}"
                print(f"{cls:12} {kind:2} {k:6} {line} ms{extra}", flush=True)
            if len(mods) == 2:
                print(f"{cls:12} {kind:2} pickles byte-identical: {same}", flush=True)
            del graphs, calls, rx
            gc.unfreeze()
            gc.collect()
    print(f"# load at end {os.getloadavg()}")


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    main()
