"""MultiGraph copies, subgraphs and directed conversions: structure, node and row orders, display
keys and attributes (live or only stored) carried into independent graphs of the base classes."""

import copy

import pytest

from multigraph_helpers import directed_edges, keyed_edges, rows_out_of_edge_order
from quorvex import _qvx
from rodozezu.exception import RodozezUError

MultiGraph = _qvx.MultiGraph
MultiDiGraph = _qvx.MultiDiGraph


def rows(G):
    return {n: list(G.neighbors(n)) for n in G}


def sample():
    G = MultiGraph()
    G.add_node(3, c=3)
    G.add_node(1)
    G.add_node(2)
    G.add_edge(3, 1, w=1)
    G.add_edge(3, 1, key="x", w=2)
    G.add_edge(2, 3)
    G.add_edge(2, 2, loop=True)
    G.graph["name"] = "g"
    return G


COPIES = {
    "copy": lambda G: G.copy(),
    "deepcopy_method": lambda G: G.__deepcopy__({}),
    "to_undirected": lambda G: G.to_undirected(),
    "shallow": lambda G: G.__copy__(),
    "copy_module": lambda G: copy.copy(G),
    "native_copy": lambda G: G._native_copy(),
    "native_deepcopy": lambda G: G._native_deepcopy(),
    "native_undirected_deepcopy": lambda G: G._native_to_undirected_deepcopy(),
}


class Sub(MultiGraph):
    pass


@pytest.mark.parametrize("make", COPIES.values(), ids=COPIES.keys())
class TestEveryCopy:
    def test_same_structure_order_and_keys(self, make):
        G = sample()
        H = make(G)
        assert type(H) is MultiGraph
        assert list(H) == [3, 1, 2]
        assert keyed_edges(H) == keyed_edges(G)
        assert H.nodes_seq == 0 and H.edges_seq == 0 or make is COPIES["native_undirected_deepcopy"]

    def test_subclass_gives_the_base_class(self, make):
        G = Sub()
        G.add_edge(1, 2, key="k")
        H = make(G)
        assert type(H) is MultiGraph and keyed_edges(H) == [(1, 2, "k", {})]

    def test_copy_is_independent(self, make):
        G = sample()
        H = make(G)
        H.add_edge(1, 2)
        H.get_edge_data(3, 1, "x")["w"] = 99
        assert G.number_of_edges(1, 2) == 0 and G.get_edge_data(3, 1, "x") == {"w": 2}

    def test_pending_live_edit_is_carried(self, make, hooks):
        G = sample()
        G.get_edge_data(3, 1, 0)["w"] = 50
        H = make(G)
        assert H.get_edge_data(3, 1, 0) == {"w": 50}
        H._qvx_sync_attrs_to_inner()
        assert {(u, v, k): m for u, v, k, m in hooks.multigraph_state(H)["stored"]}[("1", "3", 0)] == {"w": 50}


@pytest.mark.parametrize(
    "make, shares_graph_dict",
    [(COPIES["copy"], False), (COPIES["deepcopy_method"], False), (COPIES["shallow"], True), (COPIES["copy_module"], True)],
)
def test_graph_attribute_dict(make, shares_graph_dict):
    G = sample()
    H = make(G)
    H.graph["seen"] = 1
    assert ("seen" in G.graph) is shares_graph_dict


@pytest.mark.parametrize(
    "make, shared",
    [
        (COPIES["copy"], True),
        (COPIES["deepcopy_method"], True),
        (COPIES["shallow"], True),
        (COPIES["native_copy"], True),
        (COPIES["native_deepcopy"], False),
        (COPIES["native_undirected_deepcopy"], False),
    ],
)
def test_attribute_values_shared_or_deep(make, shared):
    G = MultiGraph()
    G.add_edge(1, 2, tags=[1])
    G.add_node(1, tags=[2])
    G.get_edge_data(1, 2, 0)  # a live dict
    H = make(G)
    assert H.get_edge_data(1, 2, 0) is not G.get_edge_data(1, 2, 0)
    assert (H.get_edge_data(1, 2, 0)["tags"] is G.get_edge_data(1, 2, 0)["tags"]) is shared
    assert H.get_edge_data(1, 2, 0) == {"tags": [1]}


def test_native_deepcopy_uses_one_memo():
    G = MultiGraph()
    shared = [1]
    G.add_edge(1, 2, a=shared)
    G.add_edge(2, 3, a=shared)
    for u, v in [(1, 2), (2, 3)]:
        G.get_edge_data(u, v, 0)
    memo = {}
    H = G._native_deepcopy(memo)
    assert H.get_edge_data(1, 2, 0)["a"] is H.get_edge_data(2, 3, 0)["a"]
    assert H.get_edge_data(1, 2, 0)["a"] is not shared and id(shared) in memo


