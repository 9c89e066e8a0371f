"""The binding layer, driven through the test-only probe module."""

import logging
import sys
import threading
import time

import pytest

import quorvex._qvx  # noqa: F401  (imports the stand-in exception classes)
import rodozezu.exception as rexc
import rodozezu.algorithms.tree.coding as coding

_qvx_probe = pytest.importorskip("_qvx_probe")


def _reference_bind(a, b, c=None, *, k, m=None):
    return (a, b, c, k, m)


_reference_bind.__qualname__ = "bind"


def _error_of(f, args, kwargs):
    try:
        f(*args, **kwargs)
    except TypeError as e:
        return str(e)
    return None


# Each call is checked against the interpreter's own wording for a function of the same signature.
BIND_CASES = [
    ((), {}),
    ((1,), {"k": 0}),
    ((), {"k": 0}),
    ((1, 2, 3, 4), {}),
    ((1, 2, 3, 4), {"k": 0}),
    ((1, 2, 3, 4, 5), {"k": 0, "m": 1}),
    ((1,), {}),
    ((1, 2), {"z": 1}),
    ((1, 2, 3, 4), {"z": 1}),
    ((1, 2), {"a": 1, "k": 0}),
    ((1, 2), {"k": 0, "c": 1, "b": 3}),
    ((1, 2), {}),
    ((), {"b": 2, "c": 3}),
]


@pytest.mark.parametrize("args,kwargs", BIND_CASES)
def test_argument_errors_match_the_interpreter(args, kwargs):
    expected = _error_of(_reference_bind, args, kwargs)
    assert expected is not None
    assert _error_of(_qvx_probe.bind, args, kwargs) == expected


def test_binding_fills_by_position_and_keyword():
    E = Ellipsis
    assert _qvx_probe.bind(1, 2, k=3) == (1, 2, E, 3, E)
    assert _qvx_probe.bind(b=2, a=1, m=5, k=4, c=3) == (1, 2, 3, 4, 5)
    assert _qvx_probe.bind(1, 2, None, k=None) == (1, 2, None, None, E)


def test_var_keywords_collect_unknown_names():
    assert _qvx_probe.bind_kw() == (Ellipsis, None)
    assert _qvx_probe.bind_kw(1, color="red", x_=2) == (1, {"color": "red", "x_": 2})
    assert _qvx_probe.bind_kw(x=3, w=1.5) == (3, {"w": 1.5})
    with pytest.raises(TypeError, match=r"^Probe.bind_kw\(\) got multiple values for argument 'x'$"):
        _qvx_probe.bind_kw(1, x=2)


def test_no_argument_function_refuses_arguments():
    assert _qvx_probe.noargs() is None
    with pytest.raises(TypeError, match=r"noargs\(\) takes no arguments \(1 given\)"):
        _qvx_probe.noargs(1)


class Index:
    def __index__(self):
        return 7


