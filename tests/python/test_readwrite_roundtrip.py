"""What each writer writes reads back through its reader to the same values, or exactly as the README's
"What the system does not do" list says; damaged documents are errors in strict mode."""

import io
import json
import math
import pathlib
import warnings

import pytest

import quorvex._qvx as q

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text()

VALUES = {
    "int": 5,
    "int_max": 2**63 - 1,
    "int_min": -(2**63),
    "int_over": 2**63,
    "int_under": -(2**63) - 1,
    "int_over_32": 3_000_000_000,
    "float": 1.5,
    "neg_zero": -0.0,
    "nan": float("nan"),
    "inf": float("inf"),
    "neg_inf": float("-inf"),
    "backslashes": "C:\\dir\\",
    "backslash_escape": "a\\ b\\\"c\\n",
    "open_bracket": "[",
    "close_bracket": "]",
    "brackets": "a[]b",
    "quotes": "say \"hi\" & 'x' <y>",
    "nul": "a\x00b",
    "cr_lf": "a\r\nb\rc\n",
    "unicode": "é\U0001f600\u2028\u00a0",
    "spaces": " x\t",
    "empty": "",
    "true": True,
    "false": False,
    "none": None,
    "list": [1, "a"],
    "tuple": (1, 2),
    "dict": {"x": 1, "y": "z"},
}

def xml_text(v):
    """The text the XML formats hold for a value that is not a string (the README's GraphML-string
    and GEXF-name lines)."""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        if math.isnan(v):
            return "NaN"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return "-0" if v == 0 and math.copysign(1, v) < 0 else repr(v)
    return v if isinstance(v, str) else str(v)


def beyond_64(v):
    return isinstance(v, int) and not isinstance(v, bool) and not -(2**63) <= v < 2**63


class Declined(Exception):
    pass


class Refused(Exception):
    pass


def document_text(v, keeps_dicts):
    """The README's rules for every document format: integers outside 64 bits, None, lists and
    tuples come back as text; dicts as JSON text unless the format keeps them."""
    if beyond_64(v) or v is None or isinstance(v, (list, tuple)):
        return str(v)
    if isinstance(v, dict) and not keeps_dicts:
        return json.dumps(v, separators=(",", ":"))
    return v


def expect_gml(scope, v):
    v = document_text(v, keeps_dicts=True)
    if isinstance(v, bool):
        return int(v)  # GML has no booleans
    if isinstance(v, float) and not math.isfinite(v):
        return "NAN" if math.isnan(v) else "+INF" if v > 0 else "-INF"
    return v


def expect_gml_fast(scope, v):
    # The integer fast path declines what it cannot write; the general writer then serves the graph.
    if scope != "edge" or isinstance(v, float) or v is None or isinstance(v, (list, tuple, dict)) or beyond_64(v):
        raise Declined
    if isinstance(v, bool):
        return int(v)
    if isinstance(v, int) and not -(2**31) <= v < 2**31:
        return str(v)
    return v


def expect_graphml(scope, v):
    return document_text(v, keeps_dicts=False)


def expect_graphml_string(scope, v):
    return xml_text(document_text(v, keeps_dicts=False))


def expect_gexf(scope, v):
    if scope == "graph":
        raise KeyError  # only the graph attribute `name` is written
    return document_text(v, keeps_dicts=False)


def expect_node_link(scope, v):
    if scope == "node":
        raise KeyError  # node attributes are not written
    if isinstance(v, float) and not math.isfinite(v):
        # Written as None: an edge holding it is refused, graph attributes holding it are dropped.
        raise KeyError if scope == "graph" else Refused
    return document_text(v, keeps_dicts=True)


def write_file(fn, **kw):
    def write(G, path):
        if fn(G, path, **kw) is False:
            raise Declined
    return write


def write_text(fn, **kw):
    def write(G, path):
        pathlib.Path(path).write_text(fn(G, **kw), encoding="utf-8")
    return write


def write_node_link(G, path):
    pathlib.Path(path).write_text(json.dumps(q.node_link_data(G)), encoding="utf-8")


