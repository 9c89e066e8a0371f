"""MultiGraph batches and construction from incoming data: the whole-list paths must leave exactly
what the per-edge path leaves, or decline with the graph untouched."""

import pytest
from rodozezu.exception import RodozezUError

from multi_batch_cases import ATTR_DECLINES, MIXES, UNREADABLE_ROWS, GraphLike, counters, record_shapes, typed_nodes
from multi_batch_cases import per_edge as per_edge_of
from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


def keyed_picture(G, keys=(0, 1, 2, 3, "a", "b", "c", 1.0, True), attrs=("w", "c")):
    """What the graph shows without its views: nodes with their types, each node's neighbours with
    their types and edge counts, which of `keys` each pair answers for, and the weighted sizes."""
    rows = []
    for u in G:
        row = []
        for v in G.neighbors(u):
            row.append(((type(v), v), G.number_of_edges(u, v), [k for k in keys if G.has_edge(u, v, k)]))
        rows.append(((type(u), u), row))
    return typed_nodes(G), rows, G.number_of_edges(), [G.size(a) for a in attrs]


def per_edge(items, **attr):
    return per_edge_of(MultiGraph, items, **attr)


# ---- the plain batch ----


def test_plain_batch_keys_nodes_and_counters():
    G = MultiGraph()
    items = [(0, 1), (1, 0), (0, 1), (2, 3), (3, 3), (4, 5), (4, 5), (6, 7)]
    assert G._try_add_edges_from_batch(items) == [0, 1, 2, 0, 0, 0, 1, 0]
    assert list(G) == list(range(8))
    assert counters(G) == (4, 8)
    records = G.decision_records()
    assert [r["operation"] for r in records] == ["extend_keyed_edges_with_attrs_unrecorded"]
    assert records[0]["evidence"][0]["observed_value"] == "8"


@pytest.mark.parametrize(
    "items",
    [
        [(0, 1)] * 7,  # too short
        [(0, 1)] * 7 + [(None, 1)],  # a None endpoint, last
        [(0, 1)] * 7 + [[1, 2]],  # a list item
        [(0, 1)] * 7 + [(1, 2, {})],  # a triple
        [(1, 2)] * 4 + [(True, 3)] * 4,  # 1 and True share a key text
        [(1, 2)] * 4 + [(1.0, 3)] * 4,
        [(0, [1])] + [(0, 1)] * 7,  # an unhashable endpoint
        iter([(0, 1)] * 8),  # not a list
    ],
)
def test_plain_batch_declines_with_nothing_changed(items):
    G = MultiGraph()
    G.add_edge("x", "y")
    before = (typed_nodes(G), counters(G), len(G.decision_records()))
    assert G._try_add_edges_from_batch(items) is None
    assert (typed_nodes(G), counters(G), len(G.decision_records())) == before


def test_plain_batch_on_a_graph_with_edges_takes_the_next_free_keys():
    G = MultiGraph()
    G.add_edge("a", "b")
    G.add_edge("b", "a")
    keys = G._try_add_edges_from_batch([("a", "b"), ("b", "a")] + [("c", i) for i in range(6)])
    assert keys[:2] == [2, 3] and keys[2:] == [0] * 6
    assert [k for k in range(6) if G.has_edge("a", "b", k)] == [0, 1, 2, 3]


def test_plain_batch_declines_after_a_remapped_key_or_a_row_override():
    G = MultiGraph()
    G.add_edge(1, 2, key="k")
    assert G._try_add_edges_from_batch([(i, i + 1) for i in range(8)]) is None
    H = MultiGraph()
    H.add_edge(1, 2)
    H.add_edge(True, 3)  # 3's row shows True for the node 1
    assert H._try_add_edges_from_batch([(i, i + 1) for i in range(8)]) is None


def test_plain_batch_keeps_the_first_object_of_a_node():
    a, b = int("1000"), int("1000")
    assert a is not b
    G = MultiGraph()
    G._try_add_edges_from_batch([(a, 2), (b, 3)] + [(i, i + 1) for i in range(10, 16)])
    assert next(iter(G)) is a


def test_named_tuple_items_are_pairs():
    from collections import namedtuple

    E = namedtuple("E", "u v")
    G = MultiGraph()
    assert G._try_add_edges_from_batch([E(i, i + 1) for i in range(8)]) == [0] * 8


# ---- node batches ----


