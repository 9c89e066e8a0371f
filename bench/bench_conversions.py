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
        [--only conversions|absorbs|copies] [--heap fresh|warm|kept]

Every call, the peer's as this library's, gets its memory the same way, chosen by --heap
(harness.heap_timed): fresh (default) from a trimmed heap, faulting in the pages of what it makes;
warm right after an untimed call with freed blocks kept; kept straight after whatever ran before
(the old default, where a previous job's frees could hand one library its pages already faulted in).
The minor faults of the best call are shown beside its time: here the live-dict cases free many
small blocks between the peer's calls, and a trimmed heap still hands rustworkx part of its pages
already faulted in (MultiGraph to_directed at 10^6: 1.3 thousand faults, against 12.4 thousand for
its 48 MB result in bench_multigraph_to_directed_alternated.py, where only the copies alternate), so
that script's reading is the one for a first build of that size.

Without rustworkx (the project's .venv) only quorvex and the floors are timed.
"""

import argparse
import gc
import random

import quorvex._qvx as q
from harness import HEAPS, heap_timed, keep_heap_pages

try:
    import rustworkx
except ImportError:
    rustworkx = None


def best_alternated(cases, repeat, heap="fresh"):
    """(wall s, minor faults) of the fastest of `repeat` runs of each case's fn(setup()), the cases of
    one job alternated call by call, setup untimed, each run's memory got as `heap` says
    (harness.heap_timed); the result is freed untimed. Alternated, every library's call follows the
    same mix of calls: timed back to back, rustworkx's MultiGraph to_directed at 10^5 read 4-5 ms, and
    8-9 ms (no page faults either way) once this library's copies ran in the same loop."""
    out = [(float("inf"), 0)] * len(cases)
    for _ in range(repeat):
        for i, (fn, setup) in enumerate(cases):
            arg = setup()
            wall, _, faults = heap_timed(lambda: fn(arg), heap)
            out[i] = min(out[i], (wall, faults))
            del arg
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
    ap.add_argument("--heap", choices=HEAPS, default="fresh")
    ap.add_argument("--warm", action="store_true", help="the same as --heap warm")
    args = ap.parse_args()
    if args.warm:
        args.heap = "warm"
    if args.heap == "warm" and not keep_heap_pages():
        raise SystemExit("--heap warm needs glibc's mallopt")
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
    rows = []  # (job, case, (seconds, minor faults), is_reference)
    queued = []  # the current job's cases, timed together when the next job starts or at the end

    def flush():
        for (job, case, _, _, ref), t in zip(queued, best_alternated([q[2:4] for q in queued], R, args.heap)):
            rows.append((job, case, t, ref))
        queued.clear()

    def run(job, case, fn, setup, ref=False):
        if queued and queued[0][0] != job:
            flush()
        queued.append((job, case, fn, setup, ref))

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

    flush()
    print(f"{m} edges, {n} nodes, best of {R}, cases of a job alternated, {args.heap} heap, cold caches; [minor faults]; ratio: case / reference "
          "(rustworkx or the C floor) of its job")
    for job in dict.fromkeys(r[0] for r in rows):
        mine = [r for r in rows if r[0] == job]
        refs = [r[2][0] for r in mine if r[3]]
        floor = min(refs) if refs else None
        print(job)
        for _, case, (t, faults), ref in mine:
            ratio = f"{t / floor:6.2f}x" if floor else "   -  "
            print(f"  {case:48s} {t * 1e3:10.1f} ms [{faults:7d}] {ratio}")


if __name__ == "__main__":
    main()
