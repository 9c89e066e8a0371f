"""Edge and subset betweenness entries: edge_betweenness_centrality, the edge subset entries and the
node subset entries (values on small shapes and against a pair-by-pair reference, key orientation
and order, undefined scales, the split of a non-target by path counts, the weight rule and sync of the
weighted road, multigraphs, argument errors, node identity and a hash that edits the graph)."""

import itertools
import math
import random

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx

from thread_helpers import mutating

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]

ebc = _qvx.edge_betweenness_centrality
esub = _qvx.edge_betweenness_centrality_subset_rust
esubw = _qvx.edge_betweenness_centrality_subset_weighted_rust
nsub = _qvx.betweenness_centrality_subset_rust
nsubw = _qvx.betweenness_centrality_subset_weighted_rust


def build(cls, edges, nodes=(), key="w"):
    """`nodes` first, then each (u, v) or (u, v, weight) edge; a multigraph gets every edge twice,
    which changes no answer (the copies weigh the same)."""
    G = cls()
    for n in nodes:
        G.add_node(n)
    for e in edges:
        attrs = {key: e[2]} if len(e) == 3 else {}
        for _ in range(2 if G.is_multigraph() else 1):
            G.add_edge(e[0], e[1], **attrs)
    return G


def assert_edge_entries_refuse(G):
    """The edge entries refuse a multigraph: a dict keyed by node pairs cannot give each parallel
    edge its own share (the node subset entries still answer)."""
    nodes = list(G)
    calls = [lambda: ebc(G), lambda: ebc(G, nodes[:1], "w"), lambda: ebc(G, weight="w", normalized=False),
             lambda: esub(G, nodes, nodes), lambda: esubw(G, nodes, nodes, "w", True)]
    for call in calls:
        with pytest.raises(RodozezUNotImplemented, match="^not implemented for multigraph type$"):
            call()


def same(a, b):
    """Dicts equal in keys, key order and values (NaN equal to NaN, floats to 1e-12)."""
    assert list(a) == list(b)
    for k in a:
        assert (math.isnan(a[k]) and math.isnan(b[k])) or math.isclose(a[k], b[k], abs_tol=1e-12), (k, a[k], b[k])


PATH = [("a", "b"), ("b", "c")]
DIAMOND = [(0, 1), (0, 2), (1, 3), (2, 3)]
SPLIT = [(0, 1), (0, 2), (0, 3), (1, 4), (2, 4), (3, 5), (4, 6), (5, 6), (6, 7)]
TRIANGLE = [(0, 1, 1), (1, 2, 1), (0, 2, 3)]


# ---- a pair-by-pair reference ----


def shortest_paths(G, s, t, key=None):
    """Every shortest s-t path as a list of nodes, weights read from `key` (1 when absent), the
    lightest parallel edge of a multigraph."""
    def weight(u, v):
        if key is None:
            return 1
        data = G[u][v]
        if G.is_multigraph():
            return min(d.get(key, 1) for d in data.values())
        return data.get(key, 1)

    dist = {s: 0}
    # Relax every edge n times: the graphs are tiny and the weights positive.
    for _ in range(len(G)):
        for u in list(dist):
            for v in G[u]:
                if v == u:
                    continue
                alt = dist[u] + weight(u, v)
                if v not in dist or alt < dist[v]:
                    dist[v] = alt
    if t not in dist or s == t:
        return []
    paths = []

    def walk(path):
        u = path[-1]
        if u == t:
            paths.append(list(path))
            return
        for v in G[u]:
            if v != u and v in dist and dist[u] + weight(u, v) == dist[v] and dist[v] <= dist[t]:
                walk(path + [v])

    walk([s])
    return paths


def edge_key(G, u, v):
    if G.is_directed():
        return (u, v)
    return (u, v) if str(u).encode() <= str(v).encode() else (v, u)


