"""Group centralities and dispersion entries: values on small shapes, the kind gates and argument
errors in their order, the views of the four classes, path counts past 64 bits, self-loops, the
full form on many nodes and few edges and against its definition, node identity and hostile group items."""

import itertools
import math
import random
import sys

import pytest

from rodozezu.exception import RodozezUNotImplemented
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]

gdeg = _qvx.group_degree_centrality
gin = _qvx.group_in_degree_centrality
gout = _qvx.group_out_degree_centrality
gclose = _qvx.group_closeness_centrality_rust
gbetw = _qvx.group_betweenness_centrality_rust
dfull = _qvx.dispersion_full_rust
dnode = _qvx.dispersion_node_rust


def build(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    for u, v in edges:
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(u, v)
    return G


STAR = [("h", "a"), ("h", "b"), ("h", "c")]
PATH4 = [("a", "b"), ("b", "c"), ("c", "d")]
KITE = [("u", "v"), ("u", "s"), ("u", "t"), ("v", "s"), ("v", "t")]


@pytest.mark.parametrize("cls", [Graph, MultiGraph])
@pytest.mark.parametrize(
    "group, want",
    [(["h"], 1.0), (["a"], 1 / 3), (["a", "a"], 0.5), (("a", "zz"), 0.5), ((), 0.0), ("abcd", 0.0),
     ({"h": 1, "a": 2}, 2 / 2)],
)
def test_group_degree(cls, group, want):
    assert gdeg(build(cls, STAR), group) == want


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_group_in_and_out_degree(cls):
    D = build(cls, [("a", "b"), ("b", "c")])
    assert gin(D, ["b"]) == 0.5 and gout(D, ["b"]) == 0.5
    assert gin(D, ["a"]) == 0.0 and gout(D, ["a"]) == 0.5
    assert gin(D, ["a", "b", "c"]) == 0.0


@pytest.mark.parametrize("cls", ALL)
def test_group_closeness_and_betweenness_on_the_undirected_view(cls):
    G = build(cls, PATH4)
    assert gclose(G, ["b"]) == 0.75
    assert gbetw(G, ["b"]) == 0.6666666666666666
    assert gclose(G, ("b", "b")) == 0.75
    P = build(cls, [("a", "b"), ("b", "c")])
    assert gclose(P, ["a"]) == 2 / 3
    assert gbetw(P, ["b"]) == 1.0
    # At least n distinct keys, unknown ones included, or all but one node: 0.0.
    assert gclose(G, ["a", "b", "x", "y"]) == 0.0
    assert gbetw(G, ["a", "b", "c"]) == 0.0
    assert gclose(G, []) == 0.0 and gbetw(G, []) == 0.0
    assert gclose(build(cls, [], nodes=["z"]), ["z"]) == 0.0


def reference_group_betweenness(G, group):
    """Exact path counts (Python ints): over ordered pairs of non-members, 1 - (shortest paths
    with no member inside) / (shortest paths), over (n - c)(n - c - 1)."""
    members = set(group) & set(G)

    def counts(s, avoid):
        dist, paths, frontier = {s: 0}, {s: 1}, [s]
        while frontier:
            nxt = []
            for u in frontier:
                if u in avoid and u != s:
                    continue
                for v in G[u]:
                    if v not in dist:
                        dist[v], paths[v] = dist[u] + 1, 0
                        nxt.append(v)
                    if dist[v] == dist[u] + 1:
                        paths[v] += paths[u]
            frontier = nxt
        return dist, paths

    total = 0.0
    for s in G:
        if s in members:
            continue
        d, p = counts(s, set())
        d2, p2 = counts(s, members)
        for t in d:
            if t != s and t not in members:
                kept = p2[t] if d2.get(t) == d[t] else 0
                total += (p[t] - kept) / p[t]
    rest = len(G) - len(members)
    return total / (rest * (rest - 1))


def test_group_betweenness_past_sixty_four_bit_path_counts():
    # 64 diamonds in a row: 2**64 shortest paths from end to end, a count that wraps to 0 in 64 bits.
    G = Graph()
    for i in range(64):
        G.add_edges_from([(("m", i), ("a", i)), (("m", i), ("b", i)), (("a", i), ("m", i + 1)),
                          (("b", i), ("m", i + 1))])
    for group in ([("a", 0)], [("m", 32)], [("a", 5), ("b", 40)]):
        want = reference_group_betweenness(G, group)
        assert gbetw(G, group) == pytest.approx(want, rel=1e-12)


def test_group_betweenness_matches_a_reference_on_random_graphs():
    import random

    rng = random.Random(75)
    for _ in range(5):
        G = Graph()
        G.add_nodes_from(range(25))
        for _ in range(45):
            G.add_edge(rng.randrange(25), rng.randrange(25))
        group = [rng.randrange(25) for _ in range(3)] + ["zz"]
        assert gbetw(G, group) == pytest.approx(reference_group_betweenness(G, group), rel=1e-12, abs=1e-15)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: gdeg(build(DiGraph, STAR), 5), RodozezUNotImplemented, "not implemented for directed type"),
        (lambda: gdeg(build(MultiDiGraph, STAR), ["h"]), RodozezUNotImplemented, "not implemented for directed type"),
        (lambda: gin(build(Graph, STAR), 5), RodozezUNotImplemented,
         "group_in_degree_centrality is not defined for undirected graphs."),
        (lambda: gout(build(MultiGraph, STAR), ["h"]), RodozezUNotImplemented,
         "group_out_degree_centrality is not defined for undirected graphs."),
        (lambda: gdeg(Graph(), 5), TypeError, "not iterable"),
        (lambda: gdeg("x", []), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: gclose(Graph(), "ab"), TypeError, "Can't extract `str` to `Vec`"),
        (lambda: gbetw(Graph(), 5), TypeError, "group"),
        # the group is checked before the graph, the graph before the items
        (lambda: gclose("x", 5), TypeError, "group"),
        (lambda: gbetw("x", [[1]]), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: gclose(Graph()), TypeError, "group"),
    ],
)
def test_group_errors(call, error, text):
    with pytest.raises(error) as e:
        call()
    assert text in str(e.value)


