"""Degree centralities, VoteRank, reaching centralities, Burt's constraint and effective size:
known values over the four classes (a multigraph counts parallel edges once), the two scalings
of the degree paths to the bit, the argument and type errors, node identity and node order of
the results, plain Python references on random graphs, reference counts and a mutating thread."""

import math
import random
import struct
import sys

import pytest

from rodozezu.exception import NodeNotFound, RodozezUNotImplemented
from quorvex import _qvx

from node_helpers import Faulty, SwitchableHash
from thread_helpers import mutating

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
UNDIRECTED = [Graph, MultiGraph]
DIRECTED = [DiGraph, MultiDiGraph]


def build(cls, edges, nodes=()):
    """A multigraph gets every edge twice: its degrees count both."""
    G = cls()
    G.add_nodes_from(nodes)
    for u, v in edges:
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(u, v)
    return G


def bits(d):
    return [(k, struct.pack("<d", v)) for k, v in d.items()]


def random_edges(seed, n=18, m=40):
    rng = random.Random(seed)
    names = [rng.choice([i, f"n{i}"]) for i in range(n)]
    return names, [(rng.choice(names), rng.choice(names)) for _ in range(m)]


@pytest.fixture
def failing_hash():
    yield SwitchableHash
    SwitchableHash.fail = False


# ---- degree centralities ----


@pytest.mark.parametrize("cls", ALL)
def test_degree_centrality_star_of_fifty(cls):
    G = build(cls, [("c", i) for i in range(49)])
    k = 2 if G.is_multigraph() else 1
    d = _qvx.degree_centrality(G)
    assert d["c"] == [0.9999999999999999, 1.9999999999999998][k - 1]  # 49 k * (1/49), not 49 k / 49
    assert all(d[i] == k * 0.02040816326530612 for i in range(49))
    assert list(d) == list(G)


@pytest.mark.parametrize("cls", DIRECTED)
def test_in_degree_divides_where_total_degree_multiplies(cls):
    G = build(cls, [(i, "c") for i in range(49)])
    k = 2 if G.is_multigraph() else 1
    assert _qvx.in_degree_centrality(G)["c"] == k * 1.0
    assert _qvx.in_degree_centrality_kernel_ab(G)["c"] == k * 1.0
    assert _qvx.degree_centrality(G)["c"] == [0.9999999999999999, 1.9999999999999998][k - 1]
    assert _qvx.out_degree_centrality(G)[0] == k / 49


@pytest.mark.parametrize(
    "cls, edges, nodes, fn, expected",
    [
        (Graph, [("a", "a"), ("a", "b")], ["c"], "degree_centrality", {"a": 1.5, "b": 0.5, "c": 0.0}),
        # Doubled: a has two loops and two edges to b.
        (MultiGraph, [("a", "a"), ("a", "b")], ["c"], "degree_centrality", {"a": 3.0, "b": 1.0, "c": 0.0}),
        (DiGraph, [("a", "a")], ["b"], "in_degree_centrality", {"a": 1.0, "b": 0.0}),
        (DiGraph, [("a", "a")], ["b"], "out_degree_centrality", {"a": 1.0, "b": 0.0}),
        (DiGraph, [("a", "a")], ["b"], "degree_centrality", {"a": 2.0, "b": 0.0}),
        (DiGraph, [("a", "b"), ("b", "a")], [], "degree_centrality", {"a": 2.0, "b": 2.0}),
        (MultiGraph, [("a", "b")], [], "degree_centrality", {"a": 2.0, "b": 2.0}),
        (MultiDiGraph, [("a", "b")], [], "in_degree_centrality", {"a": 0.0, "b": 2.0}),
        (MultiDiGraph, [("a", "b")], [], "degree_centrality_directed_kernel_ab", {"a": 2.0, "b": 2.0}),
        (Graph, [("v", "v")], [], "degree_centrality", {"v": 1.0}),
        (DiGraph, [("v", "v")], [], "in_degree_centrality", {"v": 1.0}),
        (MultiDiGraph, [("v", "v")], [], "degree_centrality", {"v": 1.0}),
    ],
)
def test_degree_values(cls, edges, nodes, fn, expected):
    assert getattr(_qvx, fn)(build(cls, edges, nodes)) == expected