def reference_edges(G, sources, key=None, normalized=True):
    """Edge betweenness summed pair by pair over the sources' shortest paths, scaled as the kernel
    scales a source list."""
    nodes = list(G)
    score = {}
    for u, v in G.edges():
        score[edge_key(G, u, v)] = 0.0
    srcs = [s for s in sources if s in G]
    for s in srcs:
        for t in nodes:
            paths = shortest_paths(G, s, t, key)
            for p in paths:
                for u, v in zip(p, p[1:]):
                    score[edge_key(G, u, v)] += 1.0 / len(paths)
    n, k = len(nodes), len(srcs)
    if n >= 2:
        f = 1.0 / ((n - 1) * k) if normalized else (n / k if G.is_directed() else n / (2 * k))
        score = {e: x * f for e, x in score.items()}
    return dict(sorted(score.items(), key=lambda kv: (str(kv[0][0]).encode(), str(kv[0][1]).encode())))


def reference_subset_nodes(G, sources, targets, key=None, normalized=False):
    nodes = list(G)
    score = dict.fromkeys(nodes, 0.0)
    tset = {t for t in targets if t in G}
    for s in [s for s in sources if s in G]:
        for t in tset:
            paths = shortest_paths(G, s, t, key)
            for p in paths:
                for v in p[1:-1]:
                    score[v] += 1.0 / len(paths)
    n = len(nodes)
    if normalized:
        f = 1.0 / ((n - 1) * (n - 2)) if n > 2 else 1.0
    else:
        f = 1.0 if G.is_directed() else 0.5
    return {v: x * f for v, x in score.items()}


def reference_subset_edges(G, sources, targets, key=None, normalized=False):
    """Subset edge betweenness summed pair by pair: every shortest path from a source to a target
    adds 1 / (the pair's number of shortest paths) to each of its edges."""
    score = {edge_key(G, u, v): 0.0 for u, v in G.edges()}
    tset = {t for t in targets if t in G}
    for s in [s for s in sources if s in G]:
        for t in tset:
            paths = shortest_paths(G, s, t, key)
            for p in paths:
                for u, v in zip(p, p[1:]):
                    score[edge_key(G, u, v)] += 1.0 / len(paths)
    n = len(G)
    if normalized:
        f = 1.0 / (n * (n - 1)) if n != 1 else 1.0
    else:
        f = 1.0 if G.is_directed() else 0.5
    return {e: x * f for e, x in score.items()}


def random_graph(cls, n, p, seed, weighted=False):
    rng = random.Random(seed)
    G = cls()
    G.add_nodes_from(rng.sample(range(100), n))
    order = list(G)
    for u, v in itertools.product(order, order):
        if u != v and (cls().is_directed() or order.index(u) < order.index(v)) and rng.random() < p:
            G.add_edge(u, v, w=rng.choice([1, 2, 3]) if weighted else 1)
    return G


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("seed", range(4))
def test_against_pair_by_pair_reference(cls, seed):
    G = random_graph(cls, 9, 0.35, seed, weighted=True)
    nodes = list(G)
    rng = random.Random(seed)
    some = rng.sample(nodes, 3) + [nodes[0], "absent"]
    targets = rng.sample(nodes, 4)
    if G.is_multigraph():
        assert_edge_entries_refuse(G)
    for normalized in (True, False):
        if not G.is_multigraph():
            same(ebc(G, normalized=normalized), reference_edges(G, nodes, normalized=normalized))
            same(ebc(G, some, normalized=normalized), reference_edges(G, some, normalized=normalized))
            same(ebc(G, some, "w", normalized), reference_edges(G, some, "w", normalized))
        same(nsub(G, some, targets, normalized), reference_subset_nodes(G, some, targets, None, normalized))
        same(nsubw(G, some, targets, "w", normalized), reference_subset_nodes(G, some, targets, "w", normalized))


# ---- edge betweenness ----