def test_node_batch_all_new_or_nothing():
    G = MultiGraph()
    assert G._try_add_nodes_from_batch(list(range(7))) is False and len(G) == 0
    assert G._try_add_nodes_from_batch([(i, {"a": i}) for i in range(8)]) is True
    assert list(G) == list(range(8)) and G.nodes_seq == 8
    for bad in (
        list(range(20, 27)) + [3],  # a node the graph has
        [(30, {"a": 1}), (30, {"b": 2})] + list(range(31, 37)),  # repeated
        [40, True] + list(range(41, 47)),  # True is the node 1 the graph has
        [(50, {"a": [1]})] + list(range(51, 58)),  # not a plain attribute dict
        [(60, 61)] + list(range(62, 69)),  # a 2-tuple whose second item is no dict
    ):
        before = (typed_nodes(G), counters(G))
        assert G._try_add_nodes_from_batch(bad) is False
        assert (typed_nodes(G), counters(G)) == before


def test_node_batch_conflicting_displays_decline():
    G = MultiGraph()
    assert G._try_add_nodes_from_batch([1, True] + list(range(10, 16))) is False
    assert G._try_add_nodes_from_batch([1, 1.0] + list(range(10, 16))) is False
    assert len(G) == 0


def test_two_tuples_read_alike_on_every_path():
    short, long = [(1, 2)], [(1, 2)] + list(range(10, 17))
    G, H = MultiGraph(), MultiGraph()
    G.add_nodes_from(short)
    H.add_nodes_from(long)
    assert list(G) == [1] and list(H) == [1] + list(range(10, 17))


def test_fast_int_nodes():
    G = MultiGraph()
    G._fast_add_int_nodes(range(5))
    assert list(G) == [0, 1, 2, 3, 4] and G.nodes_seq == 5
    records = G.decision_records()
    assert len(records) == 1 and records[0]["evidence"][0]["observed_value"] == "5"
    G._fast_add_int_nodes(range(5))
    assert len(G) == 5 and G.nodes_seq == 10 and len(G.decision_records()) == 1
    for bad, err in (([7, 8, True], TypeError), ([7, type("I", (int,), {})(8)], TypeError), ([2**63], OverflowError)):
        with pytest.raises(err):
            G._fast_add_int_nodes(bad)
        assert len(G) == 5
    G._fast_add_int_nodes([9, 9])
    assert list(G)[-1] == 9 and len(G) == 6


# ---- construction ----


@pytest.mark.parametrize(
    "data, edges",
    [
        ([(1, 2), (1, 2), (2, 1)], {(1, 2): [0, 1, 2]}),
        ([(1, 2, "a"), (1, 2, "a", {"w": 1}), (1, 2, "b")], {(1, 2): ["a", "b"]}),
        ([("x", "y", "ab")], {("x", "y"): ["ab"]}),
        ([(1, 2, "ab")], {(1, 2): ["ab"]}),
        ([(1, 2, 5)], {(1, 2): [5]}),
        ([(1, 2, {"w": 1})], {(1, 2): [0]}),
        ([(1, 2, "")], {(1, 2): [0]}),  # "" is empty data, not a key
        ([[1, 2], (2, 3, {"w": 1})], {(1, 2): [0], (2, 3): [0]}),
    ],
)
def test_constructor_edges_and_keys(data, edges):
    G = MultiGraph(data)
    for (u, v), keys in edges.items():
        assert G.number_of_edges(u, v) == len(keys)
        assert all(G.has_edge(u, v, k) for k in keys)
    assert G.number_of_edges() == sum(len(k) for k in edges.values())


def test_constructor_records_and_counters():
    assert MultiGraph([]).decision_records() == [] and counters(MultiGraph([])) == (0, 0)
    assert counters(MultiGraph(())) == (0, 0)
    G = MultiGraph([(1, 2), (1, 2), (2, 1)])
    assert list(G) == [1, 2] and len(G.decision_records()) == 1
    assert MultiGraph([(1, 2, "a"), (1, 2, "a", {"w": 1}), (1, 2, "b")]).size("w") == 2.0


@pytest.mark.parametrize("data", UNREADABLE_ROWS)
def test_constructor_refuses_unreadable_rows(data):
    with pytest.raises(RodozezUError, match="^Input is not a valid edge list$"):
        MultiGraph(data)


