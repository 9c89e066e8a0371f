"""The whole-list adders the package's Python layer tries first: the edge and node batches, the
integer node adders and the weighted fill from coordinate arrays. A batch either takes the whole
list in one call or declines with the graph exactly as it was; what it takes must be what the
per-item path would have built."""

import math
import random

import pytest
from test_graph_batch import CASES
from test_graph_batch import snapshot as edge_snapshot
from test_graph_fuzz import check_invariants

from quorvex import _qvx

Graph = _qvx.Graph


def typed(x):
    return (type(x).__name__, tuple(typed(e) for e in x) if isinstance(x, tuple) else x)


def state(G):
    """Everything a refused call must leave as it was."""
    nodes = [(typed(n), sorted(d.items())) for n, d in G.nodes(data=True)]
    edges = [(typed(u), typed(v), sorted(d.items())) for u, v, d in G.edges(data=True)]
    return nodes, edges, G.nodes_seq, G.edges_seq, G.decision_records(), G._qvx_edge_dirty_state()


def ops(G):
    return [r["operation"] for r in G.decision_records()]


def fresh():
    return Graph()


def seeded():
    G = Graph()
    G.add_edge("a", 1.5)
    G.add_node(3, c=1)
    G.drain_decision_records()
    return G


def lazy():
    G = Graph()
    G._fast_add_int_nodes_range_stop(4)
    G.drain_decision_records()
    return G


STARTS = {"fresh": fresh, "seeded": seeded, "lazy": lazy}


# ---- node batch ----


def test_node_batch_needs_eight_items():
    G = Graph()
    before = state(G)
    assert G._try_add_nodes_from_batch(list(range(10, 17))) is False
    assert state(G) == before
    assert G._try_add_nodes_from_batch(list(range(10, 18))) is True
    assert list(G) == list(range(10, 18))
    assert ops(G) == ["extend_nodes_with_attrs_unrecorded"]
    assert (G.nodes_seq, G.edges_seq) == (8, 0)


def test_node_batch_keeps_the_given_objects_and_attributes():
    G = seeded()
    seq = G.nodes_seq
    big, name, tup = 10**12, "".join(["n", "1"]), (1, "x", 2.5)
    items = (big, name, tup, (4, {"w": 2, "s": "t"}), (5, {}), 6.5, -7, "x")
    assert G._try_add_nodes_from_batch(items) is True
    got = list(G)
    assert got[:3] == ["a", 1.5, 3]
    assert got[3] is big and got[4] is name and got[5] is tup
    assert got[6:] == [4, 5, 6.5, -7, "x"]
    assert G.nodes[4] == {"w": 2, "s": "t"} and G.nodes[5] == {} and G.nodes[3] == {"c": 1}
    assert G.nodes_seq == seq + len(items)
    assert ops(G) == ["extend_nodes_with_attrs_unrecorded"]
    check_invariants(G)


def test_node_batch_extends_a_handed_out_node_mirror():
    G = seeded()
    mirror = G._qvx_node_key_dict()
    assert G._try_add_nodes_from_batch(["m%d" % i for i in range(8)])
    assert G._qvx_node_key_dict() is mirror
    assert list(mirror) == list(G) and "m7" in mirror


class OverIter(list):
    def __iter__(self):
        return iter(["other"])


class IterDict(dict):
    def __iter__(self):
        return iter(["k"])

    def keys(self):
        return ["k"]

    def __getitem__(self, k):
        return 99


class IntEqRaises(int):
    def __eq__(self, other):
        raise ArithmeticError("eq")

    __hash__ = int.__hash__


class HashRaises(int):
    def __hash__(self):
        raise ArithmeticError("hash")


