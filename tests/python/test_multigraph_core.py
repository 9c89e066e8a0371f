"""The MultiGraph object: construction, keyed insertion, key resolution, membership, counts, slots,
getters and the collector support."""

import gc
import weakref

import pytest
from rodozezu.exception import NodeNotFound, RodozezUError

import quorvex
from graph_checks import counters, interpreter_error, unhashable_error
from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


# ---- construction, slots, getters ----


def test_empty_graph_and_constructor_attributes():
    assert quorvex.MultiGraph is MultiGraph
    G = MultiGraph(name="g", backend="x", color="red")
    assert G.graph == {"name": "g", "color": "red"} and G.graph is G.graph
    assert (len(G), bool(G), list(G), counters(G)) == (0, False, [], (0, 0))
    assert G.number_of_nodes() == G.order() == 0 and G.number_of_edges() == 0
    assert MultiGraph(backend="x").graph == {}
    assert len(MultiGraph(None, "anything")) == 0
    assert G.is_directed() is False and G.is_multigraph() is True
    assert G.mode == G.compatibility_mode


def test_repr_str_and_name():
    G = MultiGraph()
    G.add_edge(1, 2)
    assert repr(G) == "MultiGraph(nodes=2, edges=1)"
    assert str(G) == "MultiGraph with 2 nodes and 1 edges"
    G.name = "g"
    assert repr(G) == "MultiGraph(name='g', nodes=2, edges=1)"
    assert str(G) == "MultiGraph with 2 nodes and 1 edges"
    with pytest.raises(TypeError):
        G.name = 5
    G.graph["name"] = 5
    with pytest.raises(TypeError):
        G.name


def test_subclass_instances_work():
    class Sub(MultiGraph):
        pass

    G = Sub()
    assert G.add_edge("a", "b") == 0
    assert isinstance(G, MultiGraph) and len(G) == 2 and "a" in G


def test_iteration_and_node_key_dict_follow_node_order():
    G = MultiGraph()
    G.add_edges_from([(3, 1), (1, 2)])
    d = G._qvx_node_key_dict()
    assert d == {3: None, 1: None, 2: None} and G._qvx_node_key_dict() is d
    G.add_node("x")
    assert list(G) == [3, 1, 2, "x"] == list(d) == list(G._qvx_native_node_iter())


# ---- keys of add_edge ----


def test_keyless_edges_count_up():
    G = MultiGraph()
    assert G.add_edge(1, 2) == 0
    assert G.add_edge(1, 2) == 1
    assert counters(G) == (1, 2)
    assert G.number_of_edges(1, 2) == 2 and G.number_of_edges(2, 1) == 2


def test_given_key_is_returned_and_found_again():
    G = MultiGraph()
    a = "a"
    assert G.add_edge(1, 2, key=a) is a
    assert G.add_edge(1, 2) == 1
    one = 1
    assert G.add_edge(1, 2, key=one) is one  # the second edge, by its display key
    assert G.number_of_edges(1, 2) == 2


@pytest.mark.parametrize(
    "keys, expected",
    [
        (["a", 7], 2),
        (["a", 2, 3], 4),
        # 1.0 names the key 1 as surely as 1 does: the next keyless edge must not show 1.
        ([1.0], 2),
        ([True], 2),
        (["a", 1.0], 2),
    ],
)
def test_public_key_skips_every_taken_key_text(keys, expected):
    G = MultiGraph()
    for k in keys:
        G.add_edge(1, 2, key=k)
    got = G.add_edge(1, 2)
    assert got == expected and type(got) is int
    assert G.number_of_edges(1, 2) == len(keys) + 1
    assert G.has_edge(1, 2, key=expected)


