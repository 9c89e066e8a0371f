"""read_gexf, write_gexf and write_gexf_string_rust."""

import io
import warnings

import pytest

import quorvex._qvx as q


def gexf(body, edgetype="undirected", graph_attrs=""):
    return (
        '<?xml version="1.0" encoding="UTF-8"?><gexf version="1.2">'
        f'<graph defaultedgetype="{edgetype}"{graph_attrs}>{body}</graph></gexf>'
    )


def read(text, **kw):
    return q.read_gexf(io.StringIO(text), **kw)


def rationales(G):
    return [r["rationale"] for r in G.decision_records()]


@pytest.fixture
def attributed():
    G = q.Graph()
    G.add_node("x", b=1, a=2, label=7)
    G.add_node("y", a=2.5)
    G.add_node("z")
    G.add_edge("x", "y", c="t")
    return G


# ---- write_gexf_string_rust / write_gexf ----


def test_declarations_labels_and_merged_types(attributed):
    s = q.write_gexf_string_rust(attributed)
    assert (
        '    <attributes mode="static" class="node">\n'
        '      <attribute id="0" title="a" type="string"/>\n'
        '      <attribute id="1" title="b" type="long"/>\n'
        "    </attributes>\n"
        '    <attributes mode="static" class="edge">\n'
        '      <attribute id="2" title="c" type="string"/>\n'
        "    </attributes>\n"
    ) in s
    # keys of str nodes are their id and, without a label, their label
    assert '<node id="str:1:x" label="7">' in s
    assert '<node id="str:1:z" label="str:1:z"/>' in s
    assert '<edge source="str:1:x" target="str:1:y" id="0">' in s
    assert s.endswith("</gexf>")


@pytest.mark.parametrize("cls, edgetype", [(q.Graph, "undirected"), (q.DiGraph, "directed")])
def test_graph_element_and_name(cls, edgetype):
    G = cls()
    assert f'<graph defaultedgetype="{edgetype}" mode="static" name="">' in q.write_gexf_string_rust(G)
    G.graph.update(name="a&b", other=1)
    s = q.write_gexf_string_rust(G)
    assert f'<graph defaultedgetype="{edgetype}" mode="static" name="a&amp;b">' in s
    assert "other" not in s


def test_pending_attribute_edits_are_written():
    G = q.Graph()
    G.add_edge(1, 2)
    G.nodes[1]["k"] = True
    G[1][2]["weight"] = 0.5
    G.graph["name"] = "n"
    s = q.write_gexf_string_rust(G)
    assert '<attribute id="0" title="k" type="boolean"/>' in s
    assert '<attvalue for="0" value="true"/>' in s
    assert '<edge source="1" target="2" id="0" weight="0.5"/>' in s
    assert 'name="n"' in s


def test_write_gexf_sinks_get_the_string_writers_text(tmp_path, attributed):
    text = q.write_gexf_string_rust(attributed)
    s = io.StringIO()
    assert q.write_gexf(attributed, s) is None
    assert s.getvalue() == text
    path = tmp_path / "g.gexf"
    q.write_gexf(g=attributed, path=str(path))
    assert path.read_text(encoding="utf-8") == text


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_multigraphs_refused_naming_write_gexf(tmp_path, cls):
    G = cls()
    G.add_edge(1, 2)
    msg = "write_gexf does not support MultiGraph or MultiDiGraph without losing parallel edges"
    with pytest.raises(TypeError) as e:
        q.write_gexf_string_rust(G)
    assert str(e.value) == msg
    target = tmp_path / "out.gexf"
    target.write_text("keep")
    with pytest.raises(TypeError) as e:
        q.write_gexf(G, str(target))
    assert str(e.value) == msg
    assert target.read_text() == "keep"
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        q.write_gexf_string_rust(42)


# ---- read_gexf ----


@pytest.mark.parametrize(
    "edgetype, cls",
    [("mutual", q.DiGraph), ("Directed", q.DiGraph), ("undirected", q.Graph)],
)
def test_read_gexf_class_by_declaration(edgetype, cls):
    G = read(gexf('<edge source="a" target="b"/>', edgetype), mode="strict")
    assert type(G) is cls and list(G.edges()) == [("a", "b")]
    if cls is q.DiGraph:
        G = read(gexf('<edge source="a" target="b"/><edge source="b" target="a"/>', edgetype), mode="strict")
        assert list(G.edges()) == [("a", "b"), ("b", "a")]


def test_read_gexf_without_declaration_is_a_graph():
    G = read('<gexf><graph><node id="a"/></graph></gexf>', mode="strict")
    assert type(G) is q.Graph and list(G) == ["a"]


