import threading

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUError

Graph = _qvx.Graph
EXPECTED = "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"


class Sub(Graph):
    pass


class Wrapper:
    def __init__(self, result=None, exc=None):
        self.result, self.exc = result, exc

    def _qvx_native_graph(self):
        if self.exc is not None:
            raise self.exc
        return self.result


class BadLookup:
    def __getattr__(self, name):
        if name == "_qvx_native_graph":
            raise KeyError(name)
        raise AttributeError(name)


def test_extraction_follows_wrappers_and_subclasses(hooks):
    g = Graph()
    assert hooks.graph_ref_kind(g) == 0
    assert hooks.graph_ref_target(g) is g
    s = Sub()
    assert hooks.graph_ref_target(s) is s
    w = Wrapper(result=g)
    assert hooks.graph_ref_target(w) is g
    # an exact Graph never consults the attribute, even in its instance dict
    g2 = Graph()
    g2._qvx_native_graph = lambda: 5
    assert hooks.graph_ref_target(g2) is g2


@pytest.mark.parametrize(
    "arg, exc, text",
    [
        ([], TypeError, EXPECTED),
        (Wrapper(result=5), TypeError, EXPECTED),
        (Wrapper(exc=ValueError("boom")), ValueError, "boom"),
        (BadLookup(), KeyError, "_qvx_native_graph"),
        (None, TypeError, EXPECTED),
    ],
)
def test_extraction_failures(hooks, arg, exc, text):
    with pytest.raises(exc) as info:
        hooks.graph_ref_kind(arg)
    assert text in str(info.value)
    assert type(info.value) is exc


def test_exclusively_borrowed_graph_is_refused(hooks):
    # add_nodes_from holds the graph exclusively while it pulls from the generator
    g = Graph()
    seen = []

    def nodes():
        for i in range(2):
            try:
                hooks.graph_ref_kind(g)
                seen.append("taken")
            except TypeError as e:
                seen.append(str(e))
            yield i

    g.add_nodes_from(nodes())
    assert seen == [EXPECTED, EXPECTED]
    assert hooks.graph_ref_kind(g) == 0


def test_mutation_while_held_fails_and_reads_work(hooks):
    g = Graph()
    g.add_edge(1, 2)

    def during():
        with pytest.raises(RuntimeError, match="Already borrowed"):
            g.add_node(3)
        with pytest.raises(RuntimeError, match="Already borrowed"):
            g.remove_edge(1, 2)
        return (len(g), g.has_node(1), 3 in g)

    assert hooks.graph_ref_hold(g, during) == (2, True, False)
    g.add_node(3)  # released afterwards
    assert len(g) == 3


def test_held_across_threads(hooks):
    g = Graph()
    g.add_edge(1, 2)
    started, release = threading.Event(), threading.Event()
    errors = []

    def hold():
        def during():
            started.set()
            release.wait(5)
        hooks.graph_ref_hold(g, during)

    t = threading.Thread(target=hold)
    t.start()
    started.wait(5)
    try:
        g.add_node(9)
    except RuntimeError as e:
        errors.append(str(e))
    release.set()
    t.join()
    assert errors == ["Already borrowed"]
    g.add_node(9)
    assert 9 in g


def test_display_and_attributes(hooks):
    g = Graph()
    g.add_node(1.0, color="red")
    g.add_node("x")
    g.add_edge("x", 1.0, w=3)
    g.add_edge("x", "y")
    key_one = "1"
    shown = hooks.graph_ref_query(g, "display", key_one)
    assert shown == 1 and type(shown) is float
    # a node never given as an object (a lazy or missing display entry) shows its key text
    assert hooks.graph_ref_query(g, "node_attrs", key_one) == {"color": "red"}
    assert hooks.graph_ref_query(g, "node_attrs", "str:1:x") is None
    assert hooks.graph_ref_query(g, "node_attrs", "nope") is None
    d = hooks.graph_ref_query(g, "edge_attrs", "str:1:x", key_one)
    assert d == {"w": 3}
    assert hooks.graph_ref_query(g, "edge_attrs", key_one, "str:1:x") == {"w": 3}
    # an edge without attributes and no live dict: none, not an empty dict
    assert hooks.graph_ref_query(g, "edge_attrs", "str:1:x", "str:1:y") is None
    assert hooks.graph_ref_query(g, "edge_attrs", key_one, "str:1:y") is None
    # a live dict is handed out itself
    live = g["x"][1.0]
    assert hooks.graph_ref_query(g, "edge_attrs", key_one, "str:1:x") is live
    nd = g.nodes[1.0]
    assert hooks.graph_ref_query(g, "node_attrs", key_one) is nd


def test_node_checks(hooks):
    g = Graph()
    g.add_edge(1, 2)
    hooks.graph_ref_check(g, "store", "1", "Source")
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, "store", "7", "Source")
    assert str(e.value) == "Source 7 is not in G"
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, "store", "str:1:x", "Source")
    assert str(e.value) == "Source str:1:x is not in G"
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, "ref", "x", "Target")
    assert str(e.value) == "Target x is not in G"

    class BadStr:
        def __hash__(self):
            return 0

        def __str__(self):
            raise ValueError("no str")

    with pytest.raises((ValueError, TypeError)):
        hooks.graph_ref_check(g, "ref", BadStr(), "Node")


def test_flow_terminals(hooks):
    g = Graph()
    g.add_edge(1, 2)
    assert hooks.graph_ref_check(g, "flow", 1, 2) == ("1", "2")
    with pytest.raises(RodozezUError) as e:
        hooks.graph_ref_check(g, "flow", 1, 1.0)
    assert str(e.value) == "source and sink are the same node"
    with pytest.raises(RodozezUError) as e:
        hooks.graph_ref_check(g, "flow", 9, "never")
    assert str(e.value) == "node 9 not in graph"
    with pytest.raises(RodozezUError) as e:
        hooks.graph_ref_check(g, "flow", 1, "t")
    assert str(e.value) == "node str:1:t not in graph"
