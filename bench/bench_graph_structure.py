"""Structural fast paths of Graph on a random graph of 10^5 nodes and 10^6 edges: common neighbours
per call (native, and the set expression over the rows that the Python layer would evaluate), the
two-colouring, the completeness test and the adjacency-list lines."""

import random

from harness import case

import quorvex._qvx as q

_GRAPHS = {}
N, M = 10**5, 10**6


def _graph(bipartite=False):
    if bipartite not in _GRAPHS:
        rnd = random.Random(2)
        seen = set()
        while len(seen) < M:
            u, v = rnd.randrange(N), rnd.randrange(N)
            if bipartite:
                u, v = u & ~1, v | 1  # even to odd
            if u != v:
                seen.add((min(u, v), max(u, v)))
        G = q.Graph()
        G.add_nodes_from(range(N))
        G.add_edges_from(tuple(sorted(seen)))
        _GRAPHS[bipartite] = G
    return _GRAPHS[bipartite]


def _pairs(k=1000):
    rnd = random.Random(3)
    return [(rnd.randrange(N), rnd.randrange(N)) for _ in range(k)]


if hasattr(q, "Graph"):

    @case("Graph structure: _native_common_neighbors(u, v), one pair")
    def _cn_one():
        return "f(u, v)", {"f": _graph()._native_common_neighbors, "u": 17, "v": 4242}

    @case("Graph structure: _native_common_neighbors over 1000 random pairs")
    def _cn_many():
        return "for u, v in P: f(u, v)", {"f": _graph()._native_common_neighbors, "P": _pairs()}

    @case("reference: Ku & (Kv - {u, v}) from G.neighbors, over 1000 random pairs")
    def _cn_ref():
        stmt = "for u, v in P: dict.fromkeys(nb(u)).keys() & (dict.fromkeys(nb(v)).keys() - {u, v})"
        return stmt, {"nb": _graph().neighbors, "P": _pairs()}

    @case("Graph structure: _native_bipartite_color()")
    def _colour():
        return "f()", {"f": _graph(bipartite=True)._native_bipartite_color}

    @case("Graph structure: _native_is_complete_unweighted_graph('w')")
    def _complete():
        return "f('w')", {"f": _graph()._native_is_complete_unweighted_graph}

    @case("Graph structure: _native_generate_adjlist_lines(' ')")
    def _adjlist():
        return "f(' ')", {"f": _graph()._native_generate_adjlist_lines}
