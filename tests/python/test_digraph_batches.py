"""DiGraph's whole-list adders: the plain and attributed edge batches behind add_edges_from, the
private batch entries, the node batch, the integer node adder, the weighted fill and
add_weighted_edges_from. A batch takes the whole list in one call or declines with the graph
exactly as it was; what it takes must be what the per-item path builds from the same items."""

import math

import pytest

from quorvex import _qvx

DiGraph = _qvx.DiGraph


def typed(x):
    """A value with the exact type of every part, so that 1, 1.0 and True stay apart."""
    if isinstance(x, dict):
        return ("dict", tuple((typed(k), typed(v)) for k, v in x.items()))
    if isinstance(x, (list, tuple)):
        return (type(x).__name__, tuple(typed(e) for e in x))
    return (type(x).__name__, repr(x))


def state(hooks, g):
    """Nodes, both row sides (cell objects and edge data), overrides, counters and the node-key mirror."""
    s = hooks.digraph_state(g)
    s["mirror"] = list(g._qvx_node_key_dict())
    return typed(s)


def ops(g):
    return [r["operation"] for r in g.decision_records()]


def float_three(hooks, g):
    g.add_node(3.0)


def str_node(hooks, g):
    g.add_node("x")


def int_nodes(hooks, g):
    g._fast_add_int_nodes(range(10))


def held_edge_dicts(hooks, g):
    g.add_edges_from([("a", "b", {"w": 1}), ("b", "a")])
    d = hooks.digraph_edge_dict(g, "a", "b")
    d["mine"] = [1]


class KeysOverridden(dict):
    def keys(self):
        return ["w"]


class Weird(int):
    """An int subclass: a plain node value, but not an exact int."""


CASES = {
    "int pairs": (None, [(i, i + 1) for i in range(12)], True),
    "int pairs with a repeat": (None, [(i, i + 1) for i in range(9)] + [(0, 1)], True),
    "negative and big ints": (None, [(-i, 2**40 + i) for i in range(10)], True),
    "ints beyond 64 bits": (None, [(2**64 + i, i) for i in range(10)], True),
    "self-loops": (None, [(i % 3, i % 3) for i in range(9)] + [(0, 1)], True),
    "str pairs": (None, [(f"n{i}", f"n{i + 1}") for i in range(12)], True),
    "str repeats with attrs": (None, [("a", "b", {"w": i}) for i in range(9)], True),
    "1, 1.0 and True": (None, [(1, 2), (1.0, 3), (True, 4)] + [(i, i + 1) for i in range(5, 12)], False),
    "int subclass endpoints": (None, [(Weird(i), i + 100) for i in range(10)], True),
    "int subclass meeting its int": (None, [(Weird(i), i + 1) for i in range(10)], False),
    "weight floats": (None, [(i, i + 1, {"weight": 0.5 * i}) for i in range(10)], True),
    "weight ints and other keys": (None, [(i, i + 1, {"weight": i, "c": "x"}) for i in range(10)], True),
    "attr repeats merge": (
        None,
        [(1, 2, {"a": 1})] + [(i, i + 1, {}) for i in range(3, 12)] + [(1, 2, {"a": 2, "b": 3})],
        True,
    ),
    "pairs and triples mixed": (None, [(i, i + 1) if i % 2 else (i, i + 1, {"k": i}) for i in range(10)], True),
    "tuple nodes": (None, [((i, "t"), (i + 1, 2.5)) for i in range(10)], True),
    "unhashable value": (None, [(i, i + 1, {"v": [i]}) for i in range(10)], False),
    "node made from 3.0": (float_three, [(i, i + 1) for i in range(10)], False),
    "node made from 3.0, attributed": (float_three, [(i, i + 1, {"w": 1}) for i in range(10)], False),
    "str node present": (str_node, [(i, (i * 3) % 10) for i in range(10)], True),
    "int nodes present, attributed": (int_nodes, [(i, (i + 1) % 10, {"w": i}) for i in range(10)], True),
    "int nodes present, both ways": (
        int_nodes,
        [(i, (i + 1) % 5, {"w": i}) for i in range(5)] + [((i + 1) % 5, i, {"w": -i}) for i in range(5)],
        True,
    ),
    "int nodes present, new node": (int_nodes, [(i, i + 1, {"w": i}) for i in range(10)], True),
    "live edge dicts updated": (held_edge_dicts, [("a", "b", {"w": 2, "x": 1})] * 4 + [("b", "a", {"z": 0})] * 5, True),
    "dict subclass data": (None, [(i, i + 1, KeysOverridden(w=i, v=1)) for i in range(10)], None),
    "seven items": (None, [(i, i + 1) for i in range(7)], False),
    "a list item": (None, [(i, i + 1) for i in range(9)] + [[20, 21]], False),
    "a None endpoint": (None, [(i, i + 1) for i in range(9)] + [(None, 1)], False),
    "a bad data item": (None, [(i, i + 1) for i in range(9)] + [(1, 2, 3)], False),
    "a long item": (None, [(i, i + 1) for i in range(9)] + [(1, 2, {}, 4)], False),
}


