"""Directed copies of a Graph (`to_directed`, `_native_to_directed_deepcopy`): every edge as its two
arcs, against the dict-of-dicts model over random graphs, and the cases that show the faults a copy
can make (lost pending writes, lost display objects, dicts or values shared the wrong way, hostile
values)."""

import copy

import pytest
import rodozezu.exception as rx

from quorvex import _qvx
from test_graph_mirror_paths import IDS, SCENARIOS, Model, check, run_scenario, sig, typed
from watched_dicts import PENDING_EDGE_WRITE, run_with_watched_dicts

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph

SCALARS = (int, float, str, bool)


def to_directed(G):
    return G.to_directed()


def deep_directed(G):
    return G._native_to_directed_deepcopy()


# (name, make, arc order, whether attribute values are the source's objects)
MAKERS = [
    ("to_directed", to_directed, "edges", True),
    ("_native_to_directed_deepcopy", deep_directed, "rows", False),
]
MAKER_IDS = [m[0] for m in MAKERS]


def model_arcs(M, order):
    """The arcs a directed copy of M adds, in order, as (tail key, head key). "edges": each edge of
    the canonical walk as (u, v) then (v, u); "rows": every row entry in node order. A self-loop
    is one arc either way."""
    if order == "rows":
        return [(ku, kv) for ku in M.nodes for kv in M.adj[ku]]
    arcs, seen = [], set()
    for ku in M.nodes:
        for kv in M.adj[ku]:
            if kv not in seen:
                arcs.append((ku, kv))
                if kv != ku:
                    arcs.append((kv, ku))
        seen.add(ku)
    return arcs


def effective(live, stored):
    return live if live is not None else stored


def assert_in_step(live, stored):
    """A live dict and the stored map it stands for agree on every plain scalar and on the names."""
    if live is None:
        return
    assert sorted(live) == sorted(stored)
    for name, value in live.items():
        if type(value) in SCALARS:
            assert stored[name] == value and type(stored[name]) is type(value)


def check_directed(D, M, order, hooks):
    """D's nodes and both row sides against M: every row lists its arcs in insertion order, each
    cell showing what the source's row showed and holding the edge's attributes. Returns the live
    dict of each arc (None where it has none) by (tail key, head key)."""
    c = hooks.digraph_contents(D)
    keys = list(M.nodes)
    assert [typed(x) for x, _, _ in c["nodes"]] == [typed(M.display(k)) for k in keys]
    for (x, live, stored), k in zip(c["nodes"], keys):
        if type(x) is not int:
            assert x is M.display(k)
        assert sig(effective(live, stored)) == sig(M.nodes[k][1])
        assert_in_step(live, stored)
    succ = {k: [] for k in keys}
    pred = {k: [] for k in keys}
    for a, b in model_arcs(M, order):
        succ[a].append((b, M.adj[a][b]))
        pred[b].append((a, M.adj[b][a]))
    live_by_arc = {}
    for side, expect in (("succ", succ), ("pred", pred)):
        got = [[(typed(shown), sig(effective(live, stored))) for shown, live, stored in row] for row in c[side]]
        want = [[(typed(cell), sig(M.edata[Model.ekey(k, m)])) for m, cell in expect[k]] for k in keys]
        assert got == want, side
        for k, row in zip(keys, c[side]):
            for (m, cell), (shown, live, stored) in zip(expect[k], row):
                if type(cell) is not int:
                    assert shown is cell
                assert_in_step(live, stored)
                if side == "succ":
                    live_by_arc[(k, m)] = live
                else:
                    assert live is live_by_arc[(m, k)]
    assert D.number_of_edges() == len(model_arcs(M, order))
    return live_by_arc


def check_arc_dicts(live_by_arc, M, shares_values):
    """Each arc has a dict of its own, never the source's; to_directed's hold the source's values,
    the deep copy's values of their own."""
    for (a, b), d in live_by_arc.items():
        if d is None:
            continue
        assert d is not M.live.get(Model.ekey(a, b))
        if a == b:
            continue
        twin = live_by_arc[(b, a)]
        assert twin is not None and twin is not d
        for name, value in M.edata[Model.ekey(a, b)].items():
            if isinstance(value, list):
                assert (d[name] is value) == shares_values and d[name] == value
                if not shares_values:
                    assert twin[name] is not d[name]


