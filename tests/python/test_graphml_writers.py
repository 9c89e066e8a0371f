"""write_graphml and write_graphml_string_rust."""

import io
import math

import pytest

import quorvex._qvx as q

HEADER = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<graphml xmlns="http://graphml.graphdrawing.org/xmlns" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
    'xsi:schemaLocation="http://graphml.graphdrawing.org/xmlns '
    'http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd">'
)


def written(G):
    s = io.StringIO()
    assert q.write_graphml(G, s) is None
    return s.getvalue()


def keys(text):
    return [line.strip() for line in text.split("\n") if line.strip().startswith("<key")]


@pytest.fixture
def attributed():
    G = q.Graph()
    G.graph["name"] = "g"
    G.add_node("a", color="red", size=3)
    G.add_node("b", color="blue", size=4)
    G.add_edge("a", "b", weight=1.5)
    return G


# ---- write_graphml ----

@pytest.mark.parametrize("cls, edgedefault", [(q.Graph, "undirected"), (q.DiGraph, "directed")])
def test_write_graphml_empty_graph_is_five_lines(cls, edgedefault):
    text = written(cls())
    assert text == (
        HEADER + "\n"
        f'  <graph id="G" edgedefault="{edgedefault}">\n'
        "  </graph>\n"
        "</graphml>"
    )
    assert len(text.split("\n")) == 5


def test_write_graphml_keys_share_one_counter(attributed):
    assert keys(written(attributed)) == [
        '<key id="g0" for="graph" attr.name="name" attr.type="string"/>',
        '<key id="n1" for="node" attr.name="color" attr.type="string"/>',
        '<key id="n2" for="node" attr.name="size" attr.type="int"/>',
        '<key id="e3" for="edge" attr.name="weight" attr.type="double"/>',
    ]


def test_write_graphml_to_a_path_and_with_defaults(tmp_path):
    G = q.Graph()
    G.graph["node_default"] = {"color": "red"}
    G.add_node(1, color="green")
    G.add_node("x&y")
    p = tmp_path / "g.graphml"
    q.write_graphml(G, str(p))
    text = p.read_text()
    assert '  <key id="n0" for="node" attr.name="color" attr.type="string">\n    <default>red</default>\n  </key>' in text
    assert 'attr.name="node_default"' not in text
    assert '<node id="1">' in text and '<node id="str:3:x&amp;y"/>' in text


def test_write_graphml_bad_default_is_ignored_whatever_the_mode():
    G = q.Graph()
    G.graph["node_default"] = 5
    G.add_node("a", color="red")
    previous = q.get_thread_compatibility_mode()
    q.set_thread_compatibility_mode("strict")
    try:
        text = written(G)
    finally:
        q.set_thread_compatibility_mode(previous)
    assert "<default>" not in text
    assert '<data key="n0">red</data>' in text


def test_writers_see_edits_made_through_live_dicts(attributed):
    attributed.nodes["a"]["color"] = "green"
    attributed["a"]["b"]["weight"] = 2.5
    attributed.edges["a", "b"]["extra"] = True
    text = written(attributed)
    assert '<data key="n1">green</data>' in text
    assert '<data key="e4">2.5</data>' in text
    assert 'attr.name="extra" attr.type="boolean"' in text
    s = q.write_graphml_string_rust(attributed)
    assert ">green</data>" in s and ">2.5</data>" in s and ">true</data>" in s


@pytest.mark.parametrize("writer", ["write_graphml", "write_graphml_string_rust"])
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_writers_refuse_multigraphs(writer, cls):
    G = cls()
    G.add_edge(1, 2)
    args = (G, io.StringIO()) if writer == "write_graphml" else (G,)
    with pytest.raises(TypeError, match=f"^{writer} does not support MultiGraph or MultiDiGraph without losing parallel edges$"):
        getattr(q, writer)(*args)


# ---- write_graphml_string_rust ----

def string_keys(G, **kw):
    return keys(q.write_graphml_string_rust(G, **kw))


def test_string_writer_default_keys_are_strings():
    G = q.Graph()
    G.add_node("a", color="red")
    G.add_edge("a", "b", weight=0.5)
    assert string_keys(G) == [
        '<key id="d0" for="node" attr.name="color" attr.type="string"/>',
        '<key id="d1" for="edge" attr.name="weight" attr.type="string"/>',
    ]
    assert string_keys(G, infer_numeric_types=True)[1] == '<key id="d1" for="edge" attr.name="weight" attr.type="double"/>'


@pytest.mark.parametrize(
    "values, kind",
    [([1, 2], "long"), ([1, 2.5], "double"), ([True, 1], "string"), ([True], "boolean"), ([{"m": 1}], "string")],
)
def test_string_writer_inferred_types(values, kind):
    G = q.Graph()
    for i, v in enumerate(values):
        G.add_node(i, v=v)
    assert string_keys(G, infer_numeric_types=True) == [f'<key id="d0" for="node" attr.name="v" attr.type="{kind}"/>']


def test_string_writer_layout_options():
    G = q.DiGraph()
    G.graph["node_default"] = {"a": 1.5, "n": math.nan}
    G.add_node("a", label="x\ty")
    G.add_edge("a", "b", id=7, label="e")
    G.add_edge("b", "c")
    pretty = q.write_graphml_string_rust(G, named_key_ids=True, edge_id_from_attribute="id")
    assert pretty.endswith("</graphml>\n")
    assert pretty.split("\n")[2:] == [
        '  <key id="id" for="edge" attr.name="id" attr.type="string"/>',
        '  <key id="label" for="node" attr.name="label" attr.type="string"/>',
        '  <key id="label" for="edge" attr.name="label" attr.type="string"/>',
        '  <key id="node_default" for="graph" attr.name="node_default" attr.type="string"/>',
        '  <graph id="G" edgedefault="directed">',
        '    <node id="str:1:a">',
        '      <data key="label">x\ty</data>',
        "    </node>",
        '    <node id="str:1:b"/>',
        '    <node id="str:1:c"/>',
        '    <edge source="str:1:a" target="str:1:b" id="7">',
        '      <data key="id">7</data>',
        '      <data key="label">e</data>',
        "    </edge>",
        '    <edge source="str:1:b" target="str:1:c"/>',
        # Nested maps are compact JSON; a NaN inside one has no JSON form and is written null.
        '    <data key="node_default">{&quot;a&quot;:1.5,&quot;n&quot;:null}</data>',
        "  </graph>",
        "</graphml>",
        "",
    ]
    compact = q.write_graphml_string_rust(G, prettyprint=False)
    assert "\n" not in compact
    assert compact.startswith('<?xml version="1.0" encoding="UTF-8"?><graphml ')
    assert '<graph id="G" edgedefault="directed"><node id="str:1:a"><data key="d1">x\ty</data></node>' in compact


@pytest.mark.parametrize(
    "kw, param",
    [({"prettyprint": 1}, "prettyprint"), ({"infer_numeric_types": "yes"}, "infer_numeric_types"),
     ({"named_key_ids": None}, "named_key_ids"), ({"edge_id_from_attribute": 3}, "edge_id_from_attribute")],
)
def test_string_writer_option_types_are_checked_first(kw, param):
    with pytest.raises(TypeError, match=f"argument '{param}'"):
        q.write_graphml_string_rust(q.MultiGraph(), **kw)
