"""The edge batches against the per-item path: same graph, same counters where they must agree."""

import pytest

import quorvex._qvx as q

Graph = q.Graph


def typed(x):
    return (type(x).__name__, x if not isinstance(x, tuple) else tuple(typed(e) for e in x))


def snapshot(G):
    rows = [(typed(n), [typed(m) for m in nbrs]) for n, nbrs in G.adjacency()]
    # Values typed and in order: True and 1, -0.0 and 0.0 are equal but not the same attribute.
    data = {
        (n, m): [(k, typed(x), repr(x)) for k, x in G.get_edge_data(n, m).items()]
        for n, nbrs in G.adjacency()
        for m in nbrs
    }
    return [typed(n) for n in G], rows, data, G.edges_seq


def ops(G):
    return [r["operation"] for r in G.decision_records()]


def seeded():
    G = Graph()
    G.add_edge(0, "s")
    G.add_node(3.5)
    return G


def indexed():
    G = Graph()
    G.add_nodes_from(range(13))
    return G


def lazy_indexed():
    G = Graph()
    G.add_edges_from(tuple((i, i + 1) for i in range(12)))  # nodes 0 ... 12 as lazy ints
    G.remove_edges_from([(i, i + 1) for i in range(12)])
    return G


def indexed_one_float():
    G = Graph()
    G.add_nodes_from([5.0 if i == 5 else i for i in range(13)])  # node 5 is shown by a float
    return G


def int_named():
    G = Graph()
    G.add_nodes_from([7, 3, 11, 0, 5, 1, 2, 4, 6, 8, 9, 10, 12, -1])
    return G


CASES = {
    "ints": [(i, i + 1) for i in range(12)],
    "ints reversed start": [(1, 0)] + [(i, i + 1) for i in range(1, 10)],
    "strings": [("a%d" % i, "a%d" % (i * 7 % 5)) for i in range(10)],
    "tuples": [((i, "x"), (i + 1, "x")) for i in range(9)],
    "mixed 1 and 1.0": [(1, 2), (1.0, 3)] + [(i, i + 1) for i in range(4, 10)],
    "bools and floats": [(True, 2.5), (2.5, 0)] + [(i, i + 1.5) for i in range(3, 10)],
    "repeats": [(1, 2), (2, 1), (1, 2)] + [(i, i + 1) for i in range(3, 9)],
    "self-loops": [(i, i) for i in range(5)] + [(1, 2), (2, 2), (3, 1)],
    "empty dicts": [(i, i + 1, {}) for i in range(9)],
    "attrs": [(i, i + 1, {"w": i}) for i in range(5)] + [(0, 1, {"w": 9, "c": "x"}), (7, 8), (8, 9, {})],
    "int triples": [(i, (i * 3) % 7, {"w": i}) for i in range(9)],
    "int triples repeating": [(1, 2, {"w": 1}), (2, 1, {"c": 2}), (3, 3, {})]
    + [(i, i + 1, {"w": i, "x": "s"}) for i in range(6)],
    "attr values": [(i, i + 1, {"l": [i]}) for i in range(9)],
    "int triples, negatives": [(-1, i, {"w": i}) for i in range(9)],
    "int triples, a new node": [(i, i + 1, {"w": i}) for i in range(12)] + [(12, 13, {"w": 0})],
    "seven": [(i, i + 1) for i in range(7)],
}


@pytest.mark.parametrize(
    "start",
    [Graph, seeded, indexed, lazy_indexed, indexed_one_float, int_named],
    ids=["fresh", "seeded", "indexed", "lazy-indexed", "indexed-one-float", "int-named"],
)
@pytest.mark.parametrize("name", list(CASES))
def test_batch_equals_per_item(name, start):
    lst = CASES[name]
    batch, per_item = start(), start()
    batch.add_edges_from(list(lst))
    per_item.add_edges_from(iter(lst))
    assert snapshot(batch) == snapshot(per_item)
    # Built by the constructor too (the list goes through the same batches, an iterator through
    # its rows list or its pre-built stage).
    if start is Graph:
        assert snapshot(Graph(list(lst)))[:3] == snapshot(per_item)[:3]
        assert snapshot(Graph(iter(lst)))[:3] == snapshot(per_item)[:3]