TAIL = list(range(100, 107))  # seven new plain nodes
DECLINED = {
    "seven items": TAIL,
    "a node the graph has": ["a"] + TAIL,
    "a node twice": [200, 200] + TAIL,
    "1 and 1.0": [1, 1.0] + TAIL,
    "1 and True": [1, True] + TAIL,
    "a pair whose second item is no dict": [(3, 4)] + TAIL,
    "a pair of a node and None": [(3, None)] + TAIL,
    "a non-str attribute key": [(3, {1: 2})] + TAIL,
    "a NaN attribute": [(3, {"w": math.nan})] + TAIL,
    "an attribute beyond 64 bits": [(3, {"w": 2**70})] + TAIL,
    "a list attribute": [(3, {"w": [1]})] + TAIL,
    "an incompatible attribute key": [(3, {"__qvx_incompatible": 1})] + TAIL,
    "an incompatible attribute prefix": [(3, {"__qvx_incompatible_x": 1})] + TAIL,
    "a dict reading its own items": [(3, IterDict(w=1))] + TAIL,
    "None": [None] + TAIL,
    "a list node": [[1]] + TAIL,
    "a tuple holding a list": [(1, 2, [3])] + TAIL,
    "a lone surrogate": ["\ud800"] + TAIL,
    "a raising hash": [HashRaises(5)] + TAIL,
    "a raising equality against the staged object": [IntEqRaises(5), 5] + TAIL,
}


@pytest.mark.parametrize("start", list(STARTS))
@pytest.mark.parametrize("name", list(DECLINED))
def test_node_batch_declines_with_the_graph_unchanged(name, start):
    G = STARTS[start]()
    G.add_node("a")
    G._qvx_node_key_dict()
    before = state(G)
    assert G._try_add_nodes_from_batch(DECLINED[name]) is False
    assert state(G) == before
    assert list(G._qvx_node_key_dict()) == list(G)


@pytest.mark.parametrize("arg", [set(range(9)), iter(range(9)), range(9), {i: None for i in range(9)}, OverIter(range(9))],
                         ids=["set", "iterator", "range", "dict", "list redefining iteration"])
def test_node_batch_takes_lists_and_tuples_read_as_they_iterate(arg):
    G = Graph()
    assert G._try_add_nodes_from_batch(arg) is False and len(G) == 0 and G.nodes_seq == 0


AGREE = {  # nodes none of the starting graphs holds
    "ints": list(range(20, 40)),
    "strings and tuples": ["s%d" % i for i in range(5)] + [(i, "t", i) for i in range(5)] + [(1, 2, 3)],
    "pairs": [(i, {"w": i, "f": i / 3, "b": i % 2 == 0, "s": str(i)}) for i in range(10, 19)],
    "mixed": [0.5, -1, (12, {"c": "x"}), "q", (2.5, {}), (7, {"w": -0.0}), 8, "9", (10,)],
    "dict subclass": [(i, type("D", (dict,), {})(w=i)) for i in range(10, 18)],
    "pair with a dict and 3-tuples": [((i, i), {"w": i}) for i in range(4)] + [(i, i, i) for i in range(4)],
}


@pytest.mark.parametrize("start", list(STARTS))
@pytest.mark.parametrize("name", list(AGREE))
def test_node_batch_builds_what_the_per_item_path_builds(name, start):
    items = AGREE[name]
    batch, per_item = STARTS[start](), STARTS[start]()
    assert batch._try_add_nodes_from_batch(list(items)) is True
    per_item.add_nodes_from(iter(items))
    assert state(batch)[:2] == state(per_item)[:2]
    # Displays are the objects given, as they are per item.
    assert [id(n) for n in batch] == [id(n) for n in per_item]
    check_invariants(batch)


class Plain(int):
    """An int subclass with the int's own hash and equality."""


