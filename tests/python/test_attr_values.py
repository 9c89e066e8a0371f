"""Attribute input: the shape tests that gate the native batch paths, and small collectors."""

import math
import types

import pytest

from quorvex import _qvx

_qvx_probe = pytest.importorskip("_qvx_probe")


@pytest.mark.parametrize(
    "d,plain",
    [
        ({}, True),
        ({"w": 1.5, "ok": True, "s": "x", "n": 2**63 - 1}, True),
        ({"w": float("inf")}, True),
        ({"w": float("nan")}, False),
        ({1: 1.0}, False),
        ({"w": 2**64}, False),
        ({"w": [1]}, False),
        ({"w": None}, False),
    ],
)
def test_plain_scalar_attr_dict(d, plain):
    assert _qvx_probe.is_plain_scalar_attr_dict(d) is plain


def test_ebunch_data_dicts_plain():
    assert _qvx_probe.ebunch_data_dicts_plain(x for x in [(1, 2, {"w": [1]})]) is True  # not looked at
    assert _qvx_probe.ebunch_data_dicts_plain([(1, 2, {"w": [1]})]) is False
    assert _qvx_probe.ebunch_data_dicts_plain([(1, 2, {"w": 1}), (3, 4), (5, 6, 7)]) is True


def test_keydict_entry_mapping():
    d = {"a": 1}
    assert _qvx_probe.ensure_keydict_entry_mapping(d) is d
    proxy = types.MappingProxyType({"w": 2})
    got = _qvx_probe.ensure_keydict_entry_mapping(proxy)
    assert type(got) is dict and got == {"w": 2}
    with pytest.raises(TypeError) as info:
        _qvx_probe.ensure_keydict_entry_mapping([1])
    assert str(info.value) == "qvx: a multigraph keydict entry must be a mapping of edge attributes; got list"


def test_drain_propagates_iterator_errors():
    def gen():
        yield 1
        yield 2
        raise KeyError("stop")

    with pytest.raises(KeyError):
        _qvx_probe.drain(gen())
    assert _qvx_probe.drain(iter([3, 4])) == [3, 4]
    assert _qvx_probe.drain(()) == []


class IntSub(int):
    pass


class StrSub(str):
    pass


class HasIndex:
    def __index__(self):
        return 9


class HasFloat:
    def __float__(self):
        return 2.5


class Shown:
    def __str__(self):
        return "shown"


ROUNDTRIP = [
    (True, True),
    (False, False),
    (1.0, 1.0),
    (2**63 - 1, 2**63 - 1),
    (2**63, str(2**63)),
    (-(2**70), str(-(2**70))),
    ("é", "é"),
    ((1, 2), "(1, 2)"),
    ([1, 2], "[1, 2]"),
    (None, "None"),
    ({"a": (1,), "b": {"c": 2}}, {"a": "(1,)", "b": {"c": 2}}),
    (StrSub("s"), "s"),
    (IntSub(5), 5),
    (HasIndex(), 9),
    (HasFloat(), 2.5),
    (Shown(), "shown"),
    (2**64 + 0.0, float(2**64)),
]


@pytest.mark.parametrize("value,back", ROUNDTRIP, ids=[repr(r[0]) if " at 0x" not in repr(r[0]) else type(r[0]).__name__ for r in ROUNDTRIP])
def test_value_coercions(value, back):
    got = _qvx_probe.value_roundtrip(value)
    assert got == back and type(got) is type(back)


def test_nan_and_infinities_are_kept():
    assert math.isnan(_qvx_probe.value_roundtrip(float("nan")))
    assert _qvx_probe.value_roundtrip(float("-inf")) == float("-inf")


def test_bool_is_not_int():
    assert _qvx_probe.value_roundtrip(True) is True
    assert type(_qvx_probe.value_roundtrip(1)) is int


def test_numpy_bool_counts_as_bool():
    np = pytest.importorskip("numpy")
    assert _qvx_probe.value_roundtrip(np.bool_(True)) is True
    assert _qvx_probe.value_roundtrip(np.bool_(False)) is False


def test_string_failures():
    with pytest.raises(UnicodeEncodeError):
        _qvx_probe.value_roundtrip("a\ud800")

    class BadStr:
        def __str__(self):
            raise LookupError("no text")

    with pytest.raises(LookupError):
        _qvx_probe.value_roundtrip(BadStr())