def run(g, items):
    try:
        g.add_edges_from(items)
    except Exception as e:  # the outcome is compared, message and all
        return (type(e).__name__, str(e))
    return None


@pytest.mark.parametrize("name", sorted(CASES))
def test_list_builds_what_its_iterator_builds(hooks, name):
    setup, items, batched = CASES[name]
    by_list, by_iter = DiGraph(), DiGraph()
    for g in (by_list, by_iter):
        if setup is not None:
            setup(hooks, g)
        g.drain_decision_records()
    assert run(by_list, list(items)) == run(by_iter, iter(list(items)))
    assert state(hooks, by_list) == state(hooks, by_iter)
    # The list took the batch (one summary record at most per kind) or the per-item road.
    list_ops = ops(by_list)
    if batched is True:
        assert "add_edge" not in list_ops
        assert len(list_ops) == len(set(list_ops))
    elif batched is False:
        assert list_ops == ops(by_iter)


def test_list_with_a_live_row_dict_builds_what_its_iterator_builds(hooks):
    items = [(1, 7), (7, 1), (1, 2), (3, 1)] + [(i, i + 1) for i in range(10, 16)]
    graphs, rows = [], []
    for feed in (list, iter):
        g = DiGraph()
        g.add_edges_from([(1, 2), (2, 3)])
        held = (hooks.digraph_row_dict(g, 1, False), hooks.digraph_row_dict(g, 1, True))
        g.drain_decision_records()
        g.add_edges_from(feed(items))
        graphs.append(g)
        rows.append(held)
    assert state(hooks, graphs[0]) == state(hooks, graphs[1])
    assert [typed(r) for r in rows[0]] == [typed(r) for r in rows[1]]
    succ, pred = rows[0]
    assert list(succ) == [2, 7]
    assert list(pred) == [7, 3]
    # The rows hold the edges' own live dicts.
    succ[7]["w"] = 5
    assert hooks.digraph_edge_dict(graphs[0], 1, 7) is succ[7]
    assert pred[3] is hooks.digraph_edge_dict(graphs[0], 3, 1)
    assert "add_edge" not in ops(graphs[0])


def test_live_row_dict_declines_attributed_batches(hooks):
    g = DiGraph()
    g.add_edge(1, 2)
    hooks.digraph_row_dict(g, 1, False)
    g.drain_decision_records()
    assert g._try_add_edges_from_batch([(1, i, {"w": i}) for i in range(3, 12)]) is False
    assert g._try_add_edges_from_batch([(1, i) for i in range(3, 12)] + [(1, 2, {})]) is False
    assert g.decision_records() == []
    assert g.number_of_edges() == 1


# ---- what the batches record and count ----


def test_fresh_int_triples_take_one_record():
    g = DiGraph()
    g.add_edges_from([(i, i + 1, {"weight": 0.5}) for i in range(1000)])
    assert ops(g) == ["extend_fresh_index_edges_unrecorded"]
    assert g.edges_seq == 1001
    assert g.nodes_seq == 1000
    assert g.number_of_nodes() == 1001


def test_fresh_int_repeat_merges_in_item_order(hooks):
    first = {"a": 1}
    g = DiGraph()
    g.add_edges_from([(1, 2, first)] + [(i, i + 1, {}) for i in range(3, 12)] + [(1, 2, {"a": 2, "b": 3})])
    assert g.number_of_edges() == 10
    assert list(hooks.digraph_edge_dict(g, 1, 2).items()) == [("a", 2), ("b", 3)]
    assert first == {"a": 1}
    assert ops(g) == ["extend_fresh_index_edges_unrecorded"]


