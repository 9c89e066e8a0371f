"""MultiGraph.to_directed()'s cost beside its edges: the copy of the source's ledger and the ring its
records fill. An earlier build's module and this one alternated call by call in one process, on
(a) a 10-edge graph whose ledger holds `--records` records (every one of them copied: the run is
short), and (b) random graphs of m edges over m/10 nodes, bare or weighted, whose runs take the ring
past its capacity (the source's records then dropped). Wall ms and minor faults of the best of
--repeat, each call from a trimmed heap (harness.heap_timed fresh).

    PYTHONPATH=python .venv/bin/python bench/bench_multigraph_to_directed_ledger.py \
        --before /tmp/qvx159-before [--sizes 1000,10000,100000] [--records 8000] [--repeat 9]
"""

import argparse
import gc
import json
import os
import random

import quorvex._qvx as current
from alternate import best_of, modules
from harness import heap_timed


def with_ledger(mod, records):
    M = mod.MultiGraph()
    M.add_edges_from([(i, i + 1) for i in range(10)])
    state = M.__getstate__()
    policy = json.loads(state["runtime_policy"])
    base = policy["decision_log"]["records"]
    policy["decision_log"]["records"] = [dict(base[i % len(base)]) for i in range(records)]
    state["runtime_policy"] = json.dumps(policy)
    H = mod.MultiGraph()
    H.__setstate__(state)
    return H


def random_multigraph(mod, m, weighted):
    n = max(10, m // 10)
    rng = random.Random(1)
    G = mod.MultiGraph()
    G.add_nodes_from(range(n))
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
    G.add_edges_from([(u, v, {"w": rng.random()}) for u, v in edges] if weighted else edges)
    return G


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--sizes", default="1000,10000,100000")
    ap.add_argument("--records", type=int, default=8000)
    ap.add_argument("--repeat", type=int, default=9)
    args = ap.parse_args()
    mods = modules(args.before, current)
    print(f"# load {os.getloadavg()}; wall ms [minor faults], best of {args.repeat}", flush=True)
    cases = [(f"10 edges, {args.records} records", lambda mod: with_ledger(mod, args.records))]
    for m in (int(x) for x in args.sizes.split(",")):
        for weighted in (False, True):
            cases.append((f"m={m} {'weighted' if weighted else 'bare'}",
                          lambda mod, m=m, w=weighted: random_multigraph(mod, m, w)))
    for name, make in cases:
        runs = [(label, make(mod).to_directed) for label, mod in mods]
        gc.collect()
        gc.freeze()
        best = best_of(runs, args.repeat, lambda fn: heap_timed(fn, "fresh"), by_first=True)
        gc.unfreeze()
        print(f"{name}: " + "; ".join(f"{label} {r[0] * 1e3:.2f} ms [{r[2]}]" for label, r in best.items()), flush=True)


if __name__ == "__main__":
    main()
