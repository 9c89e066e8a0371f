"""Graph-free result converters: path extension, key lists, state tuples and the `arm` argument."""

import sys
import unicodedata

import pytest

_qvx_probe = pytest.importorskip("_qvx_probe")

U64_MAX = 2**64 - 1


def test_concat_path_builds_a_new_list_per_node():
    scratch = [None]
    paths = {"s": ["s"]}
    # As a path builder does: each settled node gets its predecessor's path plus itself.
    for node, pred in [("a", "s"), ("b", "a"), ("c", "a")]:
        paths[node] = _qvx_probe.concat_path(scratch, paths[pred], node)
    assert paths == {"s": ["s"], "a": ["s", "a"], "b": ["s", "a", "b"], "c": ["s", "a", "c"]}
    assert paths["b"] is not paths["c"] and type(paths["b"]) is list
    assert scratch == ["c"]


def test_concat_path_releases_the_replaced_scratch_item():
    node, other = object(), object()
    scratch = [None]
    base = sys.getrefcount(node)
    _qvx_probe.concat_path(scratch, [], node)
    assert sys.getrefcount(node) == base + 1  # held by the scratch list only
    _qvx_probe.concat_path(scratch, [], other)
    assert sys.getrefcount(node) == base and scratch[0] is other


class OddList(list):
    def __add__(self, other):
        return tuple(self) + tuple(other)


@pytest.mark.parametrize("scratch, prefix, error, message", [
    ([None], OddList([1]), TypeError, "'tuple' object cannot be converted to 'PyList'"),
    ([None], 5, TypeError, "'int' object can't be concatenated"),
    ([], [1], IndexError, "list assignment index out of range"),
])
def test_concat_path_failures(scratch, prefix, error, message):
    with pytest.raises(error, match=message):
        _qvx_probe.concat_path(scratch, prefix, "n")


@pytest.mark.parametrize("records", [False, True])
@pytest.mark.parametrize("keys", [[], [0, 1, 2], [7, 0, U64_MAX, 2**63]])
def test_batch_edge_keys_to_list(keys, records):
    out = _qvx_probe.edge_keys_list(keys, records)
    assert type(out) is list and out == keys and all(type(k) is int for k in out)


@pytest.mark.parametrize("words", [[], [5], [0, U64_MAX, 2**32, 1] * 157])
def test_u64_vec_to_tuple(words):
    out = _qvx_probe.u64_tuple(words)
    assert type(out) is tuple and out == tuple(words)


@pytest.mark.parametrize("text, arm", [("auto", 0), ("persource", 1), ("chunked", 2)])
def test_parse_parallel_mode(text, arm):
    assert _qvx_probe.parse_arm(text) == arm


@pytest.mark.parametrize("text, shown", [
    ("fast", '"fast"'),
    ("Auto", '"Auto"'),
    ("", '""'),
    (" auto", '" auto"'),
    ("auto\n", '"auto\\n"'),
    ('say "hi"\\', '"say \\"hi\\"\\\\"'),
    ("a\tb\rc\0d", '"a\\tb\\rc\\0d"'),
    ("it's", '"it\'s"'),
    ("\x1b[0m\x7f", '"\\u{1b}[0m\\u{7f}"'),
    ("caf\u00e9 \u65e5\u672c \U0001f600", '"caf\u00e9 \u65e5\u672c \U0001f600"'),
    ("\u00a0\u00ad\u2028\u200b", '"\\u{a0}\\u{ad}\\u{2028}\\u{200b}"'),
    ("\ue000\U000e0001\U0010ffff", '"\\u{e000}\\u{e0001}\\u{10ffff}"'),
])
def test_unknown_arm_message(text, shown):
    with pytest.raises(ValueError) as e:
        _qvx_probe.parse_arm(text)
    assert str(e.value) == f"unknown arm {shown}; expected auto|persource|chunked"


def expected_escape(text):
    fixed = {'"': '\\"', "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r", "\0": "\\0"}
    return '"' + "".join(fixed.get(c) or (c if c.isprintable() else f"\\u{{{ord(c):x}}}") for c in text) + '"'


def test_unprintable_characters_follow_the_interpreter():
    # Every code point of the first planes' blocks most likely to hold unprintable characters, and a
    # stride through the rest, against the interpreter's own notion of printable.
    points = [c for c in range(0x3400) if not 0xD800 <= c < 0xE000]
    points += list(range(0xE000, 0x10000, 7)) + list(range(0x10000, 0x110000, 97)) + [0x10FFFF]
    chunk = 512
    for i in range(0, len(points), chunk):
        text = "".join(chr(c) for c in points[i:i + chunk])
        with pytest.raises(ValueError) as e:
            _qvx_probe.parse_arm(text)
        got = str(e.value)[len("unknown arm "):-len("; expected auto|persource|chunked")]
        assert got == expected_escape(text), unicodedata.unidata_version


@pytest.mark.parametrize("raw, shown", [
    (b"ok", '"ok"'),
    (b"\xff", '"\ufffd"'),
    (b"ok\xc3", '"ok\ufffd"'),
    (b"\xc3\xa9\x80", '"\u00e9\ufffd"'),
])
def test_escaping_of_bytes_that_are_not_utf8(raw, shown):
    assert _qvx_probe.escaped_bytes(raw) == shown
