"""Modularity of a partition (its refusal, its weights, self-loops), the greedy modularity merge
sequence against a plain recomputing reference, label propagation against a plain replay, and the
k-clique communities."""

import itertools
import math
import random

import pytest
from rodozezu.algorithms.community.quality import NotAPartition

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    for v in nodes:
        g.add_node(v)
    for e in edges:
        if len(e) == 3:
            g.add_edge(e[0], e[1], weight=e[2])
        else:
            g.add_edge(*e)
    return g


# ---- modularity ----


def reference_modularity(edges, communities, resolution=1.0):
    """Newman's modularity of an undirected simple graph: a self-loop adds 2w to its node's degree
    and w to the weight inside its community."""
    degree = {}
    for u, v, w in edges:
        degree[u] = degree.get(u, 0) + w
        degree[v] = degree.get(v, 0) + w
    m = sum(w for _, _, w in edges)
    total = 0.0
    for c in communities:
        inside = sum(w for u, v, w in edges if u in c and v in c)
        d = sum(degree.get(x, 0) for x in c)
        total += inside / m - resolution * (d / (2 * m)) ** 2
    return total


def reference_directed_modularity(edges, communities, resolution=1.0):
    """The directed (Leicht-Newman) modularity: (1/m) * sum over communities of
    (L_c - resolution * out_c * in_c / m), a loop counted once inside its community."""
    out, inn = {}, {}
    for u, v, w in edges:
        out[u] = out.get(u, 0) + w
        inn[v] = inn.get(v, 0) + w
    m = sum(w for _, _, w in edges)
    total = 0.0
    for c in communities:
        inside = sum(w for u, v, w in edges if u in c and v in c)
        total += inside / m - resolution * sum(out.get(x, 0) for x in c) * sum(inn.get(x, 0) for x in c) / m**2
    return total


def reference_for(G, communities, resolution=1.0):
    """The definition for G's own class: every edge (each parallel edge apart) with its weight."""
    edges = [(u, v, d.get("weight", 1)) for u, v, d in G.edges(data=True)]
    if G.is_directed():
        return reference_directed_modularity(edges, communities, resolution)
    return reference_modularity(edges, communities, resolution)


def test_a_self_loop_counts_twice_in_its_nodes_degree():
    G = build("Graph", [("a", "b"), ("a", "a")])
    assert _qvx.modularity(G, [{"a"}, {"b"}]) == -0.125
    assert _qvx.modularity(G, [{"a", "b"}]) == 0.0


@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize("resolution", [1.0, 0.5, 2.0])
def test_values_against_the_reference(name, resolution):
    rnd = random.Random(4)
    edges = {}
    for _ in range(60):
        u, v = rnd.randrange(20), rnd.randrange(20)
        edges.setdefault((min(u, v), max(u, v)), rnd.choice([1, 2, 0.5, 3.25]))
    G = build(name, [(u, v, w) for (u, v), w in edges.items()], nodes=range(20))
    parts = [set(range(0, 7)), set(range(7, 12)), set(range(12, 20))]
    reference = reference_directed_modularity if G.is_directed() else reference_modularity
    want = reference([(u, v, w) for (u, v), w in edges.items()], parts, resolution)
    assert _qvx.modularity(G, parts, resolution=resolution) == pytest.approx(want, abs=1e-12)


def test_whole_graph_and_no_edges():
    G = build("Graph", [(0, 1, 2), (1, 2, 0.5), (2, 0, 1)])
    assert _qvx.modularity(G, [[0, 1, 2]]) == pytest.approx(0.0, abs=1e-15)
    assert _qvx.modularity(build("Graph", [], nodes=[1, 2]), [[1], [2]]) == 0.0
    Z = build("Graph", [(0, 1, 0), (1, 2, 0)])
    assert _qvx.modularity(Z, [[0], [1, 2]]) == 0.0


