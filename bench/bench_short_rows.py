"""Sparse graphs, whose rows hold a few entries each: a random tree and a ring lattice of degree 4,
built from int pairs and by an add_edge loop, for Graph and DiGraph; best-of-N milliseconds and the
resident bytes per edge the build adds (each measured in a fresh child process).

Run with PYTHONPATH pointing at the module to measure."""
import argparse
import json
import os
import random
import subprocess
import sys
import time


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def shapes(n):
    rng = random.Random(3)
    tree = [(rng.randrange(i), i) for i in range(1, n)]
    ring = [(i, (i + d) % n) for i in range(n) for d in (1, 2)]
    return {"tree": tree, "ring4": ring}


def child(cls_name, shape, n):
    import quorvex as q

    pairs = shapes(n)[shape]
    cls = getattr(q, cls_name)
    before = rss_bytes()
    G = cls(pairs)
    print(json.dumps((rss_bytes() - before) / len(pairs)))
    del G


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", type=int, default=300_000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--child", nargs=2)
    a = ap.parse_args()
    if a.child:
        child(a.child[0], a.child[1], a.n)
        return
    import quorvex as q

    for shape, pairs in shapes(a.n).items():
        for cls in (q.Graph, q.DiGraph):
            best_ctor = best_loop = float("inf")
            for _ in range(a.repeat):
                t0 = time.perf_counter()
                cls(pairs)
                t1 = time.perf_counter()
                G = cls()
                G.add_nodes_from(range(a.n))
                ae = G.add_edge
                t2 = time.perf_counter()
                for u, v in pairs:
                    ae(u, v)
                t3 = time.perf_counter()
                best_ctor, best_loop = min(best_ctor, t1 - t0), min(best_loop, t3 - t2)
            out = subprocess.run([sys.executable, __file__, "-n", str(a.n), "--child", cls.__name__, shape],
                                 capture_output=True, text=True, check=True)
            print(f"{shape:6s} {cls.__name__:8s} ctor {best_ctor*1e3:7.1f} ms  add_edge loop {best_loop*1e3:7.1f} ms"
                  f"  RSS {float(out.stdout):6.1f} B/edge  ({len(pairs)} edges)")


if __name__ == "__main__":
    main()
