"""Load centrality (hops and weighted) and weighted percolation: values on small shapes, the
argument errors in their order, the per-node lists, the weight rule and attribute sync of the
weighted road, multigraphs, the log record, node identity, reference counts, a reference on random
graphs and a mutating thread."""

import logging
import math
import random
import sys
from collections import deque

import pytest

from rodozezu.exception import RodozezUNotImplemented
from quorvex import _qvx

from framework_helpers import Wrapper
from thread_helpers import mutating

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]

load = _qvx.load_centrality
wload = _qvx.load_centrality_weighted
perc = _qvx.percolation_centrality_weighted

GATE = "quorvex currently only supports default parameters for load_centrality (v, cutoff, weight unsupported)"


def build(cls, edges, nodes=(), key="w"):
    """`nodes` first, then each (u, v) or (u, v, weight) edge; a multigraph gets every edge twice,
    which changes no answer (the twins weigh the same)."""
    G = cls()
    G.add_nodes_from(nodes)
    for e in edges:
        attrs = {key: e[2]} if len(e) == 3 else {}
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(e[0], e[1], **attrs)
    return G


def ranks(G):
    return list(range(len(G)))


def same(a, b):
    """Dicts equal in keys, key order and values (sign of zero included), NaN equal to NaN."""
    assert list(a) == list(b)
    for k in a:
        x, y = a[k], b[k]
        assert (math.isnan(x) and math.isnan(y)) or (x == y and math.copysign(1, x) == math.copysign(1, y)), (k, x, y)


SQUARE = [("a", "b", 1), ("b", "c", 1), ("c", "d", 1), ("d", "a", 1)]
PATH = [(0, 1, 1), (1, 2, 1)]


@pytest.mark.parametrize("cls", ALL)
def test_small_shapes(cls):
    G = build(cls, SQUARE)
    if not G.is_directed():
        assert load(G, normalized=False) == dict.fromkeys("abcd", 1.0)
        assert load(G) == dict.fromkeys("abcd", 1 / 6)
        assert wload(G, "w", ranks(G), False) == dict.fromkeys("abcd", 1.0)
        assert load(G, value_rank=[3, 2, 1, 0]) == load(G)
    P = build(cls, PATH)
    b = 1.0 if P.is_directed() else 2.0
    assert load(P, normalized=False) == {0: 0.0, 1: b, 2: 0.0}
    assert wload(P, "w", [0, 1, 2], False) == {0: 0.0, 1: b, 2: 0.0}
    assert wload(P, "w", [0, 1, 2], True) == {0: 0.0, 1: b / 2, 2: 0.0}
    # From 0 and from 2 (undirected) node 1 carries half a path each, over T - 1 = 2 of state.
    assert perc(P, "w", [1.0, 1.0, 1.0]) == {0: 0.0, 1: 0.5 if P.is_directed() else 1.0, 2: 0.0}
    assert load(cls()) == {} and wload(cls(), "w", [], True) == {} and perc(cls(), "w", []) == {}


def test_directed_path_counts_one_way():
    D = build(DiGraph, [("a", "b"), ("b", "c")])
    assert load(D, normalized=False) == {"a": 0.0, "b": 1.0, "c": 0.0}


@pytest.mark.parametrize("cls", ALL)
def test_one_and_two_nodes(cls):
    for normalized in (True, False):
        assert load(build(cls, [], nodes=["a"]), normalized=normalized) == {"a": 0.0}
        assert load(build(cls, [("a", "b")]), normalized=normalized) == {"a": 0.0, "b": 0.0}
        assert wload(build(cls, [("a", "b")]), "w", [0, 1], normalized) == {"a": 0.0, "b": 0.0}
    # The factor 1 / (n - 2) is -1.0 and +inf there: the measure is undefined and shows it.
    same(perc(build(cls, [], nodes=[0]), "w", [1.0]), {0: -0.0})
    same(perc(build(cls, [(0, 1)]), "w", [1.0, 1.0]), {0: math.nan, 1: math.nan})