@pytest.mark.parametrize("cls", ALL)
def test_path_values(cls):
    G = build(cls, PATH)
    if G.is_multigraph():
        return assert_edge_entries_refuse(G)
    if G.is_directed():
        # a->b carries a->b and a->c, b->c carries b->c and a->c: 2 each, scaled n / k = 1.
        assert ebc(G) == {("a", "b"): 1 / 3, ("b", "c"): 1 / 3}
    else:
        assert ebc(G) == {("a", "b"): 0.6666666666666666, ("b", "c"): 0.6666666666666666}
    assert ebc(G, normalized=False) == {("a", "b"): 2.0, ("b", "c"): 2.0}
    assert ebc(G, weight="w", normalized=False) == ebc(G, normalized=False)
    assert ebc(G, None, None, True) == ebc(G, sources=list(G)) == ebc(G)


@pytest.mark.parametrize(
    "cls, edges, nodes, want",
    [
        (Graph, [(10, 9)], (), {(10, 9): 1.0}),
        (Graph, [(2, 10)], (), {(10, 2): 1.0}),
        (Graph, [("a", "b")], ("b", "a"), {("a", "b"): 1.0}),
        (Graph, [("a", "b"), ("a", "a")], (), {("a", "a"): 0.0, ("a", "b"): 1.0}),
        (DiGraph, [("a", "b"), ("b", "a")], (), {("a", "b"): 0.5, ("b", "a"): 0.5}),
        (DiGraph, [("b", "a"), ("a", "a")], (), {("a", "a"): 0.0, ("b", "a"): 0.5}),
        (Graph, [], (1, 2, 3), {}),
        (Graph, [], (), {}),
    ],
)
def test_keys_orientation_and_order(cls, edges, nodes, want):
    for c in (cls, MultiGraph if cls is Graph else MultiDiGraph):
        G = build(c, edges, nodes)
        if G.is_multigraph():
            assert_edge_entries_refuse(G)
            continue
        for weight in (None, "w"):
            got = ebc(G, weight=weight)
            assert list(got.items()) == list(want.items())


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("weight", [None, "w"])
def test_source_lists(cls, weight):
    G = build(cls, PATH)
    if G.is_multigraph():
        return assert_edge_entries_refuse(G)
    # No source names a node: 0 x an infinite scale, every edge undefined.
    for sources in (["zz"], [], ("zz", "yy")):
        same(ebc(G, sources=sources, weight=weight), {("a", "b"): math.nan, ("b", "c"): math.nan})
    # A repeated source doubles both the sums and k.
    assert ebc(G, ["a", "a", "zz"], weight) == ebc(G, ["a"], weight)
    one = ebc(G, ["a"], weight, False)
    want = {("a", "b"): 6.0, ("b", "c"): 3.0} if G.is_directed() else {("a", "b"): 3.0, ("b", "c"): 1.5}
    assert one == want
    # A single node: no scale at all.
    assert ebc(build(cls, [("a", "a")]), ["zz"], weight) == {("a", "a"): 0.0}


def test_result_keys_are_the_users_node_objects():
    class Node:
        def __init__(self, name):
            self.name = name

        def __hash__(self):
            return hash(self.name)

        def __eq__(self, other):
            return isinstance(other, Node) and other.name == self.name

        def __repr__(self):
            return self.name

    x, y, z = Node("x"), Node("y"), Node("z")
    G = build(Graph, [(x, y), (y, z)])
    for got in (ebc(G), ebc(G, weight="w"), esub(G, [x], [z]), esubw(G, [x], [z], "w")):
        (a, b), (c, d) = list(got)
        assert a is x and b is y and c is y and d is z


