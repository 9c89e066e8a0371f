"""The MultiDiGraph object: construction, slots and getters, node insertion, keyed insertion of
directed edges, membership, neighbour lists, counts and the collector support."""

import gc
import weakref

import pytest
from rodozezu.exception import NodeNotFound, RodozezUError

import quorvex
from graph_checks import counters, unhashable_error
from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


@pytest.fixture
def abloop():
    """a -> b twice and a -> a."""
    G = MultiDiGraph()
    G.add_edge("a", "b")
    G.add_edge("a", "b")
    G.add_edge("a", "a")
    return G


# ---- construction, slots, getters ----


def test_empty_graph_and_constructor_attributes():
    assert quorvex.MultiDiGraph is MultiDiGraph
    G = MultiDiGraph(name="g", color="red")
    assert G.graph == {"name": "g", "color": "red"} and G.graph is G.graph
    assert (len(G), bool(G), list(G), counters(G)) == (0, False, [], (0, 0))
    assert G.number_of_nodes() == G.order() == 0 and G.number_of_edges() == 0
    assert G.is_directed() is True and G.is_multigraph() is True
    assert G.mode == G.compatibility_mode
    assert len(MultiDiGraph(None, "anything")) == 0


def test_repr_str_and_name(abloop):
    assert repr(abloop) == "MultiDiGraph(nodes=2, edges=3)"
    assert str(abloop) == "MultiDiGraph with 2 nodes and 3 edges"
    abloop.name = "g"
    assert repr(abloop) == "MultiDiGraph(name='g', nodes=2, edges=3)"
    assert abloop.graph["name"] == "g"


def test_subclass_instances_work():
    class Sub(MultiDiGraph):
        pass

    G = Sub()
    assert G.add_edge("a", "b") == 0
    assert isinstance(G, MultiDiGraph) and len(G) == 2 and "a" in G and G.successors("a") == ["b"]


def test_iteration_and_node_key_dict_follow_node_order():
    G = MultiDiGraph()
    G.add_edges_from([(3, 1), (1, 2)])
    d = G._qvx_node_key_dict()
    assert d == {3: None, 1: None, 2: None} and G._qvx_node_key_dict() is d
    G.add_node("x")
    G.add_edge("y", 3)
    assert list(G) == [3, 1, 2, "x", "y"] == list(d) == list(G._qvx_native_node_iter())


def test_collector_frees_a_graph_in_a_cycle():
    G = MultiDiGraph()
    G.add_edge(1, 2, key="k", w=[1])
    G.graph["self"] = G
    G.get_edge_data(1, 2)["back"] = G  # a live dict, reached through a key dict, refers back
    G.add_node(3, owner=G)
    ref = weakref.ref(G)
    del G
    gc.collect()
    assert ref() is None


# ---- nodes ----


def test_add_node_rules():
    G = MultiDiGraph()
    G.add_node(None)
    assert None in G and G.has_node(None) and list(G) == [None]
    with pytest.raises(TypeError) as info:
        G.add_node([1])
    assert str(info.value) == str(unhashable_error([1]))
    assert list(G) == [None] and counters(G) == (1, 0)
    G.add_node(1)
    G.add_node(1.0)  # the same node: its first object stays
    assert list(G) == [None, 1] and type(list(G)[1]) is int and G.nodes_seq == 3


def test_add_nodes_from_reads_pairs_as_node_and_data():
    G = MultiDiGraph()
    seq = G.nodes_seq
    G.add_nodes_from([(1, {"w": 2}), (3, 4), 5], w=0)
    assert list(G) == [1, 3, 5] and (3, 4) not in G
    assert G.nodes_seq == seq + 4
    G._qvx_sync_attrs_to_inner()
    G.add_nodes_from([])
    assert G.nodes_seq == seq + 5
    with pytest.raises(TypeError):
        G.add_nodes_from([7, [8], 9])
    assert 7 in G and 9 not in G


def test_membership_of_odd_objects():
    G = MultiDiGraph()
    G.add_edge((1, 2), "x")
    assert (1, 2) in G and G.has_node("x")
    assert [1] not in G and not G.has_node([1])
    assert (1.0, 2) not in G  # another canonical key, though equal by Python equality
    assert G.has_node((1, 2)) and not G.has_node((1.0, 2))


