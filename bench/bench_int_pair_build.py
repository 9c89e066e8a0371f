"""Building Graph / DiGraph from 10^6 random int pairs and weighted triples (best of R runs).

    PYTHONPATH=python .venv/bin/python bench/bench_int_pair_build.py [--m 1000000] [--n 100000] [--r 5]
"""
import argparse
import gc
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import quorvex as q  # noqa: E402
from mem_breakdown import gnm  # noqa: E402  # the peer benchmark's input: distinct pairs, random orientation
from harness import best_time


def best(f, r):
    return best_time(f, r, collect=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100_000)
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--r", type=int, default=5)
    ap.add_argument("--only", default="")
    a = ap.parse_args()
    edges = gnm(a.n, a.m)
    rnd = random.Random(2)
    rows_w = [(u, v, {"weight": rnd.random() + 0.01}) for u, v in edges]

    def aef(cls, items):
        g = cls()
        g.add_edges_from(items)
        return g

    def nodes_first(cls, items):
        g = cls()
        g.add_nodes_from(range(a.n))
        g.add_edges_from(items)
        return g

    cases = [
        ("Graph(pairs)", lambda: q.Graph(edges)),
        ("Graph aef(pairs)", lambda: aef(q.Graph, edges)),
        ("Graph nodes+aef(pairs)", lambda: nodes_first(q.Graph, edges)),
        ("Graph(triples)", lambda: q.Graph(rows_w)),
        ("Graph aef(triples)", lambda: aef(q.Graph, rows_w)),
        ("DiGraph(pairs)", lambda: q.DiGraph(edges)),
        ("DiGraph aef(pairs)", lambda: aef(q.DiGraph, edges)),
        ("DiGraph nodes+aef(pairs)", lambda: nodes_first(q.DiGraph, edges)),
        ("DiGraph(triples)", lambda: q.DiGraph(rows_w)),
    ]
    for name, f in cases:
        if a.only and a.only not in name:
            continue
        print(f"{name:28s} {best(f, a.r) * 1e3:8.1f} ms", flush=True)


if __name__ == "__main__":
    main()