@pytest.mark.parametrize("action", ["edit", "raise"])
def test_a_hostile_hash_while_the_result_is_built(action):
    G = Graph()

    class Node:
        armed = False

        def __init__(self, name):
            self.name = name

        def __hash__(self):
            if Node.armed:
                Node.armed = False
                if action == "raise":
                    raise KeyError("hash")
                G.add_edge("p", "q")
            return hash(self.name)

        def __eq__(self, other):
            return isinstance(other, Node) and other.name == self.name

    nodes = [Node(str(i)) for i in range(6)]
    for u, v in zip(nodes, nodes[1:]):
        G.add_edge(u, v)
    calls = [lambda: ebc(G), lambda: ebc(G, weight="w"), lambda: esub(G, nodes, nodes),
             lambda: esubw(G, nodes, nodes, "w")]
    for call in calls:
        Node.armed = True
        # The graph stays borrowed until the dict is made: an edit is refused, an error propagates.
        with pytest.raises(KeyError if action == "raise" else RuntimeError):
            call()
        assert G.number_of_edges() == 5 and "p" not in G
        assert {frozenset(e) for e in call()} == {frozenset(e) for e in G.edges()}


# ---- subset edge betweenness ----


@pytest.mark.parametrize(
    "edges, sources, targets, normalized, want",
    [
        # Both shortest paths to 3 share its 1.0 by path counts (0.5 each before halving).
        (DIAMOND, [0], [3], False, {(0, 1): 0.25, (0, 2): 0.25, (1, 3): 0.25, (2, 3): 0.25}),
        # The target 1 adds its own 1.0 to edge (0, 1): (0.5 + 1.0) before halving.
        (DIAMOND, [0], [1, 3], False, {(0, 1): 0.75, (0, 2): 0.25, (1, 3): 0.25, (2, 3): 0.25}),
        # Node 6 is no target: its 1.0 splits by path counts, 2/3 to (4, 6) and 1/3 to (5, 6), so
        # each of the three shortest 0-7 paths carries a third (halved: 1/6) on every edge.
        (SPLIT, [0], [7], False,
         {(0, 1): 1 / 6, (0, 2): 1 / 6, (0, 3): 1 / 6, (1, 4): 1 / 6, (2, 4): 1 / 6, (3, 5): 1 / 6,
          (4, 6): 1 / 3, (5, 6): 1 / 6, (6, 7): 0.5}),
        ([(0, 1), (1, 2)], [0], [2], True, {(0, 1): 1 / 6, (1, 2): 1 / 6}),
        ([(0, 1), (1, 2)], [0], [1], False, {(0, 1): 0.5, (1, 2): 0.0}),
        # A repeated source doubles, a repeated or absent target counts once or not at all.
        ([(0, 1), (1, 2)], [0, 0, 9], [2, 2, 9], False, {(0, 1): 1.0, (1, 2): 1.0}),
        ([(0, 1), (1, 2)], [], [2], False, {(0, 1): 0.0, (1, 2): 0.0}),
        ([(0, 0)], [0], [0], True, {(0, 0): 0.0}),
        ([(2, 10)], [2], [10], False, {(10, 2): 0.5}),
    ],
)
@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_subset_edge_values(cls, edges, sources, targets, normalized, want):
    G = build(cls, edges)
    if G.is_multigraph():
        return assert_edge_entries_refuse(G)
    assert list(esub(G, sources, targets, normalized).items()) == list(want.items())
    # Unit weights: the weighted kernel gives the same values.
    assert list(esubw(G, sources, targets, "w", normalized).items()) == list(want.items())


def layered(cls, seed):
    """Layers of 1 to 3 nodes, each node tied to 1 to 3 of the layer before (many shortest paths
    with unequal counts), a few extra edges; sources in the first layer, targets mostly in the last.
    A multigraph pair often gets a heavier twin first, so that its first parallel edge is the wrong
    one to read."""
    rng = random.Random(seed)
    labels = rng.sample(range(40), 40)
    layers, k = [], 0
    for _ in range(rng.randint(3, 5)):
        size = 1 if not layers else rng.randint(1, 3)
        layers.append(labels[k:k + size])
        k += size
    G = cls()
    G.add_nodes_from(labels[:k])
    def tie(u, v, w):
        if G.is_multigraph() and rng.random() < 0.4:
            G.add_edge(u, v, w=w + rng.randint(1, 3))
        G.add_edge(u, v, w=w)
    for prev, layer in zip(layers, layers[1:]):
        for v in layer:
            for u in rng.sample(prev, rng.randint(1, len(prev))):
                tie(u, v, rng.choice([1, 1, 1, 2]))
    nodes = list(G)
    for _ in range(rng.randint(0, 2)):
        u, v = rng.sample(nodes, 2)
        tie(u, v, rng.randint(1, 3))
    targets = rng.sample(layers[-1], rng.randint(1, len(layers[-1])))
    if rng.random() < 0.3:
        targets.append(rng.choice(nodes))
    return G, layers[0], targets


