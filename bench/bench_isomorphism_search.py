"""The exact isomorphism test and the first VF2++ mapping on graphs against relabelled copies (nodes
renamed and inserted in a shuffled order): random 3-regular graphs (and 3-regular, 4-regular and
degrees 2,3,3,4 of 10^4 and 10^5 nodes, against shuffled copies and copies with one swap; a torus,
a hypercube and a cycle, alike everywhere), random G(n, 5n), a directed path
against a copy inserted in reverse order, grids and random trees up to 10^5 nodes, sparse random
graphs against a copy with one degree-preserving edge swap (not isomorphic, same degrees), a random
MultiGraph with parallel edges, and random trees for the mapping. Each library and case runs in a
child process with a time limit; the table gives the best of a few runs, the peak memory the call
added beyond the two graphs, the graphs' own memory and the ratio to the faster peer.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_isomorphism_search.py
    PYTHONPATH=python .venv/bin/python bench/bench_isomorphism_search.py --only quorvex
    ... bench/bench_isomorphism_search.py --case tree     # the cases whose name holds "tree"
"""

import argparse
import json
import os
import random
import resource
import subprocess
import sys
import time

TIMEOUT = 20.0  # seconds for a child process: building the graphs and the timed calls


def regular3(n, seed):
    rng = random.Random(seed)
    while True:  # the pairing model, redrawn until simple
        stubs = [v for v in range(n) for _ in range(3)]
        rng.shuffle(stubs)
        pairs = {(min(a, b), max(a, b)) for a, b in zip(stubs[::2], stubs[1::2])}
        if len(pairs) == 3 * n // 2 and all(a != b for a, b in pairs):
            return n, sorted(pairs)


def paired_simple(degrees, seed):
    """A simple graph with the given degrees: ends paired at random, loops and repeated pairs mended
    by exchanging ends with random pairs."""
    rng = random.Random(seed)
    stubs = [v for v, d in enumerate(degrees) for _ in range(d)]
    rng.shuffle(stubs)
    pairs = [[stubs[i], stubs[i + 1]] for i in range(0, len(stubs) - 1, 2)]
    while True:
        seen = {}
        for p in pairs:
            k = (min(p), max(p))
            seen[k] = seen.get(k, 0) + 1
        bad = [i for i, p in enumerate(pairs) if p[0] == p[1] or seen[(min(p), max(p))] > 1]
        if not bad:
            return len(degrees), sorted((min(p), max(p)) for p in pairs)
        for i in bad:
            j = rng.randrange(len(pairs))
            pairs[i][1], pairs[j][1] = pairs[j][1], pairs[i][1]


def gnm(n, m, seed):
    rng = random.Random(seed)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    return n, sorted(seen)


def grid(a, b):
    idx = lambda i, j: i * b + j
    edges = [(idx(i, j), idx(i + 1, j)) for i in range(a - 1) for j in range(b)]
    edges += [(idx(i, j), idx(i, j + 1)) for i in range(a) for j in range(b - 1)]
    return a * b, edges


def tree(n, seed):
    """A uniform random labelled tree, decoded from a random Pruefer sequence."""
    rng = random.Random(seed)
    if n < 3:
        return n, [(0, 1)][: n - 1]
    seq = [rng.randrange(n) for _ in range(n - 2)]
    degree = [1] * n
    for v in seq:
        degree[v] += 1
    import heapq
    leaves = [v for v in range(n) if degree[v] == 1]
    heapq.heapify(leaves)
    edges = []
    for v in seq:
        leaf = heapq.heappop(leaves)
        edges.append((leaf, v))
        degree[v] -= 1
        if degree[v] == 1:
            heapq.heappush(leaves, v)
    edges.append((heapq.heappop(leaves), heapq.heappop(leaves)))
    return n, edges


def torus(a):
    idx = lambda i, j: (i % a) * a + (j % a)
    return a * a, [(idx(i, j), idx(i + 1, j)) for i in range(a) for j in range(a)] + \
        [(idx(i, j), idx(i, j + 1)) for i in range(a) for j in range(a)]


def hypercube(d):
    return 1 << d, [(v, v ^ (1 << k)) for v in range(1 << d) for k in range(d) if v < v ^ (1 << k)]


def directed_path(n):
    return n, [(i, i + 1) for i in range(n - 1)]


def multigraph(n, m, seed):
    rng = random.Random(seed)
    edges = []
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            edges.append((u, v))
            if rng.random() < 0.3:
                edges.append((u, v))  # a parallel edge
    return n, edges


