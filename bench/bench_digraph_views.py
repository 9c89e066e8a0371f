"""Iterating the views of a random DiGraph with 10^6 edges (10^5 nodes): D.edges, D.edges(data=True)
(the live dicts made by a first pass, outside the timing) and D.in_degree, each beside iterating a
Python list of the same tuples (the floor of handing items out) and, for the pairs, building them anew
from two lists of the same node objects with zip (the floor of making 10^6 tuples)."""

from harness import case, random_pairs

import quorvex._qvx as q

_GRAPHS = {}


def _digraph(m):
    if m not in _GRAPHS:
        pairs, n, rnd = random_pairs(m, directed=True)
        D = q.DiGraph()
        D.add_nodes_from(range(n))
        D.add_edges_from((u, v, {"weight": rnd.random()}) for u, v in pairs)
        for _ in D.edges(data=True):
            pass
        _GRAPHS[m] = D
    return _GRAPHS[m]


M = (10**6,)

if hasattr(q, "DiGraph"):
    for label, make_view in [("D.edges", lambda D: D.edges), ("D.edges(data=True)", lambda D: D.edges(data=True)),
                             ("D.in_degree", lambda D: D.in_degree)]:

        def _register(label=label, make_view=make_view):
            @case(f"DiGraph views: for _ in {label}", sizes=M, number=1)
            def _view(m):
                return "for _ in view: pass", {"view": make_view(_digraph(m))}

            @case(f"DiGraph views: for _ in list(...) of {label}'s tuples", sizes=M, number=1)
            def _list(m):
                return "for _ in items: pass", {"items": list(make_view(_digraph(m)))}

        _register()

    @case("DiGraph views: list(zip(us, vs)) of D.edges's endpoints", sizes=M, number=1)
    def _zip(m):
        pairs = list(_digraph(m).edges)
        return "list(zip(us, vs))", {"us": [u for u, _ in pairs], "vs": [v for _, v in pairs]}
