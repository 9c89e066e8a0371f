"""Copies and subgraphs of graphs whose rows were built in any order, and of graphs whose nodes came
from add_nodes_from(range(n)): the copy's rows are in the canonical order, and a copy or subgraph of a
range graph shows and later treats its nodes exactly as one of the same graph built item by item."""

import copy
import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


def scrambled_graph(seed, n=60, m=400, holes=True):
    """A Graph whose rows list their members in insertion order, with self-loops, string nodes,
    removed nodes (slot holes) and removed and re-added edges."""
    rnd = random.Random(seed)
    G = _qvx.Graph()
    names = list(range(n)) + [f"s{i}" for i in range(n // 6)]
    rnd.shuffle(names)
    G.add_nodes_from(names)
    for _ in range(m):
        u, v = rnd.choice(names), rnd.choice(names)
        if rnd.random() < 0.05:
            v = u
        G.add_edge(u, v)
    for u, v in rnd.sample(list(G.edges), m // 10):
        G.remove_edge(u, v)
    if holes:
        for x in rnd.sample(names, n // 8):
            G.remove_node(x)
    for _ in range(m // 10):
        G.add_edge(rnd.choice(list(G)), rnd.choice(list(G)))
    return G


def canonical_rows(G):
    """Each node's row as a copy lists it: the neighbours before it in node order, in node order,
    then its own members at or after it, in its own row order."""
    pos = {u: i for i, u in enumerate(G)}
    out = []
    for u in G:
        row = list(G.adj[u])
        before = sorted((v for v in row if pos[v] < pos[u]), key=pos.__getitem__)
        out.append((u, before + [v for v in row if pos[v] >= pos[u]]))
    return out


@pytest.mark.parametrize("holes", [False, True], ids=["dense", "holes"])
@pytest.mark.parametrize("seed", range(5))
def test_copy_lists_rows_in_canonical_order(seed, holes):
    G = scrambled_graph(seed, holes=holes)
    before = [(u, list(G.adj[u])) for u in G]
    expected = canonical_rows(G)
    assert expected != before  # the scrambled rows really are out of order
    for H in (G.copy(), copy.deepcopy(G)):
        assert [(u, list(H.adj[u])) for u in H] == expected
        assert sorted(map(sorted, map(map_str, H.edges))) == sorted(map(sorted, map(map_str, G.edges)))
        assert H.number_of_edges() == G.number_of_edges()
    # The verbatim copy keeps the source's orders.
    assert [(u, list(copy.copy(G).adj[u])) for u in G] == before
    # The source keeps its own orders, and a copy of the copy changes nothing.
    assert [(u, list(G.adj[u])) for u in G] == before
    assert [(u, list(G.copy().copy().adj[u])) for u in G] == expected


def map_str(e):
    return tuple(map(str, e))


def range_pair(cls, n, extra, first=()):
    """The same graph twice: the nodes `first`, then nodes from range(n) (held lazily) or from an
    iterator over the same integers (each given its own display entry), then `extra` on both."""
    fast, slow = cls(), cls()
    for G in (fast, slow):
        G.add_nodes_from(first)
    fast.add_nodes_from(range(n))
    slow.add_nodes_from(iter(list(range(n))))
    for G in (fast, slow):
        extra(G)
    return fast, slow


def plain(G):
    G.add_edges_from([(0, 1), (2, 3), (3, 3)])


def mixed(G):
    G.add_edges_from([(0, 1), (4, 7)])
    G.add_node("5")  # text that reads like a range member
    G.add_node(2.0)  # the key of the int 2: node 2 keeps showing the int
    G.add_node(-1)
    G.remove_node(6)


def edits(H):
    """Changes a copy takes afterwards, touching members of the range and names beside it."""
    H.remove_node(3)
    H.add_node(3.0)  # comes back shown as the float now
    H.add_node("6")
    H.add_node(6)
    H.add_edge(9, 1000)
    H.add_edges_from([(1, 8), (8, "5")])


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("extra", [plain, mixed], ids=["plain", "mixed"])
# Floats first: the range then meets nodes 1 and 4 that show as floats (entries inside the range).
@pytest.mark.parametrize("first", [(), (4.0, "z", 1.0)], ids=["bare", "floats-first"])
@pytest.mark.parametrize(
    "make",
    [
        lambda G: G.copy(),
        lambda G: G.__copy__(),
        lambda G: G.copy().copy(),
        lambda G: G.subgraph([1, 3, 4, 7, 8, 9, "5", 2, -1]),
        lambda G: G.subgraph(list(G)).subgraph([0, 1, 2, 3]),
    ],
    ids=["copy", "__copy__", "copy-of-copy", "subgraph", "subgraph-of-subgraph"],
)
def test_copies_of_range_graphs_match_the_item_by_item_graph(cls, extra, first, make):
    fast, slow = range_pair(cls, 10, extra, first)
    a, b = make(fast), make(slow)
    assert picture(a) == picture(b)
    assert [type(n) for n in a] == [type(n) for n in b]
    edits(a)
    edits(b)
    assert picture(a) == picture(b)
    # The sources are left alone by the copies' edits.
    assert picture(fast) == picture(slow)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_range_copy_shows_large_integers_equal_to_the_source(cls):
    n = 5000
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from((i, (i * 7919) % n) for i in range(n))
    H = G.copy()
    S = G.subgraph(range(0, n, 3))
    assert list(H) == list(range(n))
    assert all(type(x) is int for x in H)
    assert list(S) == list(range(0, n, 3))
    assert set(S.edges) <= set(G.edges) | {(v, u) for u, v in G.edges}
    # The node data views and membership tests agree with the source, member by member.
    assert all(x in H and x in G for x in (0, n - 1, 4321))
    assert (n in H) is False and ("1" in H) is False and (1.0 in H) is True
    assert dict(H.nodes(data=True)) == dict(G.nodes(data=True))
