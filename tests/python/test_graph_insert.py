import pytest

import quorvex._qvx as q
from rodozezu.exception import NodeNotFound, RodozezUError

Graph = q.Graph


def edge_rows(G):
    return [(n, list(nbrs)) for n, nbrs in G.adjacency()]


def edge_data(G):
    return {(n, m): G.get_edge_data(n, m) for n, nbrs in G.adjacency() for m in nbrs}


def ops(G):
    return [r["operation"] for r in G.decision_records()]


# ---- constructor ----


def test_constructor_acceptance():
    assert list(Graph([(1, 2), 7, (3, 4, 5)])) == [1, 2, 7, (3, 4, 5)]
    G = Graph(name="x", backend="y")
    assert G.graph == {"name": "x"} and G.nodes_seq == 0 and G.edges_seq == 0
    assert repr(G) == "Graph(name='x', nodes=0, edges=0)"
    for empty in (Graph(), Graph(None), Graph(iter([])), Graph([])):
        assert len(empty) == 0 and empty.graph == {}


def test_constructor_edges_attributes_and_displays():
    G = Graph([(1, 2), (2, 3, {"w": 1})])
    assert list(G) == [1, 2, 3] and G.number_of_edges() == 2
    assert G.get_edge_data(2, 3) == {"w": 1}
    H = Graph([(1, 2), (1.0, 3)])
    assert list(H) == [1, 2, 3] and type(list(H)[0]) is int
    # One flush for the queued run: one record for the nodes and edges together.
    assert ops(Graph([(1, 2), (2, 3)])) == ["extend_edges_unrecorded"]


def test_constructor_attr_wins_over_data_and_graph_argument_is_not_copied():
    G = Graph([(1, 2)], name="n")
    assert G.graph == {"name": "n"}
    H = Graph(G, color="red", backend="b")
    assert len(H) == 0 and H.graph == {"color": "red"} and H.mode == G.mode


@pytest.mark.parametrize(
    "rows",
    [
        [(1, 2), (3,), (4, 5)],  # the first bad row no longer drops what came before it
        [(3,), (4,)],
        [(1, 2), (None, 3)],
        [(1, 2), ([1], 3)],
        [(1, 2, 5)],
        [(1, 2, 3, 4)],
    ],
)
def test_constructor_iterator_with_a_bad_row_is_refused_whole(rows):
    with pytest.raises(RodozezUError, match="^Input is not a valid edge list$"):
        Graph(iter(rows))


def test_constructor_iterator_raising_is_refused():
    def gen():
        yield (1, 2)
        raise KeyError("boom")

    with pytest.raises(RodozezUError, match="Input is not a valid edge list"):
        Graph(gen())


def test_constructor_iterator_rows_are_normalised():
    G = Graph(x for x in [(1, 2, {"w": 1}), "ab", [3, 4]])
    assert list(G) == [1, 2, "a", "b", 3, 4] and G.get_edge_data(1, 2) == {"w": 1}


@pytest.mark.parametrize("data", [5, 2.5, object()])
def test_constructor_unreadable_input_is_a_type_error(data):
    with pytest.raises(TypeError, match="is not a valid edge list"):
        Graph(data)


def test_constructor_refuses_unhashable_endpoints_in_queued_items():
    with pytest.raises(TypeError, match="unhashable"):
        Graph([(1, 2), ([1], 3)])
    with pytest.raises(TypeError, match="unhashable"):
        Graph([[1, 2]])  # a list item is a node, and a list cannot be one


def test_constructor_slow_items_raise_their_errors():
    # The key of the first endpoint cannot be made, so the item leaves the queue for add_edge.
    with pytest.raises(RuntimeError, match="no repr"):
        Graph([(1, 2), (Unkeyable(), 3)])


class Unkeyable:
    """Hashable but its canonical key cannot be taken: it forces the per-item path."""

    def __repr__(self):
        raise RuntimeError("no repr")


# ---- single insertion ----


def test_add_edge_attribute_updates_share_one_live_dict():
    G = Graph()
    G.add_edge(1, 2, c=1)
    seq = G.nodes_seq
    G.add_edge(1, 2, c=2)
    assert G.get_edge_data(2, 1) is G.get_edge_data(1, 2)
    assert G.get_edge_data(1, 2) == {"c": 2} and G.nodes_seq == seq
    assert G.get_edge_data(1, 9, default=0) == 0


def test_add_edge_none_and_unhashable_endpoints():
    G = Graph()
    with pytest.raises(ValueError, match="None cannot be a node"):
        G.add_edge(None, 1)
    assert len(G) == 0 and G.nodes_seq == 0
    with pytest.raises(ValueError, match="None cannot be a node"):
        G.add_edge(1, None)
    assert list(G) == [1]
    with pytest.raises(TypeError, match="unhashable"):
        G.add_edge(3, [2])
    assert list(G) == [1, 3] and G.number_of_edges() == 0


@pytest.mark.parametrize("call", [lambda G: G.add_node([1]), lambda G: G.add_nodes_from([5, {1: 2}])])
def test_unhashable_nodes_are_refused_before_any_change(call):
    G = Graph()
    G.add_node(0)
    list(G)  # build the node-key mirror
    seq = G.nodes_seq
    with pytest.raises(TypeError, match="unhashable"):
        call(G)
    assert list(G) in ([0], [0, 5]) and [0] == list(G)[:1]
    assert len(G) == len(list(G))
    if list(G) == [0]:
        assert G.nodes_seq == seq


def test_none_stays_a_valid_node_for_add_node():
    G = Graph()
    G.add_node(None)
    G.add_nodes_from([None, 1])
    assert list(G) == [None, 1]


