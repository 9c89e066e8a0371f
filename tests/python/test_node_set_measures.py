"""volume, conductance and the expansions of a node set: the values on the path a-b-c, repeated and
foreign keys, self-loops, the projection of every class, the refusals and argument texts."""

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
NAMES = ["volume", "conductance", "edge_expansion", "node_expansion", "mixing_expansion", "boundary_expansion"]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


PATH = [("a", "b"), ("b", "c")]


def measures(G, nodes, names=NAMES):
    return tuple(getattr(_qvx, f)(G, nodes) for f in names)


@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize(
    "nodes, expected",
    [
        (["a"], (1, 1.0, 1.0, 1.0, 0.5, 1.0)),
        (["b"], (2, 1.0, 2.0, 2.0, 1.0, 2.0)),
        (["a", "a"], (1, 1.0, 1.0, 0.5, 0.5, 0.5)),
        (["a", "b", "c"], (4, 0.0, 0.0, 1.0, 0.0, 0.0)),
    ],
)
def test_measures_on_the_path(name, nodes, expected):
    edges = PATH + [(v, u) for u, v in PATH] if name.endswith("DiGraph") else PATH
    got = measures(build(name, edges), nodes)
    assert got == expected
    assert type(got[0]) is int and all(type(x) is float for x in got[1:])


def test_foreign_keys_and_empty_lists():
    G = build("Graph", PATH)
    # Ignored by the first three; counted in the length and in the distinct keys by the last two.
    names = ["volume", "conductance", "edge_expansion", "mixing_expansion", "boundary_expansion"]
    assert measures(G, ["a", "zz"], names) == (1, 1.0, 1.0, 1 / ((3 - 2) * 2), 0.5)
    assert measures(G, [], ["volume", "conductance", "mixing_expansion", "boundary_expansion"]) == (0, 0.0, 0.0, 0.0)
    # More distinct keys than nodes: no pairs to mix.
    assert _qvx.mixing_expansion(G, ["a", "x", "y", "z"]) == 0.0
    with pytest.raises(RodozezUError, match="^The node str:2:zz is not in the graph.$"):
        _qvx.node_expansion(G, ["a", "zz"])
    with pytest.raises(RodozezUError, match="^The node 7 is not in the graph.$"):
        _qvx.node_expansion(G, [7])


@pytest.mark.parametrize("fn", ["edge_expansion", "node_expansion"])
def test_empty_list_divides_by_zero_before_the_graph(fn):
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        getattr(_qvx, fn)(5, [])
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        getattr(_qvx, fn)(build("Graph", PATH), ())


def test_self_loop_counts_once():
    G = build("Graph", [("a", "a")])
    assert _qvx.volume(G, ["a"]) == 1
    G = build("Graph", [("a", "a"), ("a", "b")])
    assert measures(G, ["a"], ["volume", "conductance", "node_expansion"]) == (2, 1.0, 2.0)


def test_directed_pair_is_one_edge():
    D = build("DiGraph", [("a", "b"), ("b", "a")])
    assert _qvx.volume(D, ["a"]) == 1 and _qvx.edge_expansion(D, ["a"]) == 1.0


@pytest.mark.parametrize("fn", NAMES)
@pytest.mark.parametrize(
    "nodes, message",
    [
        ("a", "argument 'nodes': Can't extract `str` to `Vec`"),
        ({"a"}, "argument 'nodes': 'set' object cannot be converted to 'Sequence'"),
        (None, "argument 'nodes': 'None' is not an instance of 'Sequence'"),
    ],
)
def test_nodes_argument(fn, nodes, message):
    with pytest.raises(TypeError, match=f"^{message}$"):
        getattr(_qvx, fn)(build("Graph", PATH), nodes)


@pytest.mark.parametrize("fn", NAMES)
def test_graph_argument(fn):
    with pytest.raises(TypeError, match="^expected Graph, DiGraph, MultiGraph, or MultiDiGraph$"):
        getattr(_qvx, fn)(5, ["a"])
