"""Views of Graph: G[u] as AtlasView, G.adj, G.nodes, G.edges, G.degree, their data forms, the
mutation guards of their iterators, and the set algebra of the node and edge views."""

import collections.abc
import pickle

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx

Graph = _qvx.Graph

CHANGED_SIZE = "dictionary changed size during iteration"
CHANGED_KEYS = "dictionary keys changed during iteration"


def graph_of(*edges, **attr):
    G = Graph()
    for e in edges:
        G.add_edge(*e[:2], **(e[2] if len(e) > 2 else {}))
    return G


@pytest.fixture
def star():
    """Edges (1, 2) and (1, 3)."""
    return graph_of((1, 2), (1, 3))


# ---- AtlasView ----


def test_atlas_row_keys_values_and_identity(star):
    row = star[1]
    assert type(row).__name__ == "AtlasView"
    assert list(row) == [2, 3]
    assert len(row) == 2 and bool(row)
    assert row[2] is star[2][1] is star[1][2]
    assert 2 in row and 4 not in row and "2" not in row
    assert row == {2: {}, 3: {}}
    assert star[1] == star[1]
    assert repr(row) == "AtlasView(" + repr({2: {}, 3: {}}) + ")"
    assert str(row) == str({2: {}, 3: {}})
    assert list(row.keys()) == [2, 3] and isinstance(row.keys(), collections.abc.KeysView)
    assert list(row.items()) == [(2, {}), (3, {})]


def test_atlas_isolated_node_and_absent_node(star):
    star.add_node(7)
    assert repr(star[7]) == "AtlasView({})" and len(star[7]) == 0 and not star[7]
    with pytest.raises(KeyError) as ei:
        star[99]
    assert ei.value.args == (99,)


def test_atlas_constructor():
    G = graph_of((1, 2))
    assert list(_qvx.AtlasView(G, 1)) == [2]
    assert list(_qvx.AtlasView(graph=G, node=2, pred=False)) == [1]
    with pytest.raises(KeyError) as ei:
        _qvx.AtlasView(G, "nope")
    assert ei.value.args == ("nope",)
    with pytest.raises(TypeError, match="pred"):
        _qvx.AtlasView(G, 1, pred=1)
    with pytest.raises(TypeError, match="'dict' object cannot be converted to 'Graph'"):
        _qvx.AtlasView({}, 1)


def test_atlas_lookup_errors_and_get(star):
    row = star[1]
    with pytest.raises(KeyError) as ei:
        row[5]
    assert ei.value.args == (5,)
    assert row.get(5) is None and row.get(5, "d") == "d"
    assert row.get(2) is row[2]
    with pytest.raises(TypeError):
        row.get([1])
    with pytest.raises(TypeError):
        [1] in row
    with pytest.raises(TypeError, match="'AtlasView' object does not support item assignment"):
        row[2] = {}
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del row[2]


def test_atlas_resolved_row_follows_the_graph(star):
    row = star[1]
    assert list(row) == [2, 3]  # resolves the row
    star.add_edge(1, 4)
    assert 4 in row and len(row) == 3 and list(row) == [2, 3, 4]
    star.remove_edge(1, 2)
    assert list(row) == [3, 4]


def test_atlas_unresolved_view_of_removed_node(star):
    row = star[1]
    star.remove_node(1)
    assert len(row) == 0
    assert 2 not in row
    with pytest.raises(KeyError) as ei:
        row[2]
    assert ei.value.args == (2,)
    with pytest.raises(KeyError) as ei:
        list(row)
    assert ei.value.args == ("1",)


def test_atlas_writes_reach_the_graph(star):
    star[1][2]["weight"] = 5
    assert star.size(weight="weight") == 6.0
    assert star.edges[2, 1] == {"weight": 5}


