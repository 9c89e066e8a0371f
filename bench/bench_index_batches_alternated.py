"""The batches by index of the four classes timed for two builds of the module in one process, call
by call alternated (best of N wall time), with rustworkx's add_edges_from beside them.

  PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_index_batches_alternated.py \\
      --before /tmp/before/python [--sizes 100000,1000000] [--repeat 5]

Rows: keyed (u, v, key, dict) items onto int nodes (the grouped placement), the same onto a graph
holding edges (the banded or probing placement), (int, int, str key) items on a fresh graph, the
keyed add_weighted_edges_from (the replay) and (int, int, dict) triples onto the int nodes of a Graph
and a DiGraph (the banded commit)."""
import argparse
import gc
import random
import time

from alternate import best_of, modules


def cases(q, n, m):
    rng = random.Random(7)
    ends = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
    keyed = [(u, v, i % 3, {"w": i % 5}) for i, (u, v) in enumerate(ends)]
    weighted = [(u, v, (i % 7) * 0.5) for i, (u, v) in enumerate(ends)]
    dicts = [(u, v, {"w": i % 5}) for i, (u, v) in enumerate(ends)]
    fresh = []
    for i in range(m // 2):
        fresh.append((i, i + 1, "a"))
        fresh.append((i + 1, (i * 7919) % (i + 1), "b"))

    def onto_nodes(cls, items, method="add_edges_from", edges=False):
        def run():
            G = cls()
            G.add_nodes_from(range(n))
            if edges:
                G.add_edges_from(ends[: m // 2])
            t = time.perf_counter()
            getattr(G, method)(items)
            return time.perf_counter() - t
        return run

    def fresh_keyed(cls):
        def run():
            G = cls()
            t = time.perf_counter()
            G.try_add_fresh_int_prefix_str_keyed_edges_from_batch(fresh)
            return time.perf_counter() - t
        return run

    rows = {}
    for name in ("MultiGraph", "MultiDiGraph"):
        cls = getattr(q, name)
        rows[f"{name} keyed onto nodes"] = onto_nodes(cls, keyed)
        rows[f"{name} keyed onto edges"] = onto_nodes(cls, keyed, edges=True)
        rows[f"{name} fresh str keyed"] = fresh_keyed(cls)
        rows[f"{name} weighted"] = onto_nodes(cls, weighted, "add_weighted_edges_from")
    for name in ("Graph", "DiGraph"):
        rows[f"{name} dict triples"] = onto_nodes(getattr(q, name), dicts)
    return rows


def peer_rows(n, m):
    import rustworkx as rx

    rng = random.Random(7)
    ends = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
    weighted = [(u, v, {"w": i % 5}) for i, (u, v) in enumerate(ends)]

    def run(directed):
        def go():
            G = rx.PyDiGraph() if directed else rx.PyGraph()
            G.add_nodes_from(range(n))
            t = time.perf_counter()
            G.add_edges_from(weighted)
            return time.perf_counter() - t
        return go

    return {"rustworkx PyGraph add_edges_from": run(False), "rustworkx PyDiGraph add_edges_from": run(True)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    from quorvex import _qvx as after
    (_, before), _ = modules(args.before, after)
    for m in map(int, args.sizes.split(",")):
        n = max(10, m // 5)
        a, b = cases(after, n, m), cases(before, n, m)
        try:
            peers = peer_rows(n, m)
        except ImportError:
            peers = {}
        peer_best = {}
        for name, fn in peers.items():
            gc.collect()
            peer_best[name] = min(fn() for _ in range(args.repeat))
        print(f"m = {m} edges, n = {n} nodes (ms, best of {args.repeat}, alternated)")
        for name, pb in peer_best.items():
            print(f"  {name:44s} {pb * 1e3:9.1f}")
        for name in a:
            best = best_of([("before", b[name]), ("after", a[name])], args.repeat, lambda fn: (gc.collect(), fn())[1],
                           turn=False)
            best_b, best_a = best["before"], best["after"]
            peer = peer_best.get("rustworkx PyDiGraph add_edges_from" if "Di" in name else "rustworkx PyGraph add_edges_from")
            ratio = f"  peer x{best_b / peer:5.2f} -> x{best_a / peer:5.2f}" if peer else ""
            print(f"  {name:44s} {best_b * 1e3:9.1f} -> {best_a * 1e3:9.1f}  ({best_a / best_b:5.3f}){ratio}")


if __name__ == "__main__":
    main()
