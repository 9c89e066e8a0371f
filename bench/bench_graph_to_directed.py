"""Directed copies of a random Graph of 10^5 int nodes and 10^6 edges (the graphs of the copy
cases): without attributes, and with one float per edge held in the store only or also as live
dicts."""

from bench_graph_copies import _graph
from harness import case, random_pairs

import quorvex._qvx as q

M = (10**6,)
_PLAIN = {}


def _plain(m):
    if m not in _PLAIN:
        pairs, n, _ = random_pairs(m)
        G = q.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from(pairs)
        _PLAIN[m] = G
    return _PLAIN[m]


if hasattr(q, "DiGraph") and hasattr(q.Graph, "_native_to_directed_deepcopy"):
    for stmt in ("G.to_directed()", "G._native_to_directed_deepcopy()"):
        case(f"Graph directed copies (no attributes): {stmt}", sizes=M, number=1)(
            lambda m, stmt=stmt: (stmt, {"G": _plain(m)}))
        for touched in (False, True):
            kind = "numeric" + (", live dicts" if touched else "")
            case(f"Graph directed copies ({kind}): {stmt}", sizes=M, number=1)(
                lambda m, stmt=stmt, touched=touched: (stmt, {"G": _graph(m, False, touched)}))
