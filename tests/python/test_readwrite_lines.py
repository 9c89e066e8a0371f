"""Edge-list and adjacency-list readers and writers."""

import io
import math
import os
import warnings

import pytest

import quorvex._qvx as q
from rodozezu.exception import RodozezUNotImplemented


def ops(G):
    return [r["operation"] for r in G.decision_records()]


def read_el(text, **kw):
    return q.read_edgelist(io.StringIO(text), **kw)


def written_edgelist(G):
    b = io.BytesIO()
    q.write_edgelist(G, b)
    return b.getvalue().decode()


def written_adjlist(G):
    s = io.StringIO()
    q.write_adjlist(G, s)
    return s.getvalue()


def graph(edges, cls=q.Graph, **attrs):
    G = cls()
    for e in edges:
        G.add_edge(*e, **attrs)
    return G


# ---- read_edgelist ----

def test_edgelist_attributes_in_order_and_unescaped():
    G = read_el("a b k=1.5;c=x\n")
    assert list(G.nodes()) == ["a", "b"]
    assert list(G.edges(data=True)) == [("a", "b", {"k": 1.5, "c": "x"})]
    assert list(G["a"]["b"].items()) == [("k", 1.5), ("c", "x")]
    assert G.edges["a", "b"] == {"k": 1.5, "c": "x"}
    assert dict(read_el("a b k%3Dx=a%20b\n")["a"]["b"]) == {"k=x": "a b"}


@pytest.mark.parametrize(
    "data, expected",
    [
        ("-", {}),
        ("k=", {"k": ""}),
        ("k=1;k=2", {"k": 2}),
        (";;k=1;", {"k": 1}),
        ("k=%41", {"k": "%41"}),
        ("k=%2541", {"k": "%41"}),
        ("k=ab%", {"k": "ab%"}),
        ("k=ab%2", {"k": "ab%2"}),
        ("k=v#more", {"k": "v"}),
        ("a=true;b=TRUE;c=007;d=-3;e=1e3;f=9223372036854775808;h=x",
         {"a": True, "b": True, "c": 7, "d": -3, "e": 1000.0, "f": 9223372036854775808.0, "h": "x"}),
    ],
)
def test_edgelist_data_token(data, expected):
    d = dict(read_el(f"a b {data}\n")["a"]["b"])
    assert d == expected and [type(v) for v in d.values()] == [type(v) for v in expected.values()]


def test_edgelist_nan_value_and_lines():
    assert math.isnan(read_el("a b w=nan\n")["a"]["b"]["w"])
    G = read_el("a b x=1\r\nb a x=2\r\n\r\nc c # loop\n7 a # words here\n")
    assert list(G.edges(data=True)) == [("a", "b", {"x": 2}), ("a", "7", {}), ("c", "c", {})]
    assert list(G.nodes()) == ["a", "b", "c", "7"] and all(type(n) is str for n in G)
    assert "7" in G and 7 not in G


@pytest.mark.parametrize(
    "text, message",
    [
        ("#x\n#y\na\n", "line 3 malformed: expected `left right [attrs]`"),
        ("a b\na b c d\n", "line 2 malformed: expected `left right [attrs]`"),
        ("a b k;j=1\n", "line 1 malformed attr pair `k`"),
        ("a b =v\n", "line 1 malformed attr pair `=v`"),
        # what write_edgelist writes for an edge without attributes does not read back
        ("str:1:a str:1:b {}\n", "line 1 malformed attr pair `{}`"),
    ],
)
def test_edgelist_strict_fails_closed(text, message):
    with pytest.raises(OSError) as e:
        read_el(text, mode="strict")
    assert e.value.args == (f"readwrite `read_edgelist` failed closed: {message}",)


