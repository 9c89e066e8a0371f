"""Bulk edge-list reading and GML writing and reading, quorvex beside the peer libraries in one run,
files on tmpfs, each case in MB/s and as the ratio to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_readwrite_gml.py                  # 10^6 and 10^7 lines, 10^6 GML edges
    PYTHONPATH=python $py bench/bench_readwrite_gml.py --lines 1000000 --gml 200000

read_edgelist_simple runs at 1 and all worker threads (a child process pinned to that many CPUs, which
the worker pool takes as its size). Times are whole calls: the text parsed and the Python graph built."""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time


def best_s(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = fn()
        best = min(best, time.perf_counter() - t0)
        del out
    return best


def tmpdir():
    return "/dev/shm" if os.path.isdir("/dev/shm") else tempfile.gettempdir()


def edge_list_file(lines, seed=1):
    path = os.path.join(tmpdir(), f"qvx_bench_edges_{lines}.txt")
    if not os.path.exists(path):
        rng = random.Random(seed)
        n = max(10, lines // 10)
        with open(path, "w") as f:
            left = lines
            while left > 0:
                block = min(100_000, left)
                f.write("".join(f"{rng.randrange(n)} {rng.randrange(n)}\n" for _ in range(block)))
                left -= block
    return path


def child_read(threads, path, repeat):
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[-threads:])
    from quorvex import _qvx
    print(json.dumps(best_s(lambda: _qvx.read_edgelist_simple(path, "data_true"), repeat)))


def peer_edgelist(path, repeat):
    out = {}
    try:
        import igraph
        out["igraph Graph.Read_Ncol"] = best_s(lambda: igraph.Graph.Read_Ncol(path, names=True, directed=False), repeat)
    except ImportError:
        pass
    try:
        import networkit as nk
        reader = nk.graphio.EdgeListReader(" ", 0, continuous=False, directed=False)
        out["networkit EdgeListReader"] = best_s(lambda: reader.read(path), repeat)
    except ImportError:
        pass
    try:
        import rustworkx as rx
        out["rustworkx PyGraph.read_edge_list"] = best_s(lambda: rx.PyGraph.read_edge_list(path, deliminator=" "), repeat)
    except ImportError:
        pass
    return out


def row(name, seconds, size, fastest):
    mbs = size / seconds / 1e6
    ratio = f"{seconds / fastest:6.2f}x fastest peer" if fastest else "(no peer)"
    print(f"  {name:<44} {seconds * 1e3:10.1f} ms {mbs:8.1f} MB/s  {ratio}")


def bench_edgelist(lines, repeat):
    path = edge_list_file(lines)
    size = os.path.getsize(path)
    cpus = len(os.sched_getaffinity(0))
    ours = {}
    for threads in sorted({1, cpus}):
        res = subprocess.run([sys.executable, __file__, "--child", str(threads), path, str(repeat)], check=True,
                             capture_output=True, text=True, env=os.environ)
        ours[threads] = json.loads(res.stdout)
    peers = peer_edgelist(path, repeat)
    fastest = min(peers.values(), default=None)
    print(f"\nread_edgelist_simple, {lines} lines, {size / 1e6:.1f} MB")
    for threads, t in ours.items():
        row(f"quorvex read_edgelist_simple {threads} thr", t, size, fastest)
    for lib, t in sorted(peers.items(), key=lambda kv: kv[1]):
        row(lib, t, size, None)


def bench_gml(m, repeat):
    from quorvex import _qvx
    rng = random.Random(2)
    n = max(10, m // 10)
    pairs = set()
    while len(pairs) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            pairs.add((min(u, v), max(u, v)))
    pairs = sorted(pairs)
    weights = [rng.random() for _ in pairs]
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    for (u, v), w in zip(pairs, weights):
        G.add_edge(u, v, weight=w)
    path = os.path.join(tmpdir(), f"qvx_bench_{m}.gml")
    w_ours = best_s(lambda: _qvx.write_gml(G, path), repeat)
    size = os.path.getsize(path)
    r_ours = best_s(lambda: _qvx.read_gml(path), repeat)
    writes, reads = {}, {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=pairs)
        g.es["weight"] = weights
        p = path + ".igraph"
        writes["igraph write_gml"] = best_s(lambda: g.write_gml(p), repeat)
        reads["igraph Graph.Read_GML"] = best_s(lambda: igraph.Graph.Read_GML(path), repeat)
    except ImportError:
        pass
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=True)
        for (u, v), w in zip(pairs, weights):
            g.addEdge(u, v, w)
        p = path + ".networkit"
        writes["networkit GMLGraphWriter"] = best_s(lambda: nk.graphio.GMLGraphWriter().write(g, p), repeat)
        reads["networkit GMLGraphReader"] = best_s(lambda: nk.graphio.GMLGraphReader().read(path), repeat)
    except ImportError:
        pass
    for title, ours, peers in (("write_gml", w_ours, writes), ("read_gml", r_ours, reads)):
        fastest = min(peers.values(), default=None)
        print(f"\n{title}, {m} edges with one attribute, {size / 1e6:.1f} MB")
        row(f"quorvex {title}", ours, size, fastest)
        for lib, t in sorted(peers.items(), key=lambda kv: kv[1]):
            row(lib, t, size, None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", type=int, nargs="*", default=[1_000_000, 10_000_000])
    ap.add_argument("--gml", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for lines in a.lines:
        bench_edgelist(lines, a.repeat)
    if a.gml:
        bench_gml(a.gml, a.repeat)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child_read(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
    else:
        main()
