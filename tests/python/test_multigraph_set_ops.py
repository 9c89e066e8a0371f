"""MultiGraph difference, symmetric difference and disjoint union answered natively: keys kept,
edge walk order, the None answers that hand the work back, and independence of the result."""

import pytest

from multigraph_helpers import keyed_edges
from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


def multigraph(edges, nodes=()):
    G = MultiGraph()
    for n in nodes:
        G.add_node(n)
    for u, v, k in edges:
        G.add_edge(u, v, key=k)
    return G


def test_difference_keeps_keys_and_matches_either_orientation():
    G = multigraph([(0, 1, 0), (0, 1, 1), (1, 2, 0)])
    H = multigraph([(1, 0, 0)])
    R = G._native_difference(H)
    assert type(R) is MultiGraph and list(R) == [0, 1, 2]
    assert [(u, v, k) for u, v, k, _ in keyed_edges(R)] == [(0, 1, 1), (1, 2, 0)]
    assert R.nodes_seq == 3 and R.edges_seq == 2 and R.graph == {}


@pytest.mark.parametrize("h_is_g", [True, False])
def test_difference_with_itself_or_an_equal_graph(h_is_g):
    G = multigraph([(0, 1, 0), (1, 1, 0)])
    R = G._native_difference(G if h_is_g else G.copy())
    assert list(R) == [0, 1] and keyed_edges(R) == []


def test_difference_walk_order_and_self_loop():
    G = multigraph([("b", "c", 0), ("a", "c", 0), ("a", "a", 0)], nodes="abc")
    R = G._native_difference(MultiGraph())
    assert R.neighbors("c") == ["a", "b"] and G.neighbors("c") == ["b", "a"]
    assert R.number_of_edges("a", "a") == 1 and R.number_of_edges() == 3


def test_symmetric_difference():
    G = multigraph([(0, 1, 0)], nodes=[0, 1, 2])
    H = multigraph([(0, 1, 0), (0, 1, 1), (1, 2, 0)])
    R = G._native_symmetric_difference(H)
    assert list(R) == [0, 1, 2]
    assert [(u, v, k) for u, v, k, _ in keyed_edges(R)] == [(0, 1, 1), (1, 2, 0)]


def text_keyed():
    return multigraph([(0, 1, "x")])


@pytest.mark.parametrize(
    "g, h",
    [
        (text_keyed, lambda: multigraph([(0, 1, 0)])),
        (lambda: multigraph([(0, 1, 0)]), text_keyed),
        (lambda: multigraph([(0, 1, 0)]), lambda: _qvx.MultiDiGraph()),
        (lambda: multigraph([(0, 1, 0)]), lambda: _qvx.Graph()),
        (lambda: multigraph([(0, 1, 0)]), lambda: None),
    ],
)
@pytest.mark.parametrize("method", ["_native_difference", "_native_symmetric_difference"])
def test_declined_operands_give_none(g, h, method):
    assert getattr(g(), method)(h()) is None


def test_symmetric_difference_on_other_nodes_is_declined():
    G = multigraph([(0, 1, 0)])
    H = multigraph([(0, 1, 0), (1, 5, 0)])
    assert G._native_symmetric_difference(H) is None
    assert G._native_difference(H) is not None


def test_differences_decline_row_display_objects():
    G = multigraph([(0, 1, 0)])
    G.add_edge(2, 1.0)
    assert G._native_difference(MultiGraph()) is None


class TestDisjointUnion:
    def operands(self):
        G = MultiGraph()
        G.add_edge("a", "b", key="k", w=1)
        G.graph["name"] = "g"
        H = multigraph([(1, 2, 0)])
        H.graph["name"] = "h"
        return G, H

    def test_renumbered_with_keys_and_attributes(self):
        G, H = self.operands()
        R = G._native_disjoint_union(H)
        assert type(R) is MultiGraph and list(R) == [0, 1, 2, 3]
        assert all(type(n) is int for n in R)
        assert keyed_edges(R) == [(0, 1, "k", {"w": 1}), (2, 3, 0, {})]
        assert R.nodes_seq == 4 and R.edges_seq == 2
        assert R.graph == {"name": "h"}

    def test_pending_edits_of_the_operands_are_carried(self, hooks):
        G, H = self.operands()
        G.get_edge_data("a", "b", "k")["w"] = 5
        G.add_node("a", c=1)
        R = G._native_disjoint_union(H)
        stored = {(u, v, k): m for u, v, k, m in hooks.multigraph_state(R)["stored"]}
        assert stored[("0", "1", 0)] == {"w": 5}
        assert hooks.multigraph_state(R)["node_attrs"]["0"] == {"c": 1}

    def test_live_dicts_are_independent(self):
        G, H = self.operands()
        live = G.get_edge_data("a", "b", "k")
        R = G._native_disjoint_union(H)
        R.get_edge_data(0, 1, "k")["w"] = 100
        assert live == {"w": 1}
        live["w"] = 7
        assert R.get_edge_data(0, 1, "k") == {"w": 100}

    def test_union_with_itself(self):
        G, _ = self.operands()
        R = G._native_disjoint_union(G)
        assert list(R) == [0, 1, 2, 3] and R.number_of_edges() == 2

    def test_other_class_is_refused_naming_the_argument(self):
        G, _ = self.operands()
        with pytest.raises(TypeError, match="other"):
            G._native_disjoint_union(_qvx.MultiDiGraph())
