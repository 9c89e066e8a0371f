"""Whole-graph weight questions: negative weights and cycles, non-finite and non-numeric weights,
weights other than 1, the Dijkstra weight gate, the exact int-path weight and the weight cache
token, on every class where each one answers."""

import math
from decimal import Decimal

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUNoPath, RodozezUNotImplemented

from watched_dicts import run_with_watched_dicts

CLASSES = {name: getattr(_qvx, name) for name in ("Graph", "DiGraph", "MultiGraph", "MultiDiGraph")}
UNDIRECTED = ["Graph", "MultiGraph"]
SIMPLE = ["Graph", "DiGraph"]

INF = float("inf")
NAN = float("nan")


def weighted(cls_name, *weights, key="weight"):
    """A path 0-1-2-... with one edge per weight (a weight of None: the edge has no attribute)."""
    g = CLASSES[cls_name]()
    for i, w in enumerate(weights):
        if w is None:
            g.add_edge(i, i + 1)
        else:
            g.add_edge(i, i + 1, **{key: w})
    return g


def negativity(g):
    return (
        _qvx.is_negatively_weighted(g),
        _qvx.graph_has_negative_edge_weight(g, "weight"),
        _qvx.negative_edge_cycle(g),
    )


# (value, is_negatively_weighted, graph_has_negative_edge_weight, negative_edge_cycle)
NEGATIVITY = [
    (1, False, False, False),
    (-0.0, False, False, False),
    (NAN, False, False, False),
    (True, False, False, False),
    (False, False, False, False),
    ("abc", False, False, False),
    ({"x": -1}, False, False, False),
    (-3, True, True, True),
    (-2.5, True, True, True),
    ("-2", True, True, True),
    # An edge of -inf walked there and back is a negative cycle; it is not a finite negative weight.
    (-INF, True, False, True),
    ("-inf", True, False, True),
]


@pytest.mark.parametrize("cls_name", UNDIRECTED)
@pytest.mark.parametrize("value,neg_weighted,has_negative,cycle", NEGATIVITY)
def test_negativity_by_stored_value(cls_name, value, neg_weighted, has_negative, cycle):
    g = weighted(cls_name, 1, value, None)
    assert negativity(g) == (neg_weighted, has_negative, cycle)


def test_negativity_of_weights_one_minus_zero_and_nan_together():
    assert negativity(weighted("Graph", 1, -0.0, NAN)) == (False, False, False)


@pytest.mark.parametrize("first,second", [(-1, 2), (2, -1), (5, -1)])
def test_every_parallel_edge_counts(first, second):
    g = _qvx.MultiGraph()
    g.add_edge("a", "b", weight=first)
    g.add_edge("a", "b", weight=second)
    assert negativity(g) == (True, True, True)


@pytest.mark.parametrize("cls_name", ["DiGraph", "MultiDiGraph"])
def test_directed_graphs_answer_only_the_edge_scan(cls_name):
    g = weighted(cls_name, 1, -1)
    assert _qvx.graph_has_negative_edge_weight(g, "weight") is True
    assert _qvx.graph_has_negative_edge_weight(weighted(cls_name, 1, 2), "weight") is False
    for f in (_qvx.negative_edge_cycle, _qvx.is_negatively_weighted):
        with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
            f(g)


@pytest.mark.parametrize("cls_name", list(CLASSES))
def test_edits_through_live_dicts_are_seen(cls_name):
    g = weighted(cls_name, 1, 2)
    assert _qvx.graph_has_negative_edge_weight(g, "weight") is False
    assert _qvx.graph_has_nonfinite_edge_weight(g, "weight") is False
    row = g[1][2]
    d = row[0] if cls_name.startswith("Multi") else row
    d["weight"] = -4
    assert _qvx.graph_has_negative_edge_weight(g, "weight") is True
    if cls_name in UNDIRECTED:
        assert _qvx.is_negatively_weighted(g) is True
        assert _qvx.negative_edge_cycle(g) is True
    d["weight"] = NAN
    assert _qvx.graph_has_negative_edge_weight(g, "weight") is False
    assert _qvx.graph_has_nonfinite_edge_weight(g, "weight") is True


def test_weight_name_argument():
    g = weighted("Graph", 1, -1, key="cost")
    assert negativity(g) == (False, False, False)
    assert _qvx.is_negatively_weighted(g, weight="cost") is True
    assert _qvx.negative_edge_cycle(g, "cost") is True
    assert _qvx.graph_has_negative_edge_weight(g, weight_attr="cost") is True
    with pytest.raises(TypeError, match="weight_attr"):
        _qvx.graph_has_negative_edge_weight(g, 3)
    with pytest.raises(TypeError, match="weight"):
        _qvx.is_negatively_weighted(g, None)
    with pytest.raises(TypeError):
        _qvx.graph_has_negative_edge_weight(g)
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.negative_edge_cycle({})


