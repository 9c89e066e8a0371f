"""The unweighted all-pairs functions on every graph class, against breadth-first searches over the
graph's own row views."""

import random
import sys

import pytest

from quorvex import _qvx

from node_helpers import SwitchableHash
from path_references import ref_source_paths, reference_tree
from traversal_helpers import ALL_CLASSES, SIMPLE_TWIN, build, class_or_skip, overridden, random_twins, rows_of

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph

apsp = _qvx.all_pairs_shortest_path
apsp_len = _qvx.all_pairs_shortest_path_length
all_paths = _qvx.all_pairs_all_shortest_paths_rust


def typed(x):
    return (type(x).__name__, x)


def typed_nested(d):
    """Every key and value of the nested result with its exact type, in order."""
    out = []
    for s, inner in d.items():
        row = []
        for t, v in inner.items():
            if isinstance(v, list):
                v = [[typed(x) for x in p] if isinstance(p, list) else typed(p) for p in v]
            row.append((typed(t), v))
        out.append((typed(s), row))
    return out


def ref_all_paths(G, cutoff=None):
    return {s: ref_source_paths(G, s, cutoff) for s in G}


def ref_all_lengths(G, cutoff=None):
    shown = {n: n for n in G}  # each node by the graph's own object
    out = {}
    for s in G:
        order, _, dist = reference_tree(rows_of(G), s, cutoff)
        out[s] = {shown[v]: dist[v] for v in order}
    return out


def ref_every_shortest_path(G):
    """Every shortest path by extending the paths of each node as it leaves a queue."""
    shown = {n: n for n in G}
    rows = rows_of(G)
    out = {}
    for s in G:
        dist, paths, queue = {s: 0}, {s: [[s]]}, [s]
        for u in queue:
            for v in rows(u):
                v = shown[v]
                if v not in dist:
                    dist[v] = dist[u] + 1
                    paths[v] = []
                    queue.append(v)
                if dist[v] == dist[u] + 1:
                    paths[v].extend(p + [v] for p in paths[u])
        out[s] = {v: paths[v] for v in queue[1:]}
    return out


# ---- against the references ----

CASES = [
    (apsp, ref_all_paths),
    (apsp_len, ref_all_lengths),
]


@pytest.mark.parametrize("fn,ref", CASES, ids=["paths", "lengths"])
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_match_the_row_view_search(name, fn, ref):
    # a multigraph is searched as its simple twin, whose rows show the same objects
    for G, twin in random_twins(name, 590 + len(name), 20, 14):
        for cutoff in (None, 0, 1, 2):
            assert typed_nested(fn(G, cutoff)) == typed_nested(ref(twin, cutoff)), (list(twin.edges()), cutoff)


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_every_shortest_path_matches_the_queue_search(name):
    for G, twin in random_twins(name, 124 + len(name), 20, 10):
        assert typed_nested(all_paths(G)) == typed_nested(ref_every_shortest_path(twin)), list(twin.edges())


@pytest.mark.parametrize("fn,ref", CASES + [(all_paths, None)], ids=["paths", "lengths", "all"])
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_rows_showing_other_objects(name, fn, ref):
    G, twin = overridden(class_or_skip(name)), overridden(SIMPLE_TWIN[name])
    want = ref(twin) if ref else ref_every_shortest_path(twin)
    assert typed_nested(fn(G)) == typed_nested(want)


# ---- the shapes the functions promise ----

@pytest.mark.parametrize("name", ALL_CLASSES)
def test_small_graphs(name):
    cls = class_or_skip(name)
    assert apsp(cls()) == {} and apsp_len(cls()) == {} and all_paths(cls()) == {}
    one = build(cls, [], ["s"])
    assert apsp(one) == {"s": {"s": ["s"]}}
    assert apsp_len(one) == {"s": {"s": 0}}
    assert all_paths(one) == {"s": {}}
    G = build(cls, [("a", "b"), ("b", "c")], ["x"])
    assert apsp(G, cutoff=0) == {v: {v: [v]} for v in G}
    assert apsp_len(G, 0) == {v: {v: 0} for v in G}
    assert list(apsp_len(G)) == list(G)  # sources in node order


