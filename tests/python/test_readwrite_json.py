"""Node-link JSON: node_link_data's document, read_json_graph's dispatch, modes, decisions and
warnings, node_link_graph's parameters, value forms (including the mended -0), and round trips."""

import io
import math
import warnings

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx


def doc(**members):
    base = {"mode": "strict", "nodes": [], "edges": []}
    base.update(members)
    return base


def read(text, mode="strict"):
    return _qvx.read_json_graph(io.StringIO(text), mode=mode)


def read_hardened(text):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        g = read(text, "hardened")
    return g, [str(w.message) for w in caught]


# ---- node_link_data ----

def test_node_link_data_of_a_graph():
    G = _qvx.Graph()
    G.add_edge(1, 2, weight=1.5)
    assert _qvx.node_link_data(G) == {"mode": "strict", "directed": False, "graph_attrs": {}, "nodes": ["1", "2"],
                                      "edges": [{"left": "1", "right": "2", "attrs": {"weight": 1.5}}]}


def test_node_link_data_values_names_and_order():
    G = _qvx.Graph()
    G.add_nodes_from([1, 2, 3])
    G.add_edge(3, 1, w=2.0, nan=float("nan"), inf=float("inf"), flag=True, nested={"b": 1, "a": {"c": "x"}})
    G.add_edge(2, 1)
    G.add_node("a", colour="red")
    G.graph.update({"name": "g", 3: "x"})
    d = _qvx.node_link_data(G)
    assert d["nodes"] == ["1", "2", "3", "str:1:a"] and d["graph_attrs"] == {"name": "g", "3": "x"}
    assert [(e["left"], e["right"]) for e in d["edges"]] == [("1", "3"), ("1", "2")]
    attrs = d["edges"][0]["attrs"]
    assert attrs == {"w": 2.0, "nan": None, "inf": None, "flag": True, "nested": {"b": 1, "a": {"c": "x"}}}
    assert type(attrs["w"]) is float and list(attrs["nested"]) == ["b", "a"]


def test_node_link_data_of_a_digraph_and_refusals():
    D = _qvx.DiGraph()
    D.add_edges_from([("b", "a"), ("a", "b"), ("a", "c")])
    d = _qvx.node_link_data(D)
    assert d["directed"] is True and d["mode"] == "strict"
    assert [(e["left"], e["right"]) for e in d["edges"]] == [("str:1:b", "str:1:a"), ("str:1:a", "str:1:b"),
                                                          ("str:1:a", "str:1:c")]
    for cls in ("MultiGraph", "MultiDiGraph"):
        with pytest.raises(TypeError, match="node_link_data does not support MultiGraph or MultiDiGraph"):
            _qvx.node_link_data(getattr(_qvx, cls)())


def test_node_link_data_sees_pending_edge_edits():
    G = _qvx.Graph()
    G.add_edge("a", "b")
    G["a"]["b"]["w"] = 7  # a Python-side edit of a live dict
    assert _qvx.node_link_data(G)["edges"][0]["attrs"] == {"w": 7}


# ---- read_json_graph ----

@pytest.mark.parametrize(
    "text, cls",
    [
        ('{"mode":"strict","directed":true,"nodes":["a"],"edges":[]}', "DiGraph"),
        ('{"mode":"strict","directed":false,"nodes":["a"],"edges":[]}', "Graph"),
        ('{"mode":"strict","nodes":["a"],"edges":[]}', "Graph"),
        ('{"multigraph":false,"mode":"strict","nodes":["a"],"edges":[]}', "Graph"),
    ],
)
def test_the_directed_flag_picks_the_class(text, cls):
    assert type(read(text)).__name__ == cls


@pytest.mark.parametrize(
    "text, message",
    [
        ('{"multigraph": null}', "read_json_graph expected `multigraph` to be a bool when present"),
        ('{"multigraph": "no"}', "read_json_graph expected `multigraph` to be a bool when present"),
        ('{"directed": 1}', "read_json_graph expected `directed` to be a bool when present"),
        ('{"multigraph": true, "whatever": [1]}', "read_json_graph does not support multigraph payloads"),
        ('{"multigraph": 1, "directed": 1}', "read_json_graph expected `multigraph` to be a bool"),
    ],
)
def test_flag_refusals(text, message):
    with pytest.raises(TypeError, match=message):
        read(text)