@pytest.mark.parametrize(
    "fn, classes",
    [
        ("degree_centrality", ALL),
        ("in_degree_centrality", DIRECTED),
        ("out_degree_centrality", DIRECTED),
        ("in_degree_centrality_kernel_ab", DIRECTED),
        ("degree_centrality_directed_kernel_ab", DIRECTED),
    ],
)
def test_degree_functions_on_empty_graphs(fn, classes):
    for cls in classes:
        assert getattr(_qvx, fn)(cls()) == {}


@pytest.mark.parametrize(
    "fn, message",
    [
        ("in_degree_centrality", "in_degree_centrality is not defined for undirected graphs."),
        ("out_degree_centrality", "out_degree_centrality is not defined for undirected graphs."),
        ("in_degree_centrality_kernel_ab", "in_degree_centrality is not defined for undirected graphs."),
        ("degree_centrality_directed_kernel_ab", "degree_centrality_directed_kernel_ab requires a directed graph."),
    ],
)
@pytest.mark.parametrize("cls", UNDIRECTED)
def test_directed_degree_functions_refuse_undirected_graphs(fn, message, cls):
    with pytest.raises(RodozezUNotImplemented) as e:
        getattr(_qvx, fn)(build(cls, [(1, 2)]))
    assert str(e.value) == message


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("cls", DIRECTED)
def test_kernel_paths_equal_the_main_paths_bit_for_bit(seed, cls):
    nodes, edges = random_edges(seed, n=60 + seed, m=150)
    G = build(cls, edges, nodes)
    assert bits(_qvx.in_degree_centrality_kernel_ab(G)) == bits(_qvx.in_degree_centrality(G))
    assert bits(_qvx.degree_centrality_directed_kernel_ab(G)) == bits(_qvx.degree_centrality(G))


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("cls", ALL)
def test_degree_centrality_against_the_degree_view(seed, cls):
    nodes, edges = random_edges(seed, n=40 + seed, m=90)
    G = build(cls, edges, nodes)
    S = G  # the class's own degree view, parallel edges apart
    r = 1.0 / (len(G) - 1)
    assert bits(_qvx.degree_centrality(G)) == [(v, struct.pack("<d", d * r)) for v, d in S.degree]
    if G.is_directed():
        n1 = len(G) - 1
        assert bits(_qvx.in_degree_centrality(G)) == [(v, struct.pack("<d", d / n1)) for v, d in S.in_degree]
        assert bits(_qvx.out_degree_centrality(G)) == [(v, struct.pack("<d", d / n1)) for v, d in S.out_degree]


@pytest.mark.parametrize("cls", ALL)
def test_results_hold_the_users_node_objects(cls):
    a, b = (1, "x"), (2, "y")
    G = build(cls, [(a, b)])
    key = next(iter(_qvx.degree_centrality(G)))
    assert key is next(iter(G))
    assert _qvx.voterank(G)[0] in (a, b)
    assert next(iter(_qvx.constraint_rust(G))) is key


@pytest.mark.parametrize(
    "call",
    [
        _qvx.degree_centrality,
        _qvx.constraint_rust,
        _qvx.effective_size_rust,
        lambda G: _qvx.in_degree_centrality(G.to_directed()),
        lambda G: _qvx.constraint_directed_rust(G.to_directed()),
    ],
)
def test_a_failing_hash_propagates_and_the_graph_survives(failing_hash, call):
    nodes = [failing_hash(i) for i in range(4)]
    G = build(Graph, [(nodes[i], nodes[(i + 1) % 4]) for i in range(4)])
    failing_hash.fail = True
    with pytest.raises(RuntimeError, match="hash refused"):
        call(G)
    failing_hash.fail = False
    assert len(call(G)) == 4


def test_a_non_graph_is_refused():
    for fn in ("degree_centrality", "voterank", "global_reaching_centrality", "constraint_rust",
               "constraint_directed_rust"):
        with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
            getattr(_qvx, fn)({1: [2]})


# ---- VoteRank ----


