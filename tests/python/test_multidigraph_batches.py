"""MultiDiGraph batches and construction from incoming data: every whole-list path must leave exactly
what the per-edge path leaves (pairs ordered), or decline with the graph untouched."""

import pytest
from rodozezu.exception import RodozezUError

from multi_batch_cases import ATTR_DECLINES, MIXES, UNREADABLE_ROWS, GraphLike, counters, typed_nodes
from multi_batch_cases import per_edge as per_edge_of
from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph

KEYS = (0, 1, 2, 3, "a", "b", "c", 1.0, True)


def untouched(G):
    return typed_nodes(G), counters(G), len(G.decision_records()), G.number_of_edges()


def picture(G, attrs=("w", "c")):
    """What the graph shows without views: nodes with types, successor and predecessor rows with
    types and edge counts, which of KEYS each ordered pair answers for, each edge's data, sizes."""
    rows = []
    for u in G:
        succ = []
        for v in G.successors(u):
            ks = [k for k in KEYS if G.has_edge(u, v, k)]
            succ.append(((type(v), v), G.number_of_edges(u, v), ks, [G.get_edge_data(u, v, k) for k in ks]))
        pred = [(type(v), v) for v in G.predecessors(u)]
        rows.append(((type(u), u), succ, pred))
    return typed_nodes(G), rows, G.number_of_edges(), [G.size(a) for a in attrs]


def per_edge(items, **attr):
    return per_edge_of(MultiDiGraph, items, **attr)


def operations(G):
    return [r["operation"] for r in G.decision_records()]


# ---- the plain batch ----


def test_plain_batch_acceptance():
    assert MultiDiGraph()._try_add_edges_from_batch([(i, i + 1) for i in range(7)]) is None
    G = MultiDiGraph()
    assert G._try_add_edges_from_batch([(i, i + 1) for i in range(8)]) == [0] * 8
    assert counters(G) == (8, 8) and operations(G) == ["extend_keyed_edges_with_attrs_unrecorded"]
    H = MultiDiGraph()
    assert H._try_add_edges_from_batch([(1, 2), (2, 1)] * 4) == [0, 0, 1, 1, 2, 2, 3, 3]
    assert list(H.successors(1)) == [2] and list(H.predecessors(1)) == [2]
    assert H.number_of_edges(1, 2) == 4 and H.number_of_edges(2, 1) == 4
    assert counters(H) == (1, 8)


@pytest.mark.parametrize(
    "items",
    [
        [(0, 1)] * 7 + [(None, 1)],
        [(0, 1)] * 7 + [[1, 2]],
        [(0, 1)] * 7 + [(1, 2, {})],
        [(1, 2)] * 4 + [(True, 3)] * 4,  # 1 and True share a key text
        [(0, [1])] + [(0, 1)] * 7,
        iter([(0, 1)] * 8),
    ],
)
def test_plain_batch_declines_with_nothing_changed(items):
    G = MultiDiGraph()
    G.add_edge("x", "y")
    before = untouched(G)
    assert G._try_add_edges_from_batch(items) is None
    assert untouched(G) == before


def test_plain_batch_on_a_graph_with_edges_takes_the_next_free_keys_per_direction():
    def seeded():
        G = MultiDiGraph()
        G.add_edges_from([("a", "b"), ("a", "b"), ("b", "a")])
        return G

    G = seeded()
    items = [("a", "b"), ("a", "b"), ("b", "a")] + [("c", i) for i in range(5)]
    keys = G._try_add_edges_from_batch(items)
    ref = seeded()
    assert keys == [ref.add_edge(u, v) for u, v in items] == [2, 3, 1] + [0] * 5
    assert picture(G) == picture(ref)


def test_plain_batch_declines_after_a_remapped_key_or_a_row_override():
    G = MultiDiGraph()
    G.add_edge(1, 2, key="k")
    assert G._try_add_edges_from_batch([(i, i + 1) for i in range(8)]) is None
    H = MultiDiGraph()
    H.add_edge(1, 2)
    H.add_edge(True, 3)  # 3's predecessor row shows True for the node 1
    assert H._try_add_edges_from_batch([(i, i + 1) for i in range(8)]) is None


# ---- the attributed batch ----


def test_attr_batch_acceptance():
    G = MultiDiGraph()
    items = [(0, 1), (0, 1), (1, 0), (0, 1, {}), (2, 3), (2, 3), (2, 3), (2, 3)]
    assert G._try_add_attr_edges_from_batch(items) == [0, 1, 0, 2, 0, 1, 2, 3]
    H = MultiDiGraph()
    assert H._try_add_attr_edges_from_batch([(1, 2, {"w": 1})] * 8) == list(range(8))
    assert counters(H) == (1, 8)
    dicts = [H.get_edge_data(1, 2, k) for k in range(8)]
    assert all(d == {"w": 1} for d in dicts) and len({id(d) for d in dicts}) == 8
    dicts[3]["w"] = 9
    assert H.get_edge_data(1, 2, 3) == {"w": 9} and H.get_edge_data(1, 2, 4) == {"w": 1}


