"""Single-pair Dijkstra on random Graphs and DiGraphs of 10^6 edges (integer weights 1..10): a near
pair (the search stops after a few hundred settled nodes) and a far pair (most of the graph), for
dijkstra_path and dijkstra_path_length, and the cost of check_rows on the near pair.

Nodes settled are counted by a plain heapq search that expands in the same order; the entry's fixed
cost (arguments, sync, borrow, result) is measured with source == target on the same graph, and the
kernel's share is the rest. The copy-based realisation of dijkstra_path's row order (one weight
read per edge per call) is not built; its floor is shown as the time to read every edge's weight
into Python once (G.edges(data="weight"))."""

import heapq
import random
import sys

from harness import best_time
from quorvex import _qvx


def settled_until(adj, s, t, limit=None):
    """How many nodes the search settles until t is final; with `limit`, the limit-th node settled."""
    dist = {s: 0}
    heap = [(0, 0, s)]
    done = {}
    counter = 0
    while heap:
        d, _, u = heapq.heappop(heap)
        if u in done or d > dist[u]:
            continue
        done[u] = None
        if u == t:
            break
        if limit is not None and len(done) == limit:
            return u
        for v, w in adj[u]:
            nd = d + w
            if nd < dist.get(v, float("inf")):
                dist[v] = nd
                counter += 1
                heapq.heappush(heap, (nd, counter, v))
    return len(done)


def build(cls, n, m, rng):
    edges = {}
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v:
            continue
        key = (u, v) if cls is _qvx.DiGraph else (min(u, v), max(u, v))
        edges.setdefault(key, rng.randint(1, 10))
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": w}) for (u, v), w in edges.items())
    adj = {i: [] for i in range(n)}
    for (u, v), w in edges.items():
        adj[u].append((v, w))
        if cls is not _qvx.DiGraph:
            adj[v].append((u, w))
    return G, adj


def near_target(adj, s, settled=300):
    return settled_until(adj, s, None, settled)


def main(m):
    rng = random.Random(50)
    n = m // 4
    for cls in (_qvx.Graph, _qvx.DiGraph):
        G, adj = build(cls, n, m, rng)
        s = 0
        near = near_target(adj, s)
        far = max(range(n), key=lambda x: (x * 2654435761) % n)
        fixed = best_time(lambda: _qvx.dijkstra_path_length(G, s, s), 20)
        print(f"{cls.__name__} n={n} m={m}: entry fixed cost {fixed * 1e6:.1f} us")
        for label, t in (("near", near), ("far", far)):
            k = settled_until(adj, s, t)
            for name, f in (
                ("dijkstra_path", lambda: _qvx.dijkstra_path(G, s, t)),
                ("dijkstra_path_length", lambda: _qvx.dijkstra_path_length(G, s, t)),
            ):
                total = best_time(f, 5 if label == "far" else 50)
                kernel = max(total - fixed, 0.0)
                print(f"  {label:<4} {name:<22} settled {k:>7}  total {total * 1e3:9.3f} ms  "
                      f"kernel {kernel * 1e9 / k:7.1f} ns/settled  rest {fixed * 1e6:.1f} us")
        t = near
        plain = best_time(lambda: _qvx.dijkstra_path_length(G, s, t), 50)
        checked = best_time(lambda: _qvx.dijkstra_path_length(G, s, t, check_rows=True), 50)
        print(f"  near check_rows: {plain * 1e6:.1f} us -> {checked * 1e6:.1f} us "
              f"(+{(checked - plain) * 1e6:.1f} us)")
        floor = best_time(lambda: list(G.edges(data="weight")), 3)
        print(f"  one weight read per edge (copy floor): {floor * 1e3:.1f} ms per call")


if __name__ == "__main__":
    for m in [int(x) for x in sys.argv[1:]] or [1_000_000]:
        main(m)