def ref_voterank(G, limit=None):
    """VoteRank in plain Python over the simple graph's rows in node order (int nodes only), the
    weakening step from the graph's own edge count."""
    S = build(DiGraph if G.is_directed() else Graph, G.edges(), G.nodes())
    nodes = list(S)
    rows = {u: list(S.successors(u) if S.is_directed() else S.neighbors(u)) for u in nodes}
    n = len(nodes)
    cap = n if limit is None else limit
    out = []
    if n == 0 or cap == 0:
        return out
    # Votes go to neighbours; the average degree counts a multigraph's parallel edges.
    avg = (2 * G.number_of_edges()) / n
    step = 1.0 / avg if avg > 0 else 0.0
    ability = {u: 1.0 for u in nodes}
    elected = set()
    while True:
        votes = {}
        for u in nodes:
            if u in elected:
                continue
            for v in rows[u]:
                if v not in elected:
                    votes[v] = votes.get(v, 0.0) + ability[u]
        if not votes:
            break
        w = max(votes, key=lambda c: (votes[c], [-b for b in canonical(c)] + [1]))
        if not votes[w] > 0.0:
            break
        out.append(w)
        elected.add(w)
        ability[w] = 0.0
        for v in rows[w]:
            if v not in elected:
                ability[v] = max(ability[v] - step, 0.0)
        if len(out) >= cap:
            break
    return out


def canonical(node):
    """The key bytes of an int node: its decimal text."""
    return str(node).encode()


@pytest.mark.parametrize(
    "edges, limit, expected",
    [
        ([(1, 2), (1, 3), (1, 4), (4, 5), (5, 6)], None, [1, 5]),
        ([("a", "b"), ("b", "c"), ("c", "d"), ("d", "e")], None, ["b", "d"]),
        ([("a", "b"), ("b", "c"), ("c", "d"), ("d", "e")], 1, ["b"]),
        ([("a", "b"), ("b", "c"), ("c", "d"), ("d", "e")], 0, []),
        ([("a", "b"), ("b", "c")], None, ["b"]),
        ([("a", "b"), ("a", "c"), ("a", "d")], 10, ["a"]),
        ([(9, 10)], None, [10]),
        ([(10, 9)], None, [10]),
        ([("s", "s")], None, ["s"]),
        ([], None, []),
    ],
)
@pytest.mark.parametrize("cls", UNDIRECTED)
def test_voterank_elections(cls, edges, limit, expected):
    assert _qvx.voterank(build(cls, edges), limit) == expected
    assert _qvx.voterank(g=build(cls, edges), number_of_nodes=limit) == expected


@pytest.mark.parametrize("cls", DIRECTED)
def test_voterank_directed_path(cls):
    assert _qvx.voterank(build(cls, [("a", "b"), ("b", "c")])) == ["b"]


def test_voterank_without_edges_elects_nobody():
    G = Graph()
    G.add_nodes_from("abc")
    assert _qvx.voterank(G) == []


@pytest.mark.parametrize("seed", range(8))
@pytest.mark.parametrize("cls", ALL)
def test_voterank_against_a_python_reference(seed, cls):
    rng = random.Random(seed)
    nodes = [rng.randrange(100) for _ in range(25)]
    edges = [(rng.choice(nodes), rng.choice(nodes)) for _ in range(35)]
    G = build(cls, edges, nodes)
    limit = None if seed % 2 else 3
    assert _qvx.voterank(G, limit) == ref_voterank(G, limit)


@pytest.mark.parametrize(
    "value, error, match",
    [
        (1.5, TypeError, "number_of_nodes"),
        ("2", TypeError, "number_of_nodes"),
        (-1, OverflowError, "negative"),
    ],
)
def test_voterank_number_of_nodes_is_checked_before_the_graph(value, error, match):
    with pytest.raises(error, match=match):
        _qvx.voterank(None, number_of_nodes=value)
    with pytest.raises(error, match=match):
        _qvx.voterank(build(Graph, [(1, 2)]), value)


# ---- reaching centralities ----


@pytest.mark.parametrize("cls", DIRECTED)
def test_reaching_on_a_directed_path(cls):
    G = build(cls, [("a", "b"), ("b", "c")])
    assert _qvx.global_reaching_centrality(G) == 0.75
    assert [_qvx.local_reaching_centrality(G, v) for v in "abc"] == [1.0, 0.5, 0.0]
    assert _qvx.local_reaching_centrality(g=G, v="a") == 1.0


