"""The unweighted single-source and single-target searches, the path test and the packed distance
matrix, on every graph class, against searches over the graph's own row views."""

import struct
from itertools import pairwise

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from path_references import ref_source_paths, reference_tree
from traversal_helpers import ALL_CLASSES, SIMPLE_TWIN, build, class_or_skip, overridden, random_twins, rows_of

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph

sssp = _qvx.single_source_shortest_path
sssp_len = _qvx.single_source_shortest_path_length
stsp = _qvx.single_target_shortest_path
stsp_len = _qvx.single_target_shortest_path_length
path_exists = _qvx.path_exists_rust
matrix = _qvx.shortest_path_length_matrix


def typed_items(d):
    """The dict's items with the exact type of every key and path element, in order."""
    out = []
    for k, v in d.items():
        shown = [(type(x).__name__, x) for x in v] if isinstance(v, list) else v
        out.append(((type(k).__name__, k), shown))
    return out


def ref_source_lengths(G, source, cutoff=None):
    order, _, dist = reference_tree(rows_of(G), source, cutoff)
    return {v: dist[v] for v in order}


def displayed(G):
    return {n: n for n in G}  # equal-key lookup gives the graph's own node object


def ref_target_paths(G, target, cutoff=None):
    shown = displayed(G)
    t = shown[target]
    order, parent, _ = reference_tree(rows_of(G, reverse=True), t, cutoff)
    paths = {}
    for v in order:
        paths[shown[v]] = [shown[v]] if parent[v] is None else [shown[v]] + paths[shown[parent[v]]]
    return paths


def ref_target_lengths(G, target, cutoff=None):
    shown = displayed(G)
    order, _, dist = reference_tree(rows_of(G, reverse=True), shown[target], cutoff)
    return {shown[v]: dist[v] for v in order}


# ---- the four functions against the references ----

FUNCTIONS = [
    (sssp, ref_source_paths),
    (sssp_len, ref_source_lengths),
    (stsp, ref_target_paths),
    (stsp_len, ref_target_lengths),
]


@pytest.mark.parametrize("fn,ref", FUNCTIONS, ids=lambda f: getattr(f, "__name__", ""))
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_match_the_row_view_search(name, fn, ref):
    # a multigraph's rows show what its simple twin's rows show
    for i, (G, twin) in enumerate(random_twins(name, 470 + len(name), 25, 14)):
        nodes = list(G)
        if not nodes:
            continue
        start = nodes[i % len(nodes)]
        for cutoff in (None, 0, 1, 2):
            got = fn(G, start, cutoff)
            assert typed_items(got) == typed_items(ref(twin, start, cutoff)), (list(twin.edges()), start, cutoff)


@pytest.mark.parametrize("fn,ref", FUNCTIONS, ids=lambda f: getattr(f, "__name__", ""))
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_rows_showing_other_objects(name, fn, ref):
    G, twin = overridden(class_or_skip(name)), overridden(SIMPLE_TWIN[name])
    for start in (0, 5, 6):
        assert typed_items(fn(G, start)) == typed_items(ref(twin, start))


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_float_start_equal_to_an_int_node(name):
    G = build(class_or_skip(name), [(1, 2), (2, 3)])
    start = 1.0
    paths = sssp(G, start)
    first = next(iter(paths))
    assert first is start and all(p[0] is start for p in paths.values())
    assert next(iter(sssp_len(G, start))) is start
    # the single-target functions show the graph's own node object
    t = stsp(G, start)
    assert all(type(x) is int for k, p in t.items() for x in [k, *p])
    assert all(type(k) is int for k in stsp_len(G, start))


