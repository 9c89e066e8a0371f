"""The MultiDiGraph Dijkstra entries: multidigraph_dijkstra_path_target,
multidigraph_dijkstra_path_length_target, multidigraph_single_source_dijkstra and
multidigraph_single_source_dijkstra_path_length (lengths as ints or floats, the strict weight
reading, None for the package's own road, the shared adjacency staying current across edits)."""

import heapq
import math
import random
import threading

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUNoPath

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph

path_target = _qvx.multidigraph_dijkstra_path_target
length_target = _qvx.multidigraph_dijkstra_path_length_target
sweep = _qvx.multidigraph_single_source_dijkstra
sweep_lengths = _qvx.multidigraph_single_source_dijkstra_path_length

TARGET_ENTRIES = [path_target, length_target]
SOURCE_ENTRIES = [sweep, sweep_lengths]

# Weights the strict reading rejects: the keyed search answers None when it reads one.
REJECTED = ["5", -1, -0.5, float("nan"), float("inf"), float("-inf"), {"w": 1}]


def chain(*weights):
    """0 -> 1 -> 2 ... with one edge per weight (None: no weight attribute)."""
    G = MultiDiGraph()
    for i, w in enumerate(weights):
        G.add_edge(i, i + 1, **({} if w is None else {"weight": w}))
    return G


def least(G, u, v, weight):
    """The first least weight of the pair's parallel edges, as the interpreter holds them."""
    best = None
    for _k, d in G[u][v].items():
        w = d.get(weight, 1)
        if best is None or w < best:
            best = w
    return best


def reference(G, source, weight="weight", cutoff=None):
    """Dijkstra on the interpreter's numbers: heap ties in push order, a 1e-12 improvement rule,
    successors in row order. Returns (distances, paths) in settle order."""
    dist, paths, settled = {}, {}, {}
    best = {source: 0}
    pred = {source: None}
    heap = [(0, 0, source)]
    counter = 0
    while heap:
        d, _, u = heapq.heappop(heap)
        if d > best[u] + 1e-12 or u in settled:
            continue
        settled[u] = True
        dist[u] = d
        paths[u] = [source] if pred[u] is None else paths[pred[u]] + [u]
        for v in G[u]:
            cand = d + least(G, u, v, weight)
            if cutoff is not None and cand > cutoff:
                continue
            if v in settled:
                continue
            if v not in best or best[v] - 1e-12 > cand:
                best[v] = cand
                pred[v] = u
                counter += 1
                heapq.heappush(heap, (cand, counter, v))
    return dist, paths


def same_numbers(got, want):
    assert list(got) == list(want)
    for k in want:
        assert type(got[k]) is type(want[k]), k
        assert got[k] == want[k], k


# ---- lengths and their types ----


@pytest.mark.parametrize(
    "weights",
    [(1, 2), (1, 2.5), (1.5, 1.5), (1, 2.0), (None, True), (False, 3), (2**53, 1), (2**62, 2**62), (0.1, 0.2)],
)
def test_lengths_are_the_interpreters_sums(weights):
    G = chain(*weights)
    want = sum(1 if w is None else w for w in weights)
    got = length_target(G, 0, len(weights))
    assert type(got) is type(want) and got == want
    d = sweep_lengths(G, 0)
    assert type(d[len(weights)]) is type(want) and d[len(weights)] == want


@pytest.mark.parametrize("first, second, want", [(2, 2.0, 2), (2.0, 2, 2.0), (4, 1, 1), (1.5, 4, 1.5)])
def test_parallel_edges_weigh_the_first_of_the_least(first, second, want):
    G = MultiDiGraph()
    G.add_edge("a", "b", weight=first)
    G.add_edge("a", "b", weight=second)
    got = length_target(G, "a", "b")
    assert type(got) is type(want) and got == want
    assert path_target(G, "a", "b") == ["a", "b"]


# ---- None for the package's own road ----