# ---- keys of add_edge ----


@pytest.mark.parametrize(
    "first, expected",
    [
        (None, [0, 1, 2]),
        (5, [5, 1]),
        (1, [1, 2]),
        ("a", ["a", 1]),
        (1.0, [1.0, 2]),  # 1.0 names the key 1: the keyless edge must not show it
        (True, [True, 2]),
    ],
)
def test_keys_returned_by_add_edge(first, expected):
    G = MultiDiGraph()
    got = [G.add_edge(0, 1, key=first)]
    for _ in expected[1:]:
        got.append(G.add_edge(0, 1))
    assert got == expected and [type(k) for k in got] == [type(k) for k in expected]
    assert G.number_of_edges(0, 1) == len(expected) and G.number_of_edges(1, 0) == 0
    for k in expected:
        assert G.has_edge(0, 1, key=k)


def test_remapped_keys_stay_apart():
    G = MultiDiGraph()
    G.add_edge(0, 1, key=1.0, w=1)
    k = G.add_edge(0, 1, w=5)
    assert k == 2
    # Each key reaches its own edge: the pair's key dict shows both.
    assert G.get_edge_data(0, 1, 2) == {"w": 5} and G.get_edge_data(0, 1, 1) == {"w": 1}
    assert list(G.get_edge_data(0, 1)) == [1.0, 2]
    G.add_edge(0, 1, key=1, w=10)
    G.add_edge(0, 1, key=k, w=20)
    assert G.number_of_edges() == 2 and G.size("w") == 30.0


def test_existing_key_merges_attributes():
    G = MultiDiGraph()
    G.add_edge(1, 2, key="k", w=3, c="x")
    before = G.edges_seq
    assert G.add_edge(1, 2, key="k", w=4) == "k"
    assert G.edges_seq == before + 1 and G.number_of_edges() == 1
    assert G.get_edge_data(1, 2, "k") == {"w": 4, "c": "x"}


def test_pairs_are_ordered():
    G = MultiDiGraph()
    assert G.add_edge(1, 2, key="x") == "x"
    assert G.add_edge(2, 1) == 0  # the reverse pair has no edge yet
    assert G.has_edge(1, 2, "x") and not G.has_edge(2, 1, "x") and G.has_edge(2, 1, 0)
    assert G.get_edge_data(2, 1, "x") is None


# ---- endpoint and key errors ----


def test_endpoint_errors_and_what_they_leave():
    G = MultiDiGraph()
    with pytest.raises(ValueError, match="None cannot be a node"):
        G.add_edge(None, 1)
    assert len(G) == 0
    with pytest.raises(ValueError, match="None cannot be a node"):
        G.add_edge(1, None)
    assert list(G) == [1] and G.number_of_edges() == 0
    with pytest.raises(TypeError) as info:
        G.add_edge(2, [3])
    assert str(info.value) == str(unhashable_error([3])) and 2 in G
    with pytest.raises(TypeError):
        G.add_edge(4, 5, key=[6])
    assert 4 in G and 5 in G and G.number_of_edges() == 0
    with pytest.raises(TypeError):
        G.add_edge([0], 7)
    assert 7 not in G


def test_store_refusal_leaves_no_trace():
    G = MultiDiGraph()
    G.add_edge("a", "b")
    before = (list(G), counters(G), G._qvx_node_key_dict().copy())
    with pytest.raises(RodozezUError, match="failed closed: incompatible edge metadata"):
        G.add_edge("x", "y", __qvx_incompatible_flag=1)
    assert (list(G), counters(G), G._qvx_node_key_dict().copy()) == before
    assert not G.has_node("x") and "y" not in G
    assert G.decision_records()[-1]["operation"] == "add_edge"


def self_containing():
    d = {}
    d["me"] = d
    return d


def test_unconvertible_attribute_changes_nothing():
    G = MultiDiGraph()
    before = counters(G)
    with pytest.raises(ValueError, match="contains itself"):
        G.add_edge(1, 2, w=self_containing())
    assert len(G) == 0 and counters(G) == before and list(G._qvx_node_key_dict()) == []


