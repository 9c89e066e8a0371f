"""DiGraph as the graph argument of the algorithm framework: extraction and borrows, the answers of
its graph reference (display objects, attribute dicts found in either direction, node checks), the
weight check of the rows a directed search expanded, the attribute sync around an entry point, the
results shown with the DiGraph's own node objects, and the guarded edge iterator over its counters."""

import gc
import sys

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUError

from framework_helpers import W, FloatSub, Unverified, Wrapper, run, verified
from watched_dicts import run_with_watched_dicts

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
EXPECTED = "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"


class SubDi(DiGraph):
    pass


def digraph(*edges, cls=DiGraph):
    g = cls()
    for e in edges:
        g.add_edge(*e[:2], **(e[2] if len(e) > 2 else {}))
    return g


# ---- extraction and borrows ----


def test_extraction_of_digraphs(hooks):
    g = DiGraph()
    assert hooks.graph_ref_target(g) is g
    s = SubDi()
    assert hooks.graph_ref_kind(s) == 1 and hooks.graph_ref_target(s) is s
    assert hooks.graph_ref_target(Wrapper(g)) is g
    # an exact DiGraph never consults the attribute, even in its instance dict
    g._qvx_native_graph = lambda: 5
    assert hooks.graph_ref_target(g) is g
    # a subclass instance with the method is replaced by what it returns
    s._qvx_native_graph = lambda: Graph()
    assert hooks.graph_ref_kind(s) == 0
    s._qvx_native_graph = lambda: 5
    with pytest.raises(TypeError) as e:
        hooks.graph_ref_kind(s)
    assert str(e.value) == EXPECTED


class RaisingLookup(DiGraph):
    """A subclass whose `_qvx_native_graph` lookup raises the error it is given."""

    error = AttributeError

    @property
    def _qvx_native_graph(self):
        raise self.error("_qvx_native_graph")


class MissingAttr(AttributeError):
    pass


@pytest.mark.parametrize("error, outcome", [(AttributeError, 1), (MissingAttr, 1),
                                            (KeyError, KeyError), (RuntimeError, RuntimeError)])
def test_a_subclass_lookup_that_raises(hooks, error, outcome):
    g = RaisingLookup()
    g.error = error
    if isinstance(outcome, int):
        assert hooks.graph_ref_kind(g) == outcome  # no such attribute: taken as itself
    else:
        with pytest.raises(outcome):
            hooks.graph_ref_kind(g)


def test_mutators_fail_while_a_reference_is_held(hooks):
    g = digraph((1, 2))

    def during():
        for mutate in (lambda: g.add_node(3), lambda: g.add_edge(2, 1), lambda: g.add_edges_from([(4, 5)])):
            with pytest.raises(RuntimeError, match="^Already borrowed$"):
                mutate()
        return (len(g), g.has_node(1), 3 in g, g.number_of_edges())

    assert hooks.graph_ref_hold(g, during) == (2, True, False, 1)
    g.add_edge(2, 1)  # released afterwards
    assert g.number_of_edges() == 2


def test_references_and_borrows_are_released(hooks):
    g = digraph((1, 2, {W: 1}))
    w = Wrapper(g)

    def paths():
        hooks.graph_ref_kind(g)
        hooks.graph_ref_kind(w)
        hooks.graph_ref_query(g, "display", "1")
        hooks.graph_ref_projection(g, "undirected", W)
        with pytest.raises(NodeNotFound):
            hooks.graph_ref_check(w, "store", "7", "Node")
        with pytest.raises(Unverified):
            hooks.verify_rows(g, None, W, False)
        _qvx.node_redundancy_overlaps(w)

    paths()
    gc.collect()
    before = sys.getrefcount(g)
    for _ in range(100):
        paths()
    gc.collect()
    assert sys.getrefcount(g) == before
    g.add_node(3)  # no borrow left behind


