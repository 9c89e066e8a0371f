"""Maximum flow corner to corner on square grids of about 10^4 to 10^6 edges (unit capacities) and
the Gomory-Hu tree of a random graph of 200 nodes and 1000 edges: quorvex's Python totals and, in
the same run, the peers that have the operation with their results handed to Python (networkit's
Edmonds-Karp, the same algorithm; igraph's push-relabel), each as the ratio to quorvex.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_flow.py        # with the peers
    .venv/bin/python bench/bench_flow.py              # quorvex alone

Then the minimum-cost calls: min_cost_flow on a transport instance of 25 x 40 = 1000 edges and
network_simplex_int on 10^4 nodes and 10^5 edges, and both on 2000 nodes and 10^4 arcs with weights
-5..10 (residual cycles of negative cost to cancel). No peer has a minimum-cost flow; the floor is the
bare kernel over flat arrays on the same instances (bench_flow.cpp draws them from the same LCG),
and the ratio printed is the Python total (arguments and result included) over that floor.

Repeated calls on one graph reuse its capacity network (kept per revision), so the times are those of
calls after the first. The "flow dict floor" line is maximum_flow_value's time plus building the same
dict of dicts from flat lists (nodes, heads and flows, one dict(zip(...)) per row), the cost the flow
dict of maximum_flow is held to.

The kernel times without the Python call are bench_flow.cpp's (build/bench_flow, printed first when
it has been built: cmake --build build --target bench_flow)."""

import os
import random
import subprocess
import time
from harness import best_ms


def best(fn, repeat=5):
    return best_ms(fn, repeat)


def grid(k):
    edges = []
    for i in range(k):
        for j in range(k):
            u = i * k + j
            if j + 1 < k:
                edges.append((u, u + 1))
            if i + 1 < k:
                edges.append((u, u + k))
    return edges


def random_edges(n, m, seed=1):
    rng = random.Random(seed)
    seen = {}
    while len(seen) < m:
        u, v = rng.sample(range(n), 2)
        seen.setdefault((min(u, v), max(u, v)), rng.randint(1, 10))
    return [(u, v, w) for (u, v), w in seen.items()]


def flow_cases(k):
    from quorvex import _qvx
    n, edges = k * k, grid(k)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from(edges, capacity=1)
    t = n - 1
    ours = {
        "maximum_flow_value": best(lambda: _qvx.maximum_flow_value(G, 0, t)),
        "maximum_flow": best(lambda: _qvx.maximum_flow(G, 0, t)),
        "minimum_cut": best(lambda: _qvx.minimum_cut(G, 0, t)),
    }
    _, fd = _qvx.maximum_flow(G, 0, t)
    nodes = list(fd)
    heads = [v for u in nodes for v in fd[u]]
    amounts = [x for u in nodes for x in fd[u].values()]
    offsets = [0]
    for u in nodes:
        offsets.append(offsets[-1] + len(fd[u]))
    spans = list(zip(nodes, offsets, offsets[1:]))
    del fd
    ours["flow dict floor"] = ours["maximum_flow_value"] + best(
        lambda: {u: dict(zip(heads[a:b], amounts[a:b])) for u, a, b in spans})
    peers = {}
    try:
        import networkit as nk
        g = nk.Graph(n, weighted=True)
        for u, v in edges:
            g.addEdge(u, v, 1.0)
        g.indexEdges()

        def ek_value():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow()

        def ek_flows():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow(), a.getFlowVector()

        def ek_cut():
            a = nk.flow.EdmondsKarp(g, 0, t)
            a.run()
            return a.getMaxFlow(), set(a.getSourceSet())

        peers.setdefault("maximum_flow_value", {})["networkit EdmondsKarp"] = best(ek_value)
        peers.setdefault("maximum_flow", {})["networkit EdmondsKarp"] = best(ek_flows)
        peers.setdefault("minimum_cut", {})["networkit EdmondsKarp"] = best(ek_cut)
    except ImportError:
        pass
    try:
        import igraph
        g = igraph.Graph(n=n, edges=edges)
        caps = [1.0] * len(edges)
        peers.setdefault("maximum_flow_value", {})["igraph maxflow_value"] = best(
            lambda: g.maxflow_value(0, t, capacity=caps))
        peers.setdefault("maximum_flow", {})["igraph maxflow"] = best(
            lambda: (lambda f: (f.value, list(f.flow)))(g.maxflow(0, t, capacity=caps)))
        peers.setdefault("minimum_cut", {})["igraph mincut"] = best(
            lambda: (lambda c: (c.value, list(c.partition)))(g.mincut(0, t, capacity=caps)))
    except ImportError:
        pass
    return ours, peers


def tree_cases(n=200, m=1000):
    from quorvex import _qvx
    edges = random_edges(n, m)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_weighted_edges_from(edges)
    ours = {"gomory_hu_tree_rust": best(lambda: _qvx.gomory_hu_tree_rust(G), 3)}
    peers = {}
    try:
        import igraph
        g = igraph.Graph(n=n, edges=[(u, v) for u, v, _ in edges])
        caps = [float(w) for _, _, w in edges]
        peers["gomory_hu_tree_rust"] = {"igraph gomory_hu_tree": best(
            lambda: g.gomory_hu_tree(capacity=caps).get_edgelist(), 3)}
    except ImportError:
        pass
    return ours, peers