TYPED_ERRORS = [
    ((1, True, 1.0, 1, 1), "argument 's': 'int' object cannot be converted to 'PyString'"),
    (("s", 1, 1.0, 1, 1), "argument 'flag': 'int' object cannot be converted to 'PyBool'"),
    (("s", None, 1.0, 1, 1), "argument 'flag': 'NoneType' object cannot be converted to 'PyBool'"),
    (("s", True, "x", 1, 1), "argument 'x': must be real number, not str"),
    (("s", True, 1.0, 1.5, 1), "argument 'n': 'float' object cannot be interpreted as an integer"),
    (("s", True, 1.0, 1, "3"), "argument 'i': 'str' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("args,message", TYPED_ERRORS)
def test_typed_readers_name_the_argument(args, message):
    with pytest.raises(TypeError) as info:
        _qvx_probe.typed(*args)
    assert str(info.value) == message
    if "cannot be converted" not in message:
        # The interpreter's own error is kept as the cause.
        assert isinstance(info.value.__cause__, TypeError)


def test_typed_readers_convert():
    class Sub(str):
        pass

    assert _qvx_probe.typed(Sub("é"), False, 2, Index(), -5) == ("é", False, 2.0, 7, -5)
    assert _qvx_probe.typed("", True, Index(), 2**64 - 1, -(2**63)) == ("", True, 7.0, 2**64 - 1, -(2**63))


def test_overflow_passes_unchanged():
    with pytest.raises(OverflowError):
        _qvx_probe.typed("s", True, 1.0, -1, 1)
    with pytest.raises(OverflowError):
        _qvx_probe.typed("s", True, 1.0, 1, 2**63)


FAILURES = [
    ("value", ValueError),
    ("type", TypeError),
    ("key", KeyError),
    ("index", IndexError),
    ("overflow", OverflowError),
    ("zero_division", ZeroDivisionError),
    ("not_implemented", NotImplementedError),
    ("runtime", RuntimeError),
    ("os", OSError),
    ("memory", MemoryError),
    ("no_path", rexc.RodozezUNoPath),
    ("not_a_tree", coding.NotATree),
    ("node_not_found", rexc.NodeNotFound),
    ("already_set", LookupError),
]


@pytest.mark.parametrize("kind,cls", FAILURES)
def test_error_ladder(kind, cls):
    with pytest.raises(cls) as info:
        _qvx_probe.fail(kind, "the message")
    assert type(info.value) is cls
    assert info.value.args == ("the message",)


def _panic_type():
    try:
        _qvx_probe.fail("internal", "x")
    except BaseException as e:  # noqa: B036
        return type(e)


def test_internal_failures_become_panic_exception():
    panic = _panic_type()
    assert panic.__name__ == "PanicException"
    assert issubclass(panic, BaseException) and not issubclass(panic, Exception)
    for kind, message in [("internal", "broken invariant"), ("std", "logic"), ("unknown", "")]:
        with pytest.raises(panic) as info:
            _qvx_probe.fail(kind, message)
        assert len(info.value.args) == 1
        if message:
            assert info.value.args[0] == message
        else:
            assert info.value.args[0]  # a fixed generic text
    with pytest.raises(MemoryError):
        _qvx_probe.fail("bad_alloc", "")


def test_callback_errors_pass_and_panics_resume(capfd):
    def boom():
        raise KeyError("k")

    with pytest.raises(KeyError):
        _qvx_probe.call(boom)
    panic = _panic_type()

    def inner_panic():
        _qvx_probe.fail("internal", "deep")

    with pytest.raises(panic) as info:
        _qvx_probe.call(inner_panic)
    assert info.value.args == ("deep",)
    assert "Python stack trace below" in capfd.readouterr().err


def test_borrow_flags():
    seen = []

    def record(f):
        def run():
            try:
                f(lambda: None)
                seen.append("ok")
            except RuntimeError as e:
                seen.append(str(e))

        return run

    _qvx_probe.with_shared(record(_qvx_probe.with_shared))
    _qvx_probe.with_shared(record(_qvx_probe.with_exclusive))
    _qvx_probe.with_exclusive(record(_qvx_probe.with_shared))
    _qvx_probe.with_exclusive(record(_qvx_probe.with_exclusive))
    assert seen == ["ok", "Already borrowed", "Already mutably borrowed", "Already borrowed"]
    # Released after an error too.
    with pytest.raises(ZeroDivisionError):
        _qvx_probe.with_exclusive(lambda: 1 / 0)
    assert _qvx_probe.with_exclusive(lambda: 5) == 5


def test_once_cell_initialises_once_across_threads():
    started = threading.Event()
    results = []

    def slow_init():
        started.set()
        time.sleep(0.2)  # lets the other thread in while the cell is being filled
        return ["value"]

    def second():
        started.wait()
        results.append(_qvx_probe.once(lambda: ["other"]))

    t = threading.Thread(target=second)
    t.start()
    first = _qvx_probe.once(slow_init)
    t.join()
    assert _qvx_probe.once_inits() == 1
    assert results[0] is first


def test_lock_is_released_around_native_work():
    # Two threads running the same work finish well before twice the time of one when the lock is free.
    # A machine busy with other work can stretch one attempt: the best of a few attempts counts (a held
    # lock makes every attempt take twice the time).
    n = 30_000_000

    def attempt():
        t0 = time.perf_counter()
        expected = _qvx_probe.spin_without_gil(n)
        single = time.perf_counter() - t0
        out = []
        threads = [threading.Thread(target=lambda: out.append(_qvx_probe.spin_without_gil(n))) for _ in range(2)]
        t0 = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        both = time.perf_counter() - t0
        assert out == [expected, expected]
        return both / (1.7 * single + 0.05)

    ratios = []
    for _ in range(5):
        ratios.append(attempt())
        if ratios[-1] < 1.0:
            break
    assert min(ratios) < 1.0, ratios


def test_log_bridge_forwards_records(caplog):
    _qvx_probe.install_bridge()
    with pytest.raises(BaseException) as info:
        _qvx_probe.install_bridge()
    assert type(info.value).__name__ == "PanicException"
    logger = logging.getLogger("_qvx.algorithms")
    logger.setLevel(logging.WARNING)
    assert _qvx_probe.log(4, "_qvx::algorithms", "hidden") is False
    with caplog.at_level(logging.DEBUG, logger="_qvx.algorithms"):
        assert _qvx_probe.log(4, "_qvx::algorithms", "add_node: 5 %s") is True
    rec = [r for r in caplog.records if r.name == "_qvx.algorithms"]
    assert [(r.levelno, r.getMessage()) for r in rec] == [(logging.DEBUG, "add_node: 5 %s")]
    logger.setLevel(logging.NOTSET)


def test_type_specifications():
    graph = _qvx_probe.type_of("Graph")
    assert graph.__module__ == "quorvex" and graph.__name__ == "Graph"
    assert graph.__text_signature__ == "(incoming_graph_data=None, **attr)"
    assert _qvx_probe.type_of("Graph") is graph

    class Sub(graph):
        pass

    import weakref

    s = Sub()
    s.note = 1
    assert weakref.ref(s)() is s

    node_view = _qvx_probe.type_of("NodeView")
    with pytest.raises(TypeError):
        type("X", (node_view,), {})
    iterator = _qvx_probe.type_of("NodeIterator")
    # Unqualified: shown by its bare class name.
    assert repr(iterator) == "<class 'NodeIterator'>" and iterator.__doc__ == ""
    atlas = _qvx_probe.type_of("AtlasView")
    assert atlas.__text_signature__ == "(graph, node, pred=False)"
    match atlas():
        case {}:
            mapping = True
        case _:
            mapping = False
    assert mapping
    edge_view = _qvx_probe.type_of("EdgeView")
    assert edge_view.__doc__ == "A view of the graph's edges. Supports ``len``, ``in``, iteration, and ``[]``."


def test_collector_traversal_marker_nests_and_restores():
    # (outside, inside, nested, back from nested, after, the body's result)
    assert _qvx_probe.traversal_marks() == (False, True, True, True, False, 7)


@pytest.mark.parametrize("marked, held", [(False, 0), (True, 1)])
def test_deferred_releases_wait_outside_a_traversal(marked, held):
    class Tracked:
        pass

    o = Tracked()
    base = sys.getrefcount(o)
    # A release queued from elsewhere runs at the next boundary entry, but never inside a traversal,
    # where it could run a finalizer.
    assert _qvx_probe.release_in_traversal(o, marked) == held
    _qvx_probe.noargs()  # an ordinary boundary entry applies what is queued
    assert sys.getrefcount(o) == base


def test_no_log_call_inside_a_traversal(caplog):
    try:
        _qvx_probe.install_bridge()
    except BaseException:  # noqa: B036  (already installed by an earlier test)
        pass
    with caplog.at_level(logging.DEBUG, logger="_qvx.algorithms"):
        assert _qvx_probe.log_in_traversal("_qvx::algorithms", "inside") is False
        assert _qvx_probe.log(2, "_qvx::algorithms", "outside") is True
    assert [r.getMessage() for r in caplog.records if r.name == "_qvx.algorithms"] == ["outside"]


def test_failure_inside_a_traversal_ends_the_process():
    import subprocess

    code = "import _qvx_probe; _qvx_probe.traverse_failure(); print('survived')"
    env = dict(__import__("os").environ, PYTHONPATH=":".join(sys.path))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    assert out.returncode != 0 and "survived" not in out.stdout
    assert "uncaught panic inside __traverse__ handler" in out.stderr
