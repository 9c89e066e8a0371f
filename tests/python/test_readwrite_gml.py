"""GML reader, writer and integer fast-path writers."""

import io
import math
import warnings

import pytest

import quorvex._qvx as q
from rodozezu.exception import RodozezUNotImplemented


def written(G, writer=q.write_gml):
    b = io.BytesIO()
    writer(G, b)
    return b.getvalue().decode()


def read(text, **kw):
    return q.read_gml(io.StringIO(text), **kw)


def gml_records(G):
    return [r["rationale"] for r in G.decision_records() if r["operation"] == "read_gml"]


def read_hardened(text):
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        G = read(text, mode="hardened")
    return G, [str(x.message) for x in w]


def failed(reason, op="read_gml"):
    return f"readwrite `{op}` failed closed: {reason}"


# ---- writer ----


def test_writer_ids_labels_and_layout():
    G = q.Graph()
    for n in [5, "a", 0, "b"]:
        G.add_node(n)
    G.graph["name"] = "net"
    G.add_edge("b", "a")
    G.nodes["a"]["pos"] = {"x": 1, "y": 2}
    G.nodes["b"]["e"] = {}
    lines = written(G).split("\n")
    assert lines[:3] == ["graph [", '  name "net"', "  node ["]
    ids = [ln.strip() for ln in lines if ln.startswith("    id ")]
    labels = [ln.strip() for ln in lines if ln.startswith("    label ")]
    assert ids == ["id 5", "id 1", "id 0", "id 2"]
    assert labels == ['label "5"', 'label "str:1:a"', 'label "0"', 'label "str:1:b"']
    text = "\n".join(lines)
    assert "    pos [\n      x 1\n      y 2\n    ]\n" in text
    assert "    e [\n    ]\n" in text
    # a was added before b, so it is the edge's source.
    assert text.endswith("  edge [\n    source 1\n    target 2\n  ]\n]\n")


@pytest.mark.parametrize(
    "cls, expected",
    [(q.Graph, "graph [\n]\n"), (q.DiGraph, "graph [\n  directed 1\n]\n")],
)
def test_writer_empty_graphs(cls, expected):
    assert written(cls()) == expected


@pytest.mark.parametrize(
    "value, text",
    [
        (2.0, "2.0"),
        (1.5, "1.5"),
        (1e20, "100000000000000000000.0"),
        (1.5e-7, "0.00000015"),
        (-0.0, "-0.0"),
        (float("nan"), "NAN"),
        (float("inf"), "+INF"),
        (float("-inf"), "-INF"),
        (True, "1"),
        (-7, "-7"),
        ('a"b&c', '"a&#34;b&#38;c"'),
        ("é\n\t\U0001f600<'\\", '"&#233;&#10;&#9;&#128512;<\'&#92;"'),
    ],
)
def test_writer_values(value, text):
    G = q.Graph()
    G.add_node(-3, v=value)
    assert written(G) == f'graph [\n  node [\n    id -3\n    label "-3"\n    v {text}\n  ]\n]\n'


def test_writer_integer_values_step_over_taken_ids():
    G = q.Graph()
    G.add_nodes_from(["x", 0, "y", 1])
    ids = [ln.strip() for ln in written(G).split("\n") if ln.startswith("    id ")]
    assert ids == ["id 2", "id 0", "id 3", "id 1"]


@pytest.mark.parametrize("name", ["", "a b", 'a"b', "a[", "x]", "#c", "a\u00a0b", "tab\tkey"])
@pytest.mark.parametrize("where", ["graph", "node", "edge", "nested"])
def test_writer_refuses_names_that_would_not_read_back(tmp_path, name, where):
    G = q.Graph()
    G.add_edge(1, 2)
    if where == "graph":
        G.graph[name] = 1
    elif where == "node":
        G.nodes[1][name] = 1
    elif where == "edge":
        G[1][2][name] = 1
    else:
        G.nodes[2]["ok"] = {name: 1}
    path = tmp_path / "g.gml"
    path.write_text("untouched")
    with pytest.raises(OSError) as e:
        q.write_gml(G, str(path))
    assert str(e.value) == failed(f"'{name}' is not a valid key", "write_gml")
    assert path.read_text() == "untouched"


def test_writer_names_that_read_back_are_kept():
    G = q.Graph()
    G.add_edge(1, 2, **{"é-x": 1, "a-b": "v", "k#": 2})
    H = read(written(G))
    assert dict(H["1"]["2"]) == {"é-x": 1, "a-b": "v", "k#": 2}


