"""Node-link JSON on a graph of 10^6 edges (n = 10^5) with two edge attributes: node_link_data,
read_json_graph and node_link_graph, beside rustworkx node_link_json / parse_node_link_json and the
interpreter's json.dumps / json.loads of the same document, with MB/s of the document and each case's
ratio to the fastest anchor; also the share of json.loads inside node_link_data and of json.dumps
inside node_link_graph.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_readwrite_json.py   # with the peers
    .venv/bin/python bench/bench_readwrite_json.py        # quorvex alone"""

import io
import json
import os
import random

from harness import best_time


def main():
    from quorvex import _qvx
    n, m = 100_000, 1_000_000
    rng = random.Random(1)
    seen = set()
    while len(seen) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            seen.add((min(u, v), max(u, v)))
    edges = sorted(seen)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": rng.random(), "kind": rng.randrange(10)}) for u, v in edges)
    data = _qvx.node_link_data(G)
    text = json.dumps(data, indent=2)
    mb = len(text.encode()) / 1e6
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus; n={n} m={m}; document {mb:.1f} MB")

    rows = {}
    rows["node_link_data"] = best_time(lambda: _qvx.node_link_data(G), 3)
    loads = best_time(lambda: json.loads(text), 3)
    rows["json.loads of the document"] = loads
    rows["read_json_graph"] = best_time(lambda: _qvx.read_json_graph(io.StringIO(text)), 3)
    rows["node_link_graph"] = best_time(lambda: _qvx.node_link_graph(data), 3)
    dumps = best_time(lambda: json.dumps(data), 3)
    rows["json.dumps of the document"] = dumps
    peers = {}
    try:
        import rustworkx as rx
        g = rx.PyGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from((u, v, {"weight": str(w), "kind": str(k)})
                         for (u, v), w, k in zip(edges, (rng.random() for _ in edges), (1 for _ in edges)))
        rtext = rx.node_link_json(g, edge_attrs=lambda e: e)
        peers["node_link_data"] = best_time(lambda: rx.node_link_json(g, edge_attrs=lambda e: e), 3)
        peers["read_json_graph"] = best_time(lambda: rx.parse_node_link_json(rtext), 3)
        peers["node_link_graph"] = peers["read_json_graph"]
    except ImportError:
        pass
    anchors = {"node_link_data": dumps, "read_json_graph": loads, "node_link_graph": loads}
    for case, t in rows.items():
        line = f"  {case:<30} {t * 1e3:9.1f} ms  {mb / t:7.1f} MB/s"
        if case in anchors:
            fastest = min([anchors[case]] + ([peers[case]] if case in peers else []))
            line += f"  {t / fastest:5.2f}x fastest anchor"
            if case in peers:
                line += f"  (rustworkx {peers[case] * 1e3:.1f} ms)"
        print(line)
    print(f"  share of json.loads in node_link_data: {loads / rows['node_link_data']:.0%}; "
          f"of json.dumps in node_link_graph: {dumps / rows['node_link_graph']:.0%}")


if __name__ == "__main__":
    main()