# (value, nonfinite, nonnumeric)
FINITENESS = [
    (1, False, False),
    (2.5, False, False),
    (True, False, False),
    (False, False, False),
    ("4", False, True),
    ("1.5", False, True),
    (2**70, False, True),  # kept as its decimal text
    (NAN, True, False),
    (INF, True, False),
    (-INF, True, False),
    ("-inf", True, True),
    ("abc", True, True),
    ({"x": 1}, True, True),
]


@pytest.mark.parametrize("cls_name", list(CLASSES))
@pytest.mark.parametrize("value,nonfinite,nonnumeric", FINITENESS)
def test_nonfinite_and_nonnumeric_weights(cls_name, value, nonfinite, nonnumeric):
    g = weighted(cls_name, 3, value, None)
    assert _qvx.graph_has_nonfinite_edge_weight(g, "weight") is nonfinite
    expected = nonnumeric if cls_name in SIMPLE else None
    assert _qvx.graph_has_nonnumeric_edge_weight(g, "weight") is expected
    assert _qvx.graph_has_nonfinite_edge_weight(g, "other") is False


# ---- weights other than 1 ----
class RaisingNe:
    def __ne__(self, other):
        raise ArithmeticError("no comparison")

    __hash__ = object.__hash__


class BadTruth:
    def __bool__(self):
        raise LookupError("no truth")


class NeGivesBadTruth:
    def __ne__(self, other):
        return BadTruth()

    __hash__ = object.__hash__


@pytest.mark.parametrize("cls_name", SIMPLE)
@pytest.mark.parametrize(
    "value,nonunit", [(1, False), (1.0, False), (True, False), (2, True), ("1", True), (False, True),
                      (NAN, True), (RaisingNe(), True)]
)
def test_explicit_nonunit_weight_by_live_value(cls_name, value, nonunit):
    g = weighted(cls_name, 1, 1)
    assert _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight") is False
    g[1][2]["weight"] = value
    assert _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight") is nonunit
    if not isinstance(value, RaisingNe):
        assert (value != 1) is nonunit  # the Python question itself


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_explicit_nonunit_weight_reads_live_dicts_first_and_stored_maps_for_the_rest(cls_name):
    g = weighted(cls_name, 5, 1, None)
    assert _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight") is True
    g[0][1]["weight"] = 1  # the store still holds 5: the live dict decides for its edge
    assert _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight") is False
    g.add_edge(7, 8, weight=1.5)
    assert _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight") is True


def test_explicit_nonunit_weight_raising_truth_propagates_and_multigraphs_answer_none():
    g = weighted("Graph", 1)
    g[0][1]["weight"] = NeGivesBadTruth()
    with pytest.raises(LookupError, match="no truth"):
        _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight")
    assert _qvx.graph_has_explicit_nonunit_weight_fast(weighted("MultiGraph", 2), "weight") is None
    assert _qvx.graph_has_explicit_nonunit_weight_fast(weighted("MultiDiGraph", 2), "weight") is None


# ---- the exact int-path weight ----
@pytest.mark.parametrize("cls_name", SIMPLE)
@pytest.mark.parametrize(
    "weights,path,expected",
    [
        ((2, 3), [0, 1, 2], 5),
        ((1, 2.5, 3), [0, 1, 2, 3], 6.5),
        ((2, 3), (0, 1, 2), 5),
        ((2**62, 2**62 - 1 + 2**62), [0, 1, 2], None),  # past the signed 64-bit range
        ((-(2**62), 2**62), [0, 1, 2], 0),
        ((2, True), [0, 1, 2], None),
        ((2, "3"), [0, 1, 2], None),
        ((2, None), [0, 1, 2], None),
        ((2, 3), [0, 2], None),
        ((2, 3), [0, 1, True], None),
        ((2, 3), [0], None),
        ((2, 3), [0, -1], None),
        ((2, 3), iter([0, 1, 2]), None),
    ],
)
def test_path_weight_rust(cls_name, weights, path, expected):
    g = weighted(cls_name, *weights)
    got = _qvx.path_weight_rust(g, path, "weight")
    assert got == expected
    assert type(got) is type(expected)