def test_public_key_after_float_key_keeps_both_edges_apart():
    G = MultiGraph()
    G.add_edge(1, 2, key=1.0, w=1)
    k = G.add_edge(1, 2, w=5)
    assert k == 2
    # Updating each key reaches its own edge: the weights stay apart.
    G.add_edge(1, 2, key=1, w=10)
    G.add_edge(1, 2, key=k, w=20)
    assert G.number_of_edges() == 2 and G.size("w") == 30.0


def test_existing_key_updates_the_edge():
    G = MultiGraph()
    G.add_edge(1, 2, key=0, w=3)
    before = G.edges_seq
    zero = 0
    assert G.add_edge(1, 2, key=zero, w=4) is zero
    assert G.edges_seq == before + 1
    assert G.number_of_edges() == 1 and G.size("w") == 4.0


@pytest.mark.parametrize(
    "key, found, missing",
    [
        (9, [9], [0, "9", -1]),  # an int key on a fresh pair is the internal key itself
        ("x", ["x"], [0, "y"]),
        (-1, [-1], [0, 1]),
        (True, [1, True, 1.0], [0]),
        (0, [0, False, 0.0], [1, "0"]),
        (2**70, [2**70], [0]),
    ],
)
def test_explicit_keys_resolve_by_key_text(key, found, missing):
    G = MultiGraph()
    assert G.add_edge(3, 4, key=key) is key
    assert G.number_of_edges(3, 4) == 1
    for k in found:
        assert G.has_edge(3, 4, key=k) and G.has_edge(4, 3, key=k), k
    for k in missing:
        assert not G.has_edge(3, 4, key=k), k


def test_explicit_int_key_leaves_keyless_numbering_to_the_store():
    G = MultiGraph()
    G.add_edge(3, 4, key=9)
    assert G.add_edge(3, 4) == 1  # two keys' count, 1 not taken
    assert G.add_edge(3, 4) == 2
    assert G.has_edge(3, 4, key=9) and G.number_of_edges(3, 4) == 3


def test_key_with_attributes_takes_the_general_path():
    G = MultiGraph()
    G.add_edge(0, 1, key=5, w=1)
    assert G.has_edge(0, 1, key=5) and not G.has_edge(0, 1, key=0)
    assert G.size("w") == 1.0


def test_explicit_key_on_existing_pair_adds_a_parallel_edge():
    G = MultiGraph()
    G.add_edge(0, 1)
    assert G.add_edge(0, 1, key=7) == 7
    assert G.number_of_edges(0, 1) == 2 and G.has_edge(0, 1, key=7) and G.has_edge(0, 1, key=0)


def test_key_repr_error_propagates_and_changes_nothing():
    class BadKey:
        def __hash__(self):
            return 1

        def __eq__(self, other):
            return self is other

        def __repr__(self):
            raise RuntimeError("no repr")

    G = MultiGraph()
    G.add_edge(1, 2, key="a")
    before = counters(G)
    with pytest.raises(RuntimeError, match="no repr"):
        G.add_edge(1, 3, key=BadKey())
    assert counters(G) == before and list(G) == [1, 2]
    with pytest.raises(RuntimeError, match="no repr"):
        G.has_edge(1, 2, key=BadKey())


# ---- endpoints and refusals ----


def test_none_and_unhashable_nodes():
    G = MultiGraph()
    G.add_node(None)
    assert None in G and list(G) == [None]
    before = counters(G)
    for action in (lambda: G.add_node([1]), lambda: G.add_nodes_from([[1]])):
        with pytest.raises(TypeError) as info:
            action()
        assert str(info.value) == str(unhashable_error([1]))
        assert counters(G) == before and list(G) == [None]


def test_add_edge_endpoint_rules():
    G = MultiGraph()
    with pytest.raises(ValueError, match="None cannot be a node"):
        G.add_edge(None, 1)
    assert len(G) == 0 and counters(G) == (0, 0)
    with pytest.raises(ValueError, match="None cannot be a node"):
        G.add_edge(1, None)
    assert list(G) == [1] and G.number_of_edges() == 0
    with pytest.raises(TypeError) as info:
        G.add_edge(1, [2])
    assert str(info.value) == str(unhashable_error([2]))
    with pytest.raises(TypeError):
        G.add_edge(5, 6, key=[0])
    assert list(G) == [1, 5, 6] and G.number_of_edges() == 0