def test_attr_batch_fresh_integer_forms():
    G = MultiDiGraph()
    assert G._try_add_attr_edges_from_batch([(i % 4, i % 4 + 1, {"w": i}) for i in range(8)]) == [0] * 4 + [1] * 4
    assert operations(G) == ["extend_fresh_index_keyed_edges_with_attrs_unrecorded"]
    assert G.size("w") == float(sum(range(8)))
    Q = MultiDiGraph()
    assert Q._try_add_attr_edges_from_batch([(i, i + 1, i % 2, {"w": 1}) for i in range(8)]) == [0, 1] * 4
    assert Q.has_edge(1, 2, 1) and not Q.has_edge(2, 1, 1)
    # The same keyed edge in either direction is two edges.
    both = [(1, 2, 0, {}), (2, 1, 0, {})] + [(i, i + 1, 0, {}) for i in range(10, 16)]
    R = MultiDiGraph()
    assert R._try_add_attr_edges_from_batch(both) == [0] * 8 and R.has_edge(2, 1, 0)


def test_attr_batch_global_attributes_match_the_per_edge_path():
    items = [("a", "b"), ("b", "a", {"c": 2}), ("c", "d", {"w": 5}), ("d", "c", {})] * 2
    G = MultiDiGraph()
    assert G._try_add_attr_edges_from_batch(items, {"w": 1}) == [0, 0, 0, 0, 1, 1, 1, 1]
    H = MultiDiGraph()
    for e in items:
        H.add_edges_from([e], w=1)
    assert picture(G) == picture(H)


@pytest.mark.parametrize("setup, items, global_attr", ATTR_DECLINES)
def test_attr_batch_declines(setup, items, global_attr):
    G = MultiDiGraph()
    if setup:
        setup(G)
    before = untouched(G)
    assert G._try_add_attr_edges_from_batch(items, global_attr) is None
    assert untouched(G) == before


def test_attr_batch_refuses_a_global_attr_that_is_no_dict():
    with pytest.raises(TypeError, match="global_attr"):
        MultiDiGraph()._try_add_attr_edges_from_batch([], 5)


# ---- keyed batches ----

STR_KEYED = [(0, 1, "a"), (1, 0, "a"), (0, 1, "c"), (2, 3, "d"), (3, 3, "e"), (4, 5, "f"), (5, 4, "g"), (5, 6, "h")]


@pytest.mark.parametrize(
    "method", ["_try_add_str_keyed_edges_from_batch", "try_add_fresh_int_prefix_str_keyed_edges_from_batch"]
)
def test_str_keyed_batch_on_a_fresh_graph(method):
    G = MultiDiGraph()
    keys = getattr(G, method)(STR_KEYED)
    assert len(keys) == 8 and all(k is item[2] for k, item in zip(keys, STR_KEYED))
    assert list(G) == list(range(7)) and counters(G) == (7, 8)
    assert all(G.has_edge(u, v, k) for u, v, k in STR_KEYED)
    assert not G.has_edge(1, 0, "c") and not G.has_edge(6, 5, "h")
    assert picture(G) == picture(per_edge(STR_KEYED))
    assert getattr(MultiDiGraph(), method)(STR_KEYED[:7]) is None


@pytest.mark.parametrize(
    "items",
    [
        STR_KEYED + [(0, 1, "a")],  # the same keyed edge twice
        STR_KEYED[:7] + [(6, 7, "")],  # "" is empty data, not a key
        STR_KEYED[:7] + [(True, 7, "x")],
        STR_KEYED[:7] + [(6, 7, type("S", (str,), {})("x"))],
        tuple(STR_KEYED),
    ],
)
def test_str_keyed_batches_decline(items):
    for method in ("_try_add_str_keyed_edges_from_batch", "try_add_fresh_int_prefix_str_keyed_edges_from_batch"):
        G = MultiDiGraph()
        assert getattr(G, method)(items) is None and len(G) == 0 and G.decision_records() == []