@pytest.mark.parametrize(
    "text, reason",
    [
        ('{"mode":"strict","nodes":[],"edges":[]} x', "json parse error: trailing characters"),
        ('{"mode":"Strict","nodes":[],"edges":[]}', "json parse error: unknown variant `Strict`, expected `strict` or "
                                                    "`hardened`"),
        ('{"mode":"strict","nodes":[{"id":"a"}],"edges":[]}', "json parse error: invalid type: map, expected a string"),
        ('["strict",true,{},[],[]]', "json graph directed=true but read into undirected Graph"),
        ('{"mode":"strict","nodes":["a",""],"edges":[]}', "empty node id in json graph"),
        ('{"mode":"strict","nodes":[],"edges":[{"left":"","right":"b","attrs":{}}]}', "empty edge endpoint in json graph"),
    ],
)
def test_strict_defects_fail_closed_and_hardened_ones_warn(text, reason):
    with pytest.raises(OSError) as info:
        read(text)
    assert str(info.value).startswith("readwrite `read_json_graph` failed closed: " + reason)
    g, caught = read_hardened(text)
    assert len(caught) == 1 and caught[0].startswith(reason)
    reader = [(r["action"], r["rationale"]) for r in g.decision_records() if r["operation"] == "read_json_graph"]
    assert reader[0][0] == "full_validate" and reader[0][1].startswith(reason)


def test_hardened_reads_skip_and_order():
    g, caught = read_hardened('{"mode":"strict","nodes":["c","","a"],"edges":['
                              '{"left":"a","right":"z","attrs":{"w":1}},{"left":"","right":"q","attrs":{}},'
                              '{"left":"z","right":"a","attrs":{"w":2}}]}')
    assert caught == ["empty node id in json graph", "empty edge endpoint in json graph"]
    assert list(g) == ["c", "a", "z"] and list(g.edges(data=True)) == [("a", "z", {"w": 2})]
    empty, caught = read_hardened("not json")
    assert len(empty) == 0 and caught == ["json parse error: expected ident at line 1 column 2"]


def test_read_mode_argument_and_records():
    with pytest.raises(ValueError, match="invalid compatibility mode `loose`"):
        read('{"mode":"strict","nodes":[],"edges":[]}', "loose")
    with pytest.raises(TypeError, match="argument 'mode'"):
        _qvx.read_json_graph(io.StringIO("{}"), mode=1)
    # The document's own mode is not used: the call's mode decides.
    g = read('{"mode":"hardened","nodes":["a"],"edges":[]}', "strict")
    with pytest.raises(OSError, match="failed closed: empty node id"):
        read('{"mode":"hardened","nodes":[""],"edges":[]}', "strict")
    d = read('{"mode":"strict","directed":true,"nodes":["a"],"edges":[]}')
    for graph, done in ((g, "json graph parse completed"), (d, "digraph json graph parse completed")):
        reader = [(r["action"], r["rationale"]) for r in graph.decision_records() if r["operation"] == "read_json_graph"]
        assert reader == [("allow", done)]


def test_snapshot_fallback_and_store_refusal():
    g = read('{"mode":"strict","graph_attrs":5,"nodes":["a"],"node_attrs":{"a":{"x":1}},"edges":'
             '[{"left":"a","right":"b","attrs":{}}]}')
    assert list(g) == ["a", "b"] and g.graph == {} and g.nodes["a"] == {}
    with pytest.raises(OSError, match="operation `add_edge` failed closed: incompatible edge metadata"):
        read('{"mode":"strict","nodes":[],"edges":[{"left":"a","right":"b","attrs":{"__qvx_incompatible_x":1}}]}',
             "hardened")


def attr_read(value_text):
    # In an edge's attributes, which the snapshot fallback reads the same way.
    g = read('{"mode":"strict","nodes":[],"edges":[{"left":"a","right":"b","attrs":{"v":' + value_text + '}}]}')
    return g["a"]["b"]["v"]


