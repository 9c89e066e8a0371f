"""The ledger copy that conversions and copies make beside their edges: a 10-edge graph of each class
whose ledger holds about --records records (so the copy of its records is most of the call), copied
by copy(), to_directed() / to_undirected() and reverse() where the class has it. The records are the
program's own (its edges added again and again: fixed texts, as a graph built in this process holds),
or with --restored the same count read back from a pickled policy (texts the records own). An
earlier build's module and this one alternated call by call in one process; wall ms and minor faults
of the best of --repeat, each call from a trimmed heap (harness.heap_timed fresh).

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_ledger_copies_alternated.py \
        --before /tmp/qvx162-before [--records 4000,8000] [--repeat 15] [--kept-every 0]

--kept-every k (with --restored) makes every k-th record a full_validate one (kept by retention).
"""

import argparse
import gc
import json
import os

import quorvex._qvx as current
from alternate import best_of, modules
from harness import heap_timed

CALLS = {
    "Graph": ["copy", "to_directed"],
    "DiGraph": ["copy", "to_undirected", "reverse"],
    "MultiGraph": ["copy", "to_directed"],
    "MultiDiGraph": ["copy", "to_undirected", "reverse"],
}


def with_ledger(mod, cls, records, kept_every, restored):
    G = getattr(mod, cls)()
    G.add_edges_from([(i, i + 1) for i in range(10)])
    if not restored:
        for i in range(records - 10):
            if cls.startswith("Multi"):
                G.add_edge(i % 10, i % 10 + 1, key=0)
            else:
                G.add_edge(i % 10, i % 10 + 1)
        return G
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    base = policy["decision_log"]["records"]
    out = []
    for i in range(records):
        r = dict(base[i % len(base)])
        if kept_every and i % kept_every == 0:
            r["action"] = "full_validate"
        out.append(r)
    policy["decision_log"]["records"] = out
    state["runtime_policy"] = json.dumps(policy)
    H = getattr(mod, cls)()
    H.__setstate__(state)
    return H


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--records", default="4000,8000")
    ap.add_argument("--repeat", type=int, default=15)
    ap.add_argument("--kept-every", type=int, default=0)
    ap.add_argument("--restored", action="store_true")
    args = ap.parse_args()
    mods = modules(args.before, current)
    print(f"# load {os.getloadavg()}; wall ms [minor faults], best of {args.repeat}", flush=True)
    for records in (int(x) for x in args.records.split(",")):
        for cls, calls in CALLS.items():
            sources = [(label, with_ledger(mod, cls, records, args.kept_every, args.restored)) for label, mod in mods]
            for call in calls:
                runs = [(label, getattr(G, call)) for label, G in sources]
                gc.collect()
                gc.freeze()
                best = best_of(runs, args.repeat, lambda fn: heap_timed(fn, "fresh"), by_first=True)
                gc.unfreeze()
                print(f"{records} records {cls}.{call}: " +
                      "; ".join(f"{label} {r[0] * 1e3:.3f} ms [{r[2]}]" for label, r in best.items()), flush=True)


if __name__ == "__main__":
    main()
