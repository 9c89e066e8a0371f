"""The tuple-named builders leave their display objects to the graph's first use: the build alone,
and the build followed by the first use that shows every node (list(G)), each beside rustworkx's
builder of the same graph. Run once with each module to compare:

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_tuple_builders_first_use.py
    PYTHONPATH=<other build> /root/.cache/quorvex-peers-venv/bin/python bench/bench_tuple_builders_first_use.py"""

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


def cases(side, lat):
    g = rx.generators if rx else None
    yield (f"grid_2d_graph_simple({side}, {side})", lambda: _qvx.grid_2d_graph_simple(side, side),
           g and (lambda: g.grid_graph(side, side)))
    yield (f"grid_graph_native([{side}, {side}])", lambda: _qvx.grid_graph_native([side, side], [False, False]),
           g and (lambda: g.grid_graph(side, side)))
    yield (f"hexagonal_lattice_graph_simple({lat}, {lat})", lambda: _qvx.hexagonal_lattice_graph_simple(lat, lat),
           g and (lambda: g.hexagonal_lattice_graph(lat, lat)))
    yield (f"grid_2d_graph({side}, {side}) (str names)", lambda: _qvx.grid_2d_graph(side, side),
           g and (lambda: g.grid_graph(side, side)))


def shown(build):
    def run():
        G = build()
        list(G)
        return G
    return run


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    print(f"{'case':44s} {'build ms':>9s} {'+ list(G) ms':>13s} {'rustworkx ms':>13s} {'ratios':>12s}")
    for side, lat in ((316, 158), (1000, 500)):
        for name, ours, peer in cases(side, lat):
            b = best(ours, a.repeat)
            s = best(shown(ours), a.repeat)
            p = best(peer, a.repeat) if peer else float("nan")
            print(f"{name:44s} {b:9.1f} {s:13.1f} {p:13.1f} {b / p:5.1f} {s / p:5.1f}")


if __name__ == "__main__":
    main()
