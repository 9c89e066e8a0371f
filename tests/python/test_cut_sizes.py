"""edge_boundary, node_boundary_rows, cut_size and normalized_cut_size: the boundary orders, the
classes and their projections, the weights kept and refused, the volumes (a self-loop twice in both
forms), argument texts, attribute edits pushed before a weighted call, and agreement with sums over
the graph's own edges on random graphs."""

import math
import random
import sys

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 3:
            g.add_edge(e[0], e[1], **e[2])
        else:
            g.add_edge(*e)
    return g


PATH = [("a", "b"), ("b", "c")]
TRIANGLE = [("a", "b"), ("b", "c"), ("c", "a")]


def is_negative_zero(x):
    return x == 0.0 and math.copysign(1.0, x) < 0


# ---- edge_boundary ----

@pytest.mark.parametrize(
    "name, edges, nbunch1, nbunch2, expected",
    [
        ("Graph", PATH, [], None, []),
        ("Graph", PATH, ["b"], [], []),
        ("Graph", PATH, ["b"], None, [("b", "a"), ("b", "c")]),
        ("Graph", PATH, ["b", "b"], None, [("b", "a"), ("b", "c"), ("b", "a"), ("b", "c")]),
        ("Graph", PATH, ["b", "zz"], ["a", "c", "zz"], [("b", "a"), ("b", "c")]),
        ("Graph", [("a", "b")], ["b", "a"], ["a", "b"], [("b", "a")]),
        ("Graph", [("a", "a"), ("a", "b")], ["a"], None, [("a", "b")]),
        ("Graph", [("a", "a"), ("a", "b")], ["a"], ["a"], [("a", "a")]),
        ("DiGraph", [("x", "a")], ["a"], None, []),
        ("DiGraph", [("x", "a")], ["a"], ["x"], []),
        ("DiGraph", [("a", "b"), ("b", "a")], ["a", "b"], ["b"], [("a", "b"), ("b", "a")]),
        # Each parallel edge is an edge of the boundary.
        ("MultiGraph", [("a", "b")] * 3, ["a"], None, [("a", "b")] * 3),
        ("MultiDiGraph", [("a", "b")] * 2 + [("b", "a")], ["a"], None, [("a", "b")] * 2),
    ],
)
def test_edge_boundary(name, edges, nbunch1, nbunch2, expected):
    assert _qvx.edge_boundary(build(name, edges), nbunch1, nbunch2) == expected


def test_edge_boundary_shows_the_graphs_node_objects():
    G = build("Graph", [((1, 2), 3)])
    got = _qvx.edge_boundary(G, [(1, 2)])
    assert got == [((1, 2), 3)] and type(got[0][0]) is tuple


# ---- node_boundary_rows ----

def test_node_boundary_rows_chains_rows():
    G = build("Graph", [("c", "x"), ("c", "y")])
    assert _qvx.node_boundary_rows(G, ["x", "c"]) == ["c", "x", "y"]
    assert _qvx.node_boundary_rows(G, {"x", "zz"}) == ["c"]
    assert _qvx.node_boundary_rows(G, (n for n in ["y", "x"])) == ["c"]
    D = build("DiGraph", [("a", "b"), ("c", "a")])
    assert _qvx.node_boundary_rows(D, ["a", "c"]) == ["b", "a"]


def test_node_boundary_rows_show_the_rows_objects():
    for name in ["Graph", "DiGraph"]:
        G = getattr(_qvx, name)()
        G.add_nodes_from([1, 2])
        G.add_edge(1, 2.0)
        got = _qvx.node_boundary_rows(G, [1])
        assert got == [2] and type(got[0]) is float


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_node_boundary_rows_leave_multigraphs(name):
    M = build(name, [("a", "b")])
    assert _qvx.node_boundary_rows(M, []) == []
    assert _qvx.node_boundary_rows(M, [1]) is None
    assert _qvx.node_boundary_rows(M, ["a"]) is None


def test_node_boundary_rows_errors():
    G = build("Graph", PATH)
    with pytest.raises(TypeError, match="not iterable"):
        _qvx.node_boundary_rows(G, 5)

    def failing():
        yield "a"
        raise LookupError("mid-way")

    with pytest.raises(LookupError, match="mid-way"):
        _qvx.node_boundary_rows(G, failing())