def pairing(n, d, seed):
    """d stubs per node paired at random, repeats kept as parallel edges and loops kept."""
    rng = random.Random(seed)
    stubs = [v for v in range(n) for _ in range(d)]
    rng.shuffle(stubs)
    return n, list(zip(stubs[::2], stubs[1::2]))


def copy_of(shape, order, seed):
    """The copy: node v renamed perm[v], the names inserted reversed or shuffled, the edges shuffled."""
    n, edges = shape
    rng = random.Random(seed)
    perm = list(range(n))
    rng.shuffle(perm)
    inserted = list(range(n))
    if order == "reversed":
        perm = list(range(n))
        inserted.reverse()
    else:
        rng.shuffle(inserted)
    out = [(perm[u], perm[v]) for u, v in edges]
    rng.shuffle(out)
    return out, inserted


def one_swap(edges, seed):
    """(a, b), (c, d) replaced by (a, d), (c, b): every degree stays, the structure changes."""
    rng = random.Random(seed)
    have = {frozenset(e) for e in edges}
    while True:
        i, j = rng.sample(range(len(edges)), 2)
        (a, b), (c, d) = edges[i], edges[j]
        if len({a, b, c, d}) == 4 and frozenset((a, d)) not in have and frozenset((c, b)) not in have:
            out = list(edges)
            out[i], out[j] = (a, d), (c, b)
            return out


