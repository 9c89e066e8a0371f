"""Peak memory and time of dispersion_full_rust on a graph of many nodes and few edges.

Run: PYTHONPATH=python .venv/bin/python bench/bench_dispersion_memory.py [nodes] [edges]
Each measurement runs in a fresh interpreter, so the peak resident size is that of one call (the
graph's own size is printed apart: peak minus the size after building the graph is the call's)."""

import subprocess
import sys

CHILD = r"""
import random, resource, sys, time
from quorvex import _qvx
n, m = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(1)
G = _qvx.Graph()
G.add_nodes_from(range(n))
while G.number_of_edges() < m:
    u, v = rng.randrange(n), rng.randrange(n)
    if u != v:
        G.add_edge(u, v)
built = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t = time.perf_counter()
try:
    out = _qvx.dispersion_full_rust(G, 1.0, 0.0, 0.0)
    status = f"{len(out)} nodes answered"
except MemoryError as e:
    status = f"MemoryError: {e}"
elapsed = time.perf_counter() - t
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"{n:>9} {m:>7} {built / 1024:>10.1f} {peak / 1024:>10.1f} {(peak - built) / 1024:>10.1f} {elapsed:>8.3f}  {status}")
"""


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    m = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000
    print(f"{'nodes':>9} {'edges':>7} {'graph MB':>10} {'peak MB':>10} {'call MB':>10} {'seconds':>8}")
    for size in sorted({min(n, 100_000), n}):
        subprocess.run([sys.executable, "-c", CHILD, str(size), str(m)], check=True)


if __name__ == "__main__":
    main()
