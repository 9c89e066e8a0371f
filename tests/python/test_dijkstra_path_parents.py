"""single_source_dijkstra_path builds its paths from the search's parents by dense index: on a
table of random graphs of the four classes, every path runs from the source over edges of the
graph, weighs its node's length, extends its predecessor's path by one node, and shows the
caller's own node objects; the dict follows the lengths' settle order. Repeated and interleaved
calls (another graph searched in between) give the same answer, and the pair searches agree with
the lengths."""

import random

import pytest

from quorvex import _qvx

ALL = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]

CASES = [
    # (seed, nodes, edges, integer weights)
    (1, 30, 70, True),
    (2, 60, 150, False),
    (3, 25, 120, True),
]


class Key:
    """A node object compared by value, so identity shows which object a result hands back."""

    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return isinstance(other, Key) and other.v == self.v

    def __hash__(self):
        return hash(("Key", self.v))

    def __repr__(self):
        return f"Key({self.v})"


def random_graph(cls, seed, n, m, integer):
    rnd = random.Random(seed)
    keys = [Key(i) for i in range(n)]
    G = cls()
    G.add_nodes_from(keys)
    for _ in range(m):
        u, v = rnd.randrange(n), rnd.randrange(n)
        w = rnd.randint(1, 3) if integer else rnd.uniform(0.5, 5.0)
        G.add_edge(keys[u], keys[v], weight=w)
    return G, keys


def least_weight(G, u, v):
    if G.is_multigraph():
        return min(d.get("weight", 1) for d in G[u][v].values())
    return G[u][v].get("weight", 1)


@pytest.mark.parametrize("cls", ALL, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed,n,m,integer", CASES)
def test_paths_extend_their_parents_and_weigh_their_lengths(cls, seed, n, m, integer):
    G, keys = random_graph(cls, seed, n, m, integer)
    other, _ = random_graph(cls, seed + 100, 4 * n, 8 * m, integer)
    own = {k.v: k for k in keys}
    src = keys[0]
    first = _qvx.single_source_dijkstra_path(G, src)
    _qvx.single_source_dijkstra_path(other, keys[0] if keys[0] in other else next(iter(other)))
    again = _qvx.single_source_dijkstra_path(G, src)
    assert list(again.items()) == list(first.items())
    lengths = _qvx.single_source_dijkstra_path_length(G, src)
    assert list(first) == list(lengths)
    assert first[src] == [src]
    for node, path in first.items():
        assert node is own[node.v]
        assert all(x is own[x.v] for x in path)
        assert path[0] is src and path[-1] is node
        assert len(set(path)) == len(path)
        total = 0
        for a, b in zip(path, path[1:]):
            assert G.has_edge(a, b)
            total += least_weight(G, a, b)
        assert total == pytest.approx(lengths[node], abs=1e-9)
        if len(path) > 1:
            assert first[path[-2]] == path[:-1]


@pytest.mark.parametrize("cls", ALL, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed,n,m,integer", CASES)
def test_pair_searches_repeated_and_interleaved_agree_with_the_lengths(cls, seed, n, m, integer):
    G, keys = random_graph(cls, seed, n, m, integer)
    other, other_keys = random_graph(cls, seed + 200, 5 * n, 10 * m, integer)
    rnd = random.Random(seed)
    for _ in range(15):
        s, t = keys[rnd.randrange(n)], keys[rnd.randrange(n)]
        a, b = other_keys[rnd.randrange(5 * n)], other_keys[rnd.randrange(5 * n)]
        lengths = _qvx.single_source_dijkstra_path_length(G, s)
        if t not in lengths:
            with pytest.raises(Exception):
                _qvx.bidirectional_dijkstra(G, s, t)
            continue
        runs = []
        for _ in range(2):
            try:
                _qvx.bidirectional_dijkstra(other, a, b)
            except Exception:
                pass
            runs.append((_qvx.bidirectional_dijkstra(G, s, t), _qvx.astar_path(G, s, t)))
        assert runs[0] == runs[1]
        (length, _, path), apath = runs[0]
        assert length == pytest.approx(lengths[t], abs=1e-9)
        for p in (path, apath):
            assert p[0] == s and p[-1] == t
            assert sum(least_weight(G, x, y) for x, y in zip(p, p[1:])) == pytest.approx(lengths[t], abs=1e-9)