# ---- argument texts ----

@pytest.mark.parametrize("fn", [_qvx.edge_boundary, _qvx.cut_size, _qvx.normalized_cut_size])
@pytest.mark.parametrize(
    "args, message",
    [
        ((None,), "argument 'nbunch1': 'None' is not an instance of 'Sequence'"),
        (("ab",), "argument 'nbunch1': Can't extract `str` to `Vec`"),
        (({"a"},), "argument 'nbunch1': 'set' object cannot be converted to 'Sequence'"),
        ((["a"], "ab"), "argument 'nbunch2': Can't extract `str` to `Vec`"),
        ((["a"], {"a": 1}), "argument 'nbunch2': 'dict' object cannot be converted to 'Sequence'"),
    ],
)
def test_node_set_argument_texts(fn, args, message):
    with pytest.raises(TypeError, match=f"^{message}$"):
        fn(build("Graph", PATH), *args)


@pytest.mark.parametrize("fn", [_qvx.cut_size, _qvx.normalized_cut_size])
def test_weight_argument_text(fn):
    G = build("Graph", TRIANGLE)
    with pytest.raises(TypeError, match="^argument 'weight': 'int' object cannot be converted to 'str'$"):
        fn(G, ["a"], weight=3)
    assert fn(G, ["a"], weight=None) == fn(G, ["a"])
    with pytest.raises(TypeError, match="^expected Graph, DiGraph, MultiGraph, or MultiDiGraph$"):
        fn(5, ["a"])


# ---- cut_size ----

@pytest.mark.parametrize(
    "name, edges, nbunch1, nbunch2, weight, expected",
    [
        ("Graph", TRIANGLE, ["a"], None, None, 2.0),
        ("Graph", TRIANGLE, ["a"], None, "absent", 2.0),
        ("Graph", TRIANGLE, ["a", "a", "zz"], ["b", "c", "c"], None, 2.0),
        ("Graph", [], ["a"], None, None, 0.0),
        ("Graph", [("a", "a")], ["a"], ["a"], None, 1.0),
        ("Graph", [("a", "a")], ["a"], ["a"], "w", 1.0),
        ("DiGraph", [("a", "b"), ("b", "a")], ["a"], None, None, 2.0),
        ("DiGraph", [("a", "b"), ("b", "a")], ["a"], None, "w", 2.0),
        ("DiGraph", [("a", "b")], ["a", "b"], ["a", "b"], None, 2.0),
        ("DiGraph", [("a", "b")], ["a", "b"], ["a", "b"], "w", 2.0),
        ("MultiGraph", [("a", "b")] * 3, ["a"], None, None, 3.0),
        ("MultiDiGraph", [("a", "b")] * 3, ["a"], None, "w", 3.0),
    ],
)
def test_cut_size_values(name, edges, nbunch1, nbunch2, weight, expected):
    G = build(name, edges, ["a", "b", "c"])
    got = _qvx.cut_size(G, nbunch1, nbunch2, weight=weight)
    assert got == expected and type(got) is float


def test_cut_size_without_crossing_edges():
    G = build("Graph", [("a", "b")], ["c"])
    assert not is_negative_zero(_qvx.cut_size(G, ["c"]))
    assert is_negative_zero(_qvx.cut_size(G, ["c"], weight="weight"))
    assert _qvx.cut_size(G, []) == 0.0


@pytest.mark.parametrize(
    "value, expected",
    [("3.5", 3.5), (True, 1.0), (False, 0.0), (2, 2.0), (-2, -2.0), (0.25, 0.25), ("1e1", 10.0)],
)
def test_cut_size_weights_kept(value, expected):
    G = build("Graph", [("a", "b", {"w": value}), ("a", "c", {"x": 1})])
    assert _qvx.cut_size(G, ["a"], weight="w") == expected + 1.0


@pytest.mark.parametrize("value", ["abc", "inf", "nan", math.nan, math.inf, -math.inf, {"x": 1}])
@pytest.mark.parametrize("fn", [_qvx.cut_size, _qvx.normalized_cut_size])
def test_cut_weights_refused(fn, value):
    G = build("Graph", [("a", "b", {"weight": value}), ("b", "c")])
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: ") as e:
        fn(G, ["a"], weight="weight")
    assert str(e.value).endswith(repr(value))
    # Unweighted calls read no weight.
    assert _qvx.cut_size(G, ["a"]) == 1.0


