"""Two-ended searches and A*: bidirectional_dijkstra against dijkstra_path on a random weighted Graph of
10^6 edges (far and near pair), bidirectional_shortest_path, and astar_path corner to corner on a
1000x1000 grid without a heuristic, with a trivial Python heuristic and with the Manhattan distance."""

import random
import time

from quorvex import _qvx


def best(f, k=3):
    ts = []
    r = None
    for _ in range(k):
        t = time.perf_counter()
        r = f()
        ts.append(time.perf_counter() - t)
    return min(ts), r


rnd = random.Random(1)
n, m = 200_000, 1_000_000
G = _qvx.Graph()
G.add_nodes_from(range(n))
G.add_edges_from((rnd.randrange(n), rnd.randrange(n), {"weight": rnd.randint(1, 100)}) for _ in range(m))
print("Graph", G.number_of_nodes(), G.number_of_edges())
lengths = _qvx.single_source_shortest_path_length(G, 0)
far = max(lengths, key=lengths.get)
for name, t in [("far", far), ("near", next(iter(G[0])))]:
    tb, rb = best(lambda: _qvx.bidirectional_dijkstra(G, 0, t))
    td, rd = best(lambda: _qvx.dijkstra_path(G, 0, t))
    print(f"{name} pair: bidirectional_dijkstra {tb*1e3:.2f} ms, dijkstra_path {td*1e3:.2f} ms, same length {rb[0] == float(sum(G[u][v]['weight'] for u, v in zip(rd, rd[1:])))}")
tbfs, p = best(lambda: _qvx.bidirectional_shortest_path(G, 0, far))
print(f"bidirectional_shortest_path far pair ({len(p)-1} hops): {tbfs*1e3:.2f} ms")
D = G.to_directed()
tbd, _ = best(lambda: _qvx.bidirectional_dijkstra(D, 0, far))
print(f"DiGraph bidirectional_dijkstra far pair {tbd*1e3:.2f} ms")

k = 1000
grid = _qvx.Graph()
grid.add_edges_from(((x, y), (x + 1, y)) for x in range(k - 1) for y in range(k))
grid.add_edges_from(((x, y), (x, y + 1)) for x in range(k) for y in range(k - 1))
print("grid", grid.number_of_nodes(), grid.number_of_edges())
s, t = (0, 0), (k - 1, k - 1)
t0, _ = best(lambda: _qvx.astar_path(grid, s, t))
calls = [0]
def h(u, v):
    calls[0] += 1
    return 0
t1, _ = best(lambda: _qvx.astar_path(grid, s, t, h), k=1)
c0 = calls[0]
def man(u, v):
    return abs(u[0] - v[0]) + abs(u[1] - v[1])
t2, _ = best(lambda: _qvx.astar_path(grid, s, t, man), k=1)
print(f"astar_path grid corner to corner: no heuristic {t0*1e3:.1f} ms; zero Python heuristic {t1*1e3:.1f} ms ({c0} calls, {(t1 - t0) / c0 * 1e9:.0f} ns per call over the native search); manhattan {t2*1e3:.1f} ms")
