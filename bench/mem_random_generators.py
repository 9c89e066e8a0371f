"""Memory of the random generators' graphs: heap bytes in use (mallinfo2) and RSS growth right after
the build, and the peak RSS growth during it (the drawn lists and fill buffers the build frees), in a
fresh process per case. Run once with each module to compare:

    PYTHONPATH=python .venv/bin/python bench/mem_random_generators.py
    PYTHONPATH=<other build> .venv/bin/python bench/mem_random_generators.py
"""
import argparse
import gc
import json
import resource
import subprocess
import sys

from mem_fixed_builders import heap_in_use, rss

CASES = {
    "gnm_random_graph(20000, 100000)": "q.gnm_random_graph(20000, 100000, 1)",
    "fast_gnp_random_graph(10^4, 0.01)": "q.fast_gnp_random_graph(10**4, 0.01, 1)",
    "fast_gnp_random_graph(10^5, 0.001)": "q.fast_gnp_random_graph(10**5, 0.001, 1)",
    "barabasi_albert_graph(10^5, 3)": "q.barabasi_albert_graph(10**5, 3, 1)",
    "barabasi_albert_graph(1.6x10^6, 3)": "q.barabasi_albert_graph(16 * 10**5, 3, 1)",
}


def child(expr):
    import quorvex._qvx as q
    gc.collect()
    h0, r0 = heap_in_use(), rss()
    p0 = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    g = eval(expr)
    gc.collect()
    h1, r1 = heap_in_use(), rss()
    p1 = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert g.number_of_edges() > 0
    print(json.dumps({"heap": h1 - h0, "rss": r1 - r0, "peak": (p1 - p0) * 1024}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--child")
    a = ap.parse_args()
    if a.child:
        child(CASES[a.child])
        return
    print(f"{'case':38s} {'heap MB':>8s} {'RSS MB':>8s} {'peak RSS growth MB':>19s}")
    for name in CASES:
        out = subprocess.run([sys.executable, __file__, "--child", name], capture_output=True, text=True, check=True)
        d = json.loads(out.stdout)
        mb = lambda x: x / 2**20
        print(f"{name:38s} {mb(d['heap']):8.1f} {mb(d['rss']):8.1f} {mb(d['peak']):19.1f}")


if __name__ == "__main__":
    main()
