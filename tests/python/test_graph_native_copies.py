"""The copies the package layer asks for by name (copy into an existing graph, deep copies, the
induced copy) and the relabelled copy, against the dict-of-dicts model over random graphs."""

import copy
import random

import pytest

from quorvex import _qvx
from test_graph_mirror_paths import (
    SCENARIOS,
    IDS,
    Model,
    check,
    check_independent,
    differs,
    fresh_str,
    nkey,
    run_scenario,
    typed,
)
from watched_dicts import run_with_watched_dicts

Graph = _qvx.Graph


class Sub(Graph):
    pass


def absorbed(G):
    X = Sub()
    X.add_edge("old", "gone", w=1)
    X._qvx_absorb_copy(G)
    return X


def shows_overrides(M):
    return any(differs(M.display(kv), c) for ku in M.adj for kv, c in M.adj[ku].items())


def induced_model(M, keys, attrs=copy.copy):
    """Nodes in the given order; each edge inserted at the endpoint that comes first there, rows in
    the order the edges reach them, each cell showing what it showed in M."""
    out = Model()
    for k in keys:
        out.nodes[k] = [M.display(k), attrs(M.nodes[k][1])]
        out.adj[k] = {}
    for ku in keys:
        for kv in M.adj[ku]:
            e = Model.ekey(ku, kv)
            if kv in out.nodes and e not in out.edata:
                out.edata[e] = attrs(M.edata[e])
                out.adj[ku][kv] = M.adj[ku][kv]
                out.adj[kv][ku] = M.adj[kv][ku]
    return out


def relabel_model(M, mapping_by_key):
    """M renamed: a mapped node takes the value as its object and key, rows show the new objects."""
    new = {k: (nkey(mapping_by_key[k]), mapping_by_key[k]) if k in mapping_by_key else (k, M.display(k)) for k in M.nodes}
    out = Model()
    for k, (shown, a) in M.nodes.items():
        nk, obj = new[k]
        out.nodes[nk] = [obj, dict(a)]
        out.adj[nk] = {}
    seen = set()
    for ku in M.nodes:
        for kv in M.adj[ku]:
            if kv in seen:
                continue
            a, b = new[ku][0], new[kv][0]
            if Model.ekey(a, b) not in out.edata:
                out.edata[Model.ekey(a, b)] = dict(M.edata[Model.ekey(ku, kv)])
                out.adj[a][b] = out.display(b)
                out.adj[b][a] = out.display(a)
        seen.add(ku)
    return out


# (name, make, the model of what it makes, whether attribute values are the source's objects)
COPIES = [
    ("_native_copy", lambda G: G._native_copy(), lambda M: M.rebuilt(), True),
    ("to_undirected", lambda G: G.to_undirected(), lambda M: M.rebuilt(), True),
    ("_qvx_absorb_copy", absorbed, lambda M: M.rebuilt(), True),
    ("_native_deepcopy", lambda G: G._native_deepcopy(), lambda M: M.verbatim(copy.deepcopy), False),
    ("_native_deepcopy memo", lambda G: G._native_deepcopy({}), lambda M: M.verbatim(copy.deepcopy), False),
    ("_native_to_undirected_deepcopy", lambda G: G._native_to_undirected_deepcopy(),
     lambda M: M.rebuilt(attrs=copy.deepcopy), False),
]


def assert_value_identity(H, HM, shared):
    for (_, _, d), (_, _, md, _) in zip(H.edges(data=True), HM.edges()):
        for name, value in md.items():
            if isinstance(value, list):
                assert (d[name] is value) == shared and d[name] == value


def assert_store_in_step(H, HM, hooks):
    """A derived graph is never partly dirty with nothing marked; while it counts as clean its store
    holds every scalar its dicts hold."""
    state = H._qvx_edge_dirty_state()
    assert state in ("clean", "whole")
    if state != "clean":
        return
    for u, v, md, _ in HM.edges():
        stored = hooks.stored_edge_attrs(H, u, v)
        for name, value in md.items():
            if type(value) in (int, float, str, bool):
                assert stored[name] == value and type(stored[name]) is type(value)


