"""The directed producers that build a DiGraph whole, beside the peers in one process, each with its
ratio to the fastest peer: gnm_random_digraph, fast_gnp_random_graph(directed=True),
gnp_random_digraph (it draws every ordered pair; rustworkx draws by gaps), gn_graph, and the directed
union / difference / intersection of two random digraphs (against igraph's union by id where
installed). Run the same script on an older module for "before" figures:

    py=/root/.cache/quorvex-peers-venv/bin/python
    PYTHONPATH=python:bench $py bench/bench_directed_builds.py
    PYTHONPATH=<old module dir>:bench $py bench/bench_directed_builds.py
    ... --only gnm,fast,gnp,gn,setops
"""

import argparse
import random
import time

from bench_random_generators_peers import load_peers, show


def cases(libs, only, m):
    from quorvex import _qvx

    ig, rx = libs.get("igraph"), libs.get("rustworkx")
    out = []
    if "gnm" in only:
        for n, k in ((20000, 100000), (200000, 1000000)):
            row = {"quorvex": lambda n=n, k=k: _qvx.gnm_random_digraph(n, k, 1)}
            if rx:
                row["rustworkx"] = lambda n=n, k=k: rx.directed_gnm_random_graph(n, k, seed=1)
            if ig:
                row["igraph"] = lambda n=n, k=k: ig.Graph.Erdos_Renyi(n, m=k, directed=True)
            out.append((f"gnm_random_digraph({n}, {k})", row, 5))
    if "fast" in only:
        for n, p in ((10**4, 0.001), (10**5, 0.0001)):
            row = {"quorvex": lambda n=n, p=p: _qvx.fast_gnp_random_graph(n, p, 1, directed=True)}
            if rx:
                row["rustworkx"] = lambda n=n, p=p: rx.directed_gnp_random_graph(n, p, seed=1)
            if ig:
                row["igraph"] = lambda n=n, p=p: ig.Graph.Erdos_Renyi(n, p, directed=True)
            out.append((f"fast_gnp_random_graph({n}, {p}, directed=True)", row, 5))
    if "gnp" in only:
        n, p = 1000, 0.01
        row = {"quorvex": lambda n=n, p=p: _qvx.gnp_random_digraph(n, p, 1)}
        if rx:
            row["rustworkx"] = lambda n=n, p=p: rx.directed_gnp_random_graph(n, p, seed=1)
        out.append((f"gnp_random_digraph({n}, {p}) (draws every pair)", row, 5))
    if "gn" in only:
        n = 10**5
        row = {"quorvex": lambda n=n: _qvx.gn_graph(n, seed=1)}
        out.append((f"gn_graph({n})", row, 5))
    if "setops" in only:
        rng = random.Random(1)
        n = max(2, m // 10)
        lists = []
        for _ in range(2):
            lists.append([(rng.randrange(n), rng.randrange(n)) for _ in range(m)])
        g, h = _qvx.DiGraph(), _qvx.DiGraph()
        for D, e in zip((g, h), lists):
            D.add_nodes_from(range(n))
            D.add_edges_from(e)
        for op in ("union", "difference", "intersection"):
            row = {"quorvex": lambda op=op: getattr(_qvx, op)(g, h)}
            if ig:
                a, b = (ig.Graph(n=n, edges=e, directed=True) for e in lists)
                if op == "union":
                    row["igraph union by id"] = lambda a=a, b=b: ig.union([a, b], byname=False)
                elif op == "difference":
                    row["igraph difference"] = lambda a=a, b=b: a.difference(b)
                else:
                    row["igraph intersection by id"] = lambda a=a, b=b: ig.intersection([a, b], byname=False)
            out.append((f"DiGraph {op}, m={m} each", row, 3))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only", default="gnm,fast,gnp,gn,setops")
    ap.add_argument("--m", type=int, default=10**6)
    a = ap.parse_args()
    from quorvex import _qvx

    libs = load_peers()
    time.sleep(1.0)
    print(f"module: {_qvx.__file__}\npeers: {', '.join(libs) or 'none'}  (ratios to the fastest peer)")
    for label, row, repeat in cases(libs, set(a.only.split(",")), a.m):
        show(label, row, repeat)


if __name__ == "__main__":
    main()