def test_huge_integer_text_limit_is_the_interpreters():
    with pytest.raises(ValueError):
        _qvx_probe.value_roundtrip(10**5000)


def test_dict_keys_are_taken_lossily_and_collapse():
    assert _qvx_probe.dict_roundtrip({1: "x", "1": "y", False: 2, None: 3}) == {"1": "y", "False": 2, "None": 3}
    assert list(_qvx_probe.dict_roundtrip({"b": 1, "a": 2})) == ["b", "a"]
    assert _qvx_probe.dict_roundtrip({"a\ud800": 1}) == {"a\ufffd\ufffd\ufffd": 1}
    native, mirror = _qvx_probe.dict_with_mirror({1: "x", "1": "y"})
    assert native == {"1": "y"} and mirror == {1: "x", "1": "y"}
    assert _qvx_probe.dict_with_mirror({}) == ({}, {})


def _panic():
    try:
        _qvx_probe.fail("internal", "x")
    except BaseException as e:  # noqa: B036
        return type(e)


def test_dict_changed_during_conversion_raises_runtime_error():
    d = {}

    class Remover:
        def __str__(self):
            d.pop("b", None)
            return "r"

    d.update({"a": Remover(), "b": 1})
    with pytest.raises(RuntimeError) as info:
        _qvx_probe.dict_roundtrip(d)
    assert not isinstance(info.value, _panic())
    assert info.value.args == ("dictionary changed size during iteration",)


COO_ERRORS = [
    (([0, 1], [1], [1.0, 2.0], 3), ValueError, "matrix coordinate and value arrays must have equal length"),
    (([0], [5], [1.0], 3), ValueError, "matrix coordinate is outside graph node range"),
    (([-1], [0], [1.0], 3), OverflowError, None),
]


@pytest.mark.parametrize("args,exc,message", COO_ERRORS)
def test_weighted_coo_errors(args, exc, message):
    with pytest.raises(exc) as info:
        _qvx_probe.coo(*args, "weight")
    if message:
        assert str(info.value) == message


def test_weighted_coo_collects_or_declines():
    assert _qvx_probe.coo([0, 1, 1], [1, 2, 2], [1.5, 2, True], 3, "w") == [
        (0, 1, {"w": 1.5}),
        (1, 2, {"w": 2}),
        (1, 2, {"w": True}),
    ]
    assert _qvx_probe.coo([0], [1], [float("nan")], 3, "w") is None
    assert _qvx_probe.coo([0], [1], [2**64], 3, "w") is None
    assert _qvx_probe.coo((), (), (), 0, "w") == []

    def bad():
        raise KeyError("rows")
        yield  # noqa

    with pytest.raises(KeyError):
        _qvx_probe.coo(bad(), [1], [1.0], 3, "w")


def test_graph_objects_are_stored_by_type_name():
    class MyGraph:
        def __str__(self):
            return "not used"

    _qvx_probe.enable_graph_values()
    assert _qvx_probe.value_roundtrip(MyGraph()) == "<MyGraph>"
    assert _qvx_probe.value_roundtrip({"g": MyGraph()}) == {"g": "<MyGraph>"}


# Values a converter must not follow for ever: a dict that holds itself, two dicts that hold each
# other, and a chain far deeper than the recursion limit.
def self_holding():
    d = {}
    d["self"] = d
    return d


def mutual():
    a, b = {}, {}
    a["b"], b["a"] = b, a
    return a


def deep(levels=20000):
    d = {}
    for _ in range(levels):
        d = {"n": d}
    return d


HOSTILE = [(self_holding, ValueError), (mutual, ValueError), (deep, RecursionError)]
HOSTILE_IDS = ["self_holding", "mutual", "deep"]


@pytest.mark.parametrize("make, error", HOSTILE, ids=HOSTILE_IDS)
def test_values_that_nest_without_end_are_refused(make, error):
    with pytest.raises(error):
        _qvx_probe.value_roundtrip(make())
    with pytest.raises(error):
        _qvx_probe.dict_roundtrip({"x": make()})
    with pytest.raises(error):
        _qvx_probe.dict_with_mirror({"x": make()})
    # A list is stored as its text, which the interpreter's repr bounds itself.
    lst = []
    lst.append(lst)
    assert _qvx_probe.value_roundtrip({"l": lst}) == {"l": "[[...]]"}
    assert _qvx_probe.value_roundtrip(deep(200)) == deep(200)
    shared = {"k": 1}
    assert _qvx_probe.value_roundtrip({"a": shared, "b": shared}) == {"a": {"k": 1}, "b": {"k": 1}}


