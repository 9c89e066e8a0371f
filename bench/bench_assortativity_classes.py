"""Assortativity entries on a Graph, a DiGraph, a MultiGraph (every tenth edge doubled under another weight),
a MultiDiGraph and a keyed MultiDiGraph (every tenth arc reversed under a key of the user's own, so
its display keys are not its internal keys) of 10^5 and 10^6 edges (n = m / 10, three colours and
100 values per node, written through the live node dicts): degree_assortativity_coefficient, attribute_assortativity_rust,
numeric_assortativity_coefficient_rust and average_neighbor_degree read the undirected simple form, and
so do the rest of the family: attribute_assortativity_coefficient_rust, the mixing dicts, node_degree_xy_rust
(directed classes: by arc) and average_degree_connectivity (undirected classes only).
Per case the first call on a fresh graph and the best of the calls that follow (the form kept for the
store's revision), and in the same run igraph's assortativity_degree / assortativity_nominal /
assortativity / knn on the same edges read as undirected, as the ratio of ours to igraph's.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_assortativity_classes.py [repeat] [sizes] [entry,...]   # 5 100000,1000000

With BEFORE=<path to another _qvx*.so> the first calls are taken again and again instead: an edit
between calls (an arc added and removed) so no kept answer serves, this module and the other one
alternated call by call on graphs of their own, best of `repeat`, wall and thread CPU time; then
the repeated call of each, all beside igraph's figure of the same run. With FRESH=<k> as well, each
first call is taken on a graph built for it (k graphs per module and case, alternated, best of k): the
first call on a new graph, which no earlier call of any entry has prepared.
"""

import os
import random
import sys
import time

from alternate import peer_module, wall_ms
from harness import best_ms, load_module
from quorvex import _qvx

ig = peer_module("igraph")


def make(cls, n, edges, colours, values, keyed=False):
    g = cls()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    if keyed:
        # Keys of the user's own: the arcs' display keys are no longer their internal keys.
        g.add_edges_from((v, u, "back", {"w": 2}) for u, v in edges[::10])
    elif g.is_multigraph():
        g.add_edges_from((u, v, {"w": 2}) for u, v in edges[::10])
    for i in range(n):
        d = g.nodes[i]
        d["c"] = colours[i]
        d["x"] = values[i]
    return g


def main():
    repeat = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sizes = [int(s) for s in sys.argv[2].split(",")] if len(sys.argv) > 2 else [100_000, 1_000_000]
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; module {_qvx.__file__}")
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        colours = [rng.randrange(3) for _ in range(n)]
        values = [rng.randrange(100) for _ in range(n)]
        cases = [
            ("degree_assortativity_coefficient", lambda g: _qvx.degree_assortativity_coefficient(g),
             lambda i: i.assortativity_degree(directed=False)),
            ("attribute_assortativity_rust", lambda g: _qvx.attribute_assortativity_rust(g, "c"),
             lambda i: i.assortativity_nominal("c", directed=False)),
            ("numeric_assortativity_coefficient_rust", lambda g: _qvx.numeric_assortativity_coefficient_rust(g, "x"),
             lambda i: i.assortativity("x", directed=False)),
            ("average_neighbor_degree", lambda g: _qvx.average_neighbor_degree(g), lambda i: i.knn()),
            ("attribute_assortativity_coefficient_rust",
             lambda g: _qvx.attribute_assortativity_coefficient_rust(g, "c"),
             lambda i: i.assortativity_nominal("c", directed=False)),
            ("average_degree_connectivity", lambda g: _qvx.average_degree_connectivity(g), lambda i: i.knn()),
            ("degree_mixing_dict_rust", lambda g: _qvx.degree_mixing_dict_rust(g), None),
            ("attribute_mixing_dict_rust", lambda g: _qvx.attribute_mixing_dict_rust(g, "c"), None),
            ("node_degree_xy_rust", lambda g: _qvx.node_degree_xy_rust(g), None),
        ]
        if len(sys.argv) > 3:
            wanted = sys.argv[3].split(",")
            cases = [c for c in cases if c[0] in wanted]
        peer = {}
        if ig:
            ig_g = ig.Graph(n=n, edges=edges)
            ig_g.vs["c"] = colours
            ig_g.vs["x"] = values
            peer = {name: best_ms(lambda: p(ig_g), repeat) for name, _, p in cases if p}
        print(f"\nm = {m}, n = {n}")
        if os.environ.get("BEFORE") and os.environ.get("FRESH"):
            fresh(before_module(os.environ["BEFORE"]), cases, peer, int(os.environ["FRESH"]), n, edges, colours,
                  values)
            continue
        if os.environ.get("BEFORE"):
            alternated(before_module(os.environ["BEFORE"]), cases, peer, repeat, n, edges, colours, values)
            continue
        for cls, keyed in ((_qvx.Graph, False), (_qvx.DiGraph, False), (_qvx.MultiGraph, False),
                           (_qvx.MultiDiGraph, False), (_qvx.MultiDiGraph, True)):
            label = cls.__name__ + (" keyed" if keyed else "")
            for name, ours, _ in cases:
                if name == "average_degree_connectivity" and cls().is_directed():
                    continue  # refused for directed graphs
                g = make(cls, n, edges, colours, values, keyed)
                first = wall_ms(lambda: ours(g))
                warm = best_ms(lambda: ours(g), repeat)
                line = f"  {label:<19} {name:<40} first {first:9.2f} ms  then {warm:9.2f} ms"
                if name in peer:
                    line += f"  igraph {peer[name]:8.2f} ms  ratio {warm / peer[name]:6.2f}x"
                print(line, flush=True)


