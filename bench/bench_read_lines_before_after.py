"""read_edgelist / read_adjlist of integer pairs, of named weighted lines and of long names (past the
token table's short word) as the edge count grows
(about m / 10 nodes), a former module and this one alternated call by call in one process, beside
rustworkx's read_edge_list on the integer file in the same rounds. Prints best wall times, ns per edge
and the ratio to rustworkx.

    py=/root/.cache/quorvex-peers-venv/bin/python
    BEFORE=/tmp/former-python-tree PYTHONPATH=python:bench $py bench/bench_read_lines_before_after.py 100000 1000000 4000000
"""

import os
import random
import sys
import tempfile
import time

from harness import load_module
from quorvex import _qvx as after


def write_files(d, m):
    n = max(2, m // 10)
    rng = random.Random(1)
    ints = os.path.join(d, f"ints_{m}.txt")
    named = os.path.join(d, f"named_{m}.txt")
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
    with open(ints, "w") as f:
        f.write("".join(f"{a} {b}\n" for a, b in pairs))
    with open(named, "w") as f:
        f.write("".join(f"node{a} node{b} weight={(a * 7 + b) % 100 / 10}\n" for a, b in pairs))
    long = os.path.join(d, f"long_{m}.txt")
    with open(long, "w") as f:
        f.write("".join(f"some_node_name_{a} some_node_name_{b}\n" for a, b in pairs))
    return ints, named, long


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [100_000, 1_000_000, 4_000_000]
    before = load_module(os.environ["BEFORE"]) if os.environ.get("BEFORE") else None
    import rustworkx as rx

    mods = {"after": after} if before is None else {"before": before, "after": after}
    print(f"load {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        for m in sizes:
            ints, named, long = write_files(d, m)
            rounds = 15 if m <= 40_000 else 3 if m <= 1_000_000 else 2
            cases = {
                "read_edgelist ints": lambda q: q.read_edgelist(ints),
                "read_adjlist ints": lambda q: q.read_adjlist(ints),
                "read_edgelist named weighted": lambda q: q.read_edgelist(named),
                "read_edgelist long names": lambda q: q.read_edgelist(long),
                "read_adjlist long names": lambda q: q.read_adjlist(long),
            }
            best = {}
            peer = float("inf")
            for r in range(rounds):
                for name, fn in cases.items():
                    order = list(mods) if r % 2 == 0 else list(mods)[::-1]
                    for k in order:
                        t = time.perf_counter()
                        g = fn(mods[k])
                        best[(name, k)] = min(best.get((name, k), float("inf")), time.perf_counter() - t)
                        del g
                t = time.perf_counter()
                g = rx.PyGraph.read_edge_list(ints)
                peer = min(peer, time.perf_counter() - t)
                del g
            print(f"m={m:>8} rustworkx read_edge_list {peer * 1e9 / m:7.0f} ns/edge", flush=True)
            for name in cases:
                line = f"m={m:>8} {name:30s}"
                for k in mods:
                    t = best[(name, k)]
                    line += f"  {k} {t * 1e9 / m:6.0f} ns/edge ({t / peer:4.2f}x)"
                print(line, flush=True)


if __name__ == "__main__":
    main()
