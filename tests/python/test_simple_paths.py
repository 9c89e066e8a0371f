"""all_simple_paths and is_simple_path on every graph class: against recursion over the graph's own
rows, in canonical path order, with the cutoff bound and the argument rules."""

import pytest

from quorvex import _qvx

from path_enum_helpers import brute_simple_paths, int_key_order, random_graph
from traversal_helpers import ALL_CLASSES, build, class_or_skip

asp = _qvx.all_simple_paths
isp = _qvx.is_simple_path


@pytest.mark.parametrize("name", ALL_CLASSES)
@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("cutoff", [None, 1, 2, 3])
def test_matches_recursion_in_key_order(name, seed, cutoff):
    G = random_graph(class_or_skip(name), seed)
    for s, t in [(0, 1), (2, 7), (8, 3)]:
        expected = sorted(brute_simple_paths(G, s, t, cutoff), key=int_key_order)
        assert asp(G, s, t, cutoff) == expected
        assert asp(G, source=s, target=t, cutoff=cutoff) == expected


@pytest.mark.parametrize(
    "edges, s, t, cutoff, expected",
    [
        ([(0, 1), (1, 2), (0, 2)], 0, 2, None, [[0, 1, 2], [0, 2]]),
        ([(0, 10), (10, 3), (0, 9), (9, 3)], 0, 3, None, [[0, 10, 3], [0, 9, 3]]),
        ([(0, "a"), ("a", 3), (0, 5), (5, 3)], 0, 3, None, [[0, 5, 3], [0, "a", 3]]),
        # a bound of 0 edges admits no path between two distinct nodes, adjacent or not
        ([(0, 1)], 0, 1, 0, []),
        ([(0, 1), (1, 2)], 0, 2, 0, []),
        ([(0, 1), (1, 2), (0, 2)], 0, 2, 1, [[0, 2]]),
        ([(0, 1), (1, 2)], 0, 2, 1, []),
        ([(0, 1)], 0, 0, 0, [[0]]),
        # the target is never passed through
        ([(0, 1), (1, 2), (2, 3), (3, 1)], 0, 1, None, [[0, 1]]),
        ([(0, 1)], 0, 9, None, []),
        ([(0, 1)], 9, 0, None, []),
        ([(0, 1), (2, 3)], 0, 3, None, []),
    ],
)
def test_cases(edges, s, t, cutoff, expected):
    G = build(_qvx.Graph, edges)
    assert asp(G, s, t, cutoff) == expected


def test_directions_and_parallel_edges():
    D = build(_qvx.DiGraph, [(1, 0)])
    assert asp(D, 0, 1) == []
    assert asp(D, 1, 0) == [[1, 0]]
    M = build(class_or_skip("MultiGraph"), [(0, 1), (0, 1), (1, 2), (1, 2)])
    assert asp(M, 0, 2) == [[0, 1, 2]]


def test_nodes_come_back_as_stored():
    G = build(_qvx.Graph, [(1, 2)])
    G.add_edge(True, 3)  # True is node 1
    paths = asp(G, 1.0, 3)
    assert paths == [[1, 3]]
    assert [type(x) for x in paths[0]] == [int, int]


@pytest.mark.parametrize(
    "cutoff, exc, text",
    [(-1, OverflowError, None), (1.5, TypeError, "cutoff"), ("2", TypeError, "cutoff")],
)
def test_cutoff_refusals(cutoff, exc, text):
    with pytest.raises(exc) as info:
        asp(build(_qvx.Graph, [(0, 1)]), 0, 1, cutoff)
    if text:
        assert text in str(info.value)


def test_unhashable_target_names_no_node():
    assert asp(build(_qvx.Graph, [(0, 1)]), 0, [1]) == []


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_is_simple_path_against_definition(name):
    G = random_graph(class_or_skip(name), 3)
    rows = {u: set(G.succ[u] if G.is_directed() else G.adj[u]) for u in G}
    candidates = [[0], [99], [], [0, 0]] + [p for s in range(9) for p in brute_simple_paths(G, s, (s + 4) % 9, 3)]
    candidates += [[0, 1, 2, 3], [3, 2, 1, 0], [5, 6, 5]]
    for p in candidates:
        expected = bool(p) and len(set(p)) == len(p) and all(x in G for x in p) and all(
            v in rows[u] for u, v in zip(p, p[1:])
        )
        assert isp(G, p) is expected, p
        assert isp(G, tuple(p)) is expected


def test_is_simple_path_direction():
    assert isp(build(_qvx.DiGraph, [("b", "a")]), ["a", "b"]) is False
    assert isp(build(_qvx.Graph, [("b", "a")]), ["a", "b"]) is True
    assert isp(build(_qvx.Graph, [("a", "a")]), ["a", "a"]) is False


@pytest.mark.parametrize("path, text", [("ab", "path"), ({1, 2}, "path"), ((x for x in [1]), "path")])
def test_is_simple_path_refuses_non_sequences(path, text):
    with pytest.raises(TypeError, match=text):
        isp(build(_qvx.Graph, [(1, 2)]), path)


def test_is_simple_path_reads_path_before_graph():
    with pytest.raises(TypeError, match="path"):
        isp(object(), "ab")


def test_is_simple_path_unhashable_item_names_no_node():
    assert isp(build(_qvx.Graph, [(1, 2)]), [1, [2]]) is False
