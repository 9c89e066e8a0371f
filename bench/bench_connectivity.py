"""Node connectivity and minimum node cuts on random simple graphs of 10^3 and 10^4 edges (n = m / 5),
undirected and directed, with igraph beside them in the same run where it answers the same question
(its results handed to Python), each case as the ratio to igraph.

    py=$(../shared/bench/peers/setup)
    PYTHONPATH=python $py bench/bench_connectivity.py            # with igraph
    .venv/bin/python bench/bench_connectivity.py                 # quorvex alone
    ... bench/bench_connectivity.py 1000                         # one size

    ... bench/bench_connectivity.py edges               # the edge-connectivity family alone
    ... bench/bench_connectivity.py cuts                # Stoer-Wagner, cut sizes, boundaries
    ... bench/bench_connectivity.py strong              # whole-graph values of strong digraphs

The strong mode runs the directed whole-graph entries on the arcs i -> i + 1 and i -> i + 2 (mod n)
plus random arcs (n = m / 5), so the graphs are strongly connected with every degree at least 2 and
the answers come from the pair flows of the minimum-degree scheme (both directions between the
chosen node and every node it has no arc to or from), beside igraph's vertex_connectivity().

The cuts mode runs stoer_wagner on 500 nodes (a cycle plus random pairs, weights 1..9; sparse and
dense) beside igraph's Graph.mincut (no terminals: its Stoer-Wagner) and rustworkx's
stoer_wagner_min_cut, each result handed to Python, as the ratio to the faster peer; and cut_size,
normalized_cut_size, edge_boundary and the node-set measures on 10^6 edges with every second node in
the set, which no peer offers, as the ratio to the bare CSR pass of bench_cuts.cpp (build/bench_cuts,
made by `cmake --build build --target bench_cuts`): the floor over dense indices, and the same pass
from the set's keys.

The edge-connectivity family (edge_connectivity, disjoint paths, the all-pairs table) runs on a cycle
through all nodes plus random pairs, so that the whole-graph values are not trivially 0; its kernels
alone (without the Python objects) are bench_edge_connectivity.cpp's, the rest is the conversion.

Whole-graph cuts cost one full split-node maximum flow (and a sink-side search) per examined pair,
each pair starting from no flow; the per-pair line divides the whole-graph time by the pairs the
scheme examines. The flow cores' own times (the split flow over the rows, the built network and its
flow for comparison, one preflow) are bench_connectivity.cpp's."""

import os
import random
import sys
import time
from harness import best_ms


def random_arcs(n, m, seed=7):
    rng = random.Random(seed)
    seen, out = set(), []
    while len(out) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v or (min(u, v), max(u, v)) in seen:
            continue
        seen.add((min(u, v), max(u, v)))
        out.append((u, v))
    return out


def best(fn, repeat=3):
    return best_ms(fn, repeat)


def far_pair(edges, n):
    adjacent = {(u, v) for u, v in edges} | {(v, u) for u, v in edges}
    for t in range(n - 1, 0, -1):
        if (0, t) not in adjacent:
            return 0, t
    return 0, 1


def examined_pairs(edges, n):
    """The pairs the undirected whole-graph scheme runs a flow for: v's non-neighbours and the
    non-adjacent pairs of its neighbours."""
    adj = {k: set() for k in range(n)}
    for u, v in edges:
        adj[u].add(v)
        adj[v].add(u)
    v = min(range(n), key=lambda k: (len(adj[k]), k))
    nv = sorted(adj[v])
    inner = sum(1 for i, x in enumerate(nv) for y in nv[i + 1:] if y not in adj[x])
    return n - 1 - len(nv) + inner