@pytest.mark.parametrize("cls", [Graph, DiGraph, MultiGraph])
def test_other_classes_answer_none_after_the_source_check(cls):
    G = cls()
    G.add_edge("a", "b", weight=1)
    assert path_target(G, "a", "b") is None
    assert length_target(G, "a", "b") is None
    assert sweep(G, "a") is None
    assert sweep_lengths(G, "a", cutoff=2) is None


@pytest.mark.parametrize("cls", [Graph, DiGraph, MultiGraph, MultiDiGraph])
@pytest.mark.parametrize("entry", SOURCE_ENTRIES)
def test_an_absent_source_of_a_sweep_is_not_found_on_every_class(cls, entry):
    G = cls()
    G.add_edge("a", "b")
    with pytest.raises(NodeNotFound, match=r"^Source str:1:x is not in G$"):
        entry(G, "x")


@pytest.mark.parametrize("entry", TARGET_ENTRIES)
@pytest.mark.parametrize(
    "nodes, ends, text",
    [([1, 2, 3], (7, 2), "No path between 7 and 2."), (["a"], ("a", "b"), "No path between str:1:a and str:1:b."),
     ([1, 2], (2, 1), "No path between 2 and 1.")],
)
def test_target_entries_report_no_path(entry, nodes, ends, text):
    G = MultiDiGraph()
    for u, v in zip(nodes, nodes[1:]):
        G.add_edge(u, v)
    for n in nodes:
        G.add_node(n)
    with pytest.raises(RodozezUNoPath) as e:
        entry(G, *ends)
    assert str(e.value) == text


@pytest.mark.parametrize("entry", TARGET_ENTRIES + SOURCE_ENTRIES)
def test_weight_must_be_a_str(entry):
    G = chain(1)
    args = (G, 0, 1) if entry in TARGET_ENTRIES else (G, 0)
    with pytest.raises(TypeError, match="weight"):
        entry(*args, weight=None)
    with pytest.raises(TypeError, match="weight"):
        entry(*args, weight=1)


@pytest.mark.parametrize("entry", SOURCE_ENTRIES)
def test_cutoff_goes_through_the_float_conversion(entry):
    G = chain(1, 1, 1)

    class Two:
        def __float__(self):
            return 2.0

    with pytest.raises(TypeError, match="cutoff"):
        entry(G, 0, cutoff="3")
    got = entry(G, 0, cutoff=Two())
    lengths = got[0] if entry is sweep else got
    assert list(lengths) == [0, 1, 2]


@pytest.mark.parametrize("bad", REJECTED, ids=repr)
def test_a_rejected_weight_on_the_route_gives_none(bad):
    G = chain(1, bad, 1)
    assert path_target(G, 0, 3) is None
    assert length_target(G, 0, 3) is None
    assert sweep(G, 0) is None
    assert sweep_lengths(G, 0) is None
    # Before the search reaches it there is an answer.
    assert length_target(G, 0, 1) == 1
    assert path_target(G, 2, 3) == [2, 3]


@pytest.mark.parametrize("bad", REJECTED, ids=repr)
def test_a_rejected_weight_the_search_never_reads_changes_nothing(bad):
    G = chain(1, 2.5, 3)
    clean = (path_target(G, 0, 3), length_target(G, 0, 3), sweep(G, 0), sweep_lengths(G, 1, cutoff=10))
    G.add_edge("far", 0, weight=bad)  # out of a node no search from 0 or 1 settles
    assert (path_target(G, 0, 3), length_target(G, 0, 3), sweep(G, 0), sweep_lengths(G, 1, cutoff=10)) == clean


def test_same_source_and_target_needs_no_weight():
    G = MultiDiGraph()
    G.add_edge("a", "b", weight="text")
    assert path_target(G, "a", "a") == ["a"]
    got = length_target(G, "a", "a")
    assert type(got) is int and got == 0


# ---- node objects ----