@pytest.mark.parametrize("cls", ALL)
def test_subset_edges_against_the_paths_on_small_graphs(cls):
    for seed in range(300):
        G, sources, targets = layered(cls, seed)
        if G.is_multigraph():
            assert_edge_entries_refuse(G)
            continue
        normalized = seed % 2 == 0
        for key, call in ((None, lambda: esub(G, sources, targets, normalized)),
                          ("w", lambda: esubw(G, sources, targets, "w", normalized))):
            got, want = call(), reference_subset_edges(G, sources, targets, key, normalized)
            assert sorted(got) == sorted(want)
            for e, x in want.items():
                assert math.isclose(got[e], x, abs_tol=1e-12), (seed, key, e, got[e], x)


@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_subset_edge_directed(cls):
    G = build(cls, [(0, 1), (1, 2)])
    if G.is_multigraph():
        return assert_edge_entries_refuse(G)
    assert esub(G, [0], [2]) == {(0, 1): 1.0, (1, 2): 1.0}
    assert esub(G, [0], [2], True) == {(0, 1): 1 / 6, (1, 2): 1 / 6}
    for got in (esub(G, [2], [0]), esubw(G, [2], [0], "w")):
        assert got == {(0, 1): 0.0, (1, 2): 0.0}


@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_subset_edge_weighted_triangle(cls):
    G = build(cls, TRIANGLE, key="weight")
    if G.is_multigraph():
        return assert_edge_entries_refuse(G)
    # 0-1-2 (length 2) beats the direct edge of weight 3, which is still listed.
    assert esubw(G, [0], [2], "weight") == {(0, 1): 0.5, (0, 2): 0.0, (1, 2): 0.5}
    # No edge carries the key: every edge weighs 1 and the direct edge is the shortest path.
    assert esubw(G, [0], [2], "none") == {(0, 1): 0.0, (0, 2): 0.5, (1, 2): 0.0} == esub(G, [0], [2])


# ---- subset node betweenness ----


@pytest.mark.parametrize(
    "cls, edges, sources, targets, normalized, want",
    [
        (Graph, [(0, 1), (1, 2)], [0], [2], False, {0: 0.0, 1: 0.5, 2: 0.0}),
        (Graph, [(0, 1), (1, 2)], [0], [2], True, {0: 0.0, 1: 0.5, 2: 0.0}),
        (DiGraph, [(0, 1), (1, 2)], [0], [2], False, {0: 0.0, 1: 1.0, 2: 0.0}),
        (DiGraph, [(0, 1), (1, 2)], [2], [0], False, {0: 0.0, 1: 0.0, 2: 0.0}),
        (Graph, DIAMOND, [0], [3], False, {0: 0.0, 1: 0.25, 2: 0.25, 3: 0.0}),
        # A node that is a source and a target scores from the other sources' passes only.
        (Graph, [(0, 1), (1, 2)], [0, 1], [1, 2], False, {0: 0.0, 1: 0.5, 2: 0.0}),
        (Graph, [(0, 1), (1, 2)], [0, 0], [2, 2], False, {0: 0.0, 1: 1.0, 2: 0.0}),
        (Graph, [(0, 1)], [0], [1], True, {0: 0.0, 1: 0.0}),
        (Graph, [(0, 1), (1, 2)], ["zz"], [2], False, {0: 0.0, 1: 0.0, 2: 0.0}),
        (Graph, [], (), [], False, {}),
    ],
)
def test_subset_node_values(cls, edges, sources, targets, normalized, want):
    for c in (cls, MultiGraph if cls is Graph else MultiDiGraph):
        G = build(c, edges)
        assert list(nsub(G, sources, targets, normalized).items()) == list(want.items())
        assert list(nsubw(G, sources, targets, "w", normalized).items()) == list(want.items())


