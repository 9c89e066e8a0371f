"""Subgraph centrality and the Laplacian spectrum from Python on a random Graph of 500 nodes (ten
neighbours a node), and the dense routines of bench_linalg.cpp at n = 100, 300, 1000 set beside the
installed LAPACK (numpy's, one thread) as a speed reference. The peers have no subgraph centrality,
matrix exponential or general eigenvalue routine; igraph's `Graph.laplacian` with the same symmetric
solver stands beside the spectrum. Ratios are taken within one run.

    cmake --build build --target bench_linalg
    py=$(../shared/bench/peers/setup)
    OPENBLAS_NUM_THREADS=1 PYTHONPATH=python $py bench/bench_spectral.py   # with LAPACK and igraph
    .venv/bin/python bench/bench_spectral.py                              # quorvex alone

The reference for the exponential is the same algorithm in LAPACK/BLAS calls (the six Pade products,
the solve, the squarings); for the inverses LAPACK's getrf + getri; for the solver syevd."""

import json
import os
import pathlib
import random
import subprocess
import sys
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
ROOT = pathlib.Path(__file__).resolve().parent.parent


def best(fn, repeat):
    out = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t0)
    return out * 1e3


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


def main():
    from quorvex import _qvx
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus, "
          f"OPENBLAS_NUM_THREADS={os.environ['OPENBLAS_NUM_THREADS']}")
    try:
        import numpy as np
    except ImportError:
        np = None
    native = native_rows()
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
    spec = best(lambda: _qvx.unweighted_laplacian_spectrum_rust(G, max_n=n), 3)
    print(f"  quorvex subgraph_centrality_expdiag_rust      {sub:10.2f} ms  (no peer)")
    print(f"  quorvex unweighted_laplacian_spectrum_rust    {spec:10.2f} ms")
    if np is not None:
        def lap_dense():
            a = np.zeros((n, n))
            for u, v in edges:
                a[u, v] = a[v, u] = 1.0
            return np.diag(a.sum(axis=1)) - a
        L = lap_dense()
        lapack = best(lambda: np.linalg.eigvalsh(lap_dense()), 3)
        print(f"    numpy dense L + LAPACK syevd                {lapack:10.2f} ms   quorvex {spec / lapack:6.2f}x")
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
        print(f"    igraph Graph.laplacian + symmetric_eigvals_rust {ig:10.2f} ms   quorvex {spec / ig:6.2f}x")
    except ImportError:
        pass


if __name__ == "__main__":
    main()