def records(G):
    return [(r["operation"], r.get("evidence")) for r in G.decision_records()]


@pytest.mark.parametrize("name", list(CASES))
def test_constructor_iterator_builds_what_its_list_builds(name):
    # An iterator's rows are read into a list and then take the list's batches: the same graph,
    # counters and decision records, whichever stage the rows went through while being read.
    lst = CASES[name]
    from_list, from_iter = Graph(list(lst)), Graph(iter(lst))
    assert snapshot(from_iter) == snapshot(from_list)
    assert from_iter.nodes_seq == from_list.nodes_seq
    assert records(from_iter) == records(from_list)


def with_cached_rows(feed, lst):
    """A graph whose rows of 0 and "s" are cached by their views, fed `lst`; the rows as read after."""
    G = seeded()
    G.add_edge(0, 5)
    views = {n: G[n] for n in (0, "s")}
    for r in views.values():
        dict(r)  # builds and caches the row dict
    G.drain_decision_records()
    G.add_edges_from(feed(lst))
    return G, {n: [(typed(k), dict(d)) for k, d in dict(r).items()] for n, r in views.items()}


@pytest.mark.parametrize("name", list(CASES))
def test_cached_rows_are_extended_as_by_the_per_item_path(name):
    lst = CASES[name] + [("s", 0), (0, "s"), ("s", "t"), ("s", "s")]
    batch, batch_rows = with_cached_rows(list, lst)
    per_item, per_item_rows = with_cached_rows(iter, lst)
    assert snapshot(batch) == snapshot(per_item)
    assert batch_rows == per_item_rows


def test_cached_rows_batch_takes_one_record_per_step():
    G, rows = with_cached_rows(list, [(0, i) for i in range(10, 20)] + [("s", 0), ("s", "t")])
    assert ops(G) == ["extend_nodes_with_attrs_unrecorded", "extend_edges_unrecorded"]
    assert [k for k, _ in rows[0]] == [typed(x) for x in ["s", 5] + list(range(10, 20))]
    assert [k for k, _ in rows["s"]] == [typed(0), typed("t")]
    # The row dict hands out each new edge's live dict.
    assert G[0][12] is G.get_edge_data(0, 12)


def test_cached_rows_decline_what_the_plain_batch_cannot_take():
    for lst in ([(0, i, {}) for i in range(10, 20)], [(0, i) for i in range(10, 19)] + [(0, [1])]):
        G, _ = with_cached_rows(list, lst[:-1])
        G.drain_decision_records()
        try:
            G.add_edges_from(lst)
        except TypeError:
            pass
        assert "extend_edges_unrecorded" not in ops(G)


def test_batch_with_common_attrs_equals_per_item():
    lst = [(i, i + 1) for i in range(6)] + [(6, 7, {"w": 1}), (7, 8, {"c": 2})]
    a, b = Graph(), Graph()
    a.add_edges_from(lst, w=0)
    b.add_edges_from(iter(lst), w=0)
    assert snapshot(a) == snapshot(b)
    assert a.get_edge_data(6, 7) == {"w": 1} and a.get_edge_data(0, 1) == {"w": 0}


def test_fresh_integer_layout_counters_and_records():
    G = Graph()
    G.add_edges_from(tuple((i, i + 1) for i in range(10)))
    assert list(G) == list(range(11)) and G.number_of_edges() == 10
    # One node step per item that made a node, as single add_edge calls take.
    assert G.edges_seq == 11 and G.nodes_seq == 10
    assert ops(G) == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]


