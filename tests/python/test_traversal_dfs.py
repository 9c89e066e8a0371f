"""The depth-first traversal functions: tree edges, trees, successors, predecessors, preorders and
postorders of every graph class, from a source or over the whole graph, shown as the graph shows
its nodes."""

import shutil
import subprocess
import sys

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from framework_helpers import Wrapper as Wrap
from node_helpers import Faulty, typed
from thread_helpers import mutating, run_on_small_stack
from traversal_helpers import (ALL_CLASSES, SIMPLE_TWIN, assert_call_fails, build, built_in_mode, class_or_skip,
                               framed, overridden, random_twins, rows_of, shown)

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
cgse = _qvx.cgse

DFS_FUNCTIONS = [_qvx.dfs_edges, _qvx.dfs_tree, _qvx.dfs_successors, _qvx.dfs_predecessors,
                 _qvx.dfs_preorder_nodes, _qvx.dfs_postorder_nodes]


class Reference:
    """The recursive search by the graph's own row views. Each child is the object its parent's row
    shows, a root the object the graph iterates; a root is always expanded, another node while its
    depth is below the limit. The postorder enters only roots and nodes below the limit."""

    def __init__(self, G, source=None, limit=None):
        self.row = rows_of(G)
        self.limit = float("inf") if limit is None else limit
        roots = list(G) if source is None else [source]
        self.edges, self.pre, self.post = [], [], []
        seen = set()
        for r in roots:
            if r not in seen:
                seen.add(r)
                self.pre.append(r)
                self._walk(r, 0, seen)
        seen = set()
        self.shown = {}
        for u, v in self.edges:
            self.shown.setdefault(u, u)
            self.shown[v] = v
        for r in roots:
            if r not in seen:
                seen.add(r)
                self._finish(r, 0, seen)

    def _walk(self, u, d, seen):
        for v in self.row(u):
            if v not in seen:
                seen.add(v)
                self.edges.append((u, v))
                self.pre.append(v)
                if d + 1 < self.limit:
                    self._walk(v, d + 1, seen)

    def _finish(self, x, d, seen):
        for w in self.row(x):
            if w not in seen:
                seen.add(w)
                if d + 1 < self.limit:
                    self._finish(w, d + 1, seen)
        self.post.append(x)

    def successors(self):
        out = {}
        for u, v in self.edges:
            out.setdefault(u, []).append(v)
        return out


def displayed(G):
    """Each node as the graph itself shows it."""
    return {n: n for n in G}


# ---- the main paths ----


def test_rows_are_followed_depth_first():
    G = build(Graph, [(0, 1), (0, 2), (1, 3)])
    assert _qvx.dfs_edges(G, 0) == [(0, 1), (1, 3), (0, 2)]
    assert _qvx.dfs_preorder_nodes(G, 0) == [0, 1, 3, 2]
    assert _qvx.dfs_postorder_nodes(G, 0) == [3, 1, 2, 0]
    assert _qvx.dfs_successors(G, 0) == {0: [1, 2], 1: [3]}
    assert list(_qvx.dfs_predecessors(G, 0).items()) == [(1, 0), (3, 1), (2, 0)]
    T = _qvx.dfs_tree(G, 0)
    assert type(T) is DiGraph and list(T) == [0, 1, 3, 2] and list(T.edges()) == [(0, 1), (0, 2), (1, 3)]


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("limit, edges, pre, post", [
    (None, [(0, 1), (1, 2)], [0, 1, 2], [2, 1, 0]),
    (0, [(0, 1)], [0, 1], [0]),  # the source's neighbours are reported whatever the limit
    (1, [(0, 1)], [0, 1], [0]),
    (True, [(0, 1)], [0, 1], [0]),
    (2, [(0, 1), (1, 2)], [0, 1, 2], [1, 0]),  # 2 is at the limit: reached, not finished
    (2**64 - 1, [(0, 1), (1, 2)], [0, 1, 2], [2, 1, 0]),
])
def test_depth_limits_on_a_path(name, limit, edges, pre, post):
    G = build(class_or_skip(name), [(0, 1), (1, 2)])
    assert _qvx.dfs_edges(G, 0, limit) == edges
    assert _qvx.dfs_preorder_nodes(G, 0, depth_limit=limit) == pre
    assert _qvx.dfs_postorder_nodes(G, 0, depth_limit=limit) == post
    assert list(_qvx.dfs_tree(G, 0, limit).edges()) == edges
    twin = build(SIMPLE_TWIN[name], [(0, 1), (1, 2)])
    assert _qvx.dfs_successors(G, 0, limit) == Reference(twin, 0, limit).successors()
    assert _qvx.dfs_predecessors(G, 0, limit) == {v: u for u, v in edges}


