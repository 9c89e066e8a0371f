"""Per-call cost of DiGraph's hot reads (membership, has_edge, get_edge_data) on a path of 10^5
nodes, with int nodes and with short str nodes; one pair asked again and again, and a sweep over
every edge (reported per edge, the loop included)."""

from harness import case

import quorvex._qvx as q

_GRAPHS = {}


def _path(kind, n):
    key = (kind, n)
    if key not in _GRAPHS:
        names = list(range(n)) if kind == "int" else [f"n{i}" for i in range(n)]
        D = q.DiGraph()
        D.add_edges_from(list(zip(names, names[1:])))
        pairs = list(zip(names, names[1:]))
        for u, v in pairs:  # the steady state: caches filled, live dicts made
            u in D
            D.has_edge(u, v)
            D.get_edge_data(u, v)
        _GRAPHS[key] = (D, pairs)
    return _GRAPHS[key]


N = (10**5,)

if hasattr(q, "DiGraph") and hasattr(q.DiGraph, "get_edge_data"):
    for kind in ("int", "str"):

        def _one(stmt, kind=kind):
            def make(n):
                D, pairs = _path(kind, n)
                u, v = pairs[n // 2]
                return stmt, {"D": D, "u": u, "v": v, "has": D.has_edge, "get": D.get_edge_data}

            return make

        def _sweep(stmt, kind=kind):
            def make(n):
                D, pairs = _path(kind, n)
                return stmt, {"D": D, "pairs": pairs, "has": D.has_edge, "get": D.get_edge_data}

            return make

        case(f"DiGraph {kind}: u in D", sizes=N)(_one("u in D"))
        case(f"DiGraph {kind}: D.has_edge(u, v)", sizes=N)(_one("has(u, v)"))
        case(f"DiGraph {kind}: D.get_edge_data(u, v)", sizes=N)(_one("get(u, v)"))
        case(f"DiGraph {kind}: sweep of 10^5 has_edge", sizes=N, number=3)(_sweep("for u, v in pairs: has(u, v)"))
        case(f"DiGraph {kind}: sweep of 10^5 get_edge_data", sizes=N, number=3)(
            _sweep("for u, v in pairs: get(u, v)"))
