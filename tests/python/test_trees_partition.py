"""The partition-constrained spanning tree: included edges first, excluded never, the open ones by
weight; its weight refusals and the attributes the result carries."""

import math

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx


def graph(edges, nodes=()):
    """edges: (u, v, attrs)"""
    g = _qvx.Graph()
    g.add_nodes_from(nodes)
    for u, v, d in edges:
        g.add_edge(u, v, **d)
    return g


def tree_edges(t):
    return sorted(tuple(sorted(e)) for e in t.edges())


@pytest.mark.parametrize(
    "edges,minimum,expected",
    [
        # an included edge is taken although heavier than every open one
        ([("a", "b", {"weight": 9, "partition": "included"}), ("b", "c", {"weight": 1}), ("a", "c", {"weight": 1})],
         True, [("a", "b"), ("a", "c")]),
        # excluded never, even as a node's only link
        ([("a", "b", {"weight": 1}), ("b", "c", {"weight": 1, "partition": "EdgePartition.EXCLUDED"})],
         True, [("a", "b")]),
        # included edges closing a cycle: those discovered first stay
        ([("a", "b", {"partition": "INCLUDED"}), ("b", "c", {"partition": "Included"}),
          ("a", "c", {"partition": "included", "weight": -5})], True, [("a", "b"), ("a", "c")]),
        # True, 1 and a padded text count as open
        ([("a", "b", {"weight": 5, "partition": True}), ("b", "c", {"weight": 1, "partition": 1}),
          ("a", "c", {"weight": 2, "partition": "INCLUDED "})], True, [("a", "c"), ("b", "c")]),
        ([("a", "b", {"weight": 5}), ("b", "c", {"weight": 1}), ("a", "c", {"weight": 2})], False,
         [("a", "b"), ("a", "c")]),
        # equal open weights in discovery order, minimum and maximum alike; self-loops never
        ([("a", "a", {"partition": "included"}), ("a", "b", {}), ("b", "c", {}), ("a", "c", {})], True,
         [("a", "b"), ("a", "c")]),
        ([("a", "b", {}), ("b", "c", {}), ("a", "c", {})], False, [("a", "b"), ("a", "c")]),
    ],
)
def test_partition_choice(edges, minimum, expected):
    assert tree_edges(_qvx.partition_spanning_tree(graph(edges), minimum)) == expected


def test_result_carries_the_sources_attributes():
    g = graph([("a", "b", {"weight": 1, "partition": "included"}), ("b", "c", {"weight": 2})], nodes=["z"])
    g.graph["name"] = "G"
    g.nodes["a"]["color"] = "red"
    t = _qvx.partition_spanning_tree(g)
    assert type(t) is _qvx.Graph and list(t.nodes) == ["z", "a", "b", "c"]
    assert t.graph == {"name": "G"} and t.nodes["a"] == {"color": "red"}
    assert t["a"]["b"] == {"weight": 1, "partition": "included"} and t["b"]["c"] == {"weight": 2}
    t.graph["name"] = "T"
    t.nodes["a"]["color"] = "blue"
    t["a"]["b"]["weight"] = 50
    assert g.graph["name"] == "G" and g.nodes["a"]["color"] == "red" and g["a"]["b"]["weight"] == 1


@pytest.mark.parametrize("nan", [math.nan, "nan"])
def test_nan_raises_unless_ignored(nan):
    g = graph([("a", "b", {"weight": 1}), ("b", "c", {"weight": nan, "partition": "included"})])
    with pytest.raises(ValueError, match=r"^NaN found as an edge weight\. Edge \('b', 'c', "):
        _qvx.partition_spanning_tree(g)
    assert tree_edges(_qvx.partition_spanning_tree(g, ignore_nan=True)) == [("a", "b")]
    s = graph([("a", "a", {"weight": nan})])
    with pytest.raises(ValueError, match="NaN found"):
        _qvx.partition_spanning_tree(s)


@pytest.mark.parametrize("bad", ["abc", {"m": 1}, math.inf, -math.inf])
@pytest.mark.parametrize("ignore_nan", [False, True])
def test_unusable_weight_names_its_edge(bad, ignore_nan):
    g = graph([("a", "b", {"weight": 1}), ("b", "c", {"weight": bad, "partition": "excluded"})])
    with pytest.raises(ValueError, match=r"Edge \('b', 'c', \{'weight': ") as err:
        _qvx.partition_spanning_tree(g, ignore_nan=ignore_nan)
    assert repr(bad) in str(err.value)


def test_refusals_and_edge_cases():
    for cls, text in (("DiGraph", "directed"), ("MultiDiGraph", "directed"), ("MultiGraph", "multigraph")):
        with pytest.raises(RodozezUNotImplemented, match=f"not implemented for {text} type"):
            _qvx.partition_spanning_tree(getattr(_qvx, cls)())
    with pytest.raises(TypeError):
        _qvx.partition_spanning_tree(_qvx.Graph(), minimum=1)
    assert len(_qvx.partition_spanning_tree(_qvx.Graph())) == 0
    g = graph([("a", "b", {"weight": 3, "mark": "excluded"})])
    assert tree_edges(_qvx.partition_spanning_tree(g, partition="mark")) == []
    assert tree_edges(_qvx.partition_spanning_tree(g)) == [("a", "b")]


def test_refused_edge_raises():
    g = graph([("a", "b", {}), ("b", "c", {})])
    g["a"]["b"]["__qvx_incompatible_marker"] = 1
    with pytest.raises(ValueError, match="^operation `add_edge` failed closed: incompatible edge metadata$"):
        _qvx.partition_spanning_tree(g)


def test_live_edits_are_synced_first():
    g = graph([("a", "b", {"weight": 1}), ("b", "c", {"weight": 1}), ("a", "c", {"weight": 5})])
    g["a"]["b"]["partition"] = "excluded"
    assert tree_edges(_qvx.partition_spanning_tree(g)) == [("a", "c"), ("b", "c")]