def test_node_redundancy_of_digraph_classes_is_none():
    g = digraph((1, 2), (2, 3), (3, 1), cls=SubDi)
    assert _qvx.node_redundancy_overlaps(g) is None
    assert _qvx.node_redundancy_overlaps(g=DiGraph()) is None


# ---- display, attribute dicts and node checks ----


@pytest.fixture
def shown():
    """Nodes first given as 1.0 and ("t", 1); edges 1.0 -> "x" {w: 3}, "x" -> "y" (no attributes)."""
    g = DiGraph()
    one, tup = 1.0, ("t", 1)
    g.add_node(one, color="red")
    g.add_node(tup)
    g.add_edge(one, "x", w=3)
    g.add_edge("x", "y")
    return g, one, tup


def test_display_objects_are_the_users_own(hooks, shown):
    g, one, tup = shown
    assert hooks.graph_ref_query(g, "display", "1") is one
    assert hooks.graph_ref_query(g, "display", "('t', 1)") is tup
    # a key no Python object stands for shows as a str of its text
    assert hooks.graph_ref_query(g, "display", "str:4:none") == "str:4:none"


def test_attribute_dicts_of_a_digraph(hooks, shown):
    g, _, _ = shown
    q = hooks.graph_ref_query
    assert q(g, "node_attrs", "1") == {"color": "red"}
    assert q(g, "node_attrs", "str:1:x") is None
    assert q(g, "node_attrs", "missing") is None
    assert q(g, "edge_attrs", "1", "str:1:x") == {"w": 3}
    # named against its direction: found by edge_attrs, not by the directed lookup
    assert q(g, "edge_attrs", "str:1:x", "1") == {"w": 3}
    assert q(g, "edge_attrs_found", "str:1:x", "1") is None
    assert q(g, "edge_attrs_found", "1", "str:1:x") == {"w": 3}
    # an edge without attributes and no live dict: none, not an empty dict
    assert q(g, "edge_attrs", "str:1:x", "str:1:y") is None
    assert q(g, "edge_attrs", "str:1:y", "str:1:x") is None
    assert q(g, "edge_attrs", "1", "str:1:y") is None


def test_live_edge_dict_is_handed_out_itself(hooks):
    g = digraph((1, 2, {W: FloatSub(2.0)}))
    live = hooks.graph_ref_query(g, "edge_attrs", "2", "1")
    assert type(live[W]) is FloatSub  # the live dict, not one made from the stored float
    assert hooks.graph_ref_query(g, "edge_attrs", "1", "2") is live
    assert type(hooks.stored_edge_attrs(g, 1, 2)[W]) is float


def test_both_directions_keep_their_own_dicts(hooks):
    g = digraph((1, 2, {W: 1}), (2, 1, {W: 2}))
    q = hooks.graph_ref_query
    assert q(g, "edge_attrs", "1", "2") == {W: 1}
    assert q(g, "edge_attrs", "2", "1") == {W: 2}


@pytest.mark.parametrize(
    "how, args, text",
    [
        ("store", ("7", "Source"), "Source 7 is not in G"),
        ("store", ("str:1:x", "Source"), "Source str:1:x is not in G"),
        ("ref", ("x", "Target"), "Target x is not in G"),
    ],
)
def test_node_checks(hooks, how, args, text):
    g = digraph((1, 2))
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, how, *args)
    assert str(e.value) == text


def test_node_checks_pass_and_flow_terminals(hooks):
    g = digraph((1, 2), ("b", 1))
    hooks.graph_ref_check(g, "store", "1", "Source")
    hooks.graph_ref_check(g, "ref", "b", "Node")
    assert hooks.graph_ref_check(g, "flow", True, "b") == ("1", "str:1:b")
    for s, t, text in [(1, 1.0, "source and sink are the same node"), (9, "never", "node 9 not in graph")]:
        with pytest.raises(RodozezUError) as e:
            hooks.graph_ref_check(g, "flow", s, t)
        assert type(e.value) is RodozezUError and str(e.value) == text