# Items a batch may take, drawn from spaces wide enough that most lists hold no repeat...
PLAIN = [
    lambda r: r.randrange(-50, 200), lambda r: r.randrange(400) + 0.5, lambda r: "s%d" % r.randrange(300),
    lambda r: (r.randrange(40), "t", r.randrange(40)), lambda r: (r.randrange(200, 400), {"w": r.randrange(3)}),
    lambda r: (r.randrange(200, 400), {}), lambda r: Plain(r.randrange(400, 600)), lambda r: 10**20 + r.randrange(50),
    lambda r: (r.randrange(600, 800), {"s": "x", "f": r.random(), "b": True}),
]
# ... and items that make it decline, rarely.
SPOILERS = [
    lambda r: True, lambda r: 1.0, lambda r: (r.randrange(3), {"w": math.nan}), lambda r: (1, r.randrange(3)),
    lambda r: HashRaises(1), lambda r: IntEqRaises(r.randrange(3)), lambda r: [1], lambda r: None,
]


def draw(r):
    return r.choice(SPOILERS if r.random() < 0.06 else PLAIN)(r)


@pytest.mark.parametrize("seed", range(60))
def test_random_node_batches_take_all_or_nothing_as_the_per_item_path(seed):
    rng = random.Random(seed)
    pre = [draw(rng) for _ in range(rng.randrange(0, 4))] + [1]
    items = [draw(rng) for _ in range(rng.randrange(7, 14))]

    def start():
        G = Graph()
        for x in pre:
            try:
                G.add_nodes_from([x])
            except Exception:
                pass
        return G

    batch, per_item = start(), start()
    before = state(batch)
    if not batch._try_add_nodes_from_batch(items):
        assert state(batch) == before
        return
    per_item.add_nodes_from(items)  # what a batch takes, the per-item path takes without an error
    assert state(batch)[:2] == state(per_item)[:2]
    assert [id(n) for n in batch] == [id(n) for n in per_item]
    check_invariants(batch)


def test_a_pair_is_left_to_the_per_item_path_which_reads_it_as_node_and_attributes():
    items = [(3, 4)] + list(range(10, 20))
    G = Graph()
    assert G._try_add_nodes_from_batch(items) is False
    G.add_nodes_from(items)
    assert 3 in G and (3, 4) not in G and G.nodes[3] == {}


def test_node_batch_over_a_list_shrunk_while_read():
    items = []

    class Shrinker(int):
        def __hash__(self):
            del items[2:]
            return int.__hash__(self)

    items.extend([Shrinker(i) for i in range(3)] + list(range(10, 20)))
    snapshot = list(items)
    G = Graph()
    took = G._try_add_nodes_from_batch(items)
    check_invariants(G)
    # The batch reads what the list held when it was called; taken or declined, never in part.
    assert sorted(G) == (sorted(snapshot) if took else [])


def test_node_batch_hashing_that_calls_the_graph_declines():
    G = Graph()

    class Reentrant(int):
        def __hash__(self):
            G.add_node("inside")
            return int.__hash__(self)

    before = state(G)
    assert G._try_add_nodes_from_batch([Reentrant(1)] + list(range(10, 20))) is False
    assert state(G) == before and "inside" not in G


def test_node_batch_borrow_conflict():
    G = Graph()

    class Caller(int):
        def __hash__(self):
            return G._try_add_nodes_from_batch(list(range(8)))

    with pytest.raises(RuntimeError, match="borrowed"):
        G.add_node(Caller(1))


def test_node_batch_commits_over_removed_slots():
    G = Graph()
    G.add_nodes_from(range(6))
    G.add_edge(0, 5)
    G.remove_nodes_from([1, 3])
    G.nodes[5]["k"] = 1
    row = G[0]
    dict(row)
    assert G._try_add_nodes_from_batch(["n%d" % i for i in range(8)])
    assert list(G)[:4] == [0, 2, 4, 5] and G.nodes[5] == {"k": 1} and list(G[0]) == [5]
    assert G.degree[5] == 1
    check_invariants(G)


# ---- edge batch ----