@pytest.mark.parametrize(
    "edges, parts, want",
    [
        # m = 3: L = 2, out 3, in 2 for {0, 1}; in 1 for {2}: 2/3 - 6/9 = 0 (undirected -0.125).
        ([(0, 1), (1, 0), (1, 2)], [{0, 1}, {2}], 0.0),
        # One arc: 1 - 1 * 1 / 1 inside; apart 0 - 0 and 0 - 0.
        ([(0, 1)], [{0, 1}], 0.0),
        ([(0, 1)], [{0}, {1}], 0.0),
        # A 2-cycle and a loop: m = 3, {0, 1} holds 2 with out 2 and in 2, {2} 1 with out 1 and in 1.
        ([(0, 1), (1, 0), (2, 2)], [{0, 1}, {2}], (2 - 4 / 3 + 1 - 1 / 3) / 3),
        # Directions matter: a star out of 0 against a star into 0.
        ([(0, 1), (0, 2), (0, 3)], [{0, 1}, {2, 3}], (1 - 3 * 1 / 3 + 0 - 0) / 3),
        ([(1, 0), (2, 0), (3, 0)], [{0, 1}, {2, 3}], (1 - 1 * 3 / 3 + 0 - 2 * 0 / 3) / 3),
    ],
)
@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_directed_graphs_use_the_directed_formula(name, edges, parts, want):
    D = build(name, edges)
    assert _qvx.modularity(D, parts) == pytest.approx(want, abs=1e-15)


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_every_parallel_edge_counts_with_its_own_weight(name):
    # The first parallel edge is the light one: reading it alone gives another value.
    M = build(name, [("a", "b", 1), ("a", "b", 5), ("b", "c", 2), ("c", "d", 1), ("c", "d", 1)])
    simple = "DiGraph" if name == "MultiDiGraph" else "Graph"
    S = build(simple, [("a", "b", 6), ("b", "c", 2), ("c", "d", 2)])
    for parts in ([{"a", "b"}, {"c", "d"}], [{"a"}, {"b", "c", "d"}], [{"a", "b", "c", "d"}]):
        assert _qvx.modularity(M, parts) == pytest.approx(_qvx.modularity(S, parts), abs=1e-15)
        assert _qvx.modularity(M, parts) == pytest.approx(reference_for(M, parts), abs=1e-12)
    bad = build(name, [("a", "b", 1), ("a", "b", -1)])
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: -1$"):
        _qvx.modularity(bad, [{"a", "b"}])


def first_level_partition(G, seed):
    """Louvain's first level on G, as node sets."""
    nodes, levels = _qvx.louvain_communities(G, max_level=1, seed=seed)
    comm = list(range(len(nodes)))
    for node, _, to in levels[0]:
        comm[node] = to
    groups = {}
    for i, c in enumerate(comm):
        groups.setdefault(c, set()).add(nodes[i])
    return list(groups.values())


@pytest.mark.parametrize("name", CLASSES)
def test_the_modularity_of_a_louvain_level_is_the_quantity_it_raised(name):
    for seed in range(150):
        rnd = random.Random(seed)
        n = rnd.randint(4, 12)
        G = getattr(_qvx, name)()
        G.add_nodes_from(range(n))
        for _ in range(rnd.randint(n, 3 * n)):
            u, v, w = rnd.randrange(n), rnd.randrange(n), rnd.choice([1, 2, 3, 0.5])
            if G.is_multigraph() and rnd.random() < 0.4:
                G.add_edge(u, v, weight=w + rnd.randint(2, 5))  # the first parallel edge misleads
            G.add_edge(u, v, weight=w)
        parts = first_level_partition(G, seed)
        got = _qvx.modularity(G, parts)
        assert got == pytest.approx(reference_for(G, parts), abs=1e-12), seed
        # Louvain moves a node only for a gain: the level is never below the singletons.
        assert got >= _qvx.modularity(G, [{v} for v in G]) - 1e-12, seed