# ---- projections ----


def test_undirected_projection_is_built_once_and_leaves_the_graph(hooks):
    g = digraph((3, 1, {"a": 1}), (1, 2, {W: 1}), (2, 1, {W: 2, "c": 3}), (1, 3, {"a": 2, "b": 0}))
    how, (nodes, edges) = hooks.graph_ref_projection(g, "undirected", W)
    assert how == "borrowed" and nodes == ["3", "1", "2"]
    # node order then successor-row order: 3 -> 1 first, 1 -> 3 merged into it key by key
    assert sorted((tuple(sorted((u, v))), d) for u, v, d in edges) == sorted(
        [(("1", "3"), {"a": 2, "b": 0}), (("1", "2"), {W: 2, "c": 3})]
    )
    assert hooks.graph_ref_projection(g, "directed", W)[0] == "own"
    assert g.number_of_edges() == 4
    assert hooks.stored_edge_attrs(g, 3, 1) == {"a": 1}


# ---- the weight check of the expanded rows ----


@pytest.mark.parametrize(
    "trace, ok",
    [
        ([0], False),  # 0's successor row holds 0 -> 1 (-1)
        ([1], False),  # 1's predecessor row holds 0 -> 1
        ([2], True),  # 2 -> 3 and nothing into 2
        ([3], True),  # 3's predecessor row: 2 -> 3
        ([2, 3], True),
    ],
)
def test_directed_rows_read_successors_and_predecessors(hooks, trace, ok):
    g = digraph((0, 1, {W: -1}), (2, 3, {W: 4}))
    assert verified(hooks, g, trace) == ok
    assert verified(hooks, g, trace, allow_negative=True)


def test_the_reverse_edge_is_a_separate_edge(hooks):
    g = digraph((0, 1, {W: 1}), (1, 0, {W: -1}), (1, 2, {W: 1}))
    assert not verified(hooks, g, [0])  # 1 -> 0 on 0's predecessor row
    assert not verified(hooks, g, [1])  # 1 -> 0 on 1's successor row
    assert verified(hooks, g, [2])


def test_a_self_loop_is_on_both_rows(hooks):
    # the successor row and the predecessor row of the node both hold it: counted twice
    assert verified(hooks, digraph((0, 0, {W: 2**52})), [0])
    assert not verified(hooks, digraph((0, 0, {W: 2**52 + 1})), [0])
    assert not verified(hooks, digraph((0, 0, {W: -2})), [0])


def test_live_dict_is_read_rather_than_the_store(hooks):
    g = digraph((0, 1, {W: FloatSub(1.0)}), (1, 2, {W: 3}))
    assert hooks.stored_edge_attrs(g, 0, 1) == {W: 1.0}
    assert not verified(hooks, g, [0])  # the live dict's float subclass
    assert not verified(hooks, g, [1])  # the same dict, from 1's predecessor row
    assert verified(hooks, g, [2])


def test_row_budget_counts_both_rows(hooks):
    # a hub with 200 successors and 100 predecessors: 300 entries on its rows, above L = 256
    g = DiGraph()
    g.add_edges_from((0, i) for i in range(1, 201))
    g.add_edges_from((i, 0) for i in range(201, 301))
    assert hooks.graph_ref_row_budget(g) == 256
    assert not verified(hooks, g, [0])
    assert verified(hooks, g, [1, 201, 300])
    g2 = DiGraph()
    g2.add_edges_from((0, i) for i in range(1, 201))
    g2.add_edges_from((i, 0) for i in range(201, 257))
    assert verified(hooks, g2, [0])  # exactly 256 entries


# ---- the entry protocol and attribute sync ----


