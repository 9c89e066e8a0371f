"""The tree shape tests: is_tree / is_forest over the undirected simple form, is_branching /
is_arborescence over the directed simple form, with their type gate and empty-graph refusal."""

import pytest
from rodozezu.exception import RodozezUNotImplemented, RodozezUPointlessConcept

from quorvex import _qvx


def build(cls, edges, nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


# (class, nodes, edges, is_tree, is_forest)
UNDIRECTED_CASES = [
    ("Graph", ["a"], [], True, True),
    ("Graph", ["a"], [("a", "a")], False, False),
    ("Graph", ["a", "b"], [], False, True),
    ("Graph", [], [("a", "b"), ("b", "c"), ("c", "d")], True, True),
    ("Graph", ["x", "y"], [("a", "b"), ("b", "c")], False, True),
    # m == n - 1 but a triangle beside an isolated node: the search decides.
    ("Graph", ["z"], [("a", "b"), ("b", "c"), ("a", "c")], False, False),
    ("MultiGraph", [], [("a", "b"), ("a", "b")], False, False),  # two parallel edges are a cycle
    ("DiGraph", [], [("a", "b"), ("b", "a")], True, True),
    ("MultiDiGraph", [], [("a", "b"), ("b", "a"), ("b", "c")], True, True),
    ("DiGraph", [], [("a", "b"), ("b", "c"), ("c", "a")], False, False),
]


@pytest.mark.parametrize("cls,nodes,edges,tree,forest", UNDIRECTED_CASES)
def test_undirected_shapes(cls, nodes, edges, tree, forest):
    g = build(cls, edges, nodes)
    assert _qvx.is_tree(g) is tree
    assert _qvx.is_forest(g) is forest


# (class, nodes, edges, is_branching, is_arborescence)
DIRECTED_CASES = [
    ("DiGraph", ["a"], [], True, True),
    ("DiGraph", ["a"], [("a", "a")], False, False),
    ("DiGraph", ["a", "b"], [], True, False),
    ("DiGraph", [], [("a", "b"), ("b", "a")], False, False),
    ("DiGraph", [], [("a", "b"), ("c", "b")], False, False),
    # every in-degree at most 1 and m < n, but the cycle's component holds too many edges
    ("DiGraph", ["d", "e"], [("a", "b"), ("b", "c"), ("c", "a")], False, False),
    ("DiGraph", [], [("r", "a"), ("r", "b"), ("b", "c")], True, True),
    # the root need not be the first node
    ("DiGraph", ["c", "a"], [("b", "a"), ("b", "c")], True, True),
    ("DiGraph", ["x"], [("r", "a"), ("a", "b")], True, False),
    ("MultiDiGraph", [], [("a", "b"), ("a", "b")], False, False),  # b has two parents
]


@pytest.mark.parametrize("cls,nodes,edges,branching,arborescence", DIRECTED_CASES)
def test_directed_shapes(cls, nodes, edges, branching, arborescence):
    g = build(cls, edges, nodes)
    assert _qvx.is_branching(g) is branching
    assert _qvx.is_arborescence(g) is arborescence


def test_holes_in_the_node_table():
    g = build("DiGraph", [("r", "a"), ("x", "a"), ("a", "b")])
    g.remove_node("x")
    assert _qvx.is_arborescence(g) and _qvx.is_branching(g)
    u = build("Graph", [("a", "x"), ("x", "b"), ("a", "b")])
    u.remove_node("x")
    assert _qvx.is_tree(u)


@pytest.mark.parametrize("fn", ["is_tree", "is_forest", "is_branching", "is_arborescence"])
@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_empty_and_type_gate(fn, cls):
    g = getattr(_qvx, cls)()
    directed_only = fn in ("is_branching", "is_arborescence")
    if directed_only and cls in ("Graph", "MultiGraph"):
        with pytest.raises(RodozezUNotImplemented, match="not implemented for undirected type"):
            getattr(_qvx, fn)(g)
        g.add_node(1)  # the gate comes first whatever the graph holds
        with pytest.raises(RodozezUNotImplemented):
            getattr(_qvx, fn)(g)
    else:
        with pytest.raises(RodozezUPointlessConcept, match=r"^G has no nodes\.$"):
            getattr(_qvx, fn)(g)


@pytest.mark.parametrize("fn", ["is_tree", "is_branching"])
def test_argument_errors(fn):
    with pytest.raises(TypeError, match="expected Graph"):
        getattr(_qvx, fn)([1, 2])
    with pytest.raises(TypeError):
        getattr(_qvx, fn)()
    assert getattr(_qvx, fn)(g=build("DiGraph", [(1, 2)])) is True
