"""Maximum flow, minimum cut and the Gomory-Hu tree: results over the four classes, the terminal and
argument refusals, the capacity rule (unusable capacities refused by name), attribute edits seen
by the next call, parallel capacities summed, and the user's node objects in every result."""

import itertools
import sys

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
UNDIRECTED = ["Graph", "MultiGraph"]
DIRECTED = ["DiGraph", "MultiDiGraph"]
ST_FUNCTIONS = ["maximum_flow", "maximum_flow_value", "minimum_cut", "minimum_cut_value"]


def net(cls, edges, nodes=(), key="capacity"):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    for e in edges:
        u, v, *c = e
        if c:
            g.add_edge(u, v, **{key: c[0]})
        else:
            g.add_edge(u, v)
    return g


def value_of(fn, result):
    return result if fn.endswith("_value") else result[0]


@pytest.fixture
def path_abc():
    return lambda cls: net(cls, [("a", "b", 3), ("b", "c", 2)])


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_path_flow_and_cut(cls, path_abc):
    G = path_abc(cls)
    flow = _qvx.maximum_flow(G, "a", "c")
    assert flow == (2.0, {"a": {"b": 2.0}, "b": {"a": 0.0, "c": 2.0}, "c": {"b": 0.0}})
    assert list(flow[1]["b"]) == ["a", "c"] and type(flow[0]) is float
    assert _qvx.minimum_cut(G, "a", "c") == (2.0, ({"a", "b"}, {"c"}))
    assert _qvx.maximum_flow_value(G, "a", "c") == _qvx.minimum_cut_value(G, "a", "c") == 2.0
    # a sink behind the source: the other direction carries it
    assert _qvx.maximum_flow(G, "c", "a")[1] == {"a": {"b": 0.0}, "b": {"a": 2.0, "c": 0.0}, "c": {"b": 2.0}}


@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_cut_keeps_the_sink_side_small(cls):
    G = net(cls, [("s", "a", 1), ("a", "t", 1)], nodes=["lone"])
    assert _qvx.minimum_cut(G, "s", "t") == (1.0, ({"s", "a", "lone"}, {"t"}))
    assert _qvx.maximum_flow(G, "t", "s") == (0.0, {"lone": {}, "s": {"a": 0.0}, "a": {"t": 0.0}, "t": {}})


EDGES_0_99 = [(0, 2), (0, 10), (2, 5), (10, 5), (5, 99)]


@pytest.mark.parametrize("order", list(itertools.permutations(range(5)))[::17])
def test_scan_order_is_the_key_order_whatever_the_insertion(order):
    G = _qvx.DiGraph()
    G.add_nodes_from([[0, 2, 10, 5, 99][i] for i in order])
    G.add_edges_from([EDGES_0_99[i] for i in order], capacity=1)
    value, fd = _qvx.maximum_flow(G, 0, 99)
    assert value == 1.0 and fd[0][10] == 1.0 and fd[0][2] == 0.0 and fd[2][5] == 0.0 and fd[10][5] == 1.0


def test_flow_dict_shape_isolated_node_self_loop_and_no_capacities():
    G = net("Graph", [(1, 1), (1, 2), (2, 3), (1, 3)], nodes=[0])
    assert _qvx.maximum_flow(G, 1, 3) == (
        2.0, {0: {}, 1: {1: 0.0, 2: 1.0, 3: 1.0}, 2: {1: 0.0, 3: 1.0}, 3: {2: 0.0, 1: 0.0}})


@pytest.mark.parametrize("fn", ST_FUNCTIONS)
@pytest.mark.parametrize(
    "source,sink,message",
    [
        (1, 1.0, "source and sink are the same node"),
        (1, True, "source and sink are the same node"),
        ("a", 1, "node str:1:a not in graph"),
        ("x", "y", "node str:1:x not in graph"),  # the source first
        (1, "y", "node str:1:y not in graph"),
        (7, 1, "node 7 not in graph"),
    ],
)
def test_terminal_refusals(fn, source, sink, message):
    G = net("Graph", [(1, 2)])
    with pytest.raises(RodozezUError) as e:
        getattr(_qvx, fn)(G, source, sink)
    assert str(e.value) == message


@pytest.mark.parametrize("fn", ST_FUNCTIONS)
def test_argument_errors(fn, path_abc):
    G = path_abc("Graph")
    f = getattr(_qvx, fn)
    with pytest.raises(TypeError, match="capacity"):
        f(G, "a", "c", capacity=None)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        f({}, "a", "c")
    with pytest.raises(TypeError):
        f(G, "a")
    with pytest.raises(TypeError):
        f(G, "a", "c", weight="capacity")
    assert value_of(fn, f(g=G, source="a", sink="c", capacity="capacity")) == 2.0
    # another attribute name reads that attribute (none here: unit capacities)
    assert value_of(fn, f(G, "a", "c", "weight")) == 1.0


