"""stoer_wagner and stoer_wagner_phases: values on small graphs, the projection of every class, the
weights each refuses (naming the edge) and keeps, display objects of the phase record, attribute
edits pushed before the weights are read, and agreement with plain Python renderings of both methods
on random graphs."""

import heapq
import math
import random

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
TOO_FEW = "^stoer_wagner requires a connected graph with >= 2 nodes$"


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 3:
            g.add_edge(e[0], e[1], **e[2])
        else:
            g.add_edge(*e)
    return g


PATH = [("a", "b"), ("b", "c")]
TRIANGLE = [("a", "b"), ("b", "c"), ("c", "a")]


# ---- plain renderings of the two methods, read off the graph's own edges ----

def simple_weights(G, weight):
    """Node order and {frozenset pair: weight} of the undirected picture: a pair's parallel edges
    summed in edge order, a directed pair's two directions merged, the later one winning."""
    nodes = list(G.nodes)
    sums = {}
    for u, v, d in G.edges(data=True):
        k = (u, v) if G.is_directed() else frozenset((u, v))
        sums[k] = sums.get(k, 0.0) + float(d.get(weight, 1.0))
    pairs = {}
    for k, w in sums.items():
        pairs[frozenset(k)] = w
    return nodes, pairs


def reference_stoer_wagner(G, weight="weight"):
    nodes, pairs = simple_weights(G, weight)
    n = len(nodes)
    idx = {x: i for i, x in enumerate(nodes)}
    table, nbrs = {}, [set() for _ in range(n)]
    for key, w in pairs.items():
        if len(key) == 1:
            continue
        u, v = (idx[x] for x in key)
        table[u, v] = table.get((u, v), 0.0) + w
        table[v, u] = table.get((v, u), 0.0) + w
        nbrs[u].add(v)
        nbrs[v].add(u)
    label, active = list(range(n)), [True] * n
    best, best_set = 1.7976931348623157e308, None
    for _ in range(n - 1):
        key, in_a, order = [0.0] * n, [False] * n, []
        while any(active[k] and not in_a[k] for k in range(n)):
            sel, top = None, -1.0
            for k in range(n):
                if active[k] and not in_a[k] and key[k] > top:
                    sel, top = k, key[k]
            in_a[sel] = True
            order.append(sel)
            for m in nbrs[sel]:
                if active[m] and not in_a[m]:
                    key[m] += table.get((sel, m), 0.0)
        s, t = order[-2], order[-1]
        if key[t] < best:
            best, best_set = key[t], {k for k in range(n) if label[k] == label[t]}
        merged, into = label[t], label[s]
        label = [into if x == merged else x for x in label]
        for m in list(nbrs[t]):
            w = table.get((t, m), 0.0)
            if m != s and w > 0:
                table[s, m] = table.get((s, m), 0.0) + w
                table[m, s] = table.get((m, s), 0.0) + w
                nbrs[s].add(m)
                nbrs[m].add(s)
        for m in list(nbrs[t]):
            table.pop((t, m), None)
            table.pop((m, t), None)
            nbrs[m].discard(t)
        nbrs[t].clear()
        active[t] = False
    side_a = [nodes[k] for k in range(n) if k in best_set]
    return best, (side_a, [nodes[k] for k in range(n) if k not in best_set])


