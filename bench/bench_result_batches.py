"""Results built around kernel stores, from Python, at 10^5 and 10^6: the set operators' general path
(union of two graphs one of whose nodes is keyed otherwise than its object, so the kernel's store is
converted; kuratowski_subgraph shares the conversion but its search grows faster than the edges, so
it is left to bench_planarity.py); line_graph_fast on a sparse random graph and
cartesian_product_fast of two int factors (10^5 and 10^6 product nodes). Each case: the best time of
the call and of the call followed by a walk of the result's nodes (which makes deferred displays);
beside it igraph's union / linegraph and rustworkx's cartesian product and line graph where present,
as the ratio of ours to theirs.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_result_batches.py [--repeat 3] [--sizes 100000,1000000]
    PYTHONPATH=/tmp/before/python $py bench/bench_result_batches.py   # a former build, same run
"""

import argparse
import gc
import os
import random
import time

from quorvex import _qvx

try:
    import igraph as ig
except ImportError:
    ig = None
try:
    import rustworkx as rx
except ImportError:
    rx = None


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3


class Renamed:
    """A node keyed by its text, whose text changes after it went in: its key names another text."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return isinstance(other, Renamed) and other.text == self.text


def random_edges(n, m, seed):
    rng = random.Random(seed)
    return [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]


def row(name, ours, walked, peer=None):
    line = f"  quorvex {name:<44} {ours:9.2f} ms   with a node walk {walked:9.2f} ms"
    if peer is not None:
        pname, pt = peer
        line += f"   {pname} {pt:9.2f} ms  ratio {ours / pt:6.2f}x"
    print(line, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--sizes", default="100000,1000000")
    args = ap.parse_args()
    rep = args.repeat
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; module {_qvx.__file__}")
    for m in [int(s) for s in args.sizes.split(",")]:
        n = m // 5
        print(f"\nsize {m}")
        eg, eh = random_edges(n, m, 1), random_edges(n, m, 2)
        g, h = _qvx.Graph(), _qvx.Graph()
        g.add_nodes_from(range(n))
        g.add_edges_from(eg)
        h.add_nodes_from(range(n // 2, n + n // 2))
        h.add_edges_from((u + n // 2, v + n // 2) for u, v in eh)
        odd = Renamed("p")
        g.add_edge(odd, 0)
        odd.text = "q"
        peer = None
        if ig:
            ig_g = ig.Graph(n=n + n // 2, edges=eg)
            ig_h = ig.Graph(n=n + n // 2, edges=[(u + n // 2, v + n // 2) for u, v in eh])
            peer = ("igraph union", best(lambda: ig_g.union(ig_h), rep))
        row("union, general path", best(lambda: _qvx.union(g, h), rep),
            best(lambda: list(_qvx.union(g, h)), rep), peer)

        ln = m  # average degree 2: about 2m line-graph edges
        le = [(u, v) for u, v in random_edges(ln, m, 3) if u != v]
        lg = _qvx.Graph()
        lg.add_nodes_from(range(ln))
        lg.add_edges_from(le)
        peer = None
        if rx:
            rl = rx.PyGraph()
            rl.add_nodes_from(range(ln))
            rl.add_edges_from_no_data(le)
            peer = ("rustworkx line graph", best(lambda: rx.graph_line_graph(rl), rep))
        elif ig:
            il = ig.Graph(n=ln, edges=le)
            peer = ("igraph linegraph", best(lambda: il.linegraph(), rep))
        row("line_graph_fast", best(lambda: _qvx.line_graph_fast(lg), rep),
            best(lambda: list(_qvx.line_graph_fast(lg)), rep), peer)

        side = int(round(m ** 0.5))
        fa, fb = _qvx.Graph(), _qvx.Graph()
        ea, eb = random_edges(side, 2 * side, 4), random_edges(side, 2 * side, 5)
        fa.add_nodes_from(range(side))
        fa.add_edges_from(ea)
        fb.add_nodes_from(range(side))
        fb.add_edges_from(eb)
        peer = None
        if rx:
            ra, rb = rx.PyGraph(), rx.PyGraph()
            ra.add_nodes_from(range(side))
            ra.add_edges_from_no_data(ea)
            rb.add_nodes_from(range(side))
            rb.add_edges_from_no_data(eb)
            peer = ("rustworkx cartesian", best(lambda: rx.graph_cartesian_product(ra, rb), rep))
        row(f"cartesian_product_fast ({side} x {side})", best(lambda: _qvx.cartesian_product_fast(fa, fb), rep),
            best(lambda: list(_qvx.cartesian_product_fast(fa, fb)), rep), peer)


if __name__ == "__main__":
    main()