@pytest.mark.parametrize(
    "value,expected",
    [(True, 1.0), (False, 0.0), ("2.5", 2.5), (-0.0, 0.0), (4, 4.0), (None, 1.0)],
)
@pytest.mark.parametrize("fn", ST_FUNCTIONS)
def test_usable_capacities(fn, value, expected):
    G = net("Graph", [("a", "b")] if value is None else [("a", "b", value)])
    assert value_of(fn, getattr(_qvx, fn)(G, "a", "b")) == expected


UNUSABLE = [float("nan"), float("inf"), -3, -0.5, " 2", "inf", "nan", "x", {"a": 1}]


@pytest.fixture(params=[*ST_FUNCTIONS, "gomory_hu_tree_rust"])
def flow_call(request):
    if request.param == "gomory_hu_tree_rust":
        return lambda G, s, t: _qvx.gomory_hu_tree_rust(G, weight="capacity")
    return lambda G, s, t: getattr(_qvx, request.param)(G, s, t)


@pytest.mark.parametrize("value", UNUSABLE, ids=repr)
@pytest.mark.parametrize("cls", CLASSES)
def test_unusable_capacity_is_refused_naming_the_edge(flow_call, cls, value):
    G = net(cls, [("s", "a", 1), ("a", "b", value), ("b", "t", 1)])
    with pytest.raises(ValueError) as e:
        flow_call(G, "s", "t")
    assert str(e.value) == f"edge ('a', 'b') has an unusable capacity: {value!r}"


def test_capacity_edits_are_seen_by_the_next_call(flow_call):
    G = net("Graph", [("a", "b", 3), ("b", "c", 2)])
    flow_call(G, "a", "c")
    G["a"]["b"]["capacity"] = 1
    assert _qvx.maximum_flow_value(G, "a", "c") == 1.0
    G["b"]["c"]["capacity"] = float("nan")
    with pytest.raises(ValueError, match=r"edge \('b', 'c'\) has an unusable capacity: nan"):
        flow_call(G, "a", "c")
    G["b"]["c"]["capacity"] = 0.5
    flow_call(G, "a", "c")
    assert _qvx.minimum_cut(G, "a", "c") == (0.5, ({"a", "b"}, {"c"}))
    T = _qvx.gomory_hu_tree_rust(G, weight="capacity")
    assert sorted(w for _, _, w in T.edges(data="weight")) == [0.5, 1.0]


@pytest.mark.parametrize("fn", ST_FUNCTIONS)
def test_multidigraph_parallel_capacities_add_up(fn):
    M = net("MultiDiGraph", [("u", "v", 3), ("u", "v", 5)])
    assert value_of(fn, getattr(_qvx, fn)(M, "u", "v")) == 8.0
    assert _qvx.maximum_flow(M, "u", "v") == (8.0, {"u": {"v": 8.0}, "v": {}})
    # the ordered pairs stay apart: nothing flows back against v -> u
    M.add_edge("v", "u", capacity=100)
    assert _qvx.maximum_flow(M, "u", "v") == (8.0, {"u": {"v": 8.0}, "v": {"u": 0.0}})


def test_multigraph_parallel_capacities_missing_counts_one_and_unusable_refused():
    M = net("MultiGraph", [("a", "b", 2), ("b", "a"), ("b", "c", 5)])
    assert _qvx.maximum_flow(M, "a", "c") == (3.0, {"a": {"b": 3.0}, "b": {"a": 0.0, "c": 3.0}, "c": {"b": 0.0}})
    M.add_edge("a", "b", capacity="bad")
    with pytest.raises(ValueError, match=r"edge \('a', 'b'\) has an unusable capacity: 'bad'"):
        _qvx.minimum_cut(M, "a", "c")


# ---- Gomory-Hu ----


def tree_edges(T):
    return [(u, v, w) for u, v, w in T.edges(data="weight")]


@pytest.mark.parametrize(
    "edges,nodes,expected",
    [
        # the star comes back: leaf 2 lies on 0's side of the cut between 1 and 0
        ([(0, 1, 1), (0, 2, 5), (0, 3, 5)], [0, 1, 2, 3], [(0, 1, 1.0), (0, 2, 5.0), (0, 3, 5.0)]),
        ([(0, 1, 3)], [0, 1, 2], [(0, 1, 3.0), (0, 2, 0.0)]),
        ([], [], []),
        ([], ["only"], []),
    ],
)
def test_gomory_hu_cases(edges, nodes, expected):
    G = net("Graph", edges, nodes=nodes, key="weight")
    T = _qvx.gomory_hu_tree_rust(G)
    assert type(T) is _qvx.Graph and list(T) == list(G)
    assert tree_edges(T) == expected
    assert all(type(n) is type(m) for n, m in zip(T, G))