def test_atlas_copy_is_detached(star):
    star[1][2]["w"] = 1
    c = star[1].copy()
    assert c == {2: {"w": 1}, 3: {}} and type(c) is dict
    assert c[2] is not star[1][2]
    c[2]["w"] = 9
    assert star[1][2]["w"] == 1


def test_atlas_pickle_uses_the_package_reconstructor(star, monkeypatch):
    import quorvex

    monkeypatch.setattr(quorvex, "_reconstruct_atlas_view", dict, raising=False)
    assert star[1].__reduce__() == (dict, ({2: {}, 3: {}},))
    assert pickle.loads(pickle.dumps(star[1])) == {2: {}, 3: {}}


def test_atlas_iteration_fails_when_its_row_grows(star):
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        for v in star[1]:
            star.add_edge(1, v + 10)


# ---- AdjacencyView ----


def test_adjacency_view(star):
    adj = star.adj
    assert adj is star.adj
    assert len(adj) == 3 and bool(adj) and list(adj) == [1, 2, 3]
    assert repr(adj) == "AdjacencyView(3 nodes)"
    assert 2 in adj and 9 not in adj and [1] not in adj
    assert list(adj[1]) == [2, 3] and type(adj[1]).__name__ == "AtlasView"
    with pytest.raises(KeyError) as ei:
        adj[9]
    assert ei.value.args == (9,)
    with pytest.raises(KeyError):
        adj[[1]]
    assert len(Graph().adj) == 0 and not Graph().adj


def test_adjacency_view_constructor_and_subclass(star):
    class Sub(_qvx.AdjacencyView):
        pass

    assert len(Sub(star)) == 3
    with pytest.raises(TypeError, match="argument 'graph'"):
        _qvx.AdjacencyView({})


def test_adjacency_iteration_is_unguarded(star):
    it = iter(star.adj)
    star.add_node(9)
    assert list(it) == [1, 2, 3]
    assert type(iter(star.adj)).__name__ == "NodeIterator"


def test_adjacency_view_cycle_is_collected():
    import gc
    import weakref

    G = graph_of((1, 2))
    view = G.adj
    ref = weakref.ref(G)
    del G, view
    gc.collect()
    assert ref() is None


# ---- NodeView ----


def test_node_view_basics(star):
    star.add_node("a", color=1)
    nv = star.nodes
    assert len(nv) == 4 and bool(nv) and not Graph().nodes and list(nv) == [1, 2, 3, "a"]
    assert 1 in nv and 1.0 in nv and "a" in nv and 5 not in nv and None not in nv
    assert nv["a"] == {"color": 1} and nv["a"] is star.nodes["a"] is nv["a"]
    assert nv[1.0] is nv[True] is nv[1]
    assert nv.get("zz", 5) == 5 and nv.get("zz") is None and nv.get("zz", None) is None
    assert nv.get([1]) is None and nv.get([1], 5) == 5
    assert nv.get("a") is nv["a"]
    assert nv.keys() == [1, 2, 3, "a"]
    assert nv.values() == [{}, {}, {}, {"color": 1}] and nv.values()[3] is nv["a"]
    assert repr(nv) == "NodeView(('1', '2', '3', 'str:1:a'))" and repr(Graph().nodes) == "NodeView(())"
    with pytest.raises(TypeError):
        [1] in nv
    with pytest.raises(TypeError):
        nv[[1]]


def test_node_view_item_cache_follows_the_graph():
    G = Graph()
    nv = G.nodes
    for i in range(9):  # more absent keys than the view remembers
        with pytest.raises(KeyError) as ei:
            nv["x%d" % i]
        assert ei.value.args == ("x%d" % i,)
    with pytest.raises(KeyError):
        nv["x0"]
    G.add_node("x0", c=1)
    assert nv["x0"] == {"c": 1}
    d = nv["x0"]
    G.add_node("y")
    assert nv["x0"] is d


