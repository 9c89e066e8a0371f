"""Pickling of Graph and DiGraph: the state written (`__getstate__`), the state restored into a new
instance (`__setstate__`) and the whole round trip through pickle, on a random graph of m edges over
m/10 integer nodes, without attributes and with a float per edge and per node."""

import pickle

from harness import case, random_pairs

import quorvex._qvx as q

M = (2 * 10**5,)
_GRAPHS = {}


def _graph(cls, m, weighted):
    key = (cls.__name__, m, weighted)
    if key not in _GRAPHS:
        pairs, n, rnd = random_pairs(m, directed=cls is q.DiGraph)
        rnd.shuffle(pairs)
        G = cls()
        if weighted:
            G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
            G.add_edges_from([(u, v, {"weight": rnd.random()}) for u, v in pairs])
        else:
            G.add_nodes_from(range(n))
            G.add_edges_from(pairs)
        _GRAPHS[key] = G
    return _GRAPHS[key]


def _restore(cls, state):
    H = cls.__new__(cls)
    H.__setstate__(state)
    return H


for _cls in (q.Graph, q.DiGraph):
    for _weighted in (False, True):
        _kind = f"{_cls.__name__} ({'weighted' if _weighted else 'int'})"

        def _ns(m, cls=_cls, weighted=_weighted):
            G = _graph(cls, m, weighted)
            return {"G": G, "state": G.__getstate__(), "cls": cls, "restore": _restore, "pickle": pickle}

        case(f"{_kind}: G.__getstate__()", sizes=M, number=1)(lambda m, ns=_ns: ("G.__getstate__()", ns(m)))
        case(f"{_kind}: __setstate__ into a new instance", sizes=M, number=1)(
            lambda m, ns=_ns: ("restore(cls, state)", ns(m))
        )
        case(f"{_kind}: pickle.loads(pickle.dumps(G, 5))", sizes=M, number=1)(
            lambda m, ns=_ns: ("pickle.loads(pickle.dumps(G, 5))", ns(m))
        )
