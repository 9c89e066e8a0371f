"""Set operators of two random graphs (n = m / 10 nodes 0 .. n-1 each, m edges each, seeds 1 and 2)
beside igraph's operators that merge by vertex name (`union` / `intersection` with byname=True, the
names the decimal texts) and, in the last columns, by vertex id; igraph's `difference` goes by id
only (both graphs have the same vertices in the same order, so ids are names). Python totals per call, the graphs in hand, the result handed back; best of `--repeat`.

    py=/root/.cache/quorvex-peers-venv/bin/python
    PYTHONPATH=python $py bench/bench_set_operators.py                        # this tree and igraph
    PYTHONPATH=/path/to/an/older/build $py bench/bench_set_operators.py --no-peers   # another build

With --names str the quorvex nodes (and igraph's names) are the texts "v0", "v1", ... instead.
Also the directed forms (DiGraph operands) and quorvex's symmetric_difference and compose, which
igraph lacks by name."""

import argparse
import os
import random
import time

OPS = ["union", "difference", "intersection", "symmetric_difference", "compose"]


def gnm(n, m, seed):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    out = sorted(seen)
    rng.shuffle(out)
    return out


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        res = fn()
        out = min(out, time.perf_counter() - t0)
        del res
    return out * 1e3


def quorvex_rows(n, lists, repeat, names):
    from quorvex import _qvx

    rows = {}
    for cls in (_qvx.Graph, _qvx.DiGraph):
        gs = []
        for e in lists:
            g = cls()
            if names == "str":
                g.add_nodes_from(f"v{i}" for i in range(n))
                g.add_edges_from((f"v{u}", f"v{v}") for u, v in e)
            else:
                g.add_nodes_from(range(n))
                g.add_edges_from(e)
            gs.append(g)
        for op in OPS:
            fn = getattr(_qvx, op)
            rows[(cls.__name__, op)] = best(lambda: fn(*gs), repeat)
    return rows


def igraph_rows(n, lists, repeat, names):
    try:
        import igraph
    except ImportError:
        return {}, {}
    by_name, by_id = {}, {}
    for directed in (False, True):
        kind = "DiGraph" if directed else "Graph"
        a, b = (igraph.Graph(n=n, edges=e, directed=directed) for e in lists)
        by_id[(kind, "union")] = best(lambda: igraph.union([a, b]), repeat)
        by_id[(kind, "intersection")] = best(lambda: igraph.intersection([a, b]), repeat)
        by_id[(kind, "difference")] = best(lambda: a.difference(b), repeat)
        for g in (a, b):
            g.vs["name"] = [f"v{i}" if names == "str" else str(i) for i in range(n)]
        by_name[(kind, "union")] = best(lambda: igraph.union([a, b], byname=True), repeat)
        by_name[(kind, "intersection")] = best(lambda: igraph.intersection([a, b], byname=True), repeat)
        by_name[(kind, "difference")] = by_id[(kind, "difference")]  # igraph has no by-name form
    return by_name, by_id


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--no-peers", action="store_true")
    ap.add_argument("--names", choices=["int", "str"], default="int", help="quorvex node names: ints or 'v<i>' texts")
    args = ap.parse_args()
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    import quorvex

    print(f"quorvex from {os.path.dirname(quorvex.__file__)}")
    print(f"{'m':>9} {'class':<8} {'operator':<21} {'quorvex ms':>11} {'ig byname':>10} {'ratio':>7}"
          f" {'ig by id':>9} {'ratio':>7}")
    for m in (int(s) for s in args.sizes.split(",")):
        n = m // 10
        lists = [gnm(n, m, seed) for seed in (1, 2)]
        ours = quorvex_rows(n, lists, args.repeat, args.names)
        by_name, by_id = ({}, {}) if args.no_peers else igraph_rows(n, lists, args.repeat, args.names)

        def cell(p, t, w):
            return f"{p:{w}.1f} {t / p:6.2f}x" if p else f"{'':>{w}} {'':>7}"

        for (kind, op), t in ours.items():
            print(f"{m:>9} {kind:<8} {op:<21} {t:11.1f} {cell(by_name.get((kind, op)), t, 10)}"
                  f" {cell(by_id.get((kind, op)), t, 9)}")


if __name__ == "__main__":
    main()
