"""Where building and converting graphs stand against the peers, one row per call, in one table:
the fixed builders and random generators, the line, GraphML and GEXF readers, the class conversions
and absorbs, untouched copies and copies after a data pass, the set operators, maximum flow and the
first and second assortativity calls. Each row times quorvex and its peer (or floor) alternated call
by call in the same rounds, the order turned every round, best of --repeat, and prints

    group  row  quorvex ms  peer ms  peer  ratio  target  met

The inputs, peers and per-call preparation are those of the benches this one draws on
(bench_fixed_builders, bench_random_generators_peers, bench_readwrite_lines, bench_readwrite_graphml,
bench_readwrite_gexf, bench_class_conversions_alternated, bench_keyed_absorbs_alternated,
bench_copies_alternated, bench_set_operators, bench_flow, bench_assortativity_classes). The targets:
within 2x of the peer, except a copy after a data pass (within 4x of the interpreter's own copy of
the live dicts in a C loop), the readers' flatness (time per edge at the largest file within 1.25x
of that at the smallest) and the rows whose peer is a floor of our own (gnp's stream drawn alone,
the flow dict's value plus its dict built from flat lists: within 2x).

Each row also checks what it can against its peer (node and edge counts, flow values, coefficients);
a disagreement is printed in the row's last column as "DIFFERS". The hexagonal lattice row is
hexagonal_lattice_graph_simple (tuple nodes), the module's builder of that graph. A whole run takes
about twenty minutes and needs some 4 GB at its peak (the readers' 4 10^6-edge files); --groups picks
a few groups.

    PYTHONPATH=/tmp/qvx157-before /root/.cache/quorvex-peers-venv/bin/python bench/bench_build_rows_peers.py
    ... [--groups builders,random,readers,xml,conversions,absorbs,copies,datacopies,setops,flow,assort]
        [--sizes 100000,1000000] [--repeat 5] [--reader-sizes 100000,1000000,4000000]
"""

import argparse
import ctypes
import gc
import math
import os
import random
import subprocess
import sys
import sysconfig
import tempfile
import time

from harness import cold_caches, fresh_heap, wall_and_cpu
from quorvex import _qvx as q

import bench_fixed_builders as fixed
from bench_class_conversions_alternated import edges_of
from bench_copies_alternated import pairs_of
from bench_flow import grid
from bench_readwrite_graphml import make_edges, quorvex_graph
from bench_readwrite_lines import make_files
from bench_set_operators import gnm
from dict_copy_floor import c_dict_copies

import igraph as ig
import networkit as nk
import rustworkx as rx

nk.engineering.setNumberOfThreads(1)

ROWS = []  # (group, row, quorvex s, peer s, peer label, target, measure, note)


def alternate(jobs, repeat, prep="cold"):
    """Best wall seconds per label of jobs [(label, fn, make_arg or None)], alternated call by call, the
    order turned each round. make_arg() runs untimed before the call and its value goes to fn; the
    result and the argument are freed after the clocks stop. prep "fresh": a trimmed heap and cold
    caches before every call (harness.fresh_heap), "cold": cold caches, "none": nothing."""
    best = {label: math.inf for label, _, _ in jobs}
    for r in range(repeat):
        for label, fn, make_arg in jobs if r % 2 == 0 else jobs[::-1]:
            arg = make_arg() if make_arg else None
            if prep == "fresh":
                fresh_heap()
            elif prep == "cold":
                cold_caches()
            wall, _ = wall_and_cpu((lambda: fn(arg)) if make_arg else fn)
            del arg
            best[label] = min(best[label], wall)
    return best


def job(label, fn, make_arg=None):
    return (label, fn, make_arg)


def row(group, name, ours, peer, peer_label, target=2.0, note=""):
    ROWS.append((group, name, ours, peer, peer_label, target, note))
    ratio = ours / peer
    print(f"  {group:11s} {name:52s} {ours * 1e3:10.2f} {peer * 1e3:10.2f}  {ratio:6.2f}x  {peer_label}  {note}",
          flush=True)


