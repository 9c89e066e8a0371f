"""dijkstra_predecessor_and_distance: every shortest-path predecessor (exact ties) and the
distances, key orders (first reach for pred, settle order for dist), node objects, the cutoff,
int and float lengths, the weight rule, multigraphs and trace isolation."""

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from framework_helpers import run
from weighted_graphs import build, typed

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
UNDIRECTED = [Graph, MultiGraph]
DIRECTED = [DiGraph, MultiDiGraph]

pad = _qvx.dijkstra_predecessor_and_distance


# (edges in insertion order, source, pred items in order, dist keys in order)
UNDIRECTED_CASES = [
    pytest.param([("s", "a", 1), ("s", "b", 1), ("a", "t", 1), ("b", "t", 1)], "s",
                 [("s", []), ("a", ["s"]), ("b", ["s"]), ("t", ["a", "b"])], ["s", "a", "b", "t"], id="square-tie"),
    pytest.param([("s", "a", 5), ("s", "b", 1), ("b", "a", 1)], "s",
                 [("s", []), ("a", ["b"]), ("b", ["s"])], ["s", "b", "a"], id="improved-before-settled"),
    pytest.param([("s", "a", 0)], "s", [("s", ["a"]), ("a", ["s"])], ["s", "a"], id="zero-weight-back-to-settled"),
    pytest.param([("s", "a", 0.1), ("a", "t", 0.2), ("s", "t", 0.3)], "s",
                 [("s", []), ("a", ["s"]), ("t", ["s"])], ["s", "a", "t"], id="no-tolerance"),
    pytest.param([("s", "a", 1), ("a", "a", 0)], "s", [("s", []), ("a", ["s", "a"])], ["s", "a"],
                 id="zero-self-loop"),
]


@pytest.mark.parametrize("cls", UNDIRECTED)
@pytest.mark.parametrize("edges,source,pred,dist_keys", UNDIRECTED_CASES)
def test_predecessors_and_orders(cls, edges, source, pred, dist_keys):
    p, d = pad(build(cls, edges), source)
    assert list(p.items()) == pred
    assert list(d) == dist_keys


@pytest.mark.parametrize("cls", ALL)
def test_a_source_without_edges(cls):
    G = build(cls, [("x", "y", 2.5)], nodes=["s"])
    p, d = pad(G, "s")
    assert p == {"s": []}
    assert typed(d) == [("s", "int", 0)]


@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_classes_follow_successors_only(cls):
    G = build(cls, [("a", "b", 1), ("c", "a", 1), ("b", "d", 2), ("c", "d", 1)])
    p, d = pad(G, "a")
    assert list(p.items()) == [("a", []), ("b", ["a"]), ("d", ["b"])]
    assert typed(d) == [("a", "int", 0), ("b", "int", 1), ("d", "int", 3)]


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("weights,want", [
    ((1, 2), [("int", 1), ("int", 3)]),
    ((1, 2.0), [("int", 1), ("float", 3.0)]),
    ((True, 2), [("int", 1), ("int", 3)]),
    (("1", "2"), [("float", 1.0), ("float", 3.0)]),
    ((2 ** 53, 1), [("int", 2 ** 53), ("int", 2 ** 53 + 1)]),
    ((2 ** 62, 2 ** 62), [("int", 2 ** 62), ("int", 2 ** 63)]),
])
def test_lengths_are_exact_ints_over_integral_paths(cls, weights, want):
    G = build(cls, [(0, 1, weights[0]), (1, 2, weights[1])])
    _, d = pad(G, 0)
    assert typed(d)[1:] == [(k, t, v) for k, (t, v) in zip([1, 2], want)]


@pytest.mark.parametrize("cls", ALL)
def test_cutoff_bounds_tentative_distances(cls):
    G = build(cls, [("a", "b", 1), ("b", "c", 1), ("a", "d", 1.5)])
    for cutoff, keys in [(None, ["a", "b", "d", "c"]), (1, ["a", "b"]), (1.5, ["a", "b", "d"]), (-1, ["a"]),
                         (float("nan"), ["a", "b", "d", "c"])]:
        p, d = pad(G, "a", cutoff=cutoff)
        assert list(d) == keys and list(p) == keys
    # a node only ever offered beyond the cutoff is in neither dict, a tie at the cutoff counts
    H = build(cls, [("s", "a", 1), ("s", "b", 1), ("a", "t", 1), ("b", "t", 1), ("t", "u", 1)])
    p, d = pad(H, "s", cutoff=2)
    assert p["t"] == ["a", "b"] and "u" not in p and "u" not in d


@pytest.mark.parametrize("cls", ALL)
def test_argument_errors(cls):
    G = build(cls, [("a", "b", 1)])
    with pytest.raises(TypeError, match=r"^argument 'weight': "):
        pad(G, "a", weight=None)
    with pytest.raises(TypeError, match=r"^argument 'cutoff': "):
        pad(G, "a", cutoff="1")
    with pytest.raises(NodeNotFound, match=r"^Source str:1:x is not in G$"):
        pad(G, "x")
    with pytest.raises(TypeError):
        pad("not a graph", "a")


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("bad", [-3, -0.5, float("nan"), float("-inf"), "abc", "-2"])
def test_an_unusable_weight_on_a_read_row_raises(cls, bad):
    G = build(cls, [("a", "b", 1), ("b", "c", bad), ("x", "y", 1)])
    with pytest.raises(ValueError, match=r"^edge \('b', 'c'\) has an unusable weight: "):
        pad(G, "a")
    # a search that never reads the row is answered
    assert list(pad(G, "x")[1]) == ["x", "y"]


@pytest.mark.parametrize("cls", ALL)
def test_an_infinite_weight_is_no_edge(cls):
    G = build(cls, [("a", "b", float("inf")), ("a", "c", 1), ("c", "b", 1)])
    p, d = pad(G, "a")
    assert p["b"] == ["c"] and d["b"] == 2


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraphs_search_their_lightest_parallel_edge(cls):
    G = build(cls, [("a", "b", 5), ("a", "b", 2), ("b", "c", 1)])
    p, d = pad(G, "a")
    assert typed(d) == [("a", "int", 0), ("b", "int", 2), ("c", "int", 3)]
    G.add_edge("a", "b", weight=-5)
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: -5$"):
        pad(G, "a")


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_edits_through_the_edge_dict_are_seen(cls):
    G = build(cls, [("a", "b", 1), ("b", "c", 1), ("a", "c", 5)])
    G["a"]["c"]["weight"] = 2
    p, d = pad(G, "a")
    assert p["c"] == ["a", "b"] and d["c"] == 2  # unedited, b alone would give 2


@pytest.mark.parametrize("cls", ALL)
def test_nodes_are_shown_by_the_objects_their_rows_hold(cls):
    G = cls()
    G.add_node(2)
    G.add_edge(1, 2.0, weight=1)
    src = 1.0
    p, d = pad(G, src)
    [k1, k2] = list(p)
    assert k1 is src and type(k2) is float
    assert p[k2][0] is src
    assert [type(k) for k in d] == [float, float]


def test_an_outer_trace_neither_receives_nor_stops_the_search(hooks):
    """Called while a check_rows trace of another call is installed on the thread, the search runs
    to its end on its own (a 300-node chain, past the outer 256-node budget)."""
    chain = Graph()
    for i in range(300):
        chain.add_edge(i, i + 1, weight=1)
    outer = build(Graph, [(0, 1, 1), (1, 2, 1)])
    seen = []

    def inner():
        seen.append(len(pad(chain, 0)[1]))

    assert run(hooks, outer, [0, 1], callback=inner) == [True, True]
    assert seen == [301]
