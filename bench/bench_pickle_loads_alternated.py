"""pickle.loads of all four classes, an earlier build's module and this one alternated call by call in
one process, with rustworkx's loads of the same graph in the same loop. Graphs: m edges over m/10
nodes (no repeated pair), of three kinds: "int" (bare int nodes and edges), "weighted" (int nodes
with {"x": float}, edges with {"weight": float}) and "str" (str nodes, edges with {"weight": float}).
Each module loads its own pickle (protocol 5); the pickle names quorvex._qvx, so each module's
loads go through an Unpickler that resolves that name (and the module import the pickle calls) to
the module being timed. Times are thread CPU ms, best of --repeat, collector on as in any program.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_pickle_loads_alternated.py \
        [--sizes 200000,1000000] [--repeat 5] [--before /tmp/qvx156-before] [--kinds int,weighted,str]
        [--classes Graph,DiGraph,MultiGraph,MultiDiGraph] [--dumps]
"""

import argparse
import gc
import importlib
import io
import os
import pickle
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
import quorvex._qvx as current  # noqa: E402
from alternate import best_of, cpu_ms, modules  # noqa: E402


def pairs_of(n, m, seed=1):
    rnd = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append(k)
    return out


def unpickler_for(mod):
    def import_module(name, package=None):
        return mod if name == "quorvex._qvx" else importlib.import_module(name, package)

    class U(pickle.Unpickler):
        def find_class(self, module, name):
            if module in ("quorvex", "quorvex._qvx"):
                return getattr(mod, name)
            if module == "importlib" and name == "import_module":
                return import_module
            return super().find_class(module, name)

    return lambda data: U(io.BytesIO(data)).load()


def dumps_of(mod, G):
    """The pickle of G, a graph of `mod`: the pickler checks that quorvex.<class> is G's class."""
    import quorvex

    name = type(G).__name__
    held = getattr(quorvex, name)
    setattr(quorvex, name, getattr(mod, name))
    try:
        return pickle.dumps(G, 5)
    finally:
        setattr(quorvex, name, held)


def build_q(mod, cls, kind, n, pairs, weights):
    G = getattr(mod, cls)()
    if kind == "int":
        G.add_nodes_from(range(n))
        G.add_edges_from(pairs)
    elif kind == "weighted":
        G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
        G.add_edges_from((u, v, {"weight": w}) for (u, v), w in zip(pairs, weights))
    else:
        G.add_nodes_from(f"n{i}" for i in range(n))
        G.add_edges_from((f"n{u}", f"n{v}", {"weight": w}) for (u, v), w in zip(pairs, weights))
    return G


def build_rx(rx, cls, kind, n, pairs, weights):
    g = (rx.PyDiGraph if "Di" in cls else rx.PyGraph)(multigraph=cls.startswith("Multi"))
    if kind == "int":
        g.add_nodes_from(list(range(n)))
        g.extend_from_edge_list(pairs)
    elif kind == "weighted":
        g.add_nodes_from([{"x": float(i)} for i in range(n)])
        g.extend_from_weighted_edge_list([(u, v, {"weight": w}) for (u, v), w in zip(pairs, weights)])
    else:
        g.add_nodes_from([f"n{i}" for i in range(n)])
        g.extend_from_weighted_edge_list([(u, v, {"weight": w}) for (u, v), w in zip(pairs, weights)])
    return g


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="200000,1000000")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--before", default="/tmp/qvx156-before")
    ap.add_argument("--kinds", default="int,weighted,str")
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--dumps", action="store_true", help="also time dumps")
    a = ap.parse_args()
    import rustworkx as rx

    mods = dict(modules(a.before, current, after="now"))
    loads = {k: unpickler_for(m) for k, m in mods.items()}
    print(f"# load {os.getloadavg()}", flush=True)
    for m in map(int, a.sizes.split(",")):
        n = m // 10
        pairs = pairs_of(n, m)
        rnd = random.Random(2)
        weights = [rnd.random() for _ in pairs]
        for kind in a.kinds.split(","):
            for cls in a.classes.split(","):
                graphs = {k: build_q(mod, cls, kind, n, pairs, weights) for k, mod in mods.items()}
                g = build_rx(rx, cls, kind, n, pairs, weights)
                data = {k: dumps_of(mods[k], G) for k, G in graphs.items()}
                rd = pickle.dumps(g, 5)
                gc.collect()
                gc.freeze()
                jobs = [(k, lambda k=k: loads[k](data[k])) for k in mods] + [("rx", lambda: pickle.loads(rd))]
                if a.dumps:
                    jobs += [(k + " dumps", lambda k=k: dumps_of(mods[k], graphs[k])) for k in mods]
                    jobs += [("rx dumps", lambda: pickle.dumps(g, 5))]
                best = best_of(jobs, a.repeat, cpu_ms, turn=False)
                gc.unfreeze()
                print(f"{cls:12} {kind:8} m={m:<8} " + " ".join(f"{k}={v:7.1f}" for k, v in best.items()) +
                      f"  before/rx={best['before'] / best['rx']:.2f} now/rx={best['now'] / best['rx']:.2f}"
                      f" bytes={len(data['now'])}", flush=True)
                del graphs, g, data, rd
                gc.collect()


if __name__ == "__main__":
    main()
