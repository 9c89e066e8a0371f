"""closeness_centrality, harmonic_centrality and the measuring entries _closeness_centrality_arm and
_harmonic_centrality_arm (values on small shapes over the four classes, the argument errors in
their order, and harmonic sums added in the iteration order of an interpreter set of the nodes,
checked against the running interpreter on both sides of the 500-node switch)."""

import random
import struct
from collections import deque

import pytest

from rodozezu.exception import RodozezUNotImplemented
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]
UNDIRECTED = [Graph, MultiGraph]
DIRECTED = [DiGraph, MultiDiGraph]
ARMS = ["auto", "persource", "chunked"]
cc, hc = _qvx.closeness_centrality, _qvx.harmonic_centrality


def build(cls, edges, nodes=()):
    """`nodes` first, then the edges; a multigraph gets every edge twice."""
    G = cls()
    for n in nodes:
        G.add_node(n)
    for u, v in edges:
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(u, v)
    return G


def bits(d):
    return {k: struct.pack("<d", v) for k, v in d.items()}


def distances_to(G, u):
    """Hop distances d(t, u) for every t that reaches u."""
    back = {x: set() for x in G}
    for x in G:
        for y in G[x]:
            back[y].add(x)  # x -> y, so y is reached from x
    dist = {u: 0}
    q = deque([u])
    while q:
        x = q.popleft()
        for y in back[x]:
            if y not in dist:
                dist[y] = dist[x] + 1
                q.append(y)
    return dist


def interpreter_harmonic(G):
    """Each score's terms added in the iteration order of a set built of the nodes one by one."""
    order = set()
    for n in G:
        order.add(n)
    out = {}
    for u in G:
        d = distances_to(G, u)
        s = 0.0
        for t in order:
            if t != u and t in d:
                s = s + 1.0 / d[t]
        out[u] = s
    return out


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_closeness_two_components_and_path(cls):
    G = build(cls, [("a", "b"), ("c", "d"), ("d", "e")])
    assert cc(G)["a"] == 0.25
    assert cc(G, wf_improved=False)["a"] == 1.0
    assert cc(G, False) == {"a": 1.0, "b": 1.0, "c": 2 / 3, "d": 1.0, "e": 2 / 3}
    P = build(cls, [("a", "b"), ("b", "c")])
    assert cc(P) == {"a": 2 / 3, "b": 1.0, "c": 2 / 3}
    assert hc(P) == {"a": 1.5, "b": 2.0, "c": 1.5}


@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_measures_towards_the_node(cls):
    G = build(cls, [(0, 1), (1, 2)])
    assert hc(G) == {0: 0.0, 1: 1.0, 2: 1.5}
    assert cc(G) == {0: 0.0, 1: 0.5, 2: 2 / 3}
    ab = build(cls, [("a", "b")])
    assert cc(ab) == cc(ab, wf_improved=False) == {"a": 0.0, "b": 1.0}


@pytest.mark.parametrize("cls", ALL)
def test_empty_edgeless_and_single(cls):
    assert cc(cls()) == {} and hc(cls()) == {}
    G = build(cls, [], nodes=[3, 1, 2])
    assert cc(G) == cc(G, wf_improved=False) == {3: 0.0, 1: 0.0, 2: 0.0}
    assert hc(G) == {3: 0.0, 1: 0.0, 2: 0.0}
    if not G.is_directed():
        assert [_qvx._harmonic_centrality_arm(G, a) for a in ARMS] == [3, 3, 3]
        assert [_qvx._closeness_centrality_arm(cls(), a) for a in ARMS] == [0, 0, 0]
        assert [_qvx._harmonic_centrality_arm(cls(), a) for a in ARMS] == [0, 0, 0]


def test_harmonic_sum_adds_one_term_per_node():
    G = build(Graph, [(0, 1), (1, 2)] + [(2, leaf) for leaf in range(3, 9)])
    assert hc(G)[0] == 3.5000000000000004
    for arm in ARMS:
        assert _qvx._harmonic_centrality_arm(G, arm) == 9
        assert _qvx._closeness_centrality_arm(G, arm) == 9


