"""Class conversions and copies of a random weighted graph (one float per edge), all four classes, side
by side with rustworkx where it has the job, each case printed with its ratio to the peer (or floor):

- Graph.to_directed(), MultiGraph.to_directed(), DiGraph.to_undirected(), MultiDiGraph.to_undirected()
  against rustworkx to_directed() / to_undirected();
- the absorb conversions (graph_absorb_digraph, digraph_absorb_graph_bidirected,
  multigraph_absorb_graph, MultiDiGraph._qvx_absorb_digraph_keyed / _qvx_absorb_graph_bidirected);
- copy() of each class untouched, against rustworkx copy();
- copy() of each class after one data pass (every edge dict handed out), against copying those live
  dicts alone in C (list(map(dict.copy, dicts))).

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_conversions.py [--m 1000000]
        [--only conversions|absorbs|copies]

Without rustworkx (the project's .venv) only quorvex and the floors are timed.
"""

import argparse
import gc
import random
import time

import quorvex._qvx as q
from harness import cold_caches

try:
    import rustworkx
except ImportError:
    rustworkx = None


def best(fn, setup, repeat, warm=False):
    """The fastest of `repeat` runs of fn(setup()), setup untimed; the result is freed untimed. Each run
    starts with cold caches, or with fn's own data brought in by one untimed call when `warm`."""
    out = float("inf")
    for _ in range(repeat):
        arg = setup()
        gc.collect()
        if warm:
            del_me = fn(arg)
            del del_me
        else:
            cold_caches()
        t = time.perf_counter()
        r = fn(arg)
        out = min(out, time.perf_counter() - t)
        del r, arg
    return out


def random_edges(n, m, seed=1):
    rnd = random.Random(seed)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v and (min(u, v), max(u, v)) not in seen:
            seen.add((min(u, v), max(u, v)))
            edges.append((u, v, rnd.random()))
    return edges


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=10**6)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only", choices=("conversions", "absorbs", "copies"), default=None,
                    help="time one group of jobs only")
    ap.add_argument("--warm", action="store_true", help="time each call right after an untimed one")
    args = ap.parse_args()
    m, n, R = args.m, max(2, args.m // 10), args.repeat
    edges = random_edges(n, m)

    def build(cls):
        g = cls()
        g.add_nodes_from(range(n))
        g.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
        return g

    classes = {"Graph": q.Graph, "DiGraph": q.DiGraph, "MultiGraph": q.MultiGraph, "MultiDiGraph": q.MultiDiGraph}
    plain = {k: build(c) for k, c in classes.items()}
    live = {k: build(c) for k, c in classes.items()}
    dicts = {}
    for k, g in live.items():
        dicts[k] = [d for *_, d in g.edges(data=True)]
    rx = {}
    if rustworkx is not None:
        for k in classes:
            multi = k.startswith("Multi")
            g = rustworkx.PyDiGraph(multigraph=multi) if "Di" in k else rustworkx.PyGraph(multigraph=multi)
            g.add_nodes_from(range(n))
            g.add_edges_from([(u, v, {"w": w}) for u, v, w in edges])
            rx[k] = g
    gc.collect()
    gc.freeze()
    rows = []  # (job, case, seconds, is_reference)

    def run(job, case, fn, setup, ref=False):
        rows.append((job, case, best(fn, setup, R, args.warm), ref))

    conv = [("Graph", "to_directed"), ("MultiGraph", "to_directed"), ("DiGraph", "to_undirected"),
            ("MultiDiGraph", "to_undirected")]
    for k, meth in conv if args.only in (None, "conversions") else ():
        job = f"{k}.{meth}()"
        run(job, "quorvex", lambda g, meth=meth: getattr(g, meth)(), lambda k=k: plain[k])
        run(job, "quorvex, live dicts", lambda g, meth=meth: getattr(g, meth)(), lambda k=k: live[k])
        if k in rx:
            run(job, f"rustworkx {meth}()", lambda g, meth=meth: getattr(g, meth)(), lambda k=k: rx[k], True)

    absorbs = [
        ("graph_absorb_digraph", lambda a: q.graph_absorb_digraph(*a), q.Graph, "DiGraph", "to_undirected"),
        ("digraph_absorb_graph_bidirected", lambda a: q.digraph_absorb_graph_bidirected(*a), q.DiGraph, "Graph",
         "to_directed"),
        ("multigraph_absorb_graph", lambda a: q.multigraph_absorb_graph(*a), q.MultiGraph, "Graph", None),
        ("MultiDiGraph._qvx_absorb_digraph_keyed", lambda a: a[0]._qvx_absorb_digraph_keyed(a[1]), q.MultiDiGraph,
         "DiGraph", None),
        ("MultiDiGraph._qvx_absorb_graph_bidirected", lambda a: a[0]._qvx_absorb_graph_bidirected(a[1]),
         q.MultiDiGraph, "Graph", "to_directed"),
    ]
    for name, fn, target, src, rx_meth in absorbs if args.only in (None, "absorbs") else ():
        job = name
        run(job, "quorvex", fn, lambda target=target, src=src: (target(), plain[src]))
        run(job, "quorvex, live dicts", fn, lambda target=target, src=src: (target(), live[src]))
        if rx_meth and src in rx:
            run(job, f"rustworkx {rx_meth}()", lambda g, rx_meth=rx_meth: getattr(g, rx_meth)(),
                lambda src=src: rx[src], True)
        elif src in rx:
            run(job, "rustworkx copy()", lambda g: g.copy(), lambda src=src: rx[src], True)

    copies = classes if args.only in (None, "copies") else {}
    for k in copies:
        job = f"{k}.copy() untouched"
        run(job, "quorvex", lambda g: g.copy(), lambda k=k: plain[k])
        if k in rx:
            run(job, "rustworkx copy()", lambda g: g.copy(), lambda k=k: rx[k], True)
    for k in copies:
        job = f"{k}.copy() after a data pass"
        run(job, "quorvex", lambda g: g.copy(), lambda k=k: live[k])
        run(job, "list(map(dict.copy, live dicts))", lambda ds: list(map(dict.copy, ds)), lambda k=k: dicts[k], True)

    print(f"{m} edges, {n} nodes, best of {R}, {'warm' if args.warm else 'cold'} caches; ratio: case / reference (rustworkx or the C floor) of its job")
    for job in dict.fromkeys(r[0] for r in rows):
        mine = [r for r in rows if r[0] == job]
        refs = [r[2] for r in mine if r[3]]
        floor = min(refs) if refs else None
        print(job)
        for _, case, t, ref in mine:
            ratio = f"{t / floor:6.2f}x" if floor else "   -  "
            print(f"  {case:48s} {t * 1e3:10.1f} ms  {ratio}")


if __name__ == "__main__":
    main()
