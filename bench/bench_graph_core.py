"""Per-call cost of the hottest Graph reads on a graph of 10^5 integer nodes (built with add_node)."""

from harness import case

import quorvex._qvx as q

_GRAPHS = {}


def _graph(n):
    if n not in _GRAPHS:
        G = q.Graph()
        for i in range(n):
            G.add_node(i)
        for i in range(0, n - 1, 2):
            G.add_edge(i, i + 1)
        _GRAPHS[n] = G
    return _GRAPHS[n]


def _lazy_graph(n):
    """The same path pairs, made by the integer edge batch: nodes without display objects."""
    key = ("lazy", n)
    if key not in _GRAPHS:
        _GRAPHS[key] = q.Graph([(i, i + 1) for i in range(0, n - 1)])
    return _GRAPHS[key]


N = (10**5,)

if hasattr(q, "Graph"):

    @case("Graph: len(G)", sizes=N)
    def _len(n):
        return "len(G)", {"G": _graph(n)}

    @case("Graph: G.has_node(int)", sizes=N)
    def _has_int(n):
        return "h(54321)", {"h": _graph(n).has_node}

    @case("Graph: G.has_node(absent int)", sizes=N)
    def _has_absent(n):
        return "h(-3)", {"h": _graph(n).has_node}

    @case("Graph: int in G", sizes=N)
    def _in_int(n):
        return "54321 in G", {"G": _graph(n)}

    @case("Graph: G.has_node(str, absent)", sizes=N)
    def _has_str(n):
        return "h('x')", {"h": _graph(n).has_node}

    @case("Graph: G.has_node(tuple, absent)", sizes=N)
    def _has_tuple(n):
        return "h(t)", {"h": _graph(n).has_node, "t": (1, 2)}

    @case("Graph: G[n]", sizes=N)
    def _item(n):
        return "G[54321]", {"G": _graph(n)}

    @case("Graph: G[n] on lazy int nodes", sizes=N)
    def _item_lazy(n):
        return "G[54321]", {"G": _lazy_graph(n)}

    @case("Graph: G.has_node(int) on lazy int nodes", sizes=N)
    def _has_int_lazy(n):
        return "h(54321)", {"h": _lazy_graph(n).has_node}

    @case("Graph: G.get_edge_data(u, v)", sizes=N)
    def _edge_data(n):
        return "g(54320, 54321)", {"g": _graph(n).get_edge_data}