def test_examples():
    D = build(DiGraph, [(1, 2)])
    assert apsp(D) == {1: {1: [1], 2: [1, 2]}, 2: {2: [2]}}
    path = build(Graph, [("a", "b"), ("b", "c")])
    assert apsp_len(path, cutoff=1)["a"] == {"a": 0, "b": 1}
    # two equal shortest paths: through the neighbour first in the source's row
    square = build(Graph, [("a", "c"), ("a", "b"), ("b", "d"), ("c", "d")])
    assert apsp(square)["a"]["d"] == ["a", "c", "d"]
    assert list(apsp(square)["a"]) == ["a", "c", "b", "d"]  # discovery order, not node order
    got = all_paths(path)
    assert got == {
        "a": {"b": [["a", "b"]], "c": [["a", "b", "c"]]},
        "b": {"a": [["b", "a"]], "c": [["b", "c"]]},
        "c": {"b": [["c", "b"]], "a": [["c", "b", "a"]]},
    }
    assert list(got["c"]) == ["b", "a"]
    ring = build(Graph, [("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")])
    assert all_paths(ring)["a"]["c"] == [["a", "b", "c"], ["a", "d", "c"]]
    two = build(DiGraph, [("a", "b"), ("b", "a")])
    assert all_paths(two)["a"] == {"b": [["a", "b"]]}
    assert all_paths(build(DiGraph, [("a", "b")]))["b"] == {}


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_parallel_edges_count_once(name):
    M = build(class_or_skip(name), [(1, 2), (1, 2), (2, 3), (2, 2)])
    S = build(SIMPLE_TWIN[name], [(1, 2), (2, 3), (2, 2)])
    assert apsp(M) == apsp(S)
    assert apsp_len(M) == apsp_len(S)
    assert all_paths(M) == all_paths(S)
    assert all_paths(M)[1][2] == [[1, 2]]


@pytest.mark.parametrize("fn", [apsp, apsp_len])
def test_cutoff_argument(fn):
    G = build(Graph, [(1, 2), (2, 3)])
    assert fn(G, True) == fn(G, 1)
    assert fn(G, cutoff=None) == fn(G)
    assert fn(G, 2**64 - 1) == fn(G)
    with pytest.raises(OverflowError):
        fn(G, -1)
    with pytest.raises(OverflowError):
        fn(G, 2**64)
    for bad in (1.5, "1"):
        with pytest.raises(TypeError, match="cutoff"):
            fn(G, bad)
    with pytest.raises(TypeError, match="cutoff"):
        fn("not a graph", 1.5)  # the cutoff is read before the graph
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        fn("not a graph")


def test_all_paths_arguments():
    G = build(Graph, [(1, 2)])
    assert all_paths(g=G) == all_paths(G)
    with pytest.raises(TypeError):
        all_paths(G, 1)
    with pytest.raises(TypeError, match="expected Graph"):
        all_paths(None)


@pytest.mark.parametrize("fn", [apsp, apsp_len, all_paths])
def test_results_follow_later_changes_and_hold_no_stale_rows(fn):
    G = build(_qvx.MultiGraph if hasattr(_qvx, "MultiGraph") else Graph, [(1, 2)])
    before = fn(G)
    G.add_edge(2, 3)
    after = fn(G)
    assert 3 in after and 3 in after[1] and before != after
    G.remove_node(2)
    assert fn(G) == fn(build(Graph, [], [1, 3]))


@pytest.mark.parametrize("fn", [apsp, apsp_len, all_paths])
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_no_reference_is_leaked_or_lost(name, fn):
    big = [10**30 + i for i in range(8)]  # objects of their own, not shared small ints
    G = build(class_or_skip(name), [(big[i], big[i + 1]) for i in range(7)] + [(big[0], big[4])])
    G.add_edge(big[2] * 1, big[6])  # a row showing an equal, distinct object
    fn(G)  # the graph's own caches (its node-objects tuple) are made once
    before = [sys.getrefcount(n) for n in big]
    for _ in range(20):
        fn(G)
    assert [sys.getrefcount(n) for n in big] == before