def test_forest_over_the_node_order():
    G = build(Graph, [(2, 0)], [0, 1, 2])
    assert _qvx.dfs_edges(G) == [(0, 2)]
    assert _qvx.dfs_preorder_nodes(G) == [0, 2, 1]
    assert _qvx.dfs_postorder_nodes(G) == [2, 0, 1]
    assert _qvx.dfs_successors(G) == {0: [2]}
    assert _qvx.dfs_predecessors(G) == {2: 0}
    T = _qvx.dfs_tree(G)
    assert list(T) == [0, 1, 2] and list(T.edges()) == [(0, 2)]
    D = build(DiGraph, [(0, 1), (2, 0)])
    assert _qvx.dfs_postorder_nodes(D) == [1, 0, 2]
    assert _qvx.dfs_preorder_nodes(D) == [0, 1, 2]
    assert _qvx.dfs_edges(D, source=None) == [(0, 1)]


def test_forest_with_a_limit_restarts_every_root_at_depth_zero():
    # Paths a-b-c and x-y-z: b and y are met at the limit 1, so they are not roots later; c and z are.
    G = build(Graph, [("a", "b"), ("b", "c"), ("x", "y"), ("y", "z")])
    assert _qvx.dfs_edges(G, depth_limit=1) == [("a", "b"), ("x", "y")]
    assert _qvx.dfs_preorder_nodes(G, depth_limit=1) == ["a", "b", "c", "x", "y", "z"]
    assert _qvx.dfs_postorder_nodes(G, depth_limit=1) == ["a", "c", "x", "z"]
    # Limit 0: a root's neighbours are still reported as tree edges, and marked by the postorder.
    assert _qvx.dfs_edges(G, depth_limit=0) == [("a", "b"), ("x", "y")]
    assert _qvx.dfs_preorder_nodes(G, depth_limit=0) == ["a", "b", "c", "x", "y", "z"]
    assert _qvx.dfs_postorder_nodes(G, depth_limit=0) == ["a", "c", "x", "z"]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_an_empty_graph(name):
    G = class_or_skip(name)()
    assert _qvx.dfs_edges(G) == _qvx.dfs_preorder_nodes(G) == _qvx.dfs_postorder_nodes(G) == []
    assert _qvx.dfs_successors(G) == _qvx.dfs_predecessors(G) == {}
    T = _qvx.dfs_tree(G)
    assert type(T) is DiGraph and T.number_of_nodes() == 0 and T.decision_records() == []
    for fn in DFS_FUNCTIONS:
        with pytest.raises(NodeNotFound, match="The node 0 is not in the graph."):
            fn(G, 0)


def test_self_loops_cycles_and_lonely_sources():
    G = build(DiGraph, [(1, 1), (1, 2), (2, 3), (3, 1)], [9])
    assert _qvx.dfs_edges(G, 1) == [(1, 2), (2, 3)]
    assert _qvx.dfs_postorder_nodes(G, 1) == [3, 2, 1]
    assert _qvx.dfs_edges(G, 9) == [] and _qvx.dfs_preorder_nodes(G, 9) == [9]
    assert _qvx.dfs_postorder_nodes(G, 9) == [9] and _qvx.dfs_successors(G, 9) == {}
    assert _qvx.dfs_predecessors(G, 9) == {} and list(_qvx.dfs_tree(G, 9)) == [9]


# ---- nodes are shown as the caller and the rows show them ----