def check_ledger(D, G, before, arcs):
    recs = D.decision_records()
    n = len(G)
    if before is None:  # the deep copy: a fresh ledger with the two batch records
        want = [("extend_nodes_unrecorded", "batch_node_count", n)] * (n > 0)
        want += [("extend_edges_unrecorded", "batch_edge_count", arcs)] * (arcs > 0)
        got = [(r["operation"], r["evidence"][0]["signal"], int(r["evidence"][0]["observed_value"])) for r in recs]
        assert got == want
        return
    assert recs[: len(before)] == before
    assert [r["operation"] for r in recs[len(before):]] == ["add_node"] * n + ["add_edge"] * arcs


@pytest.mark.parametrize("name,make,order,shares_values", MAKERS, ids=MAKER_IDS)
@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_directed_copies_follow_the_model(seed, kind, n, first, steps, name, make, order, shares_values, hooks):
    run = run_scenario(seed, kind, n, first, steps)
    G, M = run.G, run.M
    seqs = (G.nodes_seq, G.edges_seq)
    ledger = G.decision_records() if order == "edges" else None
    D = make(G)
    assert type(D) is DiGraph
    assert (D.nodes_seq, D.edges_seq) == (0, 0) and (G.nodes_seq, G.edges_seq) == seqs
    assert D._qvx_edge_dirty_state() == "clean"
    live_by_arc = check_directed(D, M, order, hooks)
    check_arc_dicts(live_by_arc, M, shares_values)
    check_ledger(D, G, ledger, len(model_arcs(M, order)))
    # The copy's dicts are its own: writes stay on their side.
    for d in (x for x in live_by_arc.values() if x is not None):
        d["only_in_copy"] = 1
    for _, node_dict, _ in hooks.digraph_contents(D)["nodes"]:
        if node_dict is not None:
            node_dict["only_in_copy"] = 1
    check(G, M, row_views=run.row_views)


# ---- orders, loops and sharing on small graphs ----


@pytest.fixture
def tri():
    G = Graph(name="tri")
    G.add_edge(2, 3, w=1)
    G.add_edge(1, 3, w=2)
    G.add_edge(1, 2)
    G.add_edge(3, 3, loop=True)
    return G


def rows(D, hooks, side):
    return [[shown for shown, _, _ in row] for row in hooks.digraph_contents(D)[side]]


ROW_CASES = [
    # Rows of 2, 3, 1 (node order). to_directed takes the edges in the canonical walk: (2,3) (3,2) (2,1)
    # (1,2) (3,1) (1,3) (3,3); the deep copy takes every row entry in node order.
    ("to_directed", to_directed, [[3, 1], [2, 1, 3], [2, 3]], [[3, 1], [2, 1, 3], [2, 3]]),
    ("deepcopy", deep_directed, [[3, 1], [2, 1, 3], [3, 2]], [[3, 1], [2, 3, 1], [2, 3]]),
]


@pytest.mark.parametrize("name,make,succ,pred", ROW_CASES, ids=[c[0] for c in ROW_CASES])
def test_arc_orders_and_self_loops(tri, hooks, name, make, succ, pred):
    assert list(tri) == [2, 3, 1] and tri.neighbors(3) == [2, 1, 3]
    D = make(tri)
    assert list(D) == [2, 3, 1]
    assert D.number_of_edges() == 2 * 3 + 1  # the self-loop once
    assert rows(D, hooks, "succ") == succ
    assert rows(D, hooks, "pred") == pred


@pytest.mark.parametrize("make", [to_directed, deep_directed], ids=MAKER_IDS)
def test_graph_dict_and_the_empty_cases(make, hooks):
    shared = [1]
    G = Graph(name="g", v=shared)
    D = make(G)
    assert len(D) == 0 and D.number_of_edges() == 0
    assert D.graph == G.graph and D.graph is not G.graph
    assert (D.graph["v"] is shared) == (make is to_directed)
    G.add_nodes_from([1, 2])
    D = make(G)
    assert list(D) == [1, 2] and D.number_of_edges() == 0
    assert [c for c in hooks.digraph_contents(D)["succ"]] == [[], []]


VALUE = [1]


def handed_out_source():
    G = Graph()
    G.add_edge(1, 2, v=VALUE, w=1)
    G[1][2]
    return G


# Whether the source had a live dict for the edge (a read hands one out) changes nothing about the
# copy's arcs.
ARC_SOURCES = [
    ("stored only", lambda: Graph([(1, 2, {"w": 1})])),
    ("live dict", handed_out_source),
]