def make(case):
    kind, arg = CASES[case]
    directed = multi = False
    if kind == "regular":
        shape = regular3(arg, 1)
    elif kind == "gnm":
        shape = gnm(arg, 5 * arg, 1)
    elif kind == "dipath":
        shape, directed = directed_path(arg), True
    elif kind == "grid":
        shape = grid(*arg)
    elif kind in ("tree", "vf2tree"):
        shape = tree(arg, 3)
    elif kind == "swap":
        shape = gnm(arg, arg, 5)
    elif kind in ("near", "nearswap"):
        pattern, size = arg
        shape = paired_simple(pattern * (size // len(pattern)), 11)
    elif kind == "torus":
        shape = torus(arg)
    elif kind == "cube":
        shape = hypercube(arg)
    elif kind == "cycle":
        shape = (arg, [(i, (i + 1) % arg) for i in range(arg)])
    elif kind == "multi":
        shape, multi = multigraph(arg, 2 * arg, 7), True
    elif kind == "multireg":
        shape, multi = pairing(arg, 4, 61), True
    n = shape[0]
    edges2, inserted = copy_of(shape, "reversed" if kind == "dipath" else "shuffled", 2)
    if kind in ("swap", "nearswap"):
        edges2 = one_swap(edges2, 9)
    return directed, multi, n, shape[1], inserted, edges2


CASES = {}
for k in (26, 30, 40, 1000):
    CASES[f"3-regular {k}"] = ("regular", k)
for k in (500, 1000, 2000):
    CASES[f"G(n, 5n) n={k}"] = ("gnm", k)
CASES["directed path 1e5, copy in reverse order"] = ("dipath", 100_000)
for a, b in ((10, 10), (30, 30), (100, 100), (316, 316), (100, 1000)):
    CASES[f"grid {a}x{b}"] = ("grid", (a, b))
for k in (30, 1000, 10_000, 100_000):
    CASES[f"random tree {k}"] = ("tree", k)
for k in (200, 300, 500, 1000):
    CASES[f"sparse n={k} m=n, one edge swap"] = ("swap", k)
CASES["MultiGraph 61 nodes"] = ("multi", 61)
for k in (30, 40):
    CASES[f"vf2pp: random tree {k}"] = ("vf2tree", k)
CASES["MultiGraph 61 nodes, 4 edge ends each"] = ("multireg", 61)
for label, pattern in (("3-regular", [3]), ("4-regular", [4]), ("degrees 2,3,3,4", [2, 3, 3, 4])):
    for k in (10_000, 100_000):
        CASES[f"{label} {k:.0e}".replace("+0", "")] = ("near", (pattern, k))
        CASES[f"{label} {k:.0e}, one swap".replace("+0", "")] = ("nearswap", (pattern, k))
# Alike everywhere (every node's ball the same): what looking at balls costs where it cannot help.
CASES["torus 316x316"] = ("torus", 316)
CASES["hypercube 2^16"] = ("cube", 16)
CASES["cycle 1e5"] = ("cycle", 100_000)


def maxrss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def child(lib, case):
    directed, multi, n, edges1, inserted, edges2 = make(case)
    at = {name: k for k, name in enumerate(inserted)}  # the peers number nodes by insertion
    edges2_at = [(at[u], at[v]) for u, v in edges2]
    op = "vf2pp" if CASES[case][0] == "vf2tree" else "iso"
    base = maxrss_mib()
    if lib == "quorvex":
        from quorvex import _qvx
        cls = {(False, False): _qvx.Graph, (True, False): _qvx.DiGraph, (False, True): _qvx.MultiGraph}[
            (directed, multi)]
        g1, g2 = cls(), cls()
        g1.add_nodes_from(range(n))
        g1.add_edges_from(edges1)
        g2.add_nodes_from(inserted)
        g2.add_edges_from(edges2)
        call = (lambda: _qvx.vf2pp_isomorphism_rust(g1, g2) is not None) if op == "vf2pp" else \
            (lambda: _qvx.is_isomorphic(g1, g2))
    elif lib == "igraph":
        import igraph
        g1 = igraph.Graph(n=n, edges=edges1, directed=directed)
        g2 = igraph.Graph(n=n, edges=edges2_at, directed=directed)
        if multi:
            # Parallel edges as edge colours of the simple graphs: the multiplicity of each pair.
            s1, s2 = g1.copy(), g2.copy()
            s1.es["m"] = [1] * s1.ecount()
            s2.es["m"] = [1] * s2.ecount()
            s1.simplify(combine_edges={"m": "sum"})
            s2.simplify(combine_edges={"m": "sum"})
            call = lambda: s1.isomorphic_vf2(s2, edge_color1=s1.es["m"], edge_color2=s2.es["m"])
        elif op == "vf2pp":
            call = lambda: g1.get_isomorphisms_vf2(g2)[0] is not None
        else:
            call = lambda: g1.isomorphic(g2)
    elif lib == "rustworkx":
        import rustworkx as rx
        g1 = rx.PyDiGraph() if directed else rx.PyGraph()
        g2 = rx.PyDiGraph() if directed else rx.PyGraph()
        g1.add_nodes_from(range(n))
        g1.add_edges_from_no_data(edges1)
        g2.add_nodes_from(range(n))
        g2.add_edges_from_no_data(edges2_at)
        if op == "vf2pp":
            call = lambda: next(iter(rx.vf2_mapping(g1, g2)), None) is not None
        else:
            call = lambda: rx.is_isomorphic(g1, g2)
    graphs_mib = maxrss_mib() - base
    before = maxrss_mib()
    t0 = time.perf_counter()
    answer = call()
    best = time.perf_counter() - t0
    for _ in range(4 if best < 0.5 else 0):
        t0 = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t0)
    return {"ms": best * 1e3, "answer": bool(answer), "graphs_mib": graphs_mib, "peak_mib": maxrss_mib() - before}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only", default="quorvex,igraph,rustworkx")
    ap.add_argument("--case", default="")
    ap.add_argument("--timeout", type=float, default=TIMEOUT)
    args = ap.parse_args()
    libs = args.only.split(",")
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; limit {args.timeout:.0f} s per child")
    print(f"{'case':<42} {'library':<10} {'ms':>10} {'answer':>7} {'+MiB':>7} {'graphs':>7} {'vs faster peer':>15}")
    for case in CASES:
        if args.case not in case:
            continue
        rows = {}
        for lib in libs:
            try:
                res = subprocess.run([sys.executable, __file__, "--child", lib, case], capture_output=True, text=True,
                                     env=os.environ, timeout=args.timeout)
            except subprocess.TimeoutExpired:
                rows[lib] = None
                continue
            if res.returncode != 0:
                rows[lib] = res.stderr.strip().splitlines()[-1] if res.stderr.strip() else f"exit {res.returncode}"
                continue
            rows[lib] = json.loads(res.stdout)
        peers = [r["ms"] for lib, r in rows.items() if lib != "quorvex" and isinstance(r, dict)]
        fastest = min(peers, default=None)
        for lib, r in rows.items():
            if r is None:
                print(f"{case:<42} {lib:<10} {'> ' + format(args.timeout, '.0f') + ' s':>10}")
            elif isinstance(r, str):
                print(f"{case:<42} {lib:<10} {'failed':>10}  {r[:60]}")
            else:
                ratio = f"{r['ms'] / fastest:8.2f}x" if fastest else "   (no peer)"
                print(f"{case:<42} {lib:<10} {r['ms']:10.2f} {str(r['answer']):>7} {r['peak_mib']:7.1f} "
                      f"{r['graphs_mib']:7.1f} {ratio:>15}")
        sys.stdout.flush()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        print(json.dumps(child(sys.argv[2], sys.argv[3])))
    else:
        main()
