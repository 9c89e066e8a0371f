"""Building each class from a list of int pairs whose nodes first appear in random order (so node k is
rarely the k-th node made), an earlier build's module and this one alternated call by call in one
process, with rustworkx (its default multigraph, add_nodes_from(range(n)) + add_edges_from_no_data, as
graph_model times it) in the same loop. Dense
ints (0 ... n-1), sparse ones (the same times 10^9 + 7) and dense ones with a tenth of the pairs
repeated (--kinds parallel: parallel edges for the multigraphs), or dense ones renumbered by first
appearance (--kinds ordered: node k is the k-th node made); the constructor and add_edges_from on an
empty graph. Times are wall ms, best of --repeat (the call order flips every round); ratios are to
rustworkx in the same run.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_int_pair_builds_alternated.py \
        [--sizes 100000,1000000] [--nodes N] [--repeat 7] [--before /tmp/before/python]
        [--classes Graph,DiGraph,MultiGraph,MultiDiGraph] [--forms ctor,aef] [--kinds dense,sparse,parallel,ordered]

--nodes fixes the node count (default m/10); graph_model's case "a" is --nodes 100000 --sizes 1000000.
"""

import argparse
import gc
import os
import random

import quorvex._qvx as current
from alternate import best_of, cells, modules, peer_module, ratio, wall_s


def pairs_of(n, m, scale, seed=1, parallel=0.0):
    """m pairs, distinct unless `parallel` > 0: then that share of them repeats an earlier pair."""
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        if out and rnd.random() < parallel:
            out.append(out[rnd.randrange(len(out))])
            continue
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append((u * scale, v * scale))
    return out


def in_first_appearance_order(pairs):
    """The same pairs with each node renumbered by its first appearance."""
    number = {}
    return [tuple(number.setdefault(x, len(number)) for x in p) for p in pairs]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--nodes", type=int, default=0)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--forms", default="ctor,aef")
    ap.add_argument("--kinds", default="dense,sparse")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    print(f"# load {os.getloadavg()}", flush=True)
    for m in (int(x) for x in args.sizes.split(",")):
        n = args.nodes or max(10, m // 10)
        for kind in args.kinds.split(","):
            pairs = pairs_of(n, m, 10**9 + 7 if kind == "sparse" else 1, parallel=0.1 if kind == "parallel" else 0.0)
            if kind == "ordered":
                pairs = in_first_appearance_order(pairs)
            for cls in args.classes.split(","):
                for form in args.forms.split(","):
                    calls = []
                    for name, mod in mods:
                        C = getattr(mod, cls)
                        if form == "ctor":
                            calls.append((name, lambda C=C: C(pairs)))
                        else:
                            calls.append((name, lambda C=C: C().add_edges_from(pairs) or None))
                    if rx is not None and kind != "sparse":  # its nodes are indices 0 ... n-1
                        R = rx.PyDiGraph if "Di" in cls else rx.PyGraph

                        def peer(R=R):
                            g = R()
                            g.add_nodes_from(range(n))
                            g.add_edges_from_no_data(pairs)
                            return g

                        calls.append(("rustworkx", peer))
                    gc.collect()
                    # Each call frees what the one before it built: the order flips every round,
                    # so that no module always follows the same one.
                    best = best_of(calls, args.repeat, wall_s)
                    row = cells(best, lambda name, t, ref: f"{name} {t * 1e3:8.1f} ms{ratio(t, ref)}")
                    print(f"{cls:>12} {form:<4} {kind:<6} m={m:<8} n={n:<7} " + "  ".join(row), flush=True)


if __name__ == "__main__":
    main()
