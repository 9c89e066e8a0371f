"""shortest_path_length and has_path over the four classes: hop counts and weighted lengths, the
weight rule, live attribute edits and the node errors."""

import random
import re

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNoPath

from path_references import reference_tree
from traversal_helpers import rows_of

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
spl, has_path = _qvx.shortest_path_length, _qvx.has_path


def build(cls, edges):
    G = cls()
    for u, v, *w in edges:
        G.add_edge(u, v, **({"weight": w[0]} if w else {}))
    return G


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("removed", [(), (0, 7, 13)])  # removals leave holes in the node table
def test_lengths_against_breadth_first_search(cls, removed):
    rng = random.Random(49)
    G = cls()
    G.add_nodes_from(range(30))
    for _ in range(45):
        G.add_edge(rng.randrange(30), rng.randrange(30))
    G.remove_nodes_from(removed)
    for s in G:
        _, _, dist = reference_tree(rows_of(G), s, None)
        for t in G:
            assert has_path(G, s, t) is (t in dist)
            if t in dist:
                got = spl(G, s, t)
                assert got == dist[t] and type(got) is int
            else:
                with pytest.raises(RodozezUNoPath, match=rf"^No path between {s} and {t}\.$"):
                    spl(G, s, t)


@pytest.mark.parametrize("cls", ALL)
def test_a_node_to_itself(cls):
    G = build(cls, [(1, 2, 5)])
    assert spl(G, 1, 1) == 0 and type(spl(G, 1, 1)) is int
    assert spl(G, 1, 1, weight="weight") == 0.0 and type(spl(G, 1, 1, weight="weight")) is float
    assert has_path(G, 2, 2) is True


@pytest.mark.parametrize("cls", ALL)
def test_missing_weights_count_one_with_the_type_of_the_call(cls):
    G = build(cls, [(0, 1), (1, 2), (2, 3)])
    assert spl(G, 0, 3) == 3 and type(spl(G, 0, 3)) is int
    got = spl(G, 0, 3, weight="weight")
    assert got == 3.0 and type(got) is float


def test_directed_reachability_and_texts():
    G = build(DiGraph, [(2, 1)])
    assert has_path(G, 1, 2) is False and has_path(G, 2, 1) is True
    with pytest.raises(RodozezUNoPath, match=r"^No path between 1 and 2\.$"):
        spl(G, 1, 2)
    with pytest.raises(RodozezUNoPath, match=r"^No path between 1 and 2\.$"):
        spl(G, 1, 2, weight="weight")
    H = Graph()
    H.add_nodes_from(["a", "b"])
    with pytest.raises(RodozezUNoPath, match=r"^No path between str:1:a and str:1:b\.$"):
        spl(H, "a", "b")
    assert has_path(H, "a", "b") is False


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("weight", [None, "weight"])
def test_node_errors_source_first(cls, weight):
    G = build(cls, [(1, 2)])
    G.add_node(3)
    with pytest.raises(NodeNotFound, match=r"^Target 9 is not in G$"):
        spl(G, 3, 9, weight=weight)
    with pytest.raises(NodeNotFound, match=r"^Source 7 is not in G$"):
        spl(G, 7, 9, weight=weight)
    with pytest.raises(NodeNotFound, match=r"^Source 7 is not in G$"):
        has_path(G, 7, 1)


def test_weight_type_checked_before_the_graph():
    with pytest.raises(TypeError, match=r"^argument 'weight': "):
        spl("not a graph", 1, 2, weight=1)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        spl("not a graph", 1, 2)


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_parallel_edges_weigh_their_lightest(cls):
    G = build(cls, [(1, 2, 4), (1, 2, 2), (1, 2, 7)])
    assert spl(G, 1, 2) == 1
    assert spl(G, 1, 2, weight="weight") == 2.0


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("w", [-2, float("nan"), "abc", {"nested": 1}])
def test_unusable_weights_raise_naming_the_edge(cls, w):
    G = build(cls, [("s", "t", w)])
    text = re.escape(f"edge ('s', 't') has an unusable weight: {w!r}")
    with pytest.raises(ValueError, match=f"^{text}$"):
        spl(G, "s", "t", weight="weight")
    assert spl(G, "s", "t") == 1


@pytest.mark.parametrize("cls", ALL)
def test_an_infinite_edge_is_no_step(cls):
    G = build(cls, [("a", "b", float("inf")), ("a", "c", 1), ("c", "b", 1)])
    assert spl(G, "a", "b", weight="weight") == 2.0
    only = build(cls, [("a", "b", float("inf"))])
    with pytest.raises(RodozezUNoPath):
        spl(only, "a", "b", weight="weight")


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize(
    "weights, length",
    [((1, 2), 3.0), ((True, 2.5), 3.5), (("1.5", False), 1.5), ((2**53, 1), float(2**53 + 1))],
)
def test_weighted_lengths_are_the_float_sums(cls, weights, length):
    G = build(cls, [(0, 1, weights[0]), (1, 2, weights[1])])
    got = spl(G, 0, 2, weight="weight")
    assert type(got) is float and got == length


@pytest.mark.parametrize("cls", ALL)
def test_attribute_edits_are_seen(cls):
    G = build(cls, [(0, 1, 1), (1, 2, 1), (0, 2, 5)])
    assert spl(G, 0, 2, weight="weight") == 2.0
    data = G[0][1][0] if G.is_multigraph() else G[0][1]
    data["weight"] = 10
    assert spl(G, 0, 2, weight="weight") == 5.0
