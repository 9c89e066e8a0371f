"""Pickle round trips of the four classes against rustworkx, as the peers' model rows run them: an
int graph after an edge iteration and a weighted graph (a float per node and edge) after a data
pass, on m random edges over m/10 nodes. One library per process (the pickle names the module, so
two builds of quorvex cannot share one); run it for each and compare best-of figures. Prints one
line per case: lib, class, kind, m, then dumps, loads and round trip ms in thread CPU and wall time."""

import argparse
import gc
import pickle
import random
import time


def edges_of(n, m, seed=1):
    rnd, seen, out = random.Random(seed), set(), []
    while len(out) < m:
        u, v = rnd.randrange(n), rnd.randrange(n)
        k = (u, v) if u < v else (v, u)
        if u != v and k not in seen:
            seen.add(k)
            out.append(k)
    return out, [rnd.random() for _ in out]


def quorvex_graphs(cls_name, n, edges, weights):
    import quorvex

    C = getattr(quorvex, cls_name)
    Gi = C()
    Gi.add_nodes_from(range(n))
    Gi.add_edges_from(edges)
    for _ in Gi.edges:
        pass
    Gw = C()
    Gw.add_nodes_from((i, {"x": float(i)}) for i in range(n))
    Gw.add_edges_from([(u, v, {"weight": w}) for (u, v), w in zip(edges, weights)])
    for _ in Gw.edges(data=True):
        pass
    return Gi, Gw


def rustworkx_graphs(cls_name, n, edges, weights):
    import rustworkx as rx

    mk = rx.PyDiGraph if "Di" in cls_name else rx.PyGraph
    multi = cls_name.startswith("Multi")
    gi = mk(multigraph=multi)
    gi.add_nodes_from(list(range(n)))
    gi.extend_from_edge_list(edges)
    for _ in gi.edge_list():
        pass
    gw = mk(multigraph=multi)
    gw.add_nodes_from([{"x": float(i)} for i in range(n)])
    gw.extend_from_weighted_edge_list([(u, v, {"weight": w}) for (u, v), w in zip(edges, weights)])
    for _ in gw.weighted_edge_list():
        pass
    return gi, gw


def best(fn, repeat):
    """The least of `repeat` calls, in thread CPU ms (the machine is shared: less sensitive to
    waiting for a core than wall time), and the least wall ms."""
    cpu = wall = float("inf")
    for _ in range(repeat):
        t, c = time.perf_counter(), time.thread_time()
        fn()
        cpu, wall = min(cpu, time.thread_time() - c), min(wall, time.perf_counter() - t)
    return cpu * 1e3, wall * 1e3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lib", default="quorvex", choices=["quorvex", "rustworkx"])
    ap.add_argument("--m", default="100000,1000000")
    ap.add_argument("--classes", default="Graph,DiGraph,MultiGraph,MultiDiGraph")
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    make = quorvex_graphs if a.lib == "quorvex" else rustworkx_graphs
    for m in map(int, a.m.split(",")):
        n = m // 10
        edges, weights = edges_of(n, m)
        for cls_name in a.classes.split(","):
            Gi, Gw = make(cls_name, n, edges, weights)
            gc.collect()
            gc.freeze()
            for kind, G in (("int", Gi), ("weighted", Gw)):
                data = pickle.dumps(G, pickle.HIGHEST_PROTOCOL)
                d = best(lambda: pickle.dumps(G, pickle.HIGHEST_PROTOCOL), a.repeat)
                l = best(lambda: pickle.loads(data), a.repeat)
                rt = best(lambda: pickle.loads(pickle.dumps(G, pickle.HIGHEST_PROTOCOL)), a.repeat)
                print(f"{a.lib} {cls_name} {kind} {m} cpu {d[0]:.1f} {l[0]:.1f} {rt[0]:.1f} wall {d[1]:.1f} {l[1]:.1f} {rt[1]:.1f}", flush=True)
            gc.unfreeze()
            del Gi, Gw
            gc.collect()


if __name__ == "__main__":
    main()
