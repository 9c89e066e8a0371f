"""Strongly connected components, Kosaraju components, attracting components, condensation and
semiconnectedness: orders, display objects, refusals, witnesses, and agreement with mutual
reachability computed here over the graph's own successor rows."""

import random

import pytest
from rodozezu.exception import RodozezUNotImplemented, RodozezUPointlessConcept

from quorvex import _qvx

from node_helpers import typed

cgse = _qvx.cgse
DIRECTED = ["DiGraph", "MultiDiGraph"]
UNDIRECTED = ["Graph", "MultiGraph"]


def build(cls_name, edges, nodes=()):
    g = getattr(_qvx, cls_name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def reach(G):
    out = {}
    for s in G:
        seen, stack = {s}, [s]
        while stack:
            u = stack.pop()
            for v in G.successors(u):
                if v not in seen:
                    seen.add(v)
                    stack.append(v)
        out[s] = seen
    return out


def reference_components(G):
    r = reach(G)
    comps, done = [], set()
    for s in G:
        if s in done:
            continue
        c = {t for t in G if t in r[s] and s in r[t]}
        done |= c
        comps.append(c)
    return comps


def as_frozen(comps):
    return sorted(map(frozenset, comps), key=lambda c: sorted(map(repr, c)))


ONE_FUNCTION_REFUSALS = [
    ("strongly_connected_components",
     "strongly_connected_components is not defined for undirected graphs. Use connected_components instead."),
    ("is_strongly_connected", "is_strongly_connected is not defined for undirected graphs. Use is_connected instead."),
    ("kosaraju_strongly_connected_components",
     "kosaraju_strongly_connected_components is not defined for undirected graphs."),
    ("number_strongly_connected_components", "number_strongly_connected_components is not defined for undirected graphs."),
    ("attracting_components", "attracting_components is not defined for undirected graphs."),
    ("number_attracting_components", "number_attracting_components is not defined for undirected graphs."),
    ("condensation", "condensation is not defined for undirected graphs."),
    ("condensation_rdz_ordered", "condensation is not defined for undirected graphs."),
    ("is_semiconnected", "is_semiconnected is not defined for undirected graphs."),
]


@pytest.mark.parametrize("cls", UNDIRECTED)
@pytest.mark.parametrize("name,message", ONE_FUNCTION_REFUSALS)
def test_undirected_classes_are_refused(cls, name, message):
    G = build(cls, [(1, 2)])
    with pytest.raises(RodozezUNotImplemented) as e:
        getattr(_qvx, name)(G)
    assert str(e.value) == message
    with pytest.raises(RodozezUNotImplemented) as e:
        getattr(_qvx, name)(g=G)
    assert str(e.value) == message


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_attracting_component_test_refuses_before_reading_the_component(cls):
    def never():
        raise AssertionError("component was read")
        yield

    with pytest.raises(RodozezUNotImplemented, match="^is_attracting_component is not defined for undirected graphs.$"):
        _qvx.is_attracting_component(build(cls, [(1, 2)]), never())


@pytest.mark.parametrize("name", [n for n, _ in ONE_FUNCTION_REFUSALS])
def test_non_graphs_raise_type_error(name):
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        getattr(_qvx, name)([1, 2])


@pytest.mark.parametrize("cls", DIRECTED)
def test_cycle_with_a_tail(cls):
    G = build(cls, [("a", "b"), ("b", "a"), ("b", "c")], "abc")
    assert _qvx.strongly_connected_components(G) == [{"c"}, {"a", "b"}]
    assert _qvx.kosaraju_strongly_connected_components(G) == [["c"], ["a", "b"]]
    assert _qvx.number_strongly_connected_components(G) == 2
    assert _qvx.is_strongly_connected(G) is False
    H, mapping = _qvx.condensation(G)
    assert mapping == {"a": 0, "b": 0, "c": 1}
    assert list(H) == [0, 1] and list(H.edges) == [(0, 1)]
    R = _qvx.condensation_rdz_ordered(G)
    assert list(R.edges) == [(1, 0)]
    assert list(R.graph["mapping"].items()) == [("c", 0), ("a", 1), ("b", 1)]
    assert dict(R.nodes(data=True)) == {0: {"members": {"c"}}, 1: {"members": {"a", "b"}}}
    assert _qvx.attracting_components(G) == [["c"]]
    assert _qvx.is_semiconnected(G) is True


@pytest.mark.parametrize("cls", DIRECTED)
def test_key_order_is_textual(cls):
    G = build(cls, [], [2, 10])
    H, mapping = _qvx.condensation(G)
    assert mapping == {10: 0, 2: 1}
    assert list(mapping) == [10, 2]
    R = _qvx.condensation_rdz_ordered(G)
    assert R.graph["mapping"] == {2: 0, 10: 1}
    assert R.nodes[0] == {"members": {2}}
    assert _qvx.strongly_connected_components(G) == [{2}, {10}]
    G = build(cls, [(10, 1), (1, 10), (2, 1)], [1, 2, 10])
    assert _qvx.attracting_components(G) == [[1, 10]]
    assert _qvx.number_attracting_components(G) == 1
    G = build(cls, [(5, 6), (6, 5), (10, 11), (11, 10)])
    assert _qvx.attracting_components(G) == [[10, 11], [5, 6]]
    assert _qvx.number_attracting_components(G) == 2


@pytest.mark.parametrize("cls", DIRECTED)
def test_strongly_connected_graph_keeps_node_order(cls):
    G = build(cls, [("a", "b"), ("b", "c"), ("c", "a")], "cab")
    comps = _qvx.strongly_connected_components(G)
    expected = set()
    for x in "cab":
        expected.add(x)
    assert comps == [{"a", "b", "c"}] and list(comps[0]) == list(expected)
    assert _qvx.is_strongly_connected(G) is True
    R = _qvx.condensation_rdz_ordered(G)
    assert list(R) == [0] and list(R.edges) == []
    assert list(R.graph["mapping"]) == ["c", "a", "b"]


@pytest.mark.parametrize("cls", DIRECTED)
def test_empty_and_single_node(cls):
    E = build(cls, [])
    with pytest.raises(RodozezUPointlessConcept, match="^Connectivity is undefined for the null graph.$"):
        _qvx.is_strongly_connected(E)
    assert _qvx.strongly_connected_components(E) == []
    assert _qvx.kosaraju_strongly_connected_components(E) == []
    assert _qvx.number_strongly_connected_components(E) == 0
    assert _qvx.attracting_components(E) == [] and _qvx.number_attracting_components(E) == 0
    assert _qvx.is_semiconnected(E) is True
    H, mapping = _qvx.condensation(E)
    assert type(H) is _qvx.DiGraph and len(H) == 0 and mapping == {}
    R = _qvx.condensation_rdz_ordered(E)
    assert len(R) == 0 and R.graph == {"mapping": {}}
    one = build(cls, [("x", "x")])
    assert _qvx.is_strongly_connected(one) is True
    assert _qvx.kosaraju_strongly_connected_components(one) == [["x"]]
    assert _qvx.is_semiconnected(one) is True
    assert list(_qvx.condensation(one)[0].edges) == []


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize("edges,nodes,expected", [
    ([("a", "b"), ("b", "c")], "abc", True),
    ([("b", "a"), ("b", "c")], "abc", False),
    ([], "ab", False),
    ([("a", "b"), ("b", "a"), ("b", "c"), ("c", "d")], "abcd", True),
    ([("a", "b"), ("b", "a"), ("b", "c"), ("c", "d")], "abcde", False),
    ([("a", "b"), ("a", "b")], "ab", True),
])
def test_semiconnected(cls, edges, nodes, expected):
    assert _qvx.is_semiconnected(build(cls, edges, nodes)) is expected


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize("component,expected", [
    ([], False), (["c"], True), (["c", "c"], True), (["b", "c"], False), (["c", "zz"], False), (["zz"], False),
    (("c",), True),
])
def test_is_attracting_component(cls, component, expected):
    G = build(cls, [("a", "b"), ("b", "c"), ("b", "c")], "abc")
    assert _qvx.is_attracting_component(G, component) is expected
    assert _qvx.is_attracting_component(g=G, component=(x for x in component)) is expected


@pytest.mark.parametrize("cls", DIRECTED)
def test_is_attracting_component_argument_errors(cls):
    G = build(cls, [("a", "b")])
    with pytest.raises(TypeError):
        _qvx.is_attracting_component(G, 5)
    with pytest.raises(TypeError):
        _qvx.is_attracting_component(G, ["b", []])


@pytest.mark.parametrize("cls", DIRECTED)
def test_results_hold_the_users_node_objects(cls):
    a, b, c = typed(1), typed(True), typed("1")
    G = build(cls, [(a, b), (b, a), (b, c)])
    comps = _qvx.strongly_connected_components(G)
    assert comps == [{c}, {a, b}]
    assert next(iter(comps[0])) is c
    assert all(x is y for x, y in zip(_qvx.kosaraju_strongly_connected_components(G)[1], [a, b]))
    _, mapping = _qvx.condensation(G)
    assert set(map(id, mapping)) == {id(a), id(b), id(c)}
    assert _qvx.attracting_components(G)[0][0] is c


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize("tuple_state", ["none", "current", "stale"])
def test_component_sets_show_the_nodes_whatever_the_node_tuple(cls, tuple_state):
    # The sets come from the graph's node tuple only while it is current, else from the keys.
    a, b, c, d = typed(1), typed(True), typed("1"), (1, 2)
    G = build(cls, [(a, b), (b, a), (b, c), (7, "x"), ("x", 7), ("x", d)], [300, "s"])
    if tuple_state != "none":
        G._native_node_keys()
    if tuple_state == "stale":
        G.add_edge(d, 7)  # d joins the cycle of 7 and "x"; the tuple made above no longer holds
        G.add_edge(10**20, a)  # a new node after the last one
        G.remove_node(300)
    expected = reference_components(G)
    comps = _qvx.strongly_connected_components(G)
    assert as_frozen(comps) == as_frozen(expected)
    given = {id(x) for x in (a, b, c, d)}
    shown = {id(x) for s in comps for x in s}
    assert given <= shown and len(shown) == len(G)
    assert _qvx.strongly_connected_components(G) == comps


def random_graph(cls, rng, n, m, removals):
    G = getattr(_qvx, cls)()
    G.add_nodes_from(rng.randrange(40) for _ in range(n))
    added = []
    for _ in range(m):
        added.append((rng.randrange(40), rng.randrange(40)))
        G.add_edge(*added[-1])
        if cls == "MultiDiGraph" and rng.random() < 0.3:
            G.add_edge(*rng.choice(added))  # a parallel edge
    for _ in range(removals):
        x = rng.randrange(40)
        if x in G:
            G.remove_node(x)
    return G


@pytest.mark.parametrize("cls", DIRECTED)
def test_agree_with_mutual_reachability(cls):
    rng = random.Random(5)
    for round_ in range(80):
        G = random_graph(cls, rng, 1 + round_ % 25, round_ % 50, round_ % 3 if cls == "DiGraph" else 0)
        ref = reference_components(G)
        key = lambda x: str(x)  # integer nodes: their canonical keys are their decimal texts
        assert as_frozen(_qvx.strongly_connected_components(G)) == as_frozen(ref)
        assert as_frozen(_qvx.kosaraju_strongly_connected_components(G)) == as_frozen(ref)
        assert _qvx.number_strongly_connected_components(G) == len(ref)
        if len(G):
            assert _qvx.is_strongly_connected(G) is (len(ref) == 1)
        sorted_ref = sorted((sorted(c, key=key) for c in ref), key=lambda c: key(c[0]))
        attracting = [c for c in sorted_ref if all(v in c for u in c for v in G.successors(u))]
        assert _qvx.attracting_components(G) == attracting
        assert _qvx.number_attracting_components(G) == len(attracting)
        for c in sorted_ref:
            assert _qvx.is_attracting_component(G, c) is (c in attracting)
        r = reach(G)
        assert _qvx.is_semiconnected(G) is all(v in r[u] or u in r[v] for u in G for v in G)
        H, mapping = _qvx.condensation(G)
        assert mapping == {x: i for i, c in enumerate(sorted_ref) for x in c}
        expected_edges = []
        for u in G:
            for v in G.successors(u):
                pair = (mapping[u], mapping[v])
                if pair[0] != pair[1] and pair not in expected_edges:
                    expected_edges.append(pair)
        # The edge view walks the rows by node; each row holds its edges in first-seen order.
        assert list(H) == list(range(len(ref)))
        assert list(H.edges) == sorted(expected_edges, key=lambda e: e[0])
        R = _qvx.condensation_rdz_ordered(G)
        members = [R.nodes[i]["members"] for i in R]
        assert as_frozen(members) == as_frozen(ref)
        rmap = R.graph["mapping"]
        assert all(x in members[i] for x, i in rmap.items()) and len(rmap) == len(G)
        assert set(R.edges) == {(rmap[u], rmap[v]) for u in G for v in G.successors(u) if rmap[u] != rmap[v]}


def records(G):
    return [r["operation"] for r in G.decision_records()]


@pytest.mark.parametrize("cls", DIRECTED)
def test_condensation_graphs_are_new_and_recorded(cls):
    G = build(cls, [("a", "b"), ("b", "c"), ("c", "d"), ("a", "c")], "abcd")
    H, _ = _qvx.condensation(G)
    # The policy is a copy of the input's, its ledger included; the new records follow.
    before = records(G)
    assert records(H)[:len(before)] == before
    assert records(H)[len(before):] == ["add_node"] * 4 + ["add_edge"] * 4
    assert all(d == {} for _, d in H.nodes(data=True)) and H.graph == {}
    R = _qvx.condensation_rdz_ordered(G)
    assert records(R)[:len(before)] == before
    assert records(R)[len(before):] == ["add_node"] * 4 + ["extend_edges_unrecorded"]
    assert all(type(n) is int for n in R) and all(set(d) == {"members"} for _, d in R.nodes(data=True))
    assert [d for *_, d in R.edges(data=True)] == [{}] * 4
    # Independent of the input, and ordinary graphs.
    G.add_edge("d", "a")
    H.add_edge(3, 0)
    assert len(_qvx.condensation(G)[0]) == 1 and len(R.edges) == 4 and H.has_edge(3, 0)


def test_witnesses():
    D = build("DiGraph", [("1", "22")])
    M = build("MultiDiGraph", [("1", "22")])
    result, ws = cgse.collect_witnesses(lambda: _qvx.number_strongly_connected_components(D))
    assert result == 2 and len(ws) == 1
    w = ws[0]
    assert (w.n, w.m, w.observed_count) == (2, 1, 1)
    assert w.policy == cgse.TieBreakPolicy.insertion_order()
    # The name-sorted search behind each of these feeds identically.
    for f in (lambda: _qvx.condensation(D), lambda: _qvx.attracting_components(D),
              lambda: _qvx.number_attracting_components(D), lambda: _qvx.is_semiconnected(D)):
        assert [x.decision_path_hash for x in cgse.collect_witnesses(f)[1]] == [w.decision_path_hash]
    for f in (lambda: _qvx.number_strongly_connected_components(M), lambda: _qvx.kosaraju_strongly_connected_components(D),
              lambda: _qvx.strongly_connected_components(D), lambda: _qvx.is_strongly_connected(D),
              lambda: _qvx.condensation_rdz_ordered(D), lambda: _qvx.is_semiconnected(build("DiGraph", []))):
        assert cgse.collect_witnesses(f)[1] == []
    _, ws = cgse.collect_witnesses(lambda: _qvx.condensation(build("DiGraph", [])))
    assert [(x.n, x.m, x.observed_count) for x in ws] == [(0, 0, 0)]


def test_deep_cycle_and_chain():
    n = 200000
    G = _qvx.DiGraph()
    G.add_edges_from((i, (i + 1) % n) for i in range(n))
    assert _qvx.number_strongly_connected_components(G) == 1
    assert _qvx.is_strongly_connected(G) is True
    assert len(_qvx.kosaraju_strongly_connected_components(G)[0]) == n
    G.remove_edge(n - 1, 0)
    assert _qvx.number_strongly_connected_components(G) == n
    assert len(_qvx.strongly_connected_components(G)) == n
    assert _qvx.is_semiconnected(G) is True
    assert _qvx.attracting_components(G) == [[n - 1]]


def test_a_mutating_thread_never_sees_or_makes_a_torn_graph():
    import threading

    n = 5000
    G = _qvx.DiGraph((i, (i + 1) % n) for i in range(n))
    stop = threading.Event()
    refused = []

    def mutate():
        k = n
        while not stop.is_set():
            try:
                G.add_edge(k, k - 1)  # a new node, a component of its own
                k += 1
            except RuntimeError as e:
                refused.append(str(e))

    t = threading.Thread(target=mutate)
    t.start()
    try:
        for _ in range(8):
            H, mapping = _qvx.condensation(G)
            # Every node the graph held, each in its own component but the cycle's.
            assert set(mapping) == set(range(len(mapping)))
            assert len(H) == len(mapping) - n + 1
            assert all(mapping[i] == mapping[0] for i in range(n))
            count = _qvx.number_strongly_connected_components(G)
            assert count >= len(H)
    finally:
        stop.set()
        t.join()
    assert _qvx.number_strongly_connected_components(G) == len(G) - n + 1


@pytest.mark.parametrize("cls", DIRECTED)
def test_no_reference_is_leaked(cls):
    import sys

    a, b, c = object(), object(), object()
    G = build(cls, [(a, b), (b, a), (b, c)])
    before = [sys.getrefcount(x) for x in (a, b, c)]
    for _ in range(3):
        _qvx.strongly_connected_components(G)
        _qvx.kosaraju_strongly_connected_components(G)
        _qvx.attracting_components(G)
        _qvx.is_attracting_component(G, [c])
        _qvx.condensation(G)
        _qvx.condensation_rdz_ordered(G)
    assert [sys.getrefcount(x) for x in (a, b, c)] == before


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize("edges,nodes,expected", [
    ([("a", "b"), ("a", "b"), ("b", "a")], "ab", True),
    ([("r", "x"), ("r", "y"), ("x", "y"), ("y", "x")], "rxy", False),  # r reaches all, none reaches r
    ([("x", "r"), ("y", "r"), ("r", "x")], "rxy", False),  # all reach r, r misses y
    ([], "a", True),
    ([], "ab", False),
])
def test_is_strongly_connected(cls, edges, nodes, expected):
    G = build(cls, edges, nodes)
    assert _qvx.is_strongly_connected(G) is expected
    assert _qvx.is_strongly_connected(g=G) is expected
