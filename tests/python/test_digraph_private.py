"""DiGraph's private protocol: the structural revision, the edge dicts in edge order and the push of
their edits into the store, the row orders of both sides, the native node iteration and the
private override switches."""

import pytest

from quorvex._qvx import DiGraph, Graph
from node_helpers import Five, typed
from watched_dicts import run_with_watched_dicts


def tag(u, v):
    return f"{u}>{v}"


def tagged(edges, nodes=()):
    """A DiGraph whose every edge carries its own endpoints as attribute "e"."""
    D = DiGraph()
    D.add_nodes_from(nodes)
    for u, v in edges:
        D.add_edge(u, v, e=tag(u, v))
    return D


def edge_order(D):
    """The edges in edge order, read from the dicts handed out (the tests' nodes are ints or letters)."""
    return [tuple(int(x) if x.isdigit() else x for x in d["e"].split(">")) for d in D.ordered_edge_attr_dicts()]


def rows(hooks, D):
    """Both sides as the store holds them: {node key text: [member key texts]} per side."""
    return {side: dict(hooks.digraph_state_rows(D, side == "pred")) for side in ("succ", "pred")}


def counters(D):
    return D.edges_seq, D.nodes_seq, D._qvx_revision()


# Nodes 1, 2, 3; the Out traversal is (1, 2), (1, 3), (2, 3), (3, 1).
EDGES = [(1, 2), (1, 3), (2, 3), (3, 1)]


@pytest.fixture
def D():
    return tagged(EDGES)


# ---- the structural revision ----


def test_revision_moves_only_on_real_changes():
    D = DiGraph()
    assert D._qvx_revision() == 0
    D.add_edge(1, 2, w=1)
    r, seq = D._qvx_revision(), D.edges_seq
    assert r > 0
    D.add_edge(1, 2, w=1)  # the same edge with the same attributes: nothing changed
    assert D._qvx_revision() == r and D.edges_seq == seq + 1
    D.add_edge(1, 2, w=2)
    assert D._qvx_revision() > r


# ---- edge dicts in edge order ----


def test_ordered_edge_dicts_are_the_live_dicts_in_edge_order():
    # Nodes in node order, each row in the order its edges were added.
    D = tagged([(3, 1), (1, 3), (1, 2)], nodes=[1, 2, 3])
    first = D.ordered_edge_attr_dicts()
    assert edge_order(D) == [(1, 3), (1, 2), (3, 1)]
    again = D.ordered_edge_attr_dicts()
    assert again is not first and all(a is b for a, b in zip(first, again, strict=True))
    D.add_edge(2, 3, e=tag(2, 3))
    rebuilt = D.ordered_edge_attr_dicts()
    assert edge_order(D) == [(1, 3), (1, 2), (2, 3), (3, 1)]
    # The dicts handed out before are still the edges' own.
    assert rebuilt[0] is first[0] and rebuilt[1] is first[1] and rebuilt[3] is first[2]
    assert D.get_edge_data(1, 3) is first[0] and D.get_edge_data(2, 3) is rebuilt[2]


def test_ordered_edge_dicts_of_stored_attributes_are_made_once():
    D = DiGraph([(1, 2), (2, 3)])  # plain attributes stay native until asked for
    first = D.ordered_edge_attr_dicts()
    assert first == [{}, {}]
    D.add_node(9)  # the cache is stamped by both counters; the dicts stay the edges' own
    assert all(a is b for a, b in zip(first, D.ordered_edge_attr_dicts(), strict=True))


def test_handing_out_the_edge_dicts_marks_the_mirror():
    assert DiGraph().ordered_edge_attr_dicts() == []
    D = DiGraph([(1, 2)])
    assert D._qvx_edge_dirty_state() == "clean"
    D.ordered_edge_attr_dicts()
    assert D._qvx_edge_dirty_state() != "clean"


