"""Maximal cliques and what is built from them: values and orders on small graphs, the class table
(refusals and projections), agreement with a subset search on random graphs, and the nodes of the
maximal-clique graph (names, one node per clique, found by the objects they show as)."""

import itertools
import random

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx

DIRECTED_MSG = "^not implemented for directed type$"
TRIANGLE_PENDANT = [(0, 1), (1, 2), (0, 2), (2, 3)]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def records(g):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in g.decision_records()]


def maximal_cliques_by_subsets(nodes, edges):
    adj = {v: set() for v in nodes}
    for u, v in edges:
        if u != v:
            adj[u].add(v)
            adj[v].add(u)
    found = []
    for r in range(1, len(nodes) + 1):
        for c in itertools.combinations(nodes, r):
            if all(b in adj[a] for a, b in itertools.combinations(c, 2)) and not any(
                all(w in adj[v] for v in c) for w in nodes if w not in c
            ):
                found.append(c)
    return found


@pytest.mark.parametrize(
    "nodes, edges, expected",
    [
        ((), [], []),
        (("v",), [], [["v"]]),
        (("v",), [("v", "v")], [["v"]]),
        ((), [("a", "b"), ("a", "a")], [["a", "b"]]),
        ((9, 10), [(9, 10)], [[10, 9]]),
        ((10, 9), [(9, 10)], [[10, 9]]),
        ((), TRIANGLE_PENDANT, [[0, 1, 2], [2, 3]]),
        ((), [(0, 1), (1, 2), (0, 2), (1, 3), (2, 3)], [[0, 1, 2], [1, 2, 3]]),
        ((5, 4), [], [[4], [5]]),
    ],
)
def test_find_cliques_values(nodes, edges, expected):
    g = build("Graph", edges, nodes)
    assert _qvx.find_cliques(g) == expected
    assert _qvx.find_cliques(g) == expected


@pytest.mark.parametrize("seed", range(6))
def test_find_cliques_agree_with_subset_search(seed):
    rng = random.Random(seed)
    nodes = list(range(12))
    rng.shuffle(nodes)
    edges = [(rng.randrange(12), rng.randrange(12)) for _ in range(35)]
    g = build("Graph", edges, nodes)
    key = lambda c: [str(v) for v in c]  # integer keys are their decimal texts
    want = sorted((sorted(c, key=str) for c in maximal_cliques_by_subsets(nodes, edges)), key=key)
    assert _qvx.find_cliques(g) == want
    order = {v: i for i, v in enumerate(nodes)}
    recursive = _qvx.find_cliques_recursive(g)
    assert all(sorted(c, key=order.get) == c for c in recursive)
    assert recursive == sorted(recursive, key=key)
    assert sorted(map(sorted, recursive)) == sorted(map(sorted, want))
    m = build("MultiGraph", edges + edges, nodes)
    assert _qvx.find_cliques(m) == want


def test_directed_classes_refused():
    for name in ("DiGraph", "MultiDiGraph"):
        g = build(name, [(0, 1)])
        for f in (
            _qvx.find_cliques,
            _qvx.find_cliques_adjacency_sets,
            _qvx.number_of_cliques,
            _qvx.node_clique_number,
            _qvx.make_max_clique_graph,
            _qvx.find_cliques_recursive,
            _qvx.enumerate_all_cliques,
        ):
            with pytest.raises(RodozezUNotImplemented, match=DIRECTED_MSG):
                f(g)
    with pytest.raises(RodozezUNotImplemented, match=DIRECTED_MSG):
        _qvx.find_cliques_adjacency_sets(build("MultiGraph", [(0, 1)]))
    with pytest.raises(TypeError):
        _qvx.find_cliques({})


def test_adjacency_sets_leave_out_the_node_itself():
    g = build("Graph", [("a", "b"), ("a", "a"), ("b", "c")], ["z"])
    sets = _qvx.find_cliques_adjacency_sets(g)
    assert sets == {"z": set(), "a": {"b"}, "b": {"a", "c"}, "c": {"b"}}
    assert list(sets) == ["z", "a", "b", "c"]
    assert _qvx.find_cliques_adjacency_sets(_qvx.Graph()) == {}