# ---- the weighted road ----


@pytest.mark.parametrize(
    "call, edge_entry",
    [
        (lambda G: ebc(G, weight="w"), True),
        (lambda G: ebc(G, ["a"], "w"), True),
        (lambda G: esubw(G, ["a"], ["b"], "w"), True),
        (lambda G: nsubw(G, ["a"], ["b"], "w"), False),
    ],
)
@pytest.mark.parametrize(
    "bad, text",
    [("abc", "'abc'"), (float("nan"), "nan"), (-1, "-1"), (float("-inf"), "-inf"), ({"x": 1}, "{'x': 1}")],
)
def test_unusable_weights_are_refused(call, edge_entry, bad, text):
    for cls in ALL:
        G = build(cls, [("a", "b", bad), ("b", "c", 1)])
        if edge_entry and G.is_multigraph():
            # The multigraph refusal comes before any weight is read.
            with pytest.raises(RodozezUNotImplemented):
                call(G)
            continue
        with pytest.raises(ValueError) as e:
            call(G)
        assert str(e.value) == f"edge ('a', 'b') has an unusable weight: {text}"


@pytest.mark.parametrize("cls", [Graph, MultiGraph])
def test_weight_rule_and_sync(cls):
    # A numeric text counts as its number: 0-1-2 (length 2) beats the direct 2.5.
    G = build(cls, [(0, 1, 1), (1, 2, 1), (0, 2, "2.5")])
    if G.is_multigraph():
        assert_edge_entries_refuse(G)
    else:
        assert esubw(G, [0], [2], "w") == {(0, 1): 0.5, (0, 2): 0.0, (1, 2): 0.5}
        assert ebc(G, [0], "w", False) == {(0, 1): 3.0, (0, 2): 0.0, (1, 2): 1.5}
        # +inf leaves the edge out: the only route to 2 is the text weight's.
        G = build(cls, [(0, 1, 1), (1, 2, float("inf")), (0, 2, "2.5")])
        assert esubw(G, [0], [2], "w") == {(0, 1): 0.0, (0, 2): 0.5, (1, 2): 0.0}
    # Booleans weigh 1 and 0; the zero-weight edge makes two routes to 2 of one length.
    G = build(cls, [(0, 1, False), (1, 2, True), (0, 2, 1)])
    assert nsubw(G, [0], [2], "w") == {0: 0.0, 1: 0.25, 2: 0.0}
    # Attribute edits since the last call are seen.
    G = build(cls, [(0, 1, 1), (1, 2, 1), (0, 2, 3)])
    assert nsubw(G, [0], [2], "w")[1] == 0.5
    if not G.is_multigraph():
        assert esubw(G, [0], [2], "w")[(0, 2)] == 0.0
    for d in (G[0][2].values() if G.is_multigraph() else [G[0][2]]):
        d["w"] = 1
    if not G.is_multigraph():
        assert esubw(G, [0], [2], "w")[(0, 2)] == 0.5
    assert nsubw(G, [0], [2], "w")[1] == 0.0