@pytest.mark.parametrize(
    "value, counted",
    [(2.5, 2.5), ("2.5", 2.5), (True, 1), (False, 0), (3, 3), (0, 0), (-0.0, 0)],
)
def test_usable_weights(value, counted):
    G = build("Graph", [("a", "b", value), ("b", "c", 1)])
    H = build("Graph", [("a", "b", counted), ("b", "c", 1)])
    parts = [{"a"}, {"b", "c"}]
    assert _qvx.modularity(G, parts) == _qvx.modularity(H, parts)
    M = build("Graph", [("a", "b"), ("b", "c")])  # a missing weight is 1
    assert _qvx.modularity(M, parts) == _qvx.modularity(build("Graph", [("a", "b", 1), ("b", "c", 1)]), parts)


@pytest.mark.parametrize("value", [-2, -0.5, "abc", math.inf, -math.inf, math.nan, {"x": 1}])
@pytest.mark.parametrize("name", CLASSES)
def test_unusable_weights_are_refused_naming_the_edge(name, value):
    G = build(name, [("a", "b", 1), ("b", "c", value)])
    with pytest.raises(ValueError, match=r"^edge \('(b|c)', '(c|b)'\) has an unusable weight: "):
        _qvx.modularity(G, [{"a"}, {"b", "c"}])
    # Another attribute name reads the missing weight as 1.
    assert isinstance(_qvx.modularity(G, [{"a"}, {"b", "c"}], weight="other"), float)


def test_edits_of_live_edge_dicts_count():
    G = build("Graph", [("a", "b", 1), ("b", "c", 1), ("c", "d", 1)])
    before = _qvx.modularity(G, [{"a", "b"}, {"c", "d"}])
    G["b"]["c"]["weight"] = 10
    after = _qvx.modularity(G, [{"a", "b"}, {"c", "d"}])
    assert after == _qvx.modularity(build("Graph", [("a", "b", 1), ("b", "c", 10), ("c", "d", 1)]),
                                    [{"a", "b"}, {"c", "d"}])
    assert after != before


PATH = [("a", "b"), ("b", "c")]


@pytest.mark.parametrize(
    "communities, shown",
    [
        ([{"a"}, {"b"}], "[{'a'}, {'b'}]"),
        ([["a", "b"], ["b", "c"]], "[['a', 'b'], ['b', 'c']]"),
        ([["a"], ["b"], ["c", "z"]], "[['a'], ['b'], ['c', 'z']]"),
        ((["a", "a"], ["b", "c"]), "[['a', 'a'], ['b', 'c']]"),
    ],
)
def test_not_a_partition(communities, shown):
    G = build("Graph", PATH)
    with pytest.raises(NotAPartition) as info:
        _qvx.modularity(G, communities)
    assert str(info.value) == shown + " is not a valid partition of the graph Graph with 3 nodes and 2 edges"


def test_partition_edge_cases():
    G = build("Graph", PATH)
    assert _qvx.modularity(G, [{"a"}, set(), {"b", "c"}]) == _qvx.modularity(G, [{"a"}, {"b", "c"}])
    M = build("MultiGraph", PATH + [("a", "b")])
    with pytest.raises(NotAPartition, match=r"MultiGraph with 3 nodes and 3 edges$"):
        _qvx.modularity(M, [["a"]])
    with pytest.raises(TypeError):
        _qvx.modularity(G, [1, 2])  # a community that is not iterable
    with pytest.raises(TypeError, match="weight"):
        _qvx.modularity(G, [{"a", "b", "c"}], weight=None)
    with pytest.raises(TypeError, match="expected Graph"):
        _qvx.modularity(object(), [])


# ---- greedy modularity merges ----

GREEDY = _qvx.rodozezu_greedy_modularity_merges


