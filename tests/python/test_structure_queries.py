"""Neighbourhood, self-loop, reciprocity and bipartite queries over the four classes: node key
order of the sorted results, node order of the others, the user's own node objects, kind refusals
and node errors."""

import itertools
import sys

import pytest
from rodozezu.exception import NodeNotFound, RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
DIRECTED = "^not implemented for directed type$"


def build(name, edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


SQUARE = [("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")]


# ---- non_edges ----

@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_non_edges_undirected(name):
    assert _qvx.non_edges(build(name, nodes=["c", "a", "b"])) == [("c", "a"), ("c", "b"), ("a", "b")]
    assert _qvx.non_edges(build(name, list(itertools.combinations(range(5), 2)))) == []
    assert _qvx.non_edges(build(name, nodes=[1])) == []
    # a self-loop plays no part; each pair once, from the earlier node
    g = build(name, [(1, 1), (1, 2), (3, 2), (3, 2)], nodes=[1, 2, 3, 4])
    assert _qvx.non_edges(g) == [(1, 3), (1, 4), (2, 4), (3, 4)]


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_non_edges_directed(name):
    assert _qvx.non_edges(build(name, [("a", "b")])) == [("b", "a")]
    g = build(name, [(1, 1), (1, 2), (1, 2)], nodes=[1, 2, 3])
    assert _qvx.non_edges(g) == [(1, 3), (2, 1), (2, 3), (3, 1), (3, 2)]


def test_non_edges_against_the_pairs_of_a_random_graph():
    import random
    rng = random.Random(5)
    nodes = list(range(40))
    rng.shuffle(nodes)
    edges = [(u, v) for u, v in itertools.combinations(nodes, 2) if rng.random() < 0.3]
    g = build("Graph", edges, nodes)
    have = {frozenset(e) for e in edges}
    want = [(u, v) for i, u in enumerate(nodes) for v in nodes[i + 1:] if frozenset((u, v)) not in have]
    assert _qvx.non_edges(g) == want


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_non_edges_refuses_a_list_beyond_memory(name):
    # 2 * 10^5 nodes: 2 * 10^10 pairs, far more than any machine holds
    g = build(name, nodes=range(200_000))
    with pytest.raises(MemoryError):
        _qvx.non_edges(g)


# ---- non_neighbors and common_neighbors ----

@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
@pytest.mark.parametrize("edges, nodes, v, want", [
    ([], [9, 10, 5], 5, [10, 9]),                       # keys "10" < "9" as bytes
    ([("a", "b"), ("b", "c")], [], "a", ["c"]),
    ([("a", "b"), ("b", "c")], [], "b", []),
    ([("a", "a"), ("a", "b")], ["c"], "a", ["c"]),      # itself excluded, loop or not
    ([], ["z", "x", "y"], "q", ["x", "y", "z"]),        # absent: every node
    ([("s", 1)], [2], 1, [2]),                          # int keys before every str key
    ([("s", 1)], [2], 2, [1, "s"]),
])
def test_non_neighbors(name, edges, nodes, v, want):
    assert _qvx.non_neighbors(build(name, edges, nodes), v) == want


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_common_neighbors(name):
    g = build(name, SQUARE)
    assert _qvx.common_neighbors(g, "a", "c") == ["b", "d"]
    assert _qvx.common_neighbors(g, "a", "b") == []
    assert _qvx.common_neighbors(g, "a", "a") == ["b", "d"]
    g.add_edge("a", "a")
    assert _qvx.common_neighbors(g, "a", "b") == ["a"]
    h = build(name, [(c, 10) for c in (9, 2, 30)] + [(c, 11) for c in (30, 9, 2, 4)])
    assert _qvx.common_neighbors(h, 11, 10) == [2, 30, 9]


def test_common_neighbors_errors():
    with pytest.raises(RodozezUNotImplemented, match=DIRECTED):
        _qvx.common_neighbors(_qvx.DiGraph(), 1, 2)
    with pytest.raises(RodozezUNotImplemented, match=DIRECTED):
        _qvx.common_neighbors(_qvx.MultiDiGraph(), [], [])  # before the nodes are looked at
    g = build("Graph", [(2, 3)])
    with pytest.raises(NodeNotFound, match="^Node 1 is not in G$"):
        _qvx.common_neighbors(g, 1, 2)
    with pytest.raises(NodeNotFound, match="^Node 1 is not in G$"):
        _qvx.common_neighbors(g, 1, 7)  # u before v
    with pytest.raises(NodeNotFound, match="^Node 7 is not in G$"):
        _qvx.common_neighbors(g, 2, 7)


@pytest.mark.parametrize("fn", [lambda g: _qvx.non_neighbors(g, 1)])
def test_non_neighbors_refuses_directed(fn):
    with pytest.raises(RodozezUNotImplemented, match=DIRECTED):
        fn(build("DiGraph", [(1, 2)]))


def test_results_are_the_users_node_objects():
    a, b, c = ("t", 1), ("t", 2), ("t", 3)
    g = build("Graph", [(a, b), (b, c)])
    got = _qvx.common_neighbors(g, a, c)
    assert got == [b] and got[0] is next(n for n in g.nodes if n == b)
    before = sys.getrefcount(b)
    for _ in range(50):
        _qvx.non_neighbors(g, a)
    assert sys.getrefcount(b) == before


# ---- self-loops and directed neighbours ----

@pytest.mark.parametrize("name", CLASSES)
def test_selfloop_queries_in_node_order(name):
    g = build(name, [(2, 2), (1, 1), (1, 1), (1, 2)], nodes=[1, 3])
    assert _qvx.selfloop_edges_rust(g) == [(1, 1), (2, 2)]
    assert _qvx.nodes_with_selfloops_rust(g) == [1, 2]
    assert _qvx.selfloop_edges_rust(build(name, nodes=[1])) == []


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_all_neighbors_directed(name):
    g = build(name, [("a", "b"), ("b", "a"), ("c", "a"), ("a", "a"), ("a", 10), ("a", 9)])
    assert _qvx.all_neighbors_directed_rust(g, "a") == [10, 9, "a", "b", "c"]
    assert _qvx.all_neighbors_directed_rust(g, "zz") == []


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_all_neighbors_directed_refuses_undirected(name):
    with pytest.raises(RodozezUError, match="^requires DiGraph$"):
        _qvx.all_neighbors_directed_rust(build(name), [])  # before the node is converted


# ---- reciprocity ----

def test_overall_reciprocity():
    assert _qvx.overall_reciprocity(build("DiGraph", [("a", "b"), ("b", "a"), ("a", "c")])) == 2 / 3
    assert _qvx.overall_reciprocity(build("DiGraph", nodes=[1])) == 0.0
    assert _qvx.overall_reciprocity(build("DiGraph", [(1, 1)])) == 1.0
    # Both parallel arcs 1 -> 2 are answered by 2 -> 1: three of the four arcs.
    assert _qvx.overall_reciprocity(build("MultiDiGraph", [(1, 2), (1, 2), (2, 1), (2, 3)])) == 3 / 4


@pytest.mark.parametrize("fn, message", [
    (_qvx.reciprocity, r"^reciprocity not defined on undirected graphs\.$"),
    (_qvx.overall_reciprocity, r"^overall_reciprocity not defined on undirected graphs\.$"),
])
@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_reciprocity_refuses_undirected(fn, message, name):
    with pytest.raises(RodozezUError, match=message):
        fn(build(name, [(1, 2)]))


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_reciprocity(name):
    g = build(name, [("a", "b"), ("b", "a"), ("b", "c"), ("d", "d"), ("e", "e")])
    g.remove_edge("e", "e")
    assert _qvx.reciprocity(g, "a") == 1.0
    assert _qvx.reciprocity(g, "b") == 2 * 1 / 3
    assert _qvx.reciprocity(g, "d") == 1.0
    assert _qvx.reciprocity(g, "e") == 0.0
    everything = _qvx.reciprocity(g)
    assert list(everything.items()) == [("a", 1.0), ("b", 2 / 3), ("c", 0.0), ("d", 1.0), ("e", 0.0)]
    assert _qvx.reciprocity(g, None) == everything
    # the requested order, a repeated node in its first place, an absent node at 0.0
    got = _qvx.reciprocity(g, ["e", "a", "zz", "e"])
    assert list(got.items()) == [("e", 0.0), ("a", 1.0), ("zz", 0.0)]
    assert _qvx.reciprocity(g, ["a"]) == {"a": 1.0}
    assert _qvx.reciprocity(g, "ba") == {"b": 2 / 3, "a": 1.0}  # not a node: its characters


def test_reciprocity_nodes_that_are_not_iterable():
    g = build("DiGraph", [(1, 2)])
    assert _qvx.reciprocity(g, 1) == 0.0
    with pytest.raises(TypeError, match="not iterable"):
        _qvx.reciprocity(g, 7)
    def failing():
        yield 1
        raise KeyError("from the iterator")

    with pytest.raises(KeyError, match="from the iterator"):
        _qvx.reciprocity(g, failing())


# ---- bipartite ----

@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize("edges, nodes, want", [
    ([], [], ([], [])),
    ([(1, 0), (0, 2)], [], ([0], [1, 2])),
    ([("a", "b"), ("b", "c")], [], (["a", "c"], ["b"])),
    ([(5, 3), (9, 10)], [7], ([10, 3, 7], [5, 9])),   # every component starts at its least key
])
def test_bipartite_sets(name, edges, nodes, want):
    g = build(name, edges, nodes)
    assert _qvx.bipartite_sets(g) == want
    assert _qvx.is_bipartite(g) is True


@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize("edges", [[(1, 2), (2, 3), (3, 1)], [(1, 1)], [(0, 1), (1, 2), (2, 3), (3, 4), (4, 0)]])
def test_not_bipartite(name, edges):
    g = build(name, edges)
    assert _qvx.is_bipartite(g) is False
    with pytest.raises(RodozezUError, match=r"^Graph is not bipartite\.$"):
        _qvx.bipartite_sets(g)