def test_the_source_is_the_callers_object_and_predecessors_show_the_graphs():
    G = build(Graph, [(1, 2)])
    (u, v), = _qvx.dfs_edges(G, 1.0)
    assert typed(u) == ("float", 1.0) and typed(v) == ("int", 2)
    (child, parent), = _qvx.dfs_predecessors(G, 1.0).items()
    assert typed(child) == ("int", 2) and typed(parent) == ("int", 1)
    assert [typed(n) for n in _qvx.dfs_preorder_nodes(G, True)] == [("bool", True), ("int", 2)]
    assert [typed(n) for n in _qvx.dfs_postorder_nodes(G, 1.0)] == [("int", 2), ("float", 1.0)]
    assert [typed(n) for n in _qvx.dfs_tree(G, 1.0)] == [("float", 1.0), ("int", 2)]
    assert [typed(k) for k in _qvx.dfs_successors(G, 1.0)] == [("float", 1.0)]


def test_user_objects_come_back_themselves():
    a, b, c = ("a", 1), frozenset({2}), "c"
    G = build(Graph, [(a, b), (b, c)])
    (p1, c1), (p2, c2) = _qvx.dfs_edges(G, a)
    assert p1 is a and c1 is b and p2 is c1 and c2 is c
    assert all(x is y for x, y in zip(_qvx.dfs_postorder_nodes(G), [c, b, a]))


def check_against_reference(G, twin, source, limit):
    ref = Reference(twin, source, limit)
    show = lambda n: ref.shown.get(n, n)  # noqa: E731
    assert shown(_qvx.dfs_edges(G, source, limit)) == shown(ref.edges)
    assert [typed(n) for n in _qvx.dfs_preorder_nodes(G, source, limit)] == [typed(show(n)) for n in ref.pre]
    assert [typed(n) for n in _qvx.dfs_postorder_nodes(G, source, limit)] == [typed(show(n)) for n in ref.post]
    succ = _qvx.dfs_successors(G, source, limit)
    assert [(typed(k), [typed(c) for c in v]) for k, v in succ.items()] == \
        [(typed(k), [typed(c) for c in v]) for k, v in ref.successors().items()]
    disp = displayed(twin)
    pred = _qvx.dfs_predecessors(G, source, limit)
    assert [(typed(k), typed(v)) for k, v in pred.items()] == \
        [(typed(disp[v]), typed(disp[u])) for u, v in ref.edges]
    T = _qvx.dfs_tree(G, source, limit)
    nodes = list(twin) if source is None else [source] + [v for _, v in ref.edges]
    assert [typed(n) for n in T] == [typed(n if source is None else show(n)) for n in nodes]
    assert sorted(map(repr, T.edges())) == sorted(map(repr, ref.edges))


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("source", [None, 0, 5, 6, 4.0])
def test_children_are_shown_as_their_parents_rows_show_them(name, source):
    G = overridden(class_or_skip(name))
    check_against_reference(G, overridden(SIMPLE_TWIN[name]), source, None)


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_with_removals_agree_with_the_recursive_search(name):
    for G, twin in random_twins(name, 7, 25, 25):
        for s in [None] + list(twin)[:4]:
            for limit in (None, 0, 1, 2):
                check_against_reference(G, twin, s, limit)


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("source, limit", [(0, None), (5, 1), (4.0, None)])
def test_a_preorder_is_the_same_while_witnesses_are_collected(name, source, limit):
    G = overridden(class_or_skip(name))
    plain = _qvx.dfs_preorder_nodes(G, source, limit)
    collected, ws = cgse.collect_witnesses(lambda: _qvx.dfs_preorder_nodes(G, source, limit))
    assert ws and [typed(n) for n in collected] == [typed(n) for n in plain]
    assert [typed(n) for n in plain] == [typed(source)] + [typed(v) for _, v in _qvx.dfs_edges(G, source, limit)]


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_parallel_edges_give_one_tree_edge(name):
    G = build(class_or_skip(name), [(1, 2), (1, 2), (2, 1), (2, 3), (3, 3), (1, 4)])
    assert _qvx.dfs_edges(G, 1) == [(1, 2), (2, 3), (1, 4)]
    assert _qvx.dfs_successors(G, 1) == {1: [2, 4], 2: [3]}
    assert _qvx.dfs_edges(G) == _qvx.dfs_edges(G, 1)
    assert _qvx.dfs_tree(G, 1).number_of_edges() == 3


# ---- the new tree ----


