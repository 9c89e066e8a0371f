"""read_graphml and read_gexf of a weighted graph (float weight per edge, about m / 10 nodes) as the
edge count grows (m = 10^5, 10^6), beside igraph's Read_GraphML of the same graph, in one process.
igraph reads no GEXF: read_gexf is set beside igraph's read of the same graph written as GraphML.
Both documents are written by quorvex's own writers; files on tmpfs. Prints each reader's best time
and its ratio to igraph.

    py=/root/.cache/quorvex-peers-venv/bin/python
    PYTHONPATH=python $py bench/bench_read_xml_growth.py                 # 10^5, 10^6
    PYTHONPATH=python $py bench/bench_read_xml_growth.py 100000          # chosen sizes
    PYTHONPATH=python $py bench/bench_read_xml_growth.py --directed      # DiGraph documents
"""

import os
import random
import sys
import tempfile
import time


def best(fn, repeat):
    t = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - start)
    return t


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    directed = "--directed" in sys.argv
    sizes = [int(a) for a in args] or [100_000, 1_000_000]
    from quorvex import _qvx as q

    try:
        import igraph
    except ImportError:
        igraph = None
    print(f"quorvex from {os.path.dirname(q.__file__)}; {'directed' if directed else 'undirected'}; "
          f"load {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as d:
        for m in sizes:
            n = max(2, m // 10)
            rng = random.Random(1)
            G = q.DiGraph() if directed else q.Graph()
            G.add_nodes_from(range(n))
            while G.number_of_edges() < m:
                u, v = rng.randrange(n), rng.randrange(n)
                G.add_edge(u, v, weight=round(rng.random(), 6))
            gml = os.path.join(d, f"g_{m}.graphml")
            gexf = os.path.join(d, f"g_{m}.gexf")
            q.write_graphml(G, gml)
            q.write_gexf(G, gexf)
            del G
            repeat = 3
            cases = {
                "read_graphml": lambda: q.read_graphml(gml),
                "read_gexf": lambda: q.read_gexf(gexf),
            }
            if igraph is not None:
                cases["igraph Read_GraphML"] = lambda: igraph.Graph.Read_GraphML(gml)
            times = {k: best(f, repeat) for k, f in cases.items()}
            peer = times.get("igraph Read_GraphML")
            for k, t in times.items():
                line = f"m={m:>8} {k:22s} {t * 1e3:9.1f} ms"
                if peer and not k.startswith("igraph"):
                    line += f"  {t / peer:5.2f}x igraph (GraphML)"
                print(line, flush=True)


if __name__ == "__main__":
    main()
