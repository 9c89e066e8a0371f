"""The graphs the traversal benchmarks search: 2*10^5 nodes with five arcs each (10^6 edges, the
shape of bench_bfs.cpp and bench_dfs.cpp) and a path of 10^6 nodes, built once per process."""

import quorvex._qvx as q

N = 200000
PATH = 1000000
_GRAPHS = {}


def graph(shape, cls="Graph"):
    if (shape, cls) not in _GRAPHS:
        G = getattr(q, cls)()
        if shape == "10^6 edges":
            G.add_nodes_from(range(N))
            G.add_edges_from((i, (i * (2 * k + 1) + k * 7919) % N) for i in range(N) for k in range(1, 6))
        else:
            G.add_edges_from(zip(range(PATH - 1), range(1, PATH)))
        _GRAPHS[shape, cls] = G
    return _GRAPHS[shape, cls]