def test_large_graph_lengths_agree_with_the_path_form():
    # big enough for the pool (n >= 128, n x entries >= 262,144)
    rng = random.Random(5)
    n = 300
    G = build(Graph, [(rng.randrange(n), rng.randrange(n)) for _ in range(2 * n)], range(n))
    lengths = apsp_len(G)
    paths = apsp(G)
    assert list(lengths) == list(paths) == list(G)
    for s in G:
        assert list(lengths[s]) == list(paths[s])
        assert all(lengths[s][t] == len(p) - 1 for t, p in paths[s].items())
    assert typed_nested(lengths) == typed_nested(ref_all_lengths(G))


# The builders pause the cyclic collector; a failure inside must still restore it.
HASHING_CALLS = [
    ("all_pairs_shortest_path", lambda G, s: apsp(G)),
    ("all_pairs_shortest_path_length", lambda G, s: apsp_len(G)),
    ("all_pairs_all_shortest_paths_rust", lambda G, s: all_paths(G)),
    ("single_source_shortest_path", _qvx.single_source_shortest_path),
    ("single_source_shortest_path_length", _qvx.single_source_shortest_path_length),
    ("single_target_shortest_path", _qvx.single_target_shortest_path),
]


@pytest.mark.parametrize("call", [c for _, c in HASHING_CALLS], ids=[n for n, _ in HASHING_CALLS])
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_a_failing_hash_propagates_and_leaves_the_collector_on(name, call):
    import gc

    nodes = [SwitchableHash(i) for i in range(4)]
    G = build(class_or_skip(name), [(nodes[i], nodes[(i + 1) % 4]) for i in range(4)])  # a ring
    start = nodes[0]
    assert gc.isenabled()
    SwitchableHash.fail = True
    try:
        with pytest.raises(RuntimeError, match="hash refused"):
            call(G, start)
    finally:
        SwitchableHash.fail = False
    assert gc.isenabled()
    assert len(call(G, start)) == 4  # the graph is unharmed


def test_a_matrix_beyond_memory_is_refused_before_it_is_made():
    n = 1_100_000  # 4.8 TB of cells with every node a source
    G = Graph()
    G.add_nodes_from(range(n))
    with pytest.raises(MemoryError, match="distance matrix too large"):
        _qvx.shortest_path_length_matrix(G, range(n))
    assert _qvx.shortest_path_length_matrix(G, [5]).count(b"\xff\xff\xff\xff") == n - 1


class Tag(int):
    """An int subclass: equal to and hashed as its int, but not an exact int."""


KEY_KINDS = {
    "ints": lambda i: i,
    "large ints": lambda i: 10**30 + i,
    "negative ints": lambda i: -i - 1,  # hash(-1) is -2 in the interpreter
    "texts": lambda i: f"n{i}",
    "mixed": lambda i: i if i % 2 else f"n{i}",
    "int subclass": lambda i: Tag(i),
    "tuples": lambda i: (i, "t"),
}


@pytest.mark.parametrize("kind", list(KEY_KINDS))
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_length_dicts_are_looked_up_by_their_keys(name, kind):
    # each inner dict is looked up by key, not only walked: a key placed under a wrong hash would
    # still walk in order but not be found
    cls = class_or_skip(name)
    key = KEY_KINDS[kind]
    rng = random.Random(31 + len(kind))
    n = 40
    edges = [(key(rng.randrange(n)), key(rng.randrange(n))) for _ in range(90)]
    G, twin = build(cls, edges, [key(i) for i in range(n)]), build(SIMPLE_TWIN[name], edges, [key(i) for i in range(n)])
    got, want = apsp_len(G), ref_all_lengths(twin)
    assert typed_nested(got) == typed_nested(want)
    for s in twin:
        assert got[s] == want[s]
        for t, d in want[s].items():
            assert t in got[s] and got[s][t] == d
        assert key(n + 1) not in got[s]