def test_node_view_removal_keeps_order():
    G = Graph()
    for n in range(4):
        G.add_node(n)
    G.remove_node(1)
    assert G.nodes.keys() == [0, 2, 3] and len(G.nodes) == 3


def mirror_of(items_view):
    import gc

    (d,) = [r for r in gc.get_referents(items_view) if type(r) is dict]
    return d


def test_node_items_mirror():
    G = Graph()
    G.add_node(1, c=1)
    first, second = G.nodes.items(), G.nodes.items()
    assert list(first) == [(1, {"c": 1})]
    G.nodes[1]["c"] = 2
    assert list(second) == [(1, {"c": 2})]
    assert mirror_of(first) is mirror_of(second)
    G.add_node(2)
    third = G.nodes.items()
    assert mirror_of(third) is not mirror_of(first) and list(third) == [(1, {"c": 2}), (2, {})]
    assert list(first) == [(1, {"c": 2})]


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda nv: nv(data=True), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv(data="c"), [(1, 1), (2, None)]),
        (lambda nv: nv(data="c", default=0), [(1, 1), (2, 0)]),
        (lambda nv: nv(data=False), [1, 2]),
        (lambda nv: nv(), [1, 2]),
        (lambda nv: nv.data("c", 7), [(1, 1), (2, 7)]),
        (lambda nv: nv.items(), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(False), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(1), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data(""), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.data("c"), [(1, 1), (2, None)]),
        (lambda nv: nv(True), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv("c", 0), [(1, 1), (2, 0)]),
        (lambda nv: nv(data=True, default=0), [(1, {"c": 1}), (2, {})]),
        (lambda nv: nv.values(), [{"c": 1}, {}]),
    ],
)
def test_node_view_data_forms(call, expected):
    G = Graph()
    G.add_node(1, c=1)
    G.add_node(2)
    assert list(call(G.nodes)) == expected


def test_node_data_membership_tests_the_pair_as_a_node(star):
    with pytest.raises(TypeError):
        (1, {}) in star.nodes(data=True)
    star.add_node((1, 2))
    assert (1, 2) in star.nodes(data=True)


def test_node_view_data_arg_is_checked(star):
    with pytest.raises(TypeError, match="data must be True, False, or a string attribute name"):
        star.nodes(data=1)


def test_node_data_dicts_are_live(star):
    star.add_node(1, c=1)
    (_, d), = [x for x in star.nodes(data=True) if x[0] == 1]
    d["c"] = 2
    assert star.nodes[1]["c"] == 2


# ---- EdgeView ----


def test_edge_view_basics(star):
    ev = star.edges
    assert list(ev) == [(1, 2), (1, 3)]
    assert len(ev) == 2 and bool(ev) and repr(ev) == "EdgeView(2 edges)"
    assert ev[2, 1] is star[1][2]
    with pytest.raises(KeyError, match=r"The edge \(2, 3\) is not in the graph\."):
        ev[2, 3]
    with pytest.raises(KeyError, match=r"The edge \(9, 1\) is not in the graph\."):
        ev[9, 1]
    with pytest.raises(rexc.RodozezUError, match=r"EdgeView does not support slicing, try list\(G.edges\)\[1:3:None\]"):
        ev[1:3]
    with pytest.raises(TypeError):
        ev[[1], 2]
    E = Graph().edges
    assert not E and len(E) == 0 and repr(E) == "EdgeView(0 edges)" and list(E) == []


@pytest.mark.parametrize(
    "e, expected",
    [
        ((1, 2), True),
        ((2, 1), True),
        ((2, 3), False),
        ((1, 99), False),
        ((1, 2, {}), True),
        ((1,), False),
        ([1, 2], True),
        ({}, False),
        ((99, []), False),
        ((1, 2.0), True),
    ],
)
def test_edge_view_membership(star, e, expected):
    assert (e in star.edges) is expected
    assert star.edges.contains_edge_spec(e) is expected


