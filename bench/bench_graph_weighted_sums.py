"""Weighted size and weighted degree of a random Graph of 10^6 edges on 10^5 nodes, with int and with
float weights: the native methods against the Python layer's own sums over the live dicts. Each
reference runs on its own copy of the graph, since reading the live dicts leaves the mirror dirty and
the native methods would then refuse."""

import random

from harness import case

import quorvex._qvx as q

M = 10**6
N = 10**5
_GRAPHS = {}


def _graph(kind, role):
    """kind "int" or "float"; role "native" (never handed out), "ref" (read by the references) or
    "touched" (every live dict handed out by one data pass: each edge escaped, none whole-dirty)."""
    key = (kind, role)
    if key not in _GRAPHS:
        rnd = random.Random(1)
        seen = set()
        while len(seen) < M:
            u, v = rnd.randrange(N), rnd.randrange(N)
            if u != v:
                seen.add((min(u, v), max(u, v)))
        draw = (lambda: rnd.randint(1, 1000)) if kind == "int" else rnd.random
        G = q.Graph()
        G.add_nodes_from(range(N))
        G.add_edges_from((u, v, {"w": draw()}) for u, v in sorted(seen))
        if role == "touched":
            for _ in G.edges(data=True):
                pass
        _GRAPHS[key] = G
    return _GRAPHS[key]


def py_degrees(G, weight):
    out = []
    for n in G:
        nbrs = G[n]
        d = sum(dd.get(weight, 1) for dd in nbrs.values())
        if n in nbrs:
            d = d + nbrs[n].get(weight, 1)
        out.append(d)
    return out


def py_size_by_degrees(G, weight):
    return sum(py_degrees(G, weight)) / 2


def py_size_by_edges(G, weight):
    return sum(d.get(weight, 1) for _, _, d in G.edges(data=True))


def _checked(kind, method):
    G = _graph(kind, "native")
    got = getattr(G, method)("w")
    assert got is not None, (kind, method)
    return G


if hasattr(q, "Graph"):
    for _kind in ("int", "float"):

        @case(f"weighted sums ({_kind}): Python size, sum(d.get('w', 1) for _, _, d in G.edges(data=True))", sizes=(M,))
        def _py_size_edges(m, kind=_kind):
            return "f(G, 'w')", {"f": py_size_by_edges, "G": _graph(kind, "ref")}

        @case(f"weighted sums ({_kind}): Python size, sum of per-node degrees / 2", sizes=(M,))
        def _py_size_degrees(m, kind=_kind):
            return "f(G, 'w')", {"f": py_size_by_degrees, "G": _graph(kind, "ref")}

        @case(f"weighted sums ({_kind}): Python degrees, per-node sum over G[n]", sizes=(M,))
        def _py_degrees(m, kind=_kind):
            return "f(G, 'w')", {"f": py_degrees, "G": _graph(kind, "ref")}

        @case(f"weighted sums ({_kind}): G._weighted_size_fast_float('w')", sizes=(M,))
        def _size_float(m, kind=_kind):
            return "G._weighted_size_fast_float('w')", {"G": _checked(kind, "_weighted_size_fast_float")}

        @case(f"weighted sums ({_kind}): G._native_weighted_degree_mixed_values('w')", sizes=(M,))
        def _mixed(m, kind=_kind):
            return "G._native_weighted_degree_mixed_values('w')", {"G": _checked(kind, "_native_weighted_degree_mixed_values")}

        @case(f"weighted sums ({_kind}): G._native_weighted_degree('w')", sizes=(M,))
        def _degree_list(m, kind=_kind):
            return "G._native_weighted_degree('w')", {"G": _graph(kind, "native")}

        @case(f"weighted sums ({_kind}): G._native_weighted_degree('w'), every live dict handed out", sizes=(M,))
        def _degree_list_touched(m, kind=_kind):
            return "G._native_weighted_degree('w')", {"G": _graph(kind, "touched")}

        @case(f"weighted sums ({_kind}): G._weighted_size_fast_float('w'), every edge escaped", sizes=(M,))
        def _size_float_touched(m, kind=_kind):
            G = _graph(kind, "touched")
            assert G._qvx_edge_dirty_state() == "partly" and G._weighted_size_fast_float("w") is not None
            return "G._weighted_size_fast_float('w')", {"G": G}

    @case("weighted sums (int): G._weighted_size_fast('w')", sizes=(M,))
    def _size_int(m):
        return "G._weighted_size_fast('w')", {"G": _checked("int", "_weighted_size_fast")}

    @case("weighted sums (int): G._native_weighted_degree_int_values('w')", sizes=(M,))
    def _int_values(m):
        return "G._native_weighted_degree_int_values('w')", {"G": _checked("int", "_native_weighted_degree_int_values")}

    @case("weighted sums (float): G._native_weighted_degree_float_values('w')", sizes=(M,))
    def _float_values(m):
        return "G._native_weighted_degree_float_values('w')", {
            "G": _checked("float", "_native_weighted_degree_float_values")
        }

    @case("weighted sums (float): G._probe_size_no_lookup('w')", sizes=(M,))
    def _probe_lookup(m):
        return "G._probe_size_no_lookup('w')", {"G": _graph("float", "native")}

    @case("weighted sums (float): G._probe_size_no_compensation('w')", sizes=(M,))
    def _probe_comp(m):
        return "G._probe_size_no_compensation('w')", {"G": _graph("float", "native")}