@pytest.mark.parametrize("edges_only", [True, False])
def test_protocol_on_a_digraph(hooks, edges_only):
    g = digraph((0, 1, {W: 1}), (1, 2, {W: -1}))
    assert run(hooks, g, [0, 0], edges_only=edges_only) == [True, True]
    with pytest.raises(Unverified):
        run(hooks, g, [2], edges_only=edges_only)  # 1 -> 2 on 2's predecessor row
    assert run(hooks, g, [2], allow_negative=True, edges_only=edges_only) == [True]
    assert run(hooks, Wrapper(g), [0], edges_only=edges_only) == [True]
    with pytest.raises(Unverified):
        run(hooks, Wrapper(g), [1], edges_only=edges_only)


def test_entry_on_a_digraph_held_elsewhere_skips_the_sync(hooks):
    g = digraph((0, 1, {W: -1}), (2, 3, {W: 1}))

    def inside():
        for sync in (g._qvx_sync_attrs_to_inner, g._qvx_sync_edge_attrs_to_inner):
            with pytest.raises(RuntimeError, match="Already borrowed"):
                sync()
        # both sync forms meet the borrow conflict, drop it and let the kernel run
        return [run(hooks, g, [2], edges_only=e) for e in (True, False)]

    assert hooks.graph_ref_hold(g, inside) == [[True], [True]]
    with pytest.raises(Unverified):
        hooks.graph_ref_hold(g, lambda: run(hooks, g, [0]))


def test_watched_edits_are_flushed_before_the_kernel_and_then_the_graph_is_clean():
    # a registered edge dict class is once per process: in a fresh interpreter
    lines = run_with_watched_dicts("""
        import types
        from hooks import load_hooks
        h = types.SimpleNamespace(**load_hooks())

        class FloatSub(float):
            pass

        g = q.DiGraph()
        g.add_edge(0, 1, weight=FloatSub(1.0))  # a live dict from the start
        g.add_edge(1, 2, weight=2)
        d = h.graph_ref_query(g, "edge_attrs", "1", "0")
        print(type(d).__name__, g._qvx_edge_dirty_state(), h.edge_flush_count(g))
        d["weight"] = -3  # noted by the graph's watch, not yet in the store
        print(g._qvx_edge_dirty_state(), h.stored_edge_attrs(g, 0, 1))
        try:
            h.run_checked(g, [1], "weight", False, True, True, None, False)
        except q.WeightRowsUnverified:
            print("unverified")
        print(g._qvx_edge_dirty_state(), h.stored_edge_attrs(g, 0, 1), h.edge_flush_count(g))
        print(h.run_checked(g, [2], "weight", False, True, False, None, False), h.edge_flush_count(g))
    """)
    assert lines == [
        "EdgeDict clean 0",
        "partly {'weight': 1.0}",
        "unverified",
        "clean {'weight': -3} 1",
        "[True] 1",  # nothing left to flush
    ]


def test_attribute_update_through_add_edge_reaches_the_check(hooks):
    g = digraph((0, 1, {W: 1}))
    assert verified(hooks, g, [0])
    g.add_edge(0, 1, **{W: -5})
    assert hooks.stored_edge_attrs(g, 0, 1) == {W: -5}
    assert not verified(hooks, g, [1])


# ---- results with the DiGraph's node objects ----


def test_spanning_edge_items_find_either_direction(hooks):
    g = digraph(("a", 1, {"w": 2, "tags": ["x"]}), (2, 1))
    g.add_node(5)
    items = hooks.spanning_edges(g, [("str:1:a", "1"), ("1", "str:1:a"), ("1", "2"), ("2", "5")], True)
    assert items == [("a", 1, {"w": 2, "tags": ["x"]}), (1, "a", {"w": 2, "tags": ["x"]}), (1, 2, {}), (2, 5, {})]
    live = hooks.graph_ref_query(g, "edge_attrs", "str:1:a", "1")
    items[0][2]["w"] = 99  # a copy, one level deep
    assert live == {"w": 2, "tags": ["x"]} and items[1][2]["tags"] is live["tags"]