# ---- add_edges_from and update ----


def test_add_edges_from_shapes():
    G = MultiDiGraph()
    seq = G.edges_seq
    G.add_edges_from([(0, 1), (0, 1, {"w": 2}), (0, 1, "k"), (0, 1, 7, {"w": 3}), (1, 0, [("c", 1)])], w=0)
    assert list(G.get_edge_data(0, 1)) == [0, 1, "k", 7]
    assert G.get_edge_data(0, 1, 0) == {"w": 0} and G.get_edge_data(0, 1, 7) == {"w": 3}
    assert G.get_edge_data(1, 0, 0) == {"w": 0, "c": 1}  # data read as dict.update reads it
    assert G.edges_seq == seq + 6


@pytest.mark.parametrize(
    "bunch, exc, text",
    [
        ([[0, 1]], TypeError, "each edge must be a tuple (u, v), (u, v, data), or (u, v, key, data)"),
        ([(0,)], ValueError, "edge tuple must have 2, 3, or 4 elements"),
        ([(0, 1, 2, 3, 4)], ValueError, "edge tuple must have 2, 3, or 4 elements"),
    ],
)
def test_add_edges_from_errors_keep_earlier_items(bunch, exc, text):
    G = MultiDiGraph()
    with pytest.raises(exc) as info:
        G.add_edges_from([(5, 6)] + bunch)
    assert str(info.value) == text
    assert G.has_edge(5, 6) and G.number_of_edges() == 1


def test_update_adds_edges_then_nodes():
    G = MultiDiGraph()
    G.update(edges=[(1, 2), (1, 2, "k")], nodes=[3])
    assert list(G) == [1, 2, 3] and G.number_of_edges(1, 2) == 2
    with pytest.raises(TypeError):
        G.update(edges=[[4, 5]], nodes=[6])
    assert 6 not in G


# ---- neighbours, membership, counts ----


def test_neighbour_lists(abloop):
    assert abloop.successors("a") == ["b", "a"] == abloop.neighbors("a")
    assert abloop.predecessors("a") == ["a"] and abloop.predecessors("b") == ["a"]
    assert abloop.successors("b") == []
    for method in (abloop.successors, abloop.predecessors, abloop.neighbors):
        with pytest.raises(NodeNotFound) as info:
            method("x")
        assert str(info.value) == "The node 'x' is not in the graph."


def test_rows_show_the_objects_the_pair_was_made_with():
    G = MultiDiGraph()
    G.add_node(1)
    G.add_node(0)
    G.add_edge(0, 1.0)  # 0's successor row shows 1.0, the node stays 1
    G.add_edge(True, 2)  # 2's predecessor row shows True for node 1
    assert list(G) == [1, 0, 2] and type(list(G)[0]) is int
    succ, pred = G.successors(0), G.predecessors(2)
    assert succ == [1.0] and type(succ[0]) is float
    assert pred == [True] and type(pred[0]) is bool
    assert type(G.predecessors(1)[0]) is int and type(G.successors(1)[0]) is int


@pytest.mark.parametrize(
    "u, v, key, expected",
    [
        ("a", "b", None, True),
        ("b", "a", None, False),
        ("a", "a", None, True),
        ("a", "b", 1, True),
        ("a", "b", 2, False),
        ("a", "b", "0", False),
        ("x", [1], None, False),  # v is not examined for an absent u
        ("a", "x", 0, False),
    ],
)
def test_has_edge(abloop, u, v, key, expected):
    assert abloop.has_edge(u, v, key) is expected
    if key is None:
        assert abloop.has_edge(u, v) is expected


def test_has_edge_unhashable_u():
    G = MultiDiGraph()
    with pytest.raises(TypeError) as info:
        G.has_edge([1], 2)
    assert str(info.value) == str(unhashable_error([1]))


