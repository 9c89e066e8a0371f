"""Classic and Erdős–Rényi generators, the Python graph in hand, beside the peers in one run; each
case printed with its ratio to the fastest peer. gnp_random_graph has no peer with its per-pair draw
sequence: it is timed against the interpreter's own loop on random.Random.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_generators_random.py        # with the peers
    .venv/bin/python bench/bench_generators_random.py             # quorvex alone

The floors (each kernel's interpreter-identical stream drawn alone, in C) and the kernels split into
stream, kernel and store build are bench_generators_random.cpp's; bench_random_generators_peers.py
puts the per-edge generators and edges_nbunch_data beside the peers."""

import random
import sys
import time
from harness import best_ms


def best(fn, repeat=3):
    return best_ms(fn, repeat)


def peers():
    libs = {}
    for name in ("igraph", "rustworkx", "networkit"):
        try:
            libs[name] = __import__(name)
        except ImportError:
            pass
    return libs


def cases(libs):
    from quorvex import _qvx

    out = []
    for n in (10**4, 10**5):
        for p in (0.001, 0.01):
            row = {"quorvex": lambda n=n, p=p: _qvx.fast_gnp_random_graph(n, p, 1)}
            if "igraph" in libs:
                row["igraph"] = lambda n=n, p=p: libs["igraph"].Graph.Erdos_Renyi(n, p)
            if "networkit" in libs:
                nk = libs["networkit"]
                row["networkit"] = lambda n=n, p=p: nk.generators.ErdosRenyiGenerator(n, p).generate()
            if "rustworkx" in libs:
                row["rustworkx"] = lambda n=n, p=p: libs["rustworkx"].undirected_gnp_random_graph(n, p, seed=1)
            out.append((f"fast_gnp_random_graph n={n} p={p}", row))
    n, m = 2 * 10**4, 10**5
    row = {"quorvex": lambda: _qvx.gnm_random_graph(n, m, 1)}
    if "igraph" in libs:
        row["igraph"] = lambda: libs["igraph"].Graph.Erdos_Renyi(n, m=m)
    if "rustworkx" in libs:
        row["rustworkx"] = lambda: libs["rustworkx"].undirected_gnm_random_graph(n, m, seed=1)
    out.append((f"gnm_random_graph n={n} m={m}", row))
    for name, size, ig, rx in (("complete_graph", 2000, "Full", "complete_graph"),
                               ("path_graph", 10**6, None, "path_graph"),
                               ("cycle_graph", 10**6, "Ring", "cycle_graph")):
        row = {"quorvex": lambda f=getattr(_qvx, name), s=size: f(s)}
        if "igraph" in libs:
            G = libs["igraph"].Graph
            row["igraph"] = (lambda s=size: G.Full(s)) if ig == "Full" else (
                (lambda s=size: G.Ring(s)) if ig == "Ring" else (lambda s=size: G.Ring(s, circular=False)))
        if "rustworkx" in libs:
            row["rustworkx"] = lambda f=getattr(libs["rustworkx"].generators, rx), s=size: f(s)
        out.append((f"{name} n={size}", row))
    return out


def interpreter_gnp(n, p, seed):
    r = random.Random(seed)
    return [(u, v) for u in range(n) for v in range(u + 1, n) if r.random() < p]


def main():
    from quorvex import _qvx

    libs = peers()
    print(f"peers: {', '.join(libs) or 'none'}")
    for label, row in cases(libs):
        times = {k: best(f) for k, f in row.items()}
        peer = min((v for k, v in times.items() if k != "quorvex"), default=None)
        shown = "  ".join(f"{k} {v:9.2f} ms" for k, v in times.items())
        ratio = f"{times['quorvex'] / peer:5.2f}x fastest peer" if peer else ""
        print(f"{label:42s} {shown}  {ratio}")
    for n in (10**4, 2 * 10**4):
        q = best(lambda: _qvx.gnp_random_graph(n, 0.01, 1), 3)
        loop = best(lambda: interpreter_gnp(n, 0.01, 1), 1)
        print(f"gnp_random_graph n={n} p=0.01  quorvex {q:9.2f} ms  interpreter loop {loop:9.2f} ms  "
              f"{loop / q:6.1f}x faster")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