def test_percolation_states():
    G = build(Graph, [(0, 1, 1), (0, 2, 1), (1, 3, 1), (2, 3, 1)])
    # Equal routes 0-1-3 and 0-2-3: each middle node carries half of every pair across.
    base = perc(G, "w", [1.0] * 4)
    assert base[1] == base[2] == pytest.approx(2 * (0.5 * 1 / 3) / 2)
    # Only the states' ratios count; a node holding all of them divides by zero.
    assert perc(G, "w", [2.0] * 4) == base
    skewed = perc(G, "w", [0.0, 1.0, 0.0, 0.0])
    assert math.isnan(skewed[1]) and skewed[2] == 0.0


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: load(Graph(), cutoff=2), RodozezUNotImplemented, GATE),
        (lambda: load("x", v="a"), RodozezUNotImplemented, GATE),
        (lambda: load("x", weight="w"), RodozezUNotImplemented, GATE),
        (lambda: load(Graph(), cutoff=2.5), TypeError, "argument 'cutoff'"),
        (lambda: load(Graph(), weight=1), TypeError, "argument 'weight'"),
        (lambda: load(Graph(), normalized=1), TypeError, "argument 'normalized'"),
        (lambda: load(Graph(), value_rank="ab"), TypeError, "argument 'value_rank'"),
        (lambda: load(Graph(), value_rank=[0.5]), TypeError, "argument 'value_rank'"),
        # argument errors come before the gate, the gate before the graph
        (lambda: load("x", cutoff=2.5, weight="w"), TypeError, "argument 'cutoff'"),
        (lambda: load("x", cutoff=2, value_rank=[None]), TypeError, "argument 'value_rank'"),
        (lambda: load("x"), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: load(build(Graph, PATH), value_rank=[0, 1]), ValueError,
         "value_rank must hold one entry per node (got 2 for 3 nodes)"),
        (lambda: wload(Graph(), "w", [], 1), TypeError, "argument 'normalized'"),
        (lambda: wload(Graph(), 1, [], True), TypeError, "argument 'weight'"),
        (lambda: wload(Graph(), "w", None, True), TypeError, "argument 'value_rank'"),
        (lambda: wload(Graph(), "w", []), TypeError, "normalized"),
        (lambda: wload(build(Graph, PATH), "w", [0, 1, 2, 3], True), ValueError,
         "value_rank must hold one entry per node (got 4 for 3 nodes)"),
        (lambda: perc(Graph(), "w", ["x"]), TypeError, "argument 'states'"),
        (lambda: perc(Graph(), "w"), TypeError, "states"),
        (lambda: perc("x", "w", []), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: perc(build(Graph, PATH), "w", [1.0]), ValueError,
         "states must hold one entry per node (got 1 for 3 nodes)"),
    ],
)
def test_argument_errors(call, error, text):
    with pytest.raises(error) as e:
        call()
    assert text in str(e.value)


# a-b weighs w, b-c 1, a-c 2: b carries the pair (a, c) when w < 1 and none above. On a tie both
# give b half of it: c hands its load to a (the source, where it ends) and to b alike.
@pytest.mark.parametrize(
    "w, by_load, by_percolation",
    [(0.5, True, True), (3, False, False), ("2.5", False, False), ("0.25", True, True), (None, True, True),
     (1.0, True, True), (float("inf"), False, False), (False, True, True)],
)
@pytest.mark.parametrize("cls", ALL)
def test_the_weight_rule(cls, w, by_load, by_percolation):
    edges = [("a", "b") if w is None else ("a", "b", w), ("b", "c", 1), ("a", "c", 2)]
    G = build(cls, edges)
    assert (wload(G, "w", [0, 1, 2], False)["b"] > 0) == by_load
    assert (perc(G, "w", [1.0, 1.0, 1.0])["b"] > 0) == by_percolation


