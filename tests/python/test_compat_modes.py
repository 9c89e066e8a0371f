import threading

import pytest

from quorvex import _qvx

MODE_FUNCS = [
    ("get_compatibility_mode", "get_compatibility_mode()\n--\n\n"),
    ("set_compatibility_mode", "set_compatibility_mode(mode)\n--\n\n"),
    ("get_thread_compatibility_mode", "get_thread_compatibility_mode()\n--\n\n"),
    ("set_thread_compatibility_mode", "set_thread_compatibility_mode(mode)\n--\n\n"),
    ("decision_records", "decision_records(g)\n--\n\n"),
    ("drain_decision_records", "drain_decision_records(g)\n--\n\n"),
]


@pytest.fixture(autouse=True)
def reset_modes():
    yield
    _qvx.set_compatibility_mode("strict")
    _qvx.set_thread_compatibility_mode(None)


def in_thread(fn):
    out = {}

    def run():
        try:
            out["value"] = fn()
        except BaseException as e:  # reported in the calling thread
            out["error"] = e

    t = threading.Thread(target=run)
    t.start()
    t.join()
    if "error" in out:
        raise out["error"]
    return out["value"]


@pytest.mark.parametrize("name,doc", MODE_FUNCS)
def test_registered_with_signature_docstrings(name, doc):
    f = getattr(_qvx, name)
    assert f.__doc__ is None  # text signature only
    assert f.__text_signature__ == doc.split("\n")[0][len(name):]
    assert f.__self__ is _qvx
    assert f.__module__ == _qvx.__name__
    assert name in _qvx.__all__


def test_registration_order():
    names = [
        "set_compatibility_mode",
        "get_compatibility_mode",
        "set_thread_compatibility_mode",
        "get_thread_compatibility_mode",
        "decision_records",
        "drain_decision_records",
    ]
    pos = [_qvx.__all__.index(n) for n in names]
    assert pos == list(range(pos[0], pos[0] + 6))


def test_fresh_state():
    assert _qvx.get_compatibility_mode() == "strict"
    assert _qvx.get_thread_compatibility_mode() is None


def test_thread_override_is_private_to_its_thread():
    _qvx.set_thread_compatibility_mode("hardened")
    assert _qvx.get_thread_compatibility_mode() == "hardened"
    assert _qvx.get_compatibility_mode() == "hardened"
    assert in_thread(_qvx.get_thread_compatibility_mode) is None
    assert in_thread(_qvx.get_compatibility_mode) == "strict"
    _qvx.set_thread_compatibility_mode(None)
    assert _qvx.get_thread_compatibility_mode() is None
    assert _qvx.get_compatibility_mode() == "strict"


def test_process_mode_seen_by_threads_without_override():
    in_thread(lambda: _qvx.set_compatibility_mode("hardened"))
    assert _qvx.get_compatibility_mode() == "hardened"
    assert _qvx.get_thread_compatibility_mode() is None

    def with_strict_override():
        _qvx.set_thread_compatibility_mode("strict")
        return _qvx.get_compatibility_mode()

    assert in_thread(with_strict_override) == "strict"
    assert _qvx.get_compatibility_mode() == "hardened"


@pytest.mark.parametrize("text", ["Hardened", "STRICT", " strict", "strict ", ""])
@pytest.mark.parametrize("setter", ["set_compatibility_mode", "set_thread_compatibility_mode"])
def test_invalid_mode_text(setter, text):
    with pytest.raises(ValueError) as e:
        getattr(_qvx, setter)(text)
    assert str(e.value) == f"invalid compatibility mode `{text}`, expected 'strict' or 'hardened'"
    assert _qvx.get_compatibility_mode() == "strict"
    assert _qvx.get_thread_compatibility_mode() is None


def test_argument_errors():
    with pytest.raises(TypeError) as e:
        _qvx.set_compatibility_mode(None)
    assert str(e.value) == "argument 'mode': 'NoneType' object cannot be converted to 'PyString'"
    with pytest.raises(TypeError) as e:
        _qvx.set_thread_compatibility_mode(1)
    assert str(e.value) == "argument 'mode': 'int' object cannot be converted to 'PyString'"
    with pytest.raises(TypeError):
        _qvx.get_compatibility_mode("strict")
    with pytest.raises(TypeError):
        _qvx.get_thread_compatibility_mode(None)
    with pytest.raises(TypeError):
        _qvx.set_compatibility_mode()
    with pytest.raises(TypeError):
        _qvx.set_compatibility_mode(mode="strict", other=1)
    _qvx.set_compatibility_mode(mode="hardened")
    assert _qvx.get_compatibility_mode() == "hardened"


class WithList:
    def __init__(self):
        self.decision_records = [{"operation": "x"}]
        self.drain_decision_records = self.decision_records


class WithMethods:
    def __init__(self):
        self.calls = []

    def decision_records(self):
        self.calls.append("records")
        return ["from method"]

    def drain_decision_records(self):
        self.calls.append("drain")
        return ["drained"]


class Raising:
    @property
    def decision_records(self):
        raise RuntimeError("lookup fails")

    def drain_decision_records(self):
        raise KeyError("call fails")


def test_decision_records_fallback_for_other_objects():
    assert _qvx.decision_records(5) == []
    assert _qvx.drain_decision_records(object()) == []
    w = WithList()
    assert _qvx.decision_records(w) is w.decision_records
    assert _qvx.drain_decision_records(g=w) is w.decision_records
    m = WithMethods()
    assert _qvx.decision_records(m) == ["from method"]
    assert _qvx.drain_decision_records(m) == ["drained"]
    assert m.calls == ["records", "drain"]
    r = Raising()
    assert _qvx.decision_records(r) == []  # a failing lookup is discarded
    with pytest.raises(KeyError):
        _qvx.drain_decision_records(r)  # the call's own error propagates
    with pytest.raises(TypeError):
        _qvx.decision_records()