def test_zero_weight_self_loop_lies_on_no_path():
    for cls in ALL:
        G = build(cls, [(0, 0, 0)], key="weight")
        if not G.is_multigraph():
            assert ebc(G, weight="weight") == {(0, 0): 0.0}
            assert esubw(G, [0], [0], "weight", True) == {(0, 0): 0.0}
        # Nor on a node the search reaches: it never becomes its own predecessor.
        G = build(cls, [(0, 1, 1), (1, 1, 0)], key="weight")
        if not G.is_multigraph():
            assert ebc(G, weight="weight") == {(0, 1): 0.5 if G.is_directed() else 1.0, (1, 1): 0.0}
            assert esubw(G, [0], [1], "weight") == {(0, 1): 0.5 if not G.is_directed() else 1.0, (1, 1): 0.0}
        assert nsubw(G, [0], [1], "weight") == {0: 0.0, 1: 0.0}


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("parallel", [True, False])
def test_edge_entries_refuse_multigraphs(cls, parallel):
    # Two a-b edges, the heavy one first: each has a share of its own that a pair key cannot hold,
    # and without weights the two a-b routes count apart. Without them the class is refused alike.
    M = cls()
    if parallel:
        M.add_edge("a", "b", w=5)
    M.add_edge("a", "b", w=1)
    M.add_edge("a", "c", w=1)
    M.add_edge("c", "b", w=1)
    assert_edge_entries_refuse(M)
    # The node subset entries read the pair's lightest edge.
    assert nsubw(M, ["a"], ["b"], "w")["c"] == 0.0


# ---- arguments ----


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: ebc("x"), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: ebc(Graph(), normalized=1), TypeError, "normalized"),
        (lambda: ebc(Graph(), weight=1), TypeError, "weight"),
        (lambda: ebc(Graph(), sources="ab"), TypeError, "Can't extract `str` to `Vec`"),
        (lambda: ebc(Graph(), sources=5), TypeError, "sources"),
        # conversion order: sources, weight, normalized, then the graph
        (lambda: ebc("x", 5, 1, 1), TypeError, "sources"),
        (lambda: ebc("x", None, 1, 1), TypeError, "weight"),
        (lambda: ebc("x", None, None, 1), TypeError, "normalized"),
        (lambda: ebc("x", [[]]), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: ebc("x", [[]], "w"), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: esub("x", 5, 5, 1), TypeError, "sources"),
        (lambda: esub("x", [], 5, 1), TypeError, "targets"),
        (lambda: esub("x", [], [], 1), TypeError, "normalized"),
        (lambda: esub("x", [], []), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: esubw("x", [], [], None), TypeError, "weight"),
        (lambda: esubw("x", [], [], "w", 1), TypeError, "normalized"),
        (lambda: esubw("x", [], [], "w"), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: esubw(Graph(), [], []), TypeError, "weight"),
        (lambda: nsub("x", "ab", []), TypeError, "Can't extract `str` to `Vec`"),
        (lambda: nsub("x", [], [], 0), TypeError, "normalized"),
        (lambda: nsub("x", [], []), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda: nsubw("x", [], [], 3), TypeError, "weight"),
        (lambda: nsubw("x", [], [], "w"), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
    ],
)
def test_argument_errors(call, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)").replace("`", ".")):
        call()


def test_keywords():
    G = build(Graph, [(0, 1), (1, 2)])
    assert ebc(g=G, sources=[0], weight="w", normalized=False) == ebc(G, [0], "w", False)
    assert esub(g=G, sources=[0], targets=[2], normalized=True) == esub(G, [0], [2], True)
    assert esubw(g=G, sources=[0], targets=[2], weight="w", normalized=True) == esub(G, [0], [2], True)
    assert nsub(g=G, sources=[0], targets=[2], normalized=True) == nsub(G, [0], [2], True)
    assert nsubw(g=G, sources=[0], targets=[2], weight="w", normalized=True) == nsub(G, [0], [2], True)


def test_mutators_from_other_threads_never_crash():
    n = 600
    G = build(Graph, [(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    m = G.number_of_edges()
    with mutating(G, n) as outcomes:
        for _ in range(2):
            assert len(ebc(G)) in (m, m + 1)
            assert len(ebc(G, [0, 5], "w")) in (m, m + 1)
            assert len(esub(G, [0, 5], [9])) in (m, m + 1)
            assert len(nsubw(G, [0, 5], [9], "w")) in (n, n + 1)
    assert set(outcomes) <= {"ok", "Already borrowed"}
