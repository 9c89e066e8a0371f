"""First passes over the views of a newly built graph (G[u] of every node, G.edges(data=True)) beside
the same pass repeated on a graph that made its rows and dicts already, and beside the interpreter
making the same objects itself (dict.fromkeys of every row; one dict and one tuple per edge), for
Graph and DiGraph with 2*10^5 edges. A first pass takes a graph of its own from a pool built outside
the timing."""

from harness import case, random_pairs

import quorvex._qvx as q

M = (2 * 10**5,)
_POOL_SIZE = 8  # the harness times 7 repeats of one run


def _build(cls, m, weighted):
    pairs, n, rnd = random_pairs(m, directed=cls is not q.Graph)
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from((u, v, {"weight": rnd.random()}) for u, v in pairs) if weighted else G.add_edges_from(pairs)
    return G


def _rows(G):
    for u in list(G):
        for _ in G[u]:
            pass


def _data(G):
    for _ in G.edges(data=True):
        pass


def _data_weight(G):
    for _ in G.edges(data="weight"):
        pass


def _first(cls, m, weighted, walk):
    pool = [_build(cls, m, weighted) for _ in range(_POOL_SIZE)]

    def run():
        walk(pool.pop())

    return run


def _again(cls, m, weighted, walk, before=None):
    G = _build(cls, m, weighted)
    (before or walk)(G)
    return lambda: walk(G)


def _rows_floor(cls, m):
    G = _build(cls, m, False)
    rows = [list(G[u]) for u in G]
    return lambda: [dict.fromkeys(r) for r in rows]


# (label, maker of what to time from the class and the size)
_CASES = [
    ("FIRST G[u] of every node", lambda cls, m: _first(cls, m, False, _rows)),
    ("G[u] of every node again", lambda cls, m: _again(cls, m, False, _rows)),
    ("dict.fromkeys of every row (the interpreter's own)", _rows_floor),
    ("FIRST edges(data=True)", lambda cls, m: _first(cls, m, True, _data)),
    ("edges(data=True) again", lambda cls, m: _again(cls, m, True, _data)),
    ("edges(data='weight') after data=True", lambda cls, m: _again(cls, m, True, _data_weight, before=_data)),
]

for cls in [q.Graph] + ([q.DiGraph] if hasattr(q, "DiGraph") else []):
    for label, make in _CASES:
        case(f"{cls.__name__} first passes: {label}", sizes=M, number=1)(lambda m, cls=cls, make=make: make(cls, m))


@case("first passes: one dict and one tuple per edge (the interpreter's own)", sizes=M, number=1)
def _data_floor(m):
    pairs, _, rnd = random_pairs(m)
    rows = [(u, v, rnd.random()) for u, v in pairs]
    return lambda: [(u, v, {"weight": w}) for u, v, w in rows]
