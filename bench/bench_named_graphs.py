"""The named-graph functions against the peers' builders of the same graphs, timed in one run, each
case printed with its ratio to the fastest peer; every call returns a graph the caller holds. The
kernel alone (and the store copy) come from build/bench_named_graphs, the compiled companion of this
script, when it is built: the Python total less the kernel is the conversion into a Python graph.

    py=$(../shared/bench/peers/setup)
    cmake --build build --target bench_named_graphs
    PYTHONPATH=python $py bench/bench_named_graphs.py
    PYTHONPATH=python $py bench/bench_named_graphs.py --repeat 3"""

import argparse
import gc
import os
import pathlib
import subprocess
import time

from quorvex import _qvx

ROOT = pathlib.Path(__file__).resolve().parents[1]


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        g = fn()
        out = min(out, time.perf_counter() - t0)
        del g
    return out * 1e3


def kernel_times():
    exe = ROOT / "build" / "bench_named_graphs"
    if not exe.exists():
        return {}
    out = {}
    for line in subprocess.run([str(exe)], capture_output=True, text=True, check=True).stdout.splitlines():
        name, kernel, copy, edges = line.split("\t")
        out[name] = (float(kernel), float(copy), int(edges))
    return out


def cases():
    peers = {}
    try:
        import igraph
        peers["igraph"] = igraph
    except ImportError:
        pass
    try:
        import rustworkx
        peers["rustworkx"] = rustworkx
    except ImportError:
        pass
    ig, rx = peers.get("igraph"), peers.get("rustworkx")

    grid = {}
    if ig:
        grid["igraph Graph.Lattice"] = lambda: ig.Graph.Lattice([1000, 1000], circular=False)
    if rx:
        grid["rustworkx grid_graph"] = lambda: rx.generators.grid_graph(1000, 1000)
    yield ("grid_2d_graph(1000, 1000)", lambda: _qvx.grid_2d_graph(1000, 1000), grid)
    yield ("hypercube_graph(16)", lambda: _qvx.hypercube_graph(16),
           {"igraph Graph.Hypercube": lambda: ig.Graph.Hypercube(16)} if ig and hasattr(ig.Graph, "Hypercube") else {})
    tree = {}
    if ig:
        tree["igraph Graph.Tree"] = lambda: ig.Graph.Tree(10**6, 3)
    if rx:
        tree["rustworkx full_rary_tree"] = lambda: rx.generators.full_rary_tree(3, 10**6)
    yield ("full_rary_tree(3, 1000000)", lambda: _qvx.full_rary_tree(3, 10**6), tree)
    n = 2**20 - 1
    binary = {}
    if ig:
        binary["igraph Graph.Tree"] = lambda: ig.Graph.Tree(n, 2)
    if rx:
        binary["rustworkx full_rary_tree"] = lambda: rx.generators.full_rary_tree(2, n)
    yield ("balanced_tree(2, 19)", lambda: _qvx.balanced_tree(2, 19), binary)
    yield ("complete_multipartite_graph([300] * 10)", lambda: _qvx.complete_multipartite_graph([300] * 10), {})
    yield ("sudoku_graph(6)", lambda: _qvx.sudoku_graph(6), {})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    print(f"load: {os.getloadavg()}")
    kernels = kernel_times()
    for name, ours, peers in cases():
        t = best(ours, args.repeat)
        line = f"{name:42s} {t:9.2f} ms"
        if name in kernels:
            kernel, copy, edges = kernels[name]
            line += f"  (kernel {kernel:.2f} ms, conversion {t - kernel:.2f} ms)"
        times = {lib: best(fn, args.repeat) for lib, fn in peers.items()}
        if times:
            lib, fastest = min(times.items(), key=lambda kv: kv[1])
            line += f"   {t / fastest:5.2f}x fastest peer ({lib} {fastest:.2f} ms)"
            line += "".join(f"\n{'':44s}{k}: {v:.2f} ms" for k, v in times.items() if k != lib)
        else:
            edges = kernels[name][2] if name in kernels else ours().number_of_edges()
            line += f"   no peer: {t * 1e3 / max(edges, 1):.3f} us per edge ({edges} edges)"
        print(line)


if __name__ == "__main__":
    main()