def test_keyed_edges_without_data():
    G = MultiDiGraph()
    assert G._native_add_keyed_edges_no_data([(1, 2, 0), (1, 2, 1), (2, 1, 0)]) is True
    assert G.has_edge(1, 2, 1) and not G.has_edge(2, 1, 1) and G.add_edge(1, 2) == 2
    G = MultiDiGraph()
    assert G._native_add_keyed_edges_no_data([(1, 2, "")]) is True
    assert G.has_edge(1, 2, "") and not G.has_edge(1, 2, 0)
    G = MultiDiGraph()
    assert G._native_add_keyed_edges_no_data([]) is True and G.decision_records() == []
    G.add_edge(1, 2)
    assert G._native_add_keyed_edges_no_data([]) is False
    for bad in ([(1, 2, [1])], [(1, 2, "k"), (1, 2, "k")], [(1, 2)], ((1, 2, 0),)):
        G = MultiDiGraph()
        assert G._native_add_keyed_edges_no_data(bad) is False and len(G) == 0


def test_keyed_edges_with_data():
    items = [(1, 2, "k", {"w": 1}), (2, 1, "k", {}), (1, 2, 5, {"c": 2}), ("x", "y", (1, 2), {"w": 3})]
    G = MultiDiGraph()
    assert G._native_add_keyed_edges_with_data(items) is True
    assert picture(G) == picture(per_edge(items))
    assert G.get_edge_data("x", "y", (1, 2)) == {"w": 3} and G.has_edge(1, 2, 5)
    assert len(G.decision_records()) == 1
    G = MultiDiGraph()
    assert G._native_add_keyed_edges_with_data([]) is True and G.decision_records() == []
    for bad in (
        [(1, 2, "k", {}), (1, 2, "k", {})],
        [(1, 2, [1], {})],
        [(1, 2, "k")],
        [(1, 2, "k", 5)],
        [(1, 2, "k", {"__qvx_incompatible_z": 1})],
        ((1, 2, "k", {}),),
    ):
        G = MultiDiGraph()
        assert G._native_add_keyed_edges_with_data(bad) is False and untouched(G) == untouched(MultiDiGraph())
    G = MultiDiGraph()
    G.add_edge(0, 1)
    assert G._native_add_keyed_edges_with_data([(1, 2, "k", {})]) is False and G.number_of_edges() == 1


# ---- node batches ----


def test_node_batches():
    G = MultiDiGraph()
    G._fast_add_int_nodes(range(5))
    assert list(G) == [0, 1, 2, 3, 4] and G.nodes_seq == 5 and len(G.decision_records()) == 1
    with pytest.raises(TypeError):
        G._fast_add_int_nodes([7, True])
    assert len(G) == 5 and G.nodes_seq == 5
    items = [(1, 2)] + list(range(10, 17))
    H = MultiDiGraph()
    assert H._try_add_nodes_from_batch(items) is False and len(H) == 0 and counters(H) == (0, 0)
    H.add_nodes_from(items)
    assert list(H) == [1] + list(range(10, 17))
    seq = H.nodes_seq
    assert H._try_add_nodes_from_batch([(i, {"a": i}) for i in range(20, 28)]) is True
    assert list(H)[-8:] == list(range(20, 28)) and H.nodes_seq == seq + 8


# ---- construction ----


def test_constructor_acceptance():
    G = MultiDiGraph([(1, 2), (1, 2)])
    assert G.has_edge(1, 2, 0) and G.has_edge(1, 2, 1) and not G.has_edge(2, 1)
    assert counters(G) == (1, 1)
    assert MultiDiGraph(name="g", backend="x").graph == {"name": "g"}
    with pytest.raises(RodozezUError, match="^Input is not a valid edge list$"):
        MultiDiGraph(iter([(1, 2), (3,), (4, 5)]))


@pytest.mark.parametrize(
    "data, edges",
    [
        ([(1, 2), (1, 2), (2, 1)], {(1, 2): [0, 1], (2, 1): [0]}),
        ([(1, 2, "a"), (1, 2, "a", {"w": 1}), (2, 1, "a")], {(1, 2): ["a"], (2, 1): ["a"]}),
        ([("x", "y", "ab")], {("x", "y"): ["ab"]}),
        ([(1, 2, 5)], {(1, 2): [5]}),
        ([(1, 2, {"w": 1})], {(1, 2): [0]}),
        ([(1, 2, "")], {(1, 2): [0]}),  # "" is empty data on every path
        ([("x", "y", "")], {("x", "y"): [0]}),
        ([[1, 2], (2, 3, {"w": 1})], {(1, 2): [0], (2, 3): [0]}),
    ],
)
def test_constructor_edges_and_keys(data, edges):
    for source in (data, iter(data), tuple(data)):
        G = MultiDiGraph(source)
        for (u, v), keys in edges.items():
            assert G.number_of_edges(u, v) == len(keys)
            assert all(G.has_edge(u, v, k) for k in keys)
        assert G.number_of_edges() == sum(len(k) for k in edges.values())


def test_empty_string_third_item_is_empty_data_in_add_edges_from():
    G = MultiDiGraph()
    G.add_edges_from([(1, 2, "")] * 8)
    assert G.number_of_edges(1, 2) == 8 and not G.has_edge(1, 2, "")


