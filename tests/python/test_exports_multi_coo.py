"""The multigraph coordinate lists: one entry per keyed edge in the multigraph edge order, the
coercing, finite and live weight rules, node-list positions, the order of argument, graph and node
list errors, live dicts read without a sync, and the non-finite weight scan."""

import math

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
NAN, INF = math.nan, math.inf


def coerce(G, nodes, w="weight", d=1.0):
    return _qvx.adjacency_arrays_multigraph(G, nodes, w, d)


def finite(G, nodes, w="weight", d=1.0):
    return _qvx.adjacency_arrays_multigraph_finite_checked(G, nodes, w, d)


def live(G, nodes, w="weight", d=1.0):
    return _qvx.adjacency_arrays_multigraph_live_finite_checked(G, nodes, w, d)


def default_order(G, w="weight", d=1.0):
    return _qvx.adjacency_arrays_multigraph_default_order_live_finite_checked(G, w, d)


def scan(G, w="weight"):
    return _qvx.graph_has_nonfinite_edge_weight_multigraph(G, w)


NODE_LIST_MEMBERS = [coerce, finite, live]
ALL = [coerce, finite, live, lambda G, nodes, w="weight", d=1.0: default_order(G, w, d)]


@pytest.fixture
def parallel_ab():
    """Keys 0 and 1 between a and b, weights 2 and 3."""
    G = MultiGraph()
    G.add_edge("a", "b", weight=2)
    G.add_edge("a", "b", weight=3)
    return G


@pytest.mark.parametrize("member", ALL)
def test_each_keyed_edge_gives_its_entries_in_edge_order(parallel_ab, member):
    assert member(parallel_ab, ["a", "b"]) == ([0, 1, 0, 1], [1, 0, 1, 0], [2.0, 2.0, 3.0, 3.0])


@pytest.mark.parametrize("member", ALL)
def test_self_loops_and_directed_edges_are_not_mirrored(member):
    G = MultiGraph()
    G.add_edge("s", "s", weight=1)
    G.add_edge("s", "s", weight=2)
    assert member(G, ["s"]) == ([0, 0], [0, 0], [1.0, 2.0])
    D = MultiDiGraph()
    D.add_edge("a", "b", weight=1)
    D.add_edge("b", "a", weight=2)
    assert member(D, ["a", "b"]) == ([0, 1], [1, 0], [1.0, 2.0])


@pytest.mark.parametrize("member", NODE_LIST_MEMBERS)
def test_a_permuted_node_list_moves_positions_only(parallel_ab, member):
    parallel_ab.add_edge("b", "c", weight=4)
    assert member(parallel_ab, ["c", "a", "b"]) == (
        [1, 2, 1, 2, 2, 0], [2, 1, 2, 1, 0, 2], [2.0, 2.0, 3.0, 3.0, 4.0, 4.0])
    assert member(parallel_ab, ["a", "b", "a"])[:2] == ([0, 1, 0, 1], [1, 0, 1, 0])
    assert member(parallel_ab, ["b", "c"]) == ([0, 1], [1, 0], [4.0, 4.0])


@pytest.mark.parametrize("readd, expected", [
    (False, ([0, 1, 0, 2], [1, 0, 2, 0])),
    (True, ([2, 0, 2, 0], [0, 2, 0, 2])),  # node 2 comes back after 3 and 4; "2" < "3" leads
])
def test_the_node_order_shortcut_matches_the_map_after_removals(readd, expected):
    G = MultiGraph()
    G.add_edges_from([(1, 2), (2, 3), (3, 1), (4, 1)])
    G.remove_node(2)
    if readd:
        G.remove_node(1)
        G.add_edge(2, 3)
        G.add_edge(2, 3)
        G.add_node(1)
    order = list(G)
    assert coerce(G, order) == coerce(G, order + ["zz"]) == finite(G, order) == default_order(G)
    assert coerce(G, order)[:2] == expected


@pytest.mark.parametrize("value, coerced, checked", [
    ("2.5", 2.5, None), ("abc", 7.0, None), ({"m": 1}, 7.0, None), (NAN, NAN, None), (INF, INF, None),
    (True, 1.0, 1.0), (4, 4.0, 4.0), (1.5, 1.5, 1.5),
])
def test_weight_rules(value, coerced, checked):
    G = MultiDiGraph()
    G.add_edge("a", "b", weight=value)
    got = coerce(G, ["a", "b"], "weight", 7.0)[2]
    assert len(got) == 1 and (got[0] == coerced or (math.isnan(coerced) and math.isnan(got[0])))
    for member in (finite, live):
        got = member(G, ["a", "b"], "weight", 7.0)
        assert (got if got is None else got[2][0]) == checked
    got = default_order(G, "weight", 7.0)
    assert (got if got is None else got[2][0]) == checked


