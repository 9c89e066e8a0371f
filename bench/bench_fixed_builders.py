"""The fixed-graph generators and named builders (path, cycle, grids, hexagonal lattice, trees) at 10^5
and 10^6 edges, each beside rustworkx's builder of the same graph in one run, with the ratio to it.
Every call returns a graph the caller holds.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_fixed_builders.py
    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_fixed_builders.py --only path,cycle

Cases: path, cycle, grid, grid_simple, grid_nd, grid_named, hex, tri, rary, balanced."""

import argparse
import gc
import time

from quorvex import _qvx

try:
    import rustworkx as rx
except ImportError:
    rx = None


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        gc.collect()
        t0 = time.perf_counter()
        g = fn()
        out = min(out, time.perf_counter() - t0)
        del g
    return out * 1e3


def same_graph_by_edge_list(graph):
    number = {v: i for i, v in enumerate(graph.nodes())}
    n = len(number)
    pairs = [(number[u], number[v]) for u, v in graph.edges()]

    def build():
        out = rx.PyGraph()
        out.add_nodes_from(range(n))
        out.extend_from_edge_list(pairs)
        return out

    return build


def cases(scale):
    # scale 1 is about 10^6 edges, scale 10 about 10^5
    n = 10**6 // scale
    side = 1000 if scale == 1 else 316
    lat = 500 if scale == 1 else 158
    depth = 19 if scale == 1 else 16
    g = rx.generators if rx else None
    yield ("path", f"path_graph({n})", lambda: _qvx.path_graph(n), g and (lambda: g.path_graph(n)))
    yield ("cycle", f"cycle_graph({n})", lambda: _qvx.cycle_graph(n), g and (lambda: g.cycle_graph(n)))
    yield ("grid", f"grid_2d_graph({side}, {side})", lambda: _qvx.grid_2d_graph(side, side),
           g and (lambda: g.grid_graph(side, side)))
    yield ("grid_simple", f"grid_2d_graph_simple({side}, {side})", lambda: _qvx.grid_2d_graph_simple(side, side),
           g and (lambda: g.grid_graph(side, side)))
    yield ("grid_nd", f"grid_graph_native([{side}, {side}])",
           lambda: _qvx.grid_graph_native([side, side], [False, False]), g and (lambda: g.grid_graph(side, side)))
    yield ("grid_named", f"grid_graph([{side}, {side}])", lambda: _qvx.grid_graph([side, side]),
           g and (lambda: g.grid_graph(side, side)))
    yield ("hex", f"hexagonal_lattice_graph_simple({lat}, {lat})",
           lambda: _qvx.hexagonal_lattice_graph_simple(lat, lat),
           g and (lambda: g.hexagonal_lattice_graph(lat, lat)))
    # rustworkx has no triangular lattice: its peer is the same graph (nodes and edge pairs as ints,
    # listed before the clock starts) built by one extend_from_edge_list.
    tri = 816 if scale == 1 else 258
    yield ("tri", f"triangular_lattice_graph_simple({tri}, {tri})",
           lambda: _qvx.triangular_lattice_graph_simple(tri, tri), g and same_graph_by_edge_list(
               _qvx.triangular_lattice_graph_simple(tri, tri)))
    yield ("rary", f"full_rary_tree(3, {n})", lambda: _qvx.full_rary_tree(3, n),
           g and (lambda: g.full_rary_tree(3, n)))
    yield ("balanced", f"balanced_tree(2, {depth})", lambda: _qvx.balanced_tree(2, depth),
           g and (lambda: g.full_rary_tree(2, 2 ** (depth + 1) - 1)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only", default="")
    ap.add_argument("--scales", default="10,1")
    a = ap.parse_args()
    only = set(filter(None, a.only.split(",")))
    print(f"{'case':44s} {'quorvex ms':>11s} {'rustworkx ms':>13s} {'ratio':>6s}")
    for scale in map(int, a.scales.split(",")):
        for key, name, ours, peer in cases(scale):
            if only and key not in only:
                continue
            q = best(ours, a.repeat)
            p = best(peer, a.repeat) if peer else float("nan")
            print(f"{name:44s} {q:11.1f} {p:13.1f} {q / p:6.1f}")


if __name__ == "__main__":
    main()
