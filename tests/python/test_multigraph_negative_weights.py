"""Entries that take negative weights, on multigraphs whose parallel edges are negative: each pair
weighs its least parallel edge, a negative beating a positive and a more negative beating a less
negative, with its own value. Every entry must answer on the multigraph as on the simple graph that
keeps only those least edges."""

import math

import pytest

from quorvex import _qvx as q

# (u, v, weight) in insertion order; the first edge of a pair is never its least one.
PARALLEL = [("a", "b", -1), ("a", "b", -5), ("b", "c", 10), ("a", "c", 6), ("c", "d", 2), ("c", "d", -0.5),
            ("b", "d", -2.5), ("b", "d", math.inf), ("b", "d", 4)]
LEAST = [("a", "b", -5), ("b", "c", 10), ("a", "c", 6), ("c", "d", -0.5), ("b", "d", -2.5)]


def build(cls, edges):
    G = cls()
    for u, v, w in edges:
        G.add_edge(u, v, weight=w)
    return G


def outcome(call, G):
    try:
        return call(G)
    except Exception as e:  # the same refusal on both graphs counts as agreement
        return type(e), str(e)


# In an undirected graph an edge walked there and back is a cycle, so the Bellman-Ford entries
# report a negative cycle there; Floyd-Warshall takes undirected graphs only, Johnson directed ones.
ENTRIES = [
    ("path_weight", lambda G: q.path_weight(G, ["a", "b", "c", "d"])),
    ("path_weight other weight", lambda G: q.path_weight(G, ["a", "b", "d"], weight="weight")),
    ("all_shortest_paths bellman-ford", lambda G: q.all_shortest_paths(G, "a", "c", weight="weight",
                                                                       method="bellman-ford")),
    ("all_shortest_paths bellman-ford to d", lambda G: q.all_shortest_paths(G, "a", "d", weight="weight",
                                                                            method="bellman-ford")),
    ("shortest_path bellman-ford", lambda G: q.shortest_path(G, "a", "d", weight="weight", method="bellman-ford")),
    ("shortest_path bellman-ford all", lambda G: q.shortest_path(G, "a", weight="weight", method="bellman-ford")),
    ("bellman_ford_path", lambda G: q.bellman_ford_path(G, "a", "d")),
    ("bellman_ford_path_length", lambda G: q.bellman_ford_path_length(G, "a", "d")),
    ("single_source_bellman_ford", lambda G: q.single_source_bellman_ford(G, "a")),
    ("single_source_bellman_ford_path_length", lambda G: q.single_source_bellman_ford_path_length(G, "a")),
    ("all_pairs_bellman_ford_path_length", lambda G: q.all_pairs_bellman_ford_path_length(G)),
    ("floyd_warshall", lambda G: q.floyd_warshall(G)),
    ("floyd_warshall_predecessor_and_distance", lambda G: q.floyd_warshall_predecessor_and_distance(G)),
    ("johnson_path_directed", lambda G: q.johnson_path_directed(G)),
]

PAIRS = [(q.MultiGraph, q.Graph), (q.MultiDiGraph, q.DiGraph)]


@pytest.mark.parametrize("multi, simple", PAIRS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("call", [e[1] for e in ENTRIES], ids=[e[0] for e in ENTRIES])
def test_multigraph_answers_as_its_least_weight_simple_graph(multi, simple, call):
    assert outcome(call, build(multi, PARALLEL)) == outcome(call, build(simple, LEAST))


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph], ids=lambda c: c.__name__)
def test_least_negative_parallel_edge_sets_the_answer(cls):
    M = build(cls, [("a", "b", -1), ("a", "b", -5)])
    assert q.path_weight(M, ["a", "b"]) == -5.0
    D = build(cls, [("a", "b", -1), ("a", "b", -5), ("b", "c", 10), ("a", "c", 6)])
    assert q.path_weight(D, ["a", "b", "c"]) == 5.0
    if cls is q.MultiDiGraph:
        assert q.all_shortest_paths(D, "a", "c", weight="weight", method="bellman-ford") == [["a", "b", "c"]]
        assert q.bellman_ford_path(D, "a", "c") == ["a", "b", "c"]


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph], ids=lambda c: c.__name__)
def test_unusable_parallel_weight_is_still_refused(cls):
    # A NaN among parallel edges is no weight to take the least of: the total is refused, not read
    # from the other edge.
    M = build(cls, [("a", "b", -1), ("a", "b", math.nan)])
    with pytest.raises(ValueError):
        q.path_weight(M, ["a", "b"])