@pytest.mark.parametrize("name", [n for n in CASES if n != "seven"])
def test_edge_batch_builds_what_add_edges_from_builds(name):
    items = CASES[name]
    batch, per_item = seeded(), seeded()
    took = batch._try_add_edges_from_batch(list(items))
    if not took:
        assert state(batch) == state(seeded())
        batch.add_edges_from(iter(items))
    per_item.add_edges_from(iter(items))
    assert edge_snapshot(batch)[:3] == edge_snapshot(per_item)[:3]


@pytest.mark.parametrize(
    "items",
    [CASES["seven"], iter(CASES["ints"]), [(i, i + 1) for i in range(8)] + [(1, [2])],
     [(i, i + 1, {"w": [i]}) for i in range(9)], [(i, i + 1, 5) for i in range(9)]],
    ids=["seven", "iterator", "unhashable", "list values", "no dict"],
)
def test_edge_batch_declines_with_the_graph_unchanged(items):
    G = seeded()
    before = state(G)
    assert G._try_add_edges_from_batch(items) is False
    assert state(G) == before


def test_edge_batch_leaves_lists_redefining_iteration_to_the_per_item_path():
    class OneEdge(list):
        def __iter__(self):
            return iter([("x", "y")])

    items = OneEdge([(i, i + 1) for i in range(9)])
    G = Graph()
    assert G._try_add_edges_from_batch(items) is False and len(G) == 0
    G.add_edges_from(items)
    assert list(G.edges) == [("x", "y")]


def test_edge_batch_takes_both_layouts():
    G = Graph()
    assert G._try_add_edges_from_batch([(i, i + 1) for i in range(8)]) is True
    assert G._try_add_edges_from_batch([(i, i + 2, {"w": i}) for i in range(8)]) is True
    assert G.number_of_edges() == 16 and G[0][2] == {"w": 0}


# ---- integer nodes ----


@pytest.mark.parametrize(
    "arg,error",
    [([3, True], TypeError), ([3, 4.0], TypeError), ([IntEqRaises(3)], TypeError), ([5, 2**70], OverflowError),
     ([-(2**63) - 1], OverflowError)],
    ids=["bool", "float", "int subclass", "beyond 64 bits", "below 64 bits"],
)
@pytest.mark.parametrize("start", list(STARTS))
def test_int_nodes_refuse_before_any_change(arg, error, start):
    G = STARTS[start]()
    before = state(G)
    with pytest.raises(error) as e:
        G._fast_add_int_nodes(arg)
    if error is TypeError:
        assert str(e.value) == "fast int-node path requires exact int elements"
    assert state(G) == before


def test_int_nodes_iteration_error_changes_nothing():
    def gen():
        yield 1
        yield 2
        raise ValueError("midway")

    G = seeded()
    before = state(G)
    with pytest.raises(ValueError, match="midway"):
        G._fast_add_int_nodes(gen())
    assert state(G) == before


def test_int_nodes_count_every_element_given():
    G = Graph()
    G._fast_add_int_nodes([2, 2, 1])
    assert list(G) == [2, 1] and G.nodes_seq == 3
    assert ops(G) == ["extend_nodes_unrecorded"]
    G.drain_decision_records()
    G._fast_add_int_nodes([1, 2])  # nothing new: no record, still two steps
    assert list(G) == [2, 1] and G.nodes_seq == 5 and ops(G) == []
    G._fast_add_int_nodes([])
    assert G.nodes_seq == 5


INT_INPUTS = {
    "range": range(5, 30),
    "repeats": [4, 2, 4, 0, 2, 9, -3, 2**62],
    "descending": list(range(10, -10, -1)),
    "big ints": [10**15 + i for i in range(5)],
}