@pytest.mark.parametrize("name,source", ARC_SOURCES, ids=[s[0] for s in ARC_SOURCES])
def test_arcs_hold_dicts_of_their_own(hooks, name, source):
    G = source()
    D = G.to_directed()
    a, b = D.get_edge_data(1, 2), D.get_edge_data(2, 1)
    assert a is not b and a == b == G.get_edge_data(1, 2) and a is not G.get_edge_data(1, 2)
    a["w"] = 5
    D._qvx_sync_edge_attrs_to_inner()
    c = hooks.digraph_contents(D)
    assert c["succ"][0][0][2]["w"] == 5 and c["succ"][1][0][2]["w"] == 1 and D.get_edge_data(2, 1)["w"] == 1
    E = G._native_to_directed_deepcopy()
    e12, e21 = E.get_edge_data(1, 2), E.get_edge_data(2, 1)
    assert e12 is not e21 and e12 == e21 == G.get_edge_data(1, 2)
    if "v" in a:  # shallow copies share the source's values, deep ones copy them per arc
        assert a["v"] is VALUE and b["v"] is VALUE
        assert e12["v"] is not VALUE and e21["v"] is not VALUE and e12["v"] is not e21["v"]


# ---- what the source holds that its store may not ----


def test_pending_writes_reach_the_copy(hooks):
    G = Graph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3, w=1)
    G._qvx_sync_edge_attrs_to_inner()
    G[1][2]["w"] = 5  # not yet in the store
    G.nodes[3]["c"] = "new"
    for make in (to_directed, deep_directed):
        D = make(G)
        c = hooks.digraph_contents(D)
        assert [s for _, _, s in c["succ"][0]] == [{"w": 5}]
        assert [s for _, _, s in c["succ"][1]] == [{"w": 5}, {"w": 1}]
        assert c["nodes"][2][2] == {"c": "new"}


def test_pending_writes_reach_the_copy_while_the_source_is_read(hooks):
    # Written while the source is held by its own deep copy, which cannot sync it: the nested copy
    # takes the arcs' maps from the dicts.
    G = Graph()
    G.add_edge(1, 2, w=1)
    d = G[1][2]
    G._qvx_sync_edge_attrs_to_inner()
    got = []

    class Peek:
        def __deepcopy__(self, memo):
            d["w"] = 7
            D = G.to_directed()
            got.append((hooks.digraph_contents(D), D._qvx_edge_dirty_state()))
            return Peek()

    G.add_edge(2, 3, p=Peek())
    G._native_to_directed_deepcopy()
    assert len(got) == 2  # once per arc of the edge (2, 3)
    for c, state in got:
        assert [s for _, _, s in c["succ"][0]] == [{"w": 7}] and [s for _, _, s in c["succ"][1]][0] == {"w": 7}
        assert state == "clean"


def test_stored_only_attributes_come_along(hooks):
    # The batch constructor keeps attributes in the store without live dicts.
    G = Graph([(0, 1, {"w": 3})])
    G.add_nodes_from([(0, {"c": "red"})])
    for make in (to_directed, deep_directed):
        c = hooks.digraph_contents(make(G))
        assert c["nodes"][0][2] == {"c": "red"}
        assert [s for _, _, s in c["succ"][0]] == [{"w": 3}] and [s for _, _, s in c["succ"][1]] == [{"w": 3}]
    # The deep copy gives such a node a dict made from the stored map.
    c = hooks.digraph_contents(deep_directed(G))
    assert c["nodes"][0][1] == {"c": "red"}


WATCHED = """
    D = G.to_directed()
    print(G._qvx_edge_dirty_state(), D._qvx_edge_dirty_state())
    from hooks import load_hooks
    contents = load_hooks()["digraph_contents"]
    c = contents(D)
    (_, d12, s12), = c["succ"][0]
    (_, d21, s21), = c["succ"][1]
    print(type(d12).__name__, d12 is d21, s12, s21)
    d12["w"] = 9                      # a write through the dict of one arc
    print(D._qvx_edge_dirty_state())
    D._qvx_sync_edge_attrs_to_inner()
    c = contents(D)
    print(c["succ"][0][0][2], c["succ"][1][0][2], G.get_edge_data(1, 2))
    E = G._native_to_directed_deepcopy()
    c = contents(E)
    print(type(c["succ"][0][0][1]).__name__, c["succ"][0][0][1] is c["succ"][1][0][1], E._qvx_edge_dirty_state())
"""