def test_edge_view_membership_errors_and_strings():
    G = Graph()
    G.add_edge("a", "b")
    assert "ab" in G.edges and "ba" in G.edges and "abc" in G.edges  # only the first two items count
    assert "aa" not in G.edges and "a" not in G.edges
    for bad in (5, None):
        with pytest.raises(TypeError):
            bad in G.edges
    with pytest.raises(TypeError, match="unhashable"):
        ([], 1) in G.edges
    with pytest.raises(TypeError, match="unhashable"):
        ("a", []) in G.edges


def test_edge_data_iteration_is_a_snapshot():
    G = graph_of((1, 2, {"w": 1}), (2, 3))
    it = iter(G.edges(data=True))
    next(it)
    G.add_edge(3, 1)  # edge changes leave the snapshot alone
    assert [e[:2] for e in it] == [(2, 3)]
    it = iter(G.edges(data=True))
    G.add_node(9)  # a node change empties the snapshot under the iteration
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    G.add_edge(3, 9)
    first = list(G.edges(data=True))
    again = list(G.edges(data=True))
    assert all(a is b for a, b in zip(first, again)) and len(first) == 4
    assert first[0][2] is G[1][2]


@pytest.mark.parametrize(
    "e, exc, msg",
    [
        (5, TypeError, "cannot unpack non-iterable int object"),
        ((1,), ValueError, r"not enough values to unpack \(expected 2, got 1\)"),
        ((1, 2, 3), ValueError, r"too many values to unpack \(expected 2(, got 3)?\)"),
        (iter([1, 2, 3]), ValueError, r"too many values to unpack \(expected 2\)"),
    ],
)
def test_edge_view_item_unpacking(star, e, exc, msg):
    with pytest.raises(exc, match=msg):
        star.edges[e]


def test_edge_order_follows_node_insertion():
    G = Graph()
    for n in (2, 1, 3):
        G.add_node(n)
    G.add_edge(2, 1)
    G.add_edge(1, 3)
    assert list(G.edges) == [(2, 1), (1, 3)]


def test_edge_order_is_the_row_walk():
    G = graph_of((3, 1), (2, 3), (1, 2), (3, 3))
    # nodes 3, 1, 2; each edge once, oriented from the node met first
    assert list(G.edges) == [(3, 1), (3, 2), (3, 3), (1, 2)]


def test_edge_view_data_forms():
    G = graph_of((1, 2, {"w": 3}), (2, 3))
    assert list(G.edges(data=True)) == [(1, 2, {"w": 3}), (2, 3, {})]
    assert list(G.edges(data="w")) == [(1, 2, 3), (2, 3, None)]
    assert list(G.edges(data="w", default=1)) == [(1, 2, 3), (2, 3, 1)]
    (_, _, d), _ = G.edges(data=True)
    assert d is G[1][2]
    d["w"] = 10
    assert G.size(weight="w") == 11.0


def test_edge_view_nbunch():
    G = graph_of((1, 2), (2, 3), (3, 4))
    assert G.edges(nbunch=[2]) == [(1, 2), (2, 3)]
    assert G.edges(nbunch=[3, 2]) == [(1, 2), (2, 3), (3, 4)]
    assert G.edges(data="x", nbunch=[4], default=0) == [(3, 4, 0)]
    assert G.edges(nbunch=[99]) == [] and G.edges(nbunch=[]) == []
    assert G.edges(nbunch=[1, [7]]) == [(1, 2)]
    assert list(G.edges(True)) == list(G.edges(data=True))
    assert list(G.edges(None, None, None)) == list(G.edges)
    assert list(G.edges(data=True, default=0))[0][2] == {}
    with pytest.raises(TypeError):
        G.edges(nbunch=5)


# ---- DegreeView ----


def test_degree_view(star):
    dv = star.degree
    assert dict(dv) == {1: 2, 2: 1, 3: 1}
    assert dv[1] == 2 and len(dv) == 3 and bool(dv) and not Graph().degree
    assert repr(dv) == "DegreeView({1: 2, 2: 1, 3: 1})"
    assert dv[1.0] == 2 and dv(None) is dv and dv() is dv


