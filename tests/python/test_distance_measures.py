"""The eccentricity family: eccentricity, diameter, radius, center, periphery and the measuring
entry _distance_measures_arm (answers on small shapes, name order, the refusals in their order,
multigraphs, node identity, and every arm on graphs around the chunk boundaries against a plain
breadth-first reference)."""

import random
from collections import deque

import pytest

from rodozezu.exception import RodozezUError, RodozezUNotImplemented, RodozezUPointlessConcept
from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
UNDIRECTED = [Graph, MultiGraph]
DIRECTED = [DiGraph, MultiDiGraph]
ARMS = ["auto", "persource", "chunked"]
FIVE = [_qvx.eccentricity, _qvx.diameter, _qvx.radius, _qvx.center, _qvx.periphery]


def build(cls, edges, nodes=()):
    G = cls()
    for n in nodes:
        G.add_node(n)
    for u, v in edges:
        G.add_edge(u, v)
    return G


def reference_eccentricity(G):
    adj = {u: set(G[u]) for u in G}
    out = {}
    for s in G:
        dist = {s: 0}
        q = deque([s])
        while q:
            u = q.popleft()
            for v in adj[u]:
                if v not in dist:
                    dist[v] = dist[u] + 1
                    q.append(v)
        out[s] = max(dist.values())
    return out


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_cycle_center_and_periphery_in_name_order(cls):
    G = build(cls, [(i, i % 12 + 1) for i in range(1, 13)])
    names = [1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9]
    assert _qvx.center(G) == names
    assert _qvx.periphery(G) == names
    ecc = _qvx.eccentricity(G)
    assert list(ecc) == list(range(1, 13))
    assert set(ecc.values()) == {6}
    assert _qvx.diameter(G) == _qvx.radius(G) == 6


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_path_and_single_node(cls):
    G = build(cls, [(0, 1), (1, 2)])
    assert _qvx.eccentricity(G) == {0: 2, 1: 1, 2: 2}
    assert (_qvx.diameter(G), _qvx.radius(G)) == (2, 1)
    assert _qvx.center(G) == [1]
    assert _qvx.periphery(G) == [0, 2]
    one = build(cls, [], nodes=["x"])
    assert _qvx.eccentricity(one) == {"x": 0}
    assert (_qvx.diameter(one), _qvx.radius(one), _qvx.center(one), _qvx.periphery(one)) == (0, 0, ["x"], ["x"])


def test_multigraph_parallel_edges_and_self_loops_are_its_projection():
    M = MultiGraph()
    for u, v in [(0, 1), (0, 1), (1, 2), (2, 2), (2, 3), (3, 3)]:
        M.add_edge(u, v)
    G = build(Graph, [(0, 1), (1, 2), (2, 3)])
    for f in FIVE:
        assert f(M) == f(G)
    assert _qvx._distance_measures_arm(M, "persource") == 3


def test_nodes_come_back_as_the_users_objects():
    a, b, c = ("a", 1), ("b", 2), ("c", 3)
    G = build(Graph, [(a, b), (b, c)])
    assert _qvx.center(G)[0] is b
    assert [x is y for x, y in zip(_qvx.periphery(G), [a, c])] == [True, True]
    assert all(k is n for k, n in zip(_qvx.eccentricity(G), [a, b, c]))


@pytest.mark.parametrize("f", FIVE)
@pytest.mark.parametrize("cls", DIRECTED)
def test_directed_refused(f, cls):
    with pytest.raises(RodozezUNotImplemented, match="^not implemented for directed type$"):
        f(build(cls, [(0, 1)]))


@pytest.mark.parametrize("f", FIVE)
@pytest.mark.parametrize("cls", UNDIRECTED)
def test_empty_and_disconnected_refused(f, cls):
    with pytest.raises(RodozezUPointlessConcept, match=r"^G has no nodes\.$"):
        f(cls())
    with pytest.raises(RodozezUError, match="^Found infinite path length because the graph is not connected$"):
        f(build(cls, [(0, 1), (1, 2)], nodes=[9]))


@pytest.mark.parametrize("cls", UNDIRECTED)
def test_arm_skips_the_checks(cls):
    G = build(cls, [(0, 1), (1, 2)], nodes=[9])
    assert [_qvx._distance_measures_arm(G, a) for a in ARMS] == [2, 2, 2]
    assert [_qvx._distance_measures_arm(cls(), a) for a in ARMS] == [0, 0, 0]


@pytest.mark.parametrize(
    "graph, arm, exc, text",
    [
        (lambda: build(Graph, [(0, 1)]), "Auto", ValueError, 'unknown arm "Auto"; expected auto|persource|chunked'),
        (lambda: build(Graph, [(0, 1)]), "a\n\"", ValueError, r'unknown arm "a\n\""; expected auto|persource|chunked'),
        (lambda: build(DiGraph, [(0, 1)]), "Auto", RodozezUNotImplemented, "not implemented for directed type"),
        (lambda: build(MultiDiGraph, [(0, 1)]), "auto", RodozezUNotImplemented, "not implemented for directed type"),
        (lambda: build(Graph, [(0, 1)]), 1, TypeError, None),
    ],
)
def test_arm_errors_in_order(graph, arm, exc, text):
    with pytest.raises(exc) as info:
        _qvx._distance_measures_arm(graph(), arm)
    if text is not None:
        assert str(info.value) == text
    else:
        assert "arm" in str(info.value)


def test_missing_and_extra_arguments():
    with pytest.raises(TypeError):
        _qvx.diameter()
    with pytest.raises(TypeError):
        _qvx._distance_measures_arm(Graph())
    assert _qvx.diameter(g=build(Graph, [(0, 1)])) == 1


@pytest.mark.parametrize("n", [64, 65, 499, 500, 600])
def test_every_arm_against_reference(n):
    rng = random.Random(n)
    G = Graph()
    G.add_node(0)
    for i in range(1, n):
        G.add_edge(i, rng.randrange(i))
    for _ in range(n // 4):
        G.add_edge(rng.randrange(n), rng.randrange(n))
    want = reference_eccentricity(G)
    assert _qvx.eccentricity(G) == want
    assert [_qvx._distance_measures_arm(G, a) for a in ARMS] == [max(want.values())] * 3
    r = min(want.values())
    assert _qvx.center(G) == sorted((u for u in G if want[u] == r), key=lambda u: str(u).encode())