def test_store_refusal_leaves_no_trace():
    G = MultiGraph()
    G.add_node(0)
    G._qvx_node_key_dict()  # the mirror exists: it must not gain the refused nodes
    before = counters(G)
    records = len(G.decision_records())
    with pytest.raises(RodozezUError, match="operation `add_edge` failed closed: incompatible edge metadata"):
        G.add_edge(1, 2, __qvx_incompatible_x=1)
    assert counters(G) == before and list(G) == [0] and 1 not in G
    assert G._qvx_node_key_dict() == {0: None}
    assert len(G.decision_records()) == records + 1  # the refusal is recorded
    G.add_edge(1, 2)
    assert list(G) == [0, 1, 2]


def test_self_loop_of_equal_objects():
    G = MultiGraph()
    G.add_edge(1, 1.0)
    assert list(G) == [1] and type(list(G)[0]) is int
    assert G.number_of_edges(1, 1) == 1 and G.neighbors(1) == [1]
    assert G.has_edge(1.0, 1) and G.has_edge(True, 1)


# ---- batches of edges and nodes ----


@pytest.mark.parametrize(
    "third, edges, key, weight",
    [
        ("k", 1, "k", 1.0),  # not an update source: the key
        ("", 1, 0, 1.0),  # an empty str updates nothing: data
        ([("w", 4)], 1, 0, 4.0),  # pairs: data
        ({"w": 2}, 1, 0, 2.0),
        (None, 1, None, 1.0),  # None is a key here
        (3, 1, 3, 1.0),
    ],
)
def test_add_edges_from_third_item(third, edges, key, weight):
    G = MultiGraph()
    G.add_edges_from([(1, 2, third)])
    assert G.number_of_edges(1, 2) == edges and G.size("w") == weight
    if key is not None:
        assert G.has_edge(1, 2, key=key)


def test_add_edges_from_four_tuples_and_common_attributes():
    G = MultiGraph()
    G.add_edges_from([(1, 2, {"w": 1}), (1, 2, "x", {"c": 2}), (2, 3, 7, [("w", 3)])], w=0, c=5)
    assert G.number_of_edges() == 3
    assert G.size("w") == 1 + 0 + 3 and G.size("c") == 5 + 2 + 5
    assert G.has_edge(1, 2, key="x") and G.has_edge(3, 2, key=7)
    # 4-tuple data that dict.update refuses: the interpreter's own error, the edge not added
    expected = interpreter_error(lambda: {}.update([1]))
    with pytest.raises(type(expected)) as info:
        G.add_edges_from([(1, 2, "k", [1])])
    assert str(info.value) == str(expected)
    assert not G.has_edge(1, 2, key="k")


def test_add_edges_from_errors_keep_earlier_items():
    G = MultiGraph()
    with pytest.raises(TypeError, match=r"each edge must be a tuple \(u, v\), \(u, v, data\), or \(u, v, key, data\)"):
        G.add_edges_from([(1, 2), [3, 4]])
    with pytest.raises(ValueError, match="edge tuple must have 2, 3, or 4 elements"):
        G.add_edges_from([(5,)])
    assert G.number_of_edges() == 1 and list(G) == [1, 2]
    before = G.edges_seq
    G.add_edges_from([])
    assert G.edges_seq == before + 1


def test_add_weighted_edges_from():
    G = MultiGraph()
    G.add_weighted_edges_from([(1, 2, 0.5), (1, 2, 1.5)], weight="w")
    assert G.number_of_edges(1, 2) == 2 and G.size("w") == 2.0
    expected = interpreter_error(lambda: exec("a, b, c = (1, 2)"))
    with pytest.raises(ValueError) as info:
        G.add_weighted_edges_from([(1, 2)])
    assert str(info.value) == str(expected) == "not enough values to unpack (expected 3, got 2)"