@pytest.mark.parametrize(
    "edges, nodes, local, global_",
    [
        ([("a", "b"), ("b", "c")], [], {"a": 1.0, "b": 1.0, "c": 1.0}, 0.0),
        ([("a", "b")], ["c"], {"a": 0.5, "b": 0.5, "c": 0.0}, 0.25),
        ([("a", "b"), ("c", "d")], [], {v: 1 / 3 for v in "abcd"}, 0.0),
        ([("a", "a")], ["b"], {"a": 0.0, "b": 0.0}, 0.0),
        ([], ["a"], {"a": 0.0}, 0.0),
        ([], [], {}, 0.0),
    ],
)
@pytest.mark.parametrize("cls", UNDIRECTED)
def test_reaching_undirected(cls, edges, nodes, local, global_):
    G = build(cls, edges, nodes)
    assert {v: _qvx.local_reaching_centrality(G, v) for v in G} == local
    assert _qvx.global_reaching_centrality(G) == global_


@pytest.mark.parametrize("cls", ALL)
def test_local_reaching_of_a_missing_node(cls):
    for G in (build(cls, [("a", "b")]), cls()):
        with pytest.raises(NodeNotFound) as e:
            _qvx.local_reaching_centrality(G, "x")
        assert str(e.value) == "Node x is not in G"
    with pytest.raises(ValueError, match="boom"):  # the key conversion's own error
        _qvx.local_reaching_centrality(build(cls, [("a", "b")]), Faulty("repr", ValueError("boom")))


def ref_global_reaching(G):
    n = len(G)
    if n <= 1:
        return 0.0
    nxt = G.successors if G.is_directed() else G.neighbors
    local = []
    for s in G:
        seen, queue = {s}, [s]
        for x in queue:
            for y in nxt(x):
                if y not in seen:
                    seen.add(y)
                    queue.append(y)
        local.append((len(seen) - 1) / (n - 1))
    top = max(local)
    total = -0.0
    for c in local:
        total += top - c
    return total / (n - 1)


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("cls", ALL)
def test_global_reaching_against_a_python_reference(seed, cls):
    nodes, edges = random_edges(seed, n=20, m=18)
    G = build(cls, edges, nodes)
    assert struct.pack("<d", _qvx.global_reaching_centrality(G)) == struct.pack("<d", ref_global_reaching(G))


# ---- Burt's constraint and effective size ----


@pytest.mark.parametrize(
    "edges, constraint, effective",
    [
        ([("a", "b"), ("b", "c"), ("a", "c")], {"a": 1.125, "b": 1.125, "c": 1.125}, {"a": 1.0, "b": 1.0, "c": 1.0}),
        ([("a", "a"), ("a", "b")], {"a": 1.5625, "b": 1.0}, {"a": 1.0, "b": 1.0}),
        ([("a", "b"), ("b", "c")], {"a": 1.0, "b": 0.5, "c": 1.0}, {"a": 1.0, "b": 2.0, "c": 1.0}),
        ([("c", "x"), ("c", "y"), ("c", "z")], {"c": 1 / 3, "x": 1.0, "y": 1.0, "z": 1.0}, {"c": 3.0, "x": 1.0, "y": 1.0, "z": 1.0}),
        ([], {}, {}),
    ],
)
@pytest.mark.parametrize("cls", UNDIRECTED)
def test_constraint_and_effective_size(cls, edges, constraint, effective):
    G = build(cls, edges)
    assert _qvx.constraint_rust(G) == pytest.approx(constraint, abs=0, rel=1e-15)
    assert _qvx.effective_size_rust(G) == effective


def test_isolated_nodes_score_zero_and_dicts_follow_node_order():
    G = build(Graph, [("z", "y"), ("y", "x")], ["q"])
    G.add_node("p")
    for fn in (_qvx.constraint_rust, _qvx.effective_size_rust):
        d = fn(G)
        assert list(d) == ["q", "z", "y", "x", "p"]
        assert d["q"] == d["p"] == 0.0
    D = build(DiGraph, [("z", "y"), ("y", "x")], ["q"])
    for fn in (_qvx.constraint_directed_rust, _qvx.effective_size_directed_rust):
        assert list(fn(D)) == ["q", "z", "y", "x"]


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_undirected_measures_read_a_directed_graph_as_undirected(cls):
    G = build(cls, [("a", "b"), ("b", "a")])
    assert _qvx.constraint_rust(G) == {"a": 1.0, "b": 1.0}
    assert _qvx.effective_size_rust(G) == {"a": 1.0, "b": 1.0}