def test_row_display_objects_are_copied():
    G = MultiGraph()
    G.add_edge(1, 2)
    G.add_edge(2, 1.0)
    for H in (G.copy(), G.__copy__(), G._native_copy(), G.subgraph([1, 2]), G.edge_subgraph([(1, 2)])):
        assert [type(n) for n in H.neighbors(2)] == [type(n) for n in G.neighbors(2)]


def test_copy_keeps_row_orders_and_native_copy_keeps_node_order():
    G = rows_out_of_edge_order()
    assert rows(G.copy()) == rows(G) and rows(G)["c"] == ["b", "a"]
    assert list(G._native_copy()) == ["a", "b", "c"]


def test_copy_after_clear_edges_drops_stale_mirrors(hooks):
    G = MultiGraph()
    G.add_edge(1, 2, key="x", w=1)
    G.get_edge_data(1, 2, "x")
    G.clear_edges()
    H = G.copy()
    H.add_edge(1, 2)
    assert keyed_edges(H) == [(1, 2, 0, {})]
    assert hooks.multigraph_state(H)["edge_py_keys"] <= 1


class TestAbsorbCopy:
    def test_takes_the_other_graph(self):
        G = sample()
        H = MultiGraph()
        H.add_edge("old", "gone")
        kd = H.get_edge_data("old", "gone")
        H._qvx_absorb_copy(G)
        assert list(H) == [3, 1, 2] and keyed_edges(H) == keyed_edges(G)
        assert H.graph == {"name": "g"} and H.graph is not G.graph
        assert not H.has_node("old") and kd is not None

    def test_refuses_itself_and_other_classes(self):
        G = sample()
        with pytest.raises(RuntimeError):
            G._qvx_absorb_copy(G)
        with pytest.raises(TypeError, match="other"):
            G._qvx_absorb_copy(MultiDiGraph())
        assert keyed_edges(G) == keyed_edges(sample())


class TestSubgraph:
    def test_nodes_in_the_receivers_order_with_stored_attributes(self):
        G = sample()
        H = G.subgraph([2, 99, 3])
        assert type(H) is MultiGraph and list(H) == [3, 2]
        assert keyed_edges(H) == [(3, 2, 0, {}), (2, 2, 0, {"loop": True})]
        assert H.graph == G.graph and H.graph is not G.graph

    def test_keys_and_stored_attributes_survive(self, hooks):
        G = MultiGraph()
        G.add_edge(1, 2, key="x", w=3)
        G.add_node(1, c=1)
        assert hooks.multigraph_state(G)["edge_py_attrs"] == 0
        H = G.subgraph([1, 2])
        assert keyed_edges(H) == [(1, 2, "x", {"w": 3})]
        assert H.get_edge_data(1, 2, "x") == {"w": 3}
        assert hooks.multigraph_state(H)["node_attrs"]["1"] == {"c": 1}

    def test_empty_text_and_non_iterable(self):
        G = MultiGraph()
        G.add_edge("a", "b")
        G.add_edge("b", "c")
        assert list(G.subgraph("ab")) == ["a", "b"]
        assert list(G.subgraph([])) == []
        with pytest.raises(TypeError):
            G.subgraph(5)

class TestEdgeSubgraph:
    def graph(self):
        G = MultiGraph()
        G.add_edge(1, 2)
        G.add_edge(1, 2, key="x", w=2)
        G.add_edge(2, 3)
        G.add_node(3, c=3)
        return G

    @pytest.mark.parametrize(
        "edges, expected",
        [
            ([(1, 2)], [(1, 2, 0, {}), (1, 2, "x", {"w": 2})]),
            ([(1, 2, "x")], [(1, 2, "x", {"w": 2})]),
            ([(2, 1, 0)], [(2, 1, 0, {})]),
            ([(1, 2, "nope")], []),
            ([(1, 2, "nope"), (3, 2)], [(3, 2, 0, {})]),
            ([(1, 9), (7, 8, 0)], []),
            ([(1, 2, 0), (1, 2)], [(1, 2, 0, {}), (1, 2, "x", {"w": 2})]),
        ],
    )
    def test_selection(self, edges, expected):
        assert keyed_edges(self.graph().edge_subgraph(edges)) == expected

    def test_node_order_of_first_appearance_and_attributes(self, hooks):
        H = self.graph().edge_subgraph([(3, 2), (1, 2)])
        assert list(H) == [3, 2, 1]
        assert hooks.multigraph_state(H)["node_attrs"]["3"] == {"c": 3}

    @pytest.mark.parametrize("item, error, match", [([1, 2], TypeError, "each edge must be a tuple"), ((1,), IndexError, None)])
    def test_bad_items(self, item, error, match):
        with pytest.raises(error, match=match):
            self.graph().edge_subgraph([item])


