"""Edge batches that carry data, with rustworkx in the same process: n nodes added first, then m
random int pairs (repeats and self-loops as they come) given as (u, v, {"weight": x}) to
add_edges_from, as (u, v, x) to add_weighted_edges_from, and as pairs with weight= (the keyword
form), on each class; rustworkx PyGraph / PyDiGraph (default, multigraph) .add_edges_from of the (u, v, x) triples.
Times are thread CPU ms (and wall ms), best of --repeat. With --before DIR (a copy of an earlier
python/ tree) that build's module runs call by call alternating with this one.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_data_edge_batches.py \
        [--sizes 100000,1000000] [--repeat 3] [--before /tmp/h141h-before/python]
"""

import argparse
import random

import quorvex._qvx as current
from harness import load_module, wall_and_cpu


def timed(fn):
    wall, cpu = wall_and_cpu(fn, collect=True)
    return cpu, wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--before")
    args = ap.parse_args()
    mods = [("after", current)]
    if args.before:
        mods.insert(0, ("before", load_module(args.before, "before_quorvex._qvx")))
    try:
        import rustworkx as rx
    except ImportError:
        rx = None
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        rnd = random.Random(1)
        pairs = [(rnd.randrange(n), rnd.randrange(n)) for _ in range(m)]
        weights = [rnd.random() for _ in range(m)]
        dicts = [(u, v, {"weight": x}) for (u, v), x in zip(pairs, weights)]
        triples = [(u, v, x) for (u, v), x in zip(pairs, weights)]
        forms = {
            "add_edges_from(dicts)": lambda G: G.add_edges_from(dicts),
            "add_weighted_edges_from": lambda G: G.add_weighted_edges_from(triples),
            "add_weighted_edges_from(weight=)": lambda G: G.add_weighted_edges_from(triples, weight="cost"),
            "add_edges_from(pairs, weight=)": lambda G: G.add_edges_from(pairs, weight=1.5),
        }
        peer = {}
        if rx is not None:
            for cls in ("PyGraph", "PyDiGraph"):
                best = None
                for _ in range(args.repeat):
                    R = getattr(rx, cls)()
                    R.add_nodes_from(range(n))
                    r = timed(lambda: R.add_edges_from(triples))
                    best = r if best is None else (min(best[0], r[0]), min(best[1], r[1]))
                peer[cls] = best
                print(f"m={m} rustworkx {cls}.add_edges_from(triples): cpu {best[0]*1e3:.0f} ms, wall {best[1]*1e3:.0f} ms")
        for cls in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
            ref = peer.get("PyDiGraph" if "Di" in cls else "PyGraph")
            for label, fn in forms.items():
                best = {name: None for name, _ in mods}
                for _ in range(args.repeat):
                    for name, mod in mods:  # alternated call by call
                        G = getattr(mod, cls)()
                        G.add_nodes_from(range(n))
                        r = timed(lambda: fn(G))
                        del G
                        b = best[name]
                        best[name] = r if b is None else (min(b[0], r[0]), min(b[1], r[1]))
                cells = []
                for name, _ in mods:
                    cpu, wall = best[name]
                    ratio = f" ({cpu / ref[0]:.2f}x rx cpu)" if ref else ""
                    cells.append(f"{name} cpu {cpu*1e3:.0f} wall {wall*1e3:.0f}{ratio}")
                print(f"m={m} {cls}.{label}: " + "; ".join(cells), flush=True)


if __name__ == "__main__":
    main()
