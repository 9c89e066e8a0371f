"""Tree broadcasting over the undirected simple form: the broadcast center by leaf elimination and
the broadcast time of the tree or of one node."""

import random

import pytest
from rodozezu.algorithms.tree.coding import NotATree
from rodozezu.exception import NodeNotFound, RodozezUNotImplemented, RodozezUPointlessConcept

from quorvex import _qvx


def build(cls, edges, nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


# (class, nodes, edges, center, time of the tree, {node: its time})
CASES = [
    ("Graph", ["v"], [], (0, {"v"}), 0, {"v": 0}),
    ("Graph", [], [("a", "b")], (1, {"a", "b"}), 1, {"a": 1}),
    ("Graph", [], [("a", "b"), ("b", "c")], (2, {"a", "b", "c"}), 2, {"a": 2, "b": 2, "c": 2}),
    ("Graph", [], [("a", "b"), ("b", "c"), ("c", "d")], (2, {"b", "c"}), 3, {"a": 3, "b": 2, "d": 3}),
    ("Graph", [], [("s", 1), ("s", 2), ("s", 3)], (3, {"s", 1, 2, 3}), 3, {"s": 3, 2: 3}),
    ("MultiGraph", [], [("a", "b"), ("b", "a"), ("b", "c"), ("c", "d")], (2, {"b", "c"}), 3, {"a": 3}),
]


@pytest.mark.parametrize("cls,nodes,edges,center,time,node_times", CASES)
def test_broadcast(cls, nodes, edges, center, time, node_times):
    g = build(cls, edges, nodes)
    assert _qvx.tree_broadcast_center(g) == center
    assert _qvx.tree_broadcast_time(g) == time
    assert _qvx.tree_broadcast_time(g, None) == time
    for node, t in node_times.items():
        assert _qvx.tree_broadcast_time(g, node=node) == t


def brute_times(n, adj):
    """Each node's broadcast time: its subtrees served in decreasing order of their own times."""

    def time_from(v, parent):
        subs = sorted((time_from(w, v) for w in adj[v] if w != parent), reverse=True)
        return max((t + i for i, t in enumerate(subs, 1)), default=0)

    return [time_from(v, None) for v in range(n)]


@pytest.mark.parametrize("seed", range(8))
def test_broadcast_matches_brute_force(seed):
    rng = random.Random(seed)
    n = rng.randrange(3, 40)
    adj = {v: [] for v in range(n)}
    edges = []
    for v in range(1, n):
        u = rng.randrange(v)
        edges.append((u, v))
        adj[u].append(v)
        adj[v].append(u)
    order = list(range(n))
    rng.shuffle(order)
    g = build("Graph", edges, order)
    times = brute_times(n, adj)
    best = min(times)
    assert _qvx.tree_broadcast_center(g) == (best, {v for v in range(n) if times[v] == best})
    assert _qvx.tree_broadcast_time(g) == max(times)
    assert [_qvx.tree_broadcast_time(g, v) for v in range(n)] == times


PATH = [("a", "b"), ("b", "c"), ("c", "d")]


@pytest.mark.parametrize(
    "node,message",
    [(7, "node 7 not in G"), ("zz", "node str:2:zz not in G")],
)
def test_missing_node(node, message):
    with pytest.raises(NodeNotFound, match=f"^{message}$"):
        _qvx.tree_broadcast_time(build("Graph", PATH), node)


@pytest.mark.parametrize(
    "cls,edges,call,exc,message",
    [
        ("Graph", [("a", "b"), ("b", "c"), ("c", "a")], "center", NotATree, "G is not a tree"),
        ("Graph", [("a", "b"), ("c", "d")], "time", NotATree, "G is not a tree"),
        # the tree test comes before the node
        ("Graph", [("a", "b"), ("c", "d")], "time7", NotATree, "G is not a tree"),
        ("Graph", [], "center", RodozezUPointlessConcept, "G has no nodes."),
        ("Graph", [], "time", RodozezUPointlessConcept, "G has no nodes."),
        ("DiGraph", [], "center", RodozezUNotImplemented, "not implemented for directed type"),
        ("MultiDiGraph", [("a", "b")], "time", RodozezUNotImplemented, "not implemented for directed type"),
    ],
)
def test_refusals(cls, edges, call, exc, message):
    g = build(cls, edges)
    run = {
        "center": lambda: _qvx.tree_broadcast_center(g),
        "time": lambda: _qvx.tree_broadcast_time(g),
        "time7": lambda: _qvx.tree_broadcast_time(g, 7),
    }[call]
    with pytest.raises(exc) as info:
        run()
    assert str(info.value) == message
