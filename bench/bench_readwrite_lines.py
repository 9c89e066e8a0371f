"""Edge-list and adjacency-list readers and writers on files of 10^6 edges on tmpfs (named nodes with
one weight, and plain int pairs), beside igraph, rustworkx and networkit in the same run, and a plain
interpreter loop (`line.split()` into a dict of dicts) as the floor every reader must beat. Prints
MB/s, microseconds per edge and each case's ratio to the fastest peer; the readers' totals are split
into the native kernel (timed by build/bench_readwrite_lines on the same files) and the conversion.

    py=$(../shared/bench/peers/setup)
    cmake --build build --target bench_readwrite_lines
    PYTHONPATH=python $py bench/bench_readwrite_lines.py             # with the peers
    PYTHONPATH=python $py bench/bench_readwrite_lines.py 200000      # fewer edges
"""

import os
import random
import subprocess
import sys
import tempfile
import time
from harness import best_time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def best(fn, repeat=3):
    return best_time(fn, repeat)


def make_files(d, m):
    n = max(2, m // 10)
    rng = random.Random(1)
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
    weights = [round(rng.random(), 6) for _ in range(m)]
    files = {
        "named_qvx": "".join(f"n{u} n{v} weight={w}\n" for (u, v), w in zip(pairs, weights)),
        "named_ncol": "".join(f"n{u} n{v} {w}\n" for (u, v), w in zip(pairs, weights)),
        "ints": "".join(f"{u} {v}\n" for u, v in pairs),
    }
    paths = {}
    for k, text in files.items():
        paths[k] = os.path.join(d, k + ".txt")
        with open(paths[k], "w") as f:
            f.write(text)
    return paths, n


def floor_read(path):
    adj = {}
    with open(path) as f:
        for line in f:
            t = line.split()
            if len(t) < 2:
                continue
            u, v = t[0], t[1]
            adj.setdefault(u, {})[v] = {}
            adj.setdefault(v, {})[u] = {}
    return adj


def peers(paths, n):
    out = {}
    try:
        import igraph
        out["read named: igraph Read_Ncol"] = lambda: igraph.Graph.Read_Ncol(paths["named_ncol"], directed=False)
        out["read ints: igraph Read_Edgelist"] = lambda: igraph.Graph.Read_Edgelist(paths["ints"], directed=False)
        g = igraph.Graph.Read_Ncol(paths["named_ncol"], directed=False)
        out["write: igraph write_ncol"] = lambda: g.write_ncol(paths["out_peer"])
    except ImportError:
        pass
    try:
        import rustworkx as rx
        out["read named: rustworkx read_edge_list"] = lambda: rx.PyGraph.read_edge_list(paths["named_ncol"], labels=True)
        out["read ints: rustworkx read_edge_list"] = lambda: rx.PyGraph.read_edge_list(paths["ints"])
        rg = rx.PyGraph.read_edge_list(paths["named_ncol"], labels=True)
        out["write: rustworkx write_edge_list"] = lambda: rg.write_edge_list(paths["out_peer"], weight_fn=str)
    except ImportError:
        pass
    try:
        import networkit as nk
        nk.engineering.setNumberOfThreads(1)
        out["read ints: networkit EdgeListReader"] = lambda: nk.graphio.EdgeListReader(" ", 0, continuous=True).read(
            paths["ints"])
    except ImportError:
        pass
    return out


def kernel_times(paths):
    exe = os.path.join(ROOT, "build", "bench_readwrite_lines")
    if not os.access(exe, os.X_OK):
        return {}
    res = subprocess.run([exe, paths["named_qvx"], paths["ints"]], capture_output=True, text=True, check=True)
    return {k: float(v) / 1e3 for _, k, v in (line.split() for line in res.stdout.splitlines())}


def main():
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    from quorvex import _qvx as q

    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        paths, n = make_files(d, m)
        paths["out_qvx"] = os.path.join(d, "out_qvx.txt")
        paths["out_peer"] = os.path.join(d, "out_peer.txt")
        size = {k: os.path.getsize(p) / 1e6 for k, p in paths.items() if os.path.exists(p)}
        G = q.read_edgelist(paths["named_qvx"])
        ours = {
            "read named: read_edgelist": lambda: q.read_edgelist(paths["named_qvx"]),
            "read ints: read_edgelist": lambda: q.read_edgelist(paths["ints"]),
            "read ints: read_adjlist": lambda: q.read_adjlist(paths["ints"]),
            "read ints: read_adjlist_simple": lambda: q.read_adjlist_simple(paths["ints"]),
            "read ints: interpreter loop (floor)": lambda: floor_read(paths["ints"]),
            "read named: interpreter loop (floor)": lambda: floor_read(paths["named_qvx"]),
            "write: write_edgelist": lambda: q.write_edgelist(G, paths["out_qvx"]),
            "write: write_adjlist": lambda: q.write_adjlist(G, paths["out_qvx"]),
        }
        kernel_key = {
            "read named: read_edgelist": "read_edgelist_named_ms",
            "read ints: read_edgelist": "read_edgelist_int_ms",
            "read ints: read_adjlist": "read_adjlist_ms",
            "read ints: read_adjlist_simple": "read_adjlist_simple_parse_ms",
            "write: write_adjlist": "write_adjlist_ms",
        }
        peer_cases = peers(paths, n)
        times = {k: best(f) for k, f in {**ours, **peer_cases}.items()}
        kernels = kernel_times(paths)
        print(f"edges {m}, nodes ~{n}; load {os.getloadavg()[0]:.1f}")
        for group in ("read named", "read ints", "write"):
            peer_best = min((t for k, t in times.items() if k.startswith(group) and k in peer_cases), default=None)
            file_mb = size["named_qvx"] if group == "read named" else size["ints"]
            for k, t in sorted((k, t) for k, t in times.items() if k.startswith(group)):
                mb = (os.path.getsize(paths["out_qvx"]) / 1e6 if "write_" in k and k in ours else file_mb)
                line = f"{k:48s} {t * 1e3:9.1f} ms {mb / t:8.1f} MB/s {t / m * 1e6:6.2f} us/edge"
                if peer_best:
                    line += f"  {t / peer_best:5.2f}x fastest peer"
                kk = kernel_key.get(k)
                if kk in kernels:
                    line += f"  (kernel {kernels[kk] * 1e3:.0f} ms, rest {(t - kernels[kk]) * 1e3:.0f} ms)"
                print(line)


if __name__ == "__main__":
    main()
