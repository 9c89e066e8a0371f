"""The shortest_path dispatcher and shortest_path_length on random graphs of 10^6 edges for a far
pair (two-sided breadth-first search, the one-sided hop count on a Graph, the directed path search),
and the every-pair form on 10^3 nodes, unweighted and weighted, against the same answers built from
one source-only call per node."""

import sys

from harness import best_time, random_pairs
from quorvex import _qvx


def build(cls, m, weighted=False):
    pairs, n, rnd = random_pairs(m, directed=cls.is_directed(cls()), seed=49)
    G = cls()
    G.add_nodes_from(range(n))
    if weighted:
        G.add_edges_from((u, v, {"w": rnd.randint(1, 10)}) for u, v in pairs)
    else:
        G.add_edges_from(pairs)
    return G


def far_pair(G):
    lengths = _qvx.single_source_shortest_path_length(G, 0)
    far = max(lengths, key=lengths.get)
    return 0, far, lengths[far]


def main():
    m = int(sys.argv[1]) if len(sys.argv) > 1 else 10**6
    for cls in (_qvx.Graph, _qvx.DiGraph):
        G = build(cls, m)
        s, t, hops = far_pair(G)
        path_t = best_time(lambda: _qvx.shortest_path(G, s, t))
        len_t = best_time(lambda: _qvx.shortest_path_length(G, s, t))
        has_t = best_time(lambda: _qvx.has_path(G, s, t))
        print(f"{cls.__name__} m={m} far pair {hops} hops: shortest_path {path_t * 1e3:.2f} ms, "
              f"shortest_path_length {len_t * 1e3:.2f} ms, has_path {has_t * 1e3:.2f} ms")
    for weighted in (False, True):
        G = build(_qvx.Graph, 10**4, weighted)
        w = "w" if weighted else None
        sweep = best_time(lambda: _qvx.shortest_path(G, weight=w))
        per_node = best_time(lambda: {n: _qvx.shortest_path(G, n, weight=w) for n in G})
        assert _qvx.shortest_path(G, weight=w) == {n: _qvx.shortest_path(G, n, weight=w) for n in G}
        print(f"every pair, {G.number_of_nodes()} nodes {G.number_of_edges()} edges, weight={w}: "
              f"{sweep * 1e3:.1f} ms; one source-only call per node {per_node * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