@pytest.mark.parametrize(
    "text, expect, kind",
    [
        ("9223372036854775807", 9223372036854775807, int),
        ("-9223372036854775808", -9223372036854775808, int),
        ("9223372036854775808", 9223372036854775808.0, float),
        ("1", 1, int),
        ("1.0", 1.0, float),
        ("1e2", 100.0, float),
        ("1e-400", 0.0, float),
        ('"caf\\u00e9\\t"', "café\t", str),
        ("{}", {}, dict),
    ],
)
def test_value_forms(text, expect, kind):
    v = attr_read(text)
    assert v == expect and type(v) is kind


def test_minus_zero_reads_as_a_float():
    v = attr_read("-0")
    assert type(v) is float and math.copysign(1.0, v) == -1.0


@pytest.mark.parametrize("text, fault", [("1e400", "number out of range"), ("null", "data did not match"),
                                         ("[1]", "data did not match"), ('{"a":{"b":null}}', "data did not match")])
def test_value_refusals(text, fault):
    with pytest.raises(OSError, match=fault):
        attr_read(text)


def test_repeated_members_and_nesting_limit():
    assert list(attr_read('{"a":1,"b":2,"a":3}').items()) == [("a", 3), ("b", 2)]
    with pytest.raises(OSError, match="duplicate field `nodes`"):
        read('{"mode":"strict","nodes":[],"nodes":[],"edges":[]}')

    def nested(depth):  # the record, graph_attrs, then maps down to `depth` levels
        inner = "1"
        for _ in range(depth - 2):
            inner = '{"k":' + inner + "}"
        return '{"mode":"strict","graph_attrs":{"k":' + inner + '},"nodes":[],"edges":[]}'
    read(nested(127))
    with pytest.raises(OSError, match="recursion limit exceeded"):
        read(nested(128))


# ---- node_link_graph and round trips ----

def test_round_trips():
    G = _qvx.Graph()
    G.add_edge(1, 2, weight=1.5)
    G.add_edge("a", "b", k={"x": [1] and 1})
    G.graph["name"] = "g"
    H = _qvx.node_link_graph(_qvx.node_link_data(G))
    assert type(H) is _qvx.Graph and list(H) == ["1", "2", "str:1:a", "str:1:b"]
    assert list(H.edges(data=True)) == [("1", "2", {"weight": 1.5}), ("str:1:a", "str:1:b", {"k": {"x": 1}})]
    assert H.graph == {"name": "g"}
    D = _qvx.DiGraph()
    D.add_edges_from([(1, 2), (2, 1)])
    R = _qvx.node_link_graph(_qvx.node_link_data(D))
    assert type(R) is _qvx.DiGraph and list(R.edges()) == [("1", "2"), ("2", "1")]


def test_non_finite_values_do_not_round_trip():
    G = _qvx.Graph()
    G.add_edge(1, 2, w=float("nan"))
    data = _qvx.node_link_data(G)
    assert data["edges"][0]["attrs"] == {"w": None}
    with pytest.raises(OSError, match="data did not match any variant"):
        _qvx.node_link_graph(data)


@pytest.mark.parametrize("kwargs", [{"attrs": {}}, {"link": "edges"}, {"source": "Source"}, {"key": "k"}])
def test_node_link_graph_serves_default_parameters_only(kwargs):
    with pytest.raises(RodozezUNotImplemented, match="only supports default parameters for node_link_graph"):
        _qvx.node_link_graph({"a": set()}, mode="nonsense", **kwargs)  # neither the data nor the mode is read


def test_node_link_graph_arguments():
    assert type(_qvx.node_link_graph(doc(), directed=True, multigraph=False, name="id")) is _qvx.Graph
    assert type(_qvx.node_link_graph(doc(directed=True))) is _qvx.DiGraph
    with pytest.raises(TypeError, match="argument 'directed'"):
        _qvx.node_link_graph(doc(), directed=1)
    with pytest.raises(TypeError, match="node_link_graph does not support multigraph payloads"):
        _qvx.node_link_graph({"multigraph": True}, multigraph=False)
    with pytest.raises(TypeError, match="node_link_graph expected `directed` to be a bool"):
        _qvx.node_link_graph({"directed": "yes"})
    with pytest.raises(TypeError, match="not JSON serializable"):
        _qvx.node_link_graph({"mode": "strict", "nodes": {1}, "edges": []})
    with pytest.raises(OSError, match="json parse error: "):
        _qvx.node_link_graph(doc(graph_attrs={"w": float("nan")}))