@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_copies_follow_the_model(seed, kind, n, first, steps, hooks):
    run = run_scenario(seed, kind, n, first, steps)
    G, M = run.G, run.M
    for name, make, expect, shared in COPIES:
        try:
            before = (G.nodes_seq, G.edges_seq)
            H = make(G)
            HM = expect(M)
            assert_store_in_step(H, HM, hooks)
            assert type(H) is (Sub if name == "_qvx_absorb_copy" else Graph)
            if name != "_qvx_absorb_copy":
                assert (H.nodes_seq, H.edges_seq) == (0, 0)
            check(H, HM, identity=False, row_views=run.row_views)
            assert_value_identity(H, HM, shared)
            assert (G.nodes_seq, G.edges_seq) == before
            check_independent(G, M, H, HM, run.row_views)
        except AssertionError as e:
            e.add_note("made by " + name)
            raise


@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_induced_copy_follows_the_model(seed, kind, n, first, steps, hooks):
    run = run_scenario(seed, kind, n, first, steps)
    G, M = run.G, run.M
    rng = random.Random(seed * 7)
    keys = [k for k in M.nodes if rng.random() < 0.6]
    rng.shuffle(keys)
    # Each node by its own object or another naming it; a repeat keeps the first place.
    given = [run.alias(M.display(k)) for k in keys]
    given += [run.alias(M.display(k)) for k in keys[: len(keys) // 3]]
    S = G._native_induced_subgraph_copy(iter(given))
    SM = induced_model(M, keys)
    assert_store_in_step(S, SM, hooks)
    assert type(S) is Graph and (S.nodes_seq, S.edges_seq) == (0, 0)
    check(S, SM, identity=False, row_views=run.row_views)
    assert_value_identity(S, SM, True)
    check_independent(G, M, S, SM, run.row_views)


def relabel_mapping(M, rng, kind):
    """A mapping over display objects: some nodes moved to new names, some pairs swapped."""
    keys = list(M.nodes)
    rng.shuffle(keys)
    moved, swapped = keys[: len(keys) // 4], keys[len(keys) // 4 : len(keys) // 2]
    by_key = {k: ("new", i) if kind != "int" else 10_000 + i for i, k in enumerate(moved)}
    for a, b in zip(swapped[::2], swapped[1::2]):
        by_key[a], by_key[b] = M.display(b), M.display(a)
    mapping = {M.display(k): v for k, v in by_key.items()}
    mapping[fresh_str(-5)] = "ignored: not a node"
    return mapping, by_key


@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_relabel_copy_follows_the_model(seed, kind, n, first, steps, hooks):
    run = run_scenario(seed, kind, n, first, steps)
    G, M = run.G, run.M
    mapping, by_key = relabel_mapping(M, random.Random(seed), kind)
    n_records = len(G.decision_records())
    R = G._native_relabel_copy(mapping)
    if shows_overrides(M):
        assert R is None
        return
    RM = relabel_model(M, by_key)
    assert_store_in_step(R, RM, hooks)
    assert type(R) is Graph and (R.nodes_seq, R.edges_seq) == (0, 0)
    check(R, RM, identity=False, row_views=run.row_views)
    assert_value_identity(R, RM, True)
    for x, k in zip(R, RM.nodes):
        if type(x) is not int:
            assert x is RM.display(k)
    assert R.decision_records()[:n_records] == G.decision_records()
    check(G, M, row_views=run.row_views)


# ---- relabelling cases ----


def path(*nodes):
    G = Graph()
    for u, v in zip(nodes, nodes[1:]):
        G.add_edge(u, v)
    return G


RELABEL_DECLINES = [
    ("onto an unmapped node", path(1, 2, 3), {1: 2}),
    ("two nodes onto one", path(1, 2, 3), {1: "x", 3: "x"}),
    ("onto a node by another object", path(1, 2), {1: 2.0}),
    ("to None", path(1, 2), {2: None}),
    ("to an unhashable value", path(1, 2), {1: [1]}),
    ("a row override", path(1, 2), {}),
]


@pytest.mark.parametrize("name,G,mapping", RELABEL_DECLINES, ids=[d[0] for d in RELABEL_DECLINES])
def test_relabel_declines(name, G, mapping):
    if name == "a row override":
        G.add_edge(2.0, 3)
    before = (list(G.edges), G.nodes_seq, G.edges_seq)
    assert G._native_relabel_copy(mapping) is None
    assert (list(G.edges), G.nodes_seq, G.edges_seq) == before


def test_relabel_swap_and_keys():
    G = path(1, 2, 3)
    G.nodes[1]["a"] = "one"
    G.add_edge(1, 2, w=[1])
    R = G._native_relabel_copy({1: 2, 2: 1})
    assert list(R) == [2, 1, 3] and list(R.edges) == [(2, 1), (1, 3)]
    assert R.nodes[2] == {"a": "one"} and R[1][2]["w"] is G[1][2]["w"]
    same = G._native_relabel_copy({})
    assert list(same) == [1, 2, 3] and list(same.edges) == list(G.edges)
    F = G._native_relabel_copy({1: 1.0})
    assert [typed(x) for x in F] == [typed(1.0), typed(2), typed(3)] and F.has_edge(1, 2)


def test_relabel_mapping_must_be_a_dict():
    with pytest.raises(TypeError) as e:
        path(1, 2)._native_relabel_copy([(1, 2)])
    assert str(e.value) == "argument 'mapping': 'list' object cannot be converted to 'PyDict'"


# ---- induced copy cases ----


def test_induced_copy_of_a_triangle_in_given_order():
    G = Graph([("a", "b"), ("b", "c"), ("a", "c")])
    S = G._native_induced_subgraph_copy(["c", "a"])
    assert list(S) == ["c", "a"] and list(S.edges) == [("c", "a")]
    G.graph["name"] = "g"
    E = G._native_induced_subgraph_copy([])
    assert len(E) == 0 and E.graph == G.graph and E.graph is not G.graph
    assert E.decision_records() == G.decision_records()


def test_induced_copy_refuses_a_missing_node():
    G = Graph([(1, 2)])
    with pytest.raises(ValueError, match="^induced subgraph order contains a node absent from the graph$"):
        G._native_induced_subgraph_copy([1, 2, 3])
    with pytest.raises(TypeError):
        G._native_induced_subgraph_copy(5)

    def broken():
        yield 1
        raise KeyError("from the iterator")

    with pytest.raises(KeyError, match="from the iterator"):
        G._native_induced_subgraph_copy(broken())


# ---- copying into an existing graph ----


def test_absorb_keeps_the_registration_head_and_moves_counters_on():
    X = Graph()
    X.add_node("native")
    d = {"_qvx_private_node_override": {"a": 1, "b": 2}}
    X._qvx_register_gc_dict(d)
    X._qvx_set_private_node_override()
    n0, e0 = X.nodes_seq, X.edges_seq
    G = Graph([(1, 2, {"w": 3})])
    G.add_node(0)
    X._qvx_absorb_copy(other=G)
    assert (X.nodes_seq, X.edges_seq) == (n0 + 1, e0 + 1)
    assert list(X) == ["a", "b"]  # the override still answers
    assert list(X._qvx_native_node_iter()) == [1, 2, 0]
    assert X[1][2] == {"w": 3} and X[1][2] is not G[1][2]
    assert X.decision_records() == []


def test_absorb_refreshes_views_handed_out():
    X = Graph([("a", "b")])
    nodes = X._qvx_node_key_dict()
    X._qvx_absorb_copy(Graph([(1, 2)]))
    assert list(nodes) == [1, 2] and nodes is X._qvx_node_key_dict()
    assert list(X.adj) == [1, 2] and 1 in X and "a" not in X


ABSORB_ERRORS = [
    ("an int", lambda X: 5, TypeError, "argument 'other': 'int' object cannot be converted to 'Graph'"),
    ("itself", lambda X: X, RuntimeError, "Already mutably borrowed"),
]


@pytest.mark.parametrize("name,other,exc,msg", ABSORB_ERRORS, ids=[e[0] for e in ABSORB_ERRORS])
def test_absorb_refusals_leave_the_graph_unchanged(name, other, exc, msg):
    X = Graph([(1, 2, {"w": 1})])
    before = (list(X.edges(data=True)), X.nodes_seq, X.edges_seq)
    with pytest.raises(exc) as e:
        X._qvx_absorb_copy(other(X))
    assert str(e.value) == msg
    assert (list(X.edges(data=True)), X.nodes_seq, X.edges_seq) == before


# ---- deep copies ----


def test_deepcopy_shares_one_memo():
    G = Graph()
    shared = [1]
    G.add_edge(1, 2, v=shared)
    G.add_edge(2, 3, v=shared)
    G.nodes[1]["v"] = shared
    memo = {}
    D = G._native_deepcopy(memo)
    assert D[1][2]["v"] is D[2][3]["v"] is D.nodes[1]["v"] and D[1][2]["v"] is not shared
    assert id(shared) in memo
    assert D.graph is G.graph  # the caller deep-copies the graph dict itself
    T = G._native_to_undirected_deepcopy()
    assert T[1][2]["v"] is not T[2][3]["v"] and T[1][2]["v"] == [1] and T.graph is not G.graph


def test_deepcopy_keeps_rows_the_full_copies_rebuild():
    G = Graph([(2, 3), (1, 3), (1, 2)])
    assert G.neighbors(1) == [3, 2]
    assert G._native_deepcopy().neighbors(1) == [3, 2]
    for C in (G._native_copy(), G.to_undirected(), G._native_to_undirected_deepcopy(), absorbed(G)):
        assert C.neighbors(1) == [2, 3]


class Counted:
    calls = 0

    def __deepcopy__(self, memo):
        Counted.calls += 1
        return Counted()


class Text(str):
    pass


def test_deepcopy_only_where_a_value_is_not_a_plain_scalar(monkeypatch):
    seen = []
    real = copy.deepcopy

    def spy(x, memo=None):
        seen.append(x)
        return real(x, memo)

    monkeypatch.setattr(copy, "deepcopy", spy)
    G = Graph()
    G.add_edge(1, 2, a=1, b=2.5, c="s", d=True, e=None)
    G.add_edge(2, 3, t=Text("x"))
    G[1][2], G[2][3]  # live dicts
    G._native_deepcopy()
    assert seen == [{"t": Text("x")}]  # a str subclass is not a plain scalar here
    seen.clear()
    G._native_to_undirected_deepcopy()
    assert seen == []  # but it is for the full deep copy
    G.add_edge(3, 4, o=Counted())
    G._native_to_undirected_deepcopy()
    assert Counted.calls == 1 and len(seen) == 1


class BadCopy:
    def __deepcopy__(self, memo):
        raise ArithmeticError("no copy")


class NotADict:
    def __deepcopy__(self, memo):
        return self


def test_deepcopy_errors_leave_the_source_alone(monkeypatch):
    G = Graph()
    G.add_edge(1, 2, bad=BadCopy())
    for make in (lambda: G._native_deepcopy(), lambda: G._native_to_undirected_deepcopy()):
        with pytest.raises(ArithmeticError, match="no copy"):
            make()
    assert list(G.edges) == [(1, 2)] and isinstance(G[1][2]["bad"], BadCopy)
    monkeypatch.setattr(copy, "deepcopy", lambda x, memo=None: 7)
    with pytest.raises(TypeError, match="'int' object cannot be converted to 'PyDict'"):
        G._native_deepcopy()


def test_deepcopy_of_a_value_that_copies_the_graph():
    # A value holding its own graph: the deep copy of the value copies the graph through its own
    # __deepcopy__, which reads the graph while it is being copied.
    G = Graph()
    G.add_edge(1, 2)
    G[1][2]["g"] = G
    D = G._native_deepcopy()
    assert type(D[1][2]["g"]) is Graph and D[1][2]["g"] is not G
    T = G._native_to_undirected_deepcopy()
    assert list(T[1][2]["g"].edges) == [(1, 2)]


# ---- mutations from code a copy runs ----


class Grab:
    """A value whose deep copy tries to change the graph being copied."""

    graph = None
    outcome = None

    def __deepcopy__(self, memo):
        try:
            Grab.graph.add_node("intruder")
            Grab.outcome = "added"
        except RuntimeError as e:
            Grab.outcome = str(e)
        return Grab()


def test_copies_hold_the_source_while_user_code_runs():
    G = Graph()
    G.add_edge(1, 2, g=Grab())
    Grab.graph = G
    for make in (G._native_deepcopy, G._native_to_undirected_deepcopy):
        Grab.outcome = None
        make()
        assert Grab.outcome == "Already borrowed"
    assert "intruder" not in G


# ---- stale stores ----

WATCHED = """
    from hooks import load_hooks
    hooks = load_hooks()
    def source():
        G = q.Graph()
        G.add_edge(1, 2, w=1)
        G.add_edge(2, 3, w=1)
        G[1][2]
        G._qvx_sync_attrs_to_inner()
        G[1][2]["w"] = 5   # noted by the watch, not yet in the store
        return G
    for name, make in [
        ("copy", lambda G: G.copy()),
        ("_native_copy", lambda G: G._native_copy()),
        ("_native_deepcopy", lambda G: G._native_deepcopy()),
        ("_native_to_undirected_deepcopy", lambda G: G._native_to_undirected_deepcopy()),
        ("_native_induced_subgraph_copy", lambda G: G._native_induced_subgraph_copy([1, 2, 3])),
        ("_native_relabel_copy", lambda G: G._native_relabel_copy({3: 4})),
        ("_qvx_absorb_copy", lambda G: (lambda X: (X._qvx_absorb_copy(G), X)[1])(q.Graph())),
    ]:
        H = make(source())
        fast = H._weighted_size_fast("w")  # the written 5, or a refusal; never the stale 1
        state = H._qvx_edge_dirty_state()
        assert state in ("clean", "whole"), state
        if state == "whole":
            hooks["invoke_sync"](H, True)
        print(name, hooks["stored_edge_attrs"](H, 1, 2)["w"], H.size(weight="w"), type(H[1][2]).__name__, fast)
"""


def test_copies_never_start_clean_over_unpushed_writes(hooks):
    out = run_with_watched_dicts(WATCHED)
    assert [line.split()[0] for line in out] == [
        "copy",
        "_native_copy",
        "_native_deepcopy",
        "_native_to_undirected_deepcopy",
        "_native_induced_subgraph_copy",
        "_native_relabel_copy",
        "_qvx_absorb_copy",
    ]
    assert all(line.split()[1:4] == ["5", "6.0", "EdgeDict"] for line in out), out
    assert all(line.split()[4] in ("6.0", "None") for line in out), out


# ---- hostile objects ----


class Touchy:
    """Hashes like 1 and raises when compared, so a dict lookup of 1 meets it."""

    def __hash__(self):
        return hash(1)

    def __eq__(self, other):
        raise LookupError("no comparing")


class BadHash:
    def __hash__(self):
        raise LookupError("no hashing")


def test_relabel_with_hostile_mapping_objects():
    G = path(1, 2, 3)
    G.nodes[1]["a"] = 1
    before = (list(G.edges(data=True)), list(G.nodes(data=True)), G.nodes_seq, G.edges_seq)
    with pytest.raises(LookupError, match="no comparing"):
        G._native_relabel_copy({Touchy(): "x"})
    # A value that cannot be hashed is left to the caller's own path.
    assert G._native_relabel_copy({2: BadHash()}) is None
    assert (list(G.edges(data=True)), list(G.nodes(data=True)), G.nodes_seq, G.edges_seq) == before
    R = G._native_relabel_copy({2: (2, "two")})
    assert list(R.edges) == [(1, (2, "two")), ((2, "two"), 3)]


def test_self_referential_values_in_copies():
    G = Graph()
    G.add_edge(1, 2)
    loop = []
    loop.append(loop)
    G[1][2]["loop"] = loop
    G.nodes[1]["me"] = G.nodes[1]
    D = G._native_deepcopy()
    assert D[1][2]["loop"][0] is D[1][2]["loop"] and D[1][2]["loop"] is not loop
    # The node dict that holds itself: its deep copy holds the copy, the store refuses to convert it.
    with pytest.raises(ValueError, match="attribute value contains itself"):
        G._native_to_undirected_deepcopy()
    with pytest.raises(ValueError, match="attribute value contains itself"):
        G._native_relabel_copy({})
    assert list(G.edges) == [(1, 2)] and G.nodes[1]["me"] is G.nodes[1]


SUBCLASS_COPIES = [
    ("_native_copy", lambda S: S._native_copy()),
    ("to_undirected", lambda S: S.to_undirected()),
    ("_native_deepcopy", lambda S: S._native_deepcopy()),
    ("_native_to_undirected_deepcopy", lambda S: S._native_to_undirected_deepcopy()),
    ("_native_induced_subgraph_copy", lambda S: S._native_induced_subgraph_copy([2, 1])),
    ("_native_relabel_copy", lambda S: S._native_relabel_copy({1: "one"})),
]


@pytest.mark.parametrize("name,make", SUBCLASS_COPIES, ids=[c[0] for c in SUBCLASS_COPIES])
def test_copies_of_a_subclass_are_graphs(name, make):
    S = Sub([(1, 2, {"w": 1})])
    S.extra = "instance attribute"
    S.add_node(3)
    C = make(S)
    assert type(C) is Graph and (C.nodes_seq, C.edges_seq) == (0, 0)
    assert not hasattr(C, "extra") and C.has_edge(2, 1) != (name == "_native_relabel_copy")


def test_induced_copy_refusal_leaves_the_source():
    G = Graph([(1, 2, {"w": 1})])
    G[1][2]["w"] = 2
    before = (list(G.edges(data=True)), G.nodes_seq, G.edges_seq, len(G.decision_records()))
    with pytest.raises(ValueError):
        G._native_induced_subgraph_copy([2, "absent"])
    assert (list(G.edges(data=True)), G.nodes_seq, G.edges_seq, len(G.decision_records())) == before
