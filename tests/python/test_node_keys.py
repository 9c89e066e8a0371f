"""Canonical node keys and edge key texts: which Python objects name one node or one parallel edge."""

import collections
import decimal
import enum
import fractions
import math

import pytest

from quorvex import _qvx

from thread_helpers import run_on_small_stack

_qvx_probe = pytest.importorskip("_qvx_probe")
node_key = _qvx_probe.node_key
edge_key = _qvx_probe.edge_key

P = collections.namedtuple("P", "x y")
D70 = str(2**70)
D63 = str(2**63)


class Color(enum.IntEnum):
    RED = 1


class Idx:
    def __index__(self):
        return 7


class S(str):
    pass


class I(int):
    pass


class F(float):
    def __repr__(self):
        return "F!"


KEYS = [
    (1, "1", "int:1"),
    (True, "1", "int:1"),
    (False, "0", "int:0"),
    (-1, "-1", "int:-1"),
    (1.0, "1", "int:1"),
    (-0.0, "0", "int:0"),
    (1.5, "1.5", "float:1.5"),
    (float("nan"), "nan", "float:NaN"),
    (float("inf"), "inf", "float:inf"),
    (float("-inf"), "-inf", "float:-inf"),
    (0.1, "0.1", "float:0.1"),
    (1e-05, "1e-05", "float:1e-5"),
    (1e16, "1" + "0" * 16, "int:1" + "0" * 16),
    (2**63, D63, "int:" + D63),
    (-(2**63), "-" + D63, "int:-" + D63),
    (2**70, D70, "int:" + D70),
    (float(2**70), D70, "int:" + D70),
    ("a", "str:1:a", "str:a"),
    ("", "str:0:", "str:"),
    ("é", "str:2:é", "str:é"),
    ("1", "str:1:1", "str:1"),
    ((1, 2), "(1, 2)", "tuple:(1, 2)"),
    ((1,), "(1,)", "tuple:(1,)"),
    ((True, 2), "(1, 2)", "tuple:(1, 2)"),
    ((1.0, 2), "(1.0, 2)", "tuple:(1.0, 2)"),
    (((1, True), 2), "((1, 1), 2)", "tuple:((1, 1), 2)"),
    (("a", True), "('a', 1)", "tuple:('a', 1)"),
    ((), "()", "tuple:()"),
    ((2**70, 1), f"({D70}, 1)", f"tuple:({D70}, 1)"),
    (frozenset({1, 2}), "frozenset({1, 2})", "frozenset:frozenset({1, 2})"),
    (None, "None", "NoneType:None"),
    (Idx(), "7", "int:7"),
    (S("ab"), "str:2:ab", "str:ab"),
    (I(5), "5", "int:5"),
    (Color.RED, "1", "int:1"),
    (F(2.5), "2.5", "float:2.5"),
    (F(3.0), "3", "int:3"),
    (P(1, 2), "(1, 2)", "P:P(x=1, y=2)"),
    (P(True, 2), "(1, 2)", "P:(1, 2)"),
    (P(1.0, 2), "P(x=1.0, y=2)", "P:P(x=1.0, y=2)"),
    (decimal.Decimal("1.5"), "1.5", "float:1.5"),
    (decimal.Decimal("2"), "2", "int:2"),
    (fractions.Fraction(1, 2), "0.5", "float:0.5"),
    (fractions.Fraction(1, 3), "Fraction(1, 3)", "Fraction:Fraction(1, 3)"),
]


@pytest.mark.parametrize("value,node,edge", KEYS, ids=[repr(k[0]) if " at 0x" not in repr(k[0]) else type(k[0]).__name__ for k in KEYS])
def test_keys(value, node, edge):
    assert node_key(value) == node
    assert edge_key(value) == edge
    assert _qvx_probe.node_key_inline(value)[0] == node


def test_every_nan_is_one_node():
    a = float("nan")
    b = -math.copysign(float("nan"), 1.0)
    assert node_key(a) == node_key(b) == "nan"
    assert edge_key(b) == "float:NaN"


def test_large_integers_and_floats():
    assert node_key(2**63) == node_key(float(2**63))
    assert node_key(2**64 + 1) != node_key(float(2**64 + 1))
    assert node_key(float(2**64 + 1)) == str(2**64)


def test_float_subclass_with_bad_int():
    class Bad(float):
        def __int__(self):
            return "nope"

    with pytest.raises(TypeError):
        node_key(Bad(2.0**64))
    assert node_key(Bad(2.0)) == "2"  # small values never call __int__


