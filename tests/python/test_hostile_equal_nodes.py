"""Distinct nodes whose objects compare equal (their own __eq__ and __hash__ say so, while the graph
tells them apart by key): result dicts keyed by node objects merge such keys the way the interpreter
merges them in any dict, and never fail inside the library."""

import pytest

from quorvex import _qvx

ALL = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
EDGES = [(1, 2, 1), (2, 3, 2), (1, 3, 5), (3, 4, 1)]


class Alike:
    """Every Alike equals every other one; repr tells them apart, and so does the graph."""

    def __init__(self, k):
        self.k = k

    def __hash__(self):
        return 1

    def __eq__(self, other):
        return isinstance(other, Alike)

    def __repr__(self):
        return f"Alike({self.k})"


def build(cls, node):
    G = cls()
    for u, v, w in EDGES:
        G.add_edge(node(u), node(v), weight=w)
    return G


def as_alike(value, objects):
    """The twin graph's result with its text nodes replaced by the Alike objects, every dict rebuilt
    by inserting in order (so equal keys merge as the interpreter merges them)."""
    if isinstance(value, dict):
        out = {}
        for k, v in value.items():
            out[as_alike(k, objects)] = as_alike(v, objects)
        return out
    if isinstance(value, (list, tuple)):
        return type(value)(as_alike(v, objects) for v in value)
    if isinstance(value, str):
        return objects[value]
    return value


def shown(value):
    """A comparable picture: reprs of keys and values in order (Alike objects all compare equal)."""
    if isinstance(value, dict):
        return [(repr(k), shown(v)) for k, v in value.items()]
    if isinstance(value, (list, tuple)):
        return [shown(v) for v in value]
    return (type(value).__name__, repr(value))


ENTRIES = {
    "single_source_dijkstra": lambda G, s: _qvx.single_source_dijkstra(G, s),
    "single_source_dijkstra_path_length": lambda G, s: _qvx.single_source_dijkstra_path_length(G, s),
    "multi_source_dijkstra": lambda G, s: _qvx.multi_source_dijkstra(G, [s]),
    "single_source_bellman_ford": lambda G, s: _qvx.single_source_bellman_ford(G, s),
    "single_source_bellman_ford_path": lambda G, s: _qvx.single_source_bellman_ford_path(G, s),
    "single_source_bellman_ford_path_length": lambda G, s: _qvx.single_source_bellman_ford_path_length(G, s),
    "all_pairs_bellman_ford_path": lambda G, s: _qvx.all_pairs_bellman_ford_path(G),
    "all_pairs_bellman_ford_path_length": lambda G, s: _qvx.all_pairs_bellman_ford_path_length(G),
    "single_source_shortest_path": lambda G, s: _qvx.single_source_shortest_path(G, s),
    "all_pairs_shortest_path": lambda G, s: _qvx.all_pairs_shortest_path(G),
}


@pytest.mark.parametrize("cls", ALL, ids=lambda c: c.__name__)
@pytest.mark.parametrize("entry", list(ENTRIES.values()), ids=list(ENTRIES))
def test_equal_node_objects_merge_like_interpreter_dicts(cls, entry):
    objects = {}

    def alike(k):
        return objects.setdefault(f"n{k}", Alike(k))

    G = build(cls, alike)
    twin = build(cls, lambda k: f"n{k}")
    source = objects["n1"]
    assert shown(entry(G, source)) == shown(as_alike(entry(twin, "n1"), objects))