def reference_merges(sources, targets, weights, a, b, q0, resolution, cutoff, best_n):
    """The merge sequence recomputed by scanning every gain at every step."""
    n = len(a)
    a = list(a)
    b = list(b) if b is not None else None
    bb = (lambda x: b[x]) if b is not None else (lambda x: a[x])
    gain = {}
    for s, t, w in zip(sources, targets, weights):
        if s != t:
            gain[(s, t)] = gain.get((s, t), 0.0) + w
            gain[(t, s)] = gain.get((t, s), 0.0) + w
    for (c, d), w in list(gain.items()):
        gain[(c, d)] = w * q0 - (a[d] * bb(c) + bb(d) * a[c]) * resolution
    rows = {c: set() for c in range(n)}
    for c, d in gain:
        rows[c].add(d)
    merges, k = [], n
    if not cutoff < k:
        return merges, False
    while True:
        if len(gain) < 2:
            return merges, True
        u, v = min(gain, key=lambda key: (-gain[key], key[0], key[1]))
        if best_n >= k and -gain[(u, v)] > 0:
            return merges, False
        merges.append((u, v))
        fresh = {}
        for w in rows[v] - {u}:
            fresh[w] = gain[(u, w)] + gain[(v, w)] if w in rows[u] else gain[(v, w)] - (bb(u) * a[w] + bb(w) * a[u]) * resolution
        for w in rows[u] - {v} - rows[v]:
            fresh[w] = gain[(u, w)] - (bb(v) * a[w] + bb(w) * a[v]) * resolution
        for w in rows[u]:
            del gain[(u, w)], gain[(w, u)]
            rows[w].discard(u)
        rows[u] = set()
        for w, g in fresh.items():
            gain[(v, w)] = gain[(w, v)] = g
            rows[v].add(w)
            rows[w].add(v)
        a[v] = a[u] + a[v]
        a[u] = 0
        if b is not None:
            b[v] = b[u] + b[v]
            b[u] = 0
        k -= 1
        if k <= cutoff:
            return merges, False


def test_greedy_two_nodes():
    assert GREEDY([0], [1], [1.0], [0.5, 0.5], None, 1.0, 1.0, 1.0, 1.0) == ([(0, 1)], False)
    assert GREEDY([0], [1], [1.0], [0.5, 0.5], None, 1.0, 1.0, 0.0, 1.0) == ([(0, 1)], True)
    assert GREEDY([], [], [], [], None, 1.0, 1.0, -1.0, 1.0) == ([], True)
    assert GREEDY([], [], [], [], None, 1.0, 1.0, 0.0, 1.0) == ([], False)
    assert GREEDY([0, 1], [0, 1], [1.0, 1.0], [0.1, 0.1, 0.1], None, 1.0, 1.0, 0.0, 1.0) == ([], True)


@pytest.mark.parametrize("directed", [False, True])
@pytest.mark.parametrize("seed", range(6))
def test_greedy_against_the_reference(seed, directed):
    rnd = random.Random(seed)
    n = 25
    edges = [(rnd.randrange(n), rnd.randrange(n)) for _ in range(60)]
    # Equal weights make many equal gains: the tie order is exercised.
    weights = [rnd.choice([1.0, 1.0, 2.0, 0.5]) for _ in edges]
    m = sum(weights)
    a = [0.0] * n
    b = [0.0] * n if directed else None
    for (s, t), w in zip(edges, weights):
        a[s] += w / (2 * m)
        (b if directed else a)[t] += w / (2 * m)
    args = ([s for s, _ in edges], [t for _, t in edges], weights, a, b, 1 / (2 * m), 1.0)
    for cutoff, best_n in [(1.0, 1.0), (5.0, 5.0), (1.0, 30.0), (0.0, 0.0)]:
        assert GREEDY(*args, cutoff, best_n) == reference_merges(*args, cutoff, best_n)