def test_writes_through_plain_dicts_reach_the_store(hooks, D):
    d12, d13, *_ = D.ordered_edge_attr_dicts()
    d12["w"] = 5
    del d13["e"]
    # Nothing reaches the store before the push ...
    assert hooks.digraph_stored_attrs(D, 1, 2) == {"e": tag(1, 2)}
    n, seq, rev = hooks.digraph_edge_flush_count(D), D.edges_seq, D._qvx_revision()
    D._qvx_sync_edge_attrs_to_inner()
    # ... and the push replaces each map whole: written items arrive, deleted ones leave.
    assert hooks.digraph_stored_attrs(D, 1, 2) == {"e": tag(1, 2), "w": 5}
    assert hooks.digraph_stored_attrs(D, 1, 3) == {}
    assert hooks.digraph_stored_attrs(D, 2, 3) == {"e": tag(2, 3)}
    assert hooks.digraph_edge_flush_count(D) == n + 1
    assert D.edges_seq == seq and D._qvx_revision() == rev + 2  # one step per map that differed
    # Plain dicts could be written unseen: the mirror stays dirty and every push walks them again.
    assert D._qvx_edge_dirty_state() != "clean"
    d12["w"] = 6
    D._qvx_sync_attrs_to_inner()
    assert hooks.digraph_stored_attrs(D, 1, 2)["w"] == 6
    assert hooks.digraph_edge_flush_count(D) == n + 2


def test_a_dict_that_cannot_be_converted_fails_the_push_whole(hooks, D):
    class Unconvertible:
        def __str__(self):
            raise ValueError("no text")

    d12, d13, *_ = D.ordered_edge_attr_dicts()
    d12["w"] = 1
    d13["bad"] = Unconvertible()
    n = hooks.digraph_edge_flush_count(D)
    with pytest.raises(ValueError, match="no text"):
        D._qvx_sync_edge_attrs_to_inner()
    assert hooks.digraph_stored_attrs(D, 1, 2) == {"e": tag(1, 2)}
    assert hooks.digraph_edge_flush_count(D) == n
    del d13["bad"]
    D._qvx_sync_edge_attrs_to_inner()
    assert hooks.digraph_stored_attrs(D, 1, 2) == {"e": tag(1, 2), "w": 1}


WATCHED = """
    import hooks
    h = hooks.load_hooks()
    D = q.DiGraph()
    D.add_edge(1, 2, w=1)
    D.add_edge(2, 3, w=[1])   # a live dict made at insertion
    d12, d23 = D.ordered_edge_attr_dicts()
    print(type(d12).__name__, type(d23).__name__, D._qvx_edge_dirty_state())
    D._qvx_sync_edge_attrs_to_inner()
    print(D._qvx_edge_dirty_state())
    d12["w"] = 5                # reported through the watch
    print(D._qvx_edge_dirty_state())
    D._qvx_sync_edge_attrs_to_inner()
    print(D._qvx_edge_dirty_state(), h["digraph_stored_attrs"](D, 1, 2))
    n = h["digraph_edge_flush_count"](D)
    D._qvx_sync_edge_attrs_to_inner()   # clean and nothing noted: no push
    print(h["digraph_edge_flush_count"](D) - n)
    E = q.DiGraph([(1, 2, {"w": [2]}), (2, 3)])
    E.ordered_edge_attr_dicts()
    E._qvx_sync_edge_attrs_to_inner()
    print(E._qvx_edge_dirty_state())
    # A dict reporting to another graph could be written unseen by this one.
    d12["w"] = 7                # reported to D, which is dirty from now on
    d12._qvx_watch = E.ordered_edge_attr_dicts()[0]._qvx_watch
    D._qvx_sync_edge_attrs_to_inner()
    print(D._qvx_edge_dirty_state() != "clean")
    del d12._qvx_watch
    D._qvx_sync_edge_attrs_to_inner()
    print(D._qvx_edge_dirty_state() != "clean")
"""


def test_dicts_of_the_registered_class_let_the_mirror_return_to_clean():
    assert run_with_watched_dicts(WATCHED) == [
        "EdgeDict EdgeDict whole",
        "clean",
        "partly",
        "clean {'w': 5}",
        "0",
        "clean",
        "True",
        "True",
    ]


# ---- row orders ----

CURRENT_SUCC = [[2, 3], [3], [1]]
CURRENT_PRED = [[3], [1], [1, 2]]