def test_gomory_hu_string_path_shows_the_user_nodes_and_weight_key():
    G = net("Graph", [("a", "b", 1), ("b", "c", 2)], key="capacity")
    G.graph["name"] = "g"
    G.nodes["a"]["colour"] = "red"
    T = _qvx.gomory_hu_tree_rust(G, weight="capacity")
    assert list(T) == ["a", "b", "c"]
    assert T["b"]["a"] == {"weight": 1.0} and T["c"]["b"] == {"weight": 2.0}
    assert T.graph == {} and T.nodes["a"] == {}
    assert T.has_edge("a", "b") and "str:1:a" not in T


def test_gomory_hu_tuple_nodes_are_the_same_objects():
    a, b = (1, "x"), (2, "y")
    G = net("Graph", [(a, b, 4)], key="weight")
    T = _qvx.gomory_hu_tree_rust(G)
    assert [n is m for n, m in zip(T, G)] == [True, True]
    assert T[b][a]["weight"] == 4.0


@pytest.mark.parametrize(
    "cls,edges,expected",
    [
        ("MultiGraph", [("a", "b", 1), ("a", "b", 2)], [("a", "b", 3.0)]),
        # per ordered pair summed, then the two directions merged as for a DiGraph
        ("MultiDiGraph", [("a", "b", 1), ("a", "b", 2), ("b", "c", 4)], [("a", "b", 3.0), ("b", "c", 4.0)]),
        ("DiGraph", [("a", "b", 1), ("b", "c", 4)], [("a", "b", 1.0), ("b", "c", 4.0)]),
    ],
)
def test_gomory_hu_of_other_classes(cls, edges, expected):
    G = net(cls, edges, key="weight")
    T = _qvx.gomory_hu_tree_rust(G)
    assert type(T) is _qvx.Graph and list(T) == list(G)
    assert sorted((min(u, v), max(u, v), w) for u, v, w in tree_edges(T)) == expected


def test_gomory_hu_arguments():
    G = net("Graph", [(0, 1)])
    with pytest.raises(TypeError, match="weight"):
        _qvx.gomory_hu_tree_rust(G, weight=5)
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.gomory_hu_tree_rust(None)
    assert tree_edges(_qvx.gomory_hu_tree_rust(g=G, weight="weight")) == [(0, 1, 1.0)]


def test_gomory_hu_tree_holds_every_pair_flow():
    import random

    rng = random.Random(5)
    G = _qvx.Graph()
    G.add_nodes_from(range(9))
    for _ in range(20):
        u, v = rng.sample(range(9), 2)
        G.add_edge(u, v, weight=rng.randint(1, 5))
    T = _qvx.gomory_hu_tree_rust(G)
    for s, t in itertools.combinations(range(9), 2):
        # the least edge on the tree path, as the flow through the tree
        assert _qvx.maximum_flow_value(T, s, t, "weight") == _qvx.maximum_flow_value(G, s, t, "weight")


def test_results_hold_no_stray_references():
    a, b, c = object(), object(), object()
    alone = [sys.getrefcount(x) for x in (a, b, c)]
    G = net("Graph", [(a, b, 2), (b, c, 1)])
    _qvx.maximum_flow(G, a, c)  # the graph keeps one display tuple of its nodes
    before = [sys.getrefcount(x) for x in (a, b, c)]
    for _ in range(5):
        _qvx.maximum_flow(G, a, c)
        _qvx.minimum_cut(G, a, c)
        _qvx.gomory_hu_tree_rust(G, "capacity")
    assert [sys.getrefcount(x) for x in (a, b, c)] == before
    value, fd = _qvx.maximum_flow(G, a, c)
    assert value == 1.0 and fd[a][b] == 1.0 and next(iter(fd)) is a
    del G, fd
    assert [sys.getrefcount(x) for x in (a, b, c)] == alone


def test_a_mutator_thread_sees_consistent_answers():
    import threading

    n = 400
    G = _qvx.Graph()
    nx_edges = [(i, i + 1) for i in range(n - 1)]
    G.add_edges_from(nx_edges, capacity=2)
    stop = threading.Event()

    def mutate():
        k = n
        while not stop.is_set():
            try:
                G.add_edge(k, k + 1)  # apart from the path
                k += 2
            except RuntimeError:
                pass

    t = threading.Thread(target=mutate)
    t.start()
    try:
        for _ in range(5):
            assert _qvx.maximum_flow_value(G, 0, n - 1) == 2.0
            assert _qvx.minimum_cut(G, 0, n - 1)[0] == 2.0
    finally:
        stop.set()
        t.join()