@pytest.mark.parametrize(
    "edges, u, v, expected",
    [
        ([("a", "b"), ("b", "c"), ("a", "c")], "a", "b", 0.5625),
        ([("a", "b"), ("b", "c")], "b", "a", 0.25),
        ([("a", "a"), ("a", "b")], "a", "b", 0.25),
        # No tie between u and v: no direct share, only the share through b.
        ([("a", "b"), ("b", "c")], "a", "c", 0.25),
        ([("a", "b"), ("b", "c")], "a", "nobody", 0.0),
        ([("a", "b"), ("b", "c")], "nobody", "a", 0.0),
    ],
)
@pytest.mark.parametrize("cls", ALL)
def test_local_constraint(cls, edges, u, v, expected):
    assert _qvx.local_constraint_rust(build(cls, edges), u, v) == expected


def test_local_constraint_of_an_isolated_node_and_bad_keys():
    G = build(Graph, [("a", "b")], ["i"])
    assert _qvx.local_constraint_rust(G, "i", "a") == 0.0
    # u is converted first, and v not at all when u fails.
    with pytest.raises(ValueError, match="u fails"):
        _qvx.local_constraint_rust(G, Faulty("repr", ValueError("u fails")), Faulty("repr", KeyError("v fails")))
    with pytest.raises(KeyError, match="v fails"):
        _qvx.local_constraint_rust(G, "a", Faulty("repr", KeyError("v fails")))


NAN = float("nan")


@pytest.mark.parametrize(
    "edges, nodes, constraint, effective",
    [
        ([("a", "b"), ("b", "c"), ("c", "a")], [], {"a": 1.125, "b": 1.125, "c": 1.125}, {"a": 1.0, "b": 1.0, "c": 1.0}),
        ([("a", "b")], [], {"a": 1.0, "b": NAN}, {"a": 1.0, "b": 1.0}),
        ([("a", "a"), ("a", "b")], [], {"a": 1.0, "b": NAN}, {"a": 1.0, "b": 1.0}),
        ([("a", "b"), ("b", "a")], [], {"a": 1.0, "b": 1.0}, {"a": 1.0, "b": 1.0}),
        ([("a", "b"), ("a", "c"), ("a", "d")], [], None, {"a": 3.0, "b": 1.0, "c": 1.0, "d": 1.0}),
        ([("s", "s")], ["i"], {"i": NAN, "s": NAN}, {"i": NAN, "s": NAN}),
        ([], [], {}, {}),
    ],
)
@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_constraint_and_effective_size(cls, edges, nodes, constraint, effective):
    G = build(cls, edges, nodes)

    def same(got, want):
        assert list(got) == list(want)
        for k, w in want.items():
            assert (math.isnan(got[k]) and math.isnan(w)) or got[k] == pytest.approx(w, rel=1e-15, abs=0)

    if constraint is not None:
        same(_qvx.constraint_directed_rust(G), constraint)
    same(_qvx.effective_size_directed_rust(G), effective)


@pytest.mark.parametrize("fn", [_qvx.constraint_directed_rust, _qvx.effective_size_directed_rust])
@pytest.mark.parametrize("cls", UNDIRECTED)
def test_directed_measures_refuse_undirected_graphs_as_a_user_error(fn, cls):
    with pytest.raises(RodozezUNotImplemented) as e:
        fn(build(cls, [("a", "b")]))
    assert str(e.value) == "not implemented for undirected type"


def tie_strengths(G):
    """The strength of each tie of the undirected form: 1 for a simple class, the keyed edges of a
    MultiGraph pair, for a MultiDiGraph the arcs of the pair in both directions with those sharing a
    key one edge (as its to_undirected makes them)."""
    c = {}
    if G.is_multigraph() and G.is_directed():
        keys = {}
        for u, v, k in G.edges(keys=True):
            keys.setdefault(frozenset((u, v)), set()).add(k)
        c = {pair: len(ks) for pair, ks in keys.items()}
    elif G.is_multigraph():
        for u, v in G.edges():
            c[frozenset((u, v))] = c.get(frozenset((u, v)), 0) + 1
    else:
        c = {frozenset((u, v)): 1 for u, v in G.edges()}
    return lambda u, v: c[frozenset((u, v))]