ROW_ORDER_CASES = [
    # name, succ_rows, pred_rows, accepted, succ rows after, pred rows after (None: unchanged)
    ("current rows", CURRENT_SUCC, CURRENT_PRED, True, None, None),
    ("successor row permuted", [[3, 2], [3], [1]], CURRENT_PRED, True, [[3, 2], [3], [1]], None),
    ("predecessor row permuted", CURRENT_SUCC, [[3], [1], [2, 1]], True, None, [[3], [1], [2, 1]]),
    ("both permuted", [[3, 2], [3], [1]], [[3], [1], [2, 1]], True, [[3, 2], [3], [1]], [[3], [1], [2, 1]]),
    ("tuples and generators", ((3, 2), iter([3]), [1]), CURRENT_PRED, True, [[3, 2], [3], [1]], None),
    ("a row missing a neighbour", [[2], [3], [1]], CURRENT_PRED, False, None, None),
    ("a row with a repeated neighbour", [[2, 2], [3], [1]], CURRENT_PRED, False, None, None),
    ("a row with a stranger to it", [[2, 1], [3], [1]], CURRENT_PRED, False, None, None),
    ("one row too few", [[3, 2], [3]], CURRENT_PRED, False, None, None),
    ("one row too many", [[3, 2], [3], [1], []], CURRENT_PRED, False, None, None),
    ("a non-node element", [[3, 2], [3], [9]], CURRENT_PRED, False, None, None),
    ("a good side with a bad one", [[3, 2], [3], [1]], [[3], [1], [1]], False, None, None),
]


def key_rows(rows):
    return {str(i + 1): [str(m) for m in row] for i, row in enumerate(rows)}


@pytest.mark.parametrize("name, succ, pred, accepted, succ_after, pred_after", ROW_ORDER_CASES,
                         ids=[c[0] for c in ROW_ORDER_CASES])
def test_set_row_orders(hooks, D, name, succ, pred, accepted, succ_after, pred_after):
    before = rows(hooks, D)
    seq, nseq, rev = counters(D)
    assert D._qvx_set_row_orders(succ, pred) is accepted
    after = rows(hooks, D)
    assert after["succ"] == (key_rows(succ_after) if succ_after else before["succ"])
    assert after["pred"] == (key_rows(pred_after) if pred_after else before["pred"])
    moved = after != before
    assert counters(D) == ((seq + 1, nseq, rev + 1) if moved else (seq, nseq, rev))
    # The edge order follows the successor rows at once.
    expected = [(u, v) for u in (1, 2, 3) for v in (int(m) for m in after["succ"][str(u)])]
    assert edge_order(D) == expected
    # So do the graph's own row readers.
    for u in (1, 2, 3):
        assert list(D.predecessors(u)) == [int(m) for m in after["pred"][str(u)]]
        assert list(D.successors(u)) == [int(m) for m in after["succ"][str(u)]]


def test_set_row_orders_by_keyword_and_with_strings_as_rows(hooks):
    D = tagged([("a", "b"), ("a", "c"), ("b", "a"), ("c", "a")])
    assert D._qvx_set_row_orders(pred_rows=["cb", "a", "a"], succ_rows=["cb", "a", "a"]) is True
    assert edge_order(D) == [("a", "c"), ("a", "b"), ("b", "a"), ("c", "a")]
    assert dict(hooks.digraph_state_rows(D, True))["str:1:a"] == ["str:1:c", "str:1:b"]


def test_row_orders_of_an_empty_graph_and_of_self_loops(hooks):
    E = DiGraph()
    assert E._qvx_set_row_orders([], ()) is True
    assert E._qvx_set_row_orders([[]], []) is False
    D = tagged([(1, 1), (1, 2), (2, 1)])
    # A self-loop stands in both rows of its node.
    assert D._qvx_set_row_orders([[2, 1], [1]], [[2, 1], [1]]) is True
    assert rows(hooks, D) == {"succ": {"1": ["2", "1"], "2": ["1"]}, "pred": {"1": ["2", "1"], "2": ["1"]}}
    assert edge_order(D) == [(1, 2), (1, 1), (2, 1)]


