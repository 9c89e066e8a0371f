"""The one-call builders against the peers' builders of the same graphs, timed in one run, each case
printed with its ratio to the fastest peer; every call returns a graph the caller holds (the peers'
own graph objects, quorvex's Graph with its tuple display objects).

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_native_builders.py
    PYTHONPATH=python $py bench/bench_native_builders.py --scale 0.1    # smaller sizes

grid_2d_graph (the named-graph builder) is timed beside grid_2d_graph_simple when the module has it."""

import argparse
import gc
import os
import time

from quorvex import _qvx
from harness import best_ms


def best(fn, repeat):
    return best_ms(fn, repeat, collect=True)


def cases(scale):
    side = max(2, int(1000 * scale ** 0.5))
    lat = max(2, int(500 * scale ** 0.5))
    tree = max(2, int(1_000_000 * scale))
    out = []

    def case(name, ours, peers):
        out.append((name, ours, peers))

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

    grid_peers = {}
    if ig:
        grid_peers["igraph Graph.Lattice"] = lambda: ig.Graph.Lattice([side, side], circular=False)
    if rx:
        grid_peers["rustworkx grid_graph"] = lambda: rx.generators.grid_graph(side, side)
    case(f"grid_2d_graph_simple({side}, {side})", lambda: _qvx.grid_2d_graph_simple(side, side), grid_peers)
    if hasattr(_qvx, "grid_2d_graph"):
        case(f"grid_2d_graph({side}, {side})", lambda: _qvx.grid_2d_graph(side, side), grid_peers)

    hex_peers = {}
    if rx:
        hex_peers["rustworkx hexagonal_lattice_graph"] = lambda: rx.generators.hexagonal_lattice_graph(lat, lat)
    if ig and hasattr(ig.Graph, "Hexagonal_Lattice"):
        hex_peers["igraph Graph.Hexagonal_Lattice"] = lambda: ig.Graph.Hexagonal_Lattice([lat, lat])
    case(f"hexagonal_lattice_graph_simple({lat}, {lat})",
         lambda: _qvx.hexagonal_lattice_graph_simple(lat, lat), hex_peers)

    tri_peers = {}
    if ig and hasattr(ig.Graph, "Triangular_Lattice"):
        tri_peers["igraph Graph.Triangular_Lattice"] = lambda: ig.Graph.Triangular_Lattice([lat, lat])
    case(f"triangular_lattice_graph_simple({lat}, {lat})",
         lambda: _qvx.triangular_lattice_graph_simple(lat, lat), tri_peers)

    tree_peers = {}
    if ig:
        tree_peers["igraph Graph.Tree"] = lambda: ig.Graph.Tree(tree, 2)
    if rx:
        tree_peers["rustworkx full_rary_tree"] = lambda: rx.generators.full_rary_tree(2, tree)
    case(f"full_rary_tree_native(2, {tree})", lambda: _qvx.full_rary_tree_native(2, tree), tree_peers)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    print(f"load: {os.getloadavg()}")
    for name, ours, peers in cases(args.scale):
        t = best(ours, args.repeat)
        times = {lib: best(fn, args.repeat) for lib, fn in peers.items()}
        line = f"{name:48s} {t:9.2f} ms"
        if times:
            lib, fastest = min(times.items(), key=lambda kv: kv[1])
            line += f"   {t / fastest:5.2f}x fastest peer ({lib} {fastest:.2f} ms)"
            line += "".join(f"\n{'':52s}{k}: {v:.2f} ms" for k, v in times.items() if k != lib)
        print(line)


if __name__ == "__main__":
    main()
