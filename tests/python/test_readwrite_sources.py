"""Text sources and sinks of the line readers and writers."""

import io
import os
import pathlib

import pytest

import quorvex._qvx as q


class Reads:
    def __init__(self, value):
        self.value = value

    def read(self):
        return self.value


def nodes_of(source):
    return list(q.read_edgelist(source).nodes())


def edge_graph():
    G = q.Graph()
    G.add_edge("a", "b")
    return G


# ---- read_source_text ----

def test_paths_are_read_as_utf8(tmp_path):
    p = tmp_path / "e.txt"
    p.write_text("é b\n", encoding="utf-8")
    assert nodes_of(str(p)) == ["é", "b"]
    assert nodes_of(p) == ["é", "b"]
    with pytest.raises(FileNotFoundError):
        q.read_edgelist(str(tmp_path / "missing"))
    with pytest.raises(TypeError):
        q.read_edgelist(42)


@pytest.mark.parametrize(
    "value, nodes",
    [("a b\n", ["a", "b"]), (b"a b\n", ["a", "b"]), (bytearray(b"x y"), ["x", "y"]), ([97, 32, 98], ["a", "b"]),
     ((0xC3, 0xA9, 32, 98), ["é", "b"])],
)
def test_read_results_taken_as_text(value, nodes):
    assert nodes_of(Reads(value)) == nodes


class TextOf(str):
    pass


@pytest.mark.parametrize("make", [lambda t: "".join(t), lambda t: TextOf("".join(t))], ids=["str", "subclass"])
@pytest.mark.parametrize("alphabet", ["ab", "aé", "a\u20ac\U0001f600"], ids=["ascii", "latin1", "wide"])
def test_a_read_str_is_read_where_it_lies_and_dropped_after(make, alphabet):
    # The text is read in place: the only reference to the str .read() returned is the reader's,
    # so the graph must hold nothing of it once it is dropped and its room reused.
    rng = __import__("random").Random(alphabet)
    names = ["".join(rng.choice(alphabet) for _ in range(rng.choice([1, 9, 16, 40]))) for _ in range(30)]
    lines = [(rng.choice(names), rng.choice(names), rng.randrange(100)) for _ in range(300)]
    want = q.Graph()
    for u, v, w in lines:
        want.add_edge(u, v, weight=w, label=f"{u}-{v}")

    class Fresh:
        def read(self):
            return make([f"{u} {v} weight={w};label={u}-{v}\n" for u, v, w in lines])

    for source in (Fresh(),) * 3:
        G = q.read_edgelist(source)
        churn = ["".join(rng.choice(alphabet) for _ in range(64)) * 4 for _ in range(2000)]
        assert list(G.nodes()) == list(want.nodes())
        assert list(G.edges(data=True)) == list(want.edges(data=True))
        del churn


@pytest.mark.parametrize("value", [42, [300], [97, "b"], None, "lone \ud800 surrogate", 1.5])
def test_read_results_refused(value):
    with pytest.raises(TypeError) as e:
        q.read_edgelist(Reads(value))
    assert str(e.value) == "file-like .read() must return str or bytes"


@pytest.mark.parametrize(
    "value, reason",
    [
        (b"\xff", "cannot decode file content: invalid utf-8 sequence of 1 bytes from index 0"),
        (b"ab\xe2\x82", "cannot decode file content: incomplete utf-8 byte sequence from index 2"),
        (b"a b\xed\xa0\x80", "cannot decode file content: invalid utf-8 sequence of 1 bytes from index 3"),
    ],
)
def test_read_bytes_must_be_utf8(value, reason):
    with pytest.raises(UnicodeDecodeError) as e:
        q.read_adjlist(Reads(value))
    assert e.value.reason == reason and e.value.encoding == "utf-8"


