"""The shortest_path dispatcher: its four forms over the four classes, the three methods, the
searched graph and its log record, and every error of the call."""

import heapq
import logging
import re

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUError, RodozezUNoPath, RodozezUUnbounded

from path_references import ref_source_paths, reference_tree
from traversal_helpers import rows_of

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
sp = _qvx.shortest_path


def build(cls, edges, **attrs_of):
    G = cls()
    for e in edges:
        u, v, *w = e
        G.add_edge(u, v, **({"w": w[0]} if w else {}))
    return G


def weighted_graph(cls):
    """Seven nodes, integer weights, a few equal-length detours and a parallel edge on multigraphs."""
    edges = [(0, 1, 4), (0, 2, 1), (2, 1, 2), (1, 3, 1), (2, 3, 5), (3, 4, 3), (4, 5, 1), (2, 5, 9), (6, 5, 2)]
    G = build(cls, edges)
    if G.is_multigraph():
        G.add_edge(0, 1, w=1)  # lighter than the 4 above
        G.add_edge(3, 4, w=7)
    return G


def ref_distances(G, source, weight, reverse=False):
    """Dijkstra by the graph's own views: least weight over parallel edges."""
    def steps(u):
        if G.is_directed():
            view = G.pred[u] if reverse else G.succ[u]
        else:
            view = G.adj[u]
        for v, data in view.items():
            if G.is_multigraph():
                yield v, min(d.get(weight, 1) for d in data.values())
            else:
                yield v, data.get(weight, 1)

    dist, heap, seen = {source: 0}, [(0, 0, source)], set()
    count = 1
    while heap:
        d, _, u = heapq.heappop(heap)
        if u in seen:
            continue
        seen.add(u)
        for v, w in steps(u):
            if v not in dist or d + w < dist[v]:
                dist[v] = d + w
                heapq.heappush(heap, (d + w, count, v))
                count += 1
    return dist


def path_cost(G, path, weight):
    total = 0
    for u, v in zip(path, path[1:]):
        data = G[u][v]
        total += min(d.get(weight, 1) for d in data.values()) if G.is_multigraph() else data.get(weight, 1)
    return total


# ---- the examples every form rests on ----


def test_cycle_examples_and_node_errors():
    G = build(Graph, [("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")])
    assert sp(G, "a", "c") == ["a", "b", "c"]
    H = Graph()
    H.add_nodes_from(["a", "b"])
    with pytest.raises(RodozezUNoPath, match=r"^No path between str:1:a and str:1:b\.$"):
        sp(H, "a", "b")
    with pytest.raises(NodeNotFound, match=r"^Source 9 is not in G$"):
        sp(G, 9)
    with pytest.raises(NodeNotFound, match=r"^Source 9 is not in G$"):
        sp(G, 9, 10)
    with pytest.raises(NodeNotFound, match=r"^Target 10 is not in G$"):
        sp(G, "a", 10, weight="w")
    with pytest.raises(NodeNotFound, match=r"^Target 10 is not in G$"):
        sp(G, target=10)


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("weight, method", [(None, "dijkstra"), ("w", "dijkstra"), ("w", "bellman-ford")])
def test_same_node_is_a_one_node_path(cls, weight, method):
    G = cls()
    G.add_node(1)
    G.add_edge(1, 2)
    result = sp(G, 1.0, 1, weight=weight, method=method)
    assert result == [1] and type(result[0]) is int


def test_display_objects_of_the_graph_and_of_the_caller():
    G = Graph()
    G.add_edge(1, 2)
    path = sp(G, 1.0, 2)
    assert path == [1, 2] and type(path[0]) is int
    paths = sp(G, 1.0)
    assert [type(k) for k in paths] == [float, int]
    assert all(type(p[0]) is float for p in paths.values())


# ---- methods and argument errors ----


UNKNOWN_PAIR = "Unknown method: '{}'. Supported: 'dijkstra', 'bellman-ford'."
UNKNOWN_OTHER = "Method {} not supported for shortest_path."


@pytest.mark.parametrize(
    "kwargs, text",
    [
        (dict(source=0, target=2), UNKNOWN_PAIR),
        (dict(source=0), UNKNOWN_OTHER),
        (dict(target=2), UNKNOWN_OTHER),
        (dict(), UNKNOWN_OTHER),
    ],
)
@pytest.mark.parametrize("method", ["astar", "Dijkstra", ""])
def test_unknown_methods_with_a_weight(kwargs, text, method):
    G = build(Graph, [(0, 1), (1, 2)])
    with pytest.raises(RodozezUError, match="^" + re.escape(text.format(method)) + "$"):
        sp(G, weight="w", method=method, **kwargs)