class BadKey:
    def __repr__(self):
        raise ValueError("no key text")


def lying_row(D):
    """A row that tries to change the graph while it is read."""
    yield 3
    D.add_edge(7, 8)
    yield 2


@pytest.mark.parametrize("succ, pred, error, match", [
    (5, CURRENT_PRED, TypeError, "not iterable"),
    ([[2, 3], 5, [1]], CURRENT_PRED, TypeError, "not iterable"),
    (CURRENT_SUCC, None, TypeError, "not iterable"),
    ([[2, BadKey()], [3], [1]], CURRENT_PRED, ValueError, "no key text"),
    # Both sides are read whole before either is judged: a stranger on one side does not hide an
    # error of the other.
    ([[9], [3], [1]], [[3], [BadKey()], [1, 2]], ValueError, "no key text"),
    ("lying", CURRENT_PRED, RuntimeError, "Already borrowed"),
    ("self", CURRENT_PRED, RuntimeError, "Already mutably borrowed"),
], ids=["not iterable", "row not iterable", "pred not iterable", "bad element", "stranger then error",
        "callback into the graph", "the graph as its own rows"])
def test_set_row_orders_errors_change_nothing(hooks, D, succ, pred, error, match):
    if succ == "lying":
        succ = [lying_row(D), [3], [1]]
    elif succ == "self":
        succ = D  # iterating the graph needs the borrow the call holds
    before, seen = rows(hooks, D), counters(D)
    with pytest.raises(error, match=match):
        D._qvx_set_row_orders(succ, pred)
    assert rows(hooks, D) == before and counters(D) == seen and len(D) == 3


class Untouchable:
    def __iter__(self):
        raise AssertionError("the rows were read")


@pytest.mark.parametrize("hand_out", [
    lambda hooks, D: hooks.digraph_row_dict(D, 1, False),
    lambda hooks, D: hooks.digraph_row_dict(D, 1, True),
    lambda hooks, D: D.successors(1),
], ids=["successor row", "predecessor row", "successors"])
def test_rows_handed_out_refuse_reordering_unread(hooks, D, hand_out):
    row = hand_out(hooks, D)
    source = tagged([(1, 3), (1, 2)])
    before, seen = rows(hooks, D), counters(D)
    assert D._qvx_set_row_orders(Untouchable(), Untouchable()) is False
    assert D._qvx_reorder_rows_like(source, False) is False
    assert rows(hooks, D) == before and counters(D) == seen
    assert list(row)  # what was handed out still shows the row


def test_reorder_rows_like_follows_the_source(hooks):
    D = tagged([(1, 2), (1, 3), (1, 4), (3, 1), (2, 1), (5, 1)])
    source = tagged([(1, 3), (1, 2), (2, 1), (3, 1), (9, 1)])
    seq, nseq, rev = counters(D)
    assert D._qvx_reorder_rows_like(source, False) is True
    # Members the source lists come first in its order; the rest keep their order behind them.
    assert rows(hooks, D)["succ"]["1"] == ["3", "2", "4"]
    assert rows(hooks, D)["pred"]["1"] == ["2", "3", "5"]
    assert counters(D) == (seq + 1, nseq, rev + 1)
    assert D._qvx_reorder_rows_like(source, False) is True  # already in order: nothing moves
    assert counters(D) == (seq + 1, nseq, rev + 1)


def test_reorder_rows_like_a_reversed_source(hooks):
    D = tagged([(1, 2), (1, 3), (2, 1), (3, 1)])
    # The reverse of D with other row orders: its predecessor rows order D's successor rows.
    source = tagged([(3, 1), (2, 1), (1, 3), (1, 2)])
    source._qvx_set_row_orders([[3, 2], [1], [1]], [[3, 2], [1], [1]])
    assert D._qvx_reorder_rows_like(source, swap=True) is True
    assert rows(hooks, D) == {"succ": rows(hooks, source)["pred"], "pred": rows(hooks, source)["succ"]}
    assert edge_order(D) == [(1, 3), (1, 2), (2, 1), (3, 1)]