def test_read_errors_pass_unchanged():
    class Fails:
        def read(self):
            raise KeyError("inside read")

    with pytest.raises(KeyError, match="inside read"):
        q.read_edgelist(Fails())

    class NotCallable:
        read = 5

    with pytest.raises(TypeError, match="not callable"):
        q.read_edgelist(NotCallable())


# ---- write_sink_text (write_adjlist) ----

def test_text_sink_objects_and_paths(tmp_path):
    b = io.BytesIO()  # refuses the str with TypeError, then takes the bytes
    q.write_adjlist(edge_graph(), b)
    assert b.getvalue() == b"str:1:a str:1:b\nstr:1:b"
    p = tmp_path / "adj.txt"
    q.write_adjlist(edge_graph(), str(p))
    assert p.read_bytes() == b"str:1:a str:1:b\nstr:1:b"
    q.write_adjlist(q.Graph(), p)
    assert p.read_bytes() == b""


def test_text_sink_other_errors_are_not_retried():
    calls = []

    class Sink:
        def write(self, s):
            calls.append(type(s))
            raise ValueError("full")

    with pytest.raises(ValueError, match="full"):
        q.write_adjlist(edge_graph(), Sink())
    assert calls == [str]


# ---- write_sink_bytes (write_edgelist) ----

def test_bytes_sink_objects():
    s = io.StringIO()  # refuses the bytes with TypeError, then takes a str
    q.write_edgelist(edge_graph(), s)
    assert s.getvalue() == "str:1:a str:1:b {}\n"
    got = []

    class Sink:
        def write(self, data):
            got.append(data)
            return "ignored"

    q.write_edgelist(edge_graph(), Sink())
    assert got == [b"str:1:a str:1:b {}\n"]


def test_bytes_sink_writes_named_files_natively(tmp_path):
    p = tmp_path / "e.txt"
    p.write_text("old content that is longer")
    q.write_edgelist(edge_graph(), str(p))
    assert p.read_bytes() == b"str:1:a str:1:b {}\n"
    fresh = tmp_path / "fresh.txt"
    mask = os.umask(0o022)
    try:
        q.write_edgelist(edge_graph(), fresh)  # a path object: through __fspath__
    finally:
        os.umask(mask)
    assert fresh.read_bytes() == b"str:1:a str:1:b {}\n"
    assert (fresh.stat().st_mode & 0o777) == 0o644


@pytest.mark.parametrize(
    "target, cls, text",
    [
        ("missing/e.txt", FileNotFoundError, "No such file or directory (os error 2)"),
        (".", IsADirectoryError, "Is a directory (os error 21)"),
        ("e\0.txt", OSError, "file name contained an unexpected NUL byte"),
    ],
)
def test_bytes_sink_native_errors(tmp_path, target, cls, text):
    with pytest.raises(cls) as e:
        q.write_edgelist(edge_graph(), str(tmp_path / target) if target != "." else str(tmp_path))
    assert type(e.value) is cls and e.value.args == (text,)


def test_bytes_sink_fspath_bytes_goes_to_pathlib(tmp_path):
    class BytesPath:
        def __fspath__(self):
            return os.fsencode(str(tmp_path / "x.txt"))

    # pathlib.Path refuses a bytes path; its error is raised
    with pytest.raises(TypeError):
        q.write_edgelist(edge_graph(), BytesPath())
    assert not (tmp_path / "x.txt").exists()
    with pytest.raises(TypeError):
        q.write_edgelist(edge_graph(), 3.5)


def test_bytes_sink_to_a_pipe_is_written_whole():
    r, w = os.pipe()
    try:
        G = q.Graph()
        G.add_edges_from((i, i + 1) for i in range(200))
        expected = "".join(f"{i} {i + 1} {{}}\n" for i in range(200)).encode()
        q.write_edgelist(G, f"/dev/fd/{w}")
        os.close(w)
        w = -1
        with os.fdopen(r, "rb") as f:
            r = -1
            assert f.read() == expected
    finally:
        for fd in (r, w):
            if fd >= 0:
                os.close(fd)
