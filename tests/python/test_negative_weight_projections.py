"""The weights the entries that take negative weights refuse (Floyd-Warshall, Johnson, Bellman-Ford),
and their multigraph projections: parallel edges compete by the negative-weight rule, so the
lightest negative edge is the one searched, and an unusable parallel edge is never dropped in favour
of a finite one."""

import math
import re

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph

ALL_PAIRS = [
    (_qvx.floyd_warshall, [Graph, MultiGraph]),
    (_qvx.floyd_warshall_predecessor_and_distance, [Graph, MultiGraph]),
    (_qvx.johnson_path_directed, [DiGraph, MultiDiGraph]),
]


@pytest.mark.parametrize("value", [-math.inf, math.nan, "abc", "nan", "-inf", {"nested": 1}])
@pytest.mark.parametrize("fn, cls", [(fn, cls) for fn, classes in ALL_PAIRS for cls in classes])
def test_unusable_weights_name_the_edge(value, fn, cls):
    G = cls()
    G.add_edge("p", "a", weight=1)
    G.add_edge("a", "b", weight=value)
    G.add_edge("b", "z", weight=-1 if G.is_directed() else 1)
    # an undirected edge is read from its first endpoint in node order
    message = r"^edge \('a', 'b'\) has an unusable weight: " + re.escape(repr(value)) + "$"
    with pytest.raises(ValueError, match=message):
        fn(G)

ENTRIES = [
    ("floyd_warshall", MultiGraph, lambda G: _qvx.floyd_warshall(G)),
    ("johnson_path_directed", MultiDiGraph, lambda G: _qvx.johnson_path_directed(G)),
    ("bellman_ford_path_length (undirected)", MultiGraph, lambda G: _qvx.bellman_ford_path_length(G, "a", "b")),
    ("bellman_ford_path_length (directed)", MultiDiGraph, lambda G: _qvx.bellman_ford_path_length(G, "a", "b")),
]


@pytest.mark.parametrize("name, cls, call", ENTRIES, ids=[e[0] for e in ENTRIES])
@pytest.mark.parametrize("weights", [[-5, math.nan], [math.nan, -5], [2, "abc"], [-1, -math.inf], [math.inf, {"x": 1}]])
def test_an_unusable_parallel_edge_is_refused_wherever_it_is_listed(name, cls, call, weights):
    G = cls()
    for w in weights:
        G.add_edge("a", "b", weight=w)
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: "):
        call(G)


@pytest.mark.parametrize("weights", [[-2, -5], [-5, -2], [3, -1, 2]])
def test_the_lightest_negative_parallel_edge_is_searched(weights):
    D = MultiDiGraph()
    for w in weights:
        D.add_edge("a", "b", weight=w)
    D.add_edge("a", "c", weight=min(weights) + 0.5)
    D.add_edge("c", "b", weight=0)
    assert _qvx.johnson_path_directed(D)["a"]["b"] == ["a", "b"]
    assert _qvx.bellman_ford_path_length(D, "a", "b")[0] == float(min(weights))
    G = MultiGraph()
    for w in weights:
        G.add_edge("a", "b", weight=w)
    H = _qvx.Graph()
    H.add_edge("a", "b", weight=min(weights))
    assert _qvx.floyd_warshall(G) == _qvx.floyd_warshall(H)