def test_edgelist_malformed_third_line_hardened():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = read_el("#x\n#y\na\n", mode="hardened")
    assert [(w.category, str(w.message)) for w in caught] == [
        (RuntimeWarning, "line 3 malformed: expected `left right [attrs]`")]
    assert len(G) == 0 and ops(G) == ["read_edgelist", "read_edgelist"]
    assert G.decision_records()[-1]["rationale"] == "edgelist parse completed"


def test_edgelist_hardened_reading_of_written_lines():
    # the writer's `{}` is a malformed pair (edge kept), a dict with an entry makes four tokens
    text = written_edgelist(graph([("a", "b")])) + written_edgelist(graph([(1, 2)], weight=3))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = read_el(text, mode="hardened")
    assert [str(w.message) for w in caught] == [
        "line 1 malformed attr pair `{}`", "line 2 malformed: expected `left right [attrs]`"]
    assert list(G.edges(data=True)) == [("str:1:a", "str:1:b", {})]


def test_edgelist_hardened_warns_in_line_order_and_records():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = read_el("#x\n#y\na\nb c k;j=1\nd e f g\n", mode="hardened")
    assert [(w.category, str(w.message)) for w in caught] == [
        (RuntimeWarning, "line 3 malformed: expected `left right [attrs]`"),
        (RuntimeWarning, "line 4 malformed attr pair `k`"),
        (RuntimeWarning, "line 5 malformed: expected `left right [attrs]`"),
    ]
    assert list(G.edges(data=True)) == [("b", "c", {"j": 1})]
    recs = G.decision_records()
    # the bad lines' records (the bad pair has none), the completion, then the conversion's inserts
    assert [(r["operation"], r["action"], r["rationale"]) for r in recs[:3]] == [
        ("read_edgelist", "full_validate", "line 3 malformed: expected `left right [attrs]`"),
        ("read_edgelist", "full_validate", "line 5 malformed: expected `left right [attrs]`"),
        ("read_edgelist", "allow", "edgelist parse completed"),
    ]
    assert recs[2]["incompatibility_probability"] == 0.04
    assert ops(G)[3:] == ["add_node", "add_node", "add_edge"]
    assert not any(op.startswith("dispatch::") for op in ops(G))
    assert G.mode == "hardened" and {r["mode"] for r in recs} == {"hardened"}


def test_edgelist_warning_filter_error_makes_no_graph():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="line 1 malformed"):
            read_el("a\nb\n", mode="hardened")
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # strict never warns
        with pytest.raises(OSError):
            read_el("a\n", mode="strict")
        assert ops(read_el("a b\n", mode="strict"))[0] == "read_edgelist"


@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_edgelist_incompatible_key_fails_in_both_modes(mode):
    with pytest.raises(OSError) as e:
        read_el("a b __qvx_incompatible_x=1\n", mode=mode)
    assert str(e.value) == "operation `add_edge` failed closed: incompatible edge metadata"
    assert dict(read_el("a b x__qvx_incompatible=1\n", mode=mode)["a"]["b"]) == {"x__qvx_incompatible": 1}


def test_edgelist_mode_text_checked_after_reading_and_type_before():
    calls = []

    class Src:
        def read(self):
            calls.append(1)
            return "a b\n"

    with pytest.raises(ValueError, match=r"invalid compatibility mode `Strict`, expected 'strict' or 'hardened'"):
        q.read_edgelist(Src(), mode="Strict")
    assert calls == [1]
    with pytest.raises(TypeError, match="mode"):
        q.read_edgelist(Src(), mode=1)
    assert calls == [1]


def test_readers_take_the_thread_mode_by_default():
    q.set_thread_compatibility_mode("hardened")
    assert read_el("a b\n").mode == "hardened"
    assert q.read_adjlist(io.StringIO("a b\n")).mode == "hardened"
    assert q.read_adjlist(io.StringIO("a b\n"), mode="strict").mode == "strict"


def test_edgelist_empty_and_repeatable():
    E = read_el("# only\n\n")
    assert len(E) == 0 and ops(E) == ["read_edgelist"]
    text = "c d\na b w=1\nb c\n"
    G1, G2 = read_el(text), read_el(text)
    assert list(G1.nodes()) == list(G2.nodes()) and list(G1.edges()) == list(G2.edges())