def test_the_source_is_the_callers_object():
    G = MultiDiGraph()
    G.add_node(1)
    G.add_edge(1, 2, weight=1)
    dist, paths = sweep(G, 1.0)
    assert [type(k) for k in dist] == [float, int]
    assert [type(k) for k in paths] == [float, int]
    assert paths[1.0] == [1.0] and type(paths[1.0][0]) is float
    assert paths[2] == [1.0, 2] and type(paths[2][0]) is float
    assert list(sweep_lengths(G, 1.0)) == [1.0, 2] and type(next(iter(sweep_lengths(G, 1.0)))) is float


def test_a_node_is_shown_as_its_predecessors_row_shows_it():
    G = MultiDiGraph()
    G.add_node(2)
    G.add_edge("s", 2.0, weight=1)  # the row of s holds 2.0 for the node 2
    G.add_edge(2, "t", weight=1)
    row_obj = next(iter(G.succ["s"]))
    dist, paths = sweep(G, "s")
    keys = list(dist)
    assert type(keys[1]) is type(row_obj)
    assert type(list(paths)[1]) is type(row_obj)
    assert type(paths["t"][1]) is type(row_obj)
    shown = path_target(G, "s", "t")
    assert shown == ["s", 2, "t"]
    assert type(shown[1]) is type(list(G)[0])  # a target path shows the node's own object


def test_paths_are_lists_of_their_own():
    G = chain(1, 1, 1)
    _, paths = sweep(G, 0)
    paths[1].append("x")
    assert paths[2] == [0, 1, 2]
    assert len({id(p) for p in paths.values()}) == len(paths)


# ---- cutoffs ----


@pytest.mark.parametrize(
    "cutoff, settled",
    [(3, ["a", "b"]), (-1, ["a"]), (0, ["a", "z"]), (4, ["a", "b", "c"]), (float("nan"), ["a", "b", "c"])],
)
def test_cutoffs(cutoff, settled):
    G = MultiDiGraph()
    G.add_edge("a", "b", weight=3)
    G.add_edge("b", "c", weight=1)
    G.add_node("z")
    if 0 == cutoff:
        G.add_edge("a", "z", weight=0)
    dist, paths = sweep(G, "a", cutoff=cutoff)
    assert list(dist) == settled == list(paths)
    assert list(sweep_lengths(G, "a", "weight", cutoff)) == settled


# ---- against a reference on the interpreter's numbers ----


def random_graph(seed, n=30, m=120, text_far=False):
    rng = random.Random(seed)
    G = MultiDiGraph()
    for i in range(n):
        G.add_node(i)
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        kind = rng.randrange(4)
        attrs = {} if kind == 0 else {"weight": rng.randrange(6)} if kind == 1 else {"weight": rng.randrange(600) / 100}
        if kind == 3:
            attrs = {"weight": rng.random() < 0.5}
        G.add_edge(u, v, **attrs)
    if text_far:
        G.add_edge("far", 0, weight="2")  # no adjacency for the graph, nothing for the searches
    return G


@pytest.mark.parametrize("text_far", [False, True], ids=["cached", "keyed"])
@pytest.mark.parametrize("seed", range(5))
def test_sweeps_and_targets_match_the_reference(seed, text_far):
    G = random_graph(seed, text_far=text_far)
    for cutoff in (None, 3):
        want_dist, want_paths = reference(G, 0, cutoff=cutoff)
        dist, paths = sweep(G, 0, cutoff=cutoff)
        same_numbers(dist, want_dist)
        assert paths == want_paths
        same_numbers(sweep_lengths(G, 0, cutoff=cutoff), want_dist)
    want_dist, want_paths = reference(G, 0)
    for t in range(30):
        if t in want_dist:
            got = length_target(G, 0, t)
            assert type(got) is type(want_dist[t]) and got == want_dist[t]
            assert path_target(G, 0, t) == want_paths[t]
        else:
            with pytest.raises(RodozezUNoPath):
                path_target(G, 0, t)


# ---- the shared adjacency stays current ----


