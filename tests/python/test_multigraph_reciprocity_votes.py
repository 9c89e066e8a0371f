"""Reciprocity and VoteRank of multigraphs, and the neighbour-set measures that parallel edges
cannot change. Reciprocity counts arcs: each parallel arc is an arc, answered when a reverse arc
exists. VoteRank votes for neighbours, its weakening step set by the average degree, which counts
parallel edges. A hand-made multigraph whose first parallel arcs give other answers, then seeded
small graphs of the four classes against definitions written here."""

import random

import pytest

import quorvex._qvx as q
from test_local_centrality import ref_voterank
from multigraph_helpers import random_bundled_graph

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
RUNS = 300


def test_parallel_arcs_are_arcs_of_the_reciprocity():
    D = q.MultiDiGraph()
    D.add_edge("a", "b", weight=4)
    D.add_edge("a", "b", weight=1)
    D.add_edge("b", "a", weight=1)
    D.add_edge("c", "a", weight=1)
    # Arcs: a->b twice and b->a answered, c->a not: 3 of 4 (the first arcs alone give 2 of 3).
    assert q.overall_reciprocity(D) == 3 / 4
    # a: out a->b twice, in b->a and c->a; answered 2 + 1 of 4.
    assert q.reciprocity(D, "a") == 3 / 4
    assert q.reciprocity(D, ["b", "c"]) == {"b": 1.0, "c": 0.0}


def test_voterank_weakens_by_the_multigraph_average_degree():
    # The triangle 1, 3, 5 with 1 - 5 doubled, and three lone nodes: four edges on six nodes, so the
    # step is 1 / (8 / 6) = 0.75. Electing 1 leaves 3 and 5 an ability of 0.25 and 3 is elected next;
    # the simple form's three edges give a step of 1.0, which silences them.
    G = q.MultiGraph()
    G.add_nodes_from(range(6))
    for u, v, w in [(5, 1, 8), (3, 5, 1), (1, 3, 1), (5, 1, 1)]:
        G.add_edge(u, v, weight=w)
    assert q.voterank(G) == [1, 3]
    assert q.voterank(simple(G)) == [1]


def simple(G):
    S = (q.DiGraph if G.is_directed() else q.Graph)()
    S.add_nodes_from(G)
    S.add_edges_from(G.edges())
    return S


def random_graph(cls, rng):
    return random_bundled_graph(cls, rng, 7, 14)


def arc_counts(G):
    c = {}
    for u, v in G.edges():
        c[(u, v)] = c.get((u, v), 0) + 1
    return c


def ref_overall(G):
    c = arc_counts(G)
    arcs = sum(c.values())
    return sum(k for (u, v), k in c.items() if (v, u) in c) / arcs if arcs else 0.0


def ref_node(G, x):
    c = arc_counts(G)
    arcs = sum(k for (u, v), k in c.items() if u == x) + sum(k for (u, v), k in c.items() if v == x)
    answered = sum(k for (u, v), k in c.items() if x in (u, v) and (v, u) in c)
    answered += sum(k for (u, v), k in c.items() if u == v == x)  # a loop is out and in at once
    return answered / arcs if arcs else 0.0


@pytest.mark.parametrize("cls", CLASSES)
def test_seeded_graphs_match_the_definitions(cls):
    rng = random.Random(f"votes-{cls.__name__}")
    parallel = 0
    for run in range(RUNS):
        G = random_graph(cls, rng)
        parallel += G.is_multigraph() and len(set(G.edges())) < G.number_of_edges()
        limit = rng.choice([None, 1, 2])
        assert q.voterank(G, limit) == ref_voterank(G, limit), run
        if G.is_directed():
            assert q.overall_reciprocity(G) == pytest.approx(ref_overall(G)), run
            got = q.reciprocity(G)
            assert got == pytest.approx({x: ref_node(G, x) for x in G}), run
    assert parallel > RUNS // 4 or not cls.is_multigraph(cls())


NEIGHBOUR_SETS = [
    ("clustering", lambda G: q.clustering_rust(G)),
    ("average_clustering", lambda G: q.average_clustering_rust(G)),
    ("transitivity", lambda G: q.transitivity_rust(G)),
    ("label_propagation", lambda G: q.label_propagation_communities(G)),
]


@pytest.mark.parametrize("name, fn", NEIGHBOUR_SETS, ids=[m[0] for m in NEIGHBOUR_SETS])
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_neighbour_set_measures_see_the_pairs(name, fn, cls):
    # Triangles, neighbour pairs and label majorities are over neighbour sets: a parallel edge adds
    # no neighbour, so a multigraph answers as the simple graph of its pairs does.
    rng = random.Random(f"sets-{cls.__name__}-{name}")
    for run in range(100):
        G = random_graph(cls, rng)
        assert fn(G) == fn(simple(G)), run
