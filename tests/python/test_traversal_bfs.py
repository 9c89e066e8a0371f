"""bfs_edges and bfs_tree: breadth-first search trees of every graph class, shown as the graph
shows its nodes."""

import shutil
import subprocess
import sys

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from framework_helpers import Wrapper as Wrap
from node_helpers import Faulty, typed
from thread_helpers import mutating
from traversal_helpers import (ALL_CLASSES, SIMPLE_TWIN, assert_call_fails, build, built_in_mode, class_or_skip,
                               framed, overridden, random_twins, reference_bfs, rows_of, shown)

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
cgse = _qvx.cgse


# ---- the main paths ----


def test_triangle_follows_row_order():
    G = build(Graph, [(1, 2), (1, 3), (2, 3)], [1, 2, 3])
    assert _qvx.bfs_edges(G, 1) == [(1, 2), (1, 3)]
    assert _qvx.bfs_edges(G, 2) == [(2, 1), (2, 3)]
    T = _qvx.bfs_tree(G, 1)
    assert type(T) is DiGraph
    assert list(T) == [1, 2, 3] and list(T.edges()) == [(1, 2), (1, 3)]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_depth_limit_zero_gives_the_source_alone(name):
    G = build(class_or_skip(name), [(1, 2), (2, 3)])
    assert _qvx.bfs_edges(G, 1, depth_limit=0) == []
    T = _qvx.bfs_tree(G, 1, depth_limit=0)
    assert list(T) == [1] and T.number_of_edges() == 0


@pytest.mark.parametrize("limit, expected", [
    (None, [(0, 1), (0, 4), (1, 2), (2, 3)]),
    (1, [(0, 1), (0, 4)]),
    (2, [(0, 1), (0, 4), (1, 2)]),
    (True, [(0, 1), (0, 4)]),
    (2**64 - 1, [(0, 1), (0, 4), (1, 2), (2, 3)]),
])
def test_depth_limits(limit, expected):
    G = build(Graph, [(0, 1), (1, 2), (2, 3), (0, 4)])
    assert _qvx.bfs_edges(G, 0, depth_limit=limit) == expected
    assert list(_qvx.bfs_tree(G, 0, depth_limit=limit).edges()) == expected


def test_directed_searches_follow_successors_or_predecessors():
    G = build(DiGraph, [("a", "b"), ("c", "b")])
    assert _qvx.bfs_edges(G, "b") == []
    assert _qvx.bfs_edges(G, "b", reverse=True) == [("b", "a"), ("b", "c")]
    T = _qvx.bfs_tree(G, "b", True)
    assert list(T) == ["b", "a", "c"] and list(T.edges()) == [("b", "a"), ("b", "c")]


def test_reverse_changes_nothing_on_an_undirected_graph():
    G = build(Graph, [(1, 2), (2, 3), (3, 1), (3, 4)])
    assert _qvx.bfs_edges(G, 3, reverse=True) == _qvx.bfs_edges(G, 3) == [(3, 2), (3, 1), (3, 4)]


def test_undirected_tree_points_away_from_the_source():
    G = build(Graph, [(1, 2), (2, 3), (3, 4)])
    T = _qvx.bfs_tree(G, 3)
    assert list(T.edges()) == [(3, 2), (3, 4), (2, 1)]
    assert not T.has_edge(2, 3)


def test_self_loops_and_cycles_give_no_back_edges():
    G = build(DiGraph, [(1, 1), (1, 2), (2, 1), (2, 3), (3, 1)])
    assert _qvx.bfs_edges(G, 1) == [(1, 2), (2, 3)]
    assert _qvx.bfs_edges(G, 1, reverse=True) == [(1, 2), (1, 3)]


# ---- nodes are shown as the caller and the rows show them ----


def test_source_is_the_callers_object():
    G = build(Graph, [(1, 2), (2, 3)], [1, 2, 3])
    assert shown(_qvx.bfs_edges(G, True)) == [(("bool", True), ("int", 2)), (("int", 2), ("int", 3))]
    T = _qvx.bfs_tree(G, 1.0)
    assert [typed(n) for n in T] == [("float", 1.0), ("int", 2), ("int", 3)]


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("reverse", [False, True])
@pytest.mark.parametrize("source", [0, 5, 6, 4.0])
def test_children_are_shown_as_their_parents_rows_show_them(name, reverse, source):
    G = overridden(class_or_skip(name))
    got = _qvx.bfs_edges(G, source, reverse=reverse)
    expected = reference_bfs(rows_of(overridden(SIMPLE_TWIN[name]), reverse), source)
    assert shown(got) == shown(expected)
    T = _qvx.bfs_tree(G, source, reverse=reverse)
    assert [typed(n) for n in T] == [typed(source)] + [typed(c) for _, c in expected]
    assert shown(T.edges()) == shown(expected)


