"""Bulk entry points fed in many small batches, against the same items one call each.

A batch of ten items should cost about what its ten items cost: a fixed cost per call sized by the
graph (a table of every node, a scan of a map) shows as batches far slower than the single calls, and
grows with the number of batches. Each case is timed on a graph of `--nodes` nodes (default 10^4) with
`--batches` batches of `--size` items, best of `--repeat`; with `--before`, the module at that path is
timed alternately with this tree's in the same process, call by call.

    PYTHONPATH=python .venv/bin/python bench/bench_small_batches_alternated.py --before /tmp/before/python
"""

import argparse
import gc
import random
import time

import quorvex._qvx as qvx
from alternate import best_of, modules

CLASSES = ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph")


def _pairs(rnd, n, count):
    return [(rnd.randrange(n), rnd.randrange(n)) for _ in range(count)]


def cases(n, batches, size, keyed):
    """(name, prepare(graph), batched(graph, chunks), single(graph, items), items) per operation."""
    rnd = random.Random(7)
    total = batches * size
    pairs = _pairs(rnd, n, total)
    weighted = [(u, v, rnd.random()) for u, v in pairs]
    nodes = [rnd.randrange(4 * n) for _ in range(total)]
    out = []

    def nothing(g):
        pass

    def full(g):
        g.add_nodes_from(range(n))
        g.add_edges_from(pairs)

    out.append(("add_edges_from", nothing, lambda g, c: g.add_edges_from(c), lambda g, u, v: g.add_edge(u, v), pairs))
    out.append(("add_nodes_from", nothing, lambda g, c: g.add_nodes_from(c), lambda g, u: g.add_node(u),
                [(u,) for u in nodes]))
    out.append(("add_weighted_edges_from", nothing, lambda g, c: g.add_weighted_edges_from(c),
                lambda g, u, v, w: g.add_edge(u, v, weight=w), weighted))
    out.append(("update(edges)", nothing, lambda g, c: g.update(edges=c), lambda g, u, v: g.add_edge(u, v), pairs))
    out.append(("remove_edges_from", full, lambda g, c: g.remove_edges_from(c),
                lambda g, u, v: g.has_edge(u, v) and g.remove_edge(u, v), pairs))
    node_drop = rnd.sample(range(n), min(n, total))
    out.append(("remove_nodes_from", full, lambda g, c: g.remove_nodes_from(c), lambda g, u: g.remove_node(u),
                [(u,) for u in node_drop]))
    if keyed:
        triples = [(u, v, rnd.randrange(3)) for u, v in pairs]
        quads = [(u, v, k, {"w": rnd.random()}) for u, v, k in triples]
        out.append(("add_edges_from (u,v,k)", nothing, lambda g, c: g.add_edges_from(c),
                    lambda g, u, v, k: g.add_edge(u, v, key=k), triples))
        out.append(("add_edges_from (u,v,k,d)", nothing, lambda g, c: g.add_edges_from(c),
                    lambda g, u, v, k, d: g.add_edge(u, v, key=k, **d), quads))
        out.append(("remove_edges_from (u,v,k)", full, lambda g, c: g.remove_edges_from(c),
                    lambda g, u, v, k: g.has_edge(u, v, k) and g.remove_edge(u, v, k), triples))
    return out


def run_batched(mod, cls, prepare, batched, items, size):
    g = getattr(mod, cls)()
    prepare(g)
    chunks = [items[i:i + size] for i in range(0, len(items), size)]
    if items and len(items[0]) == 1:  # node operations take the nodes themselves
        chunks = [[it[0] for it in c] for c in chunks]
    gc.disable()
    t = time.perf_counter()
    for c in chunks:
        batched(g, c)
    took = time.perf_counter() - t
    gc.enable()
    return took


def run_single(mod, cls, prepare, single, items):
    g = getattr(mod, cls)()
    prepare(g)
    gc.disable()
    t = time.perf_counter()
    for it in items:
        single(g, *it)
    took = time.perf_counter() - t
    gc.enable()
    return took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nodes", type=int, default=10_000)
    ap.add_argument("--batches", type=int, default=10_000)
    ap.add_argument("--size", type=int, default=10)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--before")
    ap.add_argument("--classes", default=",".join(CLASSES))
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    mods = modules(args.before, qvx)
    head = f"{'class':<13}{'operation':<27}" + "".join(f"{m + ' batches':>16}" for m, _ in mods) + f"{'one by one':>12}"
    print(f"{args.batches} batches of {args.size} over {args.nodes} nodes, best of {args.repeat} (s)")
    print(head)
    for cls in args.classes.split(","):
        for name, prepare, batched, single, items in cases(args.nodes, args.batches, args.size, cls.startswith("Multi")):
            if args.only and args.only not in name:
                continue
            runs = [(m, lambda mod=mod: run_batched(mod, cls, prepare, batched, items, args.size)) for m, mod in mods]
            best = best_of(runs, args.repeat, turn=False,
                           last=[("one by one", lambda: run_single(qvx, cls, prepare, single, items))])
            one = best.pop("one by one")
            print(f"{cls:<13}{name:<27}" + "".join(f"{best[m]:>16.3f}" for m, _ in mods) + f"{one:>12.3f}", flush=True)


if __name__ == "__main__":
    main()
