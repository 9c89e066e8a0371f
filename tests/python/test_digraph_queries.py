"""The read side of DiGraph: node and edge membership, successors and predecessors, adjacency, edge
data, edge counts and edge subgraphs. Where the same bodies serve Graph, its answers are checked
alongside."""

import gc

import pytest
from rodozezu.exception import NodeNotFound, RodozezUError

from quorvex import _qvx

DiGraph = _qvx.DiGraph
Graph = _qvx.Graph

BIG = 2**70


def build(cls, edges, nodes=()):
    G = cls()
    for n in nodes:
        G.add_node(n)
    for u, v in edges:
        G.add_edge(u, v)
    return G


# Edge lists whose node keys take the different roads: the integers 0..n-1 in order (answered by
# index), integers out of order and negative or beyond 64 bits (the integer table and the generic
# key), strs, tuples and mixes.
EDGE_SETS = {
    "identity ints": [(0, 1), (1, 2), (2, 3), (3, 0), (0, 2)],
    "shuffled ints": [(5, 3), (3, 1), (1, 5), (-4, 5), (BIG, 3)],
    "strs": [("a", "b"), ("b", "c"), ("c", "a"), ("a", "ä"), ("long" * 40, "a")],
    "mixed": [(0, "a"), ("a", (1, 2)), ((1, 2), 0), (2.5, 0), (True, "a")],
}

# Probes asked of every edge set: its own nodes both ways round, equal keys of other types, and
# objects that name no node.
EXTRA_PROBES = [0, 1, 1.0, True, False, 0.0, 7, -1, -4, BIG, BIG + 1, "a", "z", "0", (1, 2), None, 2.5]


def reference_has_edge(cls, edges, u, v):
    # The interpreter's own equality and hashing decide, as for keys of a dict of dicts.
    pairs = set(edges)
    if cls is Graph:
        pairs |= {(b, a) for a, b in edges}
    return (u, v) in pairs


@pytest.mark.parametrize("cls", [DiGraph, Graph])
@pytest.mark.parametrize("name", list(EDGE_SETS))
def test_has_edge_matches_the_interpreter(cls, name):
    edges = EDGE_SETS[name]
    G = build(cls, edges)
    probes = list({id(x): x for x in [x for e in edges for x in e] + EXTRA_PROBES}.values())
    for _ in range(2):  # the second round is answered from the filled caches
        for u in probes:
            for v in probes:
                want = reference_has_edge(cls, edges, u, v)
                assert G.has_edge(u, v) is want, (u, v)
                if u is not None and v is not None:  # None for either counts every edge
                    assert G.number_of_edges_between(u, v) == int(want), (u, v)
                    assert G.number_of_edges_between(u=u, v=v) == int(want), (u, v)


@pytest.mark.parametrize("cls", [DiGraph, Graph])
def test_caches_follow_new_nodes_and_edges(cls):
    G = build(cls, [(0, 1), ("a", "b")])
    asked = [(0, 9), (8, 0), ("a", "q"), ("p", "a"), (0, "r"), (BIG, 0)]
    assert [G.has_edge(u, v) for u, v in asked] == [False] * len(asked)
    assert [G.get_edge_data(u, v) for u, v in asked] == [None] * len(asked)
    assert 9 not in G and "q" not in G and 8 not in G
    for u, v in asked:
        G.add_edge(u, v, tag=(u, v))
    assert [G.has_edge(u, v) for u, v in asked] == [True] * len(asked)
    assert [G.get_edge_data(u, v) for u, v in asked] == [{"tag": (u, v)} for u, v in asked]
    assert 9 in G and "q" in G and 8 in G


GROWTH = {
    "add_edge": lambda D, pairs: [D.add_edge(u, v) for u, v in pairs],
    "add_edges_from batch": lambda D, pairs: D.add_edges_from(list(pairs)),
    "add_edges_from iterator": lambda D, pairs: D.add_edges_from(iter(pairs)),
    "update": lambda D, pairs: D.update(edges=list(pairs)),
    "add_nodes_from then add_edge": lambda D, pairs: (
        D.add_nodes_from([x for e in pairs for x in e]), [D.add_edge(u, v) for u, v in pairs]),
}