def test_constructor_ends_at_the_first_bad_row_of_an_iterator():
    rows = iter([(1, 2), (3,), (4, 5)])
    with pytest.raises(RodozezUError, match="Input is not a valid edge list"):
        MultiGraph(rows)


def test_constructor_refuses_input_it_cannot_read():
    with pytest.raises(TypeError, match="MultiGraph input of type 'int'"):
        MultiGraph(5)
    # Filled by the package's Python layer, not here.
    assert len(MultiGraph({1: {2: {}}})) == 0
    assert len(MultiGraph(GraphLike())) == 0


def test_constructor_declines_names_the_store_refuses():
    with pytest.raises(Exception) as batch:
        MultiGraph([(1, 2, "k", {"__qvx_incompatible_x": 1})])
    with pytest.raises(Exception) as single:
        MultiGraph().add_edge(1, 2, key="k", __qvx_incompatible_x=1)
    assert type(batch.value) is type(single.value)


# ---- batch and per-edge paths agree ----


@pytest.mark.parametrize("items", MIXES)
def test_constructor_matches_the_per_edge_path(items):
    assert keyed_picture(MultiGraph(items)) == keyed_picture(per_edge(items))
    assert keyed_picture(MultiGraph(iter(items))) == keyed_picture(per_edge(items))


@pytest.mark.parametrize("items", MIXES)
def test_add_edges_from_list_matches_iterator(items):
    G, H = MultiGraph(), MultiGraph()
    for g in (G, H):
        g.add_edge(1, 9)
        g.add_node("n")
    G.add_edges_from(items)
    H.add_edges_from(iter(items))
    assert keyed_picture(G) == keyed_picture(H)
    assert counters(G) == counters(H)


# ---- the attributed batch ----


def test_attr_batch_fresh_integer_triples_build_by_index():
    G = MultiGraph()
    items = [(i % 4, i % 4 + 1, {"w": i}) for i in range(8)]
    assert G._try_add_attr_edges_from_batch(items) == [0, 0, 0, 0, 1, 1, 1, 1]
    assert record_shapes(G) == [("extend_fresh_index_keyed_edges_with_attrs_unrecorded", ["batch_node_count", "batch_edge_count"])]
    assert G.size("w") == float(sum(range(8))) and counters(G) == (4, 8)  # four items brought new nodes


def test_attr_batch_integer_quadruples_keep_their_keys():
    G = MultiGraph()
    assert G._try_add_attr_edges_from_batch([(i, i + 1, i % 2, {"w": 1}) for i in range(8)]) == [0, 1] * 4
    assert G.has_edge(1, 2, 1) and not G.has_edge(1, 2, 0)
    repeated = [(1, 2, 0, {}), (2, 1, 0, {})] + [(i, i + 1, 0, {}) for i in range(10, 16)]
    assert MultiGraph()._try_add_attr_edges_from_batch(repeated) is None
    assert MultiGraph()._try_add_attr_edges_from_batch([(i, i + 1, -1, {}) for i in range(8)]) is None


def test_attr_batch_quadruples_on_existing_nodes_create_none():
    G = MultiGraph()
    G._fast_add_int_nodes(range(20))
    before = G.nodes_seq
    assert G._try_add_attr_edges_from_batch([(i, i + 1, 3, {"w": 1}) for i in range(8)]) == [3] * 8
    assert G.nodes_seq == before and G.has_edge(0, 1, 3)
    assert [r["operation"] for r in G.decision_records()][-1] == "extend_keyed_edges_with_attrs_unrecorded"


def test_attr_batch_global_attributes_and_their_order():
    G = MultiGraph()
    items = [("a", "b"), ("b", "c", {"c": 2}), ("c", "d", {"w": 5}), ("d", "e", {})] * 2
    assert G._try_add_attr_edges_from_batch(items, {"w": 1}) == [0, 0, 0, 0, 1, 1, 1, 1]
    H = MultiGraph()
    for e in items:
        H.add_edges_from([e], w=1)
    assert keyed_picture(G) == keyed_picture(H)


@pytest.mark.parametrize("setup, items, global_attr", ATTR_DECLINES)
def test_attr_batch_declines(setup, items, global_attr):
    G = MultiGraph()
    if setup:
        setup(G)
    before = (typed_nodes(G), counters(G), len(G.decision_records()))
    assert G._try_add_attr_edges_from_batch(items, global_attr) is None
    assert (typed_nodes(G), counters(G), len(G.decision_records())) == before