def ref_constraint(G):
    S = build(Graph, G.edges(), G.nodes())
    c = tie_strengths(G)
    rows = {u: list(S.neighbors(u)) for u in S}
    total = {u: sum(c(u, v) for v in r) for u, r in rows.items()}
    p = lambda u, v: c(u, v) / total[u]
    out = {}
    for e, r in rows.items():
        acc = {}
        for f in r:
            for x in rows[f]:
                if x != f and x in r:
                    acc[x] = acc.get(x, 0.0) + p(f, x) * p(e, f)
        out[e] = sum(((acc.get(v, 0.0) + p(e, v)) ** 2 for v in r), 0.0)
    return out


def ref_effective_size_directed(G):
    S = build(DiGraph, G.edges(), G.nodes())
    # Arcs x -> y: a multigraph's parallel arcs make a stronger tie.
    a = lambda x, y: (len(G[x][y]) if G.is_multigraph() else 1) if x != y and S.has_edge(x, y) else 0
    order = {u: i for i, u in enumerate(S)}
    nbr = {x: sorted({y for y in list(S.successors(x)) + list(S.predecessors(x)) if y != x}, key=order.get) for x in S}
    m = lambda x, y: a(x, y) + a(y, x)
    T = {x: float(sum(m(x, y) for y in nbr[x])) for x in S}
    M = {x: float(max([m(x, y) for y in nbr[x]], default=0)) for x in S}
    out = {}
    for e in S:
        if not nbr[e]:
            out[e] = NAN
            continue
        score = 0.0
        for k in nbr[e]:
            s = float(sum(m(e, w) * m(k, w) for w in nbr[e] if w in nbr[k]))
            score += 1.0 - s / (M[k] * T[e])
        out[e] = score
    return out


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("cls", ALL)
def test_constraint_against_a_python_reference(seed, cls):
    nodes, edges = random_edges(seed)
    G = build(cls, edges, nodes)
    got, want = _qvx.constraint_rust(G), ref_constraint(G)
    assert list(got) == list(want)
    assert all(got[k] == pytest.approx(want[k], rel=1e-13) for k in want)


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_effective_size_against_a_python_reference(seed, cls):
    nodes, edges = random_edges(seed)
    G = build(cls, edges, nodes)
    got, want = _qvx.effective_size_directed_rust(G), ref_effective_size_directed(G)
    assert list(got) == list(want)
    for k, w in want.items():
        assert (math.isnan(got[k]) and math.isnan(w)) or got[k] == w


# ---- reference counts and a mutating thread ----

CALLS = [
    _qvx.degree_centrality,
    _qvx.voterank,
    _qvx.global_reaching_centrality,
    lambda G: _qvx.local_reaching_centrality(G, next(iter(G))),
    _qvx.constraint_rust,
    lambda G: _qvx.local_constraint_rust(G, next(iter(G)), "x"),
    _qvx.effective_size_rust,
]
DIRECTED_CALLS = [
    _qvx.in_degree_centrality,
    _qvx.out_degree_centrality,
    _qvx.in_degree_centrality_kernel_ab,
    _qvx.degree_centrality_directed_kernel_ab,
    _qvx.constraint_directed_rust,
    _qvx.effective_size_directed_rust,
]


@pytest.mark.parametrize("cls", ALL)
def test_reference_counts_stay_flat(cls):
    a, b, c = ("a", 1), ("b", 2), ("c", 3)
    G = build(cls, [(a, b), (b, c), (c, a)])
    calls = CALLS + (DIRECTED_CALLS if G.is_directed() else [])
    for call in calls:
        call(G)
    before = [sys.getrefcount(x) for x in (a, b, c, G)]
    for _ in range(50):
        for call in calls:
            call(G)
    assert [sys.getrefcount(x) for x in (a, b, c, G)] == before


def test_mutators_from_other_threads_never_crash():
    n = 400
    G = build(Graph, [(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    with mutating(G, n) as outcomes:
        for _ in range(3):
            for call in CALLS:
                call(G)
            assert len(_qvx.constraint_rust(G)) in (n, n + 1)
    assert set(outcomes) <= {"ok", "Already borrowed"}