def main(sizes):
    from quorvex import _qvx
    try:
        import igraph
    except ImportError:
        igraph = None
    print(f"load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in sizes:
        n = m // 5
        edges = random_arcs(n, m)
        s, t = far_pair(edges, n)
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(edges)
        D = _qvx.DiGraph()
        D.add_nodes_from(range(n))
        D.add_edges_from(edges)
        ours = {
            "Graph node_connectivity(g)": lambda: _qvx.node_connectivity(G),
            "Graph node_connectivity(g, s, t)": lambda: _qvx.node_connectivity(G, s, t),
            "Graph minimum_node_cut(g)": lambda: _qvx.minimum_node_cut(G),
            "Graph minimum_node_cut(g, s, t)": lambda: _qvx.minimum_node_cut(G, s, t),
            "DiGraph node_connectivity(g)": lambda: _qvx.node_connectivity(D),
            "DiGraph global_node_connectivity(g)": lambda: _qvx.global_node_connectivity(D),
            "DiGraph node_connectivity(g, s, t)": lambda: _qvx.node_connectivity(D, s, t),
            "DiGraph minimum_node_cut(g)": lambda: _qvx.minimum_node_cut(D),
            "DiGraph minimum_node_cut(g, s, t)": lambda: _qvx.minimum_node_cut(D, s, t),
        }
        peers = {}
        if igraph is not None:
            ig = igraph.Graph(n=n, edges=edges)
            igd = igraph.Graph(n=n, edges=edges, directed=True)
            peers = {
                "Graph node_connectivity(g)": ("vertex_connectivity()", lambda: ig.vertex_connectivity()),
                "Graph node_connectivity(g, s, t)": ("vertex_connectivity(s, t)",
                                                     lambda: ig.vertex_connectivity(s, t)),
                "Graph minimum_node_cut(g)": ("minimum_size_separators() (all of them)",
                                              lambda: ig.minimum_size_separators()),
                "Graph minimum_node_cut(g, s, t)": ("vertex_connectivity(s, t) (value only)",
                                                    lambda: ig.vertex_connectivity(s, t)),
                "DiGraph global_node_connectivity(g)": ("vertex_connectivity()", lambda: igd.vertex_connectivity()),
                "DiGraph node_connectivity(g, s, t)": ("vertex_connectivity(s, t)",
                                                       lambda: igd.vertex_connectivity(s, t)),
                "DiGraph minimum_node_cut(g, s, t)": ("vertex_connectivity(s, t) (value only)",
                                                      lambda: igd.vertex_connectivity(s, t)),
            }
        print(f"\nm={m} n={n} s={s} t={t}")
        for case, fn in ours.items():
            ms = best(fn, 3 if m <= 1000 else 1)
            line = f"  quorvex {case:<40} {ms:10.2f} ms"
            if case in peers:
                label, pfn = peers[case]
                pms = best(pfn, 3 if m <= 1000 else 1)
                line += f"  {ms / pms:7.2f}x igraph {label} {pms:.2f} ms"
            print(line)
            if case == "Graph minimum_node_cut(g)":
                pairs = examined_pairs(edges, n)
                print(f"    {pairs} pairs examined, {ms / max(pairs, 1):.3f} ms per pair (one full flow each)")


def connected_arcs(n, m, seed=7):
    """A cycle through all n nodes, then distinct random pairs up to m edges."""
    rng = random.Random(seed)
    out = [(i, (i + 1) % n) for i in range(n)]
    seen = {(min(u, v), max(u, v)) for u, v in out}
    while len(out) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v or (min(u, v), max(u, v)) in seen:
            continue
        seen.add((min(u, v), max(u, v)))
        out.append((u, v))
    return out


def edge_main():
    from quorvex import _qvx
    try:
        import igraph
    except ImportError:
        igraph = None
    print(f"\nedge connectivity family; load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in (1_000, 100_000):
        n = m // 5
        edges = connected_arcs(n, m)
        s, t = far_pair(edges, n)
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(edges)
        ours = {"Graph edge_connectivity(g)": lambda: _qvx.edge_connectivity(G)}
        if m <= 1000:
            ours.update({
                "Graph edge_connectivity(g, s, t)": lambda: _qvx.edge_connectivity(G, s, t),
                "Graph edge_disjoint_paths_rust": lambda: _qvx.edge_disjoint_paths_rust(G, s, t),
                "Graph node_disjoint_paths_rust": lambda: _qvx.node_disjoint_paths_rust(G, s, t),
                "Graph all_pairs_node_connectivity_rust": lambda: _qvx.all_pairs_node_connectivity_rust(G),
                "Graph average_node_connectivity": lambda: _qvx.average_node_connectivity(G),
            })
        peers = {}
        if igraph is not None:
            ig = igraph.Graph(n=n, edges=edges)

            adjacent = {(u, v) for u, v in edges} | {(v, u) for u, v in edges}

            def ig_all_pairs():
                # The edge i-j left out of the count and added back as one path.
                out = {}
                for i in range(n - 1):
                    for j in range(i + 1, n):
                        k = ig.vertex_connectivity(i, j, neighbors="ignore") + ((i, j) in adjacent)
                        out[(i, j)] = k
                        out[(j, i)] = k
                return out

            peers = {
                "Graph edge_connectivity(g)": ("edge_connectivity()", lambda: ig.edge_connectivity()),
                "Graph edge_connectivity(g, s, t)": ("edge_connectivity(s, t)", lambda: ig.edge_connectivity(s, t)),
                "Graph edge_disjoint_paths_rust": ("edge_disjoint_paths (count)",
                                                   lambda: ig.edge_disjoint_paths(s, t)),
                "Graph node_disjoint_paths_rust": ("vertex_disjoint_paths (count)",
                                                   lambda: ig.vertex_disjoint_paths(s, t)),
                "Graph all_pairs_node_connectivity_rust": ("vertex_connectivity loop into a dict", ig_all_pairs),
            }
        print(f"\nm={m} n={n} s={s} t={t}")
        for case, fn in ours.items():
            repeat = 3 if m <= 1000 else 1
            ms = best(fn, repeat)
            line = f"  quorvex {case:<40} {ms:10.2f} ms"
            if case in peers:
                label, pfn = peers[case]
                pms = best(pfn, repeat)
                line += f"  {ms / pms:7.2f}x igraph {label} {pms:.2f} ms"
            print(line)


def cuts_main():
    import subprocess

    from quorvex import _qvx
    try:
        import igraph
    except ImportError:
        igraph = None
    try:
        import rustworkx
    except ImportError:
        rustworkx = None
    print(f"\ncuts; load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in (2_500, 25_000):
        n = 500
        edges = connected_arcs(n, m)
        rng = random.Random(3)
        weights = [rng.randrange(1, 10) for _ in edges]
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from([(u, v, {"weight": w}) for (u, v), w in zip(edges, weights)])
        ms = best(lambda: _qvx.stoer_wagner(G))
        value = _qvx.stoer_wagner(G)[0]
        peers = {}
        if igraph is not None:
            ig = igraph.Graph(n=n, edges=edges)
            ig.es["weight"] = weights

            def ig_cut():
                c = ig.mincut(capacity="weight")
                return c.value, [list(p) for p in c.partition]

            assert ig_cut()[0] == value
            peers["igraph mincut"] = best(ig_cut)
        if rustworkx is not None:
            rx = rustworkx.PyGraph()
            rx.add_nodes_from(range(n))
            rx.add_edges_from([(u, v, w) for (u, v), w in zip(edges, weights)])

            def rx_cut():
                v, side = rustworkx.stoer_wagner_min_cut(rx, weight_fn=float)
                return v, list(side)

            assert rx_cut()[0] == value
            peers["rustworkx stoer_wagner_min_cut"] = best(rx_cut)
        line = f"  quorvex stoer_wagner n={n} m={m:<6} {ms:10.2f} ms"
        if peers:
            name = min(peers, key=peers.get)
            line += f"  {ms / peers[name]:6.2f}x {name} {peers[name]:.2f} ms"
            line += "  (" + ", ".join(f"{k} {v:.2f} ms" for k, v in peers.items()) + ")"
        print(line)
        print(f"  quorvex stoer_wagner_phases n={n} m={m:<6} {best(lambda: _qvx.stoer_wagner_phases(G)):10.2f} ms")

    native = os.path.join(os.path.dirname(__file__), "..", "build", "bench_cuts")
    floors = {}
    if os.path.exists(native):
        text = subprocess.run([native], capture_output=True, text=True).stdout.rstrip()
        print("\n" + text)
        for line in text.splitlines():
            for label in ("csr cut floor", "csr cut from keys"):
                if line.startswith(label + ":"):
                    floors[label] = float(line.split(": ")[1].split(" ms")[0])
    n, m = 200_000, 1_000_000
    rng = random.Random(7)
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v) for u, v in ((rng.randrange(n), rng.randrange(n)) for _ in range(m)) if u != v)
    S = list(range(0, n, 2))
    print(f"\nm={G.number_of_edges()} n={n}, every second node in the set")
    cases = {
        "cut_size(g, S)": lambda: _qvx.cut_size(G, S),
        "cut_size(g, S, weight=)": lambda: _qvx.cut_size(G, S, weight="weight"),
        "normalized_cut_size(g, S)": lambda: _qvx.normalized_cut_size(G, S),
        "edge_boundary(g, S)": lambda: _qvx.edge_boundary(G, S),
        "volume(g, S)": lambda: _qvx.volume(G, S),
        "conductance(g, S)": lambda: _qvx.conductance(G, S),
        "edge_expansion(g, S)": lambda: _qvx.edge_expansion(G, S),
    }
    for case, fn in cases.items():
        ms = best(fn)
        line = f"  quorvex {case:<28} {ms:10.2f} ms"
        for label, floor in floors.items():
            line += f"  {ms / floor:6.2f}x {label}"
        print(line)


def strong_main():
    from quorvex import _qvx
    try:
        import igraph
    except ImportError:
        igraph = None
    print(f"\nstrong digraphs; load {os.getloadavg()[0]:.2f} on {len(os.sched_getaffinity(0))} cpus")
    for m in (1_000, 10_000):
        n = m // 5
        rng = random.Random(11)
        arcs = [(i, (i + step) % n) for step in (1, 2) for i in range(n)]
        seen = set(arcs)
        while len(arcs) < m:
            u, v = rng.randrange(n), rng.randrange(n)
            if u != v and (u, v) not in seen:
                seen.add((u, v))
                arcs.append((u, v))
        D = _qvx.DiGraph()
        D.add_nodes_from(range(n))
        D.add_edges_from(arcs)
        ours = {
            "DiGraph node_connectivity(g)": lambda: _qvx.node_connectivity(D),
            "DiGraph minimum_node_cut(g)": lambda: _qvx.minimum_node_cut(D),
        }
        # Every ordered pair's flow, and igraph's, take seconds beyond the small size.
        if m <= 1000:
            ours["DiGraph global_node_connectivity(g)"] = lambda: _qvx.global_node_connectivity(D)
        peer = None
        if igraph is not None and m <= 1000:
            igd = igraph.Graph(n=n, edges=arcs, directed=True)
            peer = lambda: igd.vertex_connectivity()
        print(f"\nm={m} n={n} value={_qvx.node_connectivity(D)}")
        for case, fn in ours.items():
            ms = best(fn, 3 if m <= 1000 else 1)
            line = f"  quorvex {case:<40} {ms:10.2f} ms"
            if peer is not None:
                pms = best(peer, 3 if m <= 1000 else 1)
                line += f"  {ms / pms:7.2f}x igraph vertex_connectivity() {pms:.2f} ms"
            print(line)


if __name__ == "__main__":
    args = sys.argv[1:]
    if args == ["cuts"]:
        cuts_main()
    elif args == ["edges"]:
        edge_main()
    elif args == ["strong"]:
        strong_main()
    else:
        main([int(x) for x in args] or [1_000, 10_000])
        if not args:
            edge_main()
