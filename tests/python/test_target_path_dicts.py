"""The target path dicts built from searches held by node names, against the single-target search
of the same graph and against paths read backwards by hand from the row views."""

import pytest

from quorvex import _qvx

from hooks import hooks  # noqa: F401  (fixture)
from traversal_helpers import ALL_CLASSES, build, class_or_skip, overridden, random_twins

stsp = _qvx.single_target_shortest_path


def typed_items(d):
    return [((type(k).__name__, k), [(type(x).__name__, x) for x in v]) for k, v in d.items()]


def backward_edges(G, target):
    """The breadth-first edges (parent, child) of a search from `target` against edge directions."""
    return list(_qvx.bfs_edges(G, target, reverse=True)) if G.is_directed() else list(_qvx.bfs_edges(G, target))


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_bfs_edges_give_the_single_target_dict(name, hooks):
    for G, _ in random_twins(name, 104 + len(name), 25, 12):
        for target in list(G)[:3]:
            got = hooks.target_bfs_paths(G, backward_edges(G, target), target, G.is_directed())
            assert typed_items(got) == typed_items(stsp(G, target))


def by_hand(edges, target):
    """Each child, as the search's edges show it, followed by its parent's path."""
    paths = {target: [target]}
    for u, v in edges:
        paths[v] = [v] + paths[u]
    return paths


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_rows_showing_other_objects(name, hooks):
    G = overridden(class_or_skip(name))
    for target in (0, 5, 6, 1.0):
        edges = backward_edges(G, target)
        got = hooks.target_bfs_paths(G, edges, target, G.is_directed())
        assert typed_items(got) == typed_items(by_hand(edges, target))
        assert next(iter(got)) is target  # the caller's object, not the stored one
        assert all(p[-1] is target for p in got.values())


def test_directed_examples(hooks):
    D = build(_qvx.DiGraph, [("a", "b"), ("b", "c")])
    got = hooks.target_bfs_paths(D, [("c", "b"), ("b", "a")], "c", True)
    assert got == {"c": ["c"], "b": ["b", "c"], "a": ["a", "b", "c"]}
    assert list(got) == ["c", "b", "a"]
    assert hooks.target_bfs_paths(D, [], "a", True) == {"a": ["a"]}
    # a broken edge list (a parent before it was reached) is an internal failure
    with pytest.raises(BaseException, match="no entry found for key") as info:
        hooks.target_bfs_paths(D, [("b", "a")], "c", True)
    assert type(info.value).__name__ == "PanicException"


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_records_read_backwards(name, hooks):
    # row 5 shows node 1 as True (also 5's predecessor row on directed graphs)
    G = overridden(class_or_skip(name))
    records = [(5, [5]), (4, [5, 4]), (1, [5, 1]), (3, [5, 4, 3])]
    got = hooks.target_paths(G, records, 5.0)
    t = ("float", 5.0)
    assert typed_items(got) == [
        (t, [t]),
        (("int", 4), [("int", 4), t]),
        (("bool", True), [("bool", True), t]),
        (("int", 3), [("int", 3), ("int", 4), t]),
    ]
    assert hooks.target_paths(G, [], 5) == {}