def test_reorder_rows_like_a_stranger_changes_nothing(hooks, D):
    before, seen = rows(hooks, D), counters(D)
    assert D._qvx_reorder_rows_like(tagged([("x", "y")]), True) is True
    assert rows(hooks, D) == before and counters(D) == seen


@pytest.mark.parametrize("source, swap, error, match", [
    ("self", False, RuntimeError, "^Already mutably borrowed$"),
    (Graph([(1, 2)]), False, TypeError, "argument 'source'.*'DiGraph'"),
    (None, False, TypeError, "argument 'source'"),
    ("digraph", 1, TypeError, "argument 'swap'"),
], ids=["self", "a Graph", "None", "swap not a bool"])
def test_reorder_rows_like_refusals(hooks, D, source, swap, error, match):
    if source == "self":
        source = D
    elif source == "digraph":
        source = tagged([(1, 3), (1, 2)])
    before, seen = rows(hooks, D), counters(D)
    with pytest.raises(error, match=match):
        D._qvx_reorder_rows_like(source, swap)
    assert rows(hooks, D) == before and counters(D) == seen


def test_graph_reorder_refuses_a_digraph_source():
    G = Graph([(1, 2)])
    with pytest.raises(TypeError, match="argument 'source'.*'Graph'"):
        G._qvx_reorder_rows_like(DiGraph([(1, 2)]))


# ---- rows as a pickled state keeps them ----


def test_state_rows(hooks):
    D = DiGraph()
    D.add_node("x")
    D.add_edges_from([(1, 1), (1, "x"), (2, 1)])
    D.add_node(5)
    assert hooks.digraph_state_rows(D, False) == [
        ("str:1:x", []), ("1", ["1", "str:1:x"]), ("2", ["1"]), ("5", [])]
    assert hooks.digraph_state_rows(D, True) == [
        ("str:1:x", ["1"]), ("1", ["1", "2"]), ("2", []), ("5", [])]


# ---- node iteration ----


def test_native_node_iter_ignores_the_node_override():
    D = DiGraph([("b", "a"), (3, "b")])
    D._qvx_register_gc_dict({"_qvx_private_node_override": {"other": None}})
    D._qvx_set_private_node_override()
    assert list(D) == ["other"]
    assert list(D._qvx_native_node_iter()) == ["b", "a", 3]


@pytest.mark.parametrize("mirror_first", [False, True], ids=["mirror-built-after", "mirror-built-before"])
@pytest.mark.parametrize("a, b", [((1, 2), (1.0, 2)), (5, Five())], ids=["tuples", "custom-eq"])
def test_nodes_with_equal_display_objects_are_all_iterated(a, b, mirror_first):
    D = DiGraph()
    D.add_node(a)
    if mirror_first:
        D._qvx_node_key_dict()
    D.add_edge(b, "z")
    assert len(D) == 3
    for nodes in (list(D), list(D._qvx_native_node_iter())):
        assert [typed(n) for n in nodes] == [typed(a), typed(b), ("str", "z")]


@pytest.mark.parametrize("make_iter", [iter, lambda D: D._qvx_native_node_iter()], ids=["iter", "native"])
@pytest.mark.parametrize("merged", [False, True], ids=["distinct", "merged"])
def test_node_iteration_fails_once_the_nodes_change(make_iter, merged):
    D = DiGraph([(1, 2)])
    if merged:
        D.add_node((1, 2))
        D.add_node((1.0, 2))  # equal to (1, 2), a node of its own
    it = make_iter(D)
    next(it)
    D.add_node("late")
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        list(it)


# ---- private override switches ----


def test_override_switches_are_one_way_and_independent(hooks):
    D = DiGraph([(1, 2)])
    assert hooks.digraph_override_flags(D) == (False, False, False)
    assert D._qvx_set_private_dir_override() is None
    assert hooks.digraph_override_flags(D) == (False, False, True)
    D._qvx_set_private_dir_override()
    D._qvx_set_private_adj_override()
    assert hooks.digraph_override_flags(D) == (False, True, True)
    assert list(D) == [1, 2]  # only the node switch changes what iteration answers
