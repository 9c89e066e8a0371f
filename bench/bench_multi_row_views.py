"""The multigraph row views on 10^5 nodes and 10^6 edges: repeated MultiDiGraph edge-view passes,
key-dictionary lookups G[u][v][k] (views held, and made anew per lookup) and row lookups G[u][v] /
v in G[u], beside the plain-Python dict-of-dicts graph of the peer benchmark (pydict).

  PYTHONPATH=python .venv/bin/python bench/bench_multi_row_views.py [--n 100000] [--m 1000000]
"""

import argparse
import os
import random
import sys

from harness import best_time
from quorvex import _qvx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "bench", "peers"))
from classes_model import PyMulti, PyMultiDi, gnm  # noqa: E402


def fmt(t):
    return f"{t * 1e3:9.1f} ms"


def row(label, ours, py=None):
    extra = f"   pydict {fmt(py)}  q/py={ours / py:5.2f}" if py else ""
    print(f"{label:<58} quorvex {fmt(ours)}{extra}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--lookups", type=int, default=200_000)
    a = ap.parse_args()
    n, m, R = a.n, a.m, a.repeat
    edges = gnm(n, m)
    rnd = random.Random(5)
    rows_w = [(u, v, {"weight": rnd.random()}) for u, v in edges]
    sample = rnd.sample(edges, min(a.lookups, m))
    print(f"# n={n} m={m} repeat={R} lookups={len(sample)} load {os.getloadavg()}")

    # MultiDiGraph edge views, repeated over one unchanged graph.
    D = _qvx.MultiDiGraph()
    D.add_nodes_from(range(n))
    D.add_edges_from(rows_w)
    P = PyMultiDi()
    P.add_nodes_from(range(n))
    P.add_edges_from(rows_w)

    def drain(it):
        for _ in it:
            pass

    for label, call, py in [
        ("MultiDiGraph: for e in G.edges (repeat)", lambda: drain(D.edges), lambda: drain(P.edges())),
        ("MultiDiGraph: G.edges(data=True) (repeat)", lambda: drain(D.edges(data=True)),
         lambda: drain(P.edges(data=True))),
        ("MultiDiGraph: G.edges(keys=True) (repeat)", lambda: drain(D.edges(keys=True)), None),
        ("MultiDiGraph: G.edges(keys=True, data=True) (repeat)", lambda: drain(D.edges(keys=True, data=True)), None),
    ]:
        call()
        row(label, best_time(call, R), best_time(py, R) if py else None)

    for name, G, PG in [("MultiGraph", _qvx.MultiGraph(), PyMulti()), ("MultiDiGraph", D, P)]:
        if name == "MultiGraph":
            G.add_nodes_from(range(n))
            G.add_edges_from(rows_w)
            PG.add_nodes_from(range(n))
            PG.add_edges_from(rows_w)

        held = [G[u][v] for u, v in sample]
        held_py = [PG[u][v] for u, v in sample]

        def kd_held():
            for kd in held:
                kd[0]

        def kd_held_py():
            for kd in held_py:
                kd[0]

        def kd_fresh(G=G):
            for u, v in sample:
                G[u][v][0]

        def kd_fresh_py(PG=PG):
            for u, v in sample:
                PG[u][v][0]

        atlases = [(G[u], v) for u, v in sample]
        atlases_py = [(PG[u], v) for u, v in sample]

        def atlas_item():
            for r, v in atlases:
                r[v]

        def atlas_item_py():
            for r, v in atlases_py:
                r[v]

        def atlas_in():
            for r, v in atlases:
                v in r

        def atlas_in_py():
            for r, v in atlases_py:
                v in r

        def atlas_then_kd():
            for r, v in atlases:
                r[v][0]

        def atlas_then_kd_py():
            for r, v in atlases_py:
                r[v][0]

        for label, fn, py in [
            (f"{name}: kd[0] on held G[u][v] views", kd_held, kd_held_py),
            (f"{name}: G[u][v][0]", kd_fresh, kd_fresh_py),
            (f"{name}: row[v] on held G[u] views", atlas_item, atlas_item_py),
            (f"{name}: v in row on held G[u] views", atlas_in, atlas_in_py),
            (f"{name}: row[v][0] on held G[u] views", atlas_then_kd, atlas_then_kd_py),
        ]:
            fn()
            row(label, best_time(fn, R), best_time(py, R))


if __name__ == "__main__":
    main()