def test_degree_self_loop_and_bunches():
    G = graph_of((1, 1), (1, 2))
    dv = G.degree
    assert dv[1] == 3 and dv[2] == 1  # a self-loop counts twice
    assert dv(1) == 3 and type(dv(1)) is int
    assert dv([1, 2, 1]) == [(1, 3), (2, 1), (1, 3)]
    assert dv([1.0]) == [(1, 3)] and type(dv([1.0])[0][0]) is int


@pytest.mark.parametrize("call", [lambda dv: dv[99], lambda dv: dv(99), lambda dv: dv([1, 99])])
def test_degree_of_absent_node(star, call):
    with pytest.raises(rexc.NodeNotFound, match=r"^The node 99 is not in the graph\.$"):
        call(star.degree)


def test_degree_string_is_a_bunch_of_characters():
    G = Graph()
    G.add_edge("a", "b")
    assert G.degree("ab") == [("a", 1), ("b", 1)]


def test_degree_weight_is_left_to_the_python_layer():
    G = graph_of((1, 2, {"w": 5}))
    dv = G.degree
    assert dv(weight="w") is dv and list(dv) == [(1, 1), (2, 1)]
    assert G.degree(1, weight="w") == 1


def test_degree_iteration_is_a_snapshot(star):
    it = iter(star.degree)
    star.add_node(9)
    assert list(it) == [(1, 2), (2, 1), (3, 1)]


# ---- guards ----


def test_node_iteration_guard(star):
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        for _ in star.nodes:
            star.add_node(100)


@pytest.mark.parametrize(
    "mutate, message",
    [
        (lambda G: G.remove_node(3), CHANGED_SIZE),
        (lambda G: (G.remove_node(3), G.add_node(4)), CHANGED_KEYS),
        (lambda G: G.add_edge(2, 3), None),
    ],
)
@pytest.mark.parametrize(
    "make_iter",
    [lambda G: iter(G.nodes(data=True)), lambda G: iter(G.edges), lambda G: iter(G.edges(data="w"))],
)
def test_guarded_view_iterators(mutate, message, make_iter):
    G = graph_of((1, 2), (1, 3))
    it = make_iter(G)
    first = next(it)
    mutate(G)
    if message is None:
        rest = list(it)
        assert first is not None and len(rest) >= 1
    else:
        with pytest.raises(RuntimeError, match=message):
            next(it)


def test_edge_iterator_ends_after_a_guard_failure(star):
    it = iter(star.edges)
    star.add_node(9)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []


def test_node_data_iterator_keeps_failing(star):
    it = iter(star.nodes(data=True))
    star.add_node(9)
    for _ in range(3):
        with pytest.raises(RuntimeError, match=CHANGED_SIZE):
            next(it)
    assert list(it) == []


# ---- set algebra ----


@pytest.fixture
def three():
    G = Graph()
    for n in (1, 2, 3):
        G.add_node(n)
    return G


@pytest.mark.parametrize(
    "op, expected",
    [
        (lambda N: N - [2, 5], {1, 3}),
        (lambda N: [2, 5] - N, {5}),
        (lambda N: {2, 9} - N, {9}),
        (lambda N: N & [3.0], {3}),
        (lambda N: [3.0] & N, {3}),
        (lambda N: N | [3.0, 4], {1, 2, 3, 4}),
        (lambda N: N ^ [3, 4], {1, 2, 4}),
        (lambda N: [3, 4] ^ N, {1, 2, 4}),
        (lambda N: {1, 2} & N, {1, 2}),
        (lambda N: [5, 5.0] - N, {5}),
    ],
)
def test_node_view_set_algebra(three, op, expected):
    result = op(three.nodes)
    assert type(result) is set and result == expected


