"""bfs_edges and bfs_tree on a Graph and a DiGraph of 10^6 edges (the shape of bench_bfs.cpp, which
times the kernels alone against a bare compressed-row BFS): the totals here minus those kernel times
are the conversion to Python."""

from harness import case

import quorvex._qvx as q

N = 200000
_GRAPHS = {}


def _arcs():
    return [(i, (i * (2 * k + 1) + k * 7919) % N) for i in range(N) for k in range(1, 6)]


def _graph(cls):
    if cls not in _GRAPHS:
        G = getattr(q, cls)()
        G.add_nodes_from(range(N))
        G.add_edges_from(_arcs())
        _GRAPHS[cls] = G
    return _GRAPHS[cls]


def _register(cls, fn, **kwargs):
    def make():
        if not hasattr(q, cls):
            return lambda: None  # the class is not built yet
        G = _graph(cls)
        return lambda: fn(G, 0, **kwargs)

    case(f"{fn.__name__}: {cls} 10^6 edges{', reverse' if kwargs else ''}")(make)


for _cls, _fn, _kw in [
    ("Graph", q.bfs_edges, {}),
    ("Graph", q.bfs_tree, {}),
    ("DiGraph", q.bfs_edges, {}),
    ("DiGraph", q.bfs_edges, {"reverse": True}),
    ("DiGraph", q.bfs_tree, {}),
    ("MultiGraph", q.bfs_edges, {}),
    ("MultiGraph", q.bfs_tree, {}),
]:
    _register(_cls, _fn, **_kw)


@case("reference: list of 2*10^5 new 2-tuples")
def _tuples():
    # The floor of the conversion: as many fresh tuples of existing objects as the tree has edges.
    objs = list(range(N))
    return lambda: [(a, a) for a in objs]