@pytest.mark.parametrize("grow", list(GROWTH), ids=list(GROWTH))
@pytest.mark.parametrize("start", [[], [(0, 1), (1, 2)], [("a", 0)]], ids=["empty", "identity ints", "str"])
def test_answers_given_before_growth_are_not_kept(grow, start):
    D = build(DiGraph, start)
    new = [(i, i + 1) for i in range(5, 15)] + [("s", "t"), (-3, "s"), (BIG, 5)]
    nodes = list(dict.fromkeys(x for e in new for x in e))
    # Ask first, so that every cache holds its negative or partial answers.
    assert [n in D for n in nodes] == [False] * len(nodes)
    assert [D.has_edge(u, v) for u, v in new] == [False] * len(new)
    assert [D.get_edge_data(u, v) for u, v in new] == [None] * len(new)
    for n in nodes:
        with pytest.raises(RodozezUError):
            D.successors(n)
    GROWTH[grow](D, new)
    assert [n in D for n in nodes] == [True] * len(nodes)
    assert [D.has_edge(u, v) for u, v in new] == [True] * len(new)
    assert [D.get_edge_data(u, v) for u, v in new] == [{}] * len(new)
    assert [D.has_edge(v, u) for u, v in new] == [False] * len(new)
    assert list(D.successors(5)) == [6] and D.predecessors(5) == [BIG] and D.predecessors("s") == [-3]


def test_node_membership():
    D = build(DiGraph, [(1, 2)], nodes=["x"])
    for n, want in [(1, True), (1.0, True), (True, True), ("x", True), ([1], False), ({}, False), (None, False), ("1", False), (3, False)]:
        assert D.has_node(n) is want and (n in D) is want, n


class HashRaises:
    def __hash__(self):
        raise ValueError("no hash today")


@pytest.mark.parametrize("call", [
    lambda D: D.has_edge([1], 2),
    lambda D: D.has_edge(1, [2]),
    lambda D: D.get_edge_data([1], 2),
    lambda D: D.get_edge_data(9, [2]),
    lambda D: D.get_edge_data([1], 9),
    lambda D: D.successors([1]),
    lambda D: D.neighbors({}),
], ids=["has_edge u", "has_edge v of a node", "get_edge_data u", "get_edge_data v",
        "get_edge_data u of a missing edge", "successors", "neighbors"])
def test_unhashable_arguments_raise_type_error(call):
    D = build(DiGraph, [(1, 2)])
    with pytest.raises(TypeError, match="unhashable"):
        call(D)
    assert D._qvx_edge_dirty_state() == "clean"


def test_unhashable_v_of_a_missing_u_is_not_examined():
    D = build(DiGraph, [(1, 2)])
    assert D.has_edge(9, [2]) is False and D.number_of_edges_between(9, [2]) == 0


@pytest.mark.parametrize("call", [
    lambda D, x: D.has_edge(x, 1),
    lambda D, x: D.has_edge(1, x),
    lambda D, x: D.get_edge_data(1, x),
    lambda D, x: D.successors(x),
    lambda D, x: D.edge_subgraph([(1, x)]),
])
def test_a_failing_hash_propagates_and_changes_nothing(call):
    D = build(DiGraph, [(1, 2)])
    with pytest.raises(ValueError, match="no hash today"):
        call(D, HashRaises())
    assert D._qvx_edge_dirty_state() == "clean"
    assert (list(D), D.has_edge(1, 2), D.number_of_edges()) == ([1, 2], True, 1)


class Reenter:
    """A key whose hash calls back into the graph while a method holds it."""

    def __init__(self, graph, call):
        self.graph, self.call = graph, call

    def __hash__(self):
        self.call(self.graph)
        return 1


@pytest.mark.parametrize("outer, inner, text", [
    (lambda D, k: D.has_edge(k, 1), lambda D: D.successors(1), "Already borrowed"),
    (lambda D, k: D.get_edge_data(k, 1), lambda D: D.has_edge(1, 2), "Already mutably borrowed"),
    (lambda D, k: D.successors(k), lambda D: D.predecessors(1), "Already mutably borrowed"),
])
def test_reentry_during_a_query_is_a_borrow_error(outer, inner, text):
    D = build(DiGraph, [(1, 2)])
    with pytest.raises(RuntimeError, match=text):
        outer(D, Reenter(D, inner))
    assert D.has_edge(1, 2) and list(D.successors(1)) == [2]


# ---- successors, neighbors, predecessors ----


def row_dict_of(it):
    # The iterator is the interpreter's own key iterator over the live row dict.
    (row,) = [r for r in gc.get_referents(it) if isinstance(r, dict)]
    return row


