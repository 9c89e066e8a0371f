import gc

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


# ---- a new edge and the rows handed out ----


class _Collides:
    """Hashes alike with every other one; compares by identity until armed, then the comparison
    numbered `fail_at` (1 = the first after arming) raises, or every one when it is None."""

    armed = False
    fail_at = None
    seen = 0

    def __init__(self, k):
        self.k = k

    def __hash__(self):
        return 77

    def __eq__(self, other):
        if _Collides.armed and self is not other:
            _Collides.seen += 1
            if _Collides.fail_at is None or _Collides.seen == _Collides.fail_at:
                raise ValueError("eq")
        return self is other

    def __repr__(self):
        return f"C({self.k})"


@pytest.fixture
def collides():
    yield _Collides
    _Collides.armed, _Collides.fail_at, _Collides.seen = False, None, 0


def _row_dict_of(it):
    # A row iterator is the interpreter's own iterator over the graph's cached row dict.
    (row,) = [r for r in gc.get_referents(it) if isinstance(r, dict)]
    return row


def _picture(G, held):
    return (list(G.nodes), list(G.edges(data=True)), G.number_of_edges(), G.nodes_seq, G.edges_seq,
            [list(h) for h in held])


A, B = _Collides("a"), _Collides("b")

# (class, the edges first, the rows handed out, the new edge): the new edge's member meets the
# member A of a handed-out row under the same hash.
HANDED_OUT = {
    "Graph row keys": (q.Graph, [(0, A)], lambda G: [_row_dict_of(G._native_neighbors_iter(0))], (0, B)),
    "Graph live row": (q.Graph, [(0, A)], lambda G: [G._native_adjacency_row_dict(0)], (0, B)),
    "Graph other end": (q.Graph, [(0, A)], lambda G: [G._native_adjacency_row_dict(0)], (B, 0)),
    "Graph view": (q.Graph, [(0, A)], lambda G: [G[0].items()], (0, B)),
    "DiGraph successors": (q.DiGraph, [(0, A)], lambda G: [_row_dict_of(G.successors(0))], (0, B)),
    "DiGraph succ keys": (q.DiGraph, [(0, A)], lambda G: [_row_dict_of(iter(G[0]))], (0, B)),
    "DiGraph pred keys": (q.DiGraph, [(A, 0)], lambda G: [_row_dict_of(iter(G.pred[0]))], (B, 0)),
    "DiGraph pred row": (q.DiGraph, [(A, 0)], lambda G: [G.pred[0].items()], (B, 0)),
}


@pytest.mark.parametrize("case", list(HANDED_OUT.values()), ids=list(HANDED_OUT))
def test_a_new_edge_a_handed_out_row_refuses_changes_nothing(collides, case):
    cls, edges, hand_out, (u, v) = case
    G = cls()
    for e in edges:
        G.add_edge(*e)
    G.add_node(B)
    held = hand_out(G)
    before = _picture(G, held)
    collides.armed = True
    with pytest.raises(ValueError, match="eq"):
        G.add_edge(u, v, w=[1])
    collides.armed = False
    assert _picture(G, held) == before
    assert not G.has_edge(u, v)


# An equality that lets the check before the store pass and fails when the member goes in: the edge
# is added whole, and the row that refused it is let go (the graph makes its row anew).
@pytest.mark.parametrize("cls", [q.Graph, q.DiGraph])
def test_a_row_that_refuses_later_is_let_go_and_the_edge_is_whole(collides, cls):
    G = cls()
    G.add_edge(0, A, w=1)
    G.add_node(B)
    held = G._native_adjacency_row_dict(0) if cls is q.Graph else _row_dict_of(G.successors(0))
    cached = G.edges(data=True)
    assert list(cached) == [(0, A, {"w": 1})]
    collides.armed, collides.fail_at = True, 2  # the check compares once, the insertion next
    G.add_edge(0, B, w=2)
    collides.armed = False
    assert G.has_edge(0, B) and G.number_of_edges() == 2
    assert list(G.edges(data=True)) == list(cached) == [(0, A, {"w": 1}), (0, B, {"w": 2})]
    assert list(G[0]) == [A, B] and G[0][B] is G.get_edge_data(0, B)
    assert list(held) == [A]  # no longer the graph's row