def test_the_tree_is_a_fresh_graph_with_its_own_records_and_no_attributes():
    G = build(Graph, [(1, 2, {"w": 1}), (2, 3, {"w": 2})], [5])
    G.nodes[1]["color"] = "red"
    G.graph["name"] = "g"
    T = _qvx.dfs_tree(G, 1)
    assert [r["operation"] for r in T.decision_records()] == ["add_node", "extend_edges_unrecorded"]
    assert T.decision_records()[1]["evidence"][0]["observed_value"] == "2"
    assert dict(T.nodes[1]) == {} and T.get_edge_data(1, 2) == {} and T.graph == {}
    F = _qvx.dfs_tree(G)
    assert list(F) == [5, 1, 2, 3]
    assert [(r["operation"], r["evidence"][0]["observed_value"]) for r in F.decision_records()] == \
        [("extend_nodes_unrecorded", "4"), ("extend_edges_unrecorded", "2")]
    T.add_edge(3, 4)  # independent of G
    assert 4 not in G and list(T.successors(3)) == [4]
    assert [r["operation"] for r in _qvx.dfs_tree(build(Graph, [], [1]), 1).decision_records()] == ["add_node"]


def test_the_tree_keeps_the_graphs_mode():
    G = built_in_mode("hardened", Graph, [(1, 2)])
    assert _qvx.dfs_tree(G, 1).decision_records()[0]["mode"] == "hardened"
    assert _qvx.dfs_tree(G).decision_records()[0]["mode"] == "hardened"


# ---- arguments and errors ----


@pytest.mark.parametrize("call", [
    lambda G: _qvx.dfs_edges(Wrap(G), 1),
    lambda G: _qvx.dfs_edges(g=G, source=1, depth_limit=None, sort_neighbors=None),
    lambda G: _qvx.dfs_edges(type("Sub", (Graph,), {})(G.edges()), 1),
    lambda G: _qvx.dfs_edges(G, 1, None, sorted),
    lambda G: _qvx.dfs_edges(G, 1, sort_neighbors=lambda ns: reversed(sorted(ns))),
], ids=["wrapper", "keywords", "subclass", "sorted", "reversed"])
def test_graph_arguments_and_ignored_sort(call):
    G = build(Graph, [(1, 3), (1, 2), (3, 4)])
    assert call(G) == [(1, 3), (3, 4), (1, 2)]