@pytest.mark.parametrize("method", ["successors", "neighbors"])
def test_successors_follow_out_edge_order_and_stay_live(method):
    D = build(DiGraph, [(1, 3), (2, 1), (1, 2), (1, 0), (3, 1)])
    assert list(getattr(D, method)(1)) == [3, 2, 0]
    assert list(D.successors(1.0)) == list(D.neighbors(True)) == [3, 2, 0]
    assert list(D.successors(0)) == []
    it = getattr(D, method)(1)
    next(it)
    D.add_edge(1, 9)
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    assert list(getattr(D, method)(1)) == [3, 2, 0, 9]


def test_successor_rows_are_the_live_dicts():
    D = build(DiGraph, [("a", "b"), ("a", "c")])
    D.add_edge("a", "b", w=1)
    row = row_dict_of(D.successors("a"))
    assert row_dict_of(D.neighbors("a")) is row
    assert row == {"b": {"w": 1}, "c": {}}
    assert row["b"] is D.get_edge_data("a", "b") and row["c"] is D.get_edge_data("a", "c")
    assert D._qvx_edge_dirty_state() == "whole"


def test_successors_of_a_node_without_out_edges_hand_out_nothing():
    D = build(DiGraph, [(1, 2)])
    assert list(D.successors(2)) == []
    assert D._qvx_edge_dirty_state() == "clean"


@pytest.mark.parametrize("node", ["x", 9, None, (1, 2), 2.5])
def test_successors_of_a_missing_node(node):
    D = build(DiGraph, [(1, 2)])
    for method in (D.successors, D.neighbors):
        with pytest.raises(RodozezUError) as err:
            method(node)
        assert str(err.value) == f"The node {node} is not in the digraph."
        assert not isinstance(err.value, NodeNotFound)


def test_predecessors_in_row_order_showing_the_given_objects():
    D = DiGraph()
    D.add_node(1)
    for u, v in [(3, 2), (True, 2), (0, 2), (2, 0)]:
        D.add_edge(u, v)
    assert D.predecessors(2) == [3, True, 0]
    assert [type(x) for x in D.predecessors(2)] == [int, bool, int]
    assert D.predecessors(1.0) == [] and D.predecessors(0) == [2]
    assert D.predecessors(2) is not D.predecessors(2)
    t = (1, "x")
    D.add_edge(t, 0)
    assert D.predecessors(0)[1] is t and D.adjacency()[-1][0] is t


# An object that cannot be hashed still has a key, which names no node: it is not found like any
# other absent node.
@pytest.mark.parametrize("cls, method", [(DiGraph, "predecessors"), (Graph, "neighbors")])
@pytest.mark.parametrize("node", [9, "x", (1, 9), None, [1], {}, HashRaises()],
                         ids=["9", "x", "tuple", "None", "list", "dict", "failing hash"])
def test_rows_of_a_missing_node_raise_node_not_found(cls, method, node):
    G = build(cls, [(1, 2)])
    with pytest.raises(NodeNotFound) as err:
        getattr(G, method)(node)
    assert str(err.value) == f"The node {node!r} is not in the graph."
    assert G._qvx_edge_dirty_state() == "clean"


# ---- adjacency ----


def test_adjacency_in_node_and_row_order():
    edges = [("b", "a"), ("a", "c"), ("a", "b"), ("c", "c"), ("d", "a")]
    D = build(DiGraph, edges, nodes=["z"])
    want = []
    for n in ["z", "b", "a", "c", "d"]:
        want.append((n, [v for u, v in edges if u == n]))
    assert D.adjacency() == want
    assert D.adjacency() == [(n, list(D.successors(n))) for n in D]


def test_adjacency_shows_row_display_overrides():
    D = DiGraph()
    D.add_node(1)
    D.add_edge(2, True)
    D.add_edge(2, 3.0)
    D.add_edge(3, 1)
    adj = D.adjacency()
    assert adj == [(1, []), (2, [1, 3]), (3, [1])]
    assert [[type(x) for x in row] for _, row in adj] == [[], [bool, float], [int]]
    assert [type(n) for n, _ in adj] == [int, int, float]


# ---- edge data ----