def test_cut_size_weight_text_names_the_edge():
    G = build("Graph", [("a", "b", {"weight": "abc"})])
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: 'abc'$"):
        _qvx.cut_size(G, ["a"], weight="weight")


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_multigraph_pair_weighs_all_its_edges(name):
    M = build(name, [("a", "b", {"weight": 1}), ("a", "b", {"weight": 2})])
    assert _qvx.cut_size(M, ["a"], weight="weight") == 3.0


@pytest.mark.parametrize("fn", [_qvx.cut_size, _qvx.normalized_cut_size])
def test_live_edits_are_read(fn):
    G = build("Graph", [("a", "b", {"weight": 1}), ("b", "c", {"weight": 1})])
    before = fn(G, ["a"], weight="weight")
    G["a"]["b"]["weight"] = 4
    assert fn(G, ["a"], weight="weight") != before
    assert _qvx.cut_size(G, ["a"], weight="weight") == 4.0


# ---- normalized_cut_size ----

@pytest.mark.parametrize(
    "name, edges, nbunch1, weight, expected",
    [
        ("Graph", PATH, ["a"], None, 1.3333333333333333),
        ("Graph", PATH, ["a"], "weight", 1.3333333333333333),
        ("MultiGraph", PATH * 2, ["a"], None, 1.3333333333333333),
        ("DiGraph", PATH, ["a"], None, 2.0),
        ("DiGraph", PATH, ["a"], "weight", 2.0),
        # vol(S) = 3, the loop counting twice: the same in both forms.
        ("Graph", [("a", "a"), ("a", "b")], ["a"], None, 1.3333333333333333),
        ("Graph", [("a", "a"), ("a", "b")], ["a"], "absent", 1.3333333333333333),
        # A directed loop is one out-edge.
        ("DiGraph", [("a", "a"), ("a", "b"), ("b", "a")], ["a"], None, 3.0),
        ("DiGraph", [("a", "a"), ("a", "b"), ("b", "a")], ["a"], "absent", 3.0),
    ],
)
def test_normalized_cut_size_values(name, edges, nbunch1, weight, expected):
    assert _qvx.normalized_cut_size(build(name, edges), nbunch1, weight=weight) == expected


@pytest.mark.parametrize(
    "edges, nbunch1, nbunch2, weight",
    [
        (PATH, [], None, None),
        (PATH, ["a", "b", "c"], None, None),
        (PATH, ["a"], [], None),
        (PATH, ["zz"], None, "weight"),
        ([("a", "b", {"weight": 1}), ("a", "c", {"weight": -1})], ["a"], None, "weight"),
        ([("a", "b", {"weight": False})], ["a"], None, "weight"),
    ],
)
def test_normalized_cut_size_zero_volume(edges, nbunch1, nbunch2, weight):
    G = build("Graph", edges)
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        _qvx.normalized_cut_size(G, nbunch1, nbunch2, weight=weight)
    assert _qvx.cut_size(G, nbunch1, nbunch2, weight=weight) == 0.0


# ---- against sums over the graph's own edges ----

def crossing(G, S, T):
    if G.is_directed():
        # One pass from each side: u -> v leaves A when v is in B, or v is in A and u in B.
        def leaving(A, B):
            return [(u, v) for u, v in G.edges() if u in A and (v in B or (v in A and u in B))]

        return leaving(S, T) + leaving(T, S)
    return [(u, v) for u, v in G.edges() if (u in S and v in T) or (v in S and u in T)]


def volume(G, nodes, weight):
    """Subtotals from -0.0 over each distinct node's row, in first-appearance order; an undirected
    loop's weight once more, as the weighted degree adds it."""
    total = 0.0
    for u in dict.fromkeys(n for n in nodes if n in G):
        row = G.succ[u] if G.is_directed() else G.adj[u]
        sub = -0.0
        for v, d in row.items():
            sub += d.get(weight, 1.0) if weight else 1.0
        if u in row and not G.is_directed():
            sub += row[u].get(weight, 1.0) if weight else 1.0
        total += sub
    return total


