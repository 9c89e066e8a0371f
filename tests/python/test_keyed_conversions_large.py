"""Keyed conversions of graphs large enough that the target store takes its edges in one grouped batch
and leaves its edge index to the first lookup: each result against the item-by-item build or the
definition (nodes, keyed edges with data, rows, records, state), then every edge found from both ends
with its data and absent pairs absent, on the result and on a copy made before any lookup, and edits
afterwards landing as on the item-by-item build. Parallel edges carry different weights, the first the
heaviest; reciprocal arcs, self-loops, holes."""
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import expected_keyed, keyed_picture, multi_picture


def _multi_source(rng, cls):
    M = cls()
    n = rng.choice([30, 60, 120])
    M.add_nodes_from(range(n))
    for _ in range(rng.randrange(300, 900)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.05:
            v = u
        M.add_edge(u, v, weight=9.5)
        for _ in range(rng.choice([0, 0, 1, 2])):
            M.add_edge(u, v, weight=rng.random())  # parallel, lighter
        if cls is q.MultiDiGraph and rng.random() < 0.3:
            M.add_edge(v, u, weight=rng.random(), back=1)
    if rng.random() < 0.3:
        M.remove_node(rng.randrange(n))
    return M


def _simple_source(rng, cls):
    G = cls()
    n = rng.choice([40, 100, 200])
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(300, 1200)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.03:
            v = u
        G.add_edge(u, v, weight=rng.random())
    if rng.random() < 0.3:
        G.remove_node(rng.randrange(n))
    return G


def _absorbed(target, absorb):
    T = target()
    assert absorb(T) is True
    return T


def _check_lookups(got, want):
    """Every keyed edge of `want` found in `got` from both ends with its data, and absent pairs absent."""
    nodes = list(want)
    for u, v, k, d in want.edges(keys=True, data=True):
        assert got.has_edge(u, v, k)
        assert got[u][v][k] == d
        assert got.get_edge_data(u, v, k) == d
        if not want.is_directed():
            assert got.has_edge(v, u, k)
    rng = random.Random(len(nodes))
    for _ in range(200):
        a, b = rng.choice(nodes), rng.choice(nodes)
        assert got.has_edge(a, b) == want.has_edge(a, b)
        assert got.number_of_edges(a, b) == want.number_of_edges(a, b)
    assert not got.has_edge(nodes[0], "absent")


# (name, source builder, conversion, reference) where the reference is the item-by-item build.
BY_ITEM = [
    ("MultiDiGraph.to_undirected", lambda rng: _multi_source(rng, q.MultiDiGraph), lambda M: M.to_undirected()),
    ("MultiGraph.to_directed", lambda rng: _multi_source(rng, q.MultiGraph), lambda M: M.to_directed()),
]


@pytest.mark.parametrize("seed", range(30))
@pytest.mark.parametrize("name,make,convert", BY_ITEM, ids=[c[0] for c in BY_ITEM])
def test_large_keyed_conversions_match_per_item_and_find_every_edge(name, make, convert, seed, hooks):
    M = make(random.Random(seed))
    batch = convert(M)
    early = batch.copy()  # before any lookup on the result
    item = hooks.per_item_conversion(M, name)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    for G in (batch, early):
        _check_lookups(G, item)
    # Edits after the first lookup land as on the item-by-item build.
    nodes = list(item)
    u, v = nodes[seed % len(nodes)], nodes[-1]
    for G in (batch, item):
        G.add_edge(u, v, weight=-1.0)
        G.remove_edge(u, v)
        G.add_edge(v, u, key=7, late=1)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)


# (name, source builder, conversion, the arcs the definition lists)
BY_DEFINITION = [
    ("absorb_digraph_keyed", lambda rng: _simple_source(rng, q.DiGraph),
     lambda S: _absorbed(q.MultiDiGraph, lambda T: T._qvx_absorb_digraph_keyed(S)),
     lambda S: [(u, v) for u in S for v in S.succ[u]]),
    ("absorb_graph_bidirected", lambda rng: _simple_source(rng, q.Graph),
     lambda S: _absorbed(q.MultiDiGraph, lambda T: T._qvx_absorb_graph_bidirected(S)),
     lambda S: [(u, v) for u in S for v in S[u]]),
]


@pytest.mark.parametrize("seed", range(30))
@pytest.mark.parametrize("name,make,convert,arcs", BY_DEFINITION, ids=[c[0] for c in BY_DEFINITION])
def test_large_keyed_absorbs_match_their_definition_and_find_every_edge(name, make, convert, arcs, seed):
    S = make(random.Random(seed))
    M = convert(S)
    early = M.copy()
    assert multi_picture(M) == expected_keyed(S, arcs(S))
    want = q.MultiDiGraph()
    want.add_nodes_from(S.nodes(data=True))
    want.add_edges_from((u, v, 0, dict(S[u][v])) for u, v in arcs(S))
    for G in (M, early):
        _check_lookups(G, want)
    u, v = list(S)[0], list(S)[-1]
    for G in (M, want):
        G.add_edge(u, v, weight=-1.0)
        G.add_edge(u, v, weight=-2.0)
        G.remove_edge(u, v, 0)
    assert [(a, b, k, dict(d)) for a, b, k, d in M.edges(keys=True, data=True)] == [
        (a, b, k, dict(d)) for a, b, k, d in want.edges(keys=True, data=True)]


@pytest.mark.parametrize("seed", range(30))
def test_large_multigraph_absorb_graph_finds_every_edge(seed):
    G = _simple_source(random.Random(seed), q.Graph)
    M = q.MultiGraph()
    assert q.multigraph_absorb_graph(M, G)
    early = M.copy()
    want = q.MultiGraph()
    want.add_nodes_from(G.nodes(data=True))
    want.add_edges_from((u, v, 0, dict(d)) for u, v, d in G.edges(data=True))
    assert [(n, list(M[n])) for n in M] == [(n, list(want[n])) for n in want]
    for H in (M, early):
        _check_lookups(H, want)