@pytest.mark.parametrize("start", list(STARTS) + ["float shown"])
@pytest.mark.parametrize("name", list(INT_INPUTS))
def test_int_nodes_build_what_add_nodes_from_builds(name, start):
    def make():
        if start == "float shown":
            G = Graph()
            G.add_nodes_from([2.0, 5.0])
            return G
        return STARTS[start]()

    fast, per_item = make(), make()
    fast._fast_add_int_nodes(INT_INPUTS[name])
    per_item.add_nodes_from(INT_INPUTS[name])
    assert state(fast)[:2] == state(per_item)[:2]
    check_invariants(fast)


def test_int_nodes_show_the_given_objects():
    big = [10**15 + i for i in range(3)]
    G = Graph()
    mirror = G._qvx_node_key_dict()
    G._fast_add_int_nodes(big + big)
    assert [id(n) for n in G] == [id(n) for n in big]
    assert list(mirror) == big


def test_int_nodes_leave_lazy_nodes_lazy():
    G = lazy()
    G._fast_add_int_nodes([3, 7])
    assert list(G) == [0, 1, 2, 3, 7] and G.nodes_seq == 4 + 2


# ---- lazy integer range ----


@pytest.mark.parametrize("stop", [0, -5])
def test_range_stop_not_positive_changes_nothing(stop):
    G = seeded()
    before = state(G)
    G._fast_add_int_nodes_range_stop(stop)
    assert state(G) == before


def test_range_stop_adds_lazy_ints():
    G = Graph()
    mirror = G._qvx_node_key_dict()
    G._fast_add_int_nodes_range_stop(5)
    assert [typed(n) for n in G] == [typed(i) for i in range(5)]
    assert list(mirror) == list(range(5)) and G.nodes_seq == 5
    assert ops(G) == ["extend_nodes_unrecorded"]
    G._fast_add_int_nodes_range_stop(3)
    assert list(G) == list(range(5))
    G.add_edge(3.0, 1)  # a lazy node keeps its int display; the row shows the object given
    assert type(list(G)[3]) is int and [type(x) for x in G[1]] == [float]


def test_range_stop_keeps_existing_displays():
    G = Graph()
    G.add_node(2.0)
    G._fast_add_int_nodes_range_stop(4)
    assert [typed(n) for n in G] == [typed(2.0)] + [typed(i) for i in (0, 1, 3)]


@pytest.mark.parametrize("stop,error", [("3", TypeError), (3.0, TypeError), (2**70, OverflowError)])
def test_range_stop_argument_errors(stop, error):
    G = Graph()
    with pytest.raises(error) as e:
        G._fast_add_int_nodes_range_stop(stop)
    if error is TypeError:
        assert "argument 'stop'" in str(e.value)
    assert len(G) == 0 and G.nodes_seq == 0


# ---- weighted fill ----


def test_fill_builds_lazy_nodes_and_merges_pairs():
    G = Graph()
    assert G._native_fill_weighted_int_edges(2, [0, 1], [1, 0], [2, 5], "w") is True
    assert [typed(n) for n in G] == [typed(0), typed(1)]
    assert list(G.edges(data=True)) == [(0, 1, {"w": 5})]
    assert (G.nodes_seq, G.edges_seq) == (2, 3)


def test_fill_values_and_reads():
    rows, cols = [0, 1, 2, 3, 3, 0], [1, 2, 3, 3, 0, 2]
    vals = [0.1, 0.2, 3, True, "s", 0.7]
    G = Graph()
    mirror = G._qvx_node_key_dict()
    assert G._native_fill_weighted_int_edges(5, rows, cols, vals, edge_attr="w")
    assert list(G) == list(range(5)) and list(mirror) == list(range(5))
    for r, c, v in zip(rows, cols, vals):
        assert typed(G[r][c]["w"]) == typed(v)
    assert G.has_edge(3, 3) and G.degree[4] == 0
    numeric = [v for v in vals if not isinstance(v, str)]
    H = Graph()
    H._native_fill_weighted_int_edges(5, rows[:4] + rows[5:], cols[:4] + cols[5:], numeric, "w")
    assert H.size("w") == sum(numeric)
    check_invariants(G)