def test_get_edge_data_hands_out_one_live_dict_per_edge(hooks):
    D = build(DiGraph, [(0, 1), (1, 0)])
    D.add_edge(0, 1, w=2)
    assert D._qvx_edge_dirty_state() == "clean"
    d = D.get_edge_data(0, 1)
    assert d == {"w": 2} and D._qvx_edge_dirty_state() == "partly"
    assert D.get_edge_data(0, 1) is d and D.get_edge_data(0.0, True) is d and D.get_edge_data(u=0, v=1) is d
    assert D.get_edge_data(1, 0) is not d and D.get_edge_data(1, 0) == {}
    d["w"] = 5
    assert hooks.digraph_stored_attrs(D, 0, 1) == {"w": 2}
    D._qvx_sync_edge_attrs_to_inner()
    assert hooks.digraph_stored_attrs(D, 0, 1) == {"w": 5}
    D.add_edge(0, 1, c="x")  # merges into the same live dict
    assert D.get_edge_data(0, 1) is d and d == {"w": 5, "c": "x"}


@pytest.mark.parametrize("u, v", [(0, 9), (9, 0), (1, 0), ("0", 1), (None, None), (BIG, 1)])
def test_get_edge_data_of_a_missing_edge(u, v):
    D = build(DiGraph, [(0, 1)])
    sentinel = object()
    assert D.get_edge_data(u, v) is None
    assert D.get_edge_data(u, v, sentinel) is sentinel and D.get_edge_data(u, v, default=sentinel) is sentinel
    assert D._qvx_edge_dirty_state() == "clean"


@pytest.mark.parametrize("cls", [DiGraph, Graph])
def test_edge_data_arguments(cls):
    G = build(cls, [(0, 1)])
    with pytest.raises(TypeError):
        G.get_edge_data(0)
    with pytest.raises(TypeError):
        G.get_edge_data(0, 1, None, None)
    with pytest.raises(TypeError):
        G.has_edge(0)
    with pytest.raises(TypeError):
        G.number_of_edges_between(0, 1, 2)


# ---- counts and fixed answers ----


COUNT_CASES = [
    ((), {}, 3, 3),
    ((0, 1), {}, 1, 1),
    ((1, 0), {}, 0, 1),
    ((0, None), {}, 3, 3),
    ((None, 1), {}, 3, 3),
    ((0,), {}, 3, 3),
    ((), {"v": 1}, 3, 3),
    ((), {"u": 1, "v": 2}, 1, 1),
    ((0, 9), {}, 0, 0),
    ((9, 0), {}, 0, 0),
    ((2, 2), {}, 1, 1),
]


@pytest.mark.parametrize("args, kwargs, directed, undirected", COUNT_CASES)
def test_edge_counts(args, kwargs, directed, undirected):
    for cls, want in [(DiGraph, directed), (Graph, undirected)]:
        G = build(cls, [(0, 1), (1, 2), (2, 2)])
        assert G.number_of_edges_between(*args, **kwargs) == want, cls


# number_of_edges counts the whole graph and takes no node; counting between two nodes is
# number_of_edges_between's.
@pytest.mark.parametrize("cls", [DiGraph, Graph])
@pytest.mark.parametrize("args, kwargs", [((0, 1), {}), ((0,), {}), ((), {"u": 0, "v": 1}), ((None, None), {})])
def test_number_of_edges_takes_no_nodes(cls, args, kwargs):
    G = build(cls, [(0, 1), (1, 2), (2, 2)])
    assert G.number_of_edges() == 3
    assert G.number_of_edges.__doc__ == "Number of edges in the graph."
    with pytest.raises(TypeError, match="takes no (keyword )?arguments"):
        G.number_of_edges(*args, **kwargs)


# The keys decide the count: an endpoint that cannot be hashed names no node and counts 0.
@pytest.mark.parametrize("cls", [DiGraph, Graph])
@pytest.mark.parametrize("u, v", [([0], 1), (0, [1]), ([0], [1]), (HashRaises(), 1), (0, HashRaises())],
                         ids=["list u", "list v", "lists", "failing hash u", "failing hash v"])
def test_edges_between_an_unhashable_endpoint_count_zero(cls, u, v):
    G = build(cls, [(0, 1)])
    assert G.number_of_edges_between(u, v) == 0


@pytest.mark.parametrize("cls, directed", [(DiGraph, True), (Graph, False)])
def test_fixed_answers(cls, directed):
    G = cls()
    assert G.is_directed() is directed and G.is_multigraph() is False
    with pytest.raises(TypeError):
        G.is_directed(1)


# ---- edge subgraphs ----