@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph])
def test_writer_sees_edits_made_through_live_dicts(cls):
    G = cls()
    G.add_edge(1, 2, w=1)
    G[1][2]["w"] = 2
    G.nodes[1]["c"] = "red"
    text = written(G)
    assert "    w 2\n" in text and "    w 1\n" not in text
    assert '    c "red"\n' in text


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_writer_refuses_multigraphs(tmp_path, cls):
    path = tmp_path / "g.gml"
    with pytest.raises(TypeError, match="write_gml does not support MultiGraph or MultiDiGraph"):
        q.write_gml(cls(), str(path))
    assert not path.exists()


@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph])
def test_round_trip(cls):
    G = cls()
    G.add_node("a", color="red", size=3, pos={"x": 1.5})
    G.add_edge("a", 7, weight=2.5, flag=True)
    G.add_edge(7, "c")
    G.graph["title"] = "t"
    H = read(written(G))
    assert type(H) is cls
    assert list(H.nodes(data=True)) == [
        ("str:1:a", {"color": "red", "size": 3, "pos": {"x": 1.5}}),
        ("7", {}),
        ("str:1:c", {}),
    ]
    assert list(H.edges(data=True)) == [("str:1:a", "7", {"weight": 2.5, "flag": 1}), ("7", "str:1:c", {})]
    assert H.graph == {"title": "t"}


def test_nonfinite_floats_read_back_as_strings():
    G = q.Graph()
    G.add_node(1, a=float("nan"), b=float("inf"), c=float("-inf"))
    assert dict(read(written(G)).nodes["1"]) == {"a": "NAN", "b": "+INF", "c": "-INF"}


# ---- reader ----


DOC = 'graph [ node [ id 0 label "a" ] node [ id 1 label "b" ] edge [ source 0 target 1 ] ]'


def test_reader_main_paths():
    G = read(DOC)
    assert type(G) is q.Graph
    assert list(G.nodes) == ["a", "b"] and list(G.edges) == [("a", "b")]
    assert gml_records(G) == ["gml parse completed"]
    D = read(DOC.replace("graph [", "graph [ directed 1"))
    assert type(D) is q.DiGraph and list(D.edges) == [("a", "b")]
    assert gml_records(D) == ["digraph gml parse completed"]
    G = read('graph [ directed " 0 " name "net" multigraph 1 node [ id 1 label "x" ] '
             "edge [ source 1 target 1 ] edge [ source 1 target 1 w 2 ] ]")
    assert G.graph == {"name": "net", "multigraph": 1}
    assert list(G.edges(data=True)) == [("x", "x", {"w": 2})]


def test_reader_values_and_references():
    G = read('graph [ node [ id +007 label "caf&#233;" v1 42 v2 "42" v3 1e3 v4 .5 v5 1e400 v6 +INF '
             "v7 9223372036854775808 v8 AT&T v9 &#x42;&lt; l [ a 1 a 2 b ] v10 1e999999 v11 &#99999999999; ] ]")
    assert dict(G.nodes["café"]) == {
        "v1": 42, "v2": "42", "v3": 1000.0, "v4": 0.5, "v5": "1e400", "v6": "+INF",
        "v7": 9223372036854775808.0, "v8": "AT&T", "v9": "B<", "l": {"a": 2}, "v10": "1e999999",
        "v11": "&#99999999999;",
    }