def test_read_graph_is_a_working_graph():
    G = read_el("a b w=1\n")
    G["a"]["b"]["w"] = 5
    G.add_edge("b", "c")
    assert list(G.edges(data=True)) == [("a", "b", {"w": 5}), ("b", "c", {})]
    assert written_edgelist(G) == "str:1:a str:1:b {'w': 5}\nstr:1:b str:1:c {}\n"


# ---- read_adjlist ----

@pytest.mark.parametrize(
    "text, nodes, edges",
    [
        ("", [], []),
        ("# c\n\n   \n", [], []),
        ("a b c\nb a\n", ["a", "b", "c"], [("a", "b"), ("a", "c")]),
        ("a a\n", ["a"], [("a", "a")]),
        ("x#y z\n", ["x"], []),
        ("  a\tb   \r\n", ["a", "b"], [("a", "b")]),
        ("c\n", ["c"], []),
        ("a c\nb\n", ["a", "c", "b"], [("a", "c")]),
        ("1 2\n", ["1", "2"], [("1", "2")]),
    ],
)
def test_adjlist_reader(text, nodes, edges):
    G = q.read_adjlist(io.StringIO(text))
    assert list(G.nodes()) == nodes and list(G.edges()) == edges
    assert all(type(n) is str for n in G)
    assert ops(G)[0] == "read_adjlist" and not any(o.startswith("dispatch::") for o in ops(G))
    assert G.decision_records()[0]["rationale"] == "adjlist parse completed"


def test_adjlist_reader_self_loop_listed_once():
    G = q.read_adjlist(io.StringIO("a a b\n"))
    assert list(G["a"]) == ["a", "b"] and G.degree("a") == 3


# ---- write_adjlist ----

def test_adjlist_writer_layouts():
    assert written_adjlist(graph([(0, 1), (1, 2), (2, 0)])) == "0 1 2\n1 2\n2"
    assert written_adjlist(graph([(0, 1), (1, 2), (2, 0)], q.DiGraph)) == "0 1\n1 2\n2 0"
    assert written_adjlist(graph([(5, 5)])) == "5 5"
    assert written_adjlist(q.Graph()) == ""
    assert written_adjlist(graph([("a", "b")])) == "str:1:a str:1:b\nstr:1:b"
    assert written_adjlist(graph([(5, "5")])) == "5 str:1:5\nstr:1:5"


def test_adjlist_round_trip_names_nodes_by_their_keys():
    s = io.StringIO(written_adjlist(graph([("a", "b")])))
    assert list(q.read_adjlist(s).nodes()) == ["str:1:a", "str:1:b"]


@pytest.mark.parametrize(
    "kw", [{"delimiter": "\t"}, {"encoding": "UTF-8"}, {"comments": "%"}],
)
def test_adjlist_writer_refuses_other_parameters_before_the_graph(kw):
    with pytest.raises(RodozezUNotImplemented, match="^quorvex currently only supports default parameters for write_adjlist$"):
        q.write_adjlist(q.MultiGraph(), io.StringIO(), **kw)
    with pytest.raises(TypeError, match="delimiter"):
        q.write_adjlist(q.Graph(), io.StringIO(), delimiter=1)


@pytest.mark.parametrize("writer", [q.write_adjlist, q.write_edgelist])
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_writers_refuse_multigraphs_and_leave_the_target(tmp_path, writer, cls):
    target = tmp_path / "out.txt"
    target.write_text("keep")
    G = cls()
    G.add_edge(1, 2)
    with pytest.raises(TypeError) as e:
        writer(G, str(target))
    assert str(e.value) == f"{writer.__name__} does not support MultiGraph or MultiDiGraph without losing parallel edges"
    assert target.read_text() == "keep"
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        writer(42, str(target))