@pytest.mark.parametrize("filler", [0, 12])
def test_add_nodes_from_reads_two_tuples_as_node_and_data(filler):
    # One rule whatever the length of the input.
    G = MultiGraph()
    G.add_nodes_from([(1, 2)] + [(f"n{i}", {}) for i in range(filler)])
    assert 1 in G and (1, 2) not in G and 2 not in G
    assert len(G) == 1 + filler


def test_add_nodes_from_counters_and_update():
    G = MultiGraph()
    G.add_nodes_from([1, 2, 3])
    assert G.nodes_seq == 4
    G.add_node(1, a=1)
    G.add_node(1, a=2)
    assert G.nodes_seq == 6
    H = MultiGraph()
    H.update(edges=[(1, 2)], nodes=[3])
    assert list(H) == [1, 2, 3]
    before = counters(H)
    H.update()
    assert counters(H) == before


# ---- membership and queries ----


@pytest.fixture
def triangle_less():
    """Nodes 0, 1, 2 in that order and the one edge (0, 2), key 0."""
    G = MultiGraph()
    G.add_nodes_from([0, 1, 2])
    G.add_edge(0, 2)
    return G


@pytest.mark.parametrize(
    "args, expected",
    [
        ((0, 2), True),
        ((2, 0), True),
        ((0, 1), False),
        ((0, 3), False),
        ((0, 2, 0), True),
        ((0, 2, 1), False),
        ((0, 2, -1), False),
        (("0", 2), False),
        ((0.0, 2), True),
    ],
)
def test_has_edge(triangle_less, args, expected):
    assert triangle_less.has_edge(*args) is expected


def test_has_edge_and_has_node_hashability(triangle_less):
    G = triangle_less
    assert G.has_node([1]) is False and ([1] in G) is False
    with pytest.raises(TypeError):
        G.has_edge([1], 2)
    assert G.has_edge(7, [2]) is False  # v is examined only when u is a node
    with pytest.raises(TypeError):
        G.has_edge(1, [2])
    assert G.has_edge(0, 1, key=[1]) is False  # the key only matters for a pair with edges
    with pytest.raises(TypeError):
        G.has_edge(0, 2, key=[1])


@pytest.mark.parametrize("probe", [1, 1.0, True])
def test_one_canonical_key(probe):
    G = MultiGraph()
    G.add_node(1)
    assert G.has_node(probe) and probe in G


def test_lookup_memos_do_not_confuse_equal_objects():
    # (1.0, 2) equals (1, 2) in Python, but its canonical key names no node.
    G = MultiGraph()
    G.add_edge((1, 2), 3)
    assert (1, 2) in G and G.has_edge((1, 2), 3)
    assert ((1.0, 2) in G) is False and G.has_node((1.0, 2)) is False
    assert G.has_edge((1.0, 2), 3) is False
    assert G.number_of_edges((1.0, 2), 3) == 0 and G.number_of_edges((1, 2), 3) == 1


def test_neighbors(triangle_less):
    G = triangle_less
    G.add_edge(0, 2)
    G.add_edge(0, "x")
    assert G.neighbors(0) == [2, "x"]  # parallel edges list the neighbour once
    assert G.neighbors(1) == []
    with pytest.raises(NodeNotFound) as info:
        G.neighbors("y")
    assert str(info.value) == "The node 'y' is not in the graph."


def test_number_of_edges_and_size(triangle_less):
    G = triangle_less
    G.add_edge(0, 2, w=2.5)
    G.add_edge(1, 1)
    assert G.number_of_edges() == G.number_of_edges(0) == G.number_of_edges(None, 2) == 3
    assert G.number_of_edges(0, 2) == 2 and G.number_of_edges(1, 1) == 1 and G.number_of_edges(0, 9) == 0
    size = G.size()
    assert size == 3.0 and type(size) is float
    assert G.size("w") == 1.0 + 2.5 + 1.0
    G.add_edge(0, 1, w="heavy")
    with pytest.raises(TypeError):
        G.size("w")
    with pytest.raises(TypeError):
        G.size(5)