def test_general_plain_layout_counters_and_records():
    G = Graph()
    G.add_edges_from([("a", "b")] + [("b", "c%d" % i) for i in range(8)])
    assert G.nodes_seq == 9 and G.edges_seq == 10
    assert ops(G) == ["extend_nodes_with_attrs_unrecorded", "extend_edges_unrecorded"]
    G.add_edges_from([("a", "b")] * 9)  # nothing new: one edge record, no node step
    assert G.nodes_seq == 9 and G.edges_seq == 20 and G.number_of_edges() == 9


def test_differing_display_objects_decline_to_the_per_item_path():
    G = Graph()
    G.add_edges_from([(1, 2), (1.0, 3)] + [(i, i + 1) for i in range(4, 10)])
    assert ops(G).count("add_edge") == 8  # declined: one record per edge
    assert type(G.neighbors(3)[0]) is float  # the row cell shows the object given with the edge


def test_unhashable_endpoint_falls_to_the_per_item_error():
    G = Graph()
    lst = [(i, i + 1) for i in range(8)] + [([1], 2)]
    with pytest.raises(TypeError, match="unhashable"):
        G.add_edges_from(lst)
    assert G.number_of_edges() == 8  # the items before it stay, as the per-item path leaves them


class Shrinker(int):
    """An endpoint whose hash empties the list being read."""

    target = None

    def __hash__(self):
        if Shrinker.target is not None:
            del Shrinker.target[:]
        return int.__hash__(self)


def test_list_shrinking_under_user_code_is_safe():
    lst = [(Shrinker(i), i + 100) for i in range(10)]
    Shrinker.target = lst
    G = Graph()
    try:
        G.add_edges_from(lst)
    finally:
        Shrinker.target = None
    assert lst == [] and G.number_of_edges() == 10


def test_attributed_batch_records_and_live_dicts():
    G = Graph()
    G.add_edge(0, 1, l=[1])
    live = G.get_edge_data(0, 1)
    G.drain_decision_records()
    G.add_edges_from([(0, 1, {"w": 2})] + [(i, i + 1, {"w": i}) for i in range(2, 10)])
    assert ops(G) == ["extend_edges_unrecorded"]
    assert live == {"l": [1], "w": 2} and G.get_edge_data(0, 1) is live
    assert G.get_edge_data(5, 6) == {"w": 5}


def test_attributed_batch_declines_what_it_cannot_replicate():
    lst = [(i, i + 1, {"w": i}) for i in range(8)] + [(8, 9, {"l": [1]})]
    G = Graph()
    G.add_edges_from(lst)
    assert ops(G).count("add_edge") == 9
    assert G.get_edge_data(8, 9)["l"] is lst[-1][2]["l"]  # the user's own object
    bad = [(i, i + 1, {"w": i}) for i in range(8)] + [(8, 9, {"__qvx_incompatible_k": 1})]
    H = Graph()
    with pytest.raises(q.RodozezUError, match="failed closed"):
        H.add_edges_from(bad)
    assert H.number_of_edges() == 8 and 9 not in H


@pytest.mark.parametrize("start", [indexed, lazy_indexed])
def test_index_named_layout_counters_and_records(start):
    G = start()
    G.drain_decision_records()
    n_seq, e_seq = G.nodes_seq, G.edges_seq
    G.add_edges_from([(i, (i * 5) % 13) for i in range(13)])
    assert ops(G) == ["extend_edges_unrecorded"]
    assert G.nodes_seq == n_seq and G.edges_seq == e_seq + 14
    assert list(G) == list(range(13)) and all(type(n) is int for n in G)


