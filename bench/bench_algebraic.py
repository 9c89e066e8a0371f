"""Subgraph centrality and the Laplacian spectrum from Python on a random Graph of 500 nodes (ten
neighbours a node), and the dense routines of bench_linalg.cpp at n = 100, 300, 1000 set beside the
installed LAPACK (numpy's, one thread) as a speed reference. The peers have no subgraph centrality,
matrix exponential or general eigenvalue routine; igraph's `Graph.laplacian` with the same symmetric
solver stands beside the spectrum. Ratios are taken within one run.

    cmake --build build --target bench_linalg
    py=$(../shared/bench/peers/setup)
    OPENBLAS_NUM_THREADS=1 PYTHONPATH=python $py bench/bench_algebraic.py   # with LAPACK and igraph
    .venv/bin/python bench/bench_algebraic.py                              # quorvex alone

The reference for the exponential is the same algorithm in LAPACK/BLAS calls (the six Pade products,
the solve, the squarings); for the inverses LAPACK's getrf + getri; for the solver syevd.

The current-flow section times current-flow betweenness and closeness at n = 100, 300, 1000 and
communicability betweenness at n = 100, 200 (a ring plus random chords, five edges a node), at one
worker (a child process pinned to one CPU, so the pool has one thread) and at all workers. Closeness
stands beside networkit's electrical closeness at its exact setting (`computeExactDiagonal`, the
scores formed from the diagonal and handed to Python); the other measures have no peer and are set
against the O(n^3) floor of one dense LU inverse of the same size (bench_linalg's dense_inverse).
`--current-flow-only` skips the dense and subgraph sections."""

import json
import os
import pathlib
import random
import subprocess
import sys
import time
from harness import best_ms

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
ROOT = pathlib.Path(__file__).resolve().parent.parent


def best(fn, repeat):
    return best_ms(fn, repeat)


def gnm(n, m, seed=1):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return sorted(seen)


def lapack_expm(np, a):
    """scaling and squaring with the [13/13] Pade approximant in BLAS products and a LAPACK solve."""
    b = [64764752532480000.0, 32382376266240000.0, 7771770303897600.0, 1187353796428800.0, 129060195264000.0,
         10559470521600.0, 670442572800.0, 33522128640.0, 1323241920.0, 40840800.0, 960960.0, 16380.0, 182.0, 1.0]
    norm1 = np.abs(a).sum(axis=0).max()
    s = max(0, int(np.ceil(np.log2(norm1 / 5.371920351148152)))) if norm1 > 5.371920351148152 else 0
    A = a / 2.0 ** s
    ident = np.eye(len(a))
    A2 = A @ A
    A4 = A2 @ A2
    A6 = A4 @ A2
    U = A @ (A6 @ (b[13] * A6 + b[11] * A4 + b[9] * A2) + b[7] * A6 + b[5] * A4 + b[3] * A2 + b[1] * ident)
    V = A6 @ (b[12] * A6 + b[10] * A4 + b[8] * A2) + b[6] * A6 + b[4] * A4 + b[2] * A2 + b[0] * ident
    X = np.linalg.solve(V - U, V + U)
    for _ in range(s):
        X = X @ X
    return X


def native_rows():
    exe = ROOT / "build" / "bench_linalg"
    if not exe.exists():
        print("(build/bench_linalg not built: cmake --build build --target bench_linalg)")
        return []
    out = subprocess.run([str(exe), "--json"], check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def lapack_rows(np):
    """The LAPACK reference times on the matrices bench_linalg.cpp builds (same shapes and density)."""
    rows = {}
    for n in (100, 300, 1000):
        repeat = 1 if n >= 1000 else 3
        a = np.zeros((n, n))
        for u, v in gnm(n, 5 * n, seed=n):
            a[u, v] = a[v, u] = 1.0
        rng = np.random.default_rng(5)
        w = rng.uniform(-1, 1, (n, n)) + n * np.eye(n)
        lap = np.diag(a.sum(axis=1)) - a
        rows[("matrix_exponential", n)] = best(lambda: lapack_expm(np, a), repeat)
        rows[("gauss_jordan_inverse", n)] = best(lambda: np.linalg.inv(w), repeat)
        rows[("dense_inverse", n)] = best(lambda: np.linalg.inv(w), repeat)
        rows[("dense_matmul (dense operands)", n)] = best(lambda: w @ w, repeat)
        rows[("symmetric_eigvals_kernel", n)] = best(lambda: np.linalg.eigvalsh(lap), repeat)
    return rows


def ring_and_chords(n, seed=3):
    edges = {(i, i + 1) for i in range(n - 1)} | {(0, n - 1)}
    rng = random.Random(seed)
    while len(edges) < 5 * n:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            edges.add((min(u, v), max(u, v)))
    return sorted(edges)


CURRENT_FLOW = [("current_flow_betweenness", n) for n in (100, 300, 1000)] + \
    [("current_flow_closeness", n) for n in (100, 300, 1000)] + \
    [("communicability_betweenness", n) for n in (100, 200)]


def time_current_flow(case, n):
    from quorvex import _qvx
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(ring_and_chords(n))
    order = list(range(n))
    fn = {
        "current_flow_betweenness": lambda: _qvx.current_flow_betweenness_centrality_rust(G),
        "current_flow_closeness": lambda: _qvx.current_flow_closeness_centrality_rust(G, order),
        "communicability_betweenness": lambda: _qvx.communicability_betweenness_centrality_rust(G),
    }[case]
    return best(fn, 1 if n >= 300 else 3)


def one_worker(case, n):
    """The time in a child pinned to one CPU (the pool sizes itself from the affinity)."""
    code = (f"import os, sys; os.sched_setaffinity(0, {{0}}); sys.path.insert(0, {str(ROOT / 'bench')!r}); "
            f"import bench_algebraic as b; print(b.time_current_flow({case!r}, {n}))")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True,
                         env=dict(os.environ)).stdout
    return float(out.strip().splitlines()[-1])