# ---- collector support and overrides ----


def test_register_gc_dict_keeps_the_first():
    G = MultiGraph()
    G.add_nodes_from([1, 2])
    d1 = {"_qvx_private_node_override": {"a": 1, "b": 2, "c": 3}}
    d2 = {"_qvx_private_node_override": {}}
    G._qvx_register_gc_dict(d1)
    G._qvx_register_gc_dict(d2)
    G._qvx_set_private_node_override()
    assert len(G) == 3 and "a" in G and list(G) == ["a", "b", "c"]
    assert bool(G) is True
    with pytest.raises(TypeError):
        G._qvx_register_gc_dict(5)


def test_empty_graph_is_false_under_an_override():
    G = MultiGraph()
    G._qvx_register_gc_dict({"_qvx_private_node_override": {"a": 1}})
    G._qvx_set_private_node_override()
    assert len(G) == 1 and bool(G) is False


def test_cycle_through_registered_dict_is_collected():
    G = MultiGraph()
    G.add_edge(1, 2, key="k", data=[1])
    d = {}
    G._qvx_register_gc_dict(d)
    d["graph"] = G
    G.graph["self"] = G
    ref = weakref.ref(G)
    del G, d
    gc.collect()
    assert ref() is None


def test_cycle_through_node_and_key_objects_is_collected():
    class Holder:
        def __init__(self):
            self.graph = None

    G = MultiGraph()
    h, k = Holder(), Holder()
    G.add_edge(h, 1, key=k)
    h.graph = k.graph = G
    ref = weakref.ref(G)
    del G, h, k
    gc.collect()
    assert ref() is None


# ---- hostile objects ----


def test_raising_equality_never_splits_mirror_and_store():
    class Flaky:
        def __hash__(self):
            return hash(1)

        def __eq__(self, other):
            raise RuntimeError("eq")

    G = MultiGraph()
    G.add_edge(1, 2)
    G._qvx_node_key_dict()
    with pytest.raises(RuntimeError, match="eq"):
        G.add_edge(Flaky(), 3)
    # Whatever was refused, the mirror and the store agree.
    assert list(G._qvx_node_key_dict()) == list(G) and len(list(G)) == len(G)
    assert G.number_of_edges() == 1


# ---- counters and records of the two add_edge paths ----


def operations(G):
    return [r["operation"] for r in G.decision_records()]


def test_explicit_key_path_counts_but_records_nothing():
    G = MultiGraph()
    G.add_edge(1, 2, key=4)
    assert counters(G) == (1, 1) and operations(G) == []
    G.add_edge(1, 3, key="s")  # one new endpoint
    assert counters(G) == (2, 2) and operations(G) == []
    G.add_edge(1, 2, key=4)  # an existing key: the general path updates it
    assert counters(G) == (2, 3) and operations(G) == ["add_edge"]
    assert G.number_of_edges() == 2


def test_general_path_records_each_call():
    G = MultiGraph()
    G.add_node(1)
    G.add_edge(1, 2, w=1)
    G.add_edge(1, 2, w=2)
    assert operations(G) == ["add_node", "add_edge", "add_edge"]
    assert counters(G) == (2, 2)


def test_collector_during_a_mutation_sees_nothing_of_the_graph():
    G = MultiGraph()
    G.add_edge(1, 2, key="k")

    def nodes():
        for i in range(3):
            gc.collect()  # the graph is held exclusively: its traversal visits nothing
            yield i

    G.add_nodes_from(nodes())
    assert list(G) == [1, 2, 0] and G.has_edge(1, 2, key="k")