def test_watched_dicts_of_the_copy_report_to_the_copy(hooks):
    # The source was synced first; a write through one arc's dict reaches that arc's stored map.
    assert run_with_watched_dicts(PENDING_EDGE_WRITE, WATCHED) == [
        "clean clean",
        "EdgeDict False {'w': 5} {'w': 5}",
        "partly",
        "{'w': 9} {'w': 5} {'w': 5}",
        "EdgeDict False clean",
    ]


# ---- display objects ----


def test_row_display_overrides_show_on_both_row_sides(hooks):
    G = Graph()
    G.add_node(1)
    G.add_edge(1.0, 2)
    assert [type(x) for x in G.neighbors(2)] == [float]
    for make in (to_directed, deep_directed):
        D = make(G)
        assert [type(x) for x in D] == [int, int]
        for side, query in (("succ", D.successors), ("pred", D.predecessors)):
            r = rows(D, hooks, side)
            assert [[typed(x) for x in row] for row in r] == [[typed(2)], [typed(1.0)]]
            assert [[typed(x) for x in query(n)] for n in D] == [[typed(2)], [typed(1.0)]]


def test_lazy_integer_nodes_and_named_objects_keep_their_objects(hooks):
    G = Graph()
    G.add_nodes_from(range(4))
    G.add_edges_from([(0, 1), (2, 3)])
    name = "".join(["n", "ode"])
    t = (1, "x")
    G.add_edge(name, t)
    for make in (to_directed, deep_directed):
        nodes = [x for x, _, _ in hooks.digraph_contents(make(G))["nodes"]]
        assert [typed(x) for x in nodes] == [typed(x) for x in [0, 1, 2, 3, name, t]]
        assert nodes[4] is name and nodes[5] is t


# ---- refusals and hostile values ----


def test_copies_refuse_while_the_source_is_mutated():
    G = Graph([(1, 2)])
    seen = []

    class Reentrant:
        def __repr__(self):
            for make in (to_directed, deep_directed):
                try:
                    make(G)
                except RuntimeError as e:
                    seen.append(str(e))
            return "R"

    with pytest.raises(rx.RodozezUError):
        G.remove_node(Reentrant())
    assert seen[:2] == ["Already mutably borrowed"] * 2
    assert list(G.edges) == [(1, 2)]


def test_refused_arc_raises_the_graph_error():
    # The batch constructor stores a name the single adders refuse; the copy that adds its arcs
    # one by one meets the refusal, the batch-built deep copy does not ask.
    G = Graph([(1, 2, {"__qvx_incompatible": 1}), (2, 3)])
    before = (G.nodes_seq, G.edges_seq, len(G.decision_records()))
    with pytest.raises(rx.RodozezUError) as e:
        G.to_directed()
    assert str(e.value) == "operation `add_edge` failed closed: incompatible edge metadata"
    assert (G.nodes_seq, G.edges_seq, len(G.decision_records())) == before
    assert G._native_to_directed_deepcopy().number_of_edges() == 4


class BadCopy:
    def __deepcopy__(self, memo):
        raise ArithmeticError("no copy")


class Mutating:
    graph = None

    def __deepcopy__(self, memo):
        Mutating.graph.add_edge("x", "y")
        return Mutating()


class Reading:
    graph = None

    def __deepcopy__(self, memo):
        g = Reading.graph
        Reading.seen = (len(g), g.number_of_edges(), g.has_node(3), list(g))  # readers may run
        return Reading()


HOSTILE = [
    ("raising deep copy", BadCopy, ArithmeticError, "no copy"),
    ("mutating the source", Mutating, RuntimeError, "Already borrowed"),
]


@pytest.mark.parametrize("name,cls,exc,msg", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_deep_copy_errors_leave_the_source_alone(name, cls, exc, msg):
    G = Graph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3, bad=cls())
    cls.graph = G
    before = (list(G.edges(data=True)), G.nodes_seq, G.edges_seq, len(G.decision_records()))
    with pytest.raises(exc, match=msg):
        G._native_to_directed_deepcopy()
    assert (list(G.edges(data=True)), G.nodes_seq, G.edges_seq, len(G.decision_records())) == before
    assert G.to_directed().number_of_edges() == 4  # the shallow copy never deep-copies


