"""Whole-graph passes over the Python-side mirrors of a random Graph (10^4 and 10^5 edges): the
repeated data passes, degrees, copies before and after the live dicts exist, subgraphs and pickling.
First passes on a fresh graph are timed by the peer benchmark (it builds a graph per run)."""

import pickle

from harness import case, random_pairs

import quorvex._qvx as q

_GRAPHS = {}


def _graph(m, touched=False, weighted=False):
    key = (m, touched, weighted)
    if key not in _GRAPHS:
        pairs, n, rnd = random_pairs(m)
        G = q.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from((u, v, {"weight": rnd.random()}) if weighted else (u, v) for u, v in pairs)
        if touched:
            for _ in G.edges(data=True):
                pass
        _GRAPHS[key] = G
    return _GRAPHS[key]


M = (10**4, 10**5)

if hasattr(q, "Graph"):

    @case("Graph mirrors: for _ in G.edges(data=True) (repeat)", sizes=M)
    def _data(m):
        return "for _ in G.edges(data=True): pass", {"G": _graph(m, weighted=True)}

    @case("Graph mirrors: for _ in G.edges(data='weight')", sizes=M)
    def _data_w(m):
        return "for _ in G.edges(data='weight'): pass", {"G": _graph(m, weighted=True)}

    @case("Graph mirrors: list(G.degree)", sizes=M)
    def _degree(m):
        return "list(G.degree)", {"G": _graph(m)}

    @case("Graph mirrors: G.copy() untouched", sizes=M)
    def _copy(m):
        return "G.copy()", {"G": _graph(m)}

    @case("Graph mirrors: G.copy() after a data pass", sizes=M)
    def _copy_touched(m):
        return "G.copy()", {"G": _graph(m, touched=True)}

    @case("Graph mirrors: G.subgraph(half)", sizes=M)
    def _subgraph(m):
        G = _graph(m)
        return "G.subgraph(half)", {"G": G, "half": list(G)[::2]}

    @case("Graph mirrors: pickle round trip", sizes=M)
    def _pickle(m):
        return "pickle.loads(pickle.dumps(G, 5))", {"G": _graph(m, weighted=True), "pickle": pickle}
