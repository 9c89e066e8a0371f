"""Edge attribute dicts bound to a graph's watch, the watch's drain, and attribute-dict deep copies."""

import copy
import enum
import os
import subprocess
import sys
import textwrap

import pytest

import quorvex._qvx as q

_qvx_probe = pytest.importorskip("_qvx_probe")


def test_without_a_registered_class_dicts_are_plain():
    code = """
        import _qvx_probe as p
        d = p.edge_dict(0)
        print(type(d).__name__, hasattr(d, "_qvx_watch"), p.watch_of(0), p.drain_watch(0))
        native, mirror = p.edge_dict(0, {"w": 1}, "mirror")
        print(type(mirror).__name__, p.watch_of(0))
    """
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                       capture_output=True, text=True)
    assert r.stdout.splitlines() == ["dict False None (set(), 0)", "dict None"], r.stderr


class EdgeDict(dict):
    """Reports writes to its watch, as the package's own edge dict class does."""

    def __init__(self, *a, **k):
        super().__init__(*a, **k)
        self["from_init"] = True

    def __setitem__(self, key, value):
        super().__setitem__(key, value)
        self._qvx_watch.note(self)


@pytest.fixture(scope="module")
def registered():
    _qvx_probe.set_edge_class(EdgeDict)
    return EdgeDict


def test_watched_dicts(registered):
    d = _qvx_probe.edge_dict(1)
    assert type(d) is EdgeDict and d == {}  # __init__ never runs
    w = d._qvx_watch
    # The probe carries its own copy of the class; the module exports the same class table entry.
    assert type(w).__qualname__ == q.EdgeAttrWatch.__qualname__ == "EdgeAttrWatch"
    assert type(w).__module__ == q.EdgeAttrWatch.__module__ == "quorvex"
    assert _qvx_probe.watch_of(1) is w and _qvx_probe.edge_dict(1)._qvx_watch is w
    other = _qvx_probe.edge_dict(0)._qvx_watch
    assert other is not w

    filled = _qvx_probe.edge_dict(1, {"weight": 2.5, "tag": (1, 2)})
    assert filled == {"weight": 2.5, "tag": "(1, 2)"}
    from_dict = _qvx_probe.edge_dict(1, {"k": [1]}, "from_dict")
    assert type(from_dict) is EdgeDict and from_dict == {"k": [1]}
    # Filling noted nothing.
    assert _qvx_probe.drain_watch(1) == (set(), 0)

    filled["weight"] = 3.0
    filled["weight"] = 4.0
    d["x"] = 1
    noted, count = _qvx_probe.drain_watch(1)
    assert noted == {id(filled), id(d)} and count == 3
    assert _qvx_probe.drain_watch(1) == (set(), 3)


def test_note_accepts_any_object_once(registered):
    w = _qvx_probe.edge_dict(1)._qvx_watch
    _qvx_probe.drain_watch(1)
    five = 5
    assert w.note(five) is None
    w.note(dict=five)
    noted, _ = _qvx_probe.drain_watch(1)
    assert noted == {id(five)}
    with pytest.raises(TypeError):
        w.note()
    with pytest.raises(TypeError):
        q.EdgeAttrWatch()


def test_mirror_and_interned_names(registered):
    native, mirror = _qvx_probe.edge_dict(1, {}, "mirror")
    assert native == {} and mirror is None
    key = (1,)
    native, mirror = _qvx_probe.edge_dict(1, {key: "v", "w": 1}, "mirror")
    assert native == {"(1,)": "v", "w": 1}
    assert type(mirror) is EdgeDict and list(mirror.items()) == [(key, "v"), ("w", 1)]

    many = [{f"name{i}": i for i in range(65)}, {f"name{i}": i for i in range(65)}]
    a, b = _qvx_probe.edge_dict(1, many, "interned")
    ka, kb = list(a), list(b)
    assert ka[0] is kb[0] and ka[63] is kb[63]
    assert ka[64] == kb[64] and ka[64] is not kb[64]


class Color(enum.IntEnum):
    RED = 1


def _recording_copy():
    calls = []

    def fake(d, *memo):
        calls.append(len(memo))
        return copy.deepcopy(d, *memo)

    return fake, calls


def test_deepcopy_shortcut_and_full_copies():
    fake, calls = _recording_copy()
    scalars = {"a": 1, "b": 2.5, "c": "x", "d": True, "e": None}
    out = _qvx_probe.deepcopy("plain", fake, scalars)
    assert out == scalars and out is not scalars and calls == []

    nested = {"a": [1]}
    out = _qvx_probe.deepcopy("plain", fake, nested)
    assert out == nested and out["a"] is not nested["a"] and calls == [0]

    enum_valued = {"c": Color.RED}
    calls.clear()
    _qvx_probe.deepcopy("plain", fake, enum_valued)
    assert calls == []  # an int instance is a scalar here
    memo = {}
    _qvx_probe.deepcopy("exact", fake, enum_valued, memo)
    assert calls == [1]  # but not for the exact test, which passes the shared memo

    native, copied = _qvx_probe.deepcopy("to_map", fake, {"w": [1, 2]})
    assert native == {"w": "[1, 2]"} and copied == {"w": [1, 2]}
    assert _qvx_probe.deepcopy("to_map", fake, {}) == ({}, {})

    with pytest.raises(TypeError, match=r"^'list' object cannot be converted to 'PyDict'$"):
        _qvx_probe.deepcopy("plain", lambda d: [1], {"a": [1]})
