"""eulerian_circuit on a grid torus of about 10^6 edges (every degree 4, so Eulerian), and
find_cycle and find_cycle_simple on a random acyclic DiGraph of 10^6 edges (n = 10^5; no cycle, so
each searches the whole graph), side by side in one run with the peers, every result handed to
Python: rustworkx digraph_find_cycle and igraph is_dag beside the full searches, and igraph's or
rustworkx's Eulerian circuit where the installed version has one. Each case is given as the ratio
to the fastest peer of the same case.

The peers live only in the separate venv that ../shared/bench/peers/setup makes; run this with
that interpreter and the project's package on the path:

    PYTHONPATH=python $(../shared/bench/peers/setup) bench/bench_euler_cycles.py [--repeat 5]

Without the peers (the project's .venv) only quorvex is timed. The kernels alone, the bare CSR
walks and the share of sorting the rows into node order in find_cycle are bench_euler_cycles.cpp's.
"""

import argparse
import gc
import os
import random
import time
from harness import best_ms


def torus(side):
    edges = []
    for r in range(side):
        for c in range(side):
            v = r * side + c
            edges.append((v, r * side + (c + 1) % side))
            edges.append((v, ((r + 1) % side) * side + c))
    return edges


def random_dag(n, m, seed=1):
    """m distinct arcs, each from the earlier to the later node of a random ranking (so node order is
    not a topological order)."""
    rnd = random.Random(seed)
    rank = list(range(n))
    rnd.shuffle(rank)
    seen, edges = set(), []
    while len(edges) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        if u == v:
            continue
        if rank[u] > rank[v]:
            u, v = v, u
        if (u, v) in seen:
            continue
        seen.add((u, v))
        edges.append((u, v))
    return edges


def best(fn, repeat):
    return best_ms(fn, repeat, collect=True)


def quorvex_cases(grid_n, grid, dag_n, dag, simple_n, simple, repeat):
    from quorvex import _qvx
    from rodozezu.exception import RodozezUNoCycle

    G = _qvx.Graph()
    G.add_nodes_from(range(grid_n))
    G.add_edges_from(grid)
    D = _qvx.DiGraph()
    D.add_nodes_from(range(dag_n))
    D.add_edges_from(dag)
    S = D
    if simple is not dag:
        S = _qvx.DiGraph()
        S.add_nodes_from(range(simple_n))
        S.add_edges_from(simple)

    def find_cycle():
        try:
            return _qvx.find_cycle(D)
        except RodozezUNoCycle:
            return None

    circuit = _qvx.eulerian_circuit(G)
    assert len(circuit) == len(grid), "the torus walk is not a circuit"
    assert find_cycle() is None and _qvx.find_cycle_simple(S) is None, "the acyclic graph gave a cycle"
    return {
        "eulerian_circuit": best(lambda: _qvx.eulerian_circuit(G), repeat),
        "find_cycle": best(find_cycle, repeat),
        "find_cycle_simple": best(lambda: _qvx.find_cycle_simple(S), 1 if S is D else repeat),
    }


def peer_cases(grid_n, grid, dag_n, dag, simple_n, simple, repeat):
    out = {}

    def add(case, lib, fn):
        out.setdefault(case, {})[lib] = best(fn, repeat)

    try:
        import rustworkx as rx
        for case, n, arcs in (("find_cycle", dag_n, dag), ("find_cycle_simple", simple_n, simple)):
            d = rx.PyDiGraph()
            d.add_nodes_from(range(n))
            d.add_edges_from_no_data(arcs)
            assert len(rx.digraph_find_cycle(d)) == 0
            add(case, "rustworkx digraph_find_cycle", lambda: list(rx.digraph_find_cycle(d)))
        if hasattr(rx, "eulerian_circuit"):
            g = rx.PyGraph()
            g.add_nodes_from(range(grid_n))
            g.add_edges_from_no_data(grid)
            add("eulerian_circuit", "rustworkx eulerian_circuit", lambda: list(rx.eulerian_circuit(g)))
    except ImportError:
        pass
    try:
        import igraph
        for case, n, arcs in (("find_cycle", dag_n, dag), ("find_cycle_simple", simple_n, simple)):
            # igraph keeps is_dag's answer on the graph: a fresh graph per run, built before the clock.
            fresh = [igraph.Graph(n=n, edges=arcs, directed=True) for _ in range(repeat)]
            assert fresh[-1].is_dag()
            fresh.pop()
            fresh.append(igraph.Graph(n=n, edges=arcs, directed=True))
            add(case, "igraph is_dag (fresh graph)", lambda: fresh.pop().is_dag())
        g = igraph.Graph(n=grid_n, edges=grid)
        for name in ("eulerian_cycle", "eulerian_circuit"):
            if hasattr(g, name):
                add("eulerian_circuit", f"igraph {name}", lambda: list(getattr(g, name)()))
                break
    except ImportError:
        pass
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    side = 707  # 2 * 707^2 = 999,698 edges
    grid_n, grid = side * side, torus(side)
    dag_n, dag = 100_000, random_dag(100_000, 1_000_000)
    simple_n, simple = dag_n, dag
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    print(f"torus {side}x{side}: n={grid_n} m={len(grid)}; random acyclic DiGraph: n={dag_n} m={len(dag)}; "
          f"find_cycle_simple on n={simple_n} m={len(simple)}")
    ours = quorvex_cases(grid_n, grid, dag_n, dag, simple_n, simple, args.repeat)
    peers = peer_cases(grid_n, grid, dag_n, dag, simple_n, simple, args.repeat)
    for case, t in ours.items():
        fastest = min(peers.get(case, {}).values(), default=None)
        ratio = f"{t / fastest:6.2f}x fastest peer" if fastest else "(no peer has it)"
        print(f"  quorvex {case:<20} {t:9.2f} ms  {ratio}")
        for lib, pt in sorted(peers.get(case, {}).items(), key=lambda kv: kv[1]):
            print(f"    {lib:<36} {pt:9.2f} ms")
    print(f"load {os.getloadavg()[0]:.2f} at the end")


if __name__ == "__main__":
    main()
