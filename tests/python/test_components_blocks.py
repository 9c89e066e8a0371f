"""Articulation points, bridges, biconnectivity, local bridges, chains and biconnected components:
the orders the functions give, their refusals, and their agreement with a brute-force check over the
graph's own rows."""

import random

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx


def build(cls, edges, nodes=()):
    g = cls()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def component_count(nodes, edges):
    """Connected components of the plain picture (nodes, edges), by a search in Python."""
    adj = {n: set() for n in nodes}
    for u, v in edges:
        adj[u].add(v)
        adj[v].add(u)
    seen, count = set(), 0
    for r in nodes:
        if r in seen:
            continue
        count += 1
        stack = [r]
        seen.add(r)
        while stack:
            for w in adj[stack.pop()]:
                if w not in seen:
                    seen.add(w)
                    stack.append(w)
    return count


def picture(G):
    nodes = list(G)
    edges = {frozenset((u, v)) for u in nodes for v in G.neighbors(u)}
    return nodes, [tuple(e) if len(e) == 2 else (next(iter(e)),) * 2 for e in edges]


@pytest.mark.parametrize(
    "edges, nodes, points, bridges, biconnected",
    [
        ([], [], [], [], False),
        ([], ["a"], [], [], False),
        ([("a", "a")], [], [], [], False),
        ([("a", "b")], [], [], [("a", "b")], True),
        ([(0, 1), (1, 2), (2, 3)], [], [2, 1], [(0, 1), (1, 2), (2, 3)], False),
        ([("a", "b"), ("b", "c"), ("c", "a")], [], [], [], True),
        ([("a", "b"), ("b", "c"), ("c", "a"), ("c", "c")], [], [], [], True),
        ([(1, 2), (2, 3), (3, 1), (4, 5), (5, 6), (6, 4)], [], [], [], False),  # every part biconnected
        ([("x", "a"), ("x", "b"), ("x", "c")], [], ["x"], [("x", "a"), ("x", "b"), ("x", "c")], False),
    ],
)
def test_cut_structure_table(edges, nodes, points, bridges, biconnected):
    G = build(_qvx.Graph, edges, nodes)
    assert _qvx.articulation_points(G) == points
    assert _qvx.bridges(G) == bridges
    assert _qvx.is_biconnected(G) is biconnected


def test_cut_structure_agrees_with_brute_force():
    rng = random.Random(4)
    for _ in range(25):
        G = _qvx.Graph()
        G.add_nodes_from(range(12))
        G.add_edges_from((rng.randrange(12), rng.randrange(12)) for _ in range(14))
        nodes, edges = picture(G)
        base = component_count(nodes, edges)
        cut = {x for x in nodes
               if component_count([n for n in nodes if n != x], [e for e in edges if x not in e]) > base}
        points = _qvx.articulation_points(G)
        assert sorted(points) == sorted(cut) and len(points) == len(set(points))
        brute = {frozenset(e) for e in edges if e[0] != e[1]
                 and component_count(nodes, [f for f in edges if f != e]) > base}
        found = _qvx.bridges(G)
        assert {frozenset(e) for e in found} == brute
        order = {n: i for i, n in enumerate(nodes)}
        assert all(order[u] < order[v] for u, v in found)  # the earlier node first
        blocks = _qvx.biconnected_component_edges(G)
        # Every edge between two nodes lies in exactly one block.
        pair_edges = [frozenset(e) for blk in blocks for e in blk if e[0] != e[1]]
        assert len(pair_edges) == len(set(pair_edges))
        assert set(pair_edges) == {frozenset(e) for e in edges if e[0] != e[1]}
        # A bridge is the one edge between two nodes of its block.
        singles = set()
        for blk in blocks:
            links = [frozenset(e) for e in blk if e[0] != e[1]]
            if len(links) == 1:
                singles.add(links[0])
        assert brute == singles


def test_multigraph_parallel_edges_are_not_bridges():
    M = build(_qvx.MultiGraph, [(1, 2), (1, 2), (2, 3)])
    assert _qvx.bridges(M) == [(2, 3)]
    assert _qvx.articulation_points(M) == [2]
    assert _qvx.is_biconnected(build(_qvx.MultiGraph, [(1, 2), (1, 2)])) is True
    assert _qvx.bridges(build(_qvx.MultiGraph, [(1, 2), (1, 2)])) == []
    assert _qvx.bridges(build(_qvx.MultiGraph, [(1, 2)])) == [(1, 2)]
    M3 = build(_qvx.MultiGraph, [("a", "b")] * 3)
    assert _qvx.biconnected_components(M3) == [["a", "b"]]
    assert _qvx.biconnected_component_edges(M3) == [[("a", "b")]]