# ---- write_edgelist ----

def test_edgelist_writer_lines():
    assert written_edgelist(graph([(1, 2)], weight=3)) == "1 2 {'weight': 3}\n"
    assert written_edgelist(graph([("a", "b")])) == "str:1:a str:1:b {}\n"
    assert written_edgelist(graph([("a", "b"), ("b", "a")], q.DiGraph)) == "str:1:a str:1:b {}\nstr:1:b str:1:a {}\n"
    assert written_edgelist(graph([("a", "b"), ("b", "a")])) == "str:1:a str:1:b {}\n"
    G = q.Graph()
    G.add_nodes_from([1, 2])
    assert written_edgelist(G) == ""


def test_edgelist_writer_nonfinite_values():
    G = graph([(1, 2)], w=float("nan"), x=float("inf"), y=float("-inf"))
    assert written_edgelist(G) == "1 2 {'w': nan, 'x': inf, 'y': -inf}\n"
    # the written text does not read back as numbers
    with pytest.raises(OSError, match="malformed"):
        read_el(written_edgelist(G), mode="strict")


@pytest.mark.parametrize("cls, key", [(q.Graph, (2, 1)), (q.DiGraph, (1, 2))])
def test_edgelist_writer_sees_live_edits(cls, key):
    G = graph([(1, 2), (2, 3)], cls, w=1)
    G[key[0]][key[1]]["w"] = (7, "x")
    G[2][3]["new"] = 1
    assert written_edgelist(G) == "1 2 {'w': (7, 'x')}\n2 3 {'w': 1, 'new': 1}\n"


def test_edgelist_writer_failing_repr_writes_nothing(tmp_path):
    armed = []

    class Bad:
        def __repr__(self):
            if armed:
                raise ValueError("no repr")
            return "bad"

    G = graph([(1, 2)], w=Bad())
    armed.append(1)
    target = tmp_path / "e.txt"
    with pytest.raises(ValueError, match="no repr"):
        q.write_edgelist(G, str(target))
    assert not target.exists()


def test_edgelist_writer_repr_that_mutates_meets_the_borrow(tmp_path):
    G = q.Graph()
    armed = []

    class Mut:
        def __repr__(self):
            if armed:
                G.add_edge(8, 9)
            return "m"

    G.add_edge(1, 2, w=Mut())
    armed.append(1)
    with pytest.raises(RuntimeError, match="borrowed"):
        q.write_edgelist(G, io.BytesIO())
    assert list(G.edges()) == [(1, 2)]


# ---- read_adjlist_simple ----

def simple(tmp_path, text, name="adj.txt"):
    p = tmp_path / name
    p.write_bytes(text if isinstance(text, bytes) else text.encode())
    return q.read_adjlist_simple(str(p))


def test_simple_reader_main_path(tmp_path):
    q.set_thread_compatibility_mode("hardened")
    G = simple(tmp_path, "a b c\nb d\n")
    assert list(G.nodes()) == ["a", "b", "c", "d"] and all(type(n) is str for n in G)
    assert list(G.edges()) == [("a", "b"), ("a", "c"), ("b", "d")]
    assert [G.nodes[n] for n in G] == [{}, {}, {}, {}]
    assert G.mode == "strict"
    assert ops(G) == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    assert list(simple(tmp_path, "a b c\nb d").edges()) == list(G.edges())
    assert ops(simple(tmp_path, "a\n")) == ["extend_nodes_unrecorded"]


@pytest.mark.parametrize(
    "text, nodes",
    [
        ("#c\na b #x y\n", ["a", "b"]),
        ("1 2\n", ["1", "2"]),
        ("a b\r\n", ["a", "b"]),
        ("", None),
        ("a b\n\n", None),
        ("a\n  # c\n", None),
        ("a\n \t\nb\n", None),
        (b"a \xff\n", None),
    ],
)
def test_simple_reader_form(tmp_path, text, nodes):
    G = simple(tmp_path, text)
    assert (None if G is None else list(G.nodes())) == nodes
    if nodes is not None:
        assert all(type(n) is str for n in G) and [G.nodes[n] for n in G] == [{}] * len(nodes)


