"""Graph and DiGraph builds from (u, v, {"weight": x}) triples and the first data pass of a fresh
graph, with the module of an earlier build (--before DIR, a python/ tree) alternated call by call in
one process and rustworkx timed in the same rounds as the reference (PyGraph / PyDiGraph with the same
triples, each data dict the edge's payload; its walk is weighted_edge_list()):
  ctor           cls(triples) on n isolated-free nodes (the constructor's edge-list path)
  add_edges_from cls() with add_nodes_from(range(n)), then add_edges_from(triples)
  first data     the first G.edges(data=True) walk of a freshly built weighted graph
  second data    the same walk again (the dicts are made by then)
n = m // 10 nodes, m random int pairs (repeats and self-loops as they come). Times are wall ms, best of
--repeat, the collector off during each call.

    PYTHONPATH=python /root/.cache/quorvex-peers-venv/bin/python bench/bench_data_builds_alternated.py \
        [--sizes 100000,1000000] [--repeat 5] [--before /tmp/qvx150-before/python]
"""

import argparse
import random

import quorvex._qvx as current
from alternate import best_of, modules, peer_module, wall_s


def timed(run):
    """Wall seconds of fn(prep()), prep (None: no argument) untimed."""
    fn, prep = run
    arg = prep() if prep is not None else None
    return wall_s(lambda: fn(arg))


def walk(G):
    for _ in G.edges(data=True):
        pass
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--before")
    ap.add_argument("--rows", default="ctor,add_edges_from,first data,second data")
    args = ap.parse_args()
    mods = modules(args.before, current)
    rx = peer_module()
    wanted = args.rows.split(",")
    for m in (int(x) for x in args.sizes.split(",")):
        n = max(10, m // 10)
        rnd = random.Random(1)
        triples = []
        for _ in range(m):
            triples.append((rnd.randrange(n), rnd.randrange(n), {"weight": rnd.random()}))
        for cname in ("Graph", "DiGraph"):
            def built(mod):
                G = getattr(mod, cname)()
                G.add_nodes_from(range(n))
                G.add_edges_from(triples)
                return G

            rows = {
                "ctor": (lambda mod: None, lambda mod: lambda _: getattr(mod, cname)(triples)),
                "add_edges_from": (lambda mod: None, lambda mod: lambda _: built(mod)),
                "first data": (lambda mod: lambda: built(mod), lambda mod: walk),
            }
            second = {}

            def prep_second(mod):
                def p():
                    G = built(mod)
                    walk(G)
                    return G
                return p

            rows["second data"] = (prep_second, lambda mod: walk)
            peer = {}
            if rx is not None:
                rcls = rx.PyGraph if cname == "Graph" else rx.PyDiGraph

                def rx_built(_=None):
                    R = rcls()  # the default (multigraph): the peer's fast build
                    R.add_nodes_from(range(n))
                    R.extend_from_weighted_edge_list(triples)  # the payload: the data dict itself
                    return R

                def rx_walk(R):
                    for _ in R.weighted_edge_list():
                        pass
                    return None

                # Timed in the rounds of each row, call by call with the modules: a peer figure
                # taken once, apart, moves the ratios of a loaded machine by half or more.
                peer["ctor"] = peer["add_edges_from"] = (rx_built, None)
                peer["first data"] = peer["second data"] = (rx_walk, rx_built)
            for row in wanted:
                prep_of, fn_of = rows[row]
                best = best_of([(name, (fn_of(mod), prep_of(mod))) for name, mod in mods], args.repeat, timed,
                               turn=False, last=[("rustworkx", peer[row])] if row in peer else [])
                ref = best.pop("rustworkx", None)
                line = f"m={m} {cname:8s} {row:15s}"
                for name, _ in mods:
                    line += f" {name} {best[name]*1e3:8.1f} ms"
                    if ref:
                        line += f" ({best[name]/ref:4.2f}x)"
                if ref:
                    line += f"  rustworkx {ref*1e3:7.1f} ms"
                print(line, flush=True)


if __name__ == "__main__":
    main()
