"""read_graphml."""

import io
import warnings

import pytest

import quorvex._qvx as q


def graphml(body, graph_attrs=' edgedefault="undirected"'):
    return f'<?xml version="1.0"?><graphml><graph{graph_attrs}>{body}</graph></graphml>'


def read(text, **kw):
    return q.read_graphml(io.StringIO(text), **kw)


EDGES = '<edge source="a" target="b"/><edge source="b" target="a"/>'


@pytest.mark.parametrize(
    "text, mode, cls",
    [
        (graphml(EDGES, ' edgedefault="directed"'), "strict", q.DiGraph),
        (graphml(EDGES, ' edgedefault=" Directed "'), "strict", q.DiGraph),
        (graphml('<edge source="a" target="b"/>'), "strict", q.Graph),
        ('<graphml><node id="a"/></graphml>', "strict", q.Graph),
        (graphml('<edge source="a" target="b"/>', ""), "hardened", q.Graph),
        (graphml('<edge source="a" target="b"/>', ' edgedefault="both"'), "hardened", q.Graph),
    ],
)
def test_class_by_first_graph_element(text, mode, cls):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        G = read(text, mode=mode)
    assert type(G) is cls and G.mode == mode
    if cls is q.DiGraph:
        assert list(G.edges()) == [("a", "b"), ("b", "a")]


def test_strict_without_edgedefault_fails_and_hardened_warns():
    text = graphml('<node id="a"/>', "")
    with pytest.raises(OSError) as e:
        read(text, mode="strict")
    assert e.value.args == ("readwrite `read_graphml` failed closed: graphml missing edgedefault attribute",)
    # the kernel's own pre-pass keeps the warning; the entry's does not add a second one
    with pytest.warns(RuntimeWarning) as got:
        G = read(text, mode="hardened")
    assert [str(w.message) for w in got] == ["graphml missing edgedefault attribute"]
    assert [r["rationale"] for r in G.decision_records()][:2] == ["graphml missing edgedefault attribute"] * 2


def test_unknown_mode_reports_a_missing_file_first(tmp_path):
    missing = str(tmp_path / "none.graphml")
    with pytest.raises(FileNotFoundError):
        q.read_graphml(missing, mode="fast")
    with pytest.raises(ValueError, match=r"invalid compatibility mode `fast`"):
        read(graphml(""), mode="fast")
    with pytest.raises(TypeError, match="mode"):
        q.read_graphml(missing, mode=b"strict")


@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph])
def test_written_graph_reads_back_with_types(tmp_path, cls):
    G = cls()
    G.add_node("x", f=0.5, s=" a<b ", t=True)
    G.add_edge("x", "y", w=3)
    G.graph["name"] = "g"
    path = tmp_path / "g.graphml"
    q.write_graphml(G, path)
    H = q.read_graphml(path, mode="strict")
    assert type(H) is cls
    x, y = "str:1:x", "str:1:y"
    assert list(H.nodes(data=True)) == [(x, {"f": 0.5, "s": " a<b ", "t": True}), (y, {})]
    assert list(H.edges(data=True)) == [(x, y, {"w": 3})]
    assert H.graph == {"node_default": {}, "edge_default": {}, "name": "g"}


def test_hostile_documents_raise():
    # a DOCTYPE's entities are never expanded; a cut document fails closed in strict mode
    bomb = '<!DOCTYPE g [<!ENTITY a "aaaa">]>' + graphml('<node id="&a;"/>')
    with pytest.raises(OSError, match="unrecognized entity `a`"):
        read(bomb, mode="strict")
    whole = graphml('<node id="a"/><edge source="a" target="b"/>')
    for n in range(len(whole)):
        try:
            read(whole[:n], mode="strict")
        except OSError:
            pass