def test_node_set_algebra_keeps_the_right_objects(three):
    (x,) = three.nodes & [3.0]
    assert type(x) is int
    (y,) = (three.nodes | [3.0]) - {1, 2}
    assert type(y) is int
    (z,) = [5, 5.0] - three.nodes
    assert type(z) is int


@pytest.mark.parametrize(
    "op",
    [lambda N: N - None, lambda N: None - N, lambda N: N | 5, lambda N: N & 5, lambda N: 5 ^ N],
)
def test_set_algebra_with_a_non_iterable(three, op):
    with pytest.raises(TypeError, match="not iterable"):
        op(three.nodes)
    with pytest.raises(TypeError, match="not iterable"):
        op(three.edges)


def test_set_algebra_unhashable_elements_and_empty_graph(three):
    for op in (lambda N: N & [[1]], lambda N: N | [[1]]):
        with pytest.raises(TypeError, match="unhashable"):
            op(three.nodes)
    E = Graph().nodes
    assert E | [7] == {7} and E & [1, 2] == set()
    with pytest.raises(TypeError, match="unhashable"):
        E & [[1]]


def test_node_set_algebra_holds_the_graph_while_reading(three):
    def gen():
        three.add_node(9)
        yield 9

    with pytest.raises(Exception, match="Already borrowed"):
        three.nodes - gen()
    assert 9 not in three.nodes
    assert gen() - three.nodes == {9}
    assert 9 in three.nodes


def test_edge_view_set_algebra():
    G = graph_of((1, 2))
    E = G.edges
    assert E - {(2, 1)} == {(1, 2)}
    assert E & {(2, 1)} == set()
    assert E | {(2, 1)} == {(1, 2), (2, 1)}
    assert {(2, 1)} - E == {(2, 1)}
    assert E & [(1, 2, 0)] == set()
    assert E ^ [(1, 2)] == set()
    assert [(1, 2), (3, 4)] & E == {(1, 2)}

    def gen():
        G.add_edge(5, 6)
        yield (5, 6)

    assert E - gen() == {(1, 2)}
    assert (5, 6) in G.edges


# ---- GuardedEdgeIter ----


def seqs(G):
    return G.nodes_seq, G.edges_seq


def test_guarded_edge_iter_plain_and_guarded(star):
    it = _qvx._guarded_edge_iter(star, [(1, 2), (1, 3)], *seqs(star))
    assert type(it).__name__ == "GuardedEdgeIter" and iter(it) is it
    assert next(it) == (1, 2)
    star[1][2]["w"] = 1  # attribute writes are no mutation
    assert next(it) == (1, 3)
    assert list(it) == []
    it = _qvx._guarded_edge_iter(star, [(1, 2), (1, 3)], *seqs(star))
    next(it)
    star.add_edge(2, 3)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []


def test_guarded_edge_iter_without_edge_watch(star):
    it = _qvx._guarded_edge_iter(star, [1, 2, 3], star.nodes_seq, None)
    next(it)
    star.add_edge(2, 3)
    assert list(it) == [2, 3]
    star.add_node(7)
    it = _qvx._guarded_edge_iter(star, [1], 0, None)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)


def test_guarded_edge_iter_on_move_resumes(star):
    calls = []

    def on_move(last, count, exhausted):
        calls.append((last, count, exhausted))
        return ["x", "y"] if not exhausted else None

    it = _qvx._guarded_edge_iter(star, ["a", "b", "c"], *seqs(star), on_move=on_move)
    star.add_node(5)
    assert list(it) == ["x", "y"]
    assert calls == [(None, 0, False)]


def test_guarded_edge_iter_on_move_at_the_end(star):
    def on_move(last, count, exhausted):
        return ["more"] if exhausted and last == "a" else None

    it = _qvx._guarded_edge_iter(star, ["a"], *seqs(star), on_move=on_move)
    assert next(it) == "a"
    star.add_node(5)
    assert list(it) == ["more"]


