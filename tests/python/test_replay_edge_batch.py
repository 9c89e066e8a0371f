"""rdz_adjacency_edge_batch: a foreign adjacency as an edge list whose replay keeps neighbour orders."""

import pytest

from quorvex import _qvx

batch = _qvx.rdz_adjacency_edge_batch


def rows(row_lists):
    """{node: [neighbours]} as an adjacency with empty data dicts."""
    return {u: {v: {} for v in vs} for u, vs in row_lists.items()}


@pytest.mark.parametrize(
    "adj, expected",
    [
        (rows({"a": ["b"], "b": ["a", "c"], "c": ["b"]}), [("a", "b"), ("b", "c")]),
        # nothing is ever ready: the drain emits in node order and row order
        (rows({"a": ["b", "c"], "b": ["c", "a"], "c": ["a", "b"]}), [("a", "b"), ("a", "c"), ("b", "c")]),
        (rows({"a": ["a"]}), [("a", "a")]),
        (rows({"a": ["x"]}), [("a", "x")]),
        # an asymmetric entry blocks its queue and is drained
        (rows({"a": ["b"], "b": []}), [("a", "b")]),
        ({}, []),
        # b: [c, a] replays right only with b-c first; b's queue then emits b-a too
        (rows({"a": ["b"], "b": ["c", "a"], "c": ["b"]}), [("b", "c"), ("b", "a")]),
    ],
)
def test_undirected_order(adj, expected):
    assert batch(adj, False) == expected


def test_undirected_replay_rebuilds_rows():
    adj = rows({0: [1, 3], 1: [0, 2], 2: [1, 2, 3], 3: [0, 2]})
    g = _qvx.Graph()
    g.add_nodes_from(adj)
    g.add_edges_from(batch(adj, False))
    assert {u: list(g[u]) for u in g} == {u: list(r) for u, r in adj.items()}


def test_undirected_uses_interpreter_equality_and_row_objects():
    adj = {1: {True: {"w": 1}}, 2: {1.0: {}}}
    # 1 and True are one node (a self-loop at 1); 2 lists 1.0, a node, but 1 does not list 2
    out = batch(adj, False, preserve_edge_attrs=True)
    assert out == [(1, True, {"w": 1}), (2, 1.0)]
    assert type(out[0][1]) is bool and type(out[1][1]) is float


def test_emitter_data_is_read_mirror_data_never():
    adj = {"a": {"b": {"w": 1}}, "b": {"a": "not a dict"}}
    assert batch(adj, False, preserve_edge_attrs=True) == [("a", "b", {"w": 1})]


@pytest.mark.parametrize(
    "data, edge_attrs, preserve, expected",
    [
        ({"w": 1}, None, False, ("a", "b")),
        ({"w": 1}, None, True, ("a", "b", {"w": 1})),
        ({}, None, True, ("a", "b")),
        ({"w": 1}, {"w": 0, "c": None}, False, ("a", "b", {"w": 1})),
        ({}, {"w": 0, "c": None}, False, ("a", "b", {"w": 0})),
        ({"c": 5}, {"w": 0, "c": None}, False, ("a", "b", {"w": 0, "c": 5})),
        ({"c": None}, {"c": None}, False, ("a", "b", {"c": None})),
        ({}, {"c": None}, False, ("a", "b")),
        ({"x": 1}, {"w": 0}, True, ("a", "b", {"x": 1})),
    ],
)
def test_edge_item_rule(data, edge_attrs, preserve, expected):
    out = batch({"a": {"b": data}, "b": {}}, True, edge_attrs, preserve)
    assert out == [expected]
    if len(expected) == 3:
        assert out[0][2] is not data


def test_directed_keeps_adjacency_order_and_key_order():
    adj = {"b": {"c": {}, "a": {}}, "a": {"b": {}}, "c": {}}
    assert batch(adj, directed=True) == [("b", "c"), ("b", "a"), ("a", "b")]
    out = batch({"a": {"b": {"z": 1, "y": 2}}}, True, preserve_edge_attrs=True)
    assert list(out[0][2]) == ["z", "y"]


@pytest.mark.parametrize("directed", [True, False])
@pytest.mark.parametrize(
    "adj, exc",
    [
        ({"a": ["b"]}, TypeError),
        ({"a": {"b": ["w"]}, "b": {}}, TypeError),
    ],
)
def test_non_dict_rows_and_data(adj, exc, directed):
    with pytest.raises(exc):
        batch(adj, directed)


@pytest.mark.parametrize(
    "args, name",
    [
        (([], True), "adj"),
        (({}, 1), "directed"),
        (({}, True, []), "edge_attrs"),
        (({}, True, None, 1), "preserve_edge_attrs"),
    ],
)
def test_argument_errors_name_the_argument(args, name):
    with pytest.raises(TypeError, match=name):
        batch(*args)


class _HashOnce:
    """Hashes once (to enter a row), then raises."""

    def __init__(self):
        self.calls = 0

    def __hash__(self):
        self.calls += 1
        if self.calls > 1:
            raise ValueError("no hash")
        return 11


def test_neighbour_hash_error_propagates_and_adj_is_untouched():
    n = _HashOnce()
    row = {n: {}}
    adj = {"a": row}
    with pytest.raises(ValueError, match="no hash"):
        batch(adj, False)
    assert list(adj) == ["a"] and adj["a"] is row and len(row) == 1


def test_row_changing_size_while_read_raises():
    row = {}

    class Grow:
        def __hash__(self):
            return 7

        def __eq__(self, other):
            row["late"] = {}
            return False

    # the position lookup of an unlisted neighbour compares with the node of the same hash
    g1, g2 = Grow(), Grow()
    row[g2] = {}
    row["x"] = {}
    with pytest.raises(RuntimeError, match="changed"):
        batch({g1: row}, False)