def test_path_weight_rust_needs_nodes_at_their_own_positions_and_follows_direction():
    g = _qvx.Graph()
    g.add_nodes_from([0, 1, 9, 5])
    g.add_edge(0, 5, weight=4)
    g.add_edge(0, 1, weight=1)
    assert _qvx.path_weight_rust(g, [1, 0], "weight") == 1
    assert _qvx.path_weight_rust(g, [0, 5], "weight") is None  # node 5 sits at position 3
    d = weighted("DiGraph", 2, 3)
    assert _qvx.path_weight_rust(d, [2, 1, 0], "weight") is None
    for cls_name in ("MultiGraph", "MultiDiGraph"):
        assert _qvx.path_weight_rust(weighted(cls_name, 2, 3), [0, 1, 2], "weight") is None
    with pytest.raises(TypeError, match="weight"):
        _qvx.path_weight_rust(g, [0, 1], None)


@pytest.mark.parametrize("cls_name", SIMPLE)
def test_path_weight_rust_sees_a_write_through_a_live_dict(cls_name):
    g = weighted(cls_name, 2, 3)
    g[1][2]["weight"] = 10
    assert _qvx.path_weight_rust(g, [0, 1, 2], "weight") == 12


# ---- the weight cache token ----
@pytest.mark.parametrize("cls_name", ["Graph", "DiGraph", "MultiDiGraph"])
def test_weight_cache_token_follows_mutations_writes_and_syncs(cls_name):
    g = weighted(cls_name, 2, 3)
    token = _qvx.dijkstra_weight_cache_token
    first = token(g)
    assert token(g) == first
    assert [type(x) for x in first] == [int, int, bool, int]
    row = g[0][1]
    d = row[0] if cls_name.startswith("Multi") else row
    d["weight"] = 7
    written = token(g)
    assert written[2] is True
    assert written[:2] == first[:2]
    g._qvx_sync_attrs_to_inner()
    synced = token(g)
    assert synced[3] == written[3] + 1
    assert synced[:2] == first[:2]
    g.add_node("new")
    after_node = token(g)
    assert after_node[0] != synced[0]
    g.add_edge("new", 0)
    assert token(g)[1] != after_node[1]


def test_weight_cache_token_with_watched_dicts_is_clean_after_a_sync():
    # Plain dicts keep a graph dirty, as their writes cannot be seen; watched ones let it be clean.
    lines = run_with_watched_dicts("""
        for cls in (q.Graph, q.DiGraph, q.MultiDiGraph):
            g = cls()
            g.add_edge(0, 1, weight=2)
            row = g[0][1]
            d = row[0] if cls is q.MultiDiGraph else row
            d["weight"] = 5
            before = q.dijkstra_weight_cache_token(g)
            g._qvx_sync_attrs_to_inner()
            synced = q.dijkstra_weight_cache_token(g)
            g._qvx_sync_attrs_to_inner()  # nothing left to push
            again = q.dijkstra_weight_cache_token(g)
            print(before[2], synced[2], synced[3] - before[3], again == synced)
            d["weight"] = 6
            print(q.dijkstra_weight_cache_token(g)[2])
    """)
    assert lines == ["True False 1 True", "True"] * 3


def test_weight_cache_token_of_a_multigraph_is_none():
    assert _qvx.dijkstra_weight_cache_token(weighted("MultiGraph", 1)) is None
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.dijkstra_weight_cache_token([])


# ---- the Dijkstra weight gate ----
gate = _qvx.check_dijkstra_edge_weights_fast


@pytest.mark.parametrize(
    "weights,graph_verdict,multidigraph_verdict",
    [
        ((), (False, False, False), (False, False, False)),
        ((1, 2, 3), (False, False, False), (False, False, False)),
        ((1, -1, 3), (True, False, False), (True, False, False)),
        ((1, NAN), (False, True, False), (False, True, False)),
        ((1, "3"), (False, False, True), (False, False, True)),
        ((2**52, 2**52, 1), (False, True, False), (False, False, True)),
        ((2**52, -(2**52)), (True, False, False), (True, False, False)),
        ((2**52, 2**52 - 1, True), (False, False, False), (False, False, False)),
        ((2**53 + 1, None), (False, True, False), (False, False, True)),
        ((2.5, -INF), (True, True, False), (True, True, False)),
    ],
)
def test_gate_on_stored_weights(weights, graph_verdict, multidigraph_verdict):
    for cls_name in ("Graph", "DiGraph"):
        assert gate(weighted(cls_name, *weights), "weight") == graph_verdict
    for cls_name in ("MultiDiGraph", "MultiGraph"):
        assert gate(weighted(cls_name, *weights), "weight") == multidigraph_verdict


