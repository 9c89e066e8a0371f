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


@case("bfs_edges: Graph 10^6 edges")
def _bfs_edges_graph():
    G = _graph("Graph")
    return lambda: q.bfs_edges(G, 0)


@case("bfs_tree: Graph 10^6 edges")
def _bfs_tree_graph():
    G = _graph("Graph")
    return lambda: q.bfs_tree(G, 0)


@case("bfs_edges: DiGraph 10^6 edges")
def _bfs_edges_digraph():
    G = _graph("DiGraph")
    return lambda: q.bfs_edges(G, 0)


@case("bfs_edges: DiGraph 10^6 edges, reverse")
def _bfs_edges_digraph_reverse():
    G = _graph("DiGraph")
    return lambda: q.bfs_edges(G, 0, reverse=True)


@case("bfs_tree: DiGraph 10^6 edges")
def _bfs_tree_digraph():
    G = _graph("DiGraph")
    return lambda: q.bfs_tree(G, 0)


@case("bfs_edges: MultiGraph 10^6 edges")
def _bfs_edges_multigraph():
    if not hasattr(q, "MultiGraph"):
        return lambda: None  # the class is not built yet
    G = _graph("MultiGraph")
    return lambda: q.bfs_edges(G, 0)


@case("reference: list of 2*10^5 new 2-tuples")
def _tuples():
    # The floor of the conversion: as many fresh tuples of existing objects as the tree has edges.
    objs = list(range(N))
    return lambda: [(a, a) for a in objs]
