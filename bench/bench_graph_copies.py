"""Copies and composition of a random Graph of 10^6 edges: numeric attributes (one float per edge)
and mixed ones (a float, a str and a bool), held in the store only or also as live dicts (after a
data pass, which hands every edge dict out)."""

import random

from harness import case

import quorvex._qvx as q

_GRAPHS = {}
M = (10**6,)


def _graph(m, mixed=False, touched=False, seed=1):
    key = (m, mixed, touched, seed)
    if key not in _GRAPHS:
        rnd = random.Random(seed)
        n = m // 10
        seen = set()
        while len(seen) < m:
            u, v = rnd.randrange(n), rnd.randrange(n)
            if u != v:
                seen.add((min(u, v), max(u, v)))
        if mixed:
            items = [(u, v, {"weight": rnd.random(), "label": "e%d" % (u % 97), "ok": u < v}) for u, v in sorted(seen)]
        else:
            items = [(u, v, {"weight": rnd.random()}) for u, v in sorted(seen)]
        G = q.Graph(items)
        if touched:
            for _ in G.edges(data=True):
                pass
        _GRAPHS[key] = G
    return _GRAPHS[key]


if hasattr(q, "Graph") and hasattr(q.Graph, "_native_compose"):
    for mixed in (False, True):
        for touched in (False, True):
            kind = ("mixed" if mixed else "numeric") + (", live dicts" if touched else "")

            def _make(stmt, mixed=mixed, touched=touched):
                return lambda m: (stmt, {"G": _graph(m, mixed, touched), "H": _graph(m, mixed, False, 2)})

            case(f"Graph copies ({kind}): G.copy()", sizes=M, number=1)(_make("G.copy()"))
            case(f"Graph copies ({kind}): G._native_copy()", sizes=M, number=1)(_make("G._native_copy()"))
            case(f"Graph copies ({kind}): G._native_deepcopy()", sizes=M, number=1)(_make("G._native_deepcopy()"))
            case(f"Graph copies ({kind}): G._native_compose(H)", sizes=M, number=1)(_make("G._native_compose(H)"))
