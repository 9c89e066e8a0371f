"""The MultiGraph minimum spanning tree over keyed parallel edges, and the shapes it declines with
None."""

import math

import pytest

from quorvex import _qvx


def multigraph(edges, nodes=()):
    g = _qvx.MultiGraph()
    g.add_nodes_from(nodes)
    for u, v, k, d in edges:
        g.add_edge(u, v, key=k, **d)
    return g


def keyed(t):
    return sorted((tuple(sorted((u, v))), k, tuple(sorted(d.items()))) for u, v, k, d in t.edges(keys=True, data=True))


def test_parallel_edges_keep_the_lighter_key():
    g = multigraph([("u", "v", 0, {"weight": 5}), ("u", "v", 1, {"weight": 2})])
    t = _qvx.multigraph_minimum_spanning_tree(g)
    assert type(t) is _qvx.MultiGraph
    assert keyed(t) == [(("u", "v"), 1, (("weight", 2),))]


@pytest.mark.parametrize(
    "edges,expected",
    [
        # equal weights: the edge earlier in the edge list wins
        ([("a", "b", 0, {"weight": 3}), ("a", "b", 1, {"weight": 3})], [(("a", "b"), 0)]),
        # missing and True weigh 1.0, False 0.0; self-loops never
        ([("a", "b", 0, {}), ("a", "b", 1, {"weight": False}), ("a", "a", 0, {"weight": -9})], [(("a", "b"), 1)]),
        ([("a", "b", 0, {"weight": True}), ("b", "c", 0, {"weight": 0.5}), ("a", "c", 0, {"weight": 2})],
         [(("a", "b"), 0), (("b", "c"), 0)]),
        # a disconnected graph gives a forest
        ([("a", "b", 0, {"weight": 1}), ("x", "y", 0, {"weight": 1})], [(("a", "b"), 0), (("x", "y"), 0)]),
    ],
)
def test_choice(edges, expected):
    t = _qvx.multigraph_minimum_spanning_tree(multigraph(edges, nodes=["iso"]))
    assert [(e, k) for e, k, _ in keyed(t)] == expected
    assert "iso" in t


@pytest.mark.parametrize("bad", ["3", math.nan, math.inf, {"m": 1}])
def test_unusable_weight_anywhere_declines(bad):
    g = multigraph([("a", "b", 0, {"weight": 1}), ("a", "b", 1, {"weight": bad})])
    assert _qvx.multigraph_minimum_spanning_tree(g) is None


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiDiGraph"])
def test_other_classes_decline(cls):
    g = getattr(_qvx, cls)()
    g.add_edge(1, 2)
    assert _qvx.multigraph_minimum_spanning_tree(g) is None
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.multigraph_minimum_spanning_tree("g")
    with pytest.raises(TypeError):
        _qvx.multigraph_minimum_spanning_tree(g, weight=1)


def test_empty_and_carried_state():
    e = _qvx.MultiGraph()
    e.graph["name"] = "E"
    t = _qvx.multigraph_minimum_spanning_tree(e)
    assert len(t) == 0 and t.graph == {"name": "E"}
    node = ("n", 1)
    g = multigraph([(node, "b", "a", {"weight": 1, "c": 2}), ("b", "c", None, {"weight": 2})])
    g.nodes[node]["color"] = "red"
    t = _qvx.multigraph_minimum_spanning_tree(g)
    assert any(n is node for n in t)
    assert t.nodes[node] == {"color": "red"}
    keys = {frozenset((u, v)): k for u, v, k in t.edges(keys=True)}
    assert keys[frozenset((node, "b"))] == "a" and isinstance(keys[frozenset(("b", "c"))], int)
    d = t[node]["b"]["a"]
    assert d == {"weight": 1, "c": 2} and d is not g[node]["b"]["a"]
    d["c"] = 99
    t.nodes[node]["color"] = "blue"
    assert g[node]["b"]["a"]["c"] == 2 and g.nodes[node]["color"] == "red"


def test_live_edits_are_synced_first():
    g = multigraph([("u", "v", 0, {"weight": 5}), ("u", "v", 1, {"weight": 2})])
    g["u"]["v"][0]["weight"] = 1
    assert [k for _, k, _ in keyed(_qvx.multigraph_minimum_spanning_tree(g))] == [0]
    g["u"]["v"][0]["weight"] = "heavy"
    assert _qvx.multigraph_minimum_spanning_tree(g) is None


def test_row_display_overrides_decline():
    g = _qvx.MultiGraph()
    g.add_node(1)
    g.add_edge(2, 1.0)  # the row of 2 shows 1.0, not the node's own 1
    assert type(next(iter(g[2]))) is float
    assert _qvx.multigraph_minimum_spanning_tree(g) is None
