"""compose(G1, G2) of two Graphs on n long names that share a start of --shared bytes and differ from
one another in each of the --varying bytes after it (a letter per node repeated): a build whose
orientation keys read past the columns they take pays the varying run times the shared start. An
earlier build's module (or several) and this one alternated call by call in one process; best wall
ms of --repeat. No peer composes graphs keyed by names, so none is timed.

    PYTHONPATH=python .venv/bin/python bench/bench_wide_keys_long_names_alternated.py \
        [--before /tmp/before/python[,/tmp/other/python]] [--shared 70000] [--varying 100000] [--repeat 3]
"""

import argparse
import gc
import random

import quorvex._qvx as current
from alternate import best_of, cells, modules
from harness import wall_and_cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", default=None)
    ap.add_argument("--shared", type=int, default=70000)
    ap.add_argument("--varying", type=int, default=100000)
    ap.add_argument("--nodes", type=int, default=200)
    ap.add_argument("--edges", type=int, default=18000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    before = args.before.split(",") if args.before else None
    mods = modules(before, current)
    n = args.nodes
    start = "x" * args.shared
    names = [start + chr(ord("a") + i % 26) * args.varying + f"{i:04d}" for i in range(n)]
    rnd = random.Random(3)
    pairs = set()
    while len(pairs) < args.edges:
        a, b = rnd.sample(range(n), 2)
        pairs.add((min(a, b), max(a, b)))
    pairs = sorted(pairs)
    cut = len(pairs) // 2
    runs = []
    for name, mod in mods:
        G1, G2 = mod.Graph(), mod.Graph()
        G1.add_nodes_from(names)
        G2.add_nodes_from(names)
        G1.add_edges_from((names[a], names[b]) for a, b in pairs[: cut + cut // 4])
        G2.add_edges_from((names[a], names[b]) for a, b in pairs[cut - cut // 4:])
        runs.append((name, lambda mod=mod, G1=G1, G2=G2: wall_and_cpu(lambda: mod.compose(G1, G2), collect=True)[0]))
    best = best_of(runs, args.repeat)
    print(f"compose, {n} names of {args.shared} + {args.varying} bytes, {len(pairs)} edges: "
          + "; ".join(cells(best, lambda name, t, ref: f"{name} {t * 1e3:.1f} ms")))
    gc.collect()


if __name__ == "__main__":
    main()
