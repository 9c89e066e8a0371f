"""The rows where the classes part ways, for the four classes side by side on one graph each
(2*10^5 edges): the build from int pairs, the degree list, the data walk repeated, a copy and a
pickle round trip after a pass. Graph is the row every other class is held against; the table of
../shared/bench/peers/classes_model.py puts the peers beside it."""

import pickle

from harness import case, random_pairs

import quorvex._qvx as q

M = (2 * 10**5,)
CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]


def _pairs(m):
    pairs, n, _ = random_pairs(m)
    return pairs, n


def _built(cls, m, weighted=False):
    pairs, n, rnd = random_pairs(m)
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": rnd.random()}) for u, v in pairs) if weighted else G.add_edges_from(pairs)
    return G


def _degrees(G):
    return list(G.in_degree) if G.is_directed() else list(G.degree)


def _data(G):
    for _ in G.edges(data=True):
        pass


def _edges(G):
    for _ in G.edges:
        pass


def _rows(G):
    step = G.successors if G.is_directed() else G.neighbors
    for u in G:
        for _ in step(u):
            pass


def _fresh(cls, m, weighted, timed, runs=7):
    """A graph built ahead for each of the harness's runs: every run meets a graph never walked."""
    graphs = [_built(cls, m, weighted) for _ in range(runs)]
    return lambda: timed(graphs.pop())


def _after(cls, m, weighted, before, timed):
    G = _built(cls, m, weighted)
    before(G)
    return lambda: timed(G)


def _half_subgraph(G):
    nodes = list(G)[::2]
    return G.subgraph(nodes).copy()


def _round_trip(G):
    return pickle.loads(pickle.dumps(G, pickle.HIGHEST_PROTOCOL))


_CASES = [
    ("build from int pairs", lambda cls, m: (lambda pairs: lambda: cls(pairs))(_pairs(m)[0])),
    ("degree list", lambda cls, m: _after(cls, m, False, _degrees, _degrees)),
    ("edges(data=True) again", lambda cls, m: _after(cls, m, True, _data, _data)),
    ("FIRST edges(data=True)", lambda cls, m: _fresh(cls, m, True, _data)),
    ("copy() after a data pass", lambda cls, m: _after(cls, m, True, _data, lambda G: G.copy())),
    ("subgraph of half the nodes after a data pass", lambda cls, m: _after(cls, m, True, _data, _half_subgraph)),
    ("copy() after every row is walked", lambda cls, m: _after(cls, m, False, _rows, lambda G: G.copy())),
    ("subgraph of half the nodes after every row is walked",
     lambda cls, m: _after(cls, m, False, _rows, lambda G: G.subgraph(list(G)[::2]))),
    ("pickle round trip after an edge pass", lambda cls, m: _after(cls, m, False, _edges, _round_trip)),
]

for label, make in _CASES:
    for cls in CLASSES:
        case(f"class rows: {label}: {cls.__name__}", sizes=M, number=1)(lambda m, cls=cls, make=make: make(cls, m))