def test_directed_examples():
    G = build(DiGraph, [("a", "b")])
    assert sssp(G, "b") == {"b": ["b"]}
    assert sssp_len(G, "b") == {"b": 0}
    assert list(stsp_len(G, "b").items()) == [("b", 0), ("a", 1)]
    assert stsp(G, "a") == {"a": ["a"]}
    G = build(DiGraph, [("a", "b"), ("b", "c")])
    assert list(stsp(G, "c").items()) == [("c", ["c"]), ("b", ["b", "c"]), ("a", ["a", "b", "c"])]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_square_takes_the_earliest_parent_and_parallel_edges_add_nothing(name):
    G = build(class_or_skip(name), [("a", "b"), ("a", "c"), ("b", "d"), ("c", "d"), ("a", "b"), ("a", "a")])
    assert sssp(G, "a") == {"a": ["a"], "b": ["a", "b"], "c": ["a", "c"], "d": ["a", "b", "d"]}
    assert list(sssp(G, "a")) == ["a", "b", "c", "d"]
    assert list(sssp_len(G, "a").items()) == [("a", 0), ("b", 1), ("c", 1), ("d", 2)]


def test_paths_share_the_parent_path_objects():
    G = build(Graph, [((0,), (1,)), ((1,), (2,))])
    p = sssp(G, (0,))
    assert p[(2,)][1] is p[(1,)][1]
    assert p[(2,)] is not p[(1,)]


# ---- absent nodes and arguments ----


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_absent_start(name):
    G = build(class_or_skip(name), [(1, 2)])
    assert sssp(G, 7) == {} and sssp_len(G, 7) == {}
    for fn in (stsp, stsp_len):
        with pytest.raises(NodeNotFound) as e:
            fn(G, "x")
        assert str(e.value) == "Target str:1:x is not in G"
        with pytest.raises(NodeNotFound, match="^Target 7 is not in G$"):
            fn(G, 7)


@pytest.mark.parametrize("fn", [sssp, sssp_len, stsp, stsp_len])
def test_cutoff_argument(fn):
    G = build(Graph, [(0, 1), (1, 2), (2, 3)])
    assert fn(G, 0, True) == fn(G, 0, 1) == fn(G, 0, cutoff=1)
    assert fn(G, 0, None) == fn(G, 0)
    assert len(fn(G, 0, 0)) == 1
    with pytest.raises(TypeError) as e:
        fn(G, 0, 2.0)
    assert str(e.value).startswith("argument 'cutoff': ")
    with pytest.raises(TypeError, match="^argument 'cutoff': "):
        fn(G, 0, "1")
    with pytest.raises(OverflowError):
        fn(G, 0, -1)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        fn({}, 0)


def test_cutoff_is_converted_before_the_graph_is_looked_at():
    with pytest.raises(TypeError, match="^argument 'cutoff': "):
        sssp(object(), 0, 1.5)


def test_huge_cutoff_is_no_limit():
    G = build(DiGraph, [(0, 1), (1, 2)])
    assert sssp(G, 0, 2**64 - 1) == sssp(G, 0)
    with pytest.raises(OverflowError):
        sssp(G, 0, 2**64)


def test_results_reflect_later_changes():
    G = _qvx.MultiGraph()
    G.add_edge(0, 1)
    assert sssp_len(G, 0) == {0: 0, 1: 1}
    G.add_edge(1, 2)
    assert sssp_len(G, 0) == {0: 0, 1: 1, 2: 2}
    assert sssp_len(G, 0) == {0: 0, 1: 1, 2: 2}
    G.remove_node(1)
    assert sssp_len(G, 0) == {0: 0}


# ---- path_exists_rust ----


class RaisingHash:
    def __init__(self, error):
        self.error = error

    def __hash__(self):
        raise self.error