@pytest.mark.parametrize(
    "text, reason",
    [
        ("", "expected ']', found EOF in GML stream"),
        ("# only a comment\n", "expected ']', found EOF in GML stream"),
        ("graph [ node [ id 0 label a ]", "expected ']', found EOF in GML stream"),
        ("graph [ node [ id 3 ] ]", "gml node 3 missing label"),
        ("graph [ node [ label x ] ]", "gml node missing id"),
        ("graph [ node [ id 1.5 label x ] ]", "invalid node id '1.5'"),
        ("graph [ node [ id 99999999999999999999 label x ] ]", "invalid node id '99999999999999999999'"),
        ("graph [ node [ id 1 label a ] node [ id 1 label b ] ]", "node id 1 is duplicated"),
        ("graph [ node [ id 1 label a ] node [ id 2 label a ] ]", "gml node duplicate label 'a'"),
        ("graph [ edge [ source 1 ] ]", "gml edge missing source/target: source=Some(1) target=None"),
        ("graph [ edge [ target -4 ] ]", "gml edge missing source/target: source=None target=Some(-4)"),
        ("graph [ edge [ source 1 target b ] ]", "invalid edge target id 'b'"),
        ("graph [ edge [ source 1 target 2 ] ]", "gml edge references missing source 1"),
        ("graph [ node [ id 1 label a x [ y 1", "gml node attribute 'x' missing closing bracket"),
        ("graph [ edge [ source 1 target 2 w [ ", "gml edge attribute 'w' missing closing bracket"),
        ("graph [ node [ id 1", "gml node missing closing bracket"),
        ("graph [ edge [ source 1", "gml edge missing closing bracket"),
        ("graph [ directed 2 ]", "gml directed value '2' must be 0 or 1"),
        ("graph [ directed 0 directed 1 ]", "GML declares directed=1 but read into undirected Graph"),
        ("] graph [ ]", "expected EOF, found ']' in GML prologue"),
        ("graph [ ] ]", "expected EOF, found ']' after GML graph block"),
        ("graph [ a [ b 1 ", "gml graph attribute 'a' missing closing bracket"),
    ],
)
def test_reader_strict_defects(text, reason):
    with pytest.raises(OSError) as e:
        read(text, mode="strict")
    assert str(e.value) == failed(reason)


def test_reader_hardened_repairs():
    G, w = read_hardened("graph [ node [ id 3 ] node [ id 1 label a ] node [ id 2 label a ] "
                         "edge [ source 2 target 3 ] edge [ source 1 target b ] ]")
    assert w == ["gml node 3 missing label", "gml node duplicate label 'a'",
                 "gml edge references missing source 2", "invalid edge target id 'b'"]
    assert list(G.nodes) == ["3", "a", "2"] and list(G.edges) == [("3", "2")]
    recs = [(r["rationale"], r["incompatibility_probability"]) for r in G.decision_records()]
    assert ("gml node 3 missing label", 0.6) in recs
    G, w = read_hardened("graph [ directed 2 ]")
    assert type(G) is q.Graph and w == ["gml directed value '2' must be 0 or 1"]
    assert gml_records(G) == ["gml directed value '2' must be 0 or 1"] * 2 + ["gml parse completed"]


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize("where", ["graph", "node", "edge"])
def test_reader_deep_nesting_is_a_defect_not_a_crash(mode, where):
    deep = "a [ " * 100_000
    text = {
        "graph": "graph [ k 1 " + deep,
        "node": "graph [ k 1 node [ id 0 label x " + deep,
        "edge": 'graph [ k 1 node [ id 0 label "x" ] edge [ source 0 target 0 ' + deep,
    }[where]
    if mode == "strict":
        with pytest.raises(OSError) as e:
            read(text, mode=mode)
        assert str(e.value) == failed("gml list nesting exceeds 127 levels")
    else:
        G, w = read_hardened(text)
        assert w == ["gml list nesting exceeds 127 levels"]
        assert G.graph == {"k": 1}
        assert list(G.nodes) == ([] if where != "edge" else ["x"])


def test_reader_nesting_up_to_the_limit_is_read():
    # The graph block is the first level: 126 nested lists inside it still read.
    text = "graph [ " + "a [ " * 126 + "b 1 " + "] " * 126 + "]"
    m = read(text, mode="strict").graph
    depth = 0
    while "a" in m:
        m, depth = m["a"], depth + 1
    assert depth == 126 and m == {"b": 1}
    with pytest.raises(OSError, match="nesting exceeds 127"):
        read("graph [ " + "a [ " * 127 + "b 1 " + "] " * 127 + "]", mode="strict")


@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_reader_fails_on_an_edge_the_store_refuses(mode):
    text = "graph [ node [ id 0 label a ] node [ id 1 label b ] edge [ source 0 target 1 __qvx_incompatible_x 1 ] ]"
    with pytest.raises(OSError) as e:
        read(text, mode=mode)
    assert str(e.value) == "operation `add_edge` failed closed: incompatible edge metadata"


@pytest.mark.parametrize("kw", [{"label": "id"}, {"label": None}, {"destringizer": int}])
def test_reader_refuses_other_parameters_before_reading(kw):
    class Source:
        def read(self):
            raise AssertionError("read")

    with pytest.raises(RodozezUNotImplemented, match="default parameters for read_gml"):
        q.read_gml(Source(), **kw)


def test_reader_mode_checked_after_the_source(tmp_path):
    with pytest.raises(FileNotFoundError):
        q.read_gml(str(tmp_path / "missing.gml"), mode="lenient")
    with pytest.raises(ValueError, match="invalid compatibility mode `lenient`"):
        read(DOC, mode="lenient")


