"""Where a pickle round trip of a graph of any class spends its time: the state written, pickle.dumps
of it, pickle.loads, the state restored, on 10^5 nodes and 10^6 edges (int and weighted, untouched
and after a data pass). Run: PYTHONPATH=python python bench/bench_pickle_parts.py [Graph|DiGraph|MultiGraph|MultiDiGraph] [m] [int,weighted]"""

import gc
import pickle
import random
import sys
import time

import quorvex._qvx as q
from harness import best_time


def best(fn, r=3):
    return best_time(fn, r, collect=True)


def main():
    cls = getattr(q, sys.argv[1] if len(sys.argv) > 1 else "Graph")
    m = int(sys.argv[2]) if len(sys.argv) > 2 else 10**6
    n = m // 10
    rnd = random.Random(1)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u == v or (u, v) in seen or (v, u) in seen:
            continue
        seen.add((u, v)); edges.append((u, v))
    kinds = sys.argv[3].split(",") if len(sys.argv) > 3 else ["int", "weighted"]
    for label in kinds:
        G = cls()
        if label == "int":
            G.add_nodes_from(range(n)); G.add_edges_from(edges)
        else:
            G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
            G.add_edges_from([(u, v, {"weight": rnd.random()}) for u, v in edges])
        gc.collect(); gc.freeze()
        for tag in ("untouched", "touched"):
            if tag == "touched":
                for _ in G.edges(data=True): pass
                for u in G: G[u]
            P = pickle.HIGHEST_PROTOCOL
            st = G.__getstate__()
            data = pickle.dumps(G, P)

            def restore():
                H = cls.__new__(cls); H.__setstate__(st); return H

            row = {
                "getstate": best(G.__getstate__),
                "dumps(state)": best(lambda: pickle.dumps(st, P)),
                "dumps(G)": best(lambda: pickle.dumps(G, P)),
                "loads": best(lambda: pickle.loads(data)),
                "setstate": best(restore),
                "round": best(lambda: pickle.loads(pickle.dumps(G, P))),
            }
            print(f"{cls.__name__} {label:8} {tag:9} " + " ".join(f"{k}={v*1e3:7.0f}ms" for k, v in row.items()),
                  flush=True)
            del st, data


if __name__ == "__main__":
    main()
