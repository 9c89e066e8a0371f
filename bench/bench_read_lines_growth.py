"""read_edgelist and read_adjlist of integer pairs as the edge count grows (m = 10^5, 10^6, 4 10^6,
about m / 10 nodes), beside rustworkx's read_edge_list on the same file, in one process and one run.
Prints each reader's best time, microseconds per edge and its ratio to rustworkx; a ratio flat in m is
the goal.

    py=/root/.cache/quorvex-peers-venv/bin/python
    PYTHONPATH=python $py bench/bench_read_lines_growth.py                   # 10^5, 10^6, 4 10^6
    PYTHONPATH=python $py bench/bench_read_lines_growth.py 100000 1000000    # chosen sizes
"""

import os
import random
import sys
import tempfile
import time


def best(fn, repeat):
    t = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - start)
    return t


def write_pairs(path, m):
    n = max(2, m // 10)
    rng = random.Random(1)
    with open(path, "w") as f:
        f.write("".join(f"{rng.randrange(n)} {rng.randrange(n)}\n" for _ in range(m)))


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [100_000, 1_000_000, 4_000_000]
    from quorvex import _qvx as q

    try:
        import rustworkx as rx
    except ImportError:
        rx = None
    print(f"quorvex from {os.path.dirname(q.__file__)}; load {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        for m in sizes:
            path = os.path.join(d, f"ints_{m}.txt")
            write_pairs(path, m)
            repeat = 3 if m <= 1_000_000 else 2
            cases = {
                "read_edgelist": lambda: q.read_edgelist(path),
                "read_adjlist": lambda: q.read_adjlist(path),
            }
            if rx is not None:
                cases["rustworkx read_edge_list"] = lambda: rx.PyGraph.read_edge_list(path)
            times = {k: best(f, repeat) for k, f in cases.items()}
            peer = times.get("rustworkx read_edge_list")
            for k, t in times.items():
                line = f"m={m:>8} {k:26s} {t * 1e3:9.1f} ms {t / m * 1e6:6.3f} us/edge"
                if peer and not k.startswith("rustworkx"):
                    line += f"  {t / peer:5.2f}x rustworkx"
                print(line, flush=True)


if __name__ == "__main__":
    main()
