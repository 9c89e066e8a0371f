"""Attribute input: the shape tests that gate the native batch paths, and small collectors."""

import types

import pytest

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