class Boom:
    """A node value whose every conversion fails."""

    def __hash__(self):
        raise RuntimeError("boom")

    def __repr__(self):
        raise RuntimeError("boom")


def test_hostile_group_items_raise_their_own_error():
    G = build(Graph, STAR)
    for f in (gdeg, gclose, gbetw):
        with pytest.raises(RuntimeError, match="boom"):
            f(G, ["h", Boom()])
    with pytest.raises(RuntimeError, match="boom"):
        dnode(G, Boom(), 1, 0, 0)
    assert gdeg(G, (x for x in ["a", "zz"])) == 0.5

    def gen():
        yield "h"
        G.add_edge("x", "y")  # the graph is held for the call
        yield "a"

    with pytest.raises(RuntimeError, match="Already"):
        gdeg(G, gen())
    assert "x" not in G
    assert gdeg(G, ["h"]) == 1.0


# ---- dispersion ----


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("alpha, b, c, want", [(1, 0, 0, 0.5), (1, 0, -2, 1.0), (2, 1, 0, 2.0), (1.0, 0.0, 0.0, 0.5)])
def test_dispersion_of_a_kite(cls, alpha, b, c, want):
    G = build(cls, KITE)
    assert dnode(G, "u", alpha, b, c)["v"] == want
    assert dfull(G, alpha, b, c)["u"]["v"] == want
    assert dnode(G, "zz", alpha, b, c) is None