def test_bidirectional_path_objects_follow_the_row_of_the_search_side(hooks):
    g = DiGraph()
    g.add_edge(0, 1)  # 1 as 0's successor row shows it: the int
    g.add_edge(1.0, 2)  # 1.0 in 2's predecessor row
    g.add_edge(2, 3)
    s, t = 0.0, True
    steps = [
        (False, 0, 0, False),  # the source object
        (True, 0, 1, False),  # forward from 0: 1 in 0's successor row
        (True, 2, 1, True),  # backward from 2: 1.0 in 2's predecessor row
        (True, 1, 2, False),
        (False, 0, 3, True),  # the target object
    ]
    path = hooks.bidirectional_path(g, steps, s, t)
    assert path == [0, 1, 1, 2, 1]
    assert path[0] is s and path[-1] is t
    assert type(path[1]) is int and type(path[2]) is float


# ---- guarded edge iterator ----


def seqs(g):
    return g.nodes_seq, g.edges_seq


def test_guarded_edge_iter_on_a_digraph():
    g = digraph((1, 2), (1, 3))
    it = _qvx._guarded_edge_iter(g, [(1, 2), (1, 3)], *seqs(g))
    assert type(it).__name__ == "GuardedEdgeIter" and iter(it) is it
    assert list(it) == [(1, 2), (1, 3)]
    it = _qvx._guarded_edge_iter(g, [(1, 2), (1, 3)], *seqs(g))
    assert next(it) == (1, 2)
    g.add_edge(3, 1)  # the reverse of no edge yet: a new edge
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    assert list(it) == []


def test_guarded_edge_iter_watches_the_digraphs_own_counters():
    g, other = digraph((1, 2)), digraph((1, 2))
    it = _qvx._guarded_edge_iter(g, ["a", "b", "c"], *seqs(g))
    assert next(it) == "a"
    other.add_node(9)  # another graph's move is not this one's
    assert next(it) == "b"
    # edges only: a watch of the node counter alone lets it pass
    it = _qvx._guarded_edge_iter(g, [1, 2], g.nodes_seq, None)
    next(it)
    g.add_edge(2, 1)
    assert list(it) == [2]
    g.add_node(7)
    it = _qvx._guarded_edge_iter(g, [1], 0, None)
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)


def test_guarded_edge_iter_on_move_resumes_on_a_digraph():
    g = digraph((1, 2))
    calls = []

    def on_move(last, count, exhausted):
        calls.append((last, count, exhausted))
        return ["x"] if not exhausted else None

    it = _qvx._guarded_edge_iter(g, ["a", "b"], *seqs(g), on_move=on_move)
    assert next(it) == "a"
    g.add_edge(2, 3)
    assert list(it) == ["x"]
    assert calls == [("a", 1, False)]


def test_guarded_edge_iter_refuses_held_and_answers_none_for_others():
    assert _qvx._guarded_edge_iter(SubDi(), 5, 0, 0) is None  # items never touched
    assert _qvx._guarded_edge_iter(Wrapper(DiGraph()), [], 0, 0) is None
    g = digraph((1, 2))
    with pytest.raises(TypeError):
        _qvx._guarded_edge_iter(g, 5, 0, 0)
    with pytest.raises(TypeError, match="expected_nodes_seq"):
        _qvx._guarded_edge_iter(g, [], "x", 0)
    with pytest.raises(OverflowError):
        _qvx._guarded_edge_iter(g, [], -1, 0)
    with pytest.raises(OverflowError):
        _qvx._guarded_edge_iter(g, [], 0, 2**64)
    assert _qvx._guarded_edge_iter(g, [], 2**64 - 1, None) is not None
    # a step while the graph is being mutated on this thread is the borrow's error
    it = _qvx._guarded_edge_iter(g, [1, 2, 3], *seqs(g))
    seen = []

    def nodes():
        try:
            next(it)
        except RuntimeError as e:
            seen.append(str(e))
        yield 10

    g.add_nodes_from(nodes())
    assert seen == ["Already mutably borrowed"]