# writer: (write to a path, reader, expectation, the classes it takes)
SIMPLE = (q.Graph, q.DiGraph)
WRITERS = {
    "write_gml": (write_file(q.write_gml), q.read_gml, expect_gml, SIMPLE),
    "write_gml_rdz_int_edge_attrs": (write_file(q.write_gml_rdz_int_edge_attrs), q.read_gml, expect_gml_fast,
                                     (q.Graph,)),
    "write_graphml": (write_file(q.write_graphml), q.read_graphml, expect_graphml, SIMPLE),
    "write_graphml_string_rust": (write_text(q.write_graphml_string_rust), q.read_graphml, expect_graphml_string,
                                  SIMPLE),
    "write_graphml_string_rust typed": (write_text(q.write_graphml_string_rust, infer_numeric_types=True),
                                        q.read_graphml, expect_graphml, SIMPLE),
    "write_gexf": (write_file(q.write_gexf), q.read_gexf, expect_gexf, SIMPLE),
    "write_gexf_string_rust": (write_text(q.write_gexf_string_rust), q.read_gexf, expect_gexf, SIMPLE),
    "node_link_data": (write_node_link, q.read_json_graph, expect_node_link, SIMPLE),
}


def same(got, want):
    if isinstance(want, float) and math.isnan(want):
        return isinstance(got, float) and math.isnan(got)
    if isinstance(want, float):
        return isinstance(got, float) and got == want and math.copysign(1, got) == math.copysign(1, want)
    return type(got) is type(want) and got == want


def graph_with(cls, scope, value):
    G = cls()
    if scope == "node":
        G.add_node(0, a=value)
        G.add_edge(0, 1)
    elif scope == "edge":
        G.add_edge(0, 1, a=value)
    else:
        G.graph["a"] = value
        G.add_edge(0, 1)
    return G


def read_back(H, scope):
    if scope == "node":
        return H.nodes["0"]["a"]
    if scope == "edge":
        return H.edges["0", "1"]["a"]
    return H.graph["a"]


@pytest.mark.parametrize("writer", WRITERS)
@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("scope", ["node", "edge", "graph"])
def test_every_value_reads_back_as_written_or_as_the_readme_says(writer, cls, scope, tmp_path):
    write, read, expect, classes = WRITERS[writer]
    path = tmp_path / "doc"
    for name, value in VALUES.items():
        G = graph_with(cls, scope, value)
        try:
            want = expect(scope, value) if cls in classes else Declined
            if want is Declined:
                raise Declined
        except (Declined, KeyError, Refused) as e:
            want = type(e)
        try:
            write(G, str(path))
        except Declined:
            assert want is Declined, name
            assert not path.exists() or path.read_bytes() == b"", name
            continue
        assert want is not Declined, name
        if want is Refused:
            with pytest.raises(OSError, match="data did not match"):
                read(str(path), mode="strict")
            continue
        H = read(str(path), mode="strict")
        assert type(H) is cls, name
        assert sorted(H.nodes) == ["0", "1"], name
        if want is KeyError:
            with pytest.raises(KeyError):
                read_back(H, scope)
            continue
        got = read_back(H, scope)
        assert same(got, want), (name, got, want)
        path.unlink()


@pytest.mark.parametrize("writer", WRITERS)
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph], ids=lambda c: c.__name__)
def test_multigraphs_are_refused_before_anything_is_written(writer, cls, tmp_path):
    write = WRITERS[writer][0]
    G = cls()
    G.add_edge(0, 1, a=1)
    G.add_edge(0, 1, a=2)
    path = tmp_path / "doc"
    if writer == "write_gml_rdz_int_edge_attrs":
        with pytest.raises(Declined):
            write(G, str(path))
    else:
        with pytest.raises(TypeError, match="MultiGraph or MultiDiGraph without losing parallel edges"):
            write(G, str(path))
    assert not path.exists()


NAMES = [5, -(2**63), "a", "C:\\d\\", "[", "]", "q\"'&<>", "a\r\nb", "é\U0001f600", "n\x00l", " s "]


@pytest.mark.parametrize("writer", [w for w in WRITERS if w != "write_gml_rdz_int_edge_attrs"])
def test_node_names_read_back_as_their_key_texts(writer, tmp_path):
    write, read = WRITERS[writer][:2]
    G = q.Graph()
    G.add_edges_from(zip(NAMES, NAMES[1:]))
    keys = q.node_link_data(G)["nodes"]
    assert keys[:3] == ["5", "-9223372036854775808", "str:1:a"]
    path = tmp_path / "doc"
    write(G, str(path))
    H = read(str(path), mode="strict")
    assert list(H.nodes) == keys
    assert sorted(tuple(sorted(e)) for e in H.edges) == sorted(tuple(sorted(e)) for e in zip(keys, keys[1:]))