def test_has_edge_dense_and_general_paths_agree():
    G = MultiDiGraph()
    n = 40
    G.add_nodes_from(range(n))
    for i in range(n):
        for j in range(i % 3):
            G.add_edge(i, (i * 7 + j) % n)
    for u in range(n):
        for v in range(n):
            for k in (0, 1, 2):
                assert G.has_edge(u, v, k) == G.has_edge(float(u), float(v), k), (u, v, k)
            assert G.has_edge(u, v) == G.has_edge(float(u), float(v))


def test_number_of_edges_and_size(abloop):
    assert abloop.number_of_edges("a", "b") == 2 and abloop.number_of_edges("b", "a") == 0
    assert abloop.number_of_edges("a") == 3 == abloop.number_of_edges()
    assert abloop.number_of_edges("a", "x") == 0
    assert abloop.size() == 3.0 and type(abloop.size()) is float
    G = MultiDiGraph()
    G.add_edge(1, 2, w=2)
    G.add_edge(1, 2)
    G.add_edge(2, 3)
    assert G.size("w") == 4.0
    G.get_edge_data(1, 2, 1)["w"] = "x"
    with pytest.raises(TypeError):
        G.size("w")


@pytest.mark.parametrize("weights", [[0.1, 0.2, 0.3], [1e16, 1.0, -1e16], [True, 2, 0.5]])
def test_weighted_size_adds_as_the_interpreter_does(weights):
    G = MultiDiGraph()
    for w in weights:
        G.add_edge(0, 1, w=w)
    total = 0.0
    for w in weights:
        total += float(w)
    assert G.size("w") == total


# ---- counters ----


def test_counters_of_single_and_batch_adds():
    G = MultiDiGraph()
    G.add_edge(1, 2)
    assert counters(G) == (1, 1)
    G.add_edge(1, 2)
    assert counters(G) == (1, 2)
    G.add_edge(2, 3, key="k")
    assert counters(G) == (2, 3)
    G.add_edges_from([(3, 4), (4, 5)])
    assert counters(G) == (4, 6)
    G.add_node(1)
    assert counters(G) == (5, 6)


# ---- display keys and hostile objects ----


def test_first_display_key_of_an_edge_stays():
    G = MultiDiGraph()
    G.add_edge(0, 1, key=1.0)
    one = 1
    assert G.add_edge(0, 1, key=one, w=2) is one  # the same edge, found by key text
    assert G.number_of_edges(0, 1) == 1
    shown = list(G.get_edge_data(0, 1))
    assert shown == [1.0] and type(shown[0]) is float


class RaisingHash:
    def __hash__(self):
        raise KeyError("no hash")


class RaisingEq:
    def __hash__(self):
        return 7

    def __eq__(self, other):
        raise ZeroDivisionError("no eq")


def test_hostile_endpoints_and_keys_change_nothing_they_should_not():
    G = MultiDiGraph()
    G.add_edge("a", "b")
    with pytest.raises(KeyError, match="no hash"):
        G.add_edge(RaisingHash(), "a")
    with pytest.raises(KeyError, match="no hash"):
        G.add_edge("c", RaisingHash())
    assert "c" in G and G.number_of_edges() == 1  # u added before v was refused
    with pytest.raises(KeyError, match="no hash"):
        G.add_edge("a", "b", key=RaisingHash())
    assert G.number_of_edges() == 1 and list(G) == ["a", "b", "c"]
    # An endpoint whose equality raises can still be a node: it is its own display object.
    x = RaisingEq()
    G.add_edge(x, "a")
    assert G.has_edge(x, "a") and G.successors(x) == ["a"] and G.predecessors("a") == [x]


def test_reentrant_key_text_is_refused_and_leaves_the_graph_whole():
    G = MultiDiGraph()
    G.add_edge(1, 2, key="k")

    class Sneaky:
        def __hash__(self):
            return 3

        def __eq__(self, other):
            return self is other

        def __repr__(self):
            G.add_node("intruder")
            return "Sneaky()"

    before = (list(G), counters(G), G.number_of_edges())
    with pytest.raises(RuntimeError, match="Already borrowed"):
        G.add_edge(1, 2, key=Sneaky())
    assert (list(G), counters(G), G.number_of_edges()) == before
    assert G.has_edge(1, 2, "k")
