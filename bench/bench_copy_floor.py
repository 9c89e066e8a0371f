"""What G.copy() of a weighted Graph costs once every edge has a live dict (after a data pass), taken
apart: the copy of the untouched graph (the store and the display objects), the sync that checks every
live dict against its stored map, and making one new dict per live dict, against the interpreter's own
dict.copy() over the same dicts and the dict-of-dicts copy a pure Python graph makes. Also
G.edges(data='weight') against making a list of 10^6 new 3-tuples of objects already at hand.

    PYTHONPATH=python python bench/bench_copy_floor.py [m]
"""

import gc
import sys
import time

from harness import random_pairs, best_time

import quorvex._qvx as q


def best(fn, repeat=5):
    return best_time(fn, repeat, collect=True)


def main(m):
    pairs, n, rnd = random_pairs(m)
    rows = [(u, v, {"weight": rnd.random()}) for u, v in pairs]
    untouched = q.Graph(rows)
    G = q.Graph(rows)
    triples = list(G.edges(data=True))
    dicts = [d for _, _, d in triples]
    us, vs, ws = [t[0] for t in triples], [t[1] for t in triples], [d["weight"] for d in dicts]
    del rows
    gc.collect()
    gc.freeze()
    out = {
        "copy(), untouched": best(untouched.copy),
        "copy(), every edge with a live dict": best(G.copy),
        "  sync of the live dicts alone": best(G._qvx_sync_edge_attrs_to_inner),
        "  copy.copy (store and plain dict copies)": best(lambda: G.__copy__()),
        "  [d.copy() for d in dicts] (interpreter)": best(lambda: [d.copy() for d in dicts]),
        "dict-of-dicts copy (interpreter)": best(lambda: {i: d.copy() for i, d in enumerate(dicts)}),
        "edges(data=True), repeat": best(lambda: [None for _ in G.edges(data=True)]),
        "edges(data='weight')": best(lambda: [None for _ in G.edges(data="weight")]),
        "  list of new 3-tuples of ready objects": best(lambda: [None for _ in list(zip(us, vs, ws))]),
    }
    for k, t in out.items():
        print(f"{k:48s} {t * 1e3:9.1f} ms")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10**6)