def test_user_objects_come_back_themselves():
    a, b, c = ("a", 1), frozenset({2}), "c"
    G = build(Graph, [(a, b), (b, c)])
    (p1, c1), (p2, c2) = _qvx.bfs_edges(G, a)
    assert p1 is a and c1 is b and p2 is c1 and c2 is c


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_with_removals_agree_with_the_row_views(name):
    for G, twin in random_twins(name, 3, 30, 30):
        for s in list(twin)[:5]:
            for reverse in (False, True):
                for limit in (None, 1, 2):
                    expected = reference_bfs(rows_of(twin, reverse), s, limit)
                    assert _qvx.bfs_edges(G, s, reverse, limit) == expected
                    assert list(_qvx.bfs_tree(G, s, reverse, limit).edges()) == expected


# ---- the new tree ----


def test_tree_is_a_fresh_graph_with_its_own_records_and_no_attributes():
    G = build(Graph, [(1, 2, {"w": 1}), (2, 3, {"w": 2})])
    G.nodes[1]["color"] = "red"
    G.graph["name"] = "g"
    T = _qvx.bfs_tree(G, 1)
    assert [r["operation"] for r in T.decision_records()] == ["add_node", "extend_edges_unrecorded"]
    assert T.decision_records()[1]["evidence"][0]["observed_value"] == "2"
    assert dict(T.nodes[1]) == {} and T.get_edge_data(1, 2) == {} and T.graph == {}
    T.add_edge(3, 4)  # independent of G
    assert 4 not in G and list(T.successors(3)) == [4]


def test_tree_keeps_the_graphs_mode():
    G = built_in_mode("hardened", Graph, [(1, 2)])
    assert _qvx.bfs_tree(G, 1).decision_records()[0]["mode"] == "hardened"


# ---- arguments and errors ----


@pytest.mark.parametrize("call", [
    lambda G: _qvx.bfs_edges(Wrap(G), 1),
    lambda G: _qvx.bfs_edges(g=G, source=1, reverse=False, depth_limit=None, sort_neighbors=None),
    lambda G: _qvx.bfs_edges(type("Sub", (Graph,), {})(G.edges()), 1),
    lambda G: _qvx.bfs_edges(G, 1, sort_neighbors=sorted),
    lambda G: _qvx.bfs_edges(G, 1, sort_neighbors=lambda ns: reversed(sorted(ns))),
], ids=["wrapper", "keywords", "subclass", "sorted", "reversed"])
def test_graph_arguments_and_ignored_sort(call):
    G = build(Graph, [(1, 3), (1, 2), (3, 4)])
    assert call(G) == [(1, 3), (1, 2), (3, 4)]