def test_fresh_integer_triples_counters_and_records():
    G = Graph()
    G.add_edges_from([(1, 2, {"w": 1}), (2, 1, {"w": 5, "c": 2})] + [(i, i + 1, {"w": i}) for i in range(3, 10)])
    assert ops(G) == ["extend_edges_unrecorded"]
    assert G.get_edge_data(1, 2) == {"w": 5, "c": 2} and list(G) == [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
    assert G.nodes_seq == 8 and G.edges_seq == 10


@pytest.mark.parametrize("start", [indexed, lazy_indexed, int_named])
def test_int_named_attributed_layout_counters_and_records(start):
    G = start()
    G.drain_decision_records()
    n_seq, e_seq, nodes = G.nodes_seq, G.edges_seq, list(G)
    G.add_edges_from([(i, (i * 5) % 13, {"w": i}) for i in range(1, 13)])
    assert ops(G) == ["extend_edges_unrecorded"]
    assert G.nodes_seq == n_seq and G.edges_seq == e_seq + 13
    assert list(G) == nodes and G.get_edge_data(5, 12) == {"w": 5}


class Sub(dict):
    pass


@pytest.mark.parametrize("tail", [[], [(50, 51)]], ids=["staged", "materialised"])
def test_constructor_stage_reads_each_dict_when_its_row_comes(tail):
    def rows():
        d = {"w": 0}
        for i in range(10):
            d["w"] = i  # one dict, changed after each row was handed out
            yield (i, i + 1, d)
        yield from tail

    G = Graph(rows())
    assert [G.get_edge_data(i, i + 1)["w"] for i in range(10)] == list(range(10))
    assert G.number_of_edges() == 10 + len(tail)


def test_constructor_stage_of_an_iterator_counters_and_records():
    rows = [(i, i + 1, {"w": i}) for i in range(8)]
    G = Graph(iter(rows))
    assert ops(G) == ["extend_edges_unrecorded"]
    assert list(G) == list(range(9)) and G.number_of_edges() == 8
    assert G.nodes_seq == 8 and G.edges_seq == 9 and G.get_edge_data(3, 4) == {"w": 3}
    assert all(type(n) is int for n in G)
    assert rows[3][2] == {"w": 3}  # the caller's dicts are copied, never taken over
    G.get_edge_data(3, 4)["w"] = 7
    assert rows[3][2] == {"w": 3}


@pytest.mark.parametrize(
    "rows",
    [
        [(1, 2, {}), (2, 1, {"c": 1})] + [(i, i + 1, {"w": i}) for i in range(3, 10)],  # a pair repeats
        [(True, 2, {})] + [(i, i + 1, {"w": i}) for i in range(3, 11)],  # bool is not an int here
        [(2**63, 2, {})] + [(i, i + 1, {"w": i}) for i in range(3, 11)],
        [(1, 2)] + [(i, i + 1, {"w": i}) for i in range(3, 11)],
        [(i, i + 1, {"w": [i]}) for i in range(9)],
        [[i, i + 1, {"w": i}] for i in range(9)],  # list rows are normalised to tuples first
        # The stage drops late: the rows staged before are materialised in order.
        [(i, i + 1, {"w": i, "s": "x", "f": -0.0, "b": True}) for i in range(10)] + [(3, 4)],
        [(i, i + 1, {"w": i}) for i in range(10)] + [(20, 21, {"l": [1]}), (22, 23, {"w": 1})],
        [(i, i + 1, {"w": i}) for i in range(10)] + [(20, 21, Sub(w=2)), (22, 23, {"w": 1})],
        [(i, i + 1, {"w": i}) for i in range(10)] + [(10, 11, {"w": 2**70})],
    ],
)
def test_constructor_rows_outside_the_stage_give_the_per_item_graph(rows):
    per_item = Graph()
    per_item.add_edges_from(iter([tuple(r) for r in rows]))
    assert snapshot(Graph(iter(rows)))[:3] == snapshot(per_item)[:3]


@pytest.mark.parametrize(
    "lst",
    [
        [(i, i + 1, {"w": i}) for i in range(8)] + [("\ud800", 1, {"w": 1})],
        [(i, i + 1) for i in range(8)] + [("\ud800", 1)],
        [(str(i), str(i + 1)) for i in range(8)] + [("\ud800", "1")],
    ],
    ids=["attributed", "plain-int", "plain-str"],
)
def test_key_failure_leaves_the_list_to_the_per_item_path(lst):
    G = Graph()
    with pytest.raises(UnicodeEncodeError):
        G.add_edges_from(lst)
    assert G.number_of_edges() == 8 and "add_edge" in ops(G)  # the items before it stay