@pytest.mark.parametrize(
    "nodes, edges, order",
    [
        ((2, 1, 0), [(2, 1), (2, 0), (1, 0)], [[2], [1], [0], [2, 1], [2, 0], [1, 0], [2, 1, 0]]),
        (
            (),
            TRIANGLE_PENDANT,
            [[0], [1], [2], [3], [0, 1], [0, 2], [1, 2], [2, 3], [0, 1, 2]],
        ),
        (("v",), [("v", "v")], [["v"]]),
        (("b", "a"), [], [["b"], ["a"]]),
        ((), [], []),
    ],
)
def test_enumerate_all_cliques(nodes, edges, order):
    assert _qvx.enumerate_all_cliques(build("Graph", edges, nodes)) == order
    assert _qvx.enumerate_all_cliques(build("MultiGraph", edges + edges, nodes)) == order


@pytest.mark.parametrize(
    "nodes, edges, expected",
    [((9, 10), [(9, 10)], [[9, 10]]), ((2, 1, 0), [(2, 1), (2, 0), (1, 0)], [[2, 1, 0]]), ((), [], [])],
)
def test_find_cliques_recursive_keeps_node_order(nodes, edges, expected):
    assert _qvx.find_cliques_recursive(build("Graph", edges, nodes)) == expected


def test_a_complete_graph_is_one_clique_in_node_order():
    n = 300
    g = build("Graph", itertools.combinations(range(n - 1, -1, -1), 2))
    (clique,) = _qvx.find_cliques_recursive(g)
    assert clique == list(range(n - 1, -1, -1))


def test_counts_and_clique_numbers():
    g = build("Graph", TRIANGLE_PENDANT + [(3, 3)], [7])
    counts = _qvx.number_of_cliques(g)
    numbers = _qvx.node_clique_number(g)
    assert counts == {7: 1, 0: 1, 1: 1, 2: 2, 3: 1}
    assert numbers == {7: 1, 0: 3, 1: 3, 2: 3, 3: 2}
    assert list(counts) == list(numbers) == [7, 0, 1, 2, 3]
    assert _qvx.graph_clique_number(g) == 3
    for f in (_qvx.number_of_cliques, _qvx.node_clique_number):
        assert f(_qvx.Graph()) == {}
    assert _qvx.graph_clique_number(_qvx.Graph()) == 0


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_graph_clique_number_reads_every_class(name):
    assert _qvx.graph_clique_number(build(name, [(0, 1), (1, 2), (2, 0)])) == 3


def max_clique_graph_parts(h):
    return list(h.nodes()), list(h.edges())


def test_max_clique_graph_names():
    g = build("Graph", [(0, 1), (1, 2), (0, 2), (1, 3), (2, 3), (7, 8)])
    h = _qvx.make_max_clique_graph(g)
    assert max_clique_graph_parts(h) == (["0,1,2", "1,2,3", "7,8"], [("0,1,2", "1,2,3")])
    assert all(v in h for v in ("0,1,2", "1,2,3", "7,8"))
    assert list(h["0,1,2"]) == ["1,2,3"]
    iso = _qvx.make_max_clique_graph(build("Graph", [], [1, 2]))
    assert max_clique_graph_parts(iso) == ([1, 2], [])
    assert all(type(v) is int for v in iso)


def test_max_clique_graph_of_string_nodes_shows_their_text():
    h = _qvx.make_max_clique_graph(build("Graph", [("a", "b")]))
    assert list(h) == ["a,b"]
    assert "a,b" in h and h["a,b"] == {}


def test_max_clique_graph_keeps_one_node_per_clique_when_names_meet():
    # The lone node "a,b" and the clique of a and b name the same text.
    g = build("Graph", [("a", "b"), ("b", "c")], ["a,b"])
    cliques = _qvx.find_cliques(g)
    h = _qvx.make_max_clique_graph(g)
    assert h.number_of_nodes() == len(cliques) == 3
    shown = list(h)
    first = cliques.index(["a", "b"])
    lone = cliques.index(["a,b"])
    assert shown[first] == "a,b"
    assert shown[lone] == ("a,b", lone)
    assert ("a,b", lone) in h and "a,b" in h and "b,c" in h
    assert sorted(map(sorted, h.edges()), key=str) == [["a,b", "b,c"]]


def test_max_clique_graph_policy_is_a_copy():
    g = build("Graph", TRIANGLE_PENDANT)
    before = records(g)
    h = _qvx.make_max_clique_graph(g)
    assert records(h)[: len(before)] == before
    assert [r["operation"] for r in records(h)[len(before):]] == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    h.add_node("x")
    assert records(g) == before
    empty = _qvx.make_max_clique_graph(_qvx.Graph())
    assert empty.number_of_nodes() == 0 and records(empty) == records(_qvx.Graph())
