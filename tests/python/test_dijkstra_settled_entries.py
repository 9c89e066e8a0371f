"""What the single-source, single-target, multi-source and path entries share: an inner call under an
outer check_rows trace keeps to its own trace (or to none), and repeated calls hold no reference to
the caller's objects or the graph's nodes."""

import sys

import pytest

from quorvex import _qvx

from framework_helpers import Unverified, run

Graph, DiGraph = _qvx.Graph, _qvx.DiGraph


def chain(cls, n, weight=1):
    G = cls()
    G.add_edges_from((i, i + 1, {"weight": weight}) for i in range(n))
    return G


INNER = {
    "single_source_dijkstra": lambda G, **kw: _qvx.single_source_dijkstra(G, 0, **kw)[0],
    "single_source_dijkstra_path_length": lambda G, **kw: _qvx.single_source_dijkstra_path_length(G, 0, **kw),
    "multi_source_dijkstra": lambda G, **kw: _qvx.multi_source_dijkstra(G, [0], **kw)[0],
    "multi_source_dijkstra_path_length": lambda G, **kw: _qvx.multi_source_dijkstra_path_length(G, [0], **kw),
}
UNCHECKED = {
    "single_target_dijkstra_path_length": lambda G: _qvx.single_target_dijkstra_path_length(G, 300),
    "single_source_dijkstra_path": lambda G: _qvx.single_source_dijkstra_path(G, 0),
}


@pytest.mark.parametrize("name", sorted(INNER))
def test_an_inner_search_keeps_to_its_own_trace(hooks, name):
    f = INNER[name]
    outer = chain(Graph, 2)
    inner = chain(Graph, 300)
    seen = []

    def cb(**kw):
        def call():
            try:
                seen.append(len(f(inner, **kw)))
            except Unverified:
                seen.append("unverified")
        return call

    for kw, want in [({}, 301), ({"check_rows": False}, 301), ({"check_rows": True}, "unverified")]:
        seen.clear()
        # the outer search has pushed a node of its 256-node budget; the inner one settles 301
        assert run(hooks, outer, [0, 1], callback=cb(**kw)) == [True, True]
        assert seen == [want]


@pytest.mark.parametrize("name", sorted(UNCHECKED))
def test_entries_without_check_rows_install_no_trace(hooks, name):
    f = UNCHECKED[name]
    inner = chain(DiGraph, 300)
    seen = []
    assert run(hooks, chain(Graph, 2), [0, 1], callback=lambda: seen.append(len(f(inner)))) == [True, True]
    assert seen == [301]


CALLS = [
    lambda G, s: _qvx.single_source_dijkstra(G, s),
    lambda G, s: _qvx.single_source_dijkstra_path_length(G, s, cutoff=5),
    lambda G, s: _qvx.single_target_dijkstra_path_length(G, s),
    lambda G, s: _qvx.multi_source_dijkstra(G, [s, s]),
    lambda G, s: _qvx.multi_source_dijkstra(G, [s], nearest_sources=True),
    lambda G, s: _qvx.single_source_dijkstra_path(G, s),
    lambda G, s: _qvx.voronoi_cells_rust(G, [s, "no node"]),
]


@pytest.mark.parametrize("cls", [Graph, DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph])
@pytest.mark.parametrize("k", range(len(CALLS)))
def test_repeated_calls_hold_no_references(cls, k):
    G = cls()
    nodes = [("n", i) for i in range(6)]
    for a, b in zip(nodes, nodes[1:]):
        G.add_edge(a, b, weight=2)
    source = ("n", 0)
    CALLS[k](G, source)
    before = [sys.getrefcount(x) for x in [source] + nodes]
    for _ in range(50):
        CALLS[k](G, source)
    assert [sys.getrefcount(x) for x in [source] + nodes] == before


class Touchy:
    """A node whose hash is shared by every instance and whose comparison with another raises."""

    def __init__(self, i):
        self.i = i

    def __hash__(self):
        return 7

    def __eq__(self, other):
        if self is other:
            return True
        raise LookupError("compared")


@pytest.mark.parametrize("k", [0, 1, 2, 3, 5])  # the calls that key a dict by node objects
def test_a_raising_comparison_while_a_result_is_built_propagates(k):
    G = Graph()
    a, b, c = Touchy(1), Touchy(2), Touchy(3)
    G.add_edge(a, b, weight=1)
    G.add_edge(b, c, weight=2)
    with pytest.raises(LookupError, match="compared"):
        CALLS[k](G, a)
    # the graph is untouched and still searchable
    assert G.number_of_nodes() == 3 and G.number_of_edges() == 2
    assert list(_qvx.voronoi_cells_rust(G, [a]).values()) == [[a, b, c]]


# ---- the dicts of searches that name their nodes ----


@pytest.mark.parametrize("cls", [Graph, DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph])
def test_named_settled_dicts_follow_the_node_object_rule(hooks, cls):
    G = cls()
    G.add_node(2)
    G.add_edge(1, 2.0, weight=1)
    G.add_edge(2, 3, weight=2.5)
    entries = [(1, None, 0.0, True), (2, 1, 1.0, True), (3, 2, 3.5, False)]
    dist, paths = hooks.named_settled_dicts(G, entries, 1.0)
    assert [(k, type(k).__name__, v, type(v).__name__) for k, v in dist.items()] == [
        (1, "float", 0, "int"), (2, "float", 1, "int"), (3, "int", 3.5, "float")]
    assert list(paths.items()) == [(1, [1]), (2, [1, 2]), (3, [1, 2, 3])]
    assert [type(x) for x in paths[3]] == [float, float, int]
    assert paths[3][:2] == paths[2] and paths[3] is not paths[2]
    assert hooks.named_settled_dicts(G, [], 1) == ({}, {})


def test_named_settled_dicts_refuse_a_node_the_graph_lacks(hooks):
    G = chain(Graph, 2)
    with pytest.raises(RuntimeError, match="^single_source_dijkstra node index missing$"):
        hooks.named_settled_dicts(G, [(0, None, 0.0, True), (1, "elsewhere", 1.0, True)], 0)