# ---- integer fast paths ----


def int_graph():
    G = q.Graph()
    G.add_nodes_from([10, 20, 30])
    G.add_edge(20, 10)
    G.add_edge(20, 30)
    return G


@pytest.mark.parametrize("writer", [q.write_gml_rdz_int_noattr, q.write_gml_rdz_int_edge_attrs])
def test_fast_paths_write_ids_by_position(writer):
    b = io.BytesIO()
    assert writer(int_graph(), b) is True
    assert b.getvalue().decode() == (
        'graph [\n  node [\n    id 0\n    label "10"\n  ]\n  node [\n    id 1\n    label "20"\n  ]\n'
        '  node [\n    id 2\n    label "30"\n  ]\n  edge [\n    source 0\n    target 1\n  ]\n'
        "  edge [\n    source 1\n    target 2\n  ]\n]\n"
    )
    b = io.BytesIO()
    assert writer(q.Graph(), b) is True and b.getvalue() == b"graph [\n]\n"


def _with_true(G):
    G.add_node(True)


def _with_float(G):
    G.add_node(2.0)


def _with_str(G):
    G.add_node("s")


def _with_graph_attr(G):
    G.graph["x"] = 1


def _with_node_attr(G):
    G.nodes[10]["x"] = 1


@pytest.mark.parametrize("change", [_with_true, _with_float, _with_str, _with_graph_attr, _with_node_attr])
@pytest.mark.parametrize("writer", [q.write_gml_rdz_int_noattr, q.write_gml_rdz_int_edge_attrs])
def test_fast_paths_decline_other_shapes(writer, change):
    G = q.Graph()
    G.add_nodes_from([10, 20])
    change(G)
    b = io.BytesIO()
    assert writer(G, b) is False and b.getvalue() == b""


@pytest.mark.parametrize("cls", [q.DiGraph, q.MultiGraph, q.MultiDiGraph])
def test_fast_paths_decline_other_classes(cls):
    G = cls()
    G.add_edge(1, 2)
    assert q.write_gml_rdz_int_noattr(G, io.BytesIO()) is False
    assert q.write_gml_rdz_int_edge_attrs(G, io.BytesIO()) is False


def test_noattr_declines_any_edge_attribute():
    G = int_graph()
    G.add_edge(10, 30, w=1)
    assert q.write_gml_rdz_int_noattr(G, io.BytesIO()) is False
    G = int_graph()
    G[10][20]["w"] = 1  # only in the live dict
    assert q.write_gml_rdz_int_noattr(G, io.BytesIO()) is False


def test_edge_attrs_fast_path_lines():
    G = q.Graph()
    G.add_edge(1, 2, weight=3, big=3000000000, flag=True, s='a"b')
    b = io.BytesIO()
    assert q.write_gml_rdz_int_edge_attrs(G, b) is True
    assert b.getvalue().decode().endswith(
        "  edge [\n    source 0\n    target 1\n    weight 3\n    big \"3000000000\"\n    flag 1\n"
        '    s "a&#34;b"\n  ]\n]\n'
    )


@pytest.mark.parametrize(
    "attrs",
    [{"label": "x"}, {"source": 9}, {"target": 8}, {"w": 1.5}, {"m": {"a": 1}}, {"1a": 1}, {"a b": 1}, {"a-b": 1}],
)
def test_edge_attrs_fast_path_declines(attrs):
    G = q.Graph()
    G.add_edge(1, 2, **attrs)
    b = io.BytesIO()
    assert q.write_gml_rdz_int_edge_attrs(G, b) is False and b.getvalue() == b""


def test_edge_attrs_fast_path_declines_live_edge_dicts():
    G = int_graph()
    G[10][20]["w"] = 1  # writable as a stored attribute, but only held by the live dict
    assert q.write_gml_rdz_int_edge_attrs(G, io.BytesIO()) is False


def test_writer_ids_after_a_removal():
    G = q.Graph()
    G.add_nodes_from(["x", 3, "y", 0])
    G.add_edge("y", 3)
    G.remove_node("x")
    G.add_edge(0, "z")
    text = written(G)
    assert [ln.strip() for ln in text.split("\n") if ln.startswith("    id ")] == ["id 3", "id 1", "id 0", "id 2"]
    assert text.endswith("  edge [\n    source 3\n    target 1\n  ]\n  edge [\n    source 0\n    target 2\n  ]\n]\n")