def test_deep_copy_that_reads_the_source_stays_consistent(hooks):
    G = Graph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3, r=Reading())
    G.add_node(3, c=1)
    Reading.graph = G
    D = G._native_to_directed_deepcopy()
    c = hooks.digraph_contents(D)
    for row in c["succ"]:
        for _, live, stored in row:
            assert_in_step(live, stored)
    assert [s for _, _, s in c["succ"][0]] == [{"w": 1}]
    assert D._qvx_edge_dirty_state() == "clean"
    assert Reading.seen == (3, 2, True, [1, 2, 3])


def test_a_deep_copy_that_is_no_dict_is_refused(monkeypatch):
    G = Graph()
    G.add_edge(1, 2, v=[1])
    G[1][2]
    monkeypatch.setattr(copy, "deepcopy", lambda x, memo=None: 7)
    with pytest.raises(TypeError, match="'int' object cannot be converted to 'PyDict'"):
        G._native_to_directed_deepcopy()


def test_values_that_hold_the_graph(hooks):
    G = Graph()
    G.add_edge(1, 2)
    G[1][2]["g"] = G
    G.graph["me"] = G
    D = G.to_directed()
    assert D.graph["me"] is G and hooks.digraph_contents(D)["succ"][0][0][1]["g"] is G
    E = G._native_to_directed_deepcopy()
    held = hooks.digraph_contents(E)["succ"][0][0][1]["g"]
    assert type(held) is Graph and held is not G and type(E.graph["me"]) is Graph


def test_self_containing_value_is_refused_and_changes_nothing():
    G = Graph()
    G.add_edge(1, 2)
    loop = {}
    loop["self"] = loop
    G[1][2]["v"] = loop
    for make in (to_directed, deep_directed):
        with pytest.raises(ValueError, match="contains itself"):
            make(G)
    assert G[1][2]["v"] is loop and G.number_of_edges() == 1


def test_subclass_source_gives_a_plain_digraph():
    class Sub(Graph):
        pass

    S = Sub()
    S.add_edge(1, 2)
    for make in (to_directed, deep_directed):
        assert type(make(S)) is DiGraph


def test_node_objects_are_never_hashed(hooks):
    from test_result_items import Toggle

    G = Graph()
    t = Toggle()
    G.add_edge(t, 1, w=1)
    G.add_node(t, c=2)
    Toggle.broken = True
    try:
        for make in (to_directed, deep_directed):
            c = hooks.digraph_contents(make(G))
            assert c["nodes"][0][0] is t and c["succ"][1][0][0] is t and c["pred"][1][0][0] is t
            assert effective(*c["nodes"][0][1:]) == {"c": 2}
    finally:
        Toggle.broken = False


def test_no_references_are_kept_or_lost():
    import gc
    import sys

    value, node = ["kept"], ("n", 1)
    G = Graph(tag=value)
    G.add_edge(node, 2, v=value)
    G.add_node(2, v=value)
    G[node][2]
    for make in (to_directed, deep_directed):
        make(G)
        gc.collect()
        before = (sys.getrefcount(value), sys.getrefcount(node))
        for _ in range(50):
            make(G)
        gc.collect()
        assert (sys.getrefcount(value), sys.getrefcount(node)) == before


def test_the_copy_answers_through_its_own_queries(tri, hooks):
    D = tri.to_directed()
    assert [list(D.successors(n)) for n in D] == [[3, 1], [2, 1, 3], [2, 3]]
    assert [list(D.predecessors(n)) for n in D] == [[3, 1], [2, 1, 3], [2, 3]]
    assert D.has_edge(1, 2) and D.has_edge(2, 1) and D.has_edge(3, 3) and not D.has_edge(1, 1)
    d = D.get_edge_data(2, 3)
    assert d == {"w": 1} and d is not D.get_edge_data(3, 2)
    d["w"] = 10
    D._qvx_sync_edge_attrs_to_inner()
    c = hooks.digraph_contents(D)
    assert c["succ"][0][0][2] == {"w": 10} and c["succ"][1][0][2] == {"w": 1}
    assert tri.get_edge_data(2, 3) == {"w": 1}
    E = tri._native_to_directed_deepcopy()
    assert E.get_edge_data(2, 3) is not E.get_edge_data(3, 2)
    assert [list(E.successors(n)) for n in E] == [[3, 1], [2, 1, 3], [3, 2]]
