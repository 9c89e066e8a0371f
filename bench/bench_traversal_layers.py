"""bfs_layers from one and from 100 sources, descendants and bfs_successors on a Graph and a
DiGraph of 10^6 edges."""

from harness import case

import quorvex._qvx as q
from traversal_graphs import N, graph

_HUNDRED = list(range(0, N, N // 100))


def _register(label, cls, call):
    def make():
        G = graph("10^6 edges", cls)
        return lambda: call(G)

    case(f"{label}: {cls} 10^6 edges")(make)


for _cls in ["Graph", "DiGraph"]:
    _register("bfs_layers, one source", _cls, lambda G: q.bfs_layers(G, 0))
    _register("bfs_layers, 100 sources", _cls, lambda G: q.bfs_layers(G, _HUNDRED))
    _register("descendants", _cls, lambda G: q.descendants(G, 0))
    _register("bfs_successors", _cls, lambda G: q.bfs_successors(G, 0))
    _register("bfs_predecessors", _cls, lambda G: q.bfs_predecessors(G, 0))
