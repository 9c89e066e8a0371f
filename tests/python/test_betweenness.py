"""Node betweenness entries: betweenness_centrality and betweenness_centrality_sampled_rust (values
on small shapes, the argument errors in their order, the sampled rescale with its undefined scales,
the weight rule and attribute sync of the weighted road, multigraphs, the span line, the log
record, node identity, reference counts and a mutating thread)."""

import logging
import math
import random
import sys

import pytest

from rodozezu.exception import RodozezUNotImplemented
from quorvex import _qvx

from framework_helpers import Wrapper
from thread_helpers import mutating

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
UNDIRECTED = [Graph, MultiGraph]
DIRECTED = [DiGraph, MultiDiGraph]

bc = _qvx.betweenness_centrality
sampled = _qvx.betweenness_centrality_sampled_rust


def build(cls, edges, nodes=(), key="w"):
    """`nodes` first, then each (u, v) or (u, v, weight) edge; a multigraph gets every edge twice,
    which changes no unweighted answer."""
    G = cls()
    for n in nodes:
        G.add_node(n)
    for e in edges:
        attrs = {key: e[2]} if len(e) == 3 else {}
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(e[0], e[1], **attrs)
    return G


def same(a, b):
    """Dicts equal in keys, key order and values, NaN equal to NaN."""
    assert list(a) == list(b)
    for k in a:
        assert (math.isnan(a[k]) and math.isnan(b[k])) or a[k] == b[k], (k, a[k], b[k])


PATH = [("a", "b"), ("b", "c")]


@pytest.mark.parametrize("cls", ALL)
def test_path(cls):
    G = build(cls, PATH)
    directed = G.is_directed()
    assert bc(G) == {"a": 0.0, "b": 0.5 if directed else 1.0, "c": 0.0}
    assert bc(G, normalized=False) == {"a": 0.0, "b": 1.0, "c": 0.0}
    assert bc(G, None, True, None, False, None) == bc(G)
    assert bc(G, k=None, seed=None) == bc(G)
    # Every node given once as a source, with endpoints, not normalized, is the all-sources answer.
    assert sampled(G, list(G), normalized=False, endpoints=True) == bc(G, normalized=False, endpoints=True)


