"""Matchings: the blossom mate map (orders, validation, refusals), weighted matchings over every
class (orientation, scaling, weights, sync, witnesses), the minimum edge cover, the greedy maximal
matching and Hopcroft-Karp, checked against exhaustive searches on small random graphs."""

import math
import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

cgse = _qvx.cgse
mate = _qvx.rodozezu_max_weight_matching_mate
CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def weighted(cls, edges, nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 2:
            g.add_edge(*e)
        else:
            g.add_edge(e[0], e[1], weight=e[2])
    return g


def path(weights, nodes="abcd", cls="Graph"):
    return weighted(cls, [(u, v, w) for u, v, w in zip(nodes, nodes[1:], weights)])


def best(n, edges, maxcard):
    """(cardinality, weight) of the best matching by exhaustive search; cardinality first when asked."""
    top = None

    def rec(i, used, c, w):
        nonlocal top
        if i == len(edges):
            key = (c, w) if maxcard else (0, w)
            if top is None or key[0] > top[0] or (key[0] == top[0] and key[1] > top[1] + 1e-9):
                top = key
            return
        rec(i + 1, used, c, w)
        a, b, x = edges[i]
        if a not in used and b not in used:
            rec(i + 1, used | {a, b}, c + 1, w + x)

    rec(0, frozenset(), 0, 0.0)
    return top


def random_edges(rnd, n, weights):
    p = rnd.uniform(0.2, 0.9)
    return [(a, b, rnd.choice(weights)) for a in range(n) for b in range(a + 1, n) if rnd.random() < p]


# ---- the mate map ----

P4 = [[(1, 1.0)], [(0, 1.0), (2, 3.0)], [(1, 3.0), (3, 1.0)], [(2, 1.0)]]


@pytest.mark.parametrize(
    "adjacency,maxcard,expected",
    [
        ([], False, []),
        ([[]], True, []),
        ([[(0, 5.0)]], False, []),
        # the last pushed (vertex 1) is scanned first and augments from its own end
        ([[(1, 1.0)], [(0, 1.0)]], False, [(1, 0), (0, 1)]),
        ([[(1, 0.0)], [(0, 0.0)]], False, [(1, 0), (0, 1)]),
        ([[(1, -1.0)], [(0, -1.0)]], False, []),
        ([[(1, -1.0)], [(0, -1.0)]], True, [(0, 1), (1, 0)]),
        (P4, False, [(2, 1), (1, 2)]),
        # 2 and 1 keep their first places and show their new partners
        (P4, True, [(2, 3), (1, 0), (0, 1), (3, 2)]),
        # the replaced 5.0 still raises the initial duals
        ([[(1, 5.0), (1, 1.0)], [(0, 1.0)]], False, [(0, 1), (1, 0)]),
        ([[(1, 2.0)], [(0, 7.0)]], False, [(1, 0), (0, 1)]),
    ],
)
def test_mate_map_orders(adjacency, maxcard, expected):
    assert mate(adjacency, maxcard) == expected
    assert mate(adjacency=adjacency, maxcardinality=maxcard) == expected


@pytest.mark.parametrize(
    "adjacency,message",
    [
        ([[(1, 1.0)], []], "adjacency must be symmetric"),
        ([[(2, 1.0)], [(0, 1.0)]], "neighbor index out of range"),
        ([[(2, 1.0)], []], "neighbor index out of range"),  # before symmetry is looked at
        ([[(1, math.inf)], [(0, math.inf)]], r"mate map entry \(0, 1\) has a non-finite weight: inf"),
        ([[(1, 1.0)], [(0, -math.inf)]], r"mate map entry \(1, 0\) has a non-finite weight: -inf"),
        ([[], [(2, 1.0)], [(1, math.nan)]], r"mate map entry \(2, 1\) has a non-finite weight: nan"),
        ([[(1, math.inf)], []], "adjacency must be symmetric"),  # after the two listed checks
    ],
)
@pytest.mark.parametrize("maxcard", [False, True])
def test_mate_map_refusals(adjacency, message, maxcard):
    with pytest.raises(ValueError, match=message):
        mate(adjacency, maxcard)


@pytest.mark.parametrize(
    "args,exc",
    [
        (("ab",), TypeError),
        ((["ab"],), TypeError),
        (([[[1, 1.0]]],), TypeError),
        (([[(1, 1.0, 0)]],), TypeError),
        (([[(0, "1.0")]],), TypeError),
        (([[(-1, 1.0)]],), OverflowError),
        (([], 1), TypeError),
    ],
)
def test_mate_map_argument_conversion(args, exc):
    with pytest.raises(exc):
        mate(*args)


def test_mate_map_is_optimal_on_random_graphs():
    rnd = random.Random(92)
    for _ in range(300):
        n = rnd.randint(1, 8)
        edges = random_edges(rnd, n, [-2.0, 0.0, 1.0, 2.5, 3.0, 7.0])
        rows = [[] for _ in range(n)]
        for a, b, w in edges:
            rows[a].append((b, w))
            rows[b].append((a, w))
        for maxcard in (False, True):
            out = mate(rows, maxcard)
            partner = dict(out)
            assert len(partner) == len(out) and all(partner[q] == v for v, q in out)
            weight = {(a, b): w for a, b, w in edges}
            chosen = [weight[(v, q)] for v, q in out if v < q]
            c, w = best(n, edges, maxcard)
            assert math.isclose(sum(chosen), w, abs_tol=1e-9)
            if maxcard:
                assert len(chosen) == c


# ---- weighted matchings ----


@pytest.mark.parametrize(
    "fn,g,kwargs,expected",
    [
        ("max_weight_matching", path([1, 2], "abc"), {}, {("b", "c")}),
        ("max_weight_matching", path([1, 3, 1]), {}, {("b", "c")}),
        ("max_weight_matching", path([1, 3, 1]), {"maxcardinality": True}, {("a", "b"), ("c", "d")}),
        ("min_weight_matching", path([1, 10, 1]), {}, {("a", "b"), ("c", "d")}),
        # oriented by key bytes: "10" before "9"
        ("max_weight_matching", weighted("Graph", [(9, 10)]), {}, {(10, 9)}),
        ("min_weight_matching", weighted("Graph", [(9, 10)]), {}, {(10, 9)}),
        # the scale keeps tiny and huge weights apart (no floor, no cap, no saturation)
        ("max_weight_matching", path([1e-7, 3e-7, 1e-7]), {}, {("b", "c")}),
        ("max_weight_matching", path([3e9, 7e9, 3e9]), {}, {("b", "c")}),
        ("min_weight_matching", path([-3e9, -7e9, -3e9]), {}, {("a", "b"), ("c", "d")}),
        # True 1.0, "2.5" 2.5, False 0.0, missing 1.0, negatives kept
        ("max_weight_matching", path([True, "2.5", False]), {}, {("b", "c")}),
        ("max_weight_matching", weighted("Graph", [("a", "b", -1), ("b", "c"), ("c", "d", -1)]), {}, {("b", "c")}),
        ("max_weight_matching", weighted("Graph", [("a", "a", 5), ("b", "b", 1)]), {}, set()),
        ("min_weight_matching", weighted("Graph", [("a", "a", 5)], nodes=["z"]), {}, set()),
        ("max_weight_matching", _qvx.Graph(), {}, set()),
        ("max_weight_matching", weighted("DiGraph", [("a", "b", 1), ("b", "a", 1)]), {}, {("a", "b")}),
        ("max_weight_matching", path([1, 3, 1]), {"weight": "cost"}, {("a", "b"), ("c", "d")}),
    ],
)
def test_weighted_matching_cases(fn, g, kwargs, expected):
    assert getattr(_qvx, fn)(g, **kwargs) == expected


@pytest.mark.parametrize("cls", CLASSES)
def test_weighted_matching_over_every_class(cls):
    g = path([1, 3, 1], nodes=[3, 1, 2, 0], cls=cls)
    out = _qvx.max_weight_matching(g)
    assert out == {(1, 2)} and all(type(x) is int for p in out for x in p)
    assert _qvx.max_weight_matching(g, True) == {(1, 3), (0, 2)}
    assert _qvx.min_weight_matching(g) == {(1, 3), (0, 2)}


@pytest.mark.parametrize("fn", ["max_weight_matching", "min_weight_matching"])
def test_weighted_matchings_are_optimal_on_random_graphs(fn):
    rnd = random.Random(fn)
    for _ in range(150):
        n = rnd.randint(2, 8)
        edges = random_edges(rnd, n, [1, 2, 3, 5, 8, 0.5])
        g = weighted("Graph", edges, nodes=range(n))
        out = getattr(_qvx, fn)(g)
        w = {frozenset((a, b)): x for a, b, x in edges}
        total = sum(w[frozenset(p)] for p in out)
        if fn == "max_weight_matching":
            assert math.isclose(total, best(n, edges, False)[1])
        else:
            c, _ = best(n, edges, True)
            negated = [(a, b, -x) for a, b, x in edges]
            assert len(out) == c
            assert math.isclose(total, -best(n, negated, True)[1])


UNUSABLE = ["x", "inf", math.inf, -math.inf, math.nan, {"a": 1}]


@pytest.mark.parametrize("bad", UNUSABLE)
@pytest.mark.parametrize("call", [
    lambda g: _qvx.max_weight_matching(g),
    lambda g: _qvx.max_weight_matching(g, maxcardinality=True),
    lambda g: _qvx.min_weight_matching(g),
    lambda g: _qvx.min_edge_cover(g),
])
@pytest.mark.parametrize("cls", CLASSES)
def test_unusable_weights_are_refused_naming_the_edge(bad, call, cls):
    g = path([1, bad, 1], cls=cls)
    with pytest.raises(ValueError, match=r"^edge \('b', 'c'\) has an unusable weight: ") as err:
        call(g)
    assert str(err.value).endswith(repr(bad))


@pytest.mark.parametrize("fn", ["max_weight_matching", "min_weight_matching", "min_edge_cover"])
def test_live_dict_edits_are_synced_first(fn):
    g = path([1, 3, 1])
    g["b"]["c"]["weight"] = math.inf
    with pytest.raises(ValueError, match="unusable weight: inf"):
        getattr(_qvx, fn)(g)
    g["b"]["c"]["weight"] = 10
    assert _qvx.max_weight_matching(g) == {("b", "c")}


@pytest.mark.parametrize(
    "call,exc",
    [
        (lambda: _qvx.max_weight_matching(path([1]), maxcardinality=1), TypeError),
        (lambda: _qvx.max_weight_matching(path([1]), weight=1), TypeError),
        (lambda: _qvx.min_weight_matching(path([1]), weight=b"w"), TypeError),
        (lambda: _qvx.max_weight_matching(object()), TypeError),
        (lambda: _qvx.min_edge_cover([]), TypeError),
    ],
)
def test_weighted_argument_errors(call, exc):
    with pytest.raises(exc):
        call()


@pytest.mark.parametrize("fn,pairs", [("max_weight_matching", 1), ("min_weight_matching", 2)])
def test_weighted_matching_witness(fn, pairs):
    g = path([1, 3, 1], nodes="abcd")
    g.add_node("z")
    result, ws = cgse.collect_witnesses(lambda: getattr(_qvx, fn)(g))
    assert len(result) == pairs
    assert [(w.n, w.m, w.observed_count) for w in ws] == [(5, 3, pairs)]
    _, empty = cgse.collect_witnesses(lambda: getattr(_qvx, fn)(weighted("Graph", [], nodes="ab")))
    assert [(w.n, w.m, w.observed_count) for w in empty] == [(2, 0, 0)]


# ---- minimum edge cover ----


@pytest.mark.parametrize(
    "cls,edges,nodes,expected",
    [
        ("Graph", [], [], set()),
        ("Graph", [("x", "x")], [], {("x", "x")}),
        ("Graph", [("a", "b"), ("b", "c")], [], {("a", "b"), ("b", "c")}),
        ("Graph", [("c", "x"), ("c", "y"), ("c", "z")], [], {("c", "x"), ("c", "y"), ("c", "z")}),
        ("Graph", [("a", "b"), ("b", "c"), ("c", "d")], [], {("a", "b"), ("c", "d")}),
        ("DiGraph", [("b", "a")], [], {("a", "b")}),
        ("MultiGraph", [("a", "b"), ("a", "b"), ("b", "c")], [], {("a", "b"), ("b", "c")}),
        ("MultiDiGraph", [("b", "a"), ("a", "b")], [], {("a", "b")}),
    ],
)
def test_min_edge_cover_cases(cls, edges, nodes, expected):
    assert _qvx.min_edge_cover(weighted(cls, edges, nodes)) == expected


@pytest.mark.parametrize("cls", CLASSES)
def test_min_edge_cover_refuses_an_isolated_node(cls):
    g = weighted(cls, [("a", "b", math.nan)], nodes=["z"])  # the degree test comes before any weight
    with pytest.raises(RodozezUError, match=r"^Graph has a node with no edge incident on it, so no edge cover exists\.$"):
        _qvx.min_edge_cover(g)


def test_min_edge_cover_witness_is_the_matching_run():
    _, ws = cgse.collect_witnesses(lambda: _qvx.min_edge_cover(path([1, 1], "abc")))
    assert [(w.n, w.m, w.observed_count) for w in ws] == [(3, 2, 1)]


# ---- greedy maximal and Hopcroft-Karp ----


@pytest.mark.parametrize(
    "cls,edges,expected",
    [
        ("Graph", [("a", "b"), ("b", "c"), ("c", "d")], {("a", "b"), ("c", "d")}),
        ("Graph", [("c", "x"), ("c", "y"), ("c", "z")], {("c", "x")}),
        ("Graph", [("a", "a"), ("b", "b")], set()),
        ("DiGraph", [("a", "b"), ("b", "a")], {("a", "b")}),
        ("MultiGraph", [("a", "b"), ("a", "b"), ("b", "c"), ("c", "d")], {("a", "b"), ("c", "d")}),
        ("MultiDiGraph", [("b", "c"), ("a", "b")], {("b", "c")}),
    ],
)
def test_maximal_matching_cases(cls, edges, expected):
    assert _qvx.maximal_matching(weighted(cls, edges)) == expected


def test_maximal_matching_of_a_digraph_keeps_node_order():
    g = _qvx.DiGraph()
    g.add_nodes_from("ab")
    g.add_edge("b", "a")
    assert _qvx.maximal_matching(g) == {("a", "b")}


P4_EDGES = [("a", "b"), ("b", "c"), ("c", "d")]


@pytest.mark.parametrize(
    "cls,edges,nodes,left,right,items",
    [
        ("Graph", P4_EDGES, [], [0, 2], [1, 3], [("a", "b"), ("c", "d"), ("b", "a"), ("d", "c")]),
        ("Graph", P4_EDGES, [], [], [1, 3], []),
        ("Graph", [("a", "b")], ["z"], [2, 0], [1], [("b", "a"), ("a", "b")]),  # z has no neighbour
        ("MultiGraph", [("a", "b"), ("a", "b")], [], [0], [1], [("a", "b"), ("b", "a")]),
        # a matched right node missing from `right` shows only as a value
        ("Graph", P4_EDGES, [], [0, 2], [1], [("a", "b"), ("c", "d"), ("b", "a")]),
    ],
)
def test_hopcroft_karp_dict_order(cls, edges, nodes, left, right, items):
    d = _qvx.bipartite_hopcroft_karp_matching(weighted(cls, edges, nodes), left, right)
    assert list(d.items()) == items


def test_hopcroft_karp_is_maximum_on_random_bipartite_graphs():
    rnd = random.Random(7)
    for _ in range(200):
        n = rnd.randint(2, 10)
        left = [i for i in range(n) if rnd.random() < 0.5]
        right = [i for i in range(n) if i not in left]
        edges = [(a, b, 1) for a in left for b in right if rnd.random() < 0.35]
        g = weighted("Graph", [(a, b) for a, b, _ in edges], nodes=range(n))
        rnd.shuffle(left)
        d = _qvx.bipartite_hopcroft_karp_matching(g, left, right)
        assert all(d[d[u]] == u and g.has_edge(u, d[u]) for u in d)
        assert sum(u in d for u in left) == best(n, edges, True)[0]


def test_hopcroft_karp_long_augmenting_path():
    # L0 R0 L1 R1 ... with L0 tried last: the second phase augments along the whole path.
    k = 100000
    g = _qvx.Graph()
    g.add_nodes_from(range(2 * k))
    g.add_edges_from((i, i + 1) for i in range(2 * k - 1))
    left = [2 * i for i in range(1, k)] + [0]
    d = _qvx.bipartite_hopcroft_karp_matching(g, left, [2 * i + 1 for i in range(k)])
    assert len(d) == 2 * k and d[0] == 1 and d[2] == 3


@pytest.mark.parametrize(
    "left,right,message",
    [
        ([0, 4], [1], "left index 4 is out of range for 4 nodes"),
        ([0], [1, 9], "right index 9 is out of range for 4 nodes"),
        ([7], [9], "left index 7 is out of range for 4 nodes"),
    ],
)
def test_hopcroft_karp_refuses_out_of_range_indices(left, right, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        _qvx.bipartite_hopcroft_karp_matching(weighted("Graph", P4_EDGES), left, right)


@pytest.mark.parametrize(
    "g,left,right,exc,message",
    [
        (_qvx.DiGraph(), [], [], RodozezUNotImplemented, "not implemented for directed type"),
        (_qvx.MultiDiGraph(), [], [], RodozezUNotImplemented, "not implemented for directed type"),
        (object(), [], [], TypeError, "expected Graph"),
        # the sides are read before the graph
        (object(), "ab", [], TypeError, "argument .left."),
        (object(), [0], [-1], OverflowError, "negative"),
    ],
)
def test_hopcroft_karp_argument_errors(g, left, right, exc, message):
    with pytest.raises(exc, match=message):
        _qvx.bipartite_hopcroft_karp_matching(g, left, right)


class Node:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return f"Node({self.name!r})"


def test_results_hold_the_graphs_own_node_objects_without_leaking():
    import sys
    a, b, c, d = (Node(x) for x in "abcd")
    g = weighted("Graph", [(a, b, 1), (b, c, 3), (c, d, 1)])
    before = [sys.getrefcount(x) for x in (a, b, c, d)]
    calls = [
        lambda: _qvx.max_weight_matching(g),
        lambda: _qvx.min_weight_matching(g),
        lambda: _qvx.min_edge_cover(g),
        lambda: _qvx.maximal_matching(g),
        lambda: _qvx.bipartite_hopcroft_karp_matching(g, [0, 2], [1, 3]),
    ]
    for call in calls:
        out = call()
        members = set(out.items()) if isinstance(out, dict) else out
        assert {x for p in members for x in p} <= {a, b, c, d}
        del out, members
        for _ in range(20):
            call()
    assert [sys.getrefcount(x) for x in (a, b, c, d)] == before
