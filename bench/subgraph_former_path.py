"""G.subgraph(nodes) of this build against an earlier build's, on the random graphs and subsets of
tests/python/test_subgraph_differential.py (300 seeds, four classes), the same calls made in both
modules: everything a user reads (picture), the full records (clock aside), the counters, whether
values are shared with the parent, and the stored maps after a sync.

    PYTHONPATH=python .venv/bin/python bench/subgraph_former_path.py --before /tmp/qvx150-before/python
"""

import argparse
import os
import random
import sys

import quorvex._qvx as current
from harness import load_module

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "python"))
import test_subgraph_differential as t  # noqa: E402


def run(mod, cls_name, seed):
    t._qvx = mod
    cls = getattr(mod, cls_name)
    rnd = random.Random(seed)
    G, names = t.random_graph(cls, rnd)
    kept, arg = t.given(rnd, G, names)
    S = G.subgraph(arg)
    shared = [d.get("x") is G.nodes[n].get("x") for n, d in S.nodes(data=True) if "x" in d]
    out = (t.picture(S), t.records(S), (S.nodes_seq, S.edges_seq), shared)
    S._qvx_sync_edge_attrs_to_inner()
    return out + (t.picture(S), t.records(G))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--seeds", type=int, default=300)
    a = ap.parse_args()
    before = load_module(a.before, "b0_quorvex._qvx")
    bad = 0
    for cls_name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
        for seed in range(a.seeds):
            if run(current, cls_name, seed) != run(before, cls_name, seed):
                bad += 1
                print(f"differs: {cls_name} seed {seed}")
    print(f"{4 * a.seeds - bad} passed, {bad} failed")


if __name__ == "__main__":
    main()
