"""dfs_edges, dfs_preorder_nodes and dfs_postorder_nodes on a Graph of 10^6 edges and on a path of
10^6 nodes (the shapes of bench_dfs.cpp, which times the kernels alone): the totals here minus those
kernel times are the conversion to Python."""

from harness import case

import quorvex._qvx as q

N = 200000
PATH = 1000000
_GRAPHS = {}


def _graph(shape):
    if shape not in _GRAPHS:
        G = q.Graph()
        if shape == "10^6 edges":
            G.add_nodes_from(range(N))
            G.add_edges_from((i, (i * (2 * k + 1) + k * 7919) % N) for i in range(N) for k in range(1, 6))
        else:
            G.add_edges_from(zip(range(PATH - 1), range(1, PATH)))
        _GRAPHS[shape] = G
    return _GRAPHS[shape]


def _register(shape, fn, forest):
    def make():
        G = _graph(shape)
        return (lambda: fn(G)) if forest else (lambda: fn(G, 0))

    case(f"{fn.__name__}: Graph {shape}{', forest' if forest else ''}")(make)


for _shape in ["10^6 edges", "path"]:
    for _fn in [q.dfs_edges, q.dfs_preorder_nodes, q.dfs_postorder_nodes]:
        for _forest in [False, True]:
            _register(_shape, _fn, _forest)
