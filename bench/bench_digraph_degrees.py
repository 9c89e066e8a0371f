"""Weighted total degrees and the weighted size of a random DiGraph of 10^6 edges on 10^5 nodes, with
int, float and mixed weights: the store kernels (one walk over the stored weights, no Python object
per edge) against the exact path (a Python list and one call of the interpreter's sum() per group)."""

from harness import case, random_pairs

import quorvex._qvx as q

M = (10**6,)
_GRAPHS = {}
DRAWS = {
    "int": lambda rnd: rnd.randint(1, 1000),
    "float": lambda rnd: rnd.random(),
    "mixed": lambda rnd: rnd.randint(1, 1000) if rnd.random() < 0.5 else rnd.random(),
}


def _digraph(kind, m):
    key = (kind, m)
    if key not in _GRAPHS:
        pairs, n, rnd = random_pairs(m, directed=True)
        draw = DRAWS[kind]
        D = q.DiGraph()
        D.add_nodes_from(range(n))
        D.add_edges_from((u, v, {"w": draw(rnd)}) for u, v in pairs)
        # The kernels must answer, and agree with the exact path, before anything is timed.
        kernel = D.weighted_degree_mixed_store_values("w", True, True)
        exact = D.weighted_degree_exact_values("w", True, True)
        assert kernel is not None and [repr(x) for x in kernel] == [repr(x) for x in exact], kind
        assert D._weighted_size_fast_float("w") == sum(exact) / 2, kind
        _GRAPHS[key] = D
    return _GRAPHS[key]


def _exact_size(D):
    return sum(D.weighted_degree_exact_values("w", True, True)) / 2


if hasattr(q, "DiGraph"):
    for _kind in DRAWS:
        store = {"int": "weighted_degree_int_store_values", "float": "weighted_degree_float_store_values",
                 "mixed": "weighted_degree_mixed_store_values"}[_kind]

        def _register(kind=_kind, store=store):
            @case(f"DiGraph degrees ({kind}): D.{store}('w', True, True)", sizes=M, number=1)
            def _store(m):
                return f"D.{store}('w', True, True)", {"D": _digraph(kind, m)}

            @case(f"DiGraph degrees ({kind}): D._native_weighted_degree_values('w')", sizes=M, number=1)
            def _cascade(m):
                return "D._native_weighted_degree_values('w')", {"D": _digraph(kind, m)}

            @case(f"DiGraph degrees ({kind}): D.weighted_degree_exact_values('w', True, True)", sizes=M, number=1)
            def _exact(m):
                return "D.weighted_degree_exact_values('w', True, True)", {"D": _digraph(kind, m)}

            @case(f"DiGraph degrees ({kind}): D._weighted_size_fast_float('w')", sizes=M, number=1)
            def _size(m):
                return "D._weighted_size_fast_float('w')", {"D": _digraph(kind, m)}

            @case(f"DiGraph degrees ({kind}): sum(D.weighted_degree_exact_values('w', True, True)) / 2", sizes=M,
                  number=1)
            def _size_exact(m):
                return "f(D)", {"f": _exact_size, "D": _digraph(kind, m)}

            if kind == "int":

                @case("DiGraph degrees (int): D._weighted_size_fast('w')", sizes=M, number=1)
                def _size_int(m):
                    return "D._weighted_size_fast('w')", {"D": _digraph(kind, m)}

        _register()