def test_simple_reader_refuses_what_is_no_regular_file(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    assert q.read_adjlist_simple(str(fifo)) is None
    assert q.read_adjlist_simple("/dev/zero") is None
    assert q.read_adjlist_simple(str(tmp_path)) is None
    assert q.read_adjlist_simple(str(tmp_path / "missing")) is None
    assert q.read_adjlist_simple("a\0b") is None
    with pytest.raises(TypeError, match="path"):
        q.read_adjlist_simple(tmp_path / "missing")


# ---- the report conversion, both kinds ----

@pytest.mark.parametrize("directed", [False, True])
def test_report_conversion_twins(hooks, directed):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a strict report's warnings are not issued
        G = hooks.read_report_graph(
            directed, "strict", [("7", [("c", "x")])], [("7", "b", [("w", "2")]), ("b", "7", [])], ["dropped"],
            [("name", "g"), ("n", "1.5")])
    assert type(G) is (q.DiGraph if directed else q.Graph)
    assert list(G.nodes()) == ["7", "b"] and all(type(n) is str for n in G) and 7 not in G
    assert G.nodes["7"] == {"c": "x"} and G.nodes["b"] == {}
    expected = [("7", "b", {"w": 2})] + ([("b", "7", {})] if directed else [])
    assert list(G.edges(data=True)) == expected
    assert G.graph == {"name": "g", "n": 1.5}
    assert ops(G) == ["reader", "add_node", "add_node", "add_edge"] + (["add_edge"] if directed else [])
    assert G.mode == "strict"
    G["7"]["b"]["w"] = 3
    assert written_edgelist(G).startswith("str:1:7 str:1:b {'w': 3}\n")


@pytest.mark.parametrize("directed", [False, True])
def test_report_conversion_warnings(hooks, directed):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = hooks.read_report_graph(directed, "hardened", [], [("a", "b", [])], ["one", "two"], [])
    assert [str(w.message) for w in caught] == ["one", "two"] and G.mode == "hardened"
    # A warning quoting a document's NUL shows it escaped, so the read still finishes.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = hooks.read_report_graph(directed, "hardened", [], [("a", "b", [])], ["x\0y"], [])
    assert [str(w.message) for w in caught] == ["x\\x00y"] and G.number_of_edges() == 1


def test_writer_text_shows_one_state_while_a_thread_mutates():
    import threading
    import time

    n = 2000
    G = q.Graph()
    G.add_nodes_from(range(n))
    done = threading.Event()
    refusals = set()

    def mutate():
        try:
            i = 0
            while i < n - 1:
                try:
                    G.add_edge(i, i + 1)
                    i += 1
                except RuntimeError as e:
                    refusals.add(str(e))
        finally:
            done.set()

    t = threading.Thread(target=mutate)
    t.start()
    texts = []
    try:
        while not done.is_set() or not texts:
            texts.append(written_adjlist(G))
            # Let the mutator run while no write holds the graph: writing back to back could keep
            # it refused for as long as the writes go on.
            time.sleep(0.0002)
    finally:
        t.join()
    texts.append(written_adjlist(G))
    for text in texts:
        lines = text.split("\n")
        assert [ln.split()[0] for ln in lines] == [str(i) for i in range(n)]
        linked = [len(ln.split()) == 2 for ln in lines]
        k = linked.count(True)
        assert linked == [True] * k + [False] * (n - k)  # a prefix of the path, never a torn state
        assert all(ln.split()[1:] in ([], [str(i + 1)]) for i, ln in enumerate(lines))
    assert texts[-1].count(" ") == n - 1
    assert refusals <= {"Already borrowed", "Already mutably borrowed"}