@pytest.mark.parametrize(
    "edges, nodes, blocks, block_edges",
    [
        ([], ["a"], [], []),
        ([("a", "b")], [], [["a", "b"]], [[("a", "b")]]),
        ([("a", "b"), ("b", "c")], [], [["b", "c"], ["a", "b"]], [[("b", "c")], [("a", "b")]]),
        ([("a", "b"), ("b", "c"), ("c", "a")], [], [["a", "b", "c"]], [[("a", "b"), ("b", "c"), ("c", "a")]]),
        ([("a", "b"), ("b", "b")], [], [["a", "b"]], [[("a", "b"), ("b", "b")]]),
        ([("a", "b"), ("a", "a")], [], [["a", "b"]], [[("a", "b")]]),
    ],
)
def test_biconnected_components_table(edges, nodes, blocks, block_edges):
    G = build(_qvx.Graph, edges, nodes)
    assert _qvx.biconnected_components(G) == blocks
    assert _qvx.biconnected_component_edges(G) == block_edges


def test_two_triangles_share_their_cut_vertex():
    G = build(_qvx.Graph, [("a", "b"), ("b", "c"), ("c", "a"), ("a", "d"), ("d", "e"), ("e", "a")])
    blocks = _qvx.biconnected_components(G)
    assert len(blocks) == 2 and all("a" in b for b in blocks)
    assert _qvx.articulation_points(G) == ["a"]
    chains = _qvx.chain_decomposition(G)
    assert len(chains) == 2 and all(c[0][0] == "a" and c[-1][1] == "a" for c in chains)


@pytest.mark.parametrize(
    "edges, root, chains",
    [
        ([], None, []),
        ([(1, 2), (2, 3)], None, []),
        ([("a", "b"), ("b", "c"), ("c", "a")], None, [[("a", "c"), ("c", "b"), ("b", "a")]]),
        ([("a", "b"), ("b", "c"), ("c", "d"), ("d", "a"), ("b", "d")], None,
         [[("a", "d"), ("d", "c"), ("c", "b"), ("b", "a")], [("b", "d")]]),
        ([("a", "b"), ("b", "c"), ("c", "a"), ("c", "p"), ("p", "q")], None, [[("a", "c"), ("c", "b"), ("b", "a")]]),
        ([("u", "u")], None, [[("u", "u")]]),
        ([(1, 2), (2, 3), (3, 1), (4, 5), (5, 6), (6, 4)], 5, [[(5, 6), (6, 4), (4, 5)]]),
        ([(1, 2), (2, 3), (3, 1)], 99, []),
    ],
)
def test_chain_decomposition_table(edges, root, chains):
    assert _qvx.chain_decomposition(build(_qvx.Graph, edges), root) == chains


def test_chain_decomposition_of_a_directed_triangle():
    D = build(_qvx.DiGraph, [("a", "b"), ("b", "c"), ("c", "a")])
    assert _qvx.chain_decomposition(D) == [[("a", "c"), ("c", "b"), ("b", "a")]]


@pytest.mark.parametrize(
    "cls, edges, expected",
    [
        ("Graph", [], []),
        ("Graph", [("a", "b"), ("b", "c"), ("c", "a")], []),
        ("Graph", [(1, 2), (2, 3), (3, 4), (4, 1)], [(1, 2), (1, 4), (2, 3), (3, 4)]),
        ("Graph", [(1, 2), (2, 3), (2, 2)], [(1, 2), (2, 3)]),
        ("DiGraph", [("a", "b"), ("b", "a")], [("a", "b")]),
        ("MultiGraph", [("a", "b")] * 3, [("a", "b")]),
        ("MultiDiGraph", [("a", "b"), ("b", "a")], [("a", "b")]),
    ],
)
def test_local_bridges(cls, edges, expected):
    assert _qvx.local_bridges_rust(build(getattr(_qvx, cls), edges)) == expected


@pytest.mark.parametrize("cls", ["DiGraph", "MultiDiGraph"])
@pytest.mark.parametrize(
    "fn", ["articulation_points", "bridges", "is_biconnected", "biconnected_components", "biconnected_component_edges"])
def test_directed_classes_are_refused(cls, fn):
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
        getattr(_qvx, fn)(build(getattr(_qvx, cls), [(1, 2), (2, 1)]))


def test_members_are_the_graphs_display_objects():
    a, b, c = (1, "a"), (2, "b"), (3, "c")
    G = build(_qvx.Graph, [(a, b), (b, c)])
    [point] = _qvx.articulation_points(G)
    assert point is b
    assert all(x is y for x, y in zip(_qvx.bridges(G)[0], (a, b)))