@pytest.mark.parametrize(
    "w, shown",
    [(float("nan"), "nan"), (-1, "-1"), (float("-inf"), "-inf"), ("abc", "'abc'"), ({"x": 1}, "{'x': 1}")],
)
@pytest.mark.parametrize("cls", ALL)
def test_unusable_weights_are_refused(cls, w, shown):
    G = build(cls, [(0, 1, w), (1, 2, 1)])
    for call in (lambda: wload(G, "w", [0, 1, 2], True), lambda: perc(G, "w", [1.0, 1.0, 1.0])):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == f"edge (0, 1) has an unusable weight: {shown}"


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_edits_through_the_live_dicts_reach_the_next_call(cls):
    G = build(cls, [("a", "b", 1), ("b", "c", 1), ("a", "c", 2)])
    G["a"]["b"]["w"] = 5
    assert wload(G, "w", [0, 1, 2], False)["b"] == 0.0
    assert perc(G, "w", [1.0, 1.0, 1.0])["b"] == 0.0
    G["a"]["b"]["w"] = 0.5
    assert wload(G, "w", [0, 1, 2], False)["b"] > 0
    assert perc(G, "w", [1.0, 1.0, 1.0])["b"] > 0
    G["a"]["b"]["w"] = float("nan")
    with pytest.raises(ValueError, match="unusable weight: nan"):
        perc(G, "w", [1.0, 1.0, 1.0])


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraph_pairs_weigh_their_lightest_parallel_edge(cls):
    M = cls()
    M.add_edge("a", "b", w=5)
    M.add_edge("a", "b", w=1)
    M.add_edge("a", "c", w=1)
    M.add_edge("c", "b", w=1)
    simple = build(DiGraph if M.is_directed() else Graph, [("a", "b", 1), ("a", "c", 1), ("c", "b", 1)])
    assert wload(M, "w", [0, 1, 2], False) == wload(simple, "w", [0, 1, 2], False)
    assert perc(M, "w", [0.5, 1.0, 2.0]) == perc(simple, "w", [0.5, 1.0, 2.0])
    M.add_edge("a", "b", w=-3)
    with pytest.raises(ValueError, match="unusable weight: -3"):
        wload(M, "w", [0, 1, 2], False)


@pytest.mark.parametrize("cls", ALL)
def test_zero_weight_loops_are_no_predecessors(cls):
    plain = [("a", "b", 1), ("b", "c", 1), ("b", "d", 1), ("c", "e", 1), ("d", "e", 1)]
    G = build(cls, plain)
    looped = build(cls, plain + [("c", "c", 0), ("e", "e", 0)])
    r = [0, 1, 2, 3, 4]
    assert wload(looped, "w", r, False) == wload(G, "w", r, False)
    assert perc(looped, "w", [1.0] * 5) == perc(G, "w", [1.0] * 5)


def test_info_record(caplog):
    G = build(DiGraph, PATH)
    with caplog.at_level(logging.INFO, logger="quorvex"):
        load(G)
    assert [r.getMessage() for r in caplog.records] == ["load_centrality: nodes=3"]
    caplog.clear()
    with caplog.at_level(logging.INFO, logger="quorvex"):
        wload(G, "w", [0, 1, 2], True)
        perc(G, "w", [1.0] * 3)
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
    G = build(cls, [(nodes[0], nodes[1], 1), (nodes[1], nodes[2], 2), (nodes[2], nodes[3], 1)])
    G.add_node("late")
    G.remove_node(nodes[0])
    G.add_edge(nodes[3], "late")
    for r in (load(G), wload(G, "w", ranks(G), True), perc(G, "w", [1.0] * len(G))):
        assert [id(k) for k in r] == [id(k) for k in G]


def test_wrapper_and_reference_counts():
    nodes = [Node(i) for i in range(6)]
    G = build(Graph, [(nodes[i], nodes[(i + 1) % 6], 1) for i in range(6)])
    W = Wrapper(G)
    assert wload(W, "w", ranks(G), True) == wload(G, "w", ranks(G), True)
    before = [sys.getrefcount(x) for x in nodes]
    for _ in range(200):
        load(G)
        wload(W, "w", ranks(G), True)
        perc(G, "w", [1.0] * 6)
    assert [sys.getrefcount(x) for x in nodes] == before


