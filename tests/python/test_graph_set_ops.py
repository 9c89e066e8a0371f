"""Composition, disjoint union, difference, symmetric difference and the disjointness test of two
Graphs, against a dict-of-dicts model over random pairs of graphs."""

import random

import pytest

from quorvex import _qvx
from test_graph_mirror_paths import (
    Model,
    NODE_KINDS,
    Run,
    check,
    check_independent,
    differs,
    nkey,
    typed,
)
from watched_dicts import run_with_watched_dicts

Graph = _qvx.Graph


class Sub(Graph):
    pass


# ---- models of the results ----


def walk(M):
    """Edge keys in the graph's row walk: each pair once, oriented from the node met first."""
    seen = set()
    for ku in M.nodes:
        for kv in M.adj[ku]:
            if kv not in seen:
                yield ku, kv
        seen.add(ku)


def compose_model(A, B):
    out = Model()
    for S in (A, B):
        for k, (shown, a) in S.nodes.items():
            if k not in out.nodes:
                out.nodes[k] = [shown, {}]
                out.adj[k] = {}
            out.nodes[k][1].update(a)
        for ku, kv in walk(S):
            e = Model.ekey(ku, kv)
            if e not in out.edata:
                # A new edge shows in each row what the operand's row showed, unless that displays as
                # the result's own node object.
                out.edata[e] = {}
                for x, y in ((ku, kv), (kv, ku)):
                    c = S.adj[x][y]
                    out.adj[x][y] = c if differs(out.display(y), c) else out.display(y)
            out.edata[e].update(S.edata[e])
    return out


def union_model(A, B):
    out = Model()
    offset = 0
    for S in (A, B):
        num = {k: offset + i for i, k in enumerate(S.nodes)}
        for k, (_, a) in S.nodes.items():
            out.nodes[("n", num[k])] = [num[k], dict(a)]
            out.adj[("n", num[k])] = {}
        for ku, kv in walk(S):
            a, b = ("n", num[ku]), ("n", num[kv])
            out.edata[Model.ekey(a, b)] = dict(S.edata[Model.ekey(ku, kv)])
            out.adj[a][b] = num[kv]
            out.adj[b][a] = num[ku]
        offset += len(S.nodes)
    return out


def difference_model(A, B, symmetric):
    out = Model()
    for k, (shown, _) in A.nodes.items():
        out.nodes[k] = [shown, {}]
        out.adj[k] = {}
    pairs = [(x, y) for x, y in walk(A) if Model.ekey(x, y) not in B.edata]
    if symmetric:
        pairs += [(x, y) for x, y in walk(B) if Model.ekey(x, y) not in A.edata]
    for x, y in pairs:
        out.edata[Model.ekey(x, y)] = {}
        out.adj[x][y] = out.display(y)
        out.adj[y][x] = out.display(x)
    return out


# ---- random operands ----

PAIRS = [
    # (seed, node kind, node range, steps)
    (11, "int", 12, 60),
    (12, "int", 80, 200),
    (13, "str", 20, 120),
    (14, "mixed", 12, 80),
    (15, "mixed", 60, 200),
    (16, "twins", 12, 120),
]
PAIR_IDS = ["%s-%d" % (p[1], p[0]) for p in PAIRS]


def random_run(seed, kind, n, steps, cls=Graph):
    rng = random.Random(seed)
    run = Run(cls(), Model(), rng, NODE_KINDS[kind], n)
    run.row_views = kind != "twins"
    for _ in range(steps):
        run.step()
    return run