def test_attr_batch_refuses_a_global_attr_that_is_no_dict():
    with pytest.raises(TypeError, match="global_attr"):
        MultiGraph()._try_add_attr_edges_from_batch([], 5)


# ---- keyed batches and explicit-key edges ----

STR_KEYED = [(0, 1, "a"), (1, 2, "b"), (0, 1, "c"), (2, 3, "d"), (3, 3, "e"), (4, 5, "f"), (5, 4, "g"), (5, 6, "h")]


@pytest.mark.parametrize("method", ["_try_add_str_keyed_edges_from_batch", "try_add_fresh_int_prefix_str_keyed_edges_from_batch"])
def test_str_keyed_batch_on_a_fresh_graph(method):
    G = MultiGraph()
    keys = getattr(G, method)(STR_KEYED)
    assert len(keys) == 8 and all(k is item[2] for k, item in zip(keys, STR_KEYED))
    assert list(G) == list(range(7)) and counters(G) == (7, 8)
    assert all(G.has_edge(u, v, k) for u, v, k in STR_KEYED) and not G.has_edge(0, 1, 0)
    assert [r["operation"] for r in G.decision_records()] == ["extend_fresh_int_prefix_keyed_edges_unrecorded"]
    assert getattr(MultiGraph(), method)(STR_KEYED[:7]) is None


@pytest.mark.parametrize(
    "items",
    [
        STR_KEYED + [(1, 0, "a")],  # the same keyed edge twice
        STR_KEYED[:7] + [(6, 7, "")],
        STR_KEYED[:7] + [(True, 7, "x")],
        STR_KEYED[:7] + [(6, type("I", (int,), {})(7), "x")],
        STR_KEYED[:7] + [(6, 7, type("S", (str,), {})("x"))],
        tuple(STR_KEYED),  # only lists are read
    ],
)
def test_str_keyed_batches_decline(items):
    for method in ("_try_add_str_keyed_edges_from_batch", "try_add_fresh_int_prefix_str_keyed_edges_from_batch"):
        G = MultiGraph()
        assert getattr(G, method)(items) is None and len(G) == 0


def test_str_keyed_general_path_out_of_prefix_order_and_on_existing_nodes():
    items = [(1, 0, "a")] + STR_KEYED[1:]
    G = MultiGraph()
    assert G.try_add_fresh_int_prefix_str_keyed_edges_from_batch(items) is None
    assert G._try_add_str_keyed_edges_from_batch(items) is not None and list(G)[:2] == [1, 0]
    assert [r["operation"] for r in G.decision_records()] == ["extend_keyed_edges_with_attrs_unrecorded"]
    H = MultiGraph()
    H.add_nodes_from([10, 11])
    before = H.nodes_seq
    assert H._try_add_str_keyed_edges_from_batch([(10, 11, f"k{i}") for i in range(8)]) is not None
    assert H.nodes_seq == before and H.number_of_edges(10, 11) == 8


def test_keyed_edges_without_data():
    G = MultiGraph()
    assert G._native_add_keyed_edges_no_data([(1, 2, 0), (1, 2, 1), (2, 3, 0)]) is True
    assert G.has_edge(1, 2, 1) and G.add_edge(1, 2) == 2
    G = MultiGraph()
    assert G._native_add_keyed_edges_no_data([(1, 2, 5)]) is True
    assert G.has_edge(1, 2, 5) and not G.has_edge(1, 2, 0) and G.add_edge(1, 2) == 1
    G = MultiGraph()
    assert G._native_add_keyed_edges_no_data([]) is True and G.decision_records() == []
    G.add_edge(1, 2)
    assert G._native_add_keyed_edges_no_data([]) is False
    for bad in ([(1, 2, [1])], [(1, 2, "k"), (2, 1, "k")], [(1, 2)], ((1, 2, 0),)):
        G = MultiGraph()
        assert G._native_add_keyed_edges_no_data(bad) is False and len(G) == 0


def test_explicit_key_edges():
    G = MultiGraph()
    assert G._fast_add_explicit_str_edge(1, 2, "a") == "a"
    assert G._fast_add_explicit_int_edge(1, 2, "b") is None  # the pair has an edge now
    assert G.fast_add_explicit_fresh_int_endpoint_edge(3, 4, 7) == 7 and G.has_edge(3, 4, 7)
    assert G._fast_add_explicit_int_edge("x", "y", 1) is None and "x" not in G