PATH_CASES = [
    # (edges, path, undirected answer, directed answer)
    ([(1, 2)], [], True, True),
    ([(1, 2)], [[9]], True, True),  # one item: never hashed
    ([(1, 2)], [42], True, True),
    ([(1, 2)], 5, False, False),
    ([(1, 2)], [1, [2]], False, False),
    ([(1, 2)], [1, 2], True, True),
    ([(1, 2)], [2, 1], True, False),
    ([(1, 2)], (1, 2), True, True),
    ([(1, 2)], iter([1, 2]), True, True),
    ([(1, 2), (2, 3)], [1, 2, 3], True, True),
    ([(1, 2), (2, 3)], [1, 2, 3, 2], True, False),
    ([(1, 2)], [1, 7], False, False),
    ([(1, 1)], [1, 1], True, True),
    ([(1, 2)], [1, 1], False, False),
    ([(1, 2)], [1.0, 2], True, True),
    ([("a", "b")], ["a", "b"], True, True),
    ([("a", "b")], ["b", "a"], True, False),
    ([("a", "b")], "ab", True, True),  # a str is iterated by its characters
    ([("a", "b")], "ba", True, False),
]


@pytest.mark.parametrize("edges,path,undirected,directed", PATH_CASES)
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_path_exists(name, edges, path, undirected, directed):
    cls = class_or_skip(name)
    G = build(cls, edges)
    expected = directed if name in ("DiGraph", "MultiDiGraph") else undirected
    if not isinstance(path, (list, tuple, int, str)):
        path = list(path)
    assert path_exists(G, path) is expected
    assert path_exists(G, path) is interpreter_answer(build(SIMPLE_TWIN[name], edges), path)


def interpreter_answer(G, path):
    """What the expression the function computes natively gives in the interpreter."""
    try:
        return all(nbr in G[node] for node, nbr in pairwise(path))
    except (KeyError, TypeError):
        return False


def test_nodes_added_out_of_dense_order():
    G = build(Graph, [], [2, 0, 1])
    G.add_edge(0, 1)
    assert path_exists(G, [0, 1]) is True
    assert path_exists(G, [2, 0]) is False


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_path_stops_at_the_first_missing_edge(name):
    G = build(class_or_skip(name), [("b", "c")], ["a"])
    fetched = []

    def items():
        for x in ["a", "b", RaisingHash(ValueError("boom"))]:
            fetched.append(x)
            yield x

    assert path_exists(G, items()) is False
    assert len(fetched) == 2
    # a ValueError from hashing is not a negative answer
    G.add_edge("a", "b")
    with pytest.raises(ValueError, match="boom"):
        path_exists(G, ["a", "b", RaisingHash(ValueError("boom"))])
    assert path_exists(G, ["a", RaisingHash(KeyError("k"))]) is False
    assert path_exists(G, ["a", RaisingHash(TypeError("t"))]) is False


def test_path_iteration_errors():
    G = build(Graph, [(1, 2)])

    def broken(error):
        yield 1
        raise error

    assert path_exists(G, broken(KeyError("x"))) is False
    with pytest.raises(RuntimeError, match="gen"):
        path_exists(G, broken(RuntimeError("gen")))
    with pytest.raises(TypeError, match="expected Graph"):
        path_exists([], [1, 2])


# ---- shortest_path_length_matrix ----


def unpack(b, rows):
    n = len(b) // 4 // rows if rows else 0
    vals = struct.unpack(f"<{len(b) // 4}i", b)
    return [list(vals[r * n:(r + 1) * n]) for r in range(rows)]


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_matrix_examples(name):
    cls = class_or_skip(name)
    G = build(cls, [(0, 1), (1, 2)], [0, 1, 2])
    if not G.is_directed():
        assert matrix(G, [2, 0]) == struct.pack("<6i", 2, 1, 0, 0, 1, 2)
    else:
        assert matrix(G, [1]) == struct.pack("<3i", -1, 0, 1)
    P = build(cls, [(0, 1), (1, 2), (2, 3)], [0, 1, 2, 3])
    assert matrix(P, [0], 1) == struct.pack("<4i", 0, 1, -1, -1)
    assert matrix(P, [0], cutoff=0) == struct.pack("<4i", 0, -1, -1, -1)
    assert matrix(P, [0, 0]) == struct.pack("<8i", 0, 1, 2, 3, 0, 1, 2, 3)
    assert matrix(P, []) == b"" and matrix(cls(), []) == b""
    S = build(cls, [], ["x"])
    assert matrix(S, ["x"]) == b"\x00\x00\x00\x00"
    with pytest.raises(NodeNotFound) as e:
        matrix(G, [0, 7])
    assert str(e.value) == "Source 7 is not in G"
    with pytest.raises(NodeNotFound, match="^Source str:1:x is not in G$"):
        matrix(G, "x")