def graph_state(G):
    """Everything a failed call must leave as it was, read without comparing the hostile value."""
    return (
        list(G),
        [(n, sorted(d)) for n, d in G.nodes(data=True)],
        [(u, v, sorted(d)) for u, v, d in G.edges(data=True)],
        G.number_of_nodes(),
        G.number_of_edges(),
    )


@pytest.fixture
def small_graph():
    G = _qvx.Graph()
    G.add_edge(1, 2, w=1)
    G.add_node(3, c=1)
    return G


INSERTS = {
    "add_edge_existing": lambda G, v: G.add_edge(1, 2, x=v),
    "add_edge_new": lambda G, v: G.add_edge(5, 6, x=v),
    "add_node_existing": lambda G, v: G.add_node(1, x=v),
    "add_node_new": lambda G, v: G.add_node(7, x=v),
    "add_edges_from": lambda G, v: G.add_edges_from([(5, 6, {"x": v})]),
    "add_edges_from_common": lambda G, v: G.add_edges_from([(5, 6)], x=v),
    "add_nodes_from": lambda G, v: G.add_nodes_from([(7, {"x": v})]),
    "add_weighted_edges_from": lambda G, v: G.add_weighted_edges_from([(5, 6, v)]),
    "update": lambda G, v: G.update(edges=[(5, 6, {"x": v})], nodes=[7]),
    "constructor": lambda G, v: type(G)([(5, 6, {"x": v})]),
}


@pytest.mark.parametrize("make, error", HOSTILE, ids=HOSTILE_IDS)
@pytest.mark.parametrize("insert", list(INSERTS.values()), ids=list(INSERTS))
def test_graph_refuses_such_values_unchanged(small_graph, insert, make, error):
    before = graph_state(small_graph)
    with pytest.raises(error):
        insert(small_graph, make())
    assert graph_state(small_graph) == before
    # Nothing of the refused call is left behind: equal objects given now are the nodes' objects.
    small_graph.add_edge(5.0, 6.0, x=1)
    small_graph.add_node(7.0)
    added = list(small_graph)[-3:]
    assert added == [5, 6, 7] and all(type(n) is float for n in added)
    assert small_graph[5][6] == {"x": 1}


def pickle_round(G, make, holder):
    import pickle

    return pickle.loads(pickle.dumps(G))


def deep_copy(G, make, holder):
    import copy

    return copy.deepcopy(G)


def live_dict(G, holder):
    return G[1][2] if holder == "edge" else G.nodes[1]


def equal_to_a_twin(G, make, holder):
    H = _qvx.Graph()
    H.add_edge(1, 2, w=1)
    H.add_node(3, c=1)
    live_dict(H, holder)["x"] = make()
    return G == H


READS = {
    "copy": lambda G, make, holder: G.copy(),
    "pickle": pickle_round,
    "deepcopy": deep_copy,
    "subgraph": lambda G, make, holder: G.subgraph([1, 2]),
    "edge_subgraph": lambda G, make, holder: G.edge_subgraph([(1, 2)]),
    "sync": lambda G, make, holder: G._qvx_sync_attrs_to_inner(),
    "equal": equal_to_a_twin,
}


@pytest.mark.parametrize("make", [h[0] for h in HOSTILE], ids=HOSTILE_IDS)
@pytest.mark.parametrize("read", list(READS.values()), ids=list(READS))
@pytest.mark.parametrize("holder", ["edge", "node"])
def test_such_values_written_into_live_dicts_fail_cleanly(small_graph, read, holder, make):
    G = small_graph
    live = live_dict(G, holder)
    live["x"] = make()
    before = graph_state(G)
    with pytest.raises((ValueError, RecursionError)):
        read(G, make, holder)
    assert graph_state(G) == before
    del live["x"]
    read(G, make, holder)  # the graph is whole again once the value is gone
