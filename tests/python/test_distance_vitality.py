"""closeness_vitality and barycenter: values on small shapes, node order, the lookup of a single
node (string nodes and key texts), the refusals in their order and the INFO record."""

import logging
import math

import pytest

from rodozezu.exception import NodeNotFound, RodozezUNoPath, RodozezUNotImplemented, RodozezUPointlessConcept
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
inf = math.inf


def build(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    G.add_edges_from(edges)
    return G


@pytest.mark.parametrize(
    "cls, edges, nodes, expected",
    [
        (Graph, [(0, 1), (1, 2)], (), {0: 3.0, 1: -inf, 2: 3.0}),
        (MultiGraph, [(0, 1), (1, 2), (1, 2)], (), {0: 3.0, 1: -inf, 2: 3.0}),
        (DiGraph, [(0, 1), (2, 1)], (), {0: 3.0, 1: -inf, 2: 3.0}),
        (Graph, [(0, 1)], (), {0: 1.0, 1: 1.0}),
        (Graph, [], (5,), {5: 0.0}),
        (Graph, [], (), {}),
        (Graph, [(0, 1)], (2,), {0: -inf, 1: -inf, 2: inf}),
        (Graph, [(0, 1), (1, 2), (2, 0), (2, 3)], (), {0: 4.0, 1: 4.0, 2: -inf, 3: 5.0}),
    ],
)
def test_vitality_values(cls, edges, nodes, expected):
    got = _qvx.closeness_vitality(build(cls, edges, nodes))
    assert got == expected
    assert list(got) == list(build(cls, edges, nodes))  # node order


@pytest.mark.parametrize(
    "edges, node, expected",
    [
        ([("a", "b")], "a", 1.0),
        ([(0, 1), (1, 2)], "1", -inf),
        ([(0, 1), (1, 2)], "0", 3.0),
        # The string node "1" (the middle) is found before the integer node 1 (an end, 3.0).
        ([(1, "1"), ("1", "x")], "1", -inf),
    ],
)
def test_vitality_of_one_node(edges, node, expected):
    G = build(Graph, edges)
    full = _qvx.closeness_vitality(G)
    assert _qvx.closeness_vitality(G, node=node) == expected
    if node in full:
        assert full[node] == expected


def test_string_node_vitality_matches_the_dict():
    G = build(Graph, [("1", "x"), (1, "y"), ("x", "y")])
    full = _qvx.closeness_vitality(G)
    assert _qvx.closeness_vitality(G, node="1") == full["1"]
    assert _qvx.closeness_vitality(G, node="x") == full["x"]


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({"node": 1}, TypeError, None),
        ({"node": "7"}, NodeNotFound, "node 7 not in graph"),
        ({"wiener_index": 4.0}, RodozezUNotImplemented, "quorvex does not support precomputed wiener_index parameter"),
        ({"weight": "w"}, RodozezUNotImplemented, "quorvex currently only supports unweighted closeness_vitality"),
        ({"weight": "w", "wiener_index": 4.0}, RodozezUNotImplemented,
         "quorvex currently only supports unweighted closeness_vitality"),
        ({"weight": 1}, TypeError, "weight"),
        ({"wiener_index": "x"}, TypeError, "wiener_index"),
    ],
)
def test_vitality_refusals(kwargs, error, text):
    with pytest.raises(error) as info:
        _qvx.closeness_vitality(build(Graph, [(0, 1), (1, 2)]), **kwargs)
    if text is not None:
        assert text in str(info.value)


def test_vitality_info_record(caplog):
    with caplog.at_level(logging.INFO, logger="quorvex"):
        _qvx.closeness_vitality(build(Graph, [(0, 1), (1, 2)]))
    assert "closeness_vitality: nodes=3" in [r.getMessage() for r in caplog.records if r.name == "quorvex"]


@pytest.mark.parametrize(
    "cls, edges, nodes, expected",
    [
        (Graph, [(0, 1), (1, 2)], (), [1]),
        (Graph, [(0, 1), (1, 2), (2, 3)], (), [1, 2]),
        (Graph, [(2, 1), (1, 0), (0, 2)], (), [2, 1, 0]),
        (MultiGraph, [(0, 1), (0, 1), (1, 2)], (), [1]),
        (Graph, [], ("a",), ["a"]),
    ],
)
def test_barycenter(cls, edges, nodes, expected):
    assert _qvx.barycenter(build(cls, edges, nodes)) == expected


@pytest.mark.parametrize(
    "G, error, text",
    [
        (build(Graph, [(0, 1)], (2,)), RodozezUNoPath,
         "Input graph Graph with 3 nodes and 1 edges is disconnected, so every induced subgraph has infinite "
         "barycentricity."),
        (build(MultiGraph, [(0, 1), (0, 1)], (2,)), RodozezUNoPath, "Input graph Graph with 3 nodes and 1 edges"),
        (Graph(), RodozezUPointlessConcept, "G has no nodes."),
        (build(DiGraph, [(0, 1)]), RodozezUNotImplemented, "not implemented for directed type"),
        (build(MultiDiGraph, [(0, 1)]), RodozezUNotImplemented, "not implemented for directed type"),
    ],
)
def test_barycenter_refusals(G, error, text):
    with pytest.raises(error) as info:
        _qvx.barycenter(G)
    assert str(info.value).startswith(text)