def test_gexf_keeps_the_graph_name_as_text(tmp_path):
    path = tmp_path / "doc"
    for value in (5, 1.5, -0.0, float("nan"), True, "C:\\x [y]", None):
        G = q.Graph()
        G.graph.update(name=value, other=1)
        q.write_gexf(G, str(path))
        H = q.read_gexf(str(path), mode="strict")
        assert H.graph == {"name": xml_text(document_text(value, keeps_dicts=False))}
    G = q.Graph()
    G.graph["name"] = ""
    q.write_gexf(G, str(path))
    assert "name" not in q.read_gexf(str(path), mode="strict").graph


README_LINES = [
    "nodes are named by their key text, and read back as strings",
    "`node_link_data` writes no node attributes",
    "`write_gexf` keeps only the graph attribute `name`",
    "Integers outside 64 bits come back from every document format as their decimal text",
    "None, lists and tuples come back from every document format as their `str()`",
    "`write_graphml_string_rust` declares every key `string` unless `infer_numeric_types=True`",
    "GML has no booleans and no non-finite numbers",
]


@pytest.mark.parametrize("line", README_LINES)
def test_the_readme_says_what_the_tables_expect(line):
    section = README.split("## What the system does not do", 1)[1]
    assert line in " ".join(section.split())


# ---------------------------------------------------------------- writers refuse what would not read back


@pytest.mark.parametrize(
    "scope, key, value",
    [
        ("node", "id", 7),
        ("node", "id", "v"),
        ("node", "label", "zz"),
        ("edge", "source", 1),
        ("edge", "target", 2),
        ("graph", "directed", 1),
        ("graph", "node", {"id": 9, "label": "x"}),
        ("graph", "edge", {"source": 0, "target": 1}),
    ],
)
@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph], ids=lambda c: c.__name__)
def test_gml_refuses_attribute_names_the_reader_takes_for_structure(cls, scope, key, value, tmp_path):
    G = cls()
    G.add_edge(0, 1)
    if scope == "node":
        G.nodes[0][key] = value
    elif scope == "edge":
        G.edges[0, 1][key] = value
    else:
        G.graph[key] = value
    path = tmp_path / "doc.gml"
    with pytest.raises(OSError, match=f"failed closed: gml {scope} attribute name '{key}' is reserved"):
        q.write_gml(G, str(path))
    assert not path.exists()


@pytest.mark.parametrize(
    "scope, key, value",
    [("node", "source", 1), ("node", "target", 2), ("edge", "id", 3), ("edge", "label", "x"),
     ("graph", "multigraph", 1), ("graph", "label", "g"), ("graph", "id", 4), ("graph", "node", 5),
     ("graph", "name", "directed")],
)
def test_gml_keys_structural_elsewhere_are_ordinary_attributes(scope, key, value, tmp_path):
    G = q.Graph()
    G.add_edge(0, 1)
    (G.nodes[0] if scope == "node" else G.edges[0, 1] if scope == "edge" else G.graph)[key] = value
    path = tmp_path / "doc.gml"
    q.write_gml(G, str(path))
    H = q.read_gml(str(path), mode="strict")
    assert type(H) is q.Graph and list(H.edges) == [("0", "1")]
    got = H.nodes["0"] if scope == "node" else H.edges["0", "1"] if scope == "edge" else H.graph
    assert got == {key: value}


@pytest.mark.parametrize("key", ["source", "target", "label"])
def test_gml_int_fast_path_declines_structural_edge_keys(key):
    G = q.Graph()
    G.add_edge(0, 1, w=1, **{key: 7})
    out = io.BytesIO()
    assert q.write_gml_rdz_int_edge_attrs(G, out) is False and out.getvalue() == b""