@pytest.mark.parametrize("cls", ALL)
def test_empty_graph_gives_empty_dicts(cls):
    for w in (None, "w"):
        assert bc(cls(), weight=w) == {}
        if not cls().is_multigraph() or w is None:
            assert sampled(cls(), ["a"], weight=w) == {}


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: bc("x", k=2), RodozezUNotImplemented,
         "quorvex currently only supports k=None and seed=None for betweenness_centrality"),
        (lambda: bc("x", seed=1), RodozezUNotImplemented,
         "quorvex currently only supports k=None and seed=None for betweenness_centrality"),
        (lambda: bc("x"), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: bc(Graph(), normalized=1), TypeError, "normalized"),
        (lambda: bc(Graph(), weight=1), TypeError, "weight"),
        (lambda: bc(Graph(), endpoints=0), TypeError, "endpoints"),
        # conversion order: normalized, weight, endpoints, then the k/seed gate
        (lambda: bc("x", k=2, normalized=1, weight=1), TypeError, "normalized"),
        (lambda: bc("x", k=2, weight=1, endpoints=0), TypeError, "weight"),
        (lambda: bc("x", k=2, endpoints=0), TypeError, "endpoints"),
        (lambda: sampled(Graph(), "ab"), TypeError, "Can't extract `str` to `Vec`"),
        (lambda: sampled(Graph(), 5), TypeError, "sources"),
        (lambda: sampled("x", ["a"], normalized=1, weight=1), TypeError, "normalized"),
        (lambda: sampled("x", ["a"], endpoints=1, weight=1), TypeError, "endpoints"),
        (lambda: sampled("x", ["a"], weight=1), TypeError, "weight"),
        (lambda: sampled("x", [[]]), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: sampled(build(MultiGraph, PATH), ["a"], weight="w"), TypeError,
         "weighted sampled betweenness takes a Graph or DiGraph"),
        (lambda: sampled(build(MultiDiGraph, PATH), ["a"], weight="w"), TypeError,
         "weighted sampled betweenness takes a Graph or DiGraph"),
    ],
)
def test_argument_errors(call, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)").replace("`", ".")):
        call()


# Weighted sampling takes the simple classes only (the refusal is in test_argument_errors).
@pytest.mark.parametrize("cls, weight", [(c, None) for c in ALL] + [(Graph, "w"), (DiGraph, "w")])
def test_sampled_single_source_and_no_source(cls, weight):
    G = build(cls, PATH)
    # k = 1: the source's own scale is undefined, b is scaled by N / (c k): c = 2 undirected, 1 directed.
    b = 2.0 if G.is_directed() else 1.0
    same(sampled(G, ["a"], normalized=False, weight=weight), {"a": math.nan, "b": b, "c": 0.0})
    # Unknown sources are skipped; k = 0 leaves every value undefined.
    for sources in ([], ["zz"], ("zz", "yy")):
        same(sampled(G, sources, weight=weight), {"a": math.nan, "b": math.nan, "c": math.nan})
    # Two nodes only: the rule does not apply without endpoints.
    assert sampled(build(cls, [("a", "b")]), [], weight=weight) == {"a": 0.0, "b": 0.0}


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_sampled_repeats_count_and_keys_follow_node_order(cls):
    G = build(cls, [("a", "b"), ("b", "c"), ("c", "d")])
    once = sampled(G, ["d", "a"], normalized=False)
    twice = sampled(G, ["a", "d", "a"], normalized=False)
    assert list(once) == list(twice) == ["a", "b", "c", "d"]
    assert once != twice
    assert sampled(G, ["a", "d", "a"], normalized=False, weight="w") == twice


def test_two_nodes_with_endpoints():
    for normalized in (True, False):
        G = build(Graph, [("a", "b", 1)])
        assert bc(G, weight="w", endpoints=True, normalized=normalized) == {"a": 1.0, "b": 1.0}
        assert bc(G, endpoints=True, normalized=normalized) == {"a": 1.0, "b": 1.0}
        assert bc(G, weight="w", normalized=normalized) == {"a": 0.0, "b": 0.0}
        # a -> b: a is credited with the one node it reaches, b with one path end.
        D = build(DiGraph, [("a", "b", 1)])
        want = 0.5 if normalized else 1.0
        assert bc(D, weight="w", endpoints=True, normalized=normalized) == {"a": want, "b": want}
        assert bc(D, endpoints=True, normalized=normalized) == {"a": want, "b": want}


# a-b weighs w, b-c 1, a-c 2: b carries the pair (a, c) when w < 1, half of it on a tie, none above.
@pytest.mark.parametrize(
    "w, b",
    [(0.5, 1.0), (1, 0.5), (1.0, 0.5), (3, 0.0), ("2.5", 0.0), ("0.25", 1.0), (True, 0.5),
     (None, 0.5), (float("inf"), 0.0)],
)
@pytest.mark.parametrize("cls", ALL)
def test_the_weight_rule(cls, w, b):
    edges = [("a", "b") if w is None else ("a", "b", w), ("b", "c", 1), ("a", "c", 2)]
    assert bc(build(cls, edges), weight="w", normalized=False)["b"] == b
    # False weighs 0, like the int.
    zero = [("a", "b", False), ("b", "c", 1), ("a", "c", 2)]
    assert bc(build(cls, zero), weight="w") == bc(build(cls, [("a", "b", 0)] + zero[1:]), weight="w")


@pytest.mark.parametrize(
    "w, shown",
    [(float("nan"), "nan"), (-1, "-1"), (-0.5, "-0.5"), (float("-inf"), "-inf"), ("abc", "'abc'"),
     ("-2", "'-2'"), ({"x": 1}, "{'x': 1}")],
)
@pytest.mark.parametrize("cls", ALL)
def test_unusable_weights_are_refused(cls, w, shown):
    G = build(cls, [("a", "b", w), ("b", "c", 1)])
    message = f"edge ('a', 'b') has an unusable weight: {shown}"
    with pytest.raises(ValueError) as e:
        bc(G, weight="w")
    assert str(e.value) == message
    if not G.is_multigraph():
        # Refused before any search, so a sample that never reaches the edge is refused too.
        with pytest.raises(ValueError) as e:
            sampled(G, ["c"], weight="w")
        assert str(e.value) == message


@pytest.mark.parametrize("cls", ALL)
def test_an_infinite_weight_leaves_the_edge_out(cls):
    G = build(cls, [("a", "b", float("inf"))])
    assert bc(G, weight="w", endpoints=True) == {"a": 0.0, "b": 0.0}
    joined = 0.5 if G.is_directed() else 1.0
    assert bc(G, endpoints=True) == {"a": joined, "b": joined}
    G = build(cls, [("a", "b", float("inf")), ("b", "c", "inf"), ("a", "c", 5)])
    assert bc(G, weight="w", normalized=False)["b"] == 0.0


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_edits_through_the_live_dicts_reach_the_second_call(cls):
    G = build(cls, [("a", "b", 1), ("b", "c", 1), ("a", "c", 2)])
    assert bc(G, weight="w", normalized=False)["b"] == 0.5
    G["a"]["b"]["w"] = 5
    assert bc(G, weight="w", normalized=False)["b"] == 0.0
    G["a"]["b"]["w"] = 0.5
    assert sampled(G, ["a"], normalized=False, weight="w")["b"] == (2.0 if G.is_directed() else 1.0)


def test_multigraph_pairs_weigh_their_lightest_parallel_edge():
    M = MultiGraph()
    M.add_edge("a", "b", w=5)
    M.add_edge("a", "b", w=1)
    M.add_edge("a", "c", w=1)
    M.add_edge("c", "b", w=1)
    assert bc(M, weight="w", normalized=False)["c"] == 0.0
    D = MultiDiGraph()
    D.add_edge("a", "b", w=5)
    D.add_edge("a", "b", w=1)
    D.add_edge("a", "c", w=1)
    D.add_edge("c", "b", w=1)
    assert bc(D, weight="w", normalized=False)["c"] == 0.0
    # An unusable parallel edge is refused, not hidden behind a lighter one.
    M.add_edge("a", "b", w=-3)
    with pytest.raises(ValueError, match="unusable weight: -3"):
        bc(M, weight="w")
    # Unweighted, parallel edges are one edge.
    assert bc(M) == bc(build(Graph, [("a", "b"), ("a", "c"), ("c", "b")]))


@pytest.mark.parametrize("cls", ALL)
def test_zero_weights_into_the_source_or_around_a_loop_are_no_paths(cls):
    # s-z 0, z-w 1, s-w 1: from s, w is reached directly and through z, so z carries half of it
    # (k = 1, N = 2: z keeps its raw value undirected, doubles directed).
    G = build(cls, [("s", "z", 0), ("z", "w", 1), ("s", "w", 1)])
    z = sampled(G, ["s"], normalized=False, weight="w")["z"] if not G.is_multigraph() else None
    if z is not None:
        assert z == (1.0 if G.is_directed() else 0.5)
    # A zero-weight loop lies on no path.
    G = build(cls, [("a", "b", 1), ("b", "c", 1), ("b", "b", 0), ("c", "c", 0)])
    assert bc(G, weight="w") == {"a": 0.0, "b": 0.5 if G.is_directed() else 1.0, "c": 0.0}


def test_float_sums_tie_only_when_exactly_equal():
    G = build(Graph, [("s", "a", 0.1), ("a", "t", 0.2), ("s", "t", 0.3)])
    assert bc(G, weight="w", normalized=False)["a"] == 0.0
    G = build(Graph, [("s", "a", 0.25), ("a", "t", 0.25), ("s", "t", 0.5)])
    assert bc(G, weight="w", normalized=False)["a"] == 0.5


def test_a_weight_no_edge_has_weighs_one():
    G = build(Graph, [("a", "b", 7), ("b", "c", 7), ("c", "d", 7), ("a", "d", 20)])
    assert bc(G, weight="nope") == bc(G)
    assert bc(G, weight="w") != bc(G)


def test_span_line(monkeypatch, capfd):
    G = build(Graph, PATH)
    monkeypatch.setenv("PERF_SPANS", "")
    bc(G)
    err = capfd.readouterr().err
    assert err.count("\n") == 1 and err.endswith("}\n")
    assert err.startswith('{"perf.profile.span_summary":true,"algo":"brandes_betweenness","n":3,"edges_scanned":12,'
                          '"bfs_phase_ms":')
    assert '"accum_phase_ms":' in err and '"alloc_phase_ms":' in err
    # Without edges the full run still writes it; without nodes, and on the weighted road, nothing.
    bc(build(Graph, [], nodes=["x", "y"]))
    assert capfd.readouterr().err.startswith('{"perf.profile.span_summary":true,"algo":"brandes_betweenness","n":2,'
                                             '"edges_scanned":0,')
    bc(Graph())
    bc(G, weight="w")
    sampled(G, ["a"])
    assert capfd.readouterr().err == ""
    monkeypatch.delenv("PERF_SPANS")
    bc(G)
    assert capfd.readouterr().err == ""


def test_info_record(caplog):
    G = build(DiGraph, PATH)
    for weight in (None, "w"):
        with caplog.at_level(logging.INFO, logger="quorvex"):
            caplog.clear()
            bc(G, weight=weight)
        assert [r.getMessage() for r in caplog.records] == ["betweenness_centrality: nodes=3"]
    caplog.clear()
    with caplog.at_level(logging.INFO, logger="quorvex"):
        sampled(G, ["a"])
    assert caplog.records == []


class Node:
    def __init__(self, i):
        self.i = i

    def __hash__(self):
        return hash(self.i)

    def __eq__(self, other):
        return isinstance(other, Node) and other.i == self.i


@pytest.mark.parametrize("cls", ALL)
def test_keys_are_the_graphs_own_objects_in_node_order(cls):
    nodes = [Node(3), Node(1), (2, "x"), 7]
    G = build(cls, [(nodes[0], nodes[1]), (nodes[1], nodes[2]), (nodes[2], nodes[3])])
    G.add_node("late")
    G.remove_node(nodes[0])
    G.add_edge(nodes[3], "late")
    for r in (bc(G), bc(G, weight="w"), sampled(G, [Node(1), 7, "late"])):
        assert [id(k) for k in r] == [id(k) for k in G]


def test_wrapper_and_reference_counts():
    nodes = [Node(i) for i in range(6)]
    G = build(Graph, [(nodes[i], nodes[(i + 1) % 6], 1) for i in range(6)])
    W = Wrapper(G)
    assert bc(W, weight="w") == bc(G, weight="w")
    before = [sys.getrefcount(x) for x in nodes]
    for _ in range(200):
        bc(G)
        bc(W, weight="w")
        sampled(G, nodes[:3])
        sampled(G, nodes[:3], weight="w")
    assert [sys.getrefcount(x) for x in nodes] == before


@pytest.mark.parametrize("cls", ALL)
def test_matches_a_reference_on_random_graphs(cls):
    rng = random.Random(cls.__name__)
    n = 40
    G = cls()
    G.add_nodes_from(range(n))
    for _ in range(90):
        G.add_edge(rng.randrange(n), rng.randrange(n))
    assert_matches(G, bc(G, normalized=False))


def assert_matches(G, got):
    """Pair-by-pair betweenness from breadth-first levels and path counts."""
    succ = {u: {v for v in G[u] if v != u} for u in G}
    dist, paths = {}, {}
    for s in G:
        d, p, frontier = {s: 0}, {s: 1}, [s]
        while frontier:
            nxt = []
            for u in frontier:
                for v in succ[u]:
                    if v not in d:
                        d[v] = d[u] + 1
                        p[v] = 0
                        nxt.append(v)
                    if d[v] == d[u] + 1:
                        p[v] += p[u]
            frontier = nxt
        dist[s], paths[s] = d, p
    want = {v: 0.0 for v in G}
    for s in G:
        for t in dist[s]:
            if t == s:
                continue
            for v in G:
                if v not in (s, t) and v in dist[s] and t in dist[v] and dist[s][v] + dist[v][t] == dist[s][t]:
                    want[v] += paths[s][v] * paths[v][t] / paths[s][t]
    scale = 1.0 if G.is_directed() else 0.5
    assert list(got) == list(want)
    for v in G:
        assert got[v] == pytest.approx(want[v] * scale, rel=1e-12, abs=1e-12)


def test_mutators_from_other_threads_never_crash():
    n = 600
    G = build(Graph, [(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    with mutating(G, n) as outcomes:
        for _ in range(3):
            assert len(bc(G)) in (n, n + 1)
            assert len(bc(G, weight="w")) in (n, n + 1)
    assert set(outcomes) <= {"ok", "Already borrowed"}