@pytest.mark.parametrize(
    "build, edges_seq",
    [(lambda lst: DiGraph(lst), 10), (lambda lst: DiGraph(iter(lst)), 10), (None, 11)],
    ids=["constructor", "constructor from an iterator", "add_edges_from"],
)
def test_int_pairs_with_a_repeat_count_each_item(build, edges_seq):
    lst = [(i, i + 1) for i in range(9)] + [(4, 5)]
    if build is None:
        g = DiGraph()
        g.add_edges_from(lst)
    else:
        g = build(lst)
    assert g.number_of_edges() == 9
    assert g.edges_seq == edges_seq
    assert g.nodes_seq == 9
    assert list(g._qvx_node_key_dict()) == list(range(10))
    assert ops(g) == ["extend_fresh_index_edges_unrecorded"]


def test_existing_int_nodes_take_attributed_edges_by_index():
    g = DiGraph()
    g._fast_add_int_nodes(range(10))
    g.drain_decision_records()
    seq = (g.nodes_seq, g.edges_seq)
    g.add_edges_from([(i, (i + 3) % 10, {"w": i}) for i in range(10)])
    assert g.number_of_edges() == 10
    assert (g.nodes_seq, g.edges_seq) == (seq[0], seq[1] + 11)
    assert "add_edge" not in ops(g)
    h = DiGraph()
    h._fast_add_int_nodes(range(10))
    h.drain_decision_records()
    h.add_edges_from([(i, i + 1, {"w": i}) for i in range(10)])
    assert ops(h) == ["extend_edges_unrecorded"]
    assert h.number_of_nodes() == 11


def test_existing_int_plain_pairs_append_new_nodes():
    g = DiGraph()
    g._fast_add_int_nodes(range(5))
    g.add_node("x")
    g.drain_decision_records()
    g.add_edges_from([(i, 9 - i) for i in range(10)])
    assert ops(g) == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    assert list(g._qvx_node_key_dict()) == [0, 1, 2, 3, 4, "x", 9, 8, 7, 6, 5]
    assert g.number_of_edges() == 10


def test_keyword_attributes_never_batch():
    g = DiGraph()
    g.add_edges_from([(i, i + 1) for i in range(10)], weight=1)
    assert ops(g) == ["add_edge"] * 10


def test_incompatible_attribute_key_is_the_per_item_path_s(hooks):
    items = [(i, i + 1, {"w": 1}) for i in range(9)] + [(1, 2, {"__qvx_incompatible_x": 1})]
    a, b = DiGraph(), DiGraph()
    assert run(a, items) == run(b, iter(items))
    assert state(hooks, a) == state(hooks, b)
    assert a._try_add_edges_from_batch(items) is False


# ---- the private batch entries ----


def test_try_add_edges_from_batch_declines_with_nothing_changed(hooks):
    g = DiGraph()
    g.add_edge("a", "b")
    before = (state(hooks, g), g.decision_records())
    for items in ([(i, i + 1) for i in range(7)], [(i, i + 1) for i in range(9)] + [[1, 2]], {(1, 2): 1}):
        assert g._try_add_edges_from_batch(items) is False
        assert (state(hooks, g), g.decision_records()) == before


@pytest.mark.parametrize("name", ["int pairs", "str repeats with attrs", "attr repeats merge", "tuple nodes"])
def test_try_add_edges_from_batch_builds_what_add_edges_from_builds(hooks, name):
    _, items, _ = CASES[name]
    a, b = DiGraph(), DiGraph()
    assert a._try_add_edges_from_batch(list(items)) is True
    b.add_edges_from(list(items))
    assert state(hooks, a) == state(hooks, b)
    assert ops(a) == ops(b)


@pytest.mark.parametrize(
    "nodes, taken",
    [
        (list(range(7)), False),
        (list(range(8)), True),
        (tuple(f"s{i}" for i in range(8)), True),
        ([(i, {"w": i}) for i in range(8)], True),
        (list(range(7)) + [(5, 6)], False),
        (list(range(7)) + [(50, 6)], False),
        (list(range(7)) + [1.0], False),
        (list(range(7)) + [(9, {"__qvx_incompatible": 1})], False),
        (list(range(7)) + [(9, {"v": [1]})], False),
        (list(range(7)) + [[9]], False),
    ],
    ids=["7", "8", "8 strs", "pairs", "(5, 6)", "(50, 6)", "1 and 1.0", "incompatible", "unplain", "list"],
)
def test_node_batch_takes_the_whole_list_or_nothing(hooks, nodes, taken):
    g = DiGraph()
    before = state(hooks, g)
    assert g._try_add_nodes_from_batch(nodes) is taken
    if not taken:
        assert state(hooks, g) == before
        assert g.decision_records() == []
        return
    per_item = DiGraph()
    per_item.add_nodes_from(iter(nodes))
    after = hooks.digraph_state(g)
    expected = hooks.digraph_state(per_item)
    assert typed(after["nodes"]) == typed(expected["nodes"])
    assert g.nodes_seq == len(nodes)
    assert ops(g) == ["extend_nodes_unrecorded"]