def check(ok, what):
    return "" if ok else f"DIFFERS: {what}"


# ---------------------------------------------------------------------------------------------- builders
def builders(sizes, repeat):
    keys = {"hex": "hexagonal_lattice_graph", "grid": "grid_2d_graph", "grid_named": "grid_graph",
            "rary": "full_rary_tree(3, n)", "balanced": "balanced_tree(2, h)", "path": "path_graph",
            "cycle": "cycle_graph"}
    for m in sizes:
        scale = max(1, 10**6 // m)
        for key, name, ours, peer in fixed.cases(scale, q):
            if key not in keys:
                continue
            a, b = ours(), peer()
            note = check(a.number_of_nodes() == b.num_nodes() and a.number_of_edges() == b.num_edges(),
                         f"{a.number_of_nodes()}/{a.number_of_edges()} against {b.num_nodes()}/{b.num_edges()}")
            del a, b
            best = alternate([job("q", ours), job("p", peer)], repeat, "fresh")
            row("builders", name, best["q"], best["p"], "rustworkx generators", note=note)


# --------------------------------------------------------------------------------------- random graphs
_GNP_SOURCE = r"""
#include <stdint.h>
/* The interpreter's Mersenne Twister as random.Random(seed) seeds it for a small non-negative int
   seed (init_by_array over its 32-bit words), and random() as two draws joined into 53 bits. */
static uint32_t mt[624];
static int mti;
static void init_genrand(uint32_t s) {
    mt[0] = s;
    for (mti = 1; mti < 624; mti++) mt[mti] = 1812433253U * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + (uint32_t)mti;
}
static void init_by_array(const uint32_t* key, int len) {
    int i = 1, j = 0, k;
    init_genrand(19650218U);
    for (k = 624 > len ? 624 : len; k; k--) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525U)) + key[j] + (uint32_t)j;
        i++; j++;
        if (i >= 624) { mt[0] = mt[623]; i = 1; }
        if (j >= len) j = 0;
    }
    for (k = 623; k; k--) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941U)) - (uint32_t)i;
        i++;
        if (i >= 624) { mt[0] = mt[623]; i = 1; }
    }
    mt[0] = 0x80000000U;
    mti = 624;
}
static uint32_t genrand(void) {
    static const uint32_t mag01[2] = {0U, 0x9908b0dfU};
    uint32_t y;
    if (mti >= 624) {
        int kk;
        for (kk = 0; kk < 624 - 397; kk++) {
            y = (mt[kk] & 0x80000000U) | (mt[kk + 1] & 0x7fffffffU);
            mt[kk] = mt[kk + 397] ^ (y >> 1) ^ mag01[y & 1U];
        }
        for (; kk < 623; kk++) {
            y = (mt[kk] & 0x80000000U) | (mt[kk + 1] & 0x7fffffffU);
            mt[kk] = mt[kk + (397 - 624)] ^ (y >> 1) ^ mag01[y & 1U];
        }
        y = (mt[623] & 0x80000000U) | (mt[0] & 0x7fffffffU);
        mt[623] = mt[396] ^ (y >> 1) ^ mag01[y & 1U];
        mti = 0;
    }
    y = mt[mti++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= (y >> 18);
    return y;
}
static double random53(void) {
    uint32_t a = genrand() >> 5, b = genrand() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}
double first_value(uint32_t seed) { init_by_array(&seed, 1); return random53(); }
/* One random() per pair u < v compared with p, nothing built: the pairs kept. */
long long gnp_kept(long long n, double p, uint32_t seed) {
    long long kept = 0;
    init_by_array(&seed, 1);
    for (long long u = 0; u < n; u++)
        for (long long v = u + 1; v < n; v++) kept += random53() < p;
    return kept;
}
"""


def gnp_stream():
    """gnp_kept(n, p, seed) in C, compiled on first use (None without a compiler); checked against the
    running interpreter's first random() for that seed."""
    folder = tempfile.mkdtemp(prefix="gnp_stream")
    src, lib = os.path.join(folder, "gnp.c"), os.path.join(folder, "gnp.so")
    with open(src, "w") as f:
        f.write(_GNP_SOURCE)
    try:
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", src, "-o", lib], check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    so = ctypes.CDLL(lib)
    so.gnp_kept.restype, so.gnp_kept.argtypes = ctypes.c_longlong, [ctypes.c_longlong, ctypes.c_double, ctypes.c_uint32]
    so.first_value.restype, so.first_value.argtypes = ctypes.c_double, [ctypes.c_uint32]
    for seed in (1, 7):
        if so.first_value(seed) != random.Random(seed).random():
            raise SystemExit("the C stream is not the interpreter's")
    return so.gnp_kept


def random_graphs(sizes, repeat):
    for m in sizes:
        n = m // 10
        jobs = [job("quorvex", lambda: q.gnm_random_graph(n, m, 1)),
                job("igraph Erdos_Renyi(n, m=m)", lambda: ig.Graph.Erdos_Renyi(n, m=m)),
                job("rustworkx undirected_gnm_random_graph", lambda: rx.undirected_gnm_random_graph(n, m, seed=1))]
        fastest(f"gnm_random_graph({n}, {m})", jobs, repeat, q.gnm_random_graph(n, m, 1).number_of_edges() == m)
    for m in sizes:
        n = 10**5
        p = 2 * m / (n * (n - 1))
        jobs = [job("quorvex", lambda: q.fast_gnp_random_graph(n, p, 1)),
                job("igraph Erdos_Renyi(n, p)", lambda: ig.Graph.Erdos_Renyi(n, p)),
                job("networkit ErdosRenyiGenerator", lambda: nk.generators.ErdosRenyiGenerator(n, p).generate()),
                job("rustworkx undirected_gnp_random_graph", lambda: rx.undirected_gnp_random_graph(n, p, seed=1))]
        got = q.fast_gnp_random_graph(n, p, 1).number_of_edges()
        fastest(f"fast_gnp_random_graph({n}, {p:.3g})", jobs, repeat, abs(got - m) < 6 * math.sqrt(m))
    for m in sizes:
        n = m // 3
        jobs = [job("quorvex", lambda: q.barabasi_albert_graph(n, 3, 1)),
                job("igraph Barabasi(n, 3)", lambda: ig.Graph.Barabasi(n, 3)),
                job("networkit BarabasiAlbertGenerator", lambda: nk.generators.BarabasiAlbertGenerator(3, n).generate()),
                job("rustworkx barabasi_albert_graph", lambda: rx.barabasi_albert_graph(n, 3, seed=1))]
        got = q.barabasi_albert_graph(n, 3, 1).number_of_edges()
        fastest(f"barabasi_albert_graph({n}, 3)", jobs, repeat, got == 3 * (n - 3))
    kept = gnp_stream()
    if kept is None:
        print("  (no C compiler: gnp_random_graph has no floor)")
        return
    for m in sizes:
        n = int(round(math.sqrt(2 * m / 0.01)))
        note = check(q.gnp_random_graph(n, 0.01, 1).number_of_edges() == kept(n, 0.01, 1),
                     "edge count is not the stream's")
        best = alternate([job("q", lambda: q.gnp_random_graph(n, 0.01, 1)), job("p", lambda: kept(n, 0.01, 1))],
                         max(3, repeat // 2), "none")
        row("random", f"gnp_random_graph({n}, 0.01)", best["q"], best["p"], "its random() stream alone in C",
            note=note)


def fastest(name, jobs, repeat, ok):
    for _, fn, _ in jobs:  # warm-up: thread pools settle, the allocator reaches this size
        fn()
    best = alternate(jobs, repeat, "none")
    peer = min((k for k in best if k != "quorvex"), key=best.get)
    row("random", name, best["quorvex"], best[peer], peer, note=check(ok, "edge count"))


# ------------------------------------------------------------------------------------------- readers
def readers(sizes, repeat):
    per_edge = {}
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        for m in sizes:
            sub = os.path.join(d, str(m))
            os.mkdir(sub)
            paths, _ = make_files(sub, m)
            ints, named, ncol = paths["ints"], paths["named_qvx"], paths["named_ncol"]
            note = ""
            if m == min(sizes):
                with open(ints) as f:
                    pairs = {frozenset(line.split()) for line in f}
                got = q.read_edgelist(ints).number_of_edges()
                note = check(got == len(pairs), f"{got} edges, the file holds {len(pairs)} pairs")
            cases = [("read_edgelist, int pairs", lambda: q.read_edgelist(ints),
                      lambda: rx.PyGraph.read_edge_list(ints), "rustworkx read_edge_list"),
                     ("read_adjlist, int pairs", lambda: q.read_adjlist(ints),
                      lambda: rx.PyGraph.read_edge_list(ints), "rustworkx read_edge_list"),
                     ("read_edgelist, named weighted", lambda: q.read_edgelist(named),
                      lambda: rx.PyGraph.read_edge_list(ncol, labels=True), "rustworkx read_edge_list labels")]
            for name, ours, peer, label in cases:
                best = alternate([job("q", ours), job("p", peer)], repeat, "fresh")
                per_edge.setdefault(name, []).append((m, best["q"] / m))
                row("readers", f"{name}, {m} edges ({best['q'] / m * 1e9:.0f} ns/edge)", best["q"], best["p"],
                    label, note=note if "int" in name else "")
            del paths
    for name, runs in per_edge.items():
        (m0, t0), (m1, t1) = runs[0], runs[-1]
        ROWS.append(("readers", f"{name}: ns/edge at {m1} over {m0}", t1 * m1, t0 * m1,
                     f"{t0 * 1e9:.0f} -> {t1 * 1e9:.0f} ns/edge", 1.25, ""))
        print(f"  readers     {name}: {' '.join(f'{m}: {t * 1e9:.0f} ns/edge' for m, t in runs)}", flush=True)


def xml_readers(sizes, repeat):
    for m in sizes:
        n, edges = make_edges(m)
        with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
            G = quorvex_graph(d, edges)
            graphml, gexf = os.path.join(d, "g.graphml"), os.path.join(d, "g.gexf")
            q.write_graphml(G, graphml)
            q.write_gexf(G, gexf)
            del G
            peer_m = ig.Graph.Read_GraphML(graphml).ecount()
            for name, ours, label in (("read_graphml", lambda: q.read_graphml(graphml), "igraph Read_GraphML"),
                                      ("read_gexf", lambda: q.read_gexf(gexf),
                                       "igraph Read_GraphML of the same graph (igraph reads no GEXF)")):
                got = ours().number_of_edges()
                best = alternate([job("q", ours), job("p", lambda: ig.Graph.Read_GraphML(graphml))], repeat, "fresh")
                row("xml", f"{name}, {m} edges", best["q"], best["p"], label,
                    note=check(got == m == peer_m, f"{got} / {peer_m} edges of {m}"))


# ---------------------------------------------------------------------------------------- conversions
def peer_graph(cls, n, edges, bare):
    multi = cls.startswith("Multi")
    p = rx.PyDiGraph(multigraph=multi) if "Di" in cls else rx.PyGraph(multigraph=multi)
    p.add_nodes_from(range(n))
    p.add_edges_from([(u, v, None if bare else {"w": w}) for u, v, w in edges])
    return p


def sources_of(n, edges, bare):
    out = {}
    for cls in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
        G = getattr(q, cls)()
        G.add_nodes_from(range(n))
        G.add_edges_from((u, v) for u, v, _ in edges) if bare else G.add_edges_from(
            (u, v, {"w": w}) for u, v, w in edges)
        out[cls] = G
    return out


def conversions(sizes, repeat):
    jobs = [("Graph.to_directed", "Graph", lambda g: g.to_directed(), "to_directed"),
            ("DiGraph.to_undirected", "DiGraph", lambda g: g.to_undirected(), "to_undirected"),
            ("MultiGraph.to_directed", "MultiGraph", lambda g: g.to_directed(), "to_directed"),
            ("MultiDiGraph.to_undirected", "MultiDiGraph", lambda g: g.to_undirected(), "to_undirected")]
    for m in sizes:
        n = max(10, m // 10)
        edges = edges_of(n, m)
        for bare in (False, True):
            src = sources_of(n, edges, bare)
            peers = {cls: peer_graph(cls, n, edges, bare) for cls in src}
            gc.collect()
            gc.freeze()
            for name, cls, call, meth in jobs:
                a, b = call(src[cls]), getattr(peers[cls], meth)()
                note = check(a.number_of_edges() == b.num_edges(), f"{a.number_of_edges()} against {b.num_edges()}")
                del a, b
                best = alternate([job("q", lambda: call(src[cls])), job("p", getattr(peers[cls], meth))], repeat,
                                 "fresh")
                row("conversions", f"{name}, {m} {'bare' if bare else 'weighted'}", best["q"], best["p"],
                    f"rustworkx {meth}()", note=note)
            del src, peers
            gc.unfreeze()
            gc.collect()


def absorbs(sizes, repeat):
    def absorb_multi(g):
        def run(t):
            if not q.multigraph_absorb_graph(t, g):
                raise RuntimeError("declined")
        return run

    def absorb_keyed(d):
        def run(t):
            t._qvx_absorb_digraph_keyed(d)
        return run

    def absorb_bidirected(g):
        def run(t):
            if not q.digraph_absorb_graph_bidirected(t, g):
                raise RuntimeError("declined")
        return run

    for m in sizes:
        n = max(10, m // 10)
        edges = edges_of(n, m)
        for bare in (False, True):
            src = sources_of(n, edges, bare)
            peers = {cls: peer_graph(cls, n, edges, bare) for cls in ("Graph", "DiGraph")}
            gc.collect()
            gc.freeze()
            for name, fn, target, peer, label, size in (
                    ("MultiGraph(G)", absorb_multi(src["Graph"]), q.MultiGraph, peers["Graph"].copy,
                     "rustworkx copy()", m),
                    ("MultiDiGraph(D)", absorb_keyed(src["DiGraph"]), q.MultiDiGraph, peers["DiGraph"].copy,
                     "rustworkx copy()", m),
                    ("DiGraph(G) bidirected", absorb_bidirected(src["Graph"]), q.DiGraph, peers["Graph"].to_directed,
                     "rustworkx to_directed() (the same arcs)", 2 * m)):
                t = target()
                fn(t)
                note = check(t.number_of_edges() == size, f"{t.number_of_edges()} of {size}")
                del t
                best = alternate([job("q", fn, target), job("p", peer)], repeat, "cold")
                row("absorbs", f"{name}, {m} {'bare' if bare else 'weighted'}", best["q"], best["p"], label,
                    note=note)
            del src, peers
            gc.unfreeze()
            gc.collect()


# ---------------------------------------------------------------------------------------------- copies
def copies(sizes, repeat, data_pass):
    floor = c_dict_copies() if data_pass else None
    if data_pass and floor is None:
        print("  (no C compiler: no dict floor)")
        return
    for m in sizes:
        n = max(10, m // 10)
        pairs, weights = pairs_of(n, m)
        for kind in (("data",) if data_pass else ("bare", "weighted")):
            for cls in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph"):
                G = getattr(q, cls)()
                G.add_nodes_from(range(n))
                if kind == "bare":
                    G.add_edges_from(pairs)
                else:
                    G.add_edges_from((u, v, {"weight": x}) for (u, v), x in zip(pairs, weights))
                multi = cls.startswith("Multi")
                R = rx.PyDiGraph(multigraph=multi) if "Di" in cls else rx.PyGraph(multigraph=multi)
                R.add_nodes_from(range(n))
                if kind == "bare":
                    R.add_edges_from_no_data(pairs)
                else:
                    R.add_edges_from([(u, v, {"weight": x}) for (u, v), x in zip(pairs, weights)])
                if kind == "data":
                    live = [t[-1] for t in (G.edges(keys=True, data=True) if multi else G.edges(data=True))]
                    peer, label = (lambda live=live: floor(live)), "list(map(dict.copy, live dicts)) in C"
                else:
                    peer, label = R.copy, "rustworkx copy()"
                c = G.copy()
                note = check(c.number_of_edges() == m and sorted(c.edges()) == sorted(G.edges()), "edges")
                del c
                gc.collect()
                gc.freeze()
                best = alternate([job("q", G.copy), job("p", peer)], repeat, "cold")
                row("copies" if kind != "data" else "datacopies", f"{cls}.copy(), {m} {kind}", best["q"], best["p"],
                    label, 4.0 if kind == "data" else 2.0, note)
                del G, R, peer
                live = None
                gc.unfreeze()
                gc.collect()


# ----------------------------------------------------------------------------------------- operators
def set_operators(sizes, repeat):
    for m in sizes:
        n = m // 10
        lists = [gnm(n, m, seed) for seed in (1, 2)]
        for directed in (False, True):
            gs = []
            for e in lists:
                g = q.DiGraph() if directed else q.Graph()
                g.add_nodes_from(range(n))
                g.add_edges_from(e)
                gs.append(g)
            a, b = (ig.Graph(n=n, edges=e, directed=directed) for e in lists)
            for g in (a, b):
                g.vs["name"] = [str(i) for i in range(n)]
            peers = {"union": (lambda: ig.union([a, b], byname=True), "igraph union byname"),
                     "intersection": (lambda: ig.intersection([a, b], byname=True), "igraph intersection byname"),
                     "difference": (lambda: a.difference(b), "igraph difference (by id: ids are the names)")}
            for op, (peer, label) in peers.items():
                fn = getattr(q, op)
                got, want = fn(*gs).number_of_edges(), peer().ecount()
                best = alternate([job("q", lambda: fn(*gs)), job("p", peer)], repeat, "cold")
                row("setops", f"{op}, {'DiGraph' if directed else 'Graph'} {m} edges each", best["q"], best["p"],
                    label, note=check(got == want, f"{got} edges against {want}"))


# ---------------------------------------------------------------------------------------------- flow
def flow(repeat):
    for k in (224, 500, 707):
        n, edges = k * k, grid(k)
        G = q.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(edges, capacity=1)
        t = n - 1
        g = nk.Graph(n, weighted=True)
        for u, v in edges:
            g.addEdge(u, v, 1.0)
        g.indexEdges()

        def ek_value():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow()

        value = q.maximum_flow_value(G, 0, t)
        _, fd = q.maximum_flow(G, 0, t)
        nodes = list(fd)
        heads = [v for u in nodes for v in fd[u]]
        amounts = [x for u in nodes for x in fd[u].values()]
        offsets = [0]
        for u in nodes:
            offsets.append(offsets[-1] + len(fd[u]))
        spans = list(zip(nodes, offsets, offsets[1:]))
        del fd
        gc.collect()
        gc.freeze()
        note = check(value == ek_value() == 2, f"{value} against {ek_value()}")
        best = alternate([job("value", lambda: q.maximum_flow_value(G, 0, t)), job("ek", ek_value),
                          job("flow", lambda: q.maximum_flow(G, 0, t)),
                          job("dict", lambda: {u: dict(zip(heads[a:b], amounts[a:b])) for u, a, b in spans})],
                         repeat, "none")
        size = f"grid {k}x{k} ({len(edges)} edges)"
        row("flow", f"maximum_flow_value, {size}", best["value"], best["ek"], "networkit EdmondsKarp", note=note)
        row("flow", f"maximum_flow (flow dict), {size}", best["flow"], best["value"] + best["dict"],
            "its value + the dict built from flat lists")
        del G, g
        gc.unfreeze()
        gc.collect()


# ---------------------------------------------------------------------------------------- assortativity
def make(cls, n, edges, values):
    g = cls()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    if g.is_multigraph():
        g.add_edges_from((u, v, {"w": 2}) for u, v in edges[::10])  # every tenth edge doubled
    for i in range(n):
        g.nodes[i]["x"] = values[i]
    return g


def assortativity(sizes, repeat):
    entries = (("degree_assortativity_coefficient", lambda g: q.degree_assortativity_coefficient(g),
                lambda i: i.assortativity_degree(directed=False)),
               ("numeric_assortativity_coefficient_rust", lambda g: q.numeric_assortativity_coefficient_rust(g, "x"),
                lambda i: i.assortativity("x", directed=False)))
    for m in sizes:
        n = m // 10
        rng = random.Random(m)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges = [(u, v) for u, v in edges if u != v]
        values = [rng.randrange(100) for _ in range(n)]
        simple = sorted({(min(u, v), max(u, v)) for u, v in edges})
        peer = ig.Graph(n=n, edges=simple)
        peer.vs["x"] = values
        rounds = max(2, repeat // 2) if m >= 10**6 else repeat
        for cls in (q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph):
            for name, ours, theirs in entries:
                # Each first call on a graph built for it, untimed; the second call on the same graph.
                first = alternate([job("first", ours, lambda: make(cls, n, edges, values)),
                                   job("p", lambda: theirs(peer))], rounds, "cold")
                g = make(cls, n, edges, values)
                got = ours(g)
                second = alternate([job("second", lambda: ours(g)), job("p", lambda: theirs(peer))], repeat, "cold")
                note = ""
                if cls is q.Graph:
                    want = theirs(peer)
                    note = check(abs(got - want) <= 1e-9 * max(1.0, abs(want)), f"{got!r} against {want!r}")
                label = f"igraph {'assortativity_degree' if 'degree' in name else 'assortativity'}"
                row("assort", f"{cls.__name__} {name} first, {m}", first["first"], min(first["p"], second["p"]), label,
                    note=note)
                row("assort", f"{cls.__name__} {name} second, {m}", second["second"], min(first["p"], second["p"]),
                    label, note=note)
                del g


def table():
    print(f"\n# load {' '.join(f'{x:.1f}' for x in os.getloadavg())}; module {q.__file__}")
    print(f"{'group':11s} {'row':72s} {'quorvex ms':>11s} {'peer ms':>10s} {'ratio':>7s} {'target':>7s}  met  peer")
    for group, name, ours, peer, label, target, note in ROWS:
        ratio = ours / peer
        met = "yes" if ratio <= target else "NO"
        print(f"{group:11s} {name:72s} {ours * 1e3:11.2f} {peer * 1e3:10.2f} {ratio:6.2f}x {target:6.2f}x  {met:3s}  "
              f"{label}{'  ' + note if note else ''}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--groups", default="builders,random,readers,xml,conversions,absorbs,copies,datacopies,setops,"
                                        "flow,assort")
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--reader-sizes", default="100000,1000000,4000000")
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    groups = a.groups.split(",")
    sizes = [int(s) for s in a.sizes.split(",")]
    r = a.repeat
    print(f"# load {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {len(os.sched_getaffinity(0))} cpus; "
          f"module {q.__file__}; best of {r}, wall ms", flush=True)
    time.sleep(0.5)  # the peers' worker threads go idle after import
    started = time.perf_counter()
    steps = {"builders": lambda: builders(sizes, r), "random": lambda: random_graphs(sizes, r),
             "readers": lambda: readers([int(s) for s in a.reader_sizes.split(",")], max(3, r // 2)),
             "xml": lambda: xml_readers(sizes, max(3, r // 2)), "conversions": lambda: conversions(sizes, r),
             "absorbs": lambda: absorbs(sizes, r), "copies": lambda: copies(sizes, r, False),
             "datacopies": lambda: copies(sizes, r, True), "setops": lambda: set_operators(sizes, max(3, r // 2)),
             "flow": lambda: flow(r), "assort": lambda: assortativity(sizes, r)}
    for group in groups:
        steps[group]()
        gc.collect()
    table()
    print(f"# {time.perf_counter() - started:.0f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
