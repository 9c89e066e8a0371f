"""Dict, list, triple and text exports and the attribute scans against the peers in one run, on a
random Graph of 10^6 edges with one attribute: to_dict_of_dicts_undirected, adjacency_dict_shared
(cold: after a mutation; warm: unchanged), to_dict_of_lists_undirected and edges_nbunch_data(data=True)
beside igraph to_dict_dict() / to_dict_list() / get_edgelist(), rustworkx edge_list() /
weighted_edge_list() and the same results built in Python from the graph's own views;
generate_edgelist_rust in MB/s beside igraph write_ncol to a tmpfs file and a Python join over
G.edges(data=True); the scans beside one Python pass over G.edges(data=True). Each case prints its best
time and its ratio to the fastest peer of its group ("py" rows are peers too).

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_exports_dicts.py          # with the peers
    .venv/bin/python bench/bench_exports_dicts.py               # quorvex alone
    ... bench/bench_exports_dicts.py --m 200000                  # smaller"""

import argparse
import os
import random
import sys
import tempfile

from harness import best_time, random_pairs


def try_peer(out, group, name, fn, repeat):
    try:
        fn()
    except Exception as e:  # a peer without the method is skipped
        print(f"  (skipped {name}: {type(e).__name__}: {e})", file=sys.stderr)
        return
    out.setdefault(group, {})[name] = best_time(fn, repeat, collect=True) * 1e3


def cases(m, repeat):
    from quorvex import _qvx
    edges, n, rng = random_pairs(m)
    weights = [rng.randint(1, 9) for _ in edges]
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": w}) for (u, v), w in zip(edges, weights))
    nodes = list(G)

    def cold_shared():
        G.add_node(-1)
        G.remove_node(-1)
        return _qvx.adjacency_dict_shared(G)

    _qvx.adjacency_dict_shared(G)
    ours = {
        "dict of dicts": {
            "to_dict_of_dicts_undirected": lambda: _qvx.to_dict_of_dicts_undirected(G),
            "adjacency_dict_shared cold": cold_shared,
            "adjacency_dict_shared warm": lambda: _qvx.adjacency_dict_shared(G),
        },
        "dict of lists": {"to_dict_of_lists_undirected": lambda: _qvx.to_dict_of_lists_undirected(G)},
        "edge triples": {"edges_nbunch_data(data=True)": lambda: _qvx.edges_nbunch_data(G, nodes, True)},
        "text": {"generate_edgelist_rust": lambda: _qvx.generate_edgelist_rust(G)},
        "scans": {
            "graph_has_any_attrs": lambda: _qvx.graph_has_any_attrs(G),
            "graph_has_edge_attr (absent name)": lambda: _qvx.graph_has_edge_attr(G, "absent"),
            "graph_edge_weights_all_int": lambda: _qvx.graph_edge_weights_all_int(G, "weight"),
        },
    }
    timed = {g: {k: best_time(f, repeat, collect=True) * 1e3 for k, f in cs.items()} for g, cs in ours.items()}
    text_bytes = sum(len(line) + 1 for line in _qvx.generate_edgelist_rust(G))

    peers = {}
    try_peer(peers, "dict of dicts", "py {u: dict(G[u])}", lambda: {u: dict(G[u]) for u in G}, repeat)
    try_peer(peers, "dict of lists", "py {u: list(G[u])}", lambda: {u: list(G[u]) for u in G}, repeat)
    try_peer(peers, "edge triples", "py list(G.edges(nodes, data=True))",
             lambda: list(G.edges(nbunch=nodes, data=True)), repeat)
    try_peer(peers, "text", "py join over G.edges(data=True)",
             lambda: "\n".join(f"{u} {v} weight={d['weight']}" for u, v, d in G.edges(data=True)), repeat)
    try_peer(peers, "scans", "py one pass over G.edges(data=True)",
             lambda: any("absent" in d for _, _, d in G.edges(data=True)), repeat)
    try:
        import igraph
        ig = igraph.Graph(n=n, edges=edges)
        ig.es["weight"] = weights
        try_peer(peers, "dict of dicts", "igraph to_dict_dict", lambda: ig.to_dict_dict(), repeat)
        try_peer(peers, "dict of lists", "igraph to_dict_list", lambda: ig.to_dict_list(), repeat)
        try_peer(peers, "edge triples", "igraph get_edgelist", lambda: ig.get_edgelist(), repeat)
        shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
        with tempfile.NamedTemporaryFile(dir=shm, suffix=".ncol") as f:
            try_peer(peers, "text", "igraph write_ncol (tmpfs)", lambda: ig.write_ncol(f.name), repeat)
    except ImportError:
        pass
    try:
        import rustworkx as rx
        r = rx.PyGraph()
        r.add_nodes_from(range(n))
        r.add_edges_from([(u, v, w) for (u, v), w in zip(edges, weights)])
        try_peer(peers, "edge triples", "rustworkx edge_list", lambda: r.edge_list(), repeat)
        try_peer(peers, "edge triples", "rustworkx weighted_edge_list", lambda: r.weighted_edge_list(), repeat)
    except ImportError:
        pass
    return timed, peers, text_bytes


def report(timed, peers, text_bytes):
    for group, cs in timed.items():
        fastest = min(peers.get(group, {}).values(), default=None)
        print(f"-- {group}")
        for name, ms in {**cs, **peers.get(group, {})}.items():
            ratio = f"{ms / fastest:6.2f}x" if fastest else "   -   "
            rate = f"{text_bytes / 1e3 / ms:8.1f} MB/s" if group == "text" else ""
            print(f"{name:48s} {ms:10.2f} ms {ratio} {rate}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--m", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    report(*cases(a.m, a.repeat))


if __name__ == "__main__":
    main()
