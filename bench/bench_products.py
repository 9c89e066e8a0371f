"""Operator fast paths against the peers, in one run.

    py=$(../shared/bench/peers/setup)
    make build && PYTHONPATH=python $py bench/bench_products.py [--repeat 5]

Cases: the four *_product_fast paths and the five edge-attributed paths on two 100-node, 300-edge
factors; corona, rooted, modular (smaller factors: its edge count is quadratic in both) and the
Mycielskian step; line_graph_fast on 10^5 edges. Per case: the best time, ns per result edge, and
the share of the node table (the same call on factors without edges: one tuple and one key per
product node plus the node batch). Where rustworkx or igraph has the operation, its time and the
ratio to the fastest are printed beside ours. The lexicographic product's peak memory is measured
in a child process (its largest batch).
"""

import argparse
import gc
import random
import subprocess
import sys
import time

from quorvex import _qvx
from harness import best_time

try:
    import rustworkx as rx
except ImportError:  # the project's own interpreter has no peers
    rx = None
try:
    import igraph as ig
except ImportError:
    ig = None


def best(fn, repeat):
    return best_time(fn, repeat, collect=True)


def factor(n, m, seed, weight=None):
    rng = random.Random(seed)
    g = _qvx.Graph()
    g.add_nodes_from(range(n))
    edges = set()
    while len(edges) < m:
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b:
            edges.add((min(a, b), max(a, b)))
    for a, b in sorted(edges):
        if weight is None:
            g.add_edge(a, b)
        else:
            g.add_edge(a, b, **{weight: rng.random()})
    return g, sorted(edges)


def edgeless(g):
    e = _qvx.Graph()
    e.add_nodes_from(g)
    return e


def row(name, t, edges, node_t=None, peers=()):
    ns = 1e9 * t / max(edges, 1)
    share = "" if node_t is None else f"  node table {100 * node_t / t:5.1f}%"
    line = f"{name:40s} {1e3 * t:9.2f} ms  {edges:9d} edges  {ns:7.1f} ns/edge{share}"
    times = [("quorvex", t)] + [(p, pt) for p, pt in peers if pt is not None]
    if len(times) > 1:
        fastest = min(pt for _, pt in times)
        line += "  |  " + "  ".join(f"{p} {1e3 * pt:.2f} ms ({pt / fastest:.2f}x)" for p, pt in times)
    print(line, flush=True)


def rx_graph(n, edges):
    g = rx.PyGraph()
    g.add_nodes_from(range(n))
    g.add_edges_from_no_data(edges)
    return g


PEAK = """
import sys
sys.path[:0] = {path!r}
def hwm():  # KiB; unlike ru_maxrss, the mark starts afresh at exec
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
from quorvex import _qvx
g = _qvx.Graph(); g.add_nodes_from(range(100))
import random
rng = random.Random(1)
while g.number_of_edges() < 300:
    a, b = rng.randrange(100), rng.randrange(100)
    if a != b: g.add_edge(a, b, weight=1.0)
before = hwm()
r = _qvx.lexicographic_product_edge_attrs_fast(g, g)
after = hwm()
print(r.number_of_edges(), before, after)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--line-edges", type=int, default=100_000)
    args = ap.parse_args()
    rep = args.repeat

    g, eg = factor(100, 300, 1)
    h, eh = factor(100, 300, 2)
    gw, _ = factor(100, 300, 1, "weight")
    hw, _ = factor(100, 300, 2, "weight")
    ge, he = edgeless(g), edgeless(h)
    node_t = best(lambda: _qvx.cartesian_product_fast(ge, he), rep)
    rg = rx_graph(100, eg) if rx else None
    rh = rx_graph(100, eh) if rx else None

    print("factors: 100 nodes, 300 edges each")
    for kind in ["cartesian", "tensor", "strong", "lexicographic"]:
        fn = getattr(_qvx, f"{kind}_product_fast")
        t = best(lambda: fn(g, h), rep)
        m = fn(g, h).number_of_edges()
        peers = []
        if rx and kind in ("cartesian", "tensor"):
            peer = getattr(rx, f"graph_{kind}_product")
            peers.append(("rustworkx", best(lambda: peer(rg, rh), rep)))
        row(f"{kind}_product_fast", t, m, node_t, peers)
    for kind in ["cartesian", "lexicographic", "tensor", "strong"]:
        fn = getattr(_qvx, f"{kind}_product_edge_attrs_fast")
        t = best(lambda: fn(gw, hw), rep)
        m = fn(gw, hw).number_of_edges()
        row(f"{kind}_product_edge_attrs_fast", t, m, node_t)
    t = best(lambda: _qvx.corona_product_edge_attrs_fast(gw, hw), rep)
    row("corona_product_edge_attrs_fast", t, _qvx.corona_product_edge_attrs_fast(gw, hw).number_of_edges())

    t = best(lambda: _qvx.corona_product_fast(g, h), rep)
    row("corona_product_fast", t, _qvx.corona_product_fast(g, h).number_of_edges())
    t = best(lambda: _qvx.rooted_product_fast(g, h, 0), rep)
    row("rooted_product_fast", t, _qvx.rooted_product_fast(g, h, 0).number_of_edges(), node_t)
    sg, _ = factor(30, 90, 3)
    sh, _ = factor(30, 90, 4)
    t = best(lambda: _qvx.modular_product_fast(sg, sh), rep)
    row("modular_product_fast (30 x 30 nodes)", t, _qvx.modular_product_fast(sg, sh).number_of_edges())
    big, _ = factor(20_000, 100_000, 5)
    t = best(lambda: _qvx.mycielskian_step_fast(big), rep)
    row("mycielskian_step_fast (2*10^4, 10^5)", t, _qvx.mycielskian_step_fast(big).number_of_edges())

    n = args.line_edges // 5
    lg, le = factor(n, args.line_edges, 6)
    t = best(lambda: _qvx.line_graph_fast(lg), max(1, rep // 2))
    m = _qvx.line_graph_fast(lg).number_of_edges()
    peers = []
    if rx:
        rl = rx_graph(n, le)
        peers.append(("rustworkx", best(lambda: rx.graph_line_graph(rl), max(1, rep // 2))))
    if ig:
        il = ig.Graph(n=n, edges=le)
        peers.append(("igraph", best(lambda: il.linegraph(), max(1, rep // 2))))
    row(f"line_graph_fast ({args.line_edges} edges)", t, m, None, peers)

    # The store build alone for the Mycielskian's size: the step of an edgeless graph of as many
    # nodes (the node batch and the apex edges) against the full step above.
    t0 = best(lambda: _qvx.mycielskian_step_fast(edgeless(big)), rep)
    row("mycielskian_step_fast, no edges (nodes only)", t0, big.number_of_nodes())

    r = subprocess.run(
        [sys.executable, "-c", PEAK.format(path=sys.path[:3])], capture_output=True, text=True, check=False
    )
    if r.returncode == 0:
        m, before, after = map(int, r.stdout.split())
        print(f"lexicographic_product_edge_attrs_fast peak: +{(after - before) / 1024:.1f} MiB for {m} edges")
    else:
        print("peak memory run failed:", r.stderr.strip().splitlines()[-1:])


if __name__ == "__main__":
    main()
