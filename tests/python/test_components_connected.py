"""Connected and weakly connected components: orders, display objects, refusals, witnesses, and
agreement with a search over the graph's own rows."""

import random
import shutil
import struct
import subprocess

import pytest
from rodozezu.exception import NodeNotFound, RodozezUNotImplemented, RodozezUPointlessConcept

from quorvex import _qvx

from node_helpers import typed

cgse = _qvx.cgse
UNDIRECTED = ["Graph", "MultiGraph"]
DIRECTED = ["DiGraph", "MultiDiGraph"]


def class_or_skip(name):
    cls = getattr(_qvx, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    return cls


def build(cls, edges, nodes=()):
    g = cls()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def reference_components(G, rows):
    """Breadth-first components by the graph's own rows: roots in node order."""
    seen, out = set(), []
    for r in G:
        if r in seen:
            continue
        seen.add(r)
        comp = [r]
        for u in comp:
            for v in rows(u):
                if v not in seen:
                    seen.add(v)
                    comp.append(v)
        out.append(comp)
    return out


@pytest.mark.parametrize("name", UNDIRECTED)
def test_component_order_and_node_component(name):
    G = build(class_or_skip(name), [(2, 5)], [5, 1, 2])
    assert _qvx.connected_components(G) == [{5, 2}, {1}]
    assert _qvx.node_connected_component(G, 2) == [2, 5]
    assert _qvx.number_connected_components(G) == 2
    assert _qvx.is_connected(G) is False
    G.add_edge(1, 2)
    assert _qvx.is_connected(G) is True


@pytest.mark.parametrize("name", UNDIRECTED)
def test_empty_and_single_node(name):
    cls = class_or_skip(name)
    G = cls()
    assert _qvx.connected_components(G) == [] and _qvx.number_connected_components(G) == 0
    with pytest.raises(RodozezUPointlessConcept, match=r"^Connectivity is undefined for the null graph\.$"):
        _qvx.is_connected(G)
    with pytest.raises(NodeNotFound, match="^Node 1 is not in G$"):
        _qvx.node_connected_component(G, 1)
    G.add_edge("a", "a")
    assert _qvx.connected_components(G) == [{"a"}] and _qvx.is_connected(G)


@pytest.mark.parametrize("name", UNDIRECTED)
def test_members_are_the_graphs_own_objects(name):
    a, b = (1, "x"), (2, "y")
    G = build(class_or_skip(name), [(a, b)])
    [comp] = _qvx.connected_components(G)
    assert {id(x) for x in comp} == {id(a), id(b)}
    # Members are the nodes' display objects, the given node's too.
    H = build(class_or_skip(name), [(1, 2)])
    assert [typed(x) for x in _qvx.node_connected_component(H, True)] == [typed(1), typed(2)]


@pytest.mark.parametrize("name", UNDIRECTED)
def test_agree_with_the_rows_after_removals(name):
    cls = class_or_skip(name)
    rng = random.Random(5)
    for _ in range(10):
        G = cls()
        G.add_nodes_from(range(40))
        G.add_edges_from((rng.randrange(40), rng.randrange(40)) for _ in range(30))
        if name == "MultiGraph":
            G.add_edges_from([(u, v) for u, v in list(zip(range(0, 40, 7), range(1, 40, 7)))] * 2)
        if hasattr(G, "remove_node"):
            for x in rng.sample(range(40), 6):
                G.remove_node(x)
        expected = reference_components(G, G.neighbors)
        assert [set(c) for c in _qvx.connected_components(G)] == [set(c) for c in expected]
        assert _qvx.number_connected_components(G) == len(expected)
        assert _qvx.is_connected(G) == (len(expected) == 1)
        for comp in expected:
            assert _qvx.node_connected_component(G, comp[0]) == comp


@pytest.mark.parametrize("name", UNDIRECTED)
@pytest.mark.parametrize("keys", ["str", "mixed"])
def test_sets_are_filled_in_discovery_order(name, keys):
    # A set's iteration order follows its insertion order where hashes collide: members go in in
    # breadth-first discovery order, as a set made from the discovery list here.
    rng = random.Random(11)
    key = (lambda i: f"n{i}") if keys == "str" else (lambda i: (i, "t") if i % 3 else i * 1.5 if i % 2 else f"s{i}")
    for _ in range(6):
        G = build(class_or_skip(name), [(key(rng.randrange(300)), key(rng.randrange(300))) for _ in range(330)],
                  [key(i) for i in range(300)])
        expected = reference_components(G, G.neighbors)
        comps = _qvx.connected_components(G)
        assert [list(c) for c in comps] == [list(set(c)) for c in expected]
        assert max(map(len, comps)) > 20


@pytest.mark.parametrize("name", DIRECTED)
def test_undirected_functions_refuse_directed_classes(name):
    G = build(class_or_skip(name), [(1, 2), (2, 1)])
    for f, args in ((_qvx.connected_components, ()), (_qvx.number_connected_components, ()),
                    (_qvx.is_connected, ()), (_qvx.node_connected_component, (1,))):
        with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
            f(G, *args)
    # The refusal comes before the node argument is looked at.
    with pytest.raises(RodozezUNotImplemented):
        _qvx.node_connected_component(G, [1])


@pytest.mark.parametrize("name", DIRECTED)
def test_weak_components_follow_successors_then_predecessors(name):
    G = build(class_or_skip(name), [(2, 1), (1, 3)], [1, 2, 3])
    assert _qvx.weakly_connected_components(G) == [[1, 3, 2]]
    assert _qvx.is_weakly_connected(G) is True
    G.add_node(4)
    assert _qvx.weakly_connected_components(G) == [[1, 3, 2], [4]]
    assert _qvx.number_weakly_connected_components(G) == 2
    assert _qvx.is_weakly_connected(G) is False
    assert _qvx.is_weakly_connected(build(type(G), [("a", "b"), ("c", "b")]))


@pytest.mark.parametrize("name", DIRECTED)
def test_weak_components_of_an_empty_graph(name):
    G = class_or_skip(name)()
    assert _qvx.weakly_connected_components(G) == [] and _qvx.number_weakly_connected_components(G) == 0
    with pytest.raises(RodozezUPointlessConcept, match="null graph"):
        _qvx.is_weakly_connected(G)


@pytest.mark.parametrize(
    "fn, message",
    [
        ("is_weakly_connected", "is_weakly_connected is not defined for undirected graphs. Use is_connected instead."),
        ("weakly_connected_components",
         "weakly_connected_components is not defined for undirected graphs. Use connected_components instead."),
        ("number_weakly_connected_components", "number_weakly_connected_components is not defined for undirected graphs."),
    ],
)
@pytest.mark.parametrize("name", UNDIRECTED)
def test_weak_functions_refuse_undirected_classes(fn, message, name):
    G = class_or_skip(name)()  # refused before the null-graph test
    with pytest.raises(RodozezUNotImplemented) as e:
        getattr(_qvx, fn)(G)
    assert str(e.value) == message


def test_weak_components_agree_with_the_rows():
    rng = random.Random(9)
    for _ in range(10):
        G = _qvx.DiGraph()
        G.add_nodes_from(range(30))
        G.add_edges_from((rng.randrange(30), rng.randrange(30)) for _ in range(20))
        for x in rng.sample(range(30), 4):
            G.remove_node(x)
        expected = reference_components(G, lambda u: list(G.succ[u]) + list(G.pred[u]))
        assert _qvx.weakly_connected_components(G) == expected
        assert _qvx.number_weakly_connected_components(G) == len(expected)


def framed(*texts):
    return b"".join(struct.pack("<Q", len(t.encode())) + t.encode() for t in texts)


def test_component_search_witness():
    G = build(_qvx.Graph, [(1, 2)], [1, 2, 3])
    result, ws = cgse.collect_witnesses(lambda: _qvx.connected_components(G))
    assert result == [{1, 2}, {3}]
    assert len(ws) == 1
    w = ws[0]
    assert (w.n, w.m, w.observed_count) == (3, 1, 3)
    assert w.policy == cgse.TieBreakPolicy.lex_min()
    _, counted = cgse.collect_witnesses(lambda: _qvx.number_connected_components(G))
    assert [x.decision_path_hash for x in counted] == [w.decision_path_hash]
    if shutil.which("b3sum"):
        ref = subprocess.run(["b3sum", "--no-names"], input=framed("1", "component_root", "2", "1", "3", "component_root"),
                             capture_output=True, check=True).stdout.decode().strip()
        assert w.decision_path_hash == ref
    # Not instrumented: the node component, the connectivity test, every multigraph form.
    M = build(_qvx.MultiGraph, [(1, 2)], [1, 2, 3])
    for f in (lambda: _qvx.node_connected_component(G, 1), lambda: _qvx.is_connected(G),
              lambda: _qvx.connected_components(M), lambda: _qvx.number_connected_components(M)):
        assert cgse.collect_witnesses(f)[1] == []


def test_is_connected_logs_its_size(caplog):
    import logging

    G = build(_qvx.Graph, [(1, 2), (2, 3)])
    with caplog.at_level(logging.INFO, logger="quorvex"):
        assert _qvx.is_connected(G)
    assert "is_connected: nodes=3 edges=2" in [r.getMessage() for r in caplog.records]