def test_guarded_edge_iter_on_move_none_carries_on_and_errors_end_it(star):
    it = _qvx._guarded_edge_iter(star, ["a", "b"], *seqs(star), on_move=lambda *a: None)
    star.add_node(5)
    assert list(it) == ["a", "b"]

    def boom(*a):
        raise ValueError("boom")

    it = _qvx._guarded_edge_iter(star, ["a", "b"], *seqs(star), on_move=boom)
    star.add_node(6)
    with pytest.raises(ValueError, match="boom"):
        next(it)
    assert list(it) == []


def test_guarded_edge_iter_arguments(star):
    assert _qvx._guarded_edge_iter(object(), [], 0, 0) is None

    class Sub(Graph):
        pass

    assert _qvx._guarded_edge_iter(Sub(), [], 0, 0) is None
    with pytest.raises(TypeError, match="expected_nodes_seq"):
        _qvx._guarded_edge_iter(star, [], "x", 0)
    with pytest.raises(TypeError, match="expected_edges_seq"):
        _qvx._guarded_edge_iter(star, [], 0, "x")
    with pytest.raises(TypeError):
        _qvx._guarded_edge_iter(star, 5, 0, 0)


# ---- dense walks against the per-node reads ----


def test_dense_walks_after_removals_match_per_node_reads():
    G = Graph()
    for i in range(8):
        G.add_edge(i, (i * 3 + 1) % 8)
    G.add_edge(5, 5)
    G.remove_node(2)
    G.remove_node(6)
    G.add_edge(9, 0)
    nodes = list(G.nodes)
    assert dict(G.degree) == {n: G.degree[n] for n in nodes}
    assert dict(G.degree) == {n: len(G[n]) + (1 if n in G[n] else 0) for n in nodes}
    walked = []
    seen = set()
    for u in nodes:
        for v in G[u]:
            if v not in seen:
                walked.append((u, v))
        seen.add(u)
    assert list(G.edges) == walked
    assert list(G.edges) == [e[:2] for e in G.edges(data=True)] == [e[:2] for e in G.edges(data="x")]


def test_edges_report_the_row_display_object():
    G = Graph()
    G.add_node(1)
    G.add_edge(2, 1.0)  # the row of 2 keeps the object it was given
    G.add_edge(1, 3)
    assert list(G.edges) == [(1, 2), (1, 3)]
    assert list(G[2]) == [1.0] and type(list(G[2])[0]) is float
    G2 = Graph()
    G2.add_edge(2, 1.0)
    G2.add_edge(1, 3)
    (u, v), _ = list(G2.edges)
    assert (u, v) == (2, 1.0) and type(v) is float


def test_edge_item_access_through_the_adjacency_override(star):
    d = {}
    star._qvx_register_gc_dict(d)
    before = star.edges  # made before the override: never sees it
    d["_qvx_private_adj_override"] = {1: {2: {"via": "override"}}, 5: None}
    star._qvx_set_private_adj_override()
    ev = star.edges
    assert ev[1, 2] == {"via": "override"}
    assert ev(data=True)[1, 2] == {"via": "override"}
    for e in ((1, 3), (5, 1), (7, 1)):
        with pytest.raises(KeyError, match="is not in the graph"):
            ev[e]
    assert before[1, 2] is star[1][2]


def test_atlas_lookup_caches_follow_mutations():
    G = graph_of((0, 9), (1, 2), (1, 3))
    row = G[1]
    d = row[2]
    assert row[2] is d and G[1][2] is d and G[2][1] is d
    G.remove_edge(1, 2)
    with pytest.raises(KeyError):
        row[2]
    G.remove_node(0)  # shifts the dense positions of the later nodes
    assert row[3] is G[3][1]
    G.add_edge(1, 2)
    assert row[2] is G[2][1] and row[2] is not d