def test_every_edit_is_seen_by_the_next_query():
    G = chain(1, 1, 1)
    assert length_target(G, 0, 3) == 3
    G.add_edge(0, 3, weight=1)
    assert length_target(G, 0, 3) == 1
    G[0][3][0]["weight"] = 5  # through the live dict
    assert length_target(G, 0, 3) == 3
    G.succ[0][1][0]["weight"] = 0.5
    assert length_target(G, 0, 3) == 2.5
    G.remove_node(2)
    assert length_target(G, 0, 3) == 5
    assert sweep_lengths(G, 0, weight="cost") == {0: 0, 1: 1, 3: 1}
    G.add_edge(3, 9, weight="x")
    assert length_target(G, 0, 3) == 5  # 3 is settled before its row is read
    assert sweep_lengths(G, 0) is None
    G.clear()
    G.add_edge(0, 3, weight=7)
    assert length_target(G, 0, 3) == 7


def test_graphs_of_the_same_shape_do_not_share_answers():
    A, B = chain(1, 1), chain(2, 2)
    C = A.copy()
    C[0][1][0]["weight"] = 10
    for _ in range(3):
        assert length_target(A, 0, 2) == 2
        assert length_target(B, 0, 2) == 4
        assert length_target(C, 0, 2) == 11
        assert length_target(A.copy(), 0, 2) == 2


def test_threads_searching_different_graphs():
    graphs = [chain(*[k] * 50) for k in (1, 2, 3)]
    errors = []

    def work(i):
        try:
            for r in range(40):
                k = (i + r) % 3
                assert length_target(graphs[k], 0, 50) == 50 * (k + 1)
                assert len(sweep_lengths(graphs[k], 10)) == 41
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


# ---- every shortest path on the shared adjacency ----


@pytest.mark.parametrize("seed", range(4))
def test_all_shortest_paths_are_those_of_the_projection_route(seed):
    rng = random.Random(seed)
    G = MultiDiGraph()
    for i in range(12):
        G.add_node(i)
    for _ in range(50):
        G.add_edge(rng.randrange(12), rng.randrange(12), weight=rng.choice([1, 1, 2, 0.5, 1.0]))
    H = G.copy()
    H.add_edge("far", 0, weight="1")  # a text the projection reads as 1: no shared adjacency for H
    for t in range(1, 12):
        try:
            want = _qvx.all_shortest_paths(H, 0, t, weight="weight")
        except RodozezUNoPath:
            with pytest.raises(RodozezUNoPath):
                _qvx.all_shortest_paths(G, 0, t, weight="weight")
            continue
        assert _qvx.all_shortest_paths(G, 0, t, weight="weight") == want


def test_all_shortest_paths_see_an_edit_after_a_cached_search():
    G = MultiDiGraph()
    G.add_edge("a", "b", weight=1)
    G.add_edge("b", "d", weight=1)
    G.add_edge("a", "c", weight=1)
    G.add_edge("c", "d", weight=2)
    assert _qvx.all_shortest_paths(G, "a", "d", weight="weight") == [["a", "b", "d"]]
    G["c"]["d"][0]["weight"] = 1
    assert _qvx.all_shortest_paths(G, "a", "d", weight="weight") == [["a", "b", "d"], ["a", "c", "d"]]


@pytest.mark.parametrize("keyed", [False, True], ids=["cached", "keyed"])
def test_repeated_calls_hold_no_references(keyed):
    import sys

    src, mid = ("s",), ("m",)
    G = MultiDiGraph()
    G.add_edge(src, mid, weight=1)
    G.add_edge(mid, "t", weight=2.5)
    if keyed:
        G.add_edge("far", src, weight="1")
    calls = [
        lambda: path_target(G, src, "t"),
        lambda: length_target(G, src, "t"),
        lambda: sweep(G, src),
        lambda: sweep_lengths(G, src, cutoff=5),
        lambda: _qvx.all_shortest_paths(G, src, "t", weight="weight"),
    ]
    for call in calls:
        call()
    before = sys.getrefcount(src), sys.getrefcount(mid)
    for _ in range(200):
        for call in calls:
            call()
    assert (sys.getrefcount(src), sys.getrefcount(mid)) == before