@pytest.mark.parametrize("scope", ["node", "edge", "graph"])
@pytest.mark.parametrize(
    "writer, message",
    [
        (write_file(q.write_graphml), "write_graphml` failed closed: graphml attribute name must not be empty: for="),
        (write_text(q.write_graphml_string_rust),
         "write_graphml` failed closed: graphml attribute name must not be empty: for="),
        (write_file(q.write_gexf), "write_gexf` failed closed: gexf attribute name must not be empty: class="),
        (write_text(q.write_gexf_string_rust), "write_gexf` failed closed: gexf attribute name must not be empty: class="),
    ],
)
def test_xml_writers_refuse_an_empty_attribute_name(writer, message, scope, tmp_path):
    G = graph_with(q.Graph, scope, 1)
    target = G.nodes[0] if scope == "node" else G.edges[0, 1] if scope == "edge" else G.graph
    target[""] = target.pop("a")
    path = tmp_path / "doc"
    if "gexf" in message and scope == "graph":
        writer(G, str(path))  # GEXF writes no graph attribute but `name`
        assert q.read_gexf(str(path), mode="strict").graph == {}
        return
    with pytest.raises(OSError, match=message + scope):
        writer(G, str(path))
    assert not path.exists()


# ---------------------------------------------------------------- damaged documents


def xml_documents():
    G = q.DiGraph()
    G.add_edges_from([(0, 1, {"w": 1.5, "s": "x"}), (1, 2, {"w": 2.5})])
    G.add_node(3, c="red")
    G.graph["name"] = "g"
    U = q.Graph()
    U.add_edges_from((str(i), str(i + 1)) for i in range(9))
    out = []
    for H in (G, U):
        for name, write in (
            ("write_graphml", lambda g: _to_text(q.write_graphml, g)),
            ("write_graphml_string_rust", lambda g: q.write_graphml_string_rust(g)),
            ("write_graphml_string_rust flat", lambda g: q.write_graphml_string_rust(g, prettyprint=False)),
            ("write_gexf", lambda g: _to_text(q.write_gexf, g)),
            ("write_gexf_string_rust", lambda g: q.write_gexf_string_rust(g)),
        ):
            reader = q.read_gexf if "gexf" in name else q.read_graphml
            out.append(pytest.param(write(H), reader, id=f"{name}-{type(H).__name__}"))
    return out


def _to_text(fn, G):
    b = io.BytesIO()
    fn(G, b)
    return b.getvalue().decode("utf-8")


def cuts(text):
    """Every prefix that ends at a line end, and for a one-line document every cut after a '>'."""
    ends = [i + 1 for i, c in enumerate(text) if c == "\n"]
    if len(ends) <= 2:
        ends += [i + 1 for i, c in enumerate(text) if c == ">"]
    return sorted({e for e in ends if e < len(text.rstrip())})


@pytest.mark.parametrize("text, read", xml_documents())
def test_every_cut_of_a_written_xml_document_is_an_error_in_strict_mode(text, read, tmp_path):
    path = tmp_path / "doc"
    path.write_text(text, encoding="utf-8")
    whole = read(str(path), mode="strict")
    assert len(whole) > 3
    assert len(cuts(text)) > 5
    for end in cuts(text):
        path.write_text(text[:end], encoding="utf-8")
        with pytest.raises(OSError, match="failed closed: (graphml|gexf) xml parse error: "):
            read(str(path), mode="strict")


@pytest.mark.parametrize(
    "tail, reason",
    [
        ("", "left open at end of input"),
        ("junk", "text after the root element"),
        ("&amp;", "text after the root element"),
        ("<![CDATA[x]]>", "text after the root element"),
        ("<graphml/>", "second root element `graphml`"),
        ("<gexf></gexf>", "second root element `gexf`"),
    ],
)
@pytest.mark.parametrize("fmt", ["graphml", "gexf"])
def test_damaged_xml_fails_strict_and_hardened_keeps_what_it_read(fmt, tail, reason, tmp_path):
    G = q.Graph()
    G.add_edges_from([(0, 1), (1, 2)])
    text = _to_text(q.write_graphml if fmt == "graphml" else q.write_gexf, G)
    if tail == "":
        text = text[: text.rindex("</graph>")]  # cut: the graph is still open
    else:
        text = text + "\n<!-- a comment is fine -->\n" + tail + "\n"
    path = tmp_path / "doc"
    path.write_text(text, encoding="utf-8")
    read = q.read_graphml if fmt == "graphml" else q.read_gexf
    with pytest.raises(OSError, match=f"read_{fmt}` failed closed: {fmt} xml parse error: .*{reason}"):
        read(str(path), mode="strict")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        H = read(str(path), mode="hardened")
    assert sorted(H.edges) == [("0", "1"), ("1", "2")]
    assert [str(w.message) for w in caught if reason in str(w.message)] != []