def test_fill_empty():
    G = Graph()
    assert G._native_fill_weighted_int_edges(0, [], [], [], "w") is True
    assert len(G) == 0 and G.edges_seq == 1 and G.nodes_seq == 0


def test_fill_over_a_graph_whose_nodes_were_removed():
    G = Graph()
    G.add_nodes_from(["x", "y"])
    G.remove_nodes_from(["x", "y"])
    assert G._native_fill_weighted_int_edges(3, [0], [2], [1.5], "w")
    assert list(G) == [0, 1, 2] and G[2][0] == {"w": 1.5}
    check_invariants(G)


def one_node():
    G = Graph()
    G.add_node(0)
    return G


def one_edge_dict():
    G = Graph()
    G.add_edge(0, 1)
    G.get_edge_data(0, 1)
    G.remove_edge(0, 1)
    G.remove_nodes_from([0, 1])
    return G


@pytest.mark.parametrize(
    "make,args",
    [(one_node, (2, [0], [1], [1], "w")), (lazy, (2, [0], [1], [1], "w")),
     (fresh, (2, [0], [1], [math.nan], "w")), (fresh, (2, [0], [1], [2**70], "w")),
     (fresh, (2, [0], [1], [None], "w")), (fresh, (2, [0], [1], [1], "__qvx_incompatible")),
     (fresh, (2, [0], [1], [1], "__qvx_incompatible_w")), (fresh, (2**63, [0], [1], [1], "w"))],
    ids=["a node", "lazy range", "NaN", "beyond 64 bits", "None", "incompatible", "incompatible prefix", "2**63 nodes"],
)
def test_fill_declines_unchanged(make, args):
    G = make()
    before = state(G)
    assert G._native_fill_weighted_int_edges(*args) is False
    assert state(G) == before


@pytest.mark.parametrize(
    "args,error,text",
    [((2, [0], [2], [1], "w"), ValueError, "matrix coordinate is outside graph node range"),
     ((2, [0, 1], [1], [1, 1], "w"), ValueError, "matrix coordinate and value arrays must have equal length"),
     ((2, [0], [1], [], "w"), ValueError, "matrix coordinate and value arrays must have equal length"),
     ((-1, [], [], [], "w"), OverflowError, ""),
     ((2.0, [], [], [], "w"), TypeError, "argument 'node_count'"),
     ((2, [], [], [], 1), TypeError, "argument 'edge_attr'"),
     ((2, [0.0], [1], [1], "w"), TypeError, "")],
    ids=["outside", "short cols", "short values", "negative count", "float count", "int attr", "float coordinate"],
)
def test_fill_errors_change_nothing(args, error, text):
    G = Graph()
    before = state(G)
    with pytest.raises(error) as e:
        G._native_fill_weighted_int_edges(*args)
    assert text in str(e.value)
    assert state(G) == before


def test_fill_accepts_index_objects():
    np = pytest.importorskip("numpy")
    G = Graph()
    assert G._native_fill_weighted_int_edges(np.int64(3), np.array([0, 1]), np.array([1, 2]), [1.5, 2.5], "w")
    assert list(G.edges(data="w")) == [(0, 1, 1.5), (1, 2, 2.5)]


def test_refused_calls_hold_no_references():
    import sys

    big, attrs, value = 10**15, {"w": 1}, []
    items = [big, (5, attrs), 5] + list(range(10, 20))  # declined at the repeated 5
    G = seeded()
    watched = (big, attrs, value, items)
    before = [sys.getrefcount(o) for o in watched]
    for _ in range(200):
        assert G._try_add_nodes_from_batch(items) is False
        assert G._try_add_edges_from_batch(items) is False
        with pytest.raises(TypeError):
            G._fast_add_int_nodes([big, True])
        assert G._native_fill_weighted_int_edges(2, [0], [1], [value], "w") is False
    assert [sys.getrefcount(o) for o in watched] == before