def test_dispersion_small_shapes():
    T = build(Graph, [("a", "b"), ("b", "c"), ("c", "a")])
    assert dfull(T, 1, 0, 0) == {"a": {"b": 0.0, "c": 0.0}, "b": {"a": 0.0, "c": 0.0}, "c": {"b": 0.0, "a": 0.0}}
    # A star's centre: no common neighbours, the power over c, or the power alone when c = 0.
    S = build(Graph, STAR, nodes=["z"])
    assert dfull(S, 1, 2, 0)["h"] == {"a": 2.0, "b": 2.0, "c": 2.0}
    assert dfull(S, 1, 2, 4)["h"] == {"a": 0.5, "b": 0.5, "c": 0.5}
    assert dfull(S, 1, 2, 0)["z"] == {}
    K4 = build(Graph, list(itertools.combinations(range(4), 2)))
    assert all(x == 0.0 for inner in dfull(K4, 1, 0, 0).values() for x in inner.values())
    assert dfull(Graph(), 1, 0, 0) == {}
    # pow follows the C library: a negative base with a fractional power is NaN.
    assert math.isnan(dnode(build(Graph, KITE), "u", 0.5, -3, 0)["v"])


@pytest.mark.parametrize("cls", ALL)
def test_node_form_is_the_full_forms_inner_dict(cls):
    edges = [(i, j) for i in range(14) for j in range(i + 1, 14) if (i * 7 + j * 3) % 5 < 2]
    G = build(cls, edges)
    full = dfull(G, 1.5, 0.5, 1)
    assert list(full) == list(G)
    for u in G:
        node = dnode(G, u, 1.5, 0.5, 1)
        assert list(node.items()) == list(full[u].items())


def test_directed_ties_are_one_tie():
    D = build(DiGraph, [("a", "b"), ("b", "a"), ("b", "c"), ("a", "c")])
    assert dfull(D, 1, 0, 0) == dfull(build(Graph, [("a", "b"), ("b", "c"), ("a", "c")]), 1, 0, 0)