class Lcg:
    """The generator bench_flow.cpp uses, so both draw the same instances."""

    def __init__(self, seed):
        self.x = seed

    def next(self, bound):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.x >> 33) % bound


def transport():
    from quorvex import _qvx
    r = Lcg(84)
    G = _qvx.DiGraph()
    for i in range(25):
        G.add_node(i, demand=-100)
    for j in range(40):
        G.add_node(25 + j, demand=62 if j < 20 else 63)
    for i in range(25):
        for j in range(40):
            c = 10 + r.next(40)
            w = 1 + r.next(100)
            G.add_edge(i, 25 + j, capacity=c, weight=w)
    return G


def simplex_input(n, m):
    r = Lcg(1984)
    inf = 2**63 - 1
    demands = [0] * n
    src, tgt, cap, wt = [], [], [], []
    for v in range(n):
        src.append(v)
        tgt.append((v + 1) % n)
        cap.append(inf)
        wt.append(1 + r.next(1000))
    while len(src) < m:
        u, v = r.next(n), r.next(n)
        if u == v:
            continue
        src.append(u)
        tgt.append(v)
        cap.append(1 + r.next(1000))  # 1000 is cap_inf: infinite
        wt.append(1 + r.next(1000))
    for _ in range(n // 10):
        demands[r.next(n)] -= 50
        demands[r.next(n)] += 50
    return demands, src, tgt, cap, wt, 1000


def negative_costs(n, m):
    """A path 0 -> n - 1 of capacity 10 carrying 5 units, plus random arcs of capacity 1..10 and
    weight -5..10: many residual cycles of negative cost, all of finite capacity."""
    r = Lcg(127)
    demands = [0] * n
    demands[0], demands[n - 1] = -5, 5
    src = list(range(n - 1))
    tgt = list(range(1, n))
    cap = [10] * (n - 1)
    wt = [1] * (n - 1)
    seen = set(zip(src, tgt))
    while len(src) < m:
        u, v = r.next(n), r.next(n)
        if u == v or (u, v) in seen:
            continue
        seen.add((u, v))
        src.append(u)
        tgt.append(v)
        cap.append(1 + r.next(10))
        wt.append(r.next(16) - 5)
    return demands, src, tgt, cap, wt


def min_cost_cases():
    from quorvex import _qvx
    G = transport()
    args = simplex_input(10000, 100000)
    flow, cost = _qvx.min_cost_flow(G)
    status, scost, _ = _qvx.network_simplex_int(*args)
    print(f"  (transport cost {cost:.0f}; simplex status {status}, cost {scost})")
    demands, src, tgt, cap, wt = negative_costs(2000, 10000)
    N = _qvx.DiGraph()
    for v, d in enumerate(demands):
        N.add_node(v, demand=d)
    for u, v, c, w in zip(src, tgt, cap, wt):
        N.add_edge(u, v, capacity=c, weight=w)
    ncost = _qvx.min_cost_flow_cost(N)
    nstatus, nscost, _ = _qvx.network_simplex_int(demands, src, tgt, cap, wt, 2**62)
    print(f"  (negative costs, 2000 nodes 10^4 arcs: cost {ncost:.0f}; simplex status {nstatus}, cost {nscost})")
    return {
        "min_cost_flow": best(lambda: _qvx.min_cost_flow(G)),
        "min_cost_flow_cost": best(lambda: _qvx.min_cost_flow_cost(G)),
        "network_simplex_int": best(lambda: _qvx.network_simplex_int(*args), 3),
        "min_cost_flow_cost, negative costs": best(lambda: _qvx.min_cost_flow_cost(N), 3),
        "network_simplex_int, negative costs": best(
            lambda: _qvx.network_simplex_int(demands, src, tgt, cap, wt, 2**62), 3),
    }


def show(title, ours, peers):
    print(title)
    for case, ms in ours.items():
        line = f"  {case:22s} quorvex {ms:9.3f} ms"
        for lib, p in peers.get(case, {}).items():
            line += f" | {lib} {p:9.3f} ms (quorvex / peer {ms / p:6.2f}x)"
        print(line)


def main():
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    native = os.path.join(os.path.dirname(__file__), "..", "build", "bench_flow")
    floors = {}
    if os.path.exists(native):
        text = subprocess.run([native], capture_output=True, text=True).stdout.rstrip()
        print(text)
        for line in text.splitlines():
            for name in ("min_cost_flow", "network_simplex_int"):
                if line.startswith(name + " kernel"):
                    floors[name] = float(line.split(": ")[1].split(" ms")[0])
    for k in (71, 224, 500, 707):
        ours, peers = flow_cases(k)
        show(f"grid {k}x{k} ({2 * k * (k - 1)} edges), corner to corner", ours, peers)
    ours, peers = tree_cases()
    show("random graph, 200 nodes, 1000 edges", ours, peers)
    print("minimum-cost flow (no peer has one; the floor is the bare kernel over flat arrays)")
    for case, ms in min_cost_cases().items():
        # The floors are those of the transport and simplex instances only.
        floor = floors.get(case if case == "network_simplex_int" else "min_cost_flow") if "," not in case else None
        ratio = f" | floor {floor:9.3f} ms (quorvex / floor {ms / floor:5.2f}x)" if floor else ""
        print(f"  {case:36s} quorvex {ms:9.3f} ms{ratio}")


if __name__ == "__main__":
    main()