@pytest.mark.parametrize("seed", range(8))
def test_random_cuts_match_edge_sums(seed):
    rng = random.Random(seed)
    name = ["Graph", "DiGraph"][seed % 2]
    n = rng.randrange(2, 30)
    G = getattr(_qvx, name)()
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(0, 3 * n)):
        G.add_edge(rng.randrange(n), rng.randrange(n), w=rng.choice([1, 2, 0.1, 0.7, 1e16, -3]))
    S = [rng.randrange(n + 2) for _ in range(rng.randrange(1, n + 1))]
    T = None if rng.random() < 0.5 else [rng.randrange(n + 2) for _ in range(rng.randrange(1, n + 1))]
    Sset = {x for x in S if x in G}
    Tset = set(G) - Sset if T is None else {x for x in T if x in G}
    edges = crossing(G, Sset, Tset)
    assert _qvx.cut_size(G, S, T) == float(len(edges))
    # The weighted sum runs in boundary order (from S, then from T when directed).
    order = _qvx.edge_boundary(G, S, T if T is not None else sorted(Tset, key=list(G).index))
    if G.is_directed():
        order += _qvx.edge_boundary(G, T if T is not None else sorted(Tset, key=list(G).index), S)
    if G.is_directed():
        assert sorted(order) == sorted(edges)
    else:
        assert sorted(map(sorted, order)) == sorted(map(sorted, edges))
    expected = -0.0
    for u, v in order:
        expected += G.edges[u, v]["w"]
    assert _qvx.cut_size(G, S, T, weight="w") == expected
    T_list = T if T is not None else [x for x in G if x not in Sset]
    for weight in [None, "w"]:
        vs, vt = volume(G, S, weight), volume(G, T_list, weight)
        cut = _qvx.cut_size(G, S, T, weight=weight)
        if vs == 0.0 or vt == 0.0:
            with pytest.raises(ZeroDivisionError):
                _qvx.normalized_cut_size(G, S, T, weight=weight)
        else:
            assert _qvx.normalized_cut_size(G, S, T, weight=weight) == (1 / vt + 1 / vs) * cut


# ---- stores with removed nodes, mutation while iterating, reference counts ----

CALLS = [
    lambda G: _qvx.stoer_wagner(G),
    lambda G: _qvx.stoer_wagner_phases(G),
    lambda G: _qvx.edge_boundary(G, ["b"]),
    lambda G: _qvx.edge_boundary(G, ["b", "a"], ["c", "a"]),
    lambda G: _qvx.cut_size(G, ["a"]),
    lambda G: _qvx.cut_size(G, ["a", "b"], ["b", "c"], weight="weight"),
    lambda G: _qvx.normalized_cut_size(G, ["a"], weight="weight"),
    lambda G: _qvx.node_boundary_rows(G, ["b"]),
    lambda G: [getattr(_qvx, f)(G, ["b"]) for f in ["volume", "conductance", "mixing_expansion"]],
]


@pytest.mark.parametrize("name", CLASSES)
def test_removed_nodes_leave_no_trace(name):
    ring = [("x", "a"), ("a", "b", {"weight": 2}), ("b", "c", {"weight": 0.5}), ("c", "x"), ("c", "a")]
    G = build(name, ring)
    G.remove_node("x")
    fresh = build(name, [e for e in ring if "x" not in e[:2]], ["a", "b", "c"])
    for call in CALLS:
        assert call(G) == call(fresh)


def test_graph_cannot_change_while_rows_are_chained():
    G = build("Graph", PATH)

    def mutating():
        yield "a"
        G.add_edge("q", "r")
        yield "b"

    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        _qvx.node_boundary_rows(G, mutating())
    assert list(G.nodes) == ["a", "b", "c"]


def test_reference_counts_stay_flat():
    u, v, w = ("u",), ("v",), ("w",)
    G = build("Graph", [(u, v), (v, w)])
    calls = [
        lambda: _qvx.stoer_wagner(G),
        lambda: _qvx.stoer_wagner_phases(G),
        lambda: _qvx.edge_boundary(G, [v]),
        lambda: _qvx.node_boundary_rows(G, [v, u]),
        lambda: _qvx.cut_size(G, [u], weight="weight"),
    ]
    for call in calls:  # the graph's node-object cache is made once
        call()
    before = [sys.getrefcount(x) for x in (u, v, w)]
    for _ in range(50):
        for call in calls:
            call()
    assert [sys.getrefcount(x) for x in (u, v, w)] == before
