"""Builders whose cost was mostly decision records: the trees (one record per edge in the kernel), the
line readers (a run of node records, then edge records whose fold is not at a fixed point) and
DiGraph.to_undirected of a symmetric DiGraph (one add_edge record per repeat arc), beside rustworkx's
builder of the same graph where it has one. Best of several runs, ms, and the ratio to rustworkx.

    py=/root/.cache/quorvex-peers-venv/bin/python
    PYTHONPATH=python $py bench/bench_builder_records.py
    PYTHONPATH=/work/wt/before_5cbfc64 $py bench/bench_builder_records.py   # the module before
"""

import gc
import os
import random
import tempfile
import time

from quorvex import _qvx as q

try:
    import rustworkx as rx
except ImportError:
    rx = None


def best(fn, repeat=7, setup=None):
    out = float("inf")
    for _ in range(repeat):
        arg = setup() if setup else None
        gc.collect()
        t0 = time.perf_counter()
        g = fn(arg) if setup else fn()
        out = min(out, time.perf_counter() - t0)
        del g, arg
    return out * 1e3


def symmetric_digraph(n, m):
    rng = random.Random(3)
    D = q.DiGraph()
    D.add_nodes_from(range(n))
    # No self-loops: a loop after the first reciprocal arc sends the conversion down its per-item path.
    pairs = {(u, v) for u, v in ((rng.randrange(n), rng.randrange(n)) for _ in range(m)) if u != v}
    D.add_edges_from([p for u, v in pairs for p in ((u, v), (v, u))])
    return D


def main():
    print(f"quorvex from {os.path.dirname(q.__file__)}; load {os.getloadavg()[0]:.1f}")
    print(f"{'case':44s} {'quorvex ms':>11s} {'rustworkx ms':>13s} {'ratio':>6s}")
    g = rx.generators if rx else None
    rows = []
    for n in (10**5, 10**6):
        rows.append((f"full_rary_tree(3, {n})", lambda n=n: q.full_rary_tree(3, n),
                     g and (lambda n=n: g.full_rary_tree(3, n))))
    for k in (17, 20):
        # rustworkx's binomial_tree_graph is far slower than its tree builder: its full r-ary tree of
        # the same size is the peer.
        rows.append((f"binomial_tree({k})", lambda k=k: q.binomial_tree(k),
                     g and (lambda k=k: g.full_rary_tree(2, 2**k))))
    for name, ours, peer in rows:
        a = best(ours)
        b = best(peer) if peer else float("nan")
        print(f"{name:44s} {a:11.1f} {b:13.1f} {a / b:6.2f}")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        for m in (10**5, 10**6):
            path = os.path.join(d, f"ints_{m}.txt")
            rng = random.Random(1)
            n = m // 10
            with open(path, "w") as f:
                f.write("".join(f"{rng.randrange(n)} {rng.randrange(n)}\n" for _ in range(m)))
            for name, ours in (("read_edgelist", lambda: q.read_edgelist(path)), ("read_adjlist", lambda: q.read_adjlist(path))):
                a = best(ours, 5)
                b = best(lambda: rx.PyGraph.read_edge_list(path), 5) if rx else float("nan")
                print(f"{name + ' m=' + str(m):44s} {a:11.1f} {b:13.1f} {a / b:6.2f}")
    for m in (10**5, 5 * 10**5):
        D = symmetric_digraph(m // 5, m)
        a = best(lambda: D.to_undirected(), 5)
        print(f"{'symmetric DiGraph.to_undirected m=' + str(m):44s} {a:11.1f} {'':>13s} {'':>6s}")


if __name__ == "__main__":
    main()
