"""bfs_beam_edges_rust, bfs_labeled_edges_rust and generic_bfs_edges_rust: breadth-first edge
streams over the undirected simple view of every graph class."""

import pytest

from quorvex import _qvx

from node_helpers import typed
from traversal_helpers import ALL_CLASSES, assert_call_fails, build, overridden, random_twins, rows_of

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
cgse = _qvx.cgse


def undirected_rows(G):
    """Rows of the undirected simple view: a directed graph's successors, then its predecessors
    not among them, as its undirected projection orders them."""
    if not G.is_directed():
        return rows_of(G), G
    U = Graph()
    U.add_nodes_from(G)
    U.add_edges_from(G.edges())
    return lambda u: list(U.adj[u]), U


def reference_labeled(G, s):
    row, _ = undirected_rows(G)
    seen, queue, out = {s}, [s], [(s, s, "forward")]
    for u in queue:
        for v in row(u):
            if v in seen:
                out.append((u, v, "nontree"))
            else:
                seen.add(v)
                queue.append(v)
                out.append((u, v, "forward"))
        out.append((u, u, "reverse"))
    return out


def reference_generic(G, s, limit=None):
    row, U = undirected_rows(G)
    order = {n: i for i, n in enumerate(U)}
    seen, queue, out = {s}, [(s, 0)], []
    for u, d in queue:
        if limit is not None and d >= limit:
            break
        for v in sorted((v for v in row(u) if v not in seen), key=order.__getitem__):
            if v not in seen:
                seen.add(v)
                out.append((u, v))
                queue.append((v, d + 1))
    return out


def reference_beam(G, s, width=100):
    row, _ = undirected_rows(G)
    if width == 0:
        return []
    seen, frontier, out = {s}, [s], []
    while frontier:
        cands = [(u, v, len(set(row(v)))) for u in frontier for v in row(u) if v not in seen]
        cands.sort(key=lambda c: -c[2])
        nxt = []
        for u, v, _ in cands:
            if len(nxt) == width:
                break
            if v in seen:
                continue
            seen.add(v)
            out.append((u, v))
            nxt.append(v)
        frontier = nxt
    return out


# ---- labelled ----


def test_labeled_path_and_isolated_source():
    G = build(Graph, [("a", "b"), ("b", "c")], ["s"])
    assert _qvx.bfs_labeled_edges_rust(G, "a") == [
        ("a", "a", "forward"), ("a", "b", "forward"), ("a", "a", "reverse"), ("b", "a", "nontree"),
        ("b", "c", "forward"), ("b", "b", "reverse"), ("c", "b", "nontree"), ("c", "c", "reverse")]
    assert _qvx.bfs_labeled_edges_rust(G, "s") == [("s", "s", "forward"), ("s", "s", "reverse")]
    assert _qvx.bfs_labeled_edges_rust(G, "zz") == []


# ---- generic ----


@pytest.mark.parametrize("limit, expected", [(None, [(1, 2), (1, 3), (2, 4)]), (0, []), (1, [(1, 2), (1, 3)]),
                                             (2, [(1, 2), (1, 3), (2, 4)])])
def test_generic_takes_rows_in_node_order(limit, expected):
    G = build(Graph, [(1, 3), (1, 2), (2, 4)], [1, 2, 3])
    assert _qvx.generic_bfs_edges_rust(G, 1, limit) == expected
    assert _qvx.generic_bfs_edges_rust(G, 9, limit) == []


# ---- beam ----


def test_beam_keeps_the_highest_degrees_and_revisits_later():
    S = build(Graph, [("s", "x"), ("s", "y"), ("s", "z"), ("y", "y1"), ("y", "y2"), ("z", "z1"), ("x", "z")])
    # Layer 1: y (s, y1, y2) and z (s, z1, x) have 3 neighbours, x 2; y comes before z in s's row.
    # Layer 2: x, not accepted before, now scores highest (reached from z); then y1.
    assert _qvx.bfs_beam_edges_rust(S, "s", 2) == reference_beam(S, "s", 2) == [
        ("s", "y"), ("s", "z"), ("z", "x"), ("y", "y1")]
    assert _qvx.bfs_beam_edges_rust(S, "s", 0) == _qvx.bfs_beam_edges_rust(S, "q") == []
    assert _qvx.bfs_beam_edges_rust(S, "s") == reference_beam(S, "s")


def test_beam_follows_directed_edges_both_ways():
    D = build(DiGraph, [("b", "a"), ("c", "b")])
    assert _qvx.bfs_beam_edges_rust(D, "a") == [("a", "b"), ("b", "c")]


# ---- all three ----


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_random_graphs_agree_with_the_undirected_view(name):
    for G, twin in random_twins(name, 29, 20, 20):
        for s in list(twin)[:3]:
            assert _qvx.bfs_labeled_edges_rust(G, s) == reference_labeled(twin, s)
            for limit in (None, 1, 2):
                assert _qvx.generic_bfs_edges_rust(G, s, limit) == reference_generic(twin, s, limit)
            for width in (1, 2, 100):
                assert _qvx.bfs_beam_edges_rust(G, s, width) == reference_beam(twin, s, width)


@pytest.mark.parametrize("fn", [_qvx.bfs_beam_edges_rust, _qvx.bfs_labeled_edges_rust, _qvx.generic_bfs_edges_rust],
                         ids=lambda f: f.__name__)
def test_nodes_are_the_graphs_display_objects(fn):
    G = overridden(Graph)
    got = fn(G, 4.0)
    assert typed(got[0][0]) == ("int", 4)
    display = {n: n for n in G}
    assert all(typed(x) == typed(display[x]) for rec in got for x in rec[:2])
    assert cgse.collect_witnesses(lambda: fn(G, 4))[1] == []


@pytest.mark.parametrize("fn, kwargs, exc, text", [
    (_qvx.bfs_beam_edges_rust, {"width": None}, TypeError, "argument 'width'"),
    (_qvx.bfs_beam_edges_rust, {"width": -1, "g": 5}, OverflowError, ""),
    (_qvx.generic_bfs_edges_rust, {"depth_limit": -1, "g": 5}, OverflowError, ""),
    (_qvx.generic_bfs_edges_rust, {"depth_limit": "x"}, TypeError, "argument 'depth_limit'"),
    (_qvx.bfs_labeled_edges_rust, {"g": 5}, TypeError, "expected Graph"),
    (_qvx.bfs_labeled_edges_rust, {"bogus": 1}, TypeError, "bogus"),
], ids=lambda x: getattr(x, "__name__", None))
def test_argument_errors(fn, kwargs, exc, text):
    assert_call_fails(fn, {"g": build(Graph, [(1, 2)]), "source": 1, **kwargs}, exc, text)