@pytest.mark.parametrize("fn", [_qvx.bfs_edges, _qvx.bfs_tree])
@pytest.mark.parametrize("kwargs, exc, text", [
    ({"reverse": None}, TypeError, "argument 'reverse'"),
    ({"reverse": 1}, TypeError, "argument 'reverse'"),
    ({"depth_limit": "2"}, TypeError, "argument 'depth_limit'"),
    ({"depth_limit": 1.5}, TypeError, "argument 'depth_limit'"),
    ({"depth_limit": -1}, OverflowError, ""),
    ({"depth_limit": 2**64}, OverflowError, ""),
    ({"reverse": None, "depth_limit": -1}, TypeError, "argument 'reverse'"),
    ({"depth_limit": -1, "source": 99}, OverflowError, ""),
    ({"source": 99}, NodeNotFound, "The node 99 is not in the graph."),
    ({"source": 99, "depth_limit": 0}, NodeNotFound, "The node 99 is not in the graph."),
    ({"source": "1"}, NodeNotFound, "The node 1 is not in the graph."),
    ({"source": [1]}, NodeNotFound, "The node [1] is not in the graph."),
    ({"g": 5}, TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ({"g": Wrap(5), "source": 99}, TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ({"bogus": 1}, TypeError, "bogus"),
])
def test_argument_errors(fn, kwargs, exc, text):
    args = {"g": build(Graph, [(1, 2)]), "source": 1, **kwargs}
    assert_call_fails(fn, args, exc, text)


def test_missing_arguments():
    with pytest.raises(TypeError):
        _qvx.bfs_edges(Graph())
    with pytest.raises(TypeError):
        _qvx.bfs_tree()


@pytest.mark.parametrize("fails, error", [("str", ValueError("no text")), ("repr", RuntimeError("no repr"))])
def test_a_source_whose_text_fails_raises_that_error(fails, error):
    # repr forms the canonical key; str is asked only for the message about a missing node.
    with pytest.raises(type(error)) as e:
        _qvx.bfs_edges(build(Graph, [(1, 2)]), Faulty(fails, error))
    assert e.value is error
    if fails == "str":
        present = Faulty(fails, error)
        assert _qvx.bfs_edges(build(Graph, [(present, 2)]), present) == [(present, 2)]


# ---- witnesses ----


def test_witness_of_one_search():
    G = build(Graph, [(1, 2), (1, 3), (2, 3)], [1, 2, 3])
    result, ws = cgse.collect_witnesses(lambda: _qvx.bfs_edges(G, 1))
    assert result == _qvx.bfs_edges(G, 1) == [(1, 2), (1, 3)]
    assert len(ws) == 1
    w = ws[0]
    assert (w.n, w.m, w.observed_count, w.dominant_term, w.seed) == (3, 3, 2, "n_plus_m", None)
    assert w.policy == cgse.TieBreakPolicy.insertion_order()
    _, again = cgse.collect_witnesses(lambda: _qvx.bfs_tree(G, 1))
    assert [x.decision_path_hash for x in again] == [w.decision_path_hash]
    if shutil.which("b3sum"):
        ref = subprocess.run(["b3sum", "--no-names"], input=framed("2", "1", "3", "1"),
                             capture_output=True, check=True).stdout.decode().strip()
        assert w.decision_path_hash == ref


def test_witness_digest_follows_row_order_and_errors_emit_none():
    G1 = build(DiGraph, [("s", "p"), ("s", "q")])
    G2 = build(DiGraph, [("s", "q"), ("s", "p")])
    _, ws = cgse.collect_witnesses(lambda: (_qvx.bfs_edges(G1, "s"), _qvx.bfs_edges(G2, "s"),
                                            _qvx.bfs_edges(G1, "p")))
    assert [w.observed_count for w in ws] == [2, 2, 0]
    assert ws[0].decision_path_hash != ws[1].decision_path_hash
    # A refused call never reached the kernel.
    def refused():
        with pytest.raises(NodeNotFound):
            _qvx.bfs_edges(G1, "zz")
    assert cgse.collect_witnesses(refused) == (None, [])


# ---- the call holds the graph ----


def test_no_reference_is_leaked():
    G = build(DiGraph, [(i, i + 1) for i in range(50)])
    src = 0
    G2 = overridden(Graph)
    for _ in range(3):
        _qvx.bfs_edges(G, src)
        _qvx.bfs_tree(G2, 5)
    before = (sys.getrefcount(src), sys.getrefcount(True), sys.getrefcount(G), sys.getrefcount(G2))
    for _ in range(200):
        _qvx.bfs_edges(G, src)
        _qvx.bfs_edges(G2, 5, True)
        _qvx.bfs_tree(G2, 5)
    assert (sys.getrefcount(src), sys.getrefcount(True), sys.getrefcount(G), sys.getrefcount(G2)) == before


def test_mutators_from_other_threads_never_crash():
    n = 20000
    G = build(Graph, [(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    with mutating(G, n) as outcomes:
        for _ in range(20):
            edges = _qvx.bfs_edges(G, 0)
            assert len(edges) in (n - 1, n)  # a mutation between two calls may add one node
    assert set(outcomes) <= {"ok", "Already borrowed"}


# ---- the multigraph classes ----


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_parallel_edges_give_one_tree_edge(name):
    cls = class_or_skip(name)
    G = build(cls, [(1, 2), (1, 2), (2, 3), (3, 3), (1, 4)])
    expected = [(1, 2), (1, 4), (2, 3)]
    assert cgse.collect_witnesses(lambda: _qvx.bfs_edges(G, 1)) == (expected, [])  # not instrumented
    assert list(_qvx.bfs_tree(G, 1).edges()) == expected
    if G.is_directed():
        assert _qvx.bfs_edges(G, 3, reverse=True) == [(3, 2), (2, 1)]
    else:
        assert _qvx.bfs_edges(G, 3, reverse=True) == _qvx.bfs_edges(G, 3) == [(3, 2), (2, 1), (1, 4)]