@pytest.mark.parametrize(
    "value,graph_verdict,multidigraph_verdict",
    [
        (2.5, (False, False, False), (False, False, False)),
        (Decimal(2), (False, True, False), (False, False, True)),
        (None, (False, True, True), (False, False, True)),
        (INF, (False, True, False), (False, True, False)),
        (-INF, (True, True, False), (True, False, False)),
        (2**130, (False, True, False), (False, False, True)),
    ],
)
def test_gate_classifies_the_live_object(value, graph_verdict, multidigraph_verdict):
    for cls_name, verdict in (("Graph", graph_verdict), ("DiGraph", graph_verdict),
                              ("MultiDiGraph", multidigraph_verdict)):
        g = weighted(cls_name, 7, 1)
        row = g[0][1]
        (row[0] if cls_name.startswith("Multi") else row)["weight"] = value
        assert gate(g, "weight") == verdict, cls_name


def test_gate_conversions_that_raise_are_absorbed():
    class Odd:
        def __float__(self):
            raise ValueError("no float")

        def __int__(self):
            raise ValueError("no int")

    g = weighted("Graph", 7, 1)
    g[0][1]["weight"] = Odd()
    assert gate(g, "weight") == (False, True, True)


def test_gate_with_exact_string_nodes_on_a_multigraph():
    def strs(*weights):
        g = _qvx.MultiGraph()
        for i, w in enumerate(weights):
            g.add_edge(f"n{i}", f"n{i + 1}", weight=w)
        return g

    # Three nodes: a weight may be at most 2^53 / 2 for a two-edge path to stay exact.
    assert gate(strs(2**52, 1), "weight", True) == (False, False, False)
    assert gate(strs(2**52 + 1, 1), "weight", True) == (False, True, False)
    assert gate(strs(2**52 + 1, 1), "weight") == (False, False, False)
    # No total is kept with the option: many small weights are fine.
    assert gate(strs(*([2**40] * 5000)), "weight", True) == (False, False, False)
    assert gate(strs(2**40, -1, True), "weight", True) == (True, False, False)
    assert gate(strs(1, NAN), "weight", True) == (False, True, False)
    assert gate(strs(1, "x"), "weight", True) == (False, False, True)
    # A node that is not an exact str makes the verdict non-numeric before any weight is read.
    g = strs(1, 2)
    g.add_node(1)
    assert gate(g, "weight", True) == (False, False, True)
    assert gate(g, "weight", False) == (False, False, False)
    g = strs(1, 2)
    g["n0"]["n1"][0][5] = "int key"
    assert gate(g, "weight", True) == (False, False, True)
    g = strs(1, 2)
    g["n0"]["n1"][0]["weight"] = 2**70
    assert gate(g, "weight", True) == (False, True, False)
    with pytest.raises(TypeError, match="require_exact_string_nodes"):
        gate(g, "weight", 1)


def test_gate_lookup_that_raises_propagates():
    class Clash:
        def __hash__(self):
            return hash("weight")

        def __eq__(self, other):
            raise ArithmeticError("clash")

    g = weighted("Graph", 1)
    d = g[0][1]
    d.pop("weight")
    d[Clash()] = 1
    with pytest.raises(ArithmeticError, match="clash"):
        gate(g, "weight")


# ---- path weight ----
@pytest.mark.parametrize("cls_name", list(CLASSES))
@pytest.mark.parametrize(
    "weights,path,expected",
    [
        ((2, 3), [0, 1, 2], 5.0),
        ((2, 3), (1, 2), 3.0),
        ((-2,), [0, 1], -2.0),  # a negative weight counts as itself on every class
        ((2, -2.5), [0, 1, 2], -0.5),
        ((None, True, False), [0, 1, 2, 3], 2.0),
        ((1, "2.5"), [0, 1, 2], 3.5),
        ((1, INF), [0, 1, 2], INF),
        ((1, -INF), [0, 1, 2], -INF),
        ((2, 3), [], 0.0),
        ((2, 3), [99], 0.0),
    ],
)
def test_path_weight_totals(cls_name, weights, path, expected):
    g = weighted(cls_name, *weights)
    got = _qvx.path_weight(g, path)
    assert type(got) is float
    assert got == expected


@pytest.mark.parametrize("cls_name", list(CLASSES))
@pytest.mark.parametrize("path", [[0, 2], [0, 1, 99], [5], [0, 1, 0, 1, 2, 3]])
def test_path_weight_refuses_a_path_off_the_graph(cls_name, path):
    g = weighted(cls_name, 2, 3)
    if path == [5]:
        assert _qvx.path_weight(g, path) == 0.0
        return
    with pytest.raises(RodozezUNoPath, match="path contains edges not in graph"):
        _qvx.path_weight(g, path)


