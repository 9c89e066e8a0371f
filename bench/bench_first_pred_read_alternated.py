"""The first predecessor read of a fresh MultiDiGraph (absorbed from a DiGraph, or a copy of a
MultiDiGraph with parallel arcs, or of one whose arcs all hold key 0) and of a fresh DiGraph copy,
which makes the predecessor rows the build left to be made: an earlier build's module and this one
alternated call by call in one process, caches cold before each build. Times are wall ms, best of
the repeats: the build, then the first read.

    PYTHONPATH=python .venv/bin/python bench/bench_first_pred_read_alternated.py SIZES [REPEAT] [bare|w] \
        [in_degree|predecessors|in_degree_all]
(the earlier module from /tmp/qvx154-before/python, or QVX_BEFORE)
"""
import gc
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quorvex._qvx as cur
from alternate import best_of, modules
from harness import cold_caches
mods = modules(os.environ.get("QVX_BEFORE", "/tmp/qvx154-before/python"), cur)
reps = int(sys.argv[2]) if len(sys.argv) > 2 else 9
weighted = "w" in sys.argv[3:]
reader = (sys.argv[4] if len(sys.argv) > 4 else "in_degree")
READ = {"in_degree": lambda t: t.in_degree(5), "predecessors": lambda t: list(t.predecessors(5)), "in_degree_all": lambda t: t.in_degree()}[reader]
print("# first read:", reader)
for m in [int(x) for x in sys.argv[1].split(",")]:
    n = m // 10
    rnd = random.Random(1)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k); edges.append((u, v, rnd.random()))
    src = {}
    for name, mod in mods:
        G = mod.DiGraph(); G.add_nodes_from(range(n))
        M = mod.MultiDiGraph(); M.add_nodes_from(range(n))
        if weighted:
            G.add_edges_from((u, v, {"w": w}) for u, v, w in edges); M.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
        else:
            G.add_edges_from((u, v) for u, v, _ in edges); M.add_edges_from((u, v) for u, v, _ in edges)
        # parallel arcs too (run keys)
        M.add_edges_from((u, v) for u, v, _ in edges[: m // 4])
        M.in_degree(1)
        M0 = mod.MultiDiGraph(); M0.add_nodes_from(range(n)); M0.add_edges_from((u, v) for u, v, _ in edges); M0.in_degree(1)
        src[name] = (G, M, M0)
    gc.collect(); gc.freeze()
    jobs = {
        "absorb": lambda mod, G, M: (lambda t: (t._qvx_absorb_digraph_keyed(G), t))(mod.MultiDiGraph())[1],
        "mdg.copy": lambda mod, G, M: M.copy(),
        "dg.copy": lambda mod, G, M: G.copy(),
        "mdg_key0.copy": lambda mod, G, M: src[[nm for nm, md in mods if md is mod][0]][2].copy(),
    }
    for job, make in jobs.items():
        def build_then_read(run, make=make):
            name, mod = run
            G, M, _ = src[name]
            cold_caches()
            t0 = time.perf_counter(); t = make(mod, G, M); t1 = time.perf_counter()
            READ(t); t2 = time.perf_counter()
            return t1 - t0, t2 - t1
        best = best_of([(name, (name, mod)) for name, mod in mods], reps, build_then_read)
        print(f"m={m} {job}: " + "; ".join(f"{nm} build {b[0]*1e3:.2f} first read {b[1]*1e3:.2f} ms" for nm, b in best.items()), flush=True)
    del src
    gc.unfreeze(); gc.collect()
