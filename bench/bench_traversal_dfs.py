"""dfs_edges, dfs_preorder_nodes and dfs_postorder_nodes on a Graph of 10^6 edges and on a path of
10^6 nodes (the shapes of bench_dfs.cpp, which times the kernels alone): the totals here minus those
kernel times are the conversion to Python."""

from harness import case

import quorvex._qvx as q
from traversal_graphs import graph


def _register(shape, fn, forest):
    def make():
        G = graph(shape)
        return (lambda: fn(G)) if forest else (lambda: fn(G, 0))

    case(f"{fn.__name__}: Graph {shape}{', forest' if forest else ''}")(make)


for _shape in ["10^6 edges", "path"]:
    for _fn in [q.dfs_edges, q.dfs_preorder_nodes, q.dfs_postorder_nodes]:
        for _forest in [False, True]:
            _register(_shape, _fn, _forest)