class TestToDirected:
    def test_two_directions_per_edge_one_per_loop(self):
        G = MultiGraph()
        G.add_edge("a", "b")
        G.add_edge("a", "b", key="x")
        G.add_edge("a", "a")
        D = G.to_directed()
        assert type(D) is MultiDiGraph and list(D) == ["a", "b"]
        assert sorted((u, v, str(k)) for u, v, k, _ in directed_edges(D)) == sorted(
            [("a", "b", "0"), ("a", "b", "x"), ("b", "a", "0"), ("b", "a", "x"), ("a", "a", "0")]
        )

    def test_live_dict_shared_by_both_directions_and_edit_carried(self):
        G = MultiGraph()
        G.add_edge(1, 2, w=1)
        G.add_node(1, c=1)
        G.get_edge_data(1, 2, 0)["w"] = 7
        D = G.to_directed()
        assert D.get_edge_data(1, 2, 0) is D.get_edge_data(2, 1, 0)
        assert D.get_edge_data(1, 2, 0) == {"w": 7}
        assert D.get_edge_data(1, 2, 0) is not G.get_edge_data(1, 2, 0)

    def test_native_directed_deepcopy(self):
        G = MultiGraph()
        G.add_edge("a", "b", tags=[1])
        G.add_edge("a", "a")
        G.get_edge_data("a", "b", 0)
        D = G._native_to_directed_deepcopy()
        assert type(D) is MultiDiGraph
        assert [(u, v, k) for u, v, k, _ in directed_edges(D)] == [("a", "b", 0), ("a", "a", 0), ("b", "a", 0)]
        ab, ba = D.get_edge_data("a", "b", 0), D.get_edge_data("b", "a", 0)
        assert ab == ba == {"tags": [1]} and ab is not ba
        assert ab["tags"] is not G.get_edge_data("a", "b", 0)["tags"]

    def test_display_keys_carried(self):
        G = MultiGraph()
        G.add_edge(1, 2, key="x")
        for D in (G.to_directed(), G._native_to_directed_deepcopy()):
            assert sorted(k for _, _, k, _ in directed_edges(D)) == ["x", "x"]


@pytest.mark.parametrize(
    "derive",
    [lambda G: G.subgraph([1, 2]), lambda G: G.edge_subgraph([(1, 2)]), lambda G: G.to_directed()],
    ids=["subgraph", "edge_subgraph", "to_directed"],
)
def test_store_refusal_raises_instead_of_a_half_mirrored_edge(derive):
    G = MultiGraph()
    G.add_edge(1, 2)
    G.get_edge_data(1, 2, 0)["__qvx_incompatible_x"] = 1
    with pytest.raises(RodozezUError, match="operation `add_edge` failed closed: incompatible edge metadata"):
        derive(G)


class BadHash:
    def __hash__(self):
        raise ValueError("no hash")


def test_hostile_endpoints_raise_and_leave_the_graph_alone():
    G = sample()
    before = keyed_edges(G)
    with pytest.raises(ValueError, match="no hash"):
        G.edge_subgraph([(3, 1), (BadHash(), 2)])
    assert keyed_edges(G) == before and list(G) == [3, 1, 2]
    # A node the graph cannot hold is simply not among the requested ones.
    assert list(G.subgraph([1, BadHash()])) == [1]


@pytest.mark.parametrize("method", ["subgraph", "edge_subgraph"])
def test_mutating_the_graph_while_its_argument_is_read_is_refused(method):
    G = sample()

    def items():
        G.add_edge(7, 8)
        yield (3, 1) if method == "edge_subgraph" else 3

    with pytest.raises(RuntimeError):
        getattr(G, method)(items())
    assert not G.has_node(7)


@pytest.mark.parametrize(
    "derive", [lambda G: G.subgraph(range(10)), lambda G: G.edge_subgraph([(i, i + 1) for i in range(9)])]
)
def test_batch_built_edges_keep_their_stored_attributes(derive, hooks):
    G = MultiGraph()
    G.add_edges_from([(i, i + 1, {"w": i}) for i in range(9)])
    assert hooks.multigraph_state(G)["edge_py_attrs"] == 0
    H = derive(G)
    assert [(u, v, k, d) for u, v, k, d in keyed_edges(H)] == [(i, i + 1, 0, {"w": i}) for i in range(9)]
