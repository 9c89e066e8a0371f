"""The fixed-graph generators and named builders (path, cycle, grids, hexagonal lattice, trees) at 10^5
and 10^6 edges, each beside rustworkx's builder of the same graph in one run, with the ratio to it.
Every call returns a fresh graph, freed after the clocks stop.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_fixed_builders.py
    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_fixed_builders.py --only path,cycle \
        [--before /tmp/h145a-before/python] [--repeat 5] [--scales 10,1] [--lookup] [--heap fresh|warm|kept]

Cases: path, cycle, grid, grid_simple, grid_nd, grid_named, hex, tri, rary, balanced.

An earlier build (--before) and this one run alternated call by call with the peer in the same loop.
Both libraries get their memory the same way, chosen by --heap:
  fresh (default): every call starts from a trimmed heap and cold caches (harness.fresh_heap), so
    each faults in the pages of what it builds, as a program's first build of that size does;
  warm: glibc keeps every freed block for reuse (harness.keep_heap_pages) and each timed call follows
    an untimed one, caches then read cold: the build's own work, no page faults for either;
  kept: back to back, no trim: what each call pays depends on what ran before it. rustworkx's 10^6
    grid puts its edges in one 48 MB block, beyond glibc's largest self-raised mmap threshold (32 MB):
    a fresh mapping each call (11708 faults, 56-60 ms), or pages already in (25-29 ms) when an
    earlier job left a free heap run that large, so the order of jobs picked the reading, while this
    library's smaller blocks came back from the heap at no fault cost.
The minor fault count of the best call is shown beside its times. --lookup also times each grid's build followed by one
membership test (`"0,0" in g`, `(0, 0) in g`)."""

import argparse
import gc
import os

import quorvex._qvx as current
from harness import cold_caches, fresh_heap, keep_heap_pages, load_module, minor_faults, wall_and_cpu

try:
    import rustworkx as rx
except ImportError:
    rx = None


def timed(fn, heap):
    """(wall s, thread cpu s, minor faults) of one call of fn, the result freed after the clocks stop.
    heap "fresh": from a trimmed heap with cold caches (harness.fresh_heap); "warm": right after an
    untimed call of fn, with cold caches, its freed pages kept (harness.keep_heap_pages, set once);
    "kept": straight after whatever ran before."""
    if heap == "fresh":
        fresh_heap()
    elif heap == "warm":
        fn()
        gc.collect()
        cold_caches()
    else:
        gc.collect()
    f0 = minor_faults()
    wall, cpu = wall_and_cpu(fn)
    return wall, cpu, minor_faults() - f0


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


def cases(scale, _qvx=current):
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


# a name each grid holds, for --lookup
LOOKUP = {"grid": "0,0", "grid_named": "0,0", "grid_nd": (0, 0), "grid_simple": (0, 0), "hex": (0, 0)}


def with_lookup(build, name):
    """build() then one membership test of `name`: the first lookup makes a graph's name index."""
    def run():
        g = build()
        if name not in g:
            raise AssertionError(f"{name!r} missing")
        return g

    return run


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--only", default="")
    ap.add_argument("--scales", default="10,1")
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--lookup", action="store_true", help="also time build plus one name lookup for the grids")
    ap.add_argument("--heap", choices=("fresh", "warm", "kept"), default="fresh")
    a = ap.parse_args()
    if a.heap == "warm" and not keep_heap_pages():
        raise SystemExit("--heap warm needs glibc's mallopt")
    only = set(filter(None, a.only.split(",")))
    mods = [("after", current)]
    for i, tree in enumerate(a.before):
        name = "before" if len(a.before) == 1 else os.path.basename(os.path.dirname(tree.rstrip("/"))) or f"b{i}"
        mods.insert(i, (name, load_module(tree, f"b{i}_quorvex._qvx")))
    print(f"# load {os.getloadavg()}, {a.heap} heap; wall ms (thread cpu ms) "
          f"[minor faults], best of {a.repeat}; ratio wall / rustworkx wall", flush=True)
    for scale in map(int, a.scales.split(",")):
        for key, name, _, peer in cases(scale, current):
            if only and key not in only:
                continue
            jobs = [(label, next(c for c in cases(scale, mod) if c[0] == key)[2]) for label, mod in mods]
            if a.lookup and key in LOOKUP:
                jobs += [(label + "+in", with_lookup(fn, LOOKUP[key])) for label, fn in jobs]
            if peer:
                jobs.append(("rustworkx", peer))
            best = {label: (float("inf"), float("inf"), 0) for label, _ in jobs}
            for _ in range(a.repeat):
                for label, fn in jobs:  # alternated call by call
                    w, c, f = timed(fn, a.heap)
                    if w < best[label][0]:
                        best[label] = (w, c, f)
            p = best["rustworkx"][0] if peer else float("nan")
            print(name)
            for label, _ in jobs:
                w, c, f = best[label]
                print(f"    {label:14s} {w * 1e3:8.1f} ({c * 1e3:7.1f}) [{f:6d}] {w / p:6.2f}", flush=True)


if __name__ == "__main__":
    main()