def reference_load(G, weighted):
    """Per source: lengths, then every reached node sends one unit back, passing what it holds in
    equal shares to all of its shortest-path predecessors; what reaches the source stays there."""
    n = list(G)
    succ = {u: {} for u in n}
    for u in n:
        for v in G[u]:
            if v != u:
                ws = [d.get("w", 1) for d in (G[u][v].values() if G.is_multigraph() else [G[u][v]])]
                succ[u][v] = min(ws) if weighted else 1
    total = dict.fromkeys(n, 0.0)
    for s in n:
        dist = {s: 0}
        frontier = deque([s])
        while frontier:  # Bellman-Ford-style relaxation: positive integer weights, small graphs
            u = frontier.popleft()
            for v, w in succ[u].items():
                if v not in dist or dist[u] + w < dist[v]:
                    dist[v] = dist[u] + w
                    frontier.append(v)
        preds = {x: [u for u in dist if x in succ[u] and dist[u] + succ[u][x] == dist[x]] for x in dist}
        held = dict.fromkeys(dist, 1.0)
        for x in sorted(dist, key=lambda x: -dist[x]):
            if x == s:
                continue
            for p in preds[x]:
                if p != s:
                    held[p] += held[x] / len(preds[x])
        for x in dist:
            total[x] += held[x] - 1.0
    return total


@pytest.mark.parametrize("cls", ALL)
def test_matches_a_reference_on_random_graphs(cls):
    rng = random.Random(cls.__name__)
    n = 30
    G = cls()
    G.add_nodes_from(range(n))
    for _ in range(70):
        G.add_edge(rng.randrange(n), rng.randrange(n), w=rng.randint(1, 4))
    for got, want in ((load(G, normalized=False), reference_load(G, False)),
                      (wload(G, "w", ranks(G), False), reference_load(G, True))):
        assert list(got) == list(want)
        for v in G:
            assert got[v] == pytest.approx(want[v], rel=1e-12, abs=1e-12)


# a-b 2, b-c 1, a-c w: with w = 3 the pair (a, c) has two shortest paths, and from either end the
# far node's unit splits between the source (where it ends) and b, which passes its half on.
# Directed, only a reaches c.
@pytest.mark.parametrize("w, b_undirected, b_directed", [(3, 1.0, 0.5), (5, 2.0, 1.0)])
@pytest.mark.parametrize("cls", ALL)
def test_a_tie_with_the_source_still_feeds_the_other_predecessors(cls, w, b_undirected, b_directed):
    G = build(cls, [("a", "b", 2), ("b", "c", 1), ("a", "c", w)])
    b = b_directed if G.is_directed() else b_undirected
    assert wload(G, "w", [0, 1, 2], False) == {"a": 0.0, "b": b, "c": 0.0}


def small_weighted(cls, seed):
    """5 to 8 nodes, weights 1..3 (ties are common); a multigraph pair gets a heavier twin first,
    so that reading the first parallel edge gives other lengths."""
    rng = random.Random(seed)
    n = rng.randint(5, 8)
    G = cls()
    G.add_nodes_from(rng.sample(range(20), n))
    nodes = list(G)
    for _ in range(rng.randint(n, 2 * n)):
        u, v = rng.choice(nodes), rng.choice(nodes)
        w = rng.randint(1, 3)
        if G.is_multigraph() and rng.random() < 0.4:
            G.add_edge(u, v, w=w + rng.randint(1, 3))
        G.add_edge(u, v, w=w)
    return G


@pytest.mark.parametrize("cls", ALL)
def test_weighted_load_against_the_definition_on_small_graphs(cls):
    for seed in range(250):
        G = small_weighted(cls, seed)
        got, want = wload(G, "w", ranks(G), False), reference_load(G, True)
        assert list(got) == list(want)
        for v in G:
            assert got[v] == pytest.approx(want[v], rel=1e-12, abs=1e-12), (seed, v)


def test_mutators_from_other_threads_never_crash():
    n = 600
    G = build(Graph, [(i, (i * 7 + 1) % n, 1) for i in range(n)] + [(i, i + 1, 1) for i in range(n - 1)])
    with mutating(G, n) as outcomes:
        for _ in range(3):
            assert len(load(G)) in (n, n + 1)
            try:
                assert len(wload(G, "w", list(range(len(G))), True)) in (n, n + 1)
            except ValueError as e:  # the node count moved between the list and the call
                assert "one entry per node" in str(e)
    assert set(outcomes) <= {"ok", "Already borrowed"}
