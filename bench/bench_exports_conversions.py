"""The copy constructors between classes and the in-place stochastic normalisation on a random graph
of 10^6 edges with one attribute, side by side with the peers in one run, each case printed with its
ratio to the fastest peer of the same job (or to the Python-level loop where no peer has the job):

- graph_absorb_digraph (Graph from DiGraph) against igraph as_undirected() and rustworkx to_undirected();
- digraph_absorb_graph_bidirected (DiGraph from Graph) and multigraph_absorb_graph (MultiGraph from
  Graph) against igraph as_directed(), rustworkx to_directed() and the landed Graph.to_directed();
- stochastic_graph_normalize_digraph_inplace against a Python loop over the graph's edge dicts.

The peers live only in the separate venv that ../shared/bench/peers/setup makes:

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_exports_conversions.py [--m 1000000]

Without them (the project's .venv) only quorvex and the loops are timed.
"""

import argparse
import gc
import random
import time

import quorvex._qvx as q

try:
    import igraph
except ImportError:
    igraph = None
try:
    import rustworkx
except ImportError:
    rustworkx = None


def best(fn, setup, repeat):
    """The fastest of `repeat` runs of fn(setup()), setup untimed."""
    out = float("inf")
    for _ in range(repeat):
        arg = setup()
        gc.collect()
        t = time.perf_counter()
        fn(arg)
        out = min(out, time.perf_counter() - t)
    return out


def random_edges(n, m, seed=1):
    rnd = random.Random(seed)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u != v and (u, v) not in seen:
            seen.add((u, v))
            edges.append((u, v, rnd.random()))
    return edges


def python_stochastic(g):
    totals = {}
    for u, _, d in g.edges(data=True):
        totals[u] = totals.get(u, 0) + d.get("w", 1)
    for u, _, d in g.edges(data=True):
        s = totals[u]
        d["w"] = d.get("w", 1) / s if s else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=10**6)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    m, n = args.m, max(2, args.m // 10)
    edges = random_edges(n, m)

    def digraph():
        d = q.DiGraph()
        d.add_nodes_from(range(n))
        d.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
        return d

    def graph():
        g = q.Graph()
        g.add_nodes_from(range(n))
        g.add_edges_from((u, v, {"w": w}) for u, v, w in edges)
        return g

    dg, g = digraph(), graph()
    rows = []  # (job, case, seconds, is_peer)

    def run(job, case, fn, setup, peer=False):
        rows.append((job, case, best(fn, setup, args.repeat), peer))

    run("Graph from DiGraph", "graph_absorb_digraph", lambda a: q.graph_absorb_digraph(*a), lambda: (q.Graph(), dg))
    run("DiGraph from Graph", "digraph_absorb_graph_bidirected", lambda a: q.digraph_absorb_graph_bidirected(*a),
        lambda: (q.DiGraph(), g))
    run("DiGraph from Graph", "Graph.to_directed()", lambda a: a.to_directed(), lambda: g)
    run("MultiGraph from Graph", "multigraph_absorb_graph", lambda a: q.multigraph_absorb_graph(*a),
        lambda: (q.MultiGraph(), g))
    run("MultiGraph from Graph", "Graph.to_directed()", lambda a: a.to_directed(), lambda: g)
    if igraph is not None:
        ig_d = igraph.Graph(n=n, edges=[(u, v) for u, v, _ in edges], directed=True, edge_attrs={"w": [w for *_, w in edges]})
        ig_u = ig_d.as_undirected(mode="collapse", combine_edges="last")
        run("Graph from DiGraph", "igraph as_undirected()", lambda a: a.as_undirected(mode="collapse", combine_edges="last"),
            lambda: ig_d, True)
        for job in ("DiGraph from Graph", "MultiGraph from Graph"):
            run(job, "igraph as_directed()", lambda a: a.as_directed(), lambda: ig_u, True)
    if rustworkx is not None:
        rx_d = rustworkx.PyDiGraph()
        rx_d.add_nodes_from(range(n))
        rx_d.add_edges_from([(u, v, {"w": w}) for u, v, w in edges])
        rx_u = rustworkx.PyGraph()
        rx_u.add_nodes_from(range(n))
        rx_u.add_edges_from([(u, v, {"w": w}) for u, v, w in edges])
        run("Graph from DiGraph", "rustworkx to_undirected()", lambda a: a.to_undirected(), lambda: rx_d, True)
        for job in ("DiGraph from Graph", "MultiGraph from Graph"):
            run(job, "rustworkx to_directed()", lambda a: a.to_directed(), lambda: rx_u, True)
    run("stochastic in place", "stochastic_graph_normalize_digraph_inplace",
        lambda a: q.stochastic_graph_normalize_digraph_inplace(a, "w"), digraph)
    run("stochastic in place", "Python loop over the edge dicts", python_stochastic, digraph, True)

    print(f"{m} edges, {n} nodes, best of {args.repeat}; ratio: case / fastest peer (or loop) of its job")
    for job in dict.fromkeys(r[0] for r in rows):
        mine = [r for r in rows if r[0] == job]
        peers = [r[2] for r in mine if r[3]]
        floor = min(peers) if peers else None
        print(job)
        for _, case, t, peer in mine:
            ratio = f"{t / floor:6.2f}x" if floor else "   -  "
            print(f"  {case:48s} {t * 1e3:10.1f} ms  {ratio}")


if __name__ == "__main__":
    main()