def reference_phases(G, weight="weight"):
    """For the undirected classes, whose rows the method walks as they are."""
    nodes, pairs = simple_weights(G, weight)
    idx = {x: i for i, x in enumerate(nodes)}
    copy, where, lists = [], {}, []
    for k in nodes:
        for m in G.adj[k]:
            if m == k or idx[m] < idx[k]:
                continue
            w = pairs[frozenset((k, m))]
            for x in (k, m):
                if x not in where:
                    where[x] = len(copy)
                    copy.append(x)
                    lists.append([])
            lists[where[k]].append([where[m], w])
            lists[where[m]].append([where[k], w])
    N = len(copy)
    active, cut, best, contractions = [True] * N, math.inf, 0, []
    for i in range(N - 1):
        start = active.index(True)
        in_a = {start}
        heap, cur, counter = [], {}, [0]

        def insert(v, x):
            if v in cur and x >= cur[v]:
                return
            cur[v] = x
            heapq.heappush(heap, (x, counter[0], v))
            counter[0] += 1

        def valid_pop():
            while True:
                x, _, v = heapq.heappop(heap)
                if cur.get(v) == x:
                    del cur[v]
                    return v

        for v, w in lists[start]:
            insert(v, -w)
        u = start
        for _ in range(N - i - 2):
            u = valid_pop()
            in_a.add(u)
            for v, w in lists[u]:
                if v not in in_a:
                    insert(v, cur.get(v, 0.0) - w)
        while cur.get(heap[0][2]) != heap[0][0]:
            heapq.heappop(heap)
        value, _, v = heap[0]
        w = -value
        if cut > w:
            best = i
        cut = min(w, cut)
        contractions.append((copy[u], copy[v]))
        for entry in lists[v]:
            d, wd = entry
            if d == u:
                continue
            mine = [e for e in lists[u] if e[0] == d]
            if mine:
                mine[0][1] += wd
                next(e for e in lists[d] if e[0] == u)[1] += wd
            else:
                lists[u].append([d, wd])
                lists[d].append([u, wd])
        for d, _ in lists[v]:
            lists[d] = [e for e in lists[d] if e[0] != v]
        lists[v] = []
        active[v] = False
    return cut, contractions, best, copy


def random_graph(rng, name, n, m, weights):
    g = getattr(_qvx, name)()
    g.add_nodes_from(range(n))
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        g.add_edge(u, v, weight=weights(rng))
    return g


def connect(g, n):
    for i in range(1, n):
        g.add_edge(i - 1, i, weight=1)
    return g


# ---- values ----

@pytest.mark.parametrize("name", CLASSES)
@pytest.mark.parametrize(
    "edges, nodes, expected",
    [
        (PATH, (), (1.0, (["c"], ["a", "b"]))),
        (TRIANGLE, (), (2.0, (["c"], ["a", "b"]))),
        ([], ("u", "v"), (0.0, (["v"], ["u"]))),
        # Integer weights still give a float; a zero weight is no connection.
        ([("a", "b", {"weight": 3}), ("b", "c", {"weight": False})], (), (0.0, (["c"], ["a", "b"]))),
        ([("a", "b", {"weight": 2}), ("b", "c", {"weight": True}), ("a", "a", {"weight": "abc"})], (),
         (1.0, (["c"], ["a", "b"]))),
    ],
)
def test_stoer_wagner_values(name, edges, nodes, expected):
    got = _qvx.stoer_wagner(build(name, edges, nodes))
    assert got == expected and type(got[0]) is float


@pytest.mark.parametrize("nodes, edges", [((), []), (("a",), []), (("a",), [("a", "a")])])
def test_stoer_wagner_too_few_nodes(nodes, edges):
    with pytest.raises(RodozezUError, match=TOO_FEW):
        _qvx.stoer_wagner(build("Graph", edges, nodes))


def test_phases_path_and_one_edge():
    assert _qvx.stoer_wagner_phases(build("Graph", PATH)) == (1.0, [("b", "c"), ("a", "b")], 0, ["a", "b", "c"])
    got = _qvx.stoer_wagner_phases(build("Graph", [("u", "v", {"w": 2.5})]), weight="w")
    assert got == (2.5, [("u", "v")], 0, ["u", "v"])
    # An isolated node takes no part; a negative self-loop is never read.
    G = build("Graph", PATH + [("a", "a", {"weight": -4})], ["z"])
    assert _qvx.stoer_wagner_phases(G) == (1.0, [("b", "c"), ("a", "b")], 0, ["a", "b", "c"])


@pytest.mark.parametrize("name", CLASSES)
def test_phases_show_the_object_of_the_row_that_met_the_node(name):
    G = getattr(_qvx, name)()
    G.add_nodes_from([1, 2])
    G.add_edge(1, 2.0)
    cut, contractions, best, copies = _qvx.stoer_wagner_phases(G)
    assert (cut, best, copies) == (1.0, 0, [1, 2]) and type(copies[1]) is float
    assert type(contractions[0][1]) is float