def test_refused_add_edge_leaves_mirrors_unchanged():
    G = Graph()
    G.add_node(0)
    list(G)
    before = (list(G), G.nodes_seq, G.edges_seq)
    with pytest.raises(RodozezUError, match="operation `add_edge` failed closed: incompatible edge metadata"):
        G.add_edge("a", "b", __qvx_incompatible_x=[1])
    assert (list(G), G.nodes_seq, G.edges_seq) == before
    assert "a" not in G and G._qvx_node_key_dict() == {0: None}
    assert ops(G)[-1] == "add_edge"  # the store keeps its refusal record


# ---- per-item batches of calls ----


def test_add_nodes_from_pairs_and_attrs():
    G = Graph()
    G.add_nodes_from([(1, {"a": 1}), 2, (3, 4)], c=0)
    assert list(G) == [1, 2, 3]
    assert G.nodes_seq == 4


def test_add_edges_from_per_item_errors_and_attrs():
    G = Graph()
    with pytest.raises(TypeError, match=r"each edge must be a tuple \(u, v\) or \(u, v, attr_dict\)"):
        G.add_edges_from([(1, 2), [3, 4]])
    assert list(G) == [1, 2]
    with pytest.raises(ValueError, match="edge tuple must have 2 or 3 elements"):
        G.add_edges_from([(5,)])
    with pytest.raises(TypeError):
        G.add_edges_from([(6, 7, 3)])
    assert 6 in G and 7 in G and not G.has_edge(6, 7)
    G.add_edges_from([(8, 9, {"w": 1})], w=0, c=5)
    assert G.get_edge_data(8, 9) == {"w": 1, "c": 5}
    G.add_edges_from([(8, 10, [("k", 2)])])
    assert G.get_edge_data(8, 10) == {"k": 2}
    # Any sequence of pairs is data, a tuple of them as well as a list.
    G.add_edges_from([(8, 11, (("k", 3), ("j", 4)))])
    assert G.get_edge_data(8, 11) == {"k": 3, "j": 4}


def test_update_adds_edges_then_nodes():
    G = Graph()
    G.update(edges=[(1, 2)], nodes=[3])
    assert list(G) == [1, 2, 3] and G.has_edge(2, 1)
    with pytest.raises(TypeError):
        G.update(edges=[[4, 5]], nodes=[6])
    assert 6 not in G


# ---- queries ----


def test_has_edge_and_neighbors():
    G = Graph([(1, 2), (2, 3), (3, 3)])
    assert G.has_edge(2, 1) and G.has_edge(1.0, 2) and not G.has_edge(1, 3)
    assert G.has_edge(99, [1]) is False
    with pytest.raises(TypeError):
        G.has_edge([1], 2)
    with pytest.raises(TypeError):
        G.has_edge(1, [1])
    assert G.neighbors(2) == [1, 3] and G.neighbors(3) == [2, 3]
    with pytest.raises(NodeNotFound, match=r"^The node 5 is not in the graph\.$"):
        G.neighbors(5)
    with pytest.raises(NodeNotFound, match=r"^The node 'x' is not in the graph\.$"):
        G.neighbors("x")


def test_validate_ctor_edge_list():
    v = q.validate_ctor_edge_list
    assert v([(1, 2), (2, 3)], False) == (True, False, True)
    assert v([[1, 2]], True) == (True, True, True)
    assert v([(1, 2, 3)], False) == (False, False, True)
    assert v([(1, 2, 3)], True) == (True, False, True)
    assert v([(1, 2, "k", 5)], True) == (False, False, True)
    assert v([(1, None)], False) == (True, False, False)
    assert v([([1], 2)], False) == (True, False, False)
    assert v([(None, 1), (1,)], False) == (False, False, True)
    assert v([5], False) == (False, False, True)
    assert v(["ab"], False) == (True, True, True)
    assert v(iter([]), False) == (True, False, True)

    def gen():
        yield (1, 2)
        raise KeyError("x")

    with pytest.raises(KeyError):
        v(gen(), False)
    with pytest.raises(TypeError, match="is_multi"):
        v([], 3)


class _ZeroHashRaisingEq:
    """Hashes like 0 and raises when compared: the node-key mirror cannot take it."""

    def __init__(self, k=0):
        self.k = k

    def __hash__(self):
        return hash(0)

    def __eq__(self, other):
        raise ValueError("eq")

    def __repr__(self):
        return f"Bad({self.k})"


def _agree(G):
    nodes = list(G)
    assert len(nodes) == G.number_of_nodes() == len(list(G.nodes))
    assert all(G.has_node(n) for n in nodes)


@pytest.mark.parametrize("call,left", [
    (lambda G: G.add_nodes_from([3, _ZeroHashRaisingEq()]), [0, 3]),  # items before the bad one stay
    (lambda G: G.add_edge(3, _ZeroHashRaisingEq(1)), [0]),
    (lambda G: G.add_edge(_ZeroHashRaisingEq(2), 3), [0]),
    (lambda G: G.add_node(_ZeroHashRaisingEq(3), x=1), [0]),
], ids=["add_nodes_from", "add_edge new v", "add_edge new u", "add_node"])
def test_a_raising_equality_commits_nothing_the_mirror_cannot_show(call, left):
    G = Graph()
    G.add_node(0)
    list(G.nodes)  # the node-key mirror exists
    with pytest.raises(ValueError, match="eq"):
        call(G)
    assert list(G) == left
    _agree(G)
    assert G.number_of_edges() == 0