def test_node_batch_declines_a_present_node(hooks):
    g = DiGraph()
    g.add_node(3)
    before = (state(hooks, g), g.decision_records())
    assert g._try_add_nodes_from_batch(list(range(10, 17)) + [3]) is False
    assert (state(hooks, g), g.decision_records()) == before


def test_add_nodes_from_reads_pairs_as_node_and_data(hooks):
    nodes = [(1, {"a": 1}), (2, 3), 4] + list(range(10, 16))
    g = DiGraph()
    g.add_nodes_from(nodes)
    assert typed(hooks.digraph_state(g)["nodes"][:3]) == typed([(1, {"a": 1}), (2, {}), (4, {})])
    assert g.nodes_seq == len(nodes) + 1


def test_fast_int_nodes_refuse_before_any_change():
    g = DiGraph()
    with pytest.raises(TypeError, match="^fast int-node path requires exact int elements$"):
        g._fast_add_int_nodes([1, 2, True])
    with pytest.raises(OverflowError):
        g._fast_add_int_nodes([1, 2**64])
    assert g.number_of_nodes() == 0
    assert g.nodes_seq == 0


def test_fast_int_nodes_count_every_element(hooks):
    g = DiGraph()
    g.add_node(4)
    seq = g.nodes_seq
    g._fast_add_int_nodes([3, 3, 4])
    assert list(g._qvx_node_key_dict()) == [4, 3]
    assert g.nodes_seq == seq + 3
    assert [type(n) for n, _ in hooks.digraph_state(g)["nodes"]] == [int, int]


def test_fill_weighted_int_edges(hooks):
    g = DiGraph()
    assert g._native_fill_weighted_int_edges(2, [0, 0], [1, 1], [2.0, 5.0], "w") is True
    s = hooks.digraph_state(g)
    assert typed(s["succ"]) == typed([(0, [(1, {"w": 5.0})]), (1, [])])
    assert typed(s["pred"]) == typed([(0, []), (1, [(0, {"w": 5.0})])])
    assert (g.nodes_seq, g.edges_seq) == (2, 3)
    assert list(g._qvx_node_key_dict()) == [0, 1]
    empty = DiGraph()
    assert empty._native_fill_weighted_int_edges(3, [], [], [], "w") is True
    assert list(empty._qvx_node_key_dict()) == [0, 1, 2]
    assert empty.edges_seq == 1


@pytest.mark.parametrize(
    "prepare, args",
    [
        (lambda g: g.add_node(0), (2, [0], [1], [1.0], "w")),
        (None, (2, [0, 1], [1, 0], [1, None], "w")),
        (None, (2, [0], [1], [math.nan], "w")),
        (None, (2, [0], [1], [1.0], "__qvx_incompatible")),
    ],
    ids=["a node", "None value", "nan", "incompatible name"],
)
def test_fill_declines_with_nothing_changed(hooks, prepare, args):
    g = DiGraph()
    if prepare is not None:
        prepare(g)
    before = state(hooks, g)
    assert g._native_fill_weighted_int_edges(*args) is False
    assert state(hooks, g) == before


@pytest.mark.parametrize(
    "args, message",
    [
        ((2, [0, 1], [1], [1.0, 2.0], "w"), "matrix coordinate and value arrays must have equal length"),
        ((2, [0], [2], [1.0], "w"), "matrix coordinate is outside graph node range"),
    ],
)
def test_fill_raises_on_bad_coordinates(hooks, args, message):
    g = DiGraph()
    with pytest.raises(ValueError, match=message):
        g._native_fill_weighted_int_edges(*args)
    assert g.number_of_nodes() == 0


# ---- add_weighted_edges_from, shared by the classes ----


@pytest.mark.parametrize("cls", [_qvx.Graph, DiGraph])
def test_weighted_edges_stop_at_the_first_bad_item(cls):
    g = cls()
    with pytest.raises(ValueError, match=r"^not enough values to unpack \(expected 3, got 2\)$"):
        g.add_weighted_edges_from([(1, 2, 3.0), (2, 3)])
    assert g.number_of_edges() == 1
    assert g.edges_seq == 1
    assert ops(g) == ["add_edge"]