def test_failing_index_is_never_seen():
    class Odd:
        def __index__(self):
            raise RuntimeError("hidden")

        def __float__(self):
            return 2.0

        def __eq__(self, other):
            return other == 2.0

        __hash__ = object.__hash__

    assert node_key(Odd()) == "2"


def test_inline_buffer_limits():
    fits = "x" * 120
    spills = "x" * 121
    assert _qvx_probe.node_key_inline(fits) == (node_key(fits), True)
    assert _qvx_probe.node_key_inline(spills) == (node_key(spills), False)
    assert _qvx_probe.node_key_inline(-(2**63)) == ("-" + D63, True)


def test_lone_surrogate():
    s = "a\ud800"
    with pytest.raises(UnicodeEncodeError):
        node_key(s)
    assert edge_key(s) == "str:" + repr(s)


def test_frozenset_order_matters():
    a = frozenset([1, 9])
    b = frozenset([9, 1])
    # Equal sets whose reprs list elements differently are different nodes.
    if repr(a) != repr(b):
        assert node_key(a) != node_key(b)
    else:
        assert node_key(a) == node_key(b)


def test_ensure_hashable_uses_the_interpreters_wording():
    for bad in ([1], {}, {1}):
        with pytest.raises(TypeError) as ours:
            _qvx_probe.ensure_hashable(bad)
        with pytest.raises(TypeError) as theirs:
            {}[bad]
        assert str(ours.value) == str(theirs.value)

    class Loud(int):
        def __hash__(self):
            raise AssertionError("hashed")

    with pytest.raises(AssertionError):
        _qvx_probe.ensure_hashable(Loud(3))
    # Exact scalars are never hashed.
    for ok in (1, 1.5, "s", True):
        assert _qvx_probe.ensure_hashable(ok) is None


def test_small_probes():
    assert _qvx_probe.is_plain_node_key((1, "a", 2.0))
    assert _qvx_probe.is_plain_node_key(())
    assert not _qvx_probe.is_plain_node_key(((1,),))
    assert not _qvx_probe.is_plain_node_key(None)
    x = [1]
    assert not _qvx_probe.values_differ(x, x)
    assert _qvx_probe.values_differ(1, 1.0)
    assert not _qvx_probe.values_differ((1, 2), (1, 2))


def test_row_orders():
    assert _qvx_probe.row_orders([(1, ["a", 2.0]), ("b", ())]) == [("1", ["str:1:a", "2"]), ("str:1:b", [])]
    with pytest.raises(TypeError, match=r"^'list' object cannot be converted to 'PyTuple'$"):
        _qvx_probe.row_orders([[1, []]])
    with pytest.raises(ValueError, match=r"^expected tuple of length 2, but got tuple of length 3$"):
        _qvx_probe.row_orders([(1, [], 3)])
    # Unhashable neighbours get their text form.
    assert _qvx_probe.row_orders([(1, [[5]])]) == [("1", ["[5]"])]


@pytest.mark.parametrize(
    "x,text",
    [(0.0001, "0.0001"), (1.25e-7, "1.25e-7"), (-1e-5, "-1e-5"), (5e-324, "5e-324"), (-2.25, "-2.25"),
     (123.456, "123.456"), (1234567890123.5, "1234567890123.5"), (0.5, "0.5")],
)
def test_edge_key_float_layout(x, text):
    assert edge_key(x) == "float:" + text


def nested_tuple(levels):
    t = (True,)
    for _ in range(levels):
        t = (t,)
    return t


@pytest.mark.parametrize(
    "convert",
    [
        node_key,
        edge_key,
        lambda t: _qvx_probe.node_key((1, t)),
        lambda t: _qvx.Graph()[t],
        lambda t: _qvx.Graph().neighbors(t),
    ],
    ids=["node_key", "edge_key", "inside_a_tuple", "graph_item", "neighbors"],
)
def test_deeply_nested_tuple_keys_are_a_recursion_error(convert):
    deep = nested_tuple(100_000)
    outcome = []

    def run():
        try:
            convert(deep)
        except RecursionError:
            outcome.append("RecursionError")

    # On a small stack an unbounded walk over the nesting would end the process.
    run_on_small_stack(run, 2 << 20)
    assert outcome == ["RecursionError"]
    assert node_key(nested_tuple(3)) == "((((1,),),),)"