@pytest.mark.parametrize(
    "edges, nodes, message",
    [
        ([("a", "b", {"weight": -1}), ("b", "c")], (), "^graph has a negative-weighted edge.$"),
        ([("a", "a"), ("b", "b")], (), "^graph has less than two nodes.$"),
        ([], ("a",), "^graph has less than two nodes.$"),
        ([("a", "b"), ("c", "d")], (), "^graph is not connected.$"),
    ],
)
def test_phases_refusals(edges, nodes, message):
    with pytest.raises(RodozezUError, match=message):
        _qvx.stoer_wagner_phases(build("Graph", edges, nodes))


def test_phases_keep_infinite_weights():
    G = build("Graph", [("a", "b", {"weight": math.inf}), ("b", "c", {"weight": "2.5"})])
    assert _qvx.stoer_wagner_phases(G) == (2.5, [("b", "c"), ("a", "b")], 0, ["a", "b", "c"])


# ---- weights that cannot be used ----

BAD_FOR_CUT = ["abc", math.nan, math.inf, "-inf", {"x": 1}]


@pytest.mark.parametrize("value", BAD_FOR_CUT + [-1, -0.5])
def test_stoer_wagner_refuses_unusable_weights(value):
    G = build("Graph", [("a", "b", {"weight": value}), ("b", "c")])
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: ") as e:
        _qvx.stoer_wagner(G)
    assert str(e.value).endswith(repr(value))


@pytest.mark.parametrize("value", ["abc", math.nan, "nan", {"x": 1}])
def test_phases_refuse_weights_that_are_no_number(value):
    # Refused before the negative edge that follows is judged.
    G = build("Graph", [("a", "b", {"weight": value}), ("b", "c", {"weight": -1})])
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: "):
        _qvx.stoer_wagner_phases(G)


def test_stoer_wagner_weight_text():
    G = build("Graph", [("a", "b", {"weight": "abc"})])
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable weight: 'abc'$"):
        _qvx.stoer_wagner(G)


@pytest.mark.parametrize("fn", [_qvx.stoer_wagner, _qvx.stoer_wagner_phases])
@pytest.mark.parametrize(
    "weight, message",
    [(None, "'None' is not an instance of 'str'"), (3, "'int' object cannot be converted to 'str'")],
)
def test_weight_argument(fn, weight, message):
    with pytest.raises(TypeError, match=f"^argument 'weight': {message}$"):
        fn(build("Graph", PATH), weight=weight)
    with pytest.raises(TypeError, match="^expected Graph, DiGraph, MultiGraph, or MultiDiGraph$"):
        fn(5)


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_multigraph_pair_weighs_all_its_edges(name):
    M = build(name, [("a", "b", {"weight": 1}), ("a", "b", {"weight": 2}), ("b", "c", {"weight": 5})])
    assert _qvx.stoer_wagner(M)[0] == 3.0
    assert _qvx.stoer_wagner_phases(M)[0] == 3.0


@pytest.mark.parametrize("fn", [_qvx.stoer_wagner, _qvx.stoer_wagner_phases])
def test_live_edits_are_read(fn):
    G = build("Graph", [("a", "b", {"weight": 1}), ("b", "c", {"weight": 3})])
    G["b"]["c"]["weight"] = 0.5
    assert fn(G)[0] == 0.5


# ---- against the plain renderings ----

@pytest.mark.parametrize("seed", range(12))
def test_random_graphs_match_plain_renderings(seed):
    rng = random.Random(seed)
    name = CLASSES[seed % 4]
    n = rng.randrange(3, 80)
    m = rng.choice([n, 2 * n, n * n // 3])
    weights = rng.choice([lambda r: r.randrange(1, 5), lambda r: r.random(), lambda r: r.choice([0, 1, 2.5])])
    G = connect(random_graph(rng, name, n, m, weights), n)
    assert _qvx.stoer_wagner(G) == reference_stoer_wagner(G)
    if not G.is_directed():
        assert _qvx.stoer_wagner_phases(G) == reference_phases(G)
    # Disconnected: the minimum cut is 0.0 between some component and the rest.
    H = random_graph(rng, "Graph", n, n // 2, weights)
    H.add_node(n)
    assert _qvx.stoer_wagner(H) == reference_stoer_wagner(H)