def test_defaultedgetype_static_by_mode():
    text = gexf('<node id="a"/>', "static")
    with pytest.raises(OSError) as e:
        read(text, mode="strict")
    assert e.value.args == ("readwrite `read_gexf` failed closed: gexf defaultedgetype invalid: value=static",)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the pre-pass only logs it
        G = read(text, mode="hardened")
    assert type(G) is q.Graph and list(G) == ["a"]
    # once from the entry's own pre-pass, once from the kernel's
    assert rationales(G)[:3] == ["gexf defaultedgetype invalid: value=static"] * 2 + ["gexf parse completed"]


def test_weights_ids_and_labels_as_read():
    G = read(
        gexf(
            '<node id="1" label="one"/><node id="01"/>'
            '<edge source="1" target="01" weight="2.5"/><edge source="01" target="2" weight=" 2.5" id="e"/>'
        ),
        mode="strict",
    )
    assert list(G.nodes(data=True)) == [("1", {"label": "one"}), ("01", {}), ("2", {})]
    assert list(G.edges(data=True)) == [("1", "01", {"weight": 2.5}), ("01", "2", {"weight": " 2.5", "id": "e"})]


def test_hardened_warnings_are_issued_in_order():
    text = gexf('<edge source="a" target="b"/><edge source="b" target="a"/><node/><edge source="c"/>')
    with pytest.warns(RuntimeWarning) as got:
        G = read(text, mode="hardened")
    assert [str(w.message) for w in got] == [
        'gexf multiedge not supported: source="b" target="a"',
        "gexf node missing id attribute",
        'gexf edge missing source/target: source="c" target=""',
    ]
    assert G.mode == "hardened" and list(G.edges()) == [("a", "b")]
    with pytest.raises(OSError, match="gexf multiedge not supported"):
        read(text, mode="strict")


@pytest.mark.parametrize("mode", ["strict", "hardened"])
@pytest.mark.parametrize(
    "body, reason",
    [
        ('<node id="a" id="b"/>', "gexf node attribute parse error: position"),
        ('<node id="&nope;"/>', "xml attribute decode error: at 0..6: unrecognized entity `nope`"),
    ],
)
def test_faulty_bytes_fail_in_both_modes(mode, body, reason):
    with pytest.raises(OSError) as e:
        read(gexf(body), mode=mode)
    assert str(e.value).startswith(f"readwrite `read_gexf` failed closed: {reason}")


@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph])
def test_written_graph_reads_back(tmp_path, cls):
    G = cls()
    G.add_node("x", f=-1.5, s=" <&> ", t=False, label="X")
    G.add_edge("x", "y", weight=3, n=2)
    G.add_edge("y", "y")
    G.graph["name"] = "g"
    path = tmp_path / "g.gexf"
    q.write_gexf(G, path)
    H = q.read_gexf(str(path), mode="strict")
    assert type(H) is cls
    k = {n: f"str:1:{n}" for n in "xy"}
    assert list(H.nodes(data=True)) == [
        (k["x"], {"label": "X", "f": -1.5, "s": " <&> ", "t": False}),
        (k["y"], {"label": k["y"]}),
    ]
    # an Int weight is written as its text and reads back as a float
    assert list(H.edges(data=True)) == [
        (k["x"], k["y"], {"id": "0", "weight": 3.0, "n": 2}),
        (k["y"], k["y"], {"id": "1"}),
    ]
    assert H.graph == {"name": "g"}


def test_read_gexf_mode_argument_order(tmp_path):
    missing = str(tmp_path / "none.gexf")
    with pytest.raises(FileNotFoundError):
        q.read_gexf(missing, mode="Strict")
    with pytest.raises(ValueError, match=r"invalid compatibility mode `Strict`"):
        read(gexf(""), mode="Strict")
    with pytest.raises(TypeError, match="mode"):
        q.read_gexf(missing, mode=1)


def test_read_gexf_takes_the_thread_mode_by_default():
    q.set_thread_compatibility_mode("hardened")
    with pytest.warns(RuntimeWarning, match="gexf node missing id attribute"):
        G = read(gexf("<node/>"))
    assert G.mode == "hardened"


@pytest.mark.parametrize(
    "fn, signature",
    [
        (q.read_gexf, "(path, mode=None)"),
        (q.read_graphml, "(path, mode=None)"),
        (q.write_gexf, "(g, path)"),
        (q.write_gexf_string_rust, "(g)"),
    ],
)
def test_xml_entry_signatures(fn, signature):
    assert fn.__text_signature__ == signature