@pytest.mark.parametrize("cls_name", ["DiGraph", "MultiDiGraph"])
def test_path_weight_follows_edge_direction(cls_name):
    g = weighted(cls_name, 2, 3)
    undirected = weighted("MultiGraph" if cls_name.startswith("Multi") else "Graph", 2, 3)
    assert _qvx.path_weight(undirected, [2, 1]) == 3.0
    with pytest.raises(RodozezUNoPath, match="path contains edges not in graph"):
        _qvx.path_weight(g, [2, 1])


@pytest.mark.parametrize("cls_name", list(CLASSES))
@pytest.mark.parametrize("bad", [NAN, "abc", {"x": 1}])
def test_path_weight_refuses_unusable_weights_naming_the_edge(cls_name, bad):
    g = weighted(cls_name, 2, bad)
    with pytest.raises(ValueError) as err:
        _qvx.path_weight(g, [0, 1, 2])
    assert str(err.value) == f"edge (1, 2) has an unusable weight: {bad!r}"
    # A path that also leaves the graph is refused as such.
    with pytest.raises(RodozezUNoPath):
        _qvx.path_weight(g, [0, 1, 2, 7])


def test_path_weight_on_multigraphs_takes_the_lightest_parallel_edge_and_sees_live_edits():
    g = _qvx.MultiGraph()
    g.add_edge("a", "b", weight=5)
    g.add_edge("a", "b", weight=2)
    g.add_edge("b", "c", cost=4)
    assert _qvx.path_weight(g, ["c", "b", "a"]) == 3.0
    assert _qvx.path_weight(g, ["a", "b", "c"], weight="cost") == 5.0
    g["a"]["b"][0]["weight"] = 1
    assert _qvx.path_weight(g, ["a", "b"]) == 1.0
    s = weighted("Graph", 2, 3)
    s[1][2]["weight"] = 10
    assert _qvx.path_weight(s, [0, 1, 2]) == 12.0


def test_path_weight_arguments():
    g = weighted("Graph", 2)
    with pytest.raises(TypeError, match="path"):
        _qvx.path_weight(g, "01")
    with pytest.raises(TypeError, match="path"):
        _qvx.path_weight(g, 5)
    with pytest.raises(TypeError, match="weight"):
        _qvx.path_weight(g, [0, 1], 7)
    with pytest.raises(TypeError):
        _qvx.path_weight(g, [[0], 1])
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.path_weight({}, [0, 1])


def test_path_weight_survives_items_that_empty_the_path_list():
    g = weighted("Graph", 2, 3)
    path = []

    class Shrinker:
        def __hash__(self):
            path.clear()
            return hash(1)

        def __eq__(self, other):
            return other == 1

    path.extend([0, Shrinker(), 2])
    with pytest.raises(RodozezUNoPath):
        _qvx.path_weight(g, path)  # the Shrinker is no node, whatever it hashes to


def test_code_run_by_a_classification_cannot_change_the_graph():
    g = weighted("Graph", 7, 1)
    events = []

    class Meddler:
        def __float__(self):
            for meddle in (lambda: g.remove_edge(1, 2), lambda: g[0][1].clear()):
                try:
                    meddle()
                except RuntimeError as e:
                    events.append(str(e))
            return 3.0

    m = Meddler()
    g[0][1]["weight"] = m
    assert gate(g, "weight") == (False, True, False)  # a float, but not exactly one: unusable
    assert events and all("borrowed" in e for e in events)
    assert g.has_edge(1, 2) and g.number_of_edges() == 2
    assert g[0][1] == {"weight": m}


def test_repeated_calls_keep_reference_counts_flat():
    import sys

    value, bad = Decimal(2), float("nan")
    g = weighted("Graph", 7, 1)
    g[0][1]["weight"] = value
    g[1][2]["weight"] = bad
    before = sys.getrefcount(value), sys.getrefcount(bad)
    for _ in range(200):
        gate(g, "weight")
        _qvx.graph_has_explicit_nonunit_weight_fast(g, "weight")
        with pytest.raises(ValueError, match="unusable weight: nan"):
            _qvx.path_weight(g, [0, 1, 2])
        _qvx.dijkstra_weight_cache_token(g)
        _qvx.path_weight_rust(g, [0, 1, 2], "weight")
        _qvx.graph_has_nonfinite_edge_weight(g, "weight")
    assert (sys.getrefcount(value), sys.getrefcount(bad)) == before