def test_nodes_come_back_as_the_users_objects():
    a, b = ("a",), ("b",)
    G = build(Graph, [(a, b)])
    for d in (cc(G), hc(G)):
        assert [k is n for k, n in zip(d, [a, b])] == [True, True]


@pytest.mark.parametrize(
    "f, args, exc, text",
    [
        (_qvx._closeness_centrality_arm, (Graph(), "Auto"), ValueError,
         'unknown arm "Auto"; expected auto|persource|chunked'),
        (_qvx._harmonic_centrality_arm, (Graph(), "chunk"), ValueError,
         'unknown arm "chunk"; expected auto|persource|chunked'),
        (_qvx._closeness_centrality_arm, (DiGraph(), "nope"), RodozezUNotImplemented,
         "not implemented for directed type"),
        (_qvx._harmonic_centrality_arm, (MultiDiGraph(), "auto"), RodozezUNotImplemented,
         "not implemented for directed type"),
        (_qvx._closeness_centrality_arm, (Graph(), None), TypeError, "arm"),
        (cc, (Graph(), 1), TypeError, "wf_improved"),
        (hc, (), TypeError, None),
    ],
)
def test_errors_in_order(f, args, exc, text):
    with pytest.raises(exc) as info:
        f(*args)
    if text is not None and exc is TypeError:
        assert text in str(info.value)
    elif text is not None:
        assert str(info.value) == text


def random_graph(cls, n, labels, seed):
    rng = random.Random(seed)
    G = cls()
    for x in labels:
        G.add_node(x)
    for i in range(1, n - n // 10):
        G.add_edge(labels[i], labels[rng.randrange(i)])
    for _ in range(n // 3):
        G.add_edge(labels[rng.randrange(n)], labels[rng.randrange(n)])
    return G


@pytest.mark.parametrize("n", [60, 499, 500, 600])
@pytest.mark.parametrize("kind", ["str", "shuffled_int"])
@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_harmonic_adds_terms_in_set_order(n, kind, cls):
    # A set of small ints iterates in value order, not insertion order; strings in hash order.
    labels = [f"v{i}" for i in range(n)] if kind == "str" else random.Random(n).sample(range(n), n)
    G = random_graph(cls, n, labels, seed=n)
    assert bits(hc(G)) == bits(interpreter_harmonic(G))


def test_closeness_arms_count_every_node():
    G = random_graph(Graph, 520, list(range(520)), seed=5)
    assert [_qvx._closeness_centrality_arm(G, a) for a in ARMS] == [520] * 3
    assert [_qvx._harmonic_centrality_arm(G, a) for a in ARMS] == [520] * 3


def test_hostile_equality_raises_and_the_graph_stays_whole():
    class Clash:
        def __init__(self, v):
            self.v = v

        def __hash__(self):
            return 7

        def __eq__(self, other):
            raise RuntimeError("no comparing")

    a, b = Clash(1), Clash(2)
    G = Graph()
    G.add_edge(a, b)
    with pytest.raises(RuntimeError, match="no comparing"):
        hc(G)
    assert len(G) == 2
    assert _qvx._harmonic_centrality_arm(G, "auto") == 2


def interpreter_closeness(G, wf_improved=True):
    n = len(G)
    out = {}
    for u in G:
        d = distances_to(G, u)
        r, total = len(d), sum(d.values())
        c = 0.0 if r < 2 or total == 0 else (r - 1) / total
        if c and wf_improved and n > 1:
            c = c * ((r - 1) / (n - 1))
        out[u] = c
    return out


@pytest.mark.parametrize("n", [50, 700])
@pytest.mark.parametrize("cls", ALL)
def test_removed_nodes_leave_holes(cls, n):
    G = random_graph(cls, n, list(range(n)), seed=3)
    for x in random.Random(1).sample(range(n), n // 7):
        G.remove_node(x)
    assert bits(hc(G)) == bits(interpreter_harmonic(G))
    assert bits(cc(G)) == bits(interpreter_closeness(G))
    assert bits(cc(G, wf_improved=False)) == bits(interpreter_closeness(G, False))
    if not G.is_directed():
        assert [_qvx._closeness_centrality_arm(G, a) for a in ARMS] == [len(G)] * 3