def networkit_closeness(n):
    try:
        import networkit as nk
    except ImportError:
        return None
    g = nk.Graph(n)
    for u, v in ring_and_chords(n):
        g.addEdge(u, v)

    def run():
        diag = nk.centrality.ApproxElectricalCloseness(g).computeExactDiagonal(1e-12)
        total = sum(diag)
        return {u: 1.0 / (n * diag[u] + total) for u in range(n)}
    return best(run, 1 if n >= 300 else 3)


def current_flow_section(native):
    lu = {r["n"]: r["ms"] for r in native if r["case"] == "dense_inverse"}
    print("\ncurrent-flow measures from Python (ring + chords, m = 5n)")
    for case, n in CURRENT_FLOW:
        many = time_current_flow(case, n)
        one = one_worker(case, n)
        line = f"  {case:<28} n={n:<5} 1 worker {one:10.2f} ms  all {many:10.2f} ms ({one / many:4.1f}x)"
        if case == "current_flow_closeness":
            peer = networkit_closeness(n)
            if peer is not None:
                line += f"  networkit exact electrical closeness {peer:9.2f} ms  quorvex {many / peer:6.2f}x"
        elif n in lu:
            line += f"  LU inverse floor {lu[n]:9.2f} ms  ({many / lu[n]:7.1f}x)"
        print(line)


def main():
    from quorvex import _qvx
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus, "
          f"OPENBLAS_NUM_THREADS={os.environ['OPENBLAS_NUM_THREADS']}")
    try:
        import numpy as np
    except ImportError:
        np = None
    native = native_rows()
    if "--current-flow-only" in sys.argv:
        current_flow_section(native)
        return
    ref = lapack_rows(np) if np is not None else {}
    if native:
        print("\ndense routines (native, one thread)")
        for r in native:
            lap = ref.get((r["case"], r["n"]))
            ratio = f"{r['ms'] / lap:7.2f}x LAPACK ({lap:9.2f} ms)" if lap else ""
            print(f"  {r['case']:<32} n={r['n']:<5} {r['ms']:10.2f} ms {r['gflops']:6.2f} GFLOP/s  {ratio}")

    n = 500
    edges = gnm(n, 5 * n)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges)
    print(f"\nfrom Python, Graph n={n} m={len(edges)}")
    sub = best(lambda: _qvx.subgraph_centrality_expdiag_rust(G), 3)
    spectrum_ms = best(lambda: _qvx.unweighted_laplacian_spectrum_rust(G, max_n=n), 3)
    print(f"  quorvex subgraph_centrality_expdiag_rust      {sub:10.2f} ms  (no peer)")
    print(f"  quorvex unweighted_laplacian_spectrum_rust    {spectrum_ms:10.2f} ms")
    if np is not None:
        def lap_dense():
            a = np.zeros((n, n))
            for u, v in edges:
                a[u, v] = a[v, u] = 1.0
            return np.diag(a.sum(axis=1)) - a
        L = lap_dense()
        lapack = best(lambda: np.linalg.eigvalsh(lap_dense()), 3)
        print(f"    numpy dense L + LAPACK syevd                {lapack:10.2f} ms   quorvex {spectrum_ms / lapack:6.2f}x")
        a = L.copy()
        a[np.diag_indices(n)] = 0
        expm = best(lambda: np.diag(lapack_expm(np, -a)), 3)
        print(f"    LAPACK/BLAS Pade-13 exponential, diagonal   {expm:10.2f} ms   quorvex subgraph {sub / expm:6.2f}x")
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)

        def igraph_spectrum():
            flat = [x for row in g.laplacian() for x in row]
            return _qvx.symmetric_eigvals_rust(flat, n)
        ig = best(igraph_spectrum, 3)
        print(f"    igraph Graph.laplacian + symmetric_eigvals_rust {ig:10.2f} ms   quorvex {spectrum_ms / ig:6.2f}x")
    except ImportError:
        pass
    current_flow_section(native)


if __name__ == "__main__":
    main()
