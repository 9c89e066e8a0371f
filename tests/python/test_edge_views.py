"""G.edges: canonical order, data and nbunch forms, item access and membership; dense walks."""

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE, Graph, graph_of, star  # noqa: F401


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


EDGE_DATA_CALLS = [
    lambda G, data: list(G.edges(data=data)),
    lambda G, data: G.edges(data=data, nbunch=[1]),
]


@pytest.mark.parametrize("call", EDGE_DATA_CALLS, ids=["view", "nbunch"])
@pytest.mark.parametrize("data", [1, 1.0, b"w", "\ud800"], ids=repr)
def test_edge_view_data_arg_is_checked(call, data):
    G = graph_of((1, 2, {"w": 3}))
    with pytest.raises(TypeError, match="^data must be True, False, or a string attribute name$"):
        call(G, data)


@pytest.mark.parametrize("call", EDGE_DATA_CALLS, ids=["view", "nbunch"])
def test_edge_view_data_arg_takes_numpy_booleans(call):
    np = pytest.importorskip("numpy")
    G = graph_of((1, 2, {"w": 3}))
    assert list(call(G, np.bool_(True))) == [(1, 2, {"w": 3})]
    assert list(call(G, np.bool_(False))) == [(1, 2)]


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


def test_nbunch_data_dicts_are_live_and_reach_the_store():
    G = graph_of((1, 2), (2, 3))
    ((u, v, d),) = G.edges(data=True, nbunch=[1])
    assert (u, v) == (1, 2) and d is G[1][2]
    d["w"] = 5
    assert G.size(weight="w") == 6.0


def test_star_reads_agree(star):
    assert list(star.edges) == [(1, 2), (1, 3)]
    assert star.adjacency() == [(1, [2, 3]), (2, [1]), (3, [1])]
    assert dict(star.degree) == {1: 2, 2: 1, 3: 1}


def test_only_reads_that_hand_out_dicts_mark_the_mirror():
    G = graph_of((1, 2), (2, 3))
    assert G._qvx_edge_dirty_state() == "clean"
    list(G.edges)
    list(G.edges(data="w"))
    G.edges(nbunch=[1])
    assert (1, 2) in G.edges and G._qvx_edge_dirty_state() == "clean"
    list(G.edges(data=True))
    assert G._qvx_edge_dirty_state() != "clean"


@pytest.mark.parametrize("data,expected", [
    (False, [(1, 2)]),
    ("w", [(1, 2, 7)]),
])
def test_edge_nbunch_reads_while_a_node_view_holds_the_graph(data, expected):
    G = Graph()
    G.add_edge(1, 2, w=7)
    G.add_edge(2, 3)
    seen = []

    def gen():
        seen.append(list(G.edges(nbunch=[1], data=data)))
        yield 2

    assert G.nodes - gen() == {1, 3}
    assert seen == [expected]
