"""Kruskal's forests: the edge lists (order, weights, NaN and unusable weights, refusals) and the
spanning-tree graphs built from them (nodes, attributes, store refusals)."""

import math

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx


def weighted(cls, edges, nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    for u, v, w in edges:
        if w is None:
            g.add_edge(u, v)
        else:
            g.add_edge(u, v, weight=w)
    return g


TRIANGLE = [("a", "b", 1), ("b", "c", 5), ("a", "c", 3)]


@pytest.mark.parametrize(
    "fn,edges,expected",
    [
        ("minimum_spanning_edges", [("a", "b", None), ("b", "c", None), ("a", "c", None)], [("a", "b"), ("a", "c")]),
        ("maximum_spanning_edges", [("a", "b", None), ("b", "c", None), ("a", "c", None)], [("a", "b"), ("a", "c")]),
        ("maximum_spanning_edges", TRIANGLE, [("b", "c"), ("a", "c")]),
        ("minimum_spanning_edges", TRIANGLE, [("a", "b"), ("a", "c")]),
        # missing and True count 1.0, False 0.0, "2.5" 2.5
        ("minimum_spanning_edges", [("a", "b", True), ("b", "c", False), ("c", "d", "2.5"), ("a", "d", None)],
         [("b", "c"), ("a", "b"), ("a", "d")]),
        # a disconnected graph: the forest of both parts, in sorted order; self-loops never
        ("minimum_spanning_edges", [("a", "b", 4), ("x", "y", 2), ("a", "a", -9), ("y", "z", 3)],
         [("x", "y"), ("y", "z"), ("a", "b")]),
        ("minimum_spanning_edges", [("a", "a", 1)], []),
        # -0.0 ties with 0.0: candidate order decides, not the sign of zero
        ("minimum_spanning_edges", [("a", "b", 0.0), ("a", "c", -0.0), ("b", "c", -1.0)], [("b", "c"), ("a", "b")]),
        ("maximum_spanning_edges", [("a", "b", 0.0), ("a", "c", -0.0), ("b", "c", -1.0)], [("a", "b"), ("a", "c")]),
    ],
)
def test_edge_order(fn, edges, expected):
    g = weighted("Graph", edges)
    assert getattr(_qvx, fn)(g, data=False) == expected
    assert getattr(_qvx, fn)(g, "kruskal", "weight", False, False, False) == expected


def kruskal_by_hand(g, maximum):
    """Candidates in node order then row order, each edge from its earlier end; a stable sort by weight."""
    index = {u: i for i, u in enumerate(g)}
    cand = [(u, v, d.get("weight", 1.0)) for u in g for v, d in g.adj[u].items() if index[v] > index[u]]
    cand.sort(key=lambda e: e[2], reverse=maximum)  # reverse keeps ties in order, as the kernel must
    root = {u: u for u in g}

    def find(x):
        while root[x] != x:
            root[x] = root[root[x]]
            x = root[x]
        return x

    out = []
    for u, v, _ in cand:
        ru, rv = find(u), find(v)
        if ru != rv:
            root[ru] = rv
            out.append((u, v))
    return out


@pytest.mark.parametrize("maximum", [False, True])
@pytest.mark.parametrize("seed", [1, 2])
def test_many_ties_keep_candidate_order(maximum, seed):
    # Few distinct weights (ints, floats, negative and zero of both signs) over a few thousand
    # edges: every tie is decided by candidate order, which a sort that is not stable would break.
    import random

    rng = random.Random(seed)
    g = _qvx.Graph()
    g.add_nodes_from(rng.sample(range(400), 400))
    for _ in range(3000):
        u, v = rng.randrange(400), rng.randrange(400)
        g.add_edge(u, v, weight=rng.choice([0, 0.0, -0.0, 1, 1.5, -2, 3.25, 2 ** 40]))
    fn = _qvx.maximum_spanning_edges if maximum else _qvx.minimum_spanning_edges
    assert fn(g, data=False) == kruskal_by_hand(g, maximum)


def test_empty_graph_and_data_items():
    assert _qvx.minimum_spanning_edges(_qvx.Graph()) == []
    g = weighted("Graph", TRIANGLE)
    g.add_edge("a", "b", color="red")
    items = _qvx.minimum_spanning_edges(g)
    assert items == [("a", "b", {"weight": 1, "color": "red"}), ("a", "c", {"weight": 3})]
    items[0][2]["weight"] = 100
    assert g["a"]["b"]["weight"] == 1


def test_node_objects_are_the_graphs_own():
    a, b = (1, "x"), frozenset({2})
    g = _qvx.Graph()
    g.add_edge(a, b)
    ((u, v),) = _qvx.minimum_spanning_edges(g, data=False)
    assert {id(u), id(v)} == {id(a), id(b)}


@pytest.mark.parametrize("algorithm", ["prim", "Kruskal", ""])
@pytest.mark.parametrize("g", [None, "not a graph", 5])
def test_algorithm_refused_before_the_graph(algorithm, g):
    with pytest.raises(ValueError, match=f"^Only 'kruskal' is currently supported for spanning edge generation; "
                                         f"got '{algorithm}'.$"):
        _qvx.minimum_spanning_edges(g, algorithm=algorithm)


@pytest.mark.parametrize("fn", ["minimum_spanning_edges", "maximum_spanning_edges"])
def test_argument_and_kind_errors(fn):
    with pytest.raises(TypeError):
        getattr(_qvx, fn)(_qvx.Graph(), weight=3)
    with pytest.raises(TypeError):
        getattr(_qvx, fn)(_qvx.Graph(), data=1)
    with pytest.raises(TypeError, match="expected Graph"):
        getattr(_qvx, fn)([])
    for cls in ("DiGraph", "MultiDiGraph"):
        with pytest.raises(RodozezUNotImplemented, match="not implemented for directed type"):
            getattr(_qvx, fn)(getattr(_qvx, cls)())


@pytest.mark.parametrize("nan", [math.nan, "nan", "NaN"])
def test_nan_raises_unless_ignored(nan):
    g = weighted("Graph", [("a", "b", 1), ("b", "c", nan), ("a", "c", 2)])
    with pytest.raises(ValueError, match=r"^NaN found as an edge weight\. Edge \('b', 'c', \{'weight': "):
        _qvx.minimum_spanning_edges(g)
    assert _qvx.minimum_spanning_edges(g, ignore_nan=True, data=False) == [("a", "b"), ("a", "c")]
    assert _qvx.maximum_spanning_edges(g, ignore_nan=True, data=False) == [("a", "c"), ("a", "b")]


@pytest.mark.parametrize("bad", ["abc", {"nested": 1}, math.inf, -math.inf, "inf"])
@pytest.mark.parametrize("ignore_nan", [False, True])
def test_unusable_weight_names_its_edge(bad, ignore_nan):
    g = weighted("Graph", [("a", "b", 1), ("b", "c", bad)])
    for fn in ("minimum_spanning_edges", "maximum_spanning_edges"):
        with pytest.raises(ValueError, match=r"Edge \('b', 'c', \{'weight': ") as err:
            getattr(_qvx, fn)(g, ignore_nan=ignore_nan)
        assert repr(bad) in str(err.value)


@pytest.mark.parametrize("bad", ["abc", {"nested": 1}, math.inf, -math.inf, "inf"])
def test_spanning_tree_graphs_refuse_an_unusable_weight(bad):
    g = weighted("Graph", [("a", "b", 1), ("b", "c", bad)])
    for fn in ("minimum_spanning_tree", "maximum_spanning_tree"):
        with pytest.raises(ValueError, match=r"^Infinite or non-numeric edge weight\. Edge \('b', 'c', \{'weight': "):
            getattr(_qvx, fn)(g)


def test_multigraph_chooses_among_the_parallel_edges():
    g = _qvx.MultiGraph()
    g.add_edge("a", "b", weight=5)
    g.add_edge("a", "b", weight=math.nan)  # seen: refused, or left out with ignore_nan
    g.add_edge("b", "c", weight=1)
    g.add_edge("a", "c", weight=2)
    with pytest.raises(ValueError, match="NaN found as an edge weight"):
        _qvx.minimum_spanning_edges(g)
    assert _qvx.minimum_spanning_edges(g, ignore_nan=True) == [("b", "c", {"weight": 1}), ("a", "c", {"weight": 2})]
    g.add_edge("a", "b", weight=0.5)
    assert _qvx.minimum_spanning_edges(g, ignore_nan=True) == [("a", "b", {"weight": 0.5}), ("b", "c", {"weight": 1})]


@pytest.mark.parametrize("fn", ["minimum_spanning_edges", "minimum_spanning_tree"])
def test_live_dict_edits_are_synced_first(fn):
    g = weighted("Graph", TRIANGLE)
    g["b"]["c"]["weight"] = -1
    out = getattr(_qvx, fn)(g)
    edges = out if isinstance(out, list) else list(out.edges(data=True))
    assert ("b", "c", {"weight": -1}) in edges


# ---- spanning-tree graphs ----


@pytest.mark.parametrize("fn,expected", [("minimum_spanning_tree", {("a", "b"), ("a", "c")}),
                                         ("maximum_spanning_tree", {("b", "c"), ("a", "c")})])
def test_tree_graph_edges_and_attributes(fn, expected):
    g = weighted("Graph", TRIANGLE, nodes=["z"])
    g.graph["name"] = "G"
    g.nodes["a"]["color"] = "red"
    t = getattr(_qvx, fn)(g)
    assert type(t) is _qvx.Graph
    assert list(t.nodes) == ["z", "a", "b", "c"]
    assert {tuple(sorted(e)) for e in t.edges()} == expected
    assert all(t[u][v] == g[u][v] for u, v in t.edges())
    assert t.graph == {} and dict(t.nodes(data=True))["a"] == {}
    # the result's dicts are its own
    u, v = next(iter(t.edges()))
    t[u][v]["weight"] = 99
    assert g[u][v]["weight"] != 99
    g[u][v]["weight"] = 77
    assert t[u][v]["weight"] == 99


def test_tree_graph_of_empty_and_edgeless():
    assert len(_qvx.minimum_spanning_tree(_qvx.Graph())) == 0
    g = _qvx.Graph()
    g.add_nodes_from([3, 1, 2])
    t = _qvx.minimum_spanning_tree(g)
    assert list(t.nodes) == [3, 1, 2] and t.number_of_edges() == 0


def test_tree_graph_node_objects():
    a = ("tuple", 1)
    g = _qvx.Graph()
    g.add_edge(a, 0)
    g.add_edge(0, 1)
    t = _qvx.minimum_spanning_tree(g)
    nodes = list(t.nodes)
    assert any(n is a for n in nodes)
    assert [type(n) for n in nodes if n != a] == [int, int]


@pytest.mark.parametrize("value", [True, 2 ** 70, "2.5"])
def test_tree_graph_carries_non_plain_dicts(value):
    g = _qvx.Graph()
    g.add_edge("a", "b", weight=value, other=1)
    g.add_edge("b", "c", weight=1.5)
    t = _qvx.minimum_spanning_tree(g)
    assert t["a"]["b"] == {"weight": value, "other": 1}
    assert t["b"]["c"] == {"weight": 1.5}


def test_tree_graph_of_a_digraph_takes_the_reverse_edge():
    g = _qvx.DiGraph()
    g.add_nodes_from(["a", "b"])
    g.add_edge("b", "a", weight=4, tag="ba")
    t = _qvx.minimum_spanning_tree(g)
    assert list(t.edges(data=True)) == [("a", "b", {"weight": 4, "tag": "ba"})]


def test_tree_graph_refused_edge_raises():
    # An edge the store refuses must not leave a smaller tree behind as a success.
    g = _qvx.Graph()
    g.add_edge("a", "b")
    g.add_edge("b", "c")
    g["a"]["b"]["__qvx_incompatible_marker"] = 1
    with pytest.raises(ValueError, match="^operation `add_edge` failed closed: incompatible edge metadata$"):
        _qvx.minimum_spanning_tree(g)


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_tree_graph_of_every_class_shows_the_sources_nodes(cls):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(range(3))
    g.add_edge(1, "a", weight=2)
    g.add_edge("a", (1, 2), weight=1)
    g.add_node(None)
    t = _qvx.minimum_spanning_tree(g)
    assert list(t.nodes) == [0, 1, 2, "a", (1, 2), None]
    assert [type(n) for n in t.nodes][:3] == [int, int, int]
    assert {frozenset(e) for e in t.edges()} == {frozenset((1, "a")), frozenset(("a", (1, 2)))}


@pytest.mark.parametrize("remove", [False, True])
def test_weights_read_with_and_without_holes(remove):
    g = weighted("Graph", [("x", "a", 0), ("a", "b", 3), ("b", "c", 1), ("a", "c", 2), ("c", "d", 5)])
    if remove:
        g.remove_node("x")  # a hole in the node table
    expected = [("b", "c"), ("a", "c"), ("c", "d")]
    assert [e for e in _qvx.minimum_spanning_edges(g, data=False) if "x" not in e] == expected
    start = [list(g).index("a")]
    assert _qvx.prim_spanning_edges(g, "weight", True, start, False)[-3:] == [("a", "c"), ("c", "b"), ("c", "d")]
    assert tree_pairs(_qvx.partition_spanning_tree(g)) >= {("a", "c"), ("b", "c"), ("c", "d")}


def tree_pairs(t):
    return {tuple(sorted(e)) for e in t.edges()}
