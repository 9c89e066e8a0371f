"""The edge emitters of a random DiGraph with 10^6 edges (10^5 nodes), each edge weighted: the whole
graph with live dicts (the repeated call served from the kept tuples, and a rebuild after a node is
added), one value per edge (a first build, forced by a new default object each time, and the repeated
call), and the node-bunch forms over every node; each beside building the same tuples from Python lists
with zip, the floor of making 10^6 tuples."""

import itertools

from harness import case, random_pairs

import quorvex._qvx as q

_GRAPHS = {}


def _digraph(m, tag):
    """A graph per use: `tag` "dicts" has handed out its live dicts, "clean" has none."""
    if (m, tag) not in _GRAPHS:
        pairs, n, rnd = random_pairs(m, directed=True)
        D = q.DiGraph()
        D.add_nodes_from(range(n))
        D.add_edges_from((u, v, {"w": rnd.random()}) for u, v in pairs)
        D._qvx_sync_edge_attrs_to_inner()
        if tag == "dicts":
            D._native_edges_with_data()
        _GRAPHS[(m, tag)] = D
    return _GRAPHS[(m, tag)]


def _lists(m):
    triples = _digraph(m, "clean")._native_edges_data_key("w", None)
    return [t[0] for t in triples], [t[1] for t in triples], [t[2] for t in triples]


M = (10**6,)

if hasattr(q.DiGraph, "_native_edges_data_key"):

    @case("DiGraph emitters: _native_edges_with_data() repeated", sizes=M, number=1)
    def _with_data(m):
        D = _digraph(m, "dicts")
        return "D._native_edges_with_data()", {"D": D}

    @case("DiGraph emitters: _native_edges_with_data() after add_node", sizes=M, number=1)
    def _with_data_rebuild(m):
        D = _digraph(m, "dicts")
        return "D.add_node(next(c)); D._native_edges_with_data()", {"D": D, "c": itertools.count(-1, -1)}

    @case("DiGraph emitters: _native_edges_data_key('w', d) first build", sizes=M, number=1)
    def _data_key_first(m):
        return "D._native_edges_data_key('w', object())", {"D": _digraph(m, "clean")}

    @case("DiGraph emitters: _native_edges_data_key('w', None) repeated", sizes=M, number=1)
    def _data_key_repeat(m):
        D = _digraph(m, "clean")
        D._native_edges_data_key("w", None)
        return "D._native_edges_data_key('w', None)", {"D": D}

    @case("DiGraph emitters: _native_in_edges_data_key('w', d) first build", sizes=M, number=1)
    def _in_data_key_first(m):
        return "D._native_in_edges_data_key('w', object())", {"D": _digraph(m, "clean")}

    @case("DiGraph emitters: _native_out_edges_nbunch_no_data(all nodes)", sizes=M, number=1)
    def _bunch_no_data(m):
        D = _digraph(m, "clean")
        return "D._native_out_edges_nbunch_no_data(nodes)", {"D": D, "nodes": list(D)}

    @case("DiGraph emitters: _native_in_edges_nbunch_no_data(all nodes)", sizes=M, number=1)
    def _in_bunch_no_data(m):
        D = _digraph(m, "clean")
        return "D._native_in_edges_nbunch_no_data(nodes)", {"D": D, "nodes": list(D)}

    @case("DiGraph emitters: _native_out_edges_nbunch_data_key(all nodes, 'w', d) first build", sizes=M, number=1)
    def _bunch_key(m):
        D = _digraph(m, "clean")
        return "D._native_out_edges_nbunch_data_key(nodes, 'w', object())", {"D": D, "nodes": list(D)}

    @case("DiGraph emitters: _native_out_edges_nbunch_data(all nodes)", sizes=M, number=1)
    def _bunch_data(m):
        D = _digraph(m, "dicts")
        return "D._native_out_edges_nbunch_data(nodes)", {"D": D, "nodes": list(D)}

    @case("DiGraph emitters: reference list(zip(us, vs, ws))", sizes=M, number=1)
    def _zip3(m):
        us, vs, ws = _lists(m)
        return "list(zip(us, vs, ws))", {"us": us, "vs": vs, "ws": ws}

    @case("DiGraph emitters: reference list(zip(us, vs))", sizes=M, number=1)
    def _zip2(m):
        us, vs, _ = _lists(m)
        return "list(zip(us, vs))", {"us": us, "vs": vs}