@pytest.mark.parametrize("fn", DFS_FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("kwargs, exc, text", [
    ({"depth_limit": "2"}, TypeError, "argument 'depth_limit'"),
    ({"depth_limit": 1.5}, TypeError, "argument 'depth_limit'"),
    ({"depth_limit": -1}, OverflowError, ""),
    ({"depth_limit": 2**64}, OverflowError, ""),
    ({"depth_limit": -1, "g": 5}, OverflowError, ""),  # the limit is converted before g is looked at
    ({"depth_limit": -1, "source": 99}, OverflowError, ""),
    ({"source": 99}, NodeNotFound, "The node 99 is not in the graph."),
    ({"source": "1"}, NodeNotFound, "The node 1 is not in the graph."),
    ({"source": [1]}, NodeNotFound, "The node [1] is not in the graph."),
    ({"g": 5}, TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ({"g": 5, "source": 99}, TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ({"bogus": 1}, TypeError, "bogus"),
])
def test_argument_errors(fn, kwargs, exc, text):
    args = {"g": build(Graph, [(1, 2)]), "source": 1, **kwargs}
    assert_call_fails(fn, args, exc, text)


@pytest.mark.parametrize("fn", DFS_FUNCTIONS, ids=lambda f: f.__name__)
def test_missing_and_surplus_arguments(fn):
    G = build(Graph, [(1, 2)])
    with pytest.raises(TypeError):
        fn()
    with pytest.raises(TypeError):
        fn(G, 1, None, None, None)
    assert fn(G, None) == fn(G)


@pytest.mark.parametrize("fails, error", [("str", ValueError("no text")), ("repr", RuntimeError("no repr"))])
def test_a_source_whose_text_fails_raises_that_error(fails, error):
    with pytest.raises(type(error)) as e:
        _qvx.dfs_preorder_nodes(build(Graph, [(1, 2)]), Faulty(fails, error))
    assert e.value is error
    if fails == "str":
        present = Faulty(fails, error)
        assert _qvx.dfs_preorder_nodes(build(Graph, [(present, 2)]), present) == [present, 2]


# ---- witnesses ----

# With a source: Graph, DiGraph, MultiGraph, MultiDiGraph.
WITNESS_COUNTS = [
    (_qvx.dfs_edges, (1, 1, 0, 0)),
    (_qvx.dfs_tree, (1, 1, 0, 0)),
    (_qvx.dfs_successors, (1, 1, 0, 0)),
    (_qvx.dfs_predecessors, (1, 1, 1, 1)),
    (_qvx.dfs_preorder_nodes, (2, 2, 1, 1)),
    (_qvx.dfs_postorder_nodes, (1, 1, 0, 0)),
]


@pytest.mark.parametrize("fn, counts", WITNESS_COUNTS, ids=lambda x: getattr(x, "__name__", ""))
@pytest.mark.parametrize("k, name", list(enumerate(ALL_CLASSES)))
def test_witness_count_of_each_call(fn, counts, k, name):
    G = build(class_or_skip(name), [("a", "b"), ("a", "c"), ("b", "d")])
    result, ws = cgse.collect_witnesses(lambda: fn(G, "a"))
    assert len(ws) == counts[k]
    assert all((w.dominant_term, w.n, w.m, w.observed_count) == ("n_plus_m", 4, 3, 3) for w in ws)
    assert cgse.collect_witnesses(lambda: fn(G))[1] == []


def test_witness_digest_of_one_search():
    G = build(Graph, [(1, 2), (1, 3), (2, 4)])
    _, ws = cgse.collect_witnesses(lambda: _qvx.dfs_edges(G, 1))
    w, = ws
    assert w.policy == cgse.TieBreakPolicy.insertion_order() and w.seed is None
    _, again = cgse.collect_witnesses(lambda: _qvx.dfs_preorder_nodes(G, 1))
    assert [x.decision_path_hash for x in again] == [w.decision_path_hash] * 2
    # Row order changes the digest of the same tree shape.
    _, other = cgse.collect_witnesses(lambda: _qvx.dfs_edges(build(Graph, [(1, 3), (1, 2), (2, 4)]), 1))
    assert other[0].decision_path_hash != w.decision_path_hash
    if shutil.which("b3sum"):
        ref = subprocess.run(["b3sum", "--no-names"], input=framed("2", "1", "4", "2", "3", "1"),
                             capture_output=True, check=True).stdout.decode().strip()
        assert w.decision_path_hash == ref


# ---- deep searches, references and threads ----


def test_a_million_node_path_needs_no_deep_stack():
    n = 10**6
    G = Graph()
    G.add_edges_from(zip(range(n - 1), range(1, n)))
    out = {}

    def run():  # on a thread with a small stack: nothing in the search may recurse per node
        out["edges"] = _qvx.dfs_edges(G, 0)
        out["post"] = _qvx.dfs_postorder_nodes(G)
        out["tree"] = _qvx.dfs_tree(G, 0).number_of_edges()

    run_on_small_stack(run, 512 * 1024)
    assert len(out["edges"]) == n - 1 and out["edges"][-1] == (n - 2, n - 1)
    assert out["post"][0] == n - 1 and out["post"][-1] == 0 and len(out["post"]) == n
    assert out["tree"] == n - 1


def test_no_reference_is_leaked():
    G = overridden(Graph)
    D = build(DiGraph, [(i, i + 1) for i in range(50)])
    src = 5
    calls = [lambda fn=fn: fn(G, src) for fn in DFS_FUNCTIONS] + [lambda fn=fn: fn(D) for fn in DFS_FUNCTIONS]
    for c in calls:
        c()
    before = (sys.getrefcount(src), sys.getrefcount(True), sys.getrefcount(G), sys.getrefcount(D))
    for _ in range(100):
        for c in calls:
            c()
    assert (sys.getrefcount(src), sys.getrefcount(True), sys.getrefcount(G), sys.getrefcount(D)) == before


def test_mutators_from_other_threads_never_crash():
    n = 20000
    G = build(Graph, [(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    with mutating(G, n) as outcomes:
        for _ in range(10):
            assert len(_qvx.dfs_preorder_nodes(G, 0)) in (n, n + 1)
            assert len(_qvx.dfs_postorder_nodes(G)) in (n, n + 1)
    assert set(outcomes) <= {"ok", "Already borrowed"}