def operands(seed, kind, n, steps):
    """Two graphs over the same node range (so they share nodes and edges), the first of a
    subclass; the second also takes some of the first's edges with values of its own."""
    a = random_run(seed, kind, n, steps, Sub)
    b = random_run(seed + 100, kind, n, steps // 2)
    rng = random.Random(seed)
    for u, v, _, _ in list(a.M.edges()):
        if rng.random() < 0.3:
            attrs = {"w": -1, "shared": [u]}
            b.G.add_edge(v, u, **attrs)
            b.M.add_edge(v, u, attrs)
    return a, b


def assert_carries_values(H, HM):
    """Mutable values are the operands' own objects, not copies."""
    for (_, _, d), (_, _, md, _) in zip(H.edges(data=True), HM.edges()):
        for name, value in md.items():
            if isinstance(value, list):
                assert d[name] is value


@pytest.mark.parametrize("seed,kind,n,steps", PAIRS, ids=PAIR_IDS)
def test_compose_follows_the_model(seed, kind, n, steps):
    a, b = operands(seed, kind, n, steps)
    a.G.graph.update(name="a", only_a=1)
    b.G.graph.update(name="b")
    C = a.G._native_compose(b.G)
    assert type(C) is Graph and (C.nodes_seq, C.edges_seq) == (0, 0)
    assert C.graph == {"name": "b", "only_a": 1} and C.graph is not a.G.graph
    CM = compose_model(a.M, b.M)
    check(C, CM, identity=False, row_views=a.row_views)
    assert_carries_values(C, CM)
    for n_, k in zip(C, CM.nodes):
        if type(n_) is not int:
            assert n_ is CM.display(k)  # the first operand to hold a node gives its object
    check(b.G, b.M, row_views=a.row_views)
    check_independent(a.G, a.M, C, CM, a.row_views)


@pytest.mark.parametrize("seed,kind,n,steps", PAIRS, ids=PAIR_IDS)
def test_disjoint_union_follows_the_model(seed, kind, n, steps):
    a, b = operands(seed, kind, n, steps)
    U = a.G._native_disjoint_union(b.G)
    UM = union_model(a.M, b.M)
    assert type(U) is Graph and (U.nodes_seq, U.edges_seq) == (0, 0)
    check(U, UM, identity=False)
    assert all(type(x) is int for x in U)
    assert_carries_values(U, UM)
    for _, _, d in U.edges(data=True):
        d["only_here"] = 1
    for x in U:
        U.nodes[x]["only_here"] = 1
    check(a.G, a.M, row_views=a.row_views)
    check(b.G, b.M, row_views=a.row_views)


def subset_operand(run, seed):
    """A graph on a subset of the run's nodes (each by another object naming it) with some of its
    edges, some reversed, and edges of its own."""
    rng = random.Random(seed)
    M = run.M
    H, HM = Graph(), Model()
    for k in M.nodes:
        if rng.random() < 0.7:
            x = run.alias(M.display(k))
            H.add_node(x)
            HM.add_node(x, {})
    keys = list(HM.nodes)
    for x, y in walk(M):
        if x in HM.nodes and y in HM.nodes and rng.random() < 0.5:
            u, v = (M.display(y), M.display(x)) if rng.random() < 0.5 else (M.display(x), M.display(y))
            H.add_edge(u, v, ignored=1)
            HM.add_edge(u, v, {})
    for _ in range(len(keys)):
        u, v = HM.display(rng.choice(keys)), HM.display(rng.choice(keys))
        if not differs(HM.display(nkey(u)), u) and not differs(HM.display(nkey(v)), v):
            H.add_edge(u, v)
            HM.add_edge(u, v, {})
    return H, HM


@pytest.mark.parametrize("symmetric", [False, True], ids=["difference", "symmetric"])
@pytest.mark.parametrize("seed,kind,n,steps", [p for p in PAIRS if p[1] in ("int", "str")], ids=lambda p: p)
def test_differences_follow_the_model(seed, kind, n, steps, symmetric):
    run = random_run(seed, kind, n, steps, Sub)
    G, M = run.G, run.M
    H, HM = subset_operand(run, seed)
    op = G._native_symmetric_difference if symmetric else G._native_difference
    D = op(H)
    DM = difference_model(M, HM, symmetric)
    assert type(D) is Graph
    check(D, DM, identity=False)
    assert (D.nodes_seq, D.edges_seq) == (len(DM.nodes), len(DM.edata))
    assert D.graph == {}
    for x, k in zip(D, DM.nodes):
        if type(x) is not int:
            assert x is M.display(k)


def test_difference_with_itself():
    G = Graph()
    G.add_edges_from([(1, 2), (2, 3), ("a", "b")])
    G.add_node(9)
    G.add_edge(1, 2, w=3)
    D = G._native_difference(G)
    assert list(D) == list(G) and D.number_of_edges() == 0
    assert (D.nodes_seq, D.edges_seq) == (len(G), 0)
    assert [r["operation"] for r in D.decision_records()] == ["extend_nodes_with_attrs_unrecorded"]
    S = G._native_symmetric_difference(G)
    assert list(S) == list(G) and S.number_of_edges() == 0


def test_symmetric_difference_ignores_orientation():
    G = Graph([("a", "b"), ("b", "c")])
    H = Graph([("b", "a"), ("c", "a")])
    S = G._native_symmetric_difference(H)
    # G's own edge first, then H's as H's walk meets it.
    assert list(S.edges) == [("a", "c"), ("b", "c")]
    assert S.neighbors("c") == ["b", "a"]


def override_graph():
    G = Graph()
    G.add_node(1)
    G.add_edge(1.0, 2)  # the row of 2 shows 1.0
    return G


DECLINES = [
    ("H has a node G lacks", lambda: (Graph([(1, 2)]), Graph([(1, 3)]))),
    ("G shows a row override", lambda: (override_graph(), Graph([(1, 2)]))),
    ("H shows a row override", lambda: (Graph([(1, 2)]), override_graph())),
    ("h is not a graph", lambda: (Graph([(1, 2)]), {1: {2: {}}})),
    ("h is None", lambda: (Graph([(1, 2)]), None)),
]


@pytest.mark.parametrize("name,make", DECLINES, ids=[d[0] for d in DECLINES])
@pytest.mark.parametrize("method", ["_native_difference", "_native_symmetric_difference"])
def test_differences_decline_and_change_nothing(name, make, method):
    G, H = make()
    before = (list(G.edges), G.nodes_seq, G.edges_seq, len(G.decision_records()))
    assert getattr(G, method)(H) is None
    assert (list(G.edges), G.nodes_seq, G.edges_seq, len(G.decision_records())) == before


def test_difference_keeps_nodes_only_g_has():
    G = Graph([(1, 2), (2, 3)])
    D = G._native_difference(Graph([(1, 2)]))
    assert list(D) == [1, 2, 3] and list(D.edges) == [(2, 3)]


# ---- composition details ----


def test_compose_merges_overlapping_edges_in_first_operand_order():
    G = Graph()
    G.add_edge("a", "b", w=1, g=1)
    G.add_edge("b", "c")
    H = Graph()
    H.add_edge("c", "d")
    H.add_edge("b", "a", w=2, h=2)
    C = G._native_compose(H)
    assert list(C) == ["a", "b", "c", "d"]
    assert list(C.edges(data=True)) == [
        ("a", "b", {"w": 2, "g": 1, "h": 2}),
        ("b", "c", {}),
        ("c", "d", {}),
    ]
    assert list(C["b"]) == ["a", "c"]
    assert [r["operation"] for r in C.decision_records()] == [
        "extend_nodes_with_attrs_unrecorded",
        "extend_edges_unrecorded",
        "extend_nodes_with_attrs_unrecorded",
        "extend_edges_unrecorded",
    ]


def test_compose_display_objects_and_row_overrides():
    G = Graph()
    G.add_node(1)
    H = Graph()
    H.add_node(1.0)
    H.add_edge(1.0, 5)
    C = G._native_compose(H)
    assert [typed(n) for n in C] == [typed(1), typed(5)]
    [shown] = C.neighbors(5)
    assert type(shown) is float
    assert type(C.neighbors(1)[0]) is int


def test_compose_keeps_an_override_of_either_row():
    # The row of 2 shows 1.0 although node 1 shows as 1: the walk meets the edge from 1's row.
    G = override_graph()
    C = G._native_compose(Graph())
    assert [typed(x) for x in C.neighbors(2)] == [typed(1.0)]
    assert [typed(x) for x in C.neighbors(1)] == [typed(2)]
    C = Graph()._native_compose(G)
    assert [typed(x) for x in C.neighbors(2)] == [typed(1.0)]


@pytest.mark.parametrize("live_in", ["G", "H"])
def test_compose_merges_live_and_stored_node_attributes(live_in):
    G = Graph([(1, 2)])
    H = Graph([(1, 3)])
    live, stored = (G, H) if live_in == "G" else (H, G)
    live.nodes[1]["a"] = 1
    stored.add_nodes_from([(1, {"b": 2})])  # stored only: the batch keeps no live dict
    C = G._native_compose(H)
    assert C.nodes[1] == ({"a": 1, "b": 2} if live_in == "G" else {"b": 2, "a": 1})
    C.nodes[1]["z"] = 0
    assert "z" not in G.nodes[1] and "z" not in H.nodes[1]


def test_compose_with_itself_and_mode():
    G = Graph([(1, 2, {"w": [1]})])
    C = G._native_compose(G)
    assert list(C.edges(data=True)) == [(1, 2, {"w": [1]})] and C[1][2]["w"] is G[1][2]["w"]
    assert C.mode == G.mode


# ---- the disjointness test ----

DISJOINT = [
    ("shared key of 1 and True", [1, 2], [True, 3], False),
    ("no shared node", [1, 2], ["1", 3.5], True),
    ("empty first", [], [1], True),
    ("empty both", [], [], True),
    ("1 and 1.0", [1], [1.0], False),
    ("tuples", [(1, 2)], [(1.0, 2)], True),
]


@pytest.mark.parametrize("name,a,b,expect", DISJOINT, ids=[d[0] for d in DISJOINT])
def test_nodes_disjoint(name, a, b, expect):
    G, H = Graph(), Graph()
    for x in a:
        G.add_node(x)
    for x in b:
        H.add_node(x)
    assert G._native_nodes_disjoint(H) is expect
    assert H._native_nodes_disjoint(other=G) is expect


def test_union_of_an_empty_graph_numbers_from_zero():
    H = Graph()
    H.add_edge("x", "y", w=[1])
    H.nodes["x"]["c"] = "red"
    U = Graph()._native_disjoint_union(H)
    assert list(U) == [0, 1] and list(U.edges(data=True)) == [(0, 1, {"w": [1]})]
    U.nodes[0]["c"] = "blue"
    U[0][1]["new"] = 1
    assert H.nodes["x"]["c"] == "red" and "new" not in H["x"]["y"]


# ---- refusals and borrows ----

OPERAND_ERRORS = [
    ("_native_compose", 5, "argument 'other': 'int' object cannot be converted to 'Graph'"),
    ("_native_disjoint_union", None, "argument 'other': 'NoneType' object cannot be converted to 'Graph'"),
    ("_native_nodes_disjoint", {}, "argument 'other': 'dict' object cannot be converted to 'Graph'"),
]


@pytest.mark.parametrize("method,other,msg", OPERAND_ERRORS, ids=[e[0] for e in OPERAND_ERRORS])
def test_operand_must_be_a_graph(method, other, msg):
    G = Graph([(1, 2)])
    with pytest.raises(TypeError) as e:
        getattr(G, method)(other)
    assert str(e.value) == msg


class Reenter:
    """A node whose hash runs `action` once while the graph holding it is mid-mutation."""

    action = None

    def __init__(self, tag):
        self.tag = tag

    def __hash__(self):
        if Reenter.action is not None:
            act, Reenter.action = Reenter.action, None
            act()
        return hash(self.tag)

    def __eq__(self, other):
        return isinstance(other, Reenter) and other.tag == self.tag

    def __repr__(self):
        return "Reenter(%r)" % (self.tag,)


def test_operands_held_by_a_mutation():
    G = Graph([(1, 2)])
    H = Graph([(1, 3)])
    seen = {}

    def probe():
        for name in ("_native_compose", "_native_disjoint_union", "_native_nodes_disjoint"):
            with pytest.raises(RuntimeError, match="Already mutably borrowed"):
                getattr(G, name)(H)
            with pytest.raises(RuntimeError, match="Already mutably borrowed"):
                getattr(H, name)(G)
        seen["difference"] = (G._native_difference(H), G._native_symmetric_difference(H))

    Reenter.action = probe
    H.add_edge(Reenter("x"), 1)
    # Only H is held: G declines an H it cannot read.
    assert seen["difference"] == (None, None)
    assert Reenter("x") in H and H.number_of_edges() == 2


# ---- stale stores ----

WATCHED = """
    from hooks import load_hooks
    hooks = load_hooks()
    G = q.Graph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3, w=1)
    G[1][2]
    G._qvx_sync_attrs_to_inner()
    G[1][2]["w"] = 5   # noted by the watch, not yet in the store
    for name, make in [
        ("compose", lambda: G._native_compose(q.Graph([(3, 4)]))),
        ("compose second", lambda: q.Graph([(3, 4)])._native_compose(G)),
        ("union", lambda: G._native_disjoint_union(q.Graph())),
    ]:
        H = make()
        state = H._qvx_edge_dirty_state()
        u, v = (0, 1) if name == "union" else (1, 2)
        if state != "whole":
            assert state == "clean", state
            stored = hooks["stored_edge_attrs"](H, u, v)
        else:
            hooks["invoke_sync"](H, True)
            stored = hooks["stored_edge_attrs"](H, u, v)
        print(name, stored["w"], type(H[u][v]).__name__)
    # Exact scalars in synced watched dicts come back from the stored maps alike: composition
    # carries the stored merge alone, and its store is the truth.
    G._qvx_sync_attrs_to_inner()
    H = q.Graph([(2, 1, {"w": 7, "f": True})])
    C = G._native_compose(H)
    print(C._qvx_edge_dirty_state(), hooks["stored_edge_attrs"](C, 1, 2), C[1][2], C[2][3])
"""


def test_results_never_start_clean_over_unpushed_writes(hooks):
    assert run_with_watched_dicts(WATCHED) == [
        "compose 5 EdgeDict",
        "compose second 5 EdgeDict",
        "union 5 EdgeDict",
        "clean {'w': 7, 'f': True} {'w': 7, 'f': True} {'w': 1}",
    ]


class Loud:
    """Instances name one node (one text) but refuse every comparison."""

    def __repr__(self):
        return "Loud"

    def __hash__(self):
        return 1

    def __eq__(self, other):
        raise ZeroDivisionError("no comparing")


def test_compose_with_objects_that_refuse_comparison():
    a, b = Loud(), Loud()
    G = Graph()
    G.add_node(a)
    H = Graph()
    H.add_edge(b, 5)
    C = G._native_compose(H)
    # The first operand's object shows the node; the row that H's object reached shows H's object.
    assert list(C)[0] is a and C.neighbors(5)[0] is b
    assert G._native_nodes_disjoint(H) is False
    assert list(G) == [a] and list(H.edges) == [(b, 5)]