@pytest.mark.parametrize("cls", [_qvx.Graph, DiGraph])
def test_weighted_edges_never_batch(cls):
    g = cls()
    g.add_weighted_edges_from(((i, i + 1, i / 2) for i in range(10)), weight="cost")
    assert ops(g) == ["add_edge"] * 10
    assert g.edges_seq == 11
    with pytest.raises(TypeError):
        g.add_weighted_edges_from(5)


def test_weighted_edge_data(hooks):
    g = DiGraph()
    g.add_weighted_edges_from([(1, 2, 3), (2, 1, "x")], weight="cost")
    assert typed(hooks.digraph_state(g)["succ"]) == typed([(1, [(2, {"cost": 3})]), (2, [(1, {"cost": "x"})])])


# ---- hostile input ----


class Shifty(int):
    """Equal by value; its equality can be made to raise or to empty a list."""

    trap = None

    def __eq__(self, other):
        if Shifty.trap is not None:
            Shifty.trap()
        return int(self) == int(other)

    __hash__ = int.__hash__


def test_user_code_emptying_the_list_during_a_batch(hooks):
    # The second item compares its endpoint with the first one's, which empties the list: the batch
    # reads the items the list held when it was called (each held for the whole call), never past them.
    lst = [(Shifty(1), i) for i in range(2, 12)]
    calls = []

    def empty():
        calls.append(1)
        lst.clear()

    Shifty.trap = empty
    try:
        g = DiGraph()
        g.add_edges_from(lst)
    finally:
        Shifty.trap = None
    assert calls and lst == []
    s = hooks.digraph_state(g)
    assert typed([(n, [c for c, _ in cells]) for n, cells in s["succ"]][:1]) == typed([(Shifty(1), list(range(2, 12)))])
    assert set(g._qvx_node_key_dict()) == {n for n, _ in s["nodes"]}
    assert (g.number_of_nodes(), g.number_of_edges()) == (11, 10)
    assert ops(g) == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]


def test_raising_equality_leaves_store_and_mirror_agreeing(hooks):
    g = DiGraph()
    g.add_edge(1, 2)
    g._qvx_node_key_dict()

    def boom():
        raise RuntimeError("no comparing")

    Shifty.trap = boom
    try:
        outcome = run(g, [(Shifty(1), i) for i in range(20, 30)])
    finally:
        Shifty.trap = None
    s = hooks.digraph_state(g)
    assert set(g._qvx_node_key_dict()) == {n for n, _ in s["nodes"]}
    assert len(s["nodes"]) == g.number_of_nodes()
    if outcome is not None:
        assert outcome[0] == "RuntimeError"


def test_unhashable_subclass_endpoint_falls_to_the_per_item_error(hooks):
    class NoHash(int):
        __hash__ = None

    items = [(i, i + 1) for i in range(9)] + [(NoHash(5), 1)]
    a, b = DiGraph(), DiGraph()
    outcome = run(a, items)
    assert outcome == run(b, iter(items))
    assert outcome[0] == "TypeError"
    assert state(hooks, a) == state(hooks, b)


class SameHashAsFive(int):
    """A node whose hash meets the int 5's and whose first comparison raises."""

    armed = False

    def __hash__(self):
        return hash(5)

    def __eq__(self, other):
        if SameHashAsFive.armed:
            SameHashAsFive.armed = False
            raise RuntimeError("compared once")
        return int(self) == other


@pytest.mark.parametrize("cls", [_qvx.Graph, DiGraph])
def test_failing_mirror_insertion_drops_the_mirror(cls):
    g = cls()
    g.add_edge(5, 6)
    assert list(g._qvx_node_key_dict()) == [5, 6]
    g.drain_decision_records()
    SameHashAsFive.armed = True
    try:
        g.add_edges_from([(SameHashAsFive(105), i) for i in range(20, 30)])
    finally:
        was_compared = not SameHashAsFive.armed
        SameHashAsFive.armed = False
    assert was_compared
    assert "add_edge" not in ops(g)
    # Rebuilt from the store on demand: every node, none missing.
    assert list(g._qvx_node_key_dict()) == [5, 6, 105] + list(range(20, 30))
    assert g.number_of_nodes() == 13
