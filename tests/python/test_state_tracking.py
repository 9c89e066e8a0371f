"""The entries of a written state and the edge lists the batches read in place.

A state's (u, v, dict) tuples stay visible to the collector: their dicts may come to hold a cycle
after the state is written. An edge list is read in place by the integer layouts and declined in
place by the plain batch: it must build exactly what the same items as a tuple (read through a
snapshot) build, and a state restores as its item-by-item replay does."""

import gc
import pickle
import weakref

import pytest

from quorvex import _qvx

Graph, DiGraph = _qvx.Graph, _qvx.DiGraph
CLASSES = [Graph, DiGraph]


class Node:
    """A node object that can be made part of a cycle through the state."""

    def __init__(self, i):
        self.i = i
        self.back = None

    def __hash__(self):
        return hash(self.i)

    def __eq__(self, other):
        return isinstance(other, Node) and other.i == self.i

    def __repr__(self):
        return "Node(%d)" % self.i


def state_of(G, how):
    return G.__getstate__() if how == "getstate" else G.__reduce_ex__(pickle.HIGHEST_PROTOCOL)[2]


def node_cycle(cls, how):
    """A cycle node object -> state entry -> node object, left once graph and state are dropped."""
    G = cls()
    a, b = Node(1), Node(2)
    G.add_edge(a, b, weight=1.0)
    edge = state_of(G, how)["edges"][0]
    a.back = edge
    return weakref.ref(a), gc.is_tracked(edge)


def dict_cycle(cls, how):
    """An entry whose dict is turned into a cycle through the entry itself."""
    G = cls()
    G.add_edges_from([(i, i + 1) for i in range(10)])
    entry = state_of(G, how)["edges"][-1]
    entry[2]["me"] = entry  # the dict becomes tracked; the entry must be found through it
    box = Node(99)
    entry[2]["box"] = box
    return weakref.ref(box), gc.is_tracked(entry)


@pytest.mark.parametrize("make", [node_cycle, dict_cycle])
@pytest.mark.parametrize("how", ["getstate", "reduce"])
@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_cycles_through_state_entries_are_collected(cls, how, make):
    probe, tracked = make(cls, how)
    gc.collect()
    assert tracked and probe() is None


def int_graph(cls, n):
    G = cls()
    G.add_nodes_from(range(n))
    return G


BATCHES = {
    # (int, int, dict) between existing int nodes: the int-named layout, in place for a list.
    "triples between existing nodes": lambda: [(i, (i * 7 + 1) % 40, {"w": i * 0.5}) for i in range(39)],
    # A later item of another shape: the plain batch declines in place, the attributed one takes it.
    "pairs then a triple": lambda: [(i, i + 1) for i in range(30)] + [(3, 20, {"w": 1})],
    "a triple then pairs": lambda: [(3, 20, {"w": 1})] + [(i, i + 1) for i in range(30)],
    # A repeated pair and a new node: the general staging after the layouts decline in place.
    "repeats and new nodes": lambda: [(i % 5, 50 + i % 3, {"w": i}) for i in range(20)],
    # Values the batches leave to the per-item path.
    "a list value": lambda: [(i, i + 1, {"w": 1.0}) for i in range(20)] + [(1, 2, {"tags": [1]})],
    "self-loops and empty dicts": lambda: [(i, i, {}) for i in range(10)] + [(i, i + 2, {}) for i in range(10)],
}


def contents(G):
    return (
        [(repr(n), sorted(d.items())) for n, d in G.nodes(data=True)],
        [(repr(u), repr(v), sorted(d.items())) for u, v, d in G.edges(data=True)],
        [(repr(n), [repr(m) for m in G.adj[n]]) for n in G],
        G.nodes_seq,
        G.edges_seq,
        [r["operation"] for r in G.decision_records()],
    )


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("fresh", [False, True], ids=["int nodes", "fresh"])
@pytest.mark.parametrize("batch", list(BATCHES))
def test_a_list_builds_what_the_same_tuple_builds(cls, fresh, batch):
    built = []
    for form in (list, tuple):
        G = cls() if fresh else int_graph(cls, 40)
        G.add_edges_from(form(BATCHES[batch]()))
        built.append(contents(G))
    assert built[0] == built[1]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_restore_of_a_weighted_state_matches_the_item_replay(cls):
    G = int_graph(cls, 60)
    G.add_edges_from([(i, (i * 11 + 3) % 60, {"weight": i / 7}) for i in range(60) if i != (i * 11 + 3) % 60])
    st = G.__getstate__()
    fast = pickle.loads(pickle.dumps(G, pickle.HIGHEST_PROTOCOL))
    slow = cls.__new__(cls)
    slow.__setstate__(dict(st, edges=tuple(st["edges"])))
    assert contents(fast)[:5] == contents(slow)[:5]
    assert contents(fast)[:3] == contents(G)[:3]