@pytest.mark.parametrize("fmt", ["graphml", "gexf"])
def test_xml_trailing_white_space_and_comments_are_fine(fmt, tmp_path):
    G = q.Graph()
    G.add_edge(0, 1)
    text = _to_text(q.write_graphml if fmt == "graphml" else q.write_gexf, G) + "\n \t<!-- end -->\n<?pi x?>\n"
    path = tmp_path / "doc"
    path.write_text(text, encoding="utf-8")
    read = q.read_graphml if fmt == "graphml" else q.read_gexf
    assert list(read(str(path), mode="strict").edges) == [("0", "1")]


# ---------------------------------------------------------------- byte-order marks and NUL in warnings


@pytest.mark.parametrize("fmt", ["gml", "json"])
@pytest.mark.parametrize("mode", ["strict", "hardened"])
def test_a_byte_order_mark_before_gml_and_json_is_skipped(fmt, mode, tmp_path):
    G = q.DiGraph()
    G.add_edge(0, 1, w="x")
    G.graph["g"] = 1
    path = tmp_path / "doc"
    if fmt == "gml":
        q.write_gml(G, str(path))
        read = q.read_gml
    else:
        write_node_link(G, str(path))
        read = q.read_json_graph
    path.write_bytes(b"\xef\xbb\xbf" + path.read_bytes())
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        H = read(str(path), mode=mode)
    assert type(H) is q.DiGraph and list(H.edges(data=True)) == [("0", "1", {"w": "x"})] and H.graph == {"g": 1}


@pytest.mark.parametrize(
    "fmt, doc, shown",
    [
        ("gml", b'graph [ node [ id 0 label "a" ] edge [ source "\x006" target 0 ] ]',
         "invalid edge source id '\\x006'"),
        ("gml", b'graph [ node [ id "7\x00" label "a" ] ]', "invalid node id '7\\x00'"),
        ("graphml",
         b'<graphml><graph edgedefault="undirected"><node id="a"><data key="k\x00">1</data></node></graph></graphml>',
         "graphml data key not declared: key=k\\x00"),
        ("json", b'{"mode":"hard\\u0000","directed":false,"graph_attrs":{},"nodes":[],"edges":[]}',
         "unknown variant `hard\\x00`"),
    ],
)
def test_a_nul_in_a_hardened_warning_is_shown_escaped(fmt, doc, shown, tmp_path):
    path = tmp_path / "doc"
    path.write_bytes(doc)
    read = {"gml": q.read_gml, "graphml": q.read_graphml, "json": q.read_json_graph}[fmt]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        read(str(path), mode="hardened")
    texts = [str(w.message) for w in caught]
    assert texts and all("\x00" not in t for t in texts)
    assert any(shown in t for t in texts), texts


# ---------------------------------------------------------------- GML strings that look like structure


@pytest.mark.parametrize("value", ["[", "]", "[]", "a[", "directed", "node", "graph [", "\\", "\\\"", "&#92;"])
@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph], ids=lambda c: c.__name__)
def test_gml_strings_that_look_like_structure_stay_strings(cls, value, tmp_path):
    G = cls()
    G.add_edge(value, 0, a=value)
    G.add_node(0, a=value)
    G.graph["a"] = value
    path = tmp_path / "doc.gml"
    for write in (q.write_gml,):
        write(G, str(path))
        for mode in ("strict", "hardened"):
            with warnings.catch_warnings():
                warnings.simplefilter("error")
                H = q.read_gml(str(path), mode=mode)
            assert type(H) is cls
            key = q.node_link_data(G)["nodes"][0]
            assert list(H.nodes) == [key, "0"]
            assert list(H.edges(data=True)) == [(key, "0", {"a": value})]
            assert H.nodes["0"] == {"a": value} and H.graph == {"a": value}


@pytest.mark.parametrize("value", ["[", "]", "C:\\dir\\", "a\\ b", "\\"])
def test_gml_int_fast_path_strings_read_back(value, tmp_path):
    G = q.Graph()
    G.add_edge(0, 1, a=value)
    G.add_edge(1, 2, b=1)
    path = tmp_path / "doc.gml"
    assert q.write_gml_rdz_int_edge_attrs(G, str(path)) is True
    H = q.read_gml(str(path), mode="strict")
    assert list(H.edges(data=True)) == [("0", "1", {"a": value}), ("1", "2", {"b": 1})]