_before = {}


def before_module(path):
    # One load per process: a module's start-up state may not be installed twice.
    if path in _before:
        return _before[path]
    _before[path] = mod = load_module(path)
    return mod


def edit(g):
    # A revision the kept answers and forms were not made for; the graph as it was.
    if g.is_multigraph():
        # The store's own key: a key of the user's own would make every graph a keyed one.
        g.remove_edge(0, 1, key=g.add_edge(0, 1))
    elif not g.has_edge(0, 1):
        g.add_edge(0, 1)
        g.remove_edge(0, 1)
    else:
        g.add_node("edit")
        g.remove_node("edit")


def alternated(before, cases, peer, repeat, n, edges, colours, values):
    global _qvx
    mods = {"before": before, "after": _qvx}
    for cls_name, keyed in (("Graph", False), ("DiGraph", False), ("MultiGraph", False),
                            ("MultiDiGraph", False), ("MultiDiGraph", True)):
        label = cls_name + (" keyed" if keyed else "")
        graphs = {k: make(getattr(m, cls_name), n, edges, colours, values, keyed) for k, m in mods.items()}
        for name, ours, _ in cases:
            if name == "average_degree_connectivity" and graphs["after"].is_directed():
                continue
            first = {k: [] for k in mods}
            cpu = {k: [] for k in mods}
            for r in range(repeat):
                for k in ("before", "after") if r % 2 == 0 else ("after", "before"):
                    _qvx = mods[k]  # the cases call the module by this name
                    g = graphs[k]
                    edit(g)
                    t0, c0 = time.perf_counter(), time.thread_time()
                    ours(g)
                    cpu[k].append(1e3 * (time.thread_time() - c0))
                    first[k].append(1e3 * (time.perf_counter() - t0))
            warm = {}
            for k in mods:
                _qvx = mods[k]
                warm[k] = best_ms(lambda: ours(graphs[k]), repeat)
            _qvx = mods["after"]
            b, a = min(first["before"]), min(first["after"])
            line = (f"  {label:<19} {name:<40} first {b:9.2f} -> {a:9.2f} ms  thread cpu {min(cpu['before']):8.2f} -> "
                    f"{min(cpu['after']):8.2f} ms  then {warm['before']:7.2f} -> {warm['after']:7.2f} ms")
            if name in peer:
                p = peer[name]
                line += f"  igraph {p:7.2f} ms  first {b / p:6.2f}x -> {a / p:6.2f}x  then {warm['after'] / p:5.2f}x"
            print(line, flush=True)


def fresh(before, cases, peer, k, n, edges, colours, values):
    global _qvx
    mods = {"before": before, "after": _qvx}
    for cls_name, keyed in (("Graph", False), ("DiGraph", False), ("MultiGraph", False),
                            ("MultiDiGraph", False), ("MultiDiGraph", True)):
        label = cls_name + (" keyed" if keyed else "")
        for name, ours, _ in cases:
            if name == "average_degree_connectivity" and cls_name in ("DiGraph", "MultiDiGraph"):
                continue
            first = {key: [] for key in mods}
            then = {key: [] for key in mods}
            for r in range(k):
                for key in ("before", "after") if r % 2 == 0 else ("after", "before"):
                    _qvx = mods[key]  # the cases call the module by this name
                    g = make(getattr(_qvx, cls_name), n, edges, colours, values, keyed)
                    first[key].append(wall_ms(lambda: ours(g)))
                    then[key].append(best_ms(lambda: ours(g), 3))
                    del g
            _qvx = mods["after"]
            b, a = min(first["before"]), min(first["after"])
            line = (f"  {label:<19} {name:<40} first {b:9.2f} -> {a:9.2f} ms  then {min(then['before']):7.2f} -> "
                    f"{min(then['after']):7.2f} ms")
            if name in peer:
                p = peer[name]
                line += f"  igraph {p:7.2f} ms  first {b / p:6.2f}x -> {a / p:6.2f}x"
            print(line, flush=True)


if __name__ == "__main__":
    main()