def test_method_ignored_without_a_weight_and_type_errors():
    G = build(Graph, [(0, 1), (1, 2)])
    assert sp(G, 0, 2, method="astar") == [0, 1, 2]
    assert sp(G, 0, method="astar") == {0: [0], 1: [0, 1], 2: [0, 1, 2]}
    with pytest.raises(TypeError, match=r"^argument 'method': "):
        sp(G, 0, 2, method=None)
    with pytest.raises(TypeError, match=r"^argument 'weight': "):
        sp(G, 0, 2, weight=1, method=None)  # weight converted first
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        sp({}, 0, 2)
    # A graph without nodes answers {} before the method is looked at.
    assert sp(Graph(), weight="w", method="astar") == {}


# ---- the searched graph and its record ----


@pytest.mark.parametrize(
    "cls, weight, text",
    [
        (Graph, None, "shortest_path: nodes=3 edges=2"),
        (DiGraph, "w", "shortest_path: directed nodes=3 edges=2"),
        (MultiGraph, None, "shortest_path: nodes=3 edges=2"),  # the snapshot collapses parallels
        (MultiGraph, "w", "shortest_path: nodes=3 edges=2"),
        (MultiDiGraph, "w", "shortest_path: directed nodes=3 edges=2"),
    ],
)
def test_one_info_record_per_call(caplog, cls, weight, text):
    G = build(cls, [(1, 2, 3), (2, 3, 1)])
    if G.is_multigraph():
        G.add_edge(1, 2, w=1)
    with caplog.at_level(logging.INFO, logger="quorvex"):
        sp(G, 1, 3, weight=weight)
        sp(G, 1, weight=weight)
    assert [r.getMessage() for r in caplog.records if r.getMessage().startswith("shortest_path")] == [text, text]


# ---- unweighted forms against breadth-first search over the graph's own rows ----


def sample(cls):
    G = build(cls, [(0, 1), (1, 2), (2, 0), (2, 3), (4, 3), (3, 5), (5, 6), (1, 6), (8, 0), (8, 5)])
    G.add_node(7)
    if G.is_multigraph():
        G.add_edge(1, 2)
    G.remove_node(8)  # a hole in the node table
    return G


@pytest.mark.parametrize("cls", ALL)
def test_unweighted_source_and_every_pair_forms(cls):
    G = sample(cls)
    for s in G:
        got = sp(G, s)
        want = ref_source_paths(G, s)
        assert got == want and list(got) == list(want)
    everything = sp(G)
    assert list(everything) == list(G)
    for s in G:
        assert everything[s] == sp(G, s)


@pytest.mark.parametrize("cls", ALL)
def test_unweighted_target_form_walks_against_directions(cls):
    G = sample(cls)
    for t in G:
        got = sp(G, target=t)
        assert next(iter(got)) == t and got[t] == [t]
        reach = set(reference_tree(rows_of(G, reverse=True), t, None)[0])
        assert set(got) == reach
        for n, path in got.items():
            assert path[0] == n and path[-1] == t
            assert len(path) - 1 == len(sp(G, n, t)) - 1
            assert all(b in rows_of(G)(a) for a, b in zip(path, path[1:]))


def test_directed_single_edge():
    G = build(DiGraph, [("a", "b")])
    with pytest.raises(RodozezUNoPath, match=r"^No path between str:1:b and str:1:a\.$"):
        sp(G, "b", "a")
    assert sp(G, "a") == {"a": ["a"], "b": ["a", "b"]}
    assert sp(G, target="a") == {"a": ["a"]}


# ---- weighted forms ----


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("method", ["dijkstra", "bellman-ford"])
def test_weighted_forms_reach_least_weights(cls, method):
    G = weighted_graph(cls)
    for s in G:
        dist = ref_distances(G, s, "w")
        paths = sp(G, s, weight="w", method=method)
        assert set(paths) == set(dist)
        for n, p in paths.items():
            assert p[0] == s and p[-1] == n and path_cost(G, p, "w") == dist[n]
        for t in dist:
            assert path_cost(G, sp(G, s, t, weight="w", method=method), "w") == dist[t]
    for t in G:
        dist = ref_distances(G, t, "w", reverse=True)
        paths = sp(G, target=t, weight="w", method=method)
        assert set(paths) == set(dist)
        for n, p in paths.items():
            assert p[0] == n and p[-1] == t and path_cost(G, p, "w") == dist[n]
    everything = sp(G, weight="w", method=method)
    assert list(everything) == list(G)
    for s in G:
        alone = sp(G, s, weight="w", method=method)
        assert everything[s] == alone and list(everything[s]) == list(alone)