@pytest.mark.parametrize("data", UNREADABLE_ROWS)
def test_constructor_refuses_unreadable_rows(data):
    for source in (data, iter(data)):
        with pytest.raises(RodozezUError, match="^Input is not a valid edge list$"):
            MultiDiGraph(source)


def test_constructor_refuses_input_it_cannot_read():
    with pytest.raises(TypeError, match="MultiDiGraph input of type 'int'"):
        MultiDiGraph(5)
    assert len(MultiDiGraph({1: {2: {}}})) == 0
    assert len(MultiDiGraph(GraphLike())) == 0
    assert len(MultiDiGraph(MultiDiGraph([(1, 2)]))) == 0


def test_constructor_declines_names_the_store_refuses():
    for data in ([(1, 2, "k", {"__qvx_incompatible_x": 1})], [(1, 2, {"__qvx_incompatible_x": 1})] * 9):
        with pytest.raises(Exception) as batch:
            MultiDiGraph(data)
        with pytest.raises(Exception) as single:
            MultiDiGraph().add_edge(1, 2, key="k", __qvx_incompatible_x=1)
        assert type(batch.value) is type(single.value)


# ---- batch and per-edge paths agree ----

DIRECTED_MIXES = MIXES + [
    [(i, i + 1, i % 3, {"w": i}) for i in range(10)],
    [(i % 3, (i + 1) % 3, "k" + str(i % 2)) for i in range(10)],
    [(i % 4, (i * 3) % 4, "k" + str(i)) for i in range(10)],
    [(i % 4, (i * 3) % 4, "k" + str(i % 3), {"w": i}) for i in range(10)],
]


@pytest.mark.parametrize("items", DIRECTED_MIXES)
def test_constructor_matches_the_per_edge_path(items):
    expected = picture(per_edge(items))
    assert picture(MultiDiGraph(items)) == expected
    assert picture(MultiDiGraph(iter(items))) == expected


@pytest.mark.parametrize("items", DIRECTED_MIXES)
def test_add_edges_from_list_matches_iterator(items):
    G, H = MultiDiGraph(), MultiDiGraph()
    for g in (G, H):
        g.add_edge(1, 9)
        g.add_node("n")
    G.add_edges_from(items)
    H.add_edges_from(iter(items))
    assert picture(G) == picture(H)
    assert counters(G) == counters(H)


@pytest.mark.parametrize("items", DIRECTED_MIXES)
@pytest.mark.parametrize(
    "method",
    [
        "_try_add_edges_from_batch",
        "_try_add_attr_edges_from_batch",
        "_try_add_str_keyed_edges_from_batch",
        "_native_add_keyed_edges_no_data",
        "_native_add_keyed_edges_with_data",
    ],
)
def test_each_batch_method_takes_whole_or_not_at_all(method, items):
    """Taken: the per-edge picture (keyed methods read the third item as the key); declined: nothing."""
    G = MultiDiGraph()
    result = getattr(G, method)(list(items))
    if result is None or result is False:
        assert untouched(G) == untouched(MultiDiGraph())
        return
    if method == "_native_add_keyed_edges_no_data":
        ref = MultiDiGraph()
        for u, v, k in items:
            ref.add_edge(u, v, key=k)
    else:
        ref = per_edge(items)
    assert picture(G) == picture(ref)
    if isinstance(result, list):
        assert len(result) == len(items)


class BadHash:
    def __hash__(self):
        raise ValueError("no hash")


class BadEq:
    def __hash__(self):
        return 1

    def __eq__(self, other):
        raise ValueError("no eq")


@pytest.mark.parametrize(
    "method, items",
    [
        ("_native_add_keyed_edges_no_data", [(1, 2, 0), (1, 2, BadHash())]),
        ("_native_add_keyed_edges_with_data", [(1, 2, BadHash(), {})]),
        ("_native_add_keyed_edges_no_data", [(1, 2, BadEq()), (1, 2, BadEq())]),
        ("_try_add_edges_from_batch", [(i, i + 1) for i in range(7)] + [(BadHash(), 1)]),
        ("_try_add_attr_edges_from_batch", [(i, i + 1) for i in range(7)] + [(BadEq(), BadEq())]),
    ],
)
def test_hostile_items_leave_the_graph_whole(method, items):
    G = MultiDiGraph()
    G.add_node("n")
    before = untouched(G)
    try:
        result = getattr(G, method)(items)
    except ValueError:
        result = None
    if result is None or result is False:
        assert untouched(G) == before
    else:
        assert G.number_of_edges() == len(items)
    # Store and mirrors still agree: every node reads back and takes a new edge.
    for u in list(G):
        assert G.has_node(u)
    G.add_edge("n", "m")
    assert G.has_edge("n", "m")
