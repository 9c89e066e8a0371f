"""Isomorphism on two 10^5-node paths, on relabelled copies of a random 3-regular graph of 10^3 nodes
and of a 30 x 30 grid, and the pre-check on 10^6 edges: time (best of a few) and the peak memory of a
child process per library and case, with the peers' results handed to Python, each case as the ratio
to the fastest peer.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_isomorphism.py          # with the peers
    .venv/bin/python bench/bench_isomorphism.py               # quorvex alone

The cases apart: copies inserted in shuffled node order, where a search that takes nodes by degree or
index meets a wrong early image only far down. bench_isomorphism_search.py has the wider table
(random, regular, directed and multigraph pairs up to 10^5 nodes); the kernel times without Python
are bench_isomorphism.cpp's."""

import json
import os
import random
import resource
import subprocess
import sys
import time
from harness import best_ms

REPEAT = 3


def path(n):
    return n, [(i, i + 1) for i in range(n - 1)]


def regular3(n, seed=1):
    rng = random.Random(seed)
    while True:  # the pairing model, redrawn until simple
        stubs = [v for v in range(n) for _ in range(3)]
        rng.shuffle(stubs)
        pairs = {(min(a, b), max(a, b)) for a, b in zip(stubs[::2], stubs[1::2])}
        if len(pairs) == 3 * n // 2 and all(a != b for a, b in pairs):
            return n, sorted(pairs)


def grid(k):
    idx = lambda i, j: i * k + j
    edges = [(idx(i, j), idx(i + 1, j)) for i in range(k - 1) for j in range(k)]
    edges += [(idx(i, j), idx(i, j + 1)) for i in range(k) for j in range(k - 1)]
    return k * k, edges


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return n, sorted(seen)


def relabelled(shape, order, seed=2):
    """The copy: node v renamed perm[v] (perm reversed or shuffled) and the names inserted either in
    the original's node order ("same": a relabelled copy) or by name ("reversed", "shuffled")."""
    n, edges = shape
    rng = random.Random(seed)
    perm = list(range(n))
    if order == "reversed":
        perm.reverse()
    else:
        rng.shuffle(perm)
    inserted = [perm[v] for v in range(n)] if order == "same" else list(range(n))
    return [(perm[u], perm[v]) for u, v in edges], inserted


CASES = {
    "paths 1e5 (copy in reversed node order)": (lambda: path(100_000), "reversed", ["iso", "vf2pp"]),
    "3-regular 1e3 (relabelled copy)": (lambda: regular3(1000), "same", ["iso", "vf2pp"]),
    "grid 30x30 (relabelled copy)": (lambda: grid(30), "same", ["iso", "vf2pp"]),
    "gnm 1e6 edges (copy in shuffled node order)": (lambda: gnm(100_000, 1_000_000), "shuffled", ["could"]),
    # Apart: the copy's node order shuffled against the structure.
    "apart: 3-regular 1e3 (shuffled node order)": (lambda: regular3(1000), "shuffled", ["iso", "vf2pp"]),
    "apart: grid 30x30 (shuffled node order)": (lambda: grid(30), "shuffled", ["iso", "vf2pp"]),
    "apart: paths 1e4 (shuffled node order)": (lambda: path(10_000), "shuffled", ["iso", "vf2pp"]),
}
TIMEOUT = 20


def best(fn):
    return best_ms(fn, REPEAT)


def run_case(lib, case, op):
    shape = CASES[case][0]()
    n, edges = shape
    edges2, inserted = relabelled(shape, CASES[case][1])
    at = {name: k for k, name in enumerate(inserted)}  # the peers number nodes by insertion
    edges2_at = [(at[u], at[v]) for u, v in edges2]
    if lib == "quorvex":
        from quorvex import _qvx
        g1 = _qvx.Graph()
        g1.add_nodes_from(range(n))
        g1.add_edges_from(edges)
        g2 = _qvx.Graph()
        g2.add_nodes_from(inserted)
        g2.add_edges_from(edges2)
        fns = {"iso": lambda: _qvx.is_isomorphic(g1, g2), "vf2pp": lambda: _qvx.vf2pp_isomorphism_rust(g1, g2),
               "could": lambda: _qvx.could_be_isomorphic(g1, g2)}
    elif lib == "igraph":
        import igraph
        g1 = igraph.Graph(n=n, edges=edges)
        g2 = igraph.Graph(n=n, edges=edges2_at)
        fns = {"iso": lambda: g1.isomorphic(g2),
               "vf2pp": lambda: dict(enumerate(g1.get_isomorphisms_vf2(g2)[0]))}
    elif lib == "rustworkx":
        import rustworkx as rx
        g1 = rx.PyGraph()
        g1.add_nodes_from(range(n))
        g1.add_edges_from_no_data(edges)
        g2 = rx.PyGraph()
        g2.add_nodes_from(range(n))
        g2.add_edges_from_no_data(edges2_at)
        fns = {"iso": lambda: rx.is_isomorphic(g1, g2),
               "vf2pp": lambda: dict(next(iter(rx.vf2_mapping(g1, g2))))}
    else:
        raise SystemExit(f"unknown library {lib}")
    if op not in fns:
        return None
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    ms = best(fns[op])
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base
    return {"ms": ms, "peak_mib": peak / 1024}


def main():
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    names = {"iso": "is_isomorphic", "vf2pp": "vf2pp_isomorphism_rust", "could": "could_be_isomorphic"}
    for case, (_, _, ops) in CASES.items():
        print(f"\n{case}")
        for op in ops:
            rows = {}
            for lib in ("quorvex", "igraph", "rustworkx"):
                try:
                    res = subprocess.run([sys.executable, __file__, "--child", lib, case, op], capture_output=True,
                                         text=True, env=os.environ, timeout=TIMEOUT * REPEAT)
                except subprocess.TimeoutExpired:
                    print(f"  {lib:<10} {names[op]:<24} over {TIMEOUT * REPEAT} s for {REPEAT} runs")
                    continue
                if res.returncode == 0 and res.stdout.strip() not in ("", "null"):
                    rows[lib] = json.loads(res.stdout)
            peers = [r["ms"] for lib, r in rows.items() if lib != "quorvex"]
            fastest = min(peers, default=None)
            for lib, r in rows.items():
                ratio = f"{r['ms'] / fastest:7.2f}x fastest peer" if fastest else "(no peer)"
                print(f"  {lib:<10} {names[op]:<24} {r['ms']:10.2f} ms  peak +{r['peak_mib']:7.1f} MiB  {ratio}")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        print(json.dumps(run_case(sys.argv[2], sys.argv[3], sys.argv[4])))
    else:
        main()