def test_directed_dijkstra_source_dict_in_settle_order():
    G = build(DiGraph, [(0, 1, 5), (0, 2, 1), (2, 1, 1), (1, 3, 1), (2, 3, 9)])
    assert list(sp(G, 0, weight="w")) == [0, 2, 1, 3]


def test_multigraph_keeps_the_lighter_parallel_edge():
    G = build(MultiGraph, [("a", "b", 5), ("a", "b", 1), ("a", "c", 1), ("c", "b", 1)])
    assert sp(G, "a", "b", weight="w") == ["a", "b"]


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("form", ["pair", "source", "target", "all"])
def test_attribute_edits_are_seen(cls, form):
    G = build(cls, [(0, 1, 1), (1, 2, 1), (0, 2, 5)])
    before = {"pair": [0, 1, 2], "source": [0, 1, 2], "target": [0, 1, 2], "all": [0, 1, 2]}[form]
    key = 0 if G.is_multigraph() else None

    def edge(u, v):
        return G[u][v][key] if key is not None else G[u][v]

    def query():
        if form == "pair":
            return sp(G, 0, 2, weight="w")
        if form == "source":
            return sp(G, 0, weight="w")[2]
        if form == "target":
            return sp(G, target=2, weight="w")[0]
        return sp(G, weight="w")[0][2]

    assert query() == before
    edge(0, 1)["w"] = 10
    assert query() == [0, 2]


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("form", ["pair", "source", "target", "all"])
def test_unusable_weights_are_refused_naming_the_edge(cls, form):
    G = build(cls, [("s", "m", 1), ("m", "t", -3)])
    calls = {
        "pair": lambda: sp(G, "s", "t", weight="w"),
        "source": lambda: sp(G, "s", weight="w"),
        "target": lambda: sp(G, target="t", weight="w"),
        "all": lambda: sp(G, weight="w"),
    }
    # Directed searches read the edge as stored; undirected ones from whichever end they reach.
    pattern = r"^edge \('m', 't'\)" if G.is_directed() else r"^edge \('(m|t)', '(t|m)'\)"
    with pytest.raises(ValueError, match=pattern + r" has an unusable weight: -3$"):
        calls[form]()


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_bellman_ford_takes_negative_weights(cls):
    G = build(cls, [("s", "a", 4), ("s", "b", 1), ("a", "t", -3), ("b", "t", 1)])
    assert sp(G, "s", "t", weight="w", method="bellman-ford") == ["s", "a", "t"]
    assert sp(G, "s", weight="w", method="bellman-ford")["t"] == ["s", "a", "t"]
    assert sp(G, target="t", weight="w", method="bellman-ford")["s"] == ["s", "a", "t"]
    # Dijkstra's search refuses the weight once it reads it: the source form reads every row.
    with pytest.raises(ValueError, match=r"^edge \('a', 't'\) has an unusable weight: -3$"):
        sp(G, "s", weight="w")


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("form", ["pair", "source", "target", "all"])
def test_negative_cycles_raise_in_every_form(cls, form):
    G = build(cls, [(0, 1, 1), (1, 2, -5), (2, 0, 1), (2, 3, 1)])
    calls = {
        "pair": lambda: sp(G, 0, 3, weight="w", method="bellman-ford"),
        "source": lambda: sp(G, 0, weight="w", method="bellman-ford"),
        "target": lambda: sp(G, target=3, weight="w", method="bellman-ford"),
        "all": lambda: sp(G, weight="w", method="bellman-ford"),
    }
    with pytest.raises(RodozezUUnbounded, match=r"^Negative cost cycle detected\.$"):
        calls[form]()


def test_every_pair_form_over_several_sweeps():
    # A star of 500 nodes: more sources than one release of the lock takes.
    G = Graph()
    for i in range(1, 500):
        G.add_edge(0, i, w=i % 7 + 1)
    for weight in (None, "w"):
        everything = sp(G, weight=weight)
        assert list(everything) == list(G)
        for s in (0, 1, 250, 499):
            alone = sp(G, s, weight=weight)
            assert everything[s] == alone and list(everything[s]) == list(alone)


def test_bellman_ford_weighs_a_negative_parallel_edge():
    # s -> t by 3 or by -1; the detour through m costs 0. Only the -1 edge makes s -> t the shortest.
    G = build(MultiDiGraph, [("s", "t", 3), ("s", "t", -1), ("s", "m", 0), ("m", "t", 0)])
    assert sp(G, "s", "t", weight="w", method="bellman-ford") == ["s", "t"]
    assert sp(G, "s", weight="w", method="bellman-ford")["t"] == ["s", "t"]