def test_the_default_is_never_checked():
    G = MultiGraph()
    G.add_edge("a", "b")
    data = finite(G, ["a", "b"], "weight", NAN)[2]
    assert len(data) == 2 and all(math.isnan(x) for x in data)
    assert coerce(G, ["a", "b"], None, 5.0)[2] == [5.0, 5.0]


def test_a_refused_weight_outside_the_node_list_is_never_read():
    G = MultiGraph()
    G.add_edge("a", "b", weight=1)
    G.add_edge("b", "c", weight="bad")
    assert finite(G, ["a", "b"]) == ([0, 1], [1, 0], [1.0, 1.0])
    assert live(G, ["a", "b"]) == ([0, 1], [1, 0], [1.0, 1.0])


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_live_members_read_the_dict_without_a_sync(cls):
    G = cls()
    G.add_edge("a", "b", weight=1)
    G.add_edge("a", "b", weight=1)
    G["a"]["b"][1]["weight"] = 5
    assert live(G, ["a", "b"])[2][-1] == 5.0
    assert default_order(G)[2][-1] == 5.0
    assert finite(G, ["a", "b"])[2][-1] == 5.0  # the stored member has the edit pushed first
    G["a"]["b"][0]["weight"] = "x"
    assert live(G, ["a", "b"]) is None
    assert default_order(G) is None


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_a_dict_without_the_key_takes_the_default(cls):
    G = cls()
    G.add_edge("a", "b", weight=3)
    del G["a"]["b"][0]["weight"]
    assert live(G, ["a", "b"], "weight", 2.0)[2][0] == 2.0
    assert default_order(G, "weight", 2.0)[2][0] == 2.0


class Both:
    def __init__(self, f, i=None):
        self.f, self.i = f, i

    def __float__(self):
        return self.f

    def __index__(self):
        if self.i is None:
            raise TypeError("no index")
        return self.i


@pytest.mark.parametrize("value, expected", [
    (3, 3.0), (2.0, 2.0), (True, 1.0), (INF, None), ("2", None), (Both(4.0, 4), 4.0), (Both(2.5), 2.5),
    (Both(NAN), None), (10 ** 400, None), ([1], None),
])
def test_live_value_rule(value, expected):
    G = MultiGraph()
    G.add_edge("a", "b")
    G["a"]["b"][0]["weight"] = value
    got = live(G, ["a", "b"])
    assert (got if got is None else got[2][0]) == expected


def test_a_raising_lookup_propagates():
    class Key(str):
        def __hash__(self):
            return hash("weight")

        def __eq__(self, other):
            raise RuntimeError("eq")

    G = MultiGraph()
    G.add_edge("a", "b")
    G["a"]["b"][0][Key("w")] = 1
    with pytest.raises(RuntimeError, match="eq"):
        live(G, ["a", "b"])


@pytest.mark.parametrize("member", [coerce, finite, live])
def test_simple_graphs_answer_none_and_node_list_order(member):
    it = iter(["a"])
    G = Graph()
    G.add_edge("a", "b")
    assert member(G, it) is None
    assert list(it) == ([] if member is not coerce else ["a"])
    if member is coerce:
        assert member(G, None) is None
    else:
        with pytest.raises(TypeError):
            member(G, None)
    assert default_order(DiGraph()) is None
    assert scan(G) is None


@pytest.mark.parametrize("call, param", [
    (lambda: finite(MultiGraph(), [], None), "weight_attr"),
    (lambda: default_order(MultiGraph(), None), "weight_attr"),
    (lambda: coerce(MultiGraph(), [], 5), "weight_attr"),
    (lambda: coerce(MultiGraph(), [], "w", "x"), "default_weight"),
    (lambda: scan(MultiGraph(), None), "weight_attr"),
])
def test_argument_errors_name_the_parameter(call, param):
    with pytest.raises(TypeError, match=param):
        call()


@pytest.mark.parametrize("value, hit", [
    ("inf", True), ("nan", True), ({"m": 1}, True), (NAN, True), (-INF, True),
    ("1.5", False), (True, False), (3, False), (None, False),
])
@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_nonfinite_scan(cls, value, hit):
    G = cls()
    G.add_edge("a", "b", weight=1)
    if value is None:
        G.add_edge("a", "b")
    else:
        G.add_edge("a", "b", weight=value)
    assert scan(G) is hit
    assert scan(cls()) is False