def test_matrix_columns_follow_node_order():
    G = build(Graph, [(5, 3), (3, 9)], [5, 3, 9])
    assert matrix(G, [5]) == struct.pack("<3i", 0, 1, 2)
    G.remove_node(3)
    G.add_edge(5, 9)
    assert matrix(G, [9]) == struct.pack("<2i", 1, 0)
    assert matrix(build(Graph, [], [0, 1]), [0])[4:] == b"\xff\xff\xff\xff"


def test_matrix_arguments():
    G = build(Graph, [(0, 1)])
    with pytest.raises(TypeError, match="^argument 'cutoff': "):
        matrix(G, [0], 1.5)
    with pytest.raises(OverflowError):
        matrix(G, [0], -1)
    with pytest.raises(TypeError):
        matrix(G, 5)
    with pytest.raises(TypeError, match="expected Graph"):
        matrix(None, [0])


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_matrix_matches_the_row_view_search(name):
    for i, (G, twin) in enumerate(random_twins(name, 4700 + len(name), 20, 16)):
        nodes = list(G)
        if not nodes:
            continue
        sources = [nodes[(i + k) % len(nodes)] for k in range(3)]
        for cutoff in (None, 1, 2):
            got = unpack(matrix(G, sources, cutoff), len(sources))
            want = []
            for s in sources:
                dist = ref_source_lengths(twin, s, cutoff)
                want.append([dist.get(v, -1) for v in nodes])
            assert got == want


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_matrix_pool_equals_row_by_row(cls):
    n = 40000
    G = cls()
    G.add_edges_from((i, (i * 7 + 3) % n) for i in range(n))
    G.add_edges_from((i, (i + 1) % n) for i in range(n))
    sources = [0, 17, 39999, 17, 12345]
    pooled = matrix(G, sources)
    assert pooled == b"".join(matrix(G, [s]) for s in sources)
    assert matrix(G, sources, 5) == b"".join(matrix(G, [s], 5) for s in sources)


@pytest.mark.parametrize("fn", [sssp, sssp_len, stsp, stsp_len])
@pytest.mark.parametrize("name", ALL_CLASSES)
def test_no_reference_is_leaked_or_lost(name, fn):
    import sys

    big, other = 10**30, 10**31 + 1
    G = build(class_or_skip(name), [(big, other), (other, 3)])
    start = int("1" + "0" * 30)  # equal to the node, a distinct object
    assert start is not big
    fn(G, start)  # the graph's own caches (its node-objects tuple) are made once
    before = (sys.getrefcount(start), sys.getrefcount(big), sys.getrefcount(other))
    for _ in range(20):
        fn(G, start)
        fn(G, start, 1)
    assert (sys.getrefcount(start), sys.getrefcount(big), sys.getrefcount(other)) == before


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_integer_paths_match_the_interpreter(name):
    """Integer nodes at their own positions, moved ones, holes, values past 64 bits and bools."""
    import random

    cls = class_or_skip(name)
    rng = random.Random(4747)
    for _ in range(30):
        n = rng.randrange(2, 9)
        order = list(range(n))
        if rng.random() < 0.5:
            rng.shuffle(order)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(2 * n)] + [(n - 1, 2**70)]
        G, twin = build(cls, edges, order), build(SIMPLE_TWIN[name], edges, order)
        if hasattr(G, "remove_node") and rng.random() < 0.5:
            G.remove_node(order[0])
            twin.remove_node(order[0])
        pool = list(range(-1, n + 1)) + [2**70, True]
        for _ in range(20):
            path = [rng.choice(pool) for _ in range(rng.randrange(0, 5))]
            assert path_exists(G, path) is interpreter_answer(twin, path), (edges, order, path)
