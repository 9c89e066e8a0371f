"""MultiDiGraph.add_edges_from in batches of ten int pairs against rustworkx's PyDiGraph (a multigraph
by default) taking the same batches with add_edges_from_no_data onto its n nodes made first; with
--before, an earlier module in the same loop, the order flipping every round. Best of --repeat, wall s.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_small_batches_peer.py \
        [--edges 100000,1000000] [--nodes 10000] [--before /tmp/before/python]
"""

import argparse
import gc
import random
import time

import quorvex._qvx as current
from harness import load_module


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--edges", default="100000,1000000")
    ap.add_argument("--nodes", type=int, default=10_000)
    ap.add_argument("--size", type=int, default=10)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--before")
    ap.add_argument("--classes", default="Graph,MultiGraph,MultiDiGraph")
    a = ap.parse_args()
    import rustworkx as rx

    mods = [("after", current)]
    if a.before:
        mods.insert(0, ("before", load_module(a.before, "before_quorvex._qvx")))
    for m in map(int, a.edges.split(",")):
        rnd = random.Random(1)
        batches = [[(rnd.randrange(a.nodes), rnd.randrange(a.nodes)) for _ in range(a.size)]
                   for _ in range(m // a.size)]

        def peer():
            g = rx.PyDiGraph()
            g.add_nodes_from(range(a.nodes))
            t = time.perf_counter()
            for b in batches:
                g.add_edges_from_no_data(b)
            return time.perf_counter() - t

        for cls in a.classes.split(","):
            def ours(mod):
                g = getattr(mod, cls)()
                t = time.perf_counter()
                for b in batches:
                    g.add_edges_from(b)
                return time.perf_counter() - t

            jobs = [(k, (lambda mod=mod: ours(mod))) for k, mod in mods] + [("rustworkx", peer)]
            best = {k: float("inf") for k, _ in jobs}
            for r in range(a.repeat):
                for k, fn in (jobs if r % 2 == 0 else jobs[::-1]):
                    gc.collect()
                    gc.disable()
                    best[k] = min(best[k], fn())
                    gc.enable()
            peer_t = best["rustworkx"]
            cells = "  ".join(f"{k}={v * 1e3:.0f} ms ({v / peer_t:.2f}x)" for k, v in best.items() if k != "rustworkx")
            print(f"{m} edges, {cls:<13} {cells}  rustworkx={peer_t * 1e3:.0f} ms", flush=True)


if __name__ == "__main__":
    main()