def test_greedy_refusals_and_validation_order():
    with pytest.raises(ValueError, match="NanGain$"):
        GREEDY([0], [1], [math.nan], [0.5, 0.5], None, 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(ValueError, match=r"^rodozezu's merge order is not reproducible here: NanGain$"):
        GREEDY([0, 1], [1, 2], [1.0, math.inf], [0.5, 0.25, 0.25], None, 0.0, 1.0, 1.0, 1.0)
    with pytest.raises(ValueError, match="^sources, targets and weights must have the same length$"):
        GREEDY([0, 9], [1], [1.0], [0.5], [0.5, 0.5], 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(ValueError, match="^a and b must have the same length$"):
        GREEDY([0], [9], [1.0], [0.5, 0.5], [0.5], 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(ValueError, match="^node index out of range$"):
        GREEDY([0], [2], [1.0], [0.5, 0.5], None, 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(OverflowError):
        GREEDY([-1], [1], [1.0], [0.5, 0.5], None, 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(TypeError, match="sources"):
        GREEDY(["0"], [1], [1.0], [0.5, 0.5], None, 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(TypeError, match="b"):
        GREEDY([0], [1], [1.0], [0.5, 0.5], "ab", 1.0, 1.0, 1.0, 1.0)
    with pytest.raises(TypeError, match="weights"):
        GREEDY([0], [1], ["x"], [0.5, 0.5], None, 1.0, 1.0, 1.0, 1.0)


# ---- label propagation ----


def replay_label_propagation(G):
    nodes = list(G)
    pos = {v: i for i, v in enumerate(nodes)}
    rows = [[pos[w] for w in G[v]] for v in nodes]
    n = len(nodes)
    colour = []
    for i in range(n):
        used = {colour[j] for j in rows[i] if j < i}
        c = 0
        while c in used:
            c += 1
        colour.append(c)
    classes = [[i for i in range(n) if colour[i] == c] for c in range(max(colour, default=-1) + 1)]
    label = list(range(n))
    for sweep in range(100):
        changed = False
        for cls in classes:
            for i in cls:
                if not rows[i]:
                    continue
                count = {}
                for j in rows[i]:
                    count[label[j]] = count.get(label[j], 0) + 1
                top = max(count.values())
                if count.get(label[i]) != top:
                    label[i] = min(l for l, c in count.items() if c == top)
                    changed = True
        if not changed:
            break
    groups = {}
    for i in range(n):
        groups.setdefault(label[i], []).append(i)
    return {frozenset(nodes[i] for i in g) for g in groups.values()}


def test_label_propagation_orders():
    assert _qvx.label_propagation_communities(build("Graph", [("b", "aa")])) == [["b", "aa"]]
    assert _qvx.label_propagation_communities(build("Graph", [(2, 10)])) == [[10, 2]]
    assert _qvx.label_propagation_communities(build("Graph", [], nodes=["z", 3, "a"])) == [[3], ["a"], ["z"]]
    assert _qvx.label_propagation_communities(_qvx.Graph()) == []
    assert _qvx.label_propagation_communities(build("Graph", [(0, 1), (1, 2), (2, 0)])) == [[0, 1, 2]]


@pytest.mark.parametrize("name", CLASSES)
def test_label_propagation_against_the_replay(name):
    rnd = random.Random(8)
    edges = [(rnd.randrange(40), rnd.randrange(40)) for _ in range(70)]
    G = build(name, edges, nodes=range(40))
    U = build("Graph", edges, nodes=range(40))  # the undirected view the classes share
    got = _qvx.label_propagation_communities(G)
    assert {frozenset(c) for c in got} == replay_label_propagation(U)
    assert sum(len(c) for c in got) == 40
    assert all(c == sorted(c, key=str) for c in got)
    assert [c[0] for c in got] == sorted((c[0] for c in got), key=str)


# ---- k-clique communities ----

TWO_TRIANGLES_EDGE = [(1, 2), (2, 3), (3, 1), (2, 4), (3, 4)]
TWO_TRIANGLES_NODE = [("b", "c"), ("c", "d"), ("d", "b"), ("a", "b"), ("a", "e"), ("b", "e")]


@pytest.mark.parametrize("name", CLASSES)
def test_k_clique_communities(name):
    G = build(name, TWO_TRIANGLES_EDGE)
    assert _qvx.k_clique_communities_rust(G, 3) == [frozenset({1, 2, 3, 4})]
    assert _qvx.k_clique_communities_rust(G, 4) == []
    assert _qvx.k_clique_communities_rust(G, 1) == [] and _qvx.k_clique_communities_rust(G, 0) == []
    H = build(name, TWO_TRIANGLES_NODE)
    # Sharing one node: two communities, the one holding the smaller triangle first.
    assert _qvx.k_clique_communities_rust(H, 3) == [frozenset("abe"), frozenset("bcd")]


def test_k_clique_two_gives_the_components():
    G = build("Graph", [(0, 1), (1, 2), (5, 6), (7, 7)], nodes=[9])
    assert _qvx.k_clique_communities_rust(G, 2) == [frozenset({0, 1, 2}), frozenset({5, 6})]
    with pytest.raises(OverflowError):
        _qvx.k_clique_communities_rust(G, -1)
    with pytest.raises(TypeError, match="k"):
        _qvx.k_clique_communities_rust(object(), "3")  # k is read before the graph


def test_k_clique_against_percolation_by_hand():
    rnd = random.Random(2)
    G = build("Graph", [(rnd.randrange(14), rnd.randrange(14)) for _ in range(40)], nodes=range(14))
    cliques = [frozenset(c) for c in itertools.chain.from_iterable(
        itertools.combinations(range(14), r) for r in range(3, 8))
        if all(G.has_edge(u, v) for u, v in itertools.combinations(c, 2))]
    maximal = [c for c in cliques if not any(c < d for d in cliques)]
    parent = list(range(len(maximal)))

    def find(x):
        while parent[x] != x:
            x = parent[x]
        return x

    for i, j in itertools.combinations(range(len(maximal)), 2):
        if len(maximal[i] & maximal[j]) >= 2:
            parent[find(i)] = find(j)
    want = {}
    for i, c in enumerate(maximal):
        want.setdefault(find(i), set()).update(c)
    assert set(_qvx.k_clique_communities_rust(G, 3)) == {frozenset(s) for s in want.values()}


def test_removed_nodes_and_reference_counts():
    import sys

    G = build("Graph", [(0, 1), (1, 2), (2, 0), (2, 3), (3, 4), (4, 5), (5, 3)], nodes=range(8))
    G.remove_node(6)
    G.remove_node(1)
    U = build("Graph", [(0, 2), (2, 3), (3, 4), (4, 5), (5, 3)], nodes=[0, 2, 3, 4, 5, 7])
    assert {frozenset(c) for c in _qvx.label_propagation_communities(G)} == replay_label_propagation(U)
    assert _qvx.modularity(G, [[0, 2], [3, 4, 5], [7]]) == _qvx.modularity(U, [[0, 2], [3, 4, 5], [7]])
    assert _qvx.k_clique_communities_rust(G, 3) == [frozenset({3, 4, 5})]
    node = ("n", 1)
    H = build("Graph", [(node, "b"), ("b", "c"), ("c", node)])
    for _ in range(3):
        _qvx.label_propagation_communities(H)
    before = sys.getrefcount(node)
    for _ in range(200):
        _qvx.label_propagation_communities(H)
        _qvx.k_clique_communities_rust(H, 3)
        _qvx.modularity(H, [[node, "b", "c"]])
        with pytest.raises(NotAPartition):
            _qvx.modularity(H, [[node]])
    assert sys.getrefcount(node) == before


def test_int_members_in_and_out_of_the_identity_prefix():
    edges = [(0, 1, 1), (1, 2, 2), (2, 10, 1), (10, 7, 3), (7, 0, 1), ("s", 0, 1)]
    G = build("Graph", edges, nodes=[0, 1, 2, 10, 7, "s"])
    parts = [[0, True, 10], [2.0, 7, "s"]]  # True and 2.0 denote the nodes 1 and 2
    want = reference_modularity(edges, [{0, 1, 10}, {2, 7, "s"}])
    assert _qvx.modularity(G, parts) == pytest.approx(want, abs=1e-12)
    with pytest.raises(NotAPartition):
        _qvx.modularity(G, [[0, 1, 10], [2, 7, "s", 3]])
    H = build("Graph", [(5, 3), (3, 1)], nodes=[5, 3, 1])
    assert _qvx.modularity(H, [[5], [3, 1]]) == pytest.approx(reference_modularity([(5, 3, 1), (3, 1, 1)], [{5}, {3, 1}]))