def test_edge_subgraph_keeps_the_existing_edges():
    D = build(DiGraph, [(0, 1)])
    E = D.edge_subgraph([(0, 1), (5, 6), (1, 0), (0, 5)])
    assert type(E) is DiGraph and list(E) == [0, 1]
    assert E.adjacency() == [(0, [1]), (1, [])]
    assert (E.number_of_edges(), E.nodes_seq, E.edges_seq) == (1, 0, 0)


@pytest.mark.parametrize("edges, exc, text", [
    ([[0, 1]], TypeError, "each edge must be a (u, v) tuple"),
    ([(0, 1), "01"], TypeError, "each edge must be a (u, v) tuple"),
    ([(0,)], IndexError, None),
    (5, TypeError, None),
])
def test_edge_subgraph_refuses_items_that_are_no_pairs(edges, exc, text):
    D = build(DiGraph, [(0, 1)])
    with pytest.raises(exc) as err:
        D.edge_subgraph(edges)
    if text is not None:
        assert str(err.value) == text


def test_edge_subgraph_keeps_attributes_held_only_in_the_store(hooks):
    D = DiGraph(name="g", tags=["t"])
    D.add_node("a", color="red")
    D.add_edge("a", "b", w=3)
    D.add_edge("b", "c", w=4)
    E = D.edge_subgraph([("a", "b"), ("b", "c")])
    assert hooks.digraph_stored_attrs(E, "a") == {"color": "red"}
    assert hooks.digraph_stored_attrs(E, "a", "b") == {"w": 3}
    assert E.get_edge_data("a", "b") == {"w": 3} and E.get_edge_data("b", "c") == {"w": 4}
    assert E.graph == {"name": "g", "tags": ["t"]} and E.graph is not D.graph
    assert E.graph["tags"] is D.graph["tags"]


def test_edge_subgraph_takes_live_edits_into_new_dicts(hooks):
    D = build(DiGraph, [(0, 1), (1, 2)])
    live = D.get_edge_data(0, 1)
    live["w"] = [1]
    E = D.edge_subgraph([(0, 1)])
    copy = E.get_edge_data(0, 1)
    assert copy == {"w": [1]} and copy is not live and copy["w"] is live["w"]
    D._qvx_sync_edge_attrs_to_inner()
    assert hooks.digraph_stored_attrs(E, 0, 1) == hooks.digraph_stored_attrs(D, 0, 1)
    copy["x"] = 1
    assert live == {"w": [1]}
    assert D._qvx_edge_dirty_state() == "partly"


def test_edge_subgraph_nodes_in_source_order():
    names = [f"n{i}" for i in range(40)]
    D = build(DiGraph, [(names[i], names[(i * 7 + 3) % 40]) for i in range(40)], nodes=names)
    chosen = [(names[i], names[(i * 7 + 3) % 40]) for i in range(39, 0, -3)]
    E = D.edge_subgraph(iter(chosen))
    kept = {x for e in chosen for x in e}
    assert list(E) == [n for n in D if n in kept]
    assert sorted(E.adjacency()) == sorted((n, [v for u, v in chosen if u == n]) for n in kept)


def test_edge_subgraph_shows_the_objects_the_source_rows_show():
    D = DiGraph()
    D.add_node(1)
    D.add_edge(True, 2)
    D.add_edge(2, 1.0)
    D.add_edge(2, 3)
    E = D.edge_subgraph([(1, 2), (2, 1)])
    assert [type(x) for x in E.predecessors(2)] == [bool]
    assert [type(x) for x in E.predecessors(1)] == [int]
    assert [type(x) for x in E.successors(2)] == [float]
    assert E.adjacency() == [(1, [2]), (2, [1])] and list(E) == [1, 2]


def test_edge_subgraph_of_a_subclass_is_a_digraph():
    class Sub(DiGraph):
        pass

    S = Sub()
    S.add_edge(1, 2)
    assert type(S.edge_subgraph([(1, 2)])) is DiGraph


def test_edge_subgraph_failure_leaves_the_source_alone():
    D = build(DiGraph, [(0, 1), (1, 2)])

    def edges():
        yield (0, 1)
        raise KeyError("stop")

    with pytest.raises(KeyError):
        D.edge_subgraph(edges())
    assert D.adjacency() == [(0, [1]), (1, [2]), (2, [])]
    assert D._qvx_edge_dirty_state() == "clean"
