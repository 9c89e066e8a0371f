"""Large int-pair builds of a new graph (many edges per node, so that the edge index is built for the
whole batch and the orientation of each edge is read from per-node sort keys of the names) over
integers whose key texts order differently from their values: prefix families (5, 50, 500), signs,
and texts on both sides of the longest name the keys hold. The graph must be the one the general
staging by canonical key leaves and the one small batches (edge by edge) leave: nodes, display
objects, edge order and orientation, rows, counters and records, and the edges as the store keeps
them (each with the orientation the algorithms read)."""

import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]
M = 30_000
SMALL = 2_000  # well below the size from which a batch indexes its keys at once


def pairs_over(values, seed, m=M):
    rnd = random.Random(seed)
    out = []
    while len(out) < m:
        u, v = rnd.choice(values), rnd.choice(values)
        if u != v:
            out.append((u, v) if rnd.random() < 0.5 else (v, u))
    return out


PREFIX_FAMILIES = [d * 10**k for d in range(1, 10) for k in range(7)] + list(range(1, 1000))
CASES = {
    "prefix families": lambda: pairs_over(PREFIX_FAMILIES, 1),
    "signed": lambda: pairs_over(list(range(-1500, 1500)), 2),
    "seven and eight digits": lambda: pairs_over(list(range(9_999_000, 10_001_000)) + [-999_999, -1_000_000], 3),
    "with self-loops": lambda: pairs_over(list(range(-300, 300)), 4) + [(7, 7), (-7, -7), (70, 70)],
}


def general(ps):
    # An (u, v, {}) first item: the same edges to the plain batch, read through the staging by key.
    return [(ps[0][0], ps[0][1], {})] + ps[1:]


def without_log(p):
    p = dict(p)
    p.pop("records")
    p.pop("counters")
    return p


@pytest.fixture(params=list(CASES))
def items(request):
    return CASES[request.param]()


@pytest.mark.parametrize("cls", CLASSES, ids=["Graph", "DiGraph"])
def test_constructor_matches_general_staging(cls, items):
    assert picture(cls(items)) == picture(cls(general(items)))


@pytest.mark.parametrize("cls", CLASSES, ids=["Graph", "DiGraph"])
def test_fresh_add_edges_from_matches_general_staging_and_small_batches(cls, items):
    G = cls()
    G.add_edges_from(items)
    ref = cls()
    ref.add_edges_from(general(items))
    assert picture(G) == picture(ref)
    small = cls()
    for i in range(0, len(items), SMALL):
        small.add_edges_from(items[i : i + SMALL])
    assert without_log(picture(G)) == without_log(picture(small))


@pytest.mark.parametrize("cls", CLASSES, ids=["Graph", "DiGraph"])
def test_edge_lookups_and_orientation_after_a_large_build(cls, items):
    G = cls(items)
    ref = cls(general(items))
    for u, v in items[:: len(items) // 200]:
        assert G.has_edge(u, v) and G.has_edge(v, u) == ref.has_edge(v, u)
    # The edges after a removal and re-adding keep to the per-item rules on both graphs.
    u, v = items[0]
    for g in (G, ref):
        g.remove_edge(u, v)
        g.add_edge(v, u)
    assert list(G.edges) == list(ref.edges)


@pytest.mark.parametrize("start", ["constructor", "add_edges_from"])
def test_store_keeps_each_edge_oriented_as_small_batches_do(hooks, items, start):
    if start == "constructor":
        G = _qvx.Graph(items)
    else:
        G = _qvx.Graph()
        G.add_edges_from(items)
    small = _qvx.Graph()
    for i in range(0, len(items), SMALL):
        small.add_edges_from(items[i : i + SMALL])
    got = hooks.graph_ref_projection(G, "undirected")
    assert got == hooks.graph_ref_projection(small, "undirected")
    assert got == hooks.graph_ref_projection(_qvx.Graph(general(items)), "undirected")
