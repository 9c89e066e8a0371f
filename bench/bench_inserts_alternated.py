"""Insert paths of Graph and DiGraph timed for two builds of the module in one process, call by call
alternated (best of N wall and thread CPU time), with rustworkx's add_edges_from beside them.

  PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_inserts_alternated.py \\
      --before /tmp/before/python/quorvex/_qvx*.so [-n 100000] [--repeat 7]

Rows: an add_edge loop of new edges; an add_edge loop onto edges already there with an attribute
(their dicts handed out, the stores caught up), giving the values held or new ones; add_edges_from of new pairs and of (u, v, dict)
triples onto a graph holding edges with handed-out dicts; add_weighted_edges_from; DiGraph.to_undirected
read_edgelist and a directed read_gml (the fresh builds)."""
import argparse
import glob
import os
import random
import tempfile

from alternate import least, modules, turned
from harness import load_module, wall_and_cpu


def cases(q, n, pairs, triples, path, gml):
    def edge_loop(cls):
        def run():
            G = cls()
            G.add_nodes_from(range(n))
            ae = G.add_edge
            for u, v in pairs:
                ae(u, v)
        return run

    def existing_loop(cls):
        G = cls()
        G.add_edges_from(pairs)
        for _ in G.edges(data=True):
            pass

        def run():
            ae = G.add_edge
            for u, v in pairs:
                ae(u, v, w=1)
        return run

    def existing_new_values(cls):
        G = cls()
        G.add_edges_from(pairs)
        for _ in G.edges(data=True):
            pass
        for u, v in pairs:
            G.add_edge(u, v, w=1)
        vals = [1000 + i for i in range(len(pairs))]

        def run():
            ae = G.add_edge
            for (u, v), x in zip(pairs, vals):
                ae(u, v, w=x + 0)  # a new int object each call
        return run

    def from_pairs(cls):
        return lambda: cls().add_edges_from(pairs)

    def triples_onto(cls):
        def run():
            G = cls()
            G.add_edges_from(pairs[: n // 2])
            for _ in G.edges(data=True):
                pass
            G.add_edges_from(triples)
        return run

    def weighted(cls):
        return lambda: cls().add_weighted_edges_from([(u, v, w["weight"]) for u, v, w in triples])

    D = q.DiGraph()
    D.add_edges_from(triples)
    out = {}
    for cls in (q.Graph, q.DiGraph):
        c = cls.__name__
        out[f"{c} add_edge loop (new)"] = edge_loop(cls)
        out[f"{c} add_edge loop (existing, w=1)"] = existing_loop(cls)
        out[f"{c} add_edge loop (existing, new values)"] = existing_new_values(cls)
        out[f"{c} add_edges_from pairs"] = from_pairs(cls)
        out[f"{c} add_edges_from triples onto dicts"] = triples_onto(cls)
        out[f"{c} add_weighted_edges_from"] = weighted(cls)
    out["DiGraph.to_undirected"] = lambda: D.to_undirected()
    out["Graph read_edgelist"] = lambda: q.read_edgelist(path)
    out["DiGraph read_gml"] = lambda: q.read_gml(gml)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", default=None)
    ap.add_argument("-n", type=int, default=100_000)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--only", default=None, help="run the rows whose name holds this text")
    a = ap.parse_args()
    after = a.after or glob.glob(os.path.join(os.path.dirname(__file__), "..", "python", "quorvex", "_qvx*.so"))[0]
    mods = dict(modules(glob.glob(a.before)[0], load_module(after)))
    rng = random.Random(1)
    pairs = [(rng.randrange(a.n), rng.randrange(a.n)) for _ in range(a.n)]
    triples = [(u, v, {"weight": rng.random()}) for u, v in pairs]
    with tempfile.NamedTemporaryFile("w", suffix=".edges", delete=False) as f:
        for u, v in pairs:
            f.write(f"{u} {v}\n")
        path = f.name
    with tempfile.NamedTemporaryFile("w", suffix=".gml", delete=False) as f:
        f.write("graph [\n directed 1\n")
        for i in range(a.n):
            f.write(f' node [ id {i} label "{i}" ]\n')
        for u, v in dict.fromkeys(pairs):
            f.write(f" edge [ source {u} target {v} ]\n")
        f.write("]\n")
        gml = f.name
    runs = {k: cases(m, a.n, pairs, triples, path, gml) for k, m in mods.items()}
    try:
        import rustworkx as rx

        def peer():
            g = rx.PyGraph()
            g.add_nodes_from(range(a.n))
            g.add_edges_from([(u, v, w) for u, v, w in triples])
        peer_fn = peer
    except ImportError:
        peer_fn = None
    names = [k for k in runs["before"] if a.only is None or a.only in k]
    best = {}
    for r in range(a.repeat):
        for k in names:
            for m in turned(("before", "after"), r):
                best[(k, m)] = least(best.get((k, m)), wall_and_cpu(runs[m][k], collect=True))
        if peer_fn is not None:
            best[("peer", "peer")] = least(best.get(("peer", "peer")), wall_and_cpu(peer_fn, collect=True))
    peer_ms = best.get(("peer", "peer"), (float("nan"),))[0] * 1e3
    print(f"n = {a.n}; rustworkx add_edges_from {peer_ms:.1f} ms (wall)")
    print(f"{'row':42s} {'before ms':>10s} {'after ms':>10s} {'cpu b/a ms':>16s} {'after/before':>12s} {'after/rx':>9s}")
    for k in names:
        (bw, bc), (aw, ac) = best[(k, "before")], best[(k, "after")]
        print(f"{k:42s} {bw*1e3:10.1f} {aw*1e3:10.1f} {bc*1e3:7.1f}/{ac*1e3:<8.1f} {aw/bw:12.3f} {aw*1e3/peer_ms:9.2f}")
    os.unlink(path)
    os.unlink(gml)


if __name__ == "__main__":
    main()
