"""Path enumeration: every shortest path across a 200 x 200 grid (from a corner to a node whose
paths stay countable, since corner to corner there are C(398, 199) of them), every simple path on a
small dense graph, and Yen's search for 100 paths on random graphs of 10^4 edges, unweighted and
weighted."""

import math
import random
import sys

from harness import best_time
from quorvex import _qvx


def grid(n):
    G = _qvx.Graph()
    for i in range(n):
        for j in range(n):
            if i + 1 < n:
                G.add_edge((i, j), (i + 1, j))
            if j + 1 < n:
                G.add_edge((i, j), (i, j + 1))
    return G


def main():
    G = grid(200)
    for far in [(199, 2), (10, 10), (199, 199)]:
        count = math.comb(far[0] + far[1], far[1])
        if count > 10**7:
            # corner to corner: far too many paths to hold in memory
            print(f"all_shortest_paths grid 200x200 (0,0)->{far}: {count:.3e} paths, not listable")
            continue
        t = best_time(lambda: len(_qvx.all_shortest_paths(G, (0, 0), far)), 3)
        print(f"all_shortest_paths grid 200x200 (0,0)->{far}: {count:>9} paths  {t * 1e3:9.2f} ms")
    K = _qvx.Graph([(u, v) for u in range(10) for v in range(u + 1, 10)])
    t = best_time(lambda: len(_qvx.all_simple_paths(K, 0, 9)), 3)
    print(f"all_simple_paths K10 0->9: {len(_qvx.all_simple_paths(K, 0, 9))} paths  {t * 1e3:9.2f} ms")
    rng = random.Random(5)
    n, m = 2000, 10_000
    R = _qvx.Graph()
    R.add_nodes_from(range(n))
    while R.number_of_edges() < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            R.add_edge(u, v, w=rng.uniform(1, 10))
    D = _qvx.DiGraph()
    D.add_nodes_from(range(n))
    for u, v, d in R.edges(data=True):
        D.add_edge(u, v, **d)
        D.add_edge(v, u, **d)
    for name, g in [("Graph", R), ("DiGraph", D)]:
        for weight in [None, "w"]:
            paths = _qvx.shortest_simple_paths(g, 0, 1, weight)
            t = best_time(lambda: _qvx.shortest_simple_paths(g, 0, 1, weight), 1)
            print(f"shortest_simple_paths {name} m={m} weight={weight}: {len(paths)} paths (cap 1000)  "
                  f"{t * 1e3:9.2f} ms  ~{t * 1e3 * 100 / max(1, len(paths)):.2f} ms per 100")


if __name__ == "__main__":
    main()