def test_self_loop_listing_order():
    # C(u, v) = {s, v}: the full form lists by node order (s first, the pair counts), the node form
    # by u's row (v first, it does not).
    G = Graph()
    G.add_nodes_from(["u", "s", "v"])
    G.add_edges_from([("u", "v"), ("u", "s"), ("v", "s"), ("v", "v")])
    assert dfull(G, 1, 0, 0)["u"]["v"] == 0.5
    assert dnode(G, "u", 1, 0, 0)["v"] == 0.0


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: dfull(Graph(), "x", 0, 0), "argument 'alpha'"),
        (lambda: dfull(Graph(), 1, None, 0), "argument 'b'"),
        (lambda: dfull("x", 1, 0, []), "argument 'c'"),
        (lambda: dfull("x", 1, 0, 0), "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: dnode(Graph(), "u", 1, 0), "c"),
        (lambda: dnode("x", [1], 1, 0, 0), "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ],
)
def test_dispersion_argument_errors(call, text):
    with pytest.raises(TypeError) as e:
        call()
    assert text in str(e.value)


def test_full_form_answers_many_nodes_with_few_edges():
    # An n x n bit matrix would take about 280 GB here; the rows take what the edges take.
    G = Graph()
    G.add_nodes_from(range(1_500_000))
    G.add_edges_from([(7, 8), (8, 9), (7, 9), (9, 10), (10, 7)])
    full = dfull(G, 1, 0, 0)
    assert len(full) == 1_500_000 and full[0] == {} and full[1_499_999] == {}
    for u in (7, 8, 9, 10):
        assert full[u] == dnode(G, u, 1, 0, 0)
    assert full[8] == {7: 0.0, 9: 0.0}
    assert full[7] == {8: 0.0, 9: 0.5, 10: 0.0}  # 8 and 10 apart, joined only through 9


def test_a_hub_too_wide_for_its_neighbourhood_matrix_gives_the_same_ties():
    # 17,000 leaves (a matrix of 17,000^2 / 64 words) with a few triangles, squares and chords.
    G = Graph()
    G.add_edges_from(("hub", i) for i in range(17_000))
    G.add_edges_from([(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 6), (6, 3), (3, 5), (7, 8), (8, 9)])
    full = dfull(G, 1, 0.5, 1)
    assert full["hub"] == dnode(G, "hub", 1, 0.5, 1)
    want = reference_dispersion(G, 1, 0.5, 1)
    assert full["hub"] == want["hub"] and full[3] == want[3]


def reference_dispersion(G, alpha, b, c):
    """The definition on the undirected view: for the tie (u, v), the pairs (s, t) of the common
    neighbours in node order whose X(s) = N(u) & N(s) - {v} holds neither t nor a neighbour of t."""
    order = {x: i for i, x in enumerate(G)}
    nbrs = {x: set() for x in G}
    for x, y in G.edges():
        nbrs[x].add(y)
        nbrs[y].add(x)
    out = {}
    for u in G:
        out[u] = {}
        for v in nbrs[u]:
            common = sorted(nbrs[u] & nbrs[v], key=order.__getitem__)
            total = 0
            for i, s in enumerate(common):
                x = (nbrs[u] & nbrs[s]) - {v}
                total += sum(1 for t in common[i + 1:] if t not in x and not (x & nbrs[t]))
            p, q = math.pow(total + b, alpha), len(common) + c
            out[u][v] = p if q == 0.0 else p / q
    return out


@pytest.mark.parametrize("cls", ALL)
def test_full_form_against_the_definition_on_small_graphs(cls):
    for seed in range(200):
        rng = random.Random(seed)
        n = rng.randint(4, 10)
        G = cls()
        G.add_nodes_from(rng.sample(range(30), n))
        nodes = list(G)
        for _ in range(rng.randint(n, 3 * n)):
            G.add_edge(rng.choice(nodes), rng.choice(nodes))  # self-loops included
        alpha, b, c = rng.choice([(1, 0, 0), (0.5, 1, 0), (2, 0.5, 1)])
        got = dfull(G, alpha, b, c)
        assert list(got) == nodes
        assert got == reference_dispersion(G, alpha, b, c), seed


class Node:
    def __init__(self, i):
        self.i = i

    def __hash__(self):
        return hash(self.i)

    def __eq__(self, other):
        return isinstance(other, Node) and other.i == self.i


@pytest.mark.parametrize("cls", ALL)
def test_keys_are_the_graphs_own_objects(cls):
    nodes = [Node(i) for i in range(5)]
    G = build(cls, [(nodes[0], nodes[1]), (nodes[0], nodes[2]), (nodes[1], nodes[2]), (nodes[2], nodes[3])],
              nodes=["gone"] + nodes)
    G.remove_node("gone")  # a hole in the node table: dense indices are ranks among live nodes
    full = dfull(G, 1, 0, 0)
    assert [id(k) for k in full] == [id(k) for k in G]
    assert all(list(dnode(G, u, 1, 0, 0).items()) == list(full[u].items()) for u in G)
    inner = dnode(G, nodes[2], 1, 0, 0)
    assert {id(k) for k in inner} == {id(n) for n in nodes[:4] if n is not nodes[2]}
    before = [sys.getrefcount(x) for x in nodes]
    for _ in range(100):
        dfull(G, 1, 0, 0)
        dnode(G, nodes[0], 1, 0, 0)
        gbetw(G, [nodes[2]])
        gclose(G, [nodes[2]])
    assert [sys.getrefcount(x) for x in nodes] == before


def test_mutators_from_other_threads_never_crash():
    from thread_helpers import mutating

    n = 600
    G = build(Graph, [(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    with mutating(G, n) as outcomes:
        for _ in range(3):
            assert len(dfull(G, 1, 0, 0)) in (n, n + 1)
            assert 0.0 <= gbetw(G, [0, 1, 2]) <= 1.0
            assert set(dnode(G, 5, 1, 0, 0)) <= set(G[5]) | {-1}
    assert set(outcomes) <= {"ok", "Already borrowed"}
