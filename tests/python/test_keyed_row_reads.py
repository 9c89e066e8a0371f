"""The keyed classes' row reads by node slot (neighbors, successors, predecessors and iteration of
G[u], G.succ[u], G.pred[u]) against the general paths they stand for, item by item: the adjacency
snapshots G.adj and G.pred and the neighbour iterator, which read the rows by name and ask the row
display objects one by one. Graphs whose slots are not their nodes' places in node order (a freed
slot taken by a later node), rows that show objects of their own, and the mutations after which a
kept by-slot table must not be trusted are all in the table."""

import pickle

import pytest

from quorvex import _qvx

CLASSES = [_qvx.MultiGraph, _qvx.MultiDiGraph]


def ints(G):
    G.add_nodes_from(range(6))
    G.add_edges_from([(0, 1), (0, 1), (1, 2), (2, 0), (3, 3), (2, 3), (3, 4), (4, 5), (5, 0)])


def freed_slots_taken_again(G):
    # The removed nodes' slots go to the nodes added after them, which come last in node order.
    ints(G)
    G.remove_node(1)
    G.remove_node(4)
    G.add_edges_from([("n", 0), (2, "n"), ("m", "n"), ("m", 3), (5, "m")])


def node_removed_last(G):
    ints(G)
    G.remove_node(5)


def strs_and_tuples(G):
    G.add_edges_from([("a", "b"), ("b", (1, 2)), ((1, 2), "a"), ("a", "a"), ("c", "b")])


def rows_show_own_objects(G):
    ints(G)
    G.add_edge(5, True)  # node 1 shown as True in the row of 5
    G.add_edge(3, 2.0)  # node 2 shown as 2.0 in the row of 3


def big_ints(G):
    G.add_nodes_from(range(1000, 1006))
    G.add_edges_from([(1000, 1001), (1001, 1002), (1002, 1000), (1005, 1000), (1005, 1005)])


def emptied(G):
    ints(G)
    G.clear()
    G.add_edges_from([(2, 1), (1, 2), ("a", "b")])


BUILDS = [ints, freed_slots_taken_again, node_removed_last, strs_and_tuples, rows_show_own_objects, big_ints, emptied]

MUTATIONS = {
    "none": lambda G: None,
    "edge added": lambda G: G.add_edge(2, 5),
    "edge removed": lambda G: G.remove_edge(*next(iter(G.edges))),
    "node added": lambda G: G.add_node(99),
    "first node removed": lambda G: G.remove_node(next(iter(G))),
    "node removed and a new one added": lambda G: (G.remove_node(next(iter(G))), G.add_edge("z", next(iter(G)))),
    "edges cleared and added again": lambda G: (G.clear_edges(), G.add_edge(*list(G)[:2])),
}


def same_members(got, want, node_objects):
    """The same members in the same order, each of the type the general path shows and, where that
    is no fresh int, the very same object; a member shown as its node's own object is the object
    the node view gives for it."""
    assert got == want
    assert [type(x) for x in got] == [type(x) for x in want]
    for g, w in zip(got, want):
        if type(w) is not int:
            assert g is w, (g, w)
        if g in node_objects and type(node_objects[g]) is type(g) and g == node_objects[g]:
            assert g is node_objects[g] or type(g) is int, g


def rows_by_side(G):
    """(row list method, row view of a node, the general path's members of a node) per side. A
    MultiGraph's neighbour list shows each neighbour as its node's own object, whatever the row
    shows for it; every other read shows what the row shows."""
    nodes = {n: n for n in G}
    if G.is_directed():
        succ = lambda u: list(G.adj[u])  # noqa: E731
        return [(G.successors, lambda u: G.succ[u], succ), (G.neighbors, lambda u: G[u], succ),
                (G.predecessors, lambda u: G.pred[u], lambda u: list(G.pred[u]))]
    return [(G.neighbors, None, lambda u: [nodes[x] for x in G.adj[u]]), (None, lambda u: G[u], lambda u: list(G.adj[u]))]


def check_against_general_paths(G):
    """Every row list and row view of every node against the general path's members."""
    nodes = {n: n for n in G}
    for f, row_view, general in rows_by_side(G):
        for u in G:
            want = general(u)
            if f is not None:
                same_members(list(f(u)), want, nodes)
            if row_view is not None:
                same_members(list(row_view(u)), want, nodes)
                same_members(list(iter(row_view(u))), want, nodes)
                assert len(row_view(u)) == len(want) and bool(row_view(u)) == bool(want)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("build", BUILDS, ids=lambda b: b.__name__)
@pytest.mark.parametrize("mutation", list(MUTATIONS), ids=list(MUTATIONS))
def test_row_reads_match_the_general_paths(cls, build, mutation):
    G = cls()
    build(G)
    for _ in G:  # reads before the mutation keep what they made
        pass
    for f, row_view, _ in rows_by_side(G):
        for u in list(G):
            if f is not None:
                f(u)
            if row_view is not None:
                list(row_view(u))
    MUTATIONS[mutation](G)
    check_against_general_paths(G)
    if G.is_directed():
        nodes = {n: n for n in G}
        for u in G:
            same_members(list(G.successors(u)), list(G._native_neighbors_iter(u)), nodes)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("build", BUILDS, ids=lambda b: b.__name__)
@pytest.mark.parametrize(
    "make", [lambda G: G.copy(), lambda G: pickle.loads(pickle.dumps(G)), lambda G: cls_of(G)(G)],
    ids=["copy", "pickle", "constructor"])
def test_row_reads_of_graphs_made_from_others(cls, build, make):
    """A graph made from another reads its own rows, also after the source was read and changed."""
    G = cls()
    build(G)
    check_against_general_paths(G)
    H = make(G)
    check_against_general_paths(H)
    G.add_edge("late", next(iter(G)))
    G.remove_node(next(iter(G)))
    check_against_general_paths(G)
    check_against_general_paths(H)


def cls_of(G):
    return type(G)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_node_found_by_any_object_of_its_key(cls):
    G = cls()
    rows_show_own_objects(G)
    assert list(G.neighbors(1.0)) == list(G.neighbors(True)) == list(G.neighbors(1))
    assert list(G[2.0]) == list(G[2])


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("n", [7, [1], 1.5])
def test_row_list_of_an_absent_node(cls, n):
    """Only the key decides: an unhashable object names no node either."""
    G = cls()
    G.add_edge(1, 2)
    methods = ["neighbors", "successors", "predecessors"] if G.is_directed() else ["neighbors"]
    for name in methods:
        with pytest.raises(_qvx.NodeNotFound) as info:
            getattr(G, name)(n)
        assert str(info.value) == f"The node {n!r} is not in the graph."


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_row_lists_are_new_lists(cls):
    G = cls()
    ints(G)
    first = G.neighbors(0)
    assert first is not G.neighbors(0)
    first.append("x")
    assert "x" not in G.neighbors(0)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize(
    "mutation",
    [
        lambda G: G.add_edge(0, 4),
        lambda G: G.remove_edge(0, 1),
        lambda G: G.remove_node(2),
        lambda G: (G.remove_node(2), G.add_edge(0, "new")),
        lambda G: G.clear(),
    ],
    ids=["edge added", "edge removed", "member removed", "member slot taken again", "cleared"],
)
def test_row_view_iteration_runs_over_the_row_as_it_was(cls, mutation):
    """An iterator over G[u] walks the members as they were when it was made and never fails; the
    next one sees the change."""
    G = cls()
    ints(G)
    before = list(G.adj[0])
    it = iter(G[0])
    first = next(it)
    mutation(G)
    assert [first, *it] == before
    after = list(G.adj[0]) if 0 in G else []
    assert list(G[0]) == after if 0 in G else True
    if 0 in G:
        assert list(iter(G[0])) == after


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_a_held_row_view_follows_its_node(cls):
    G = cls()
    ints(G)
    row = G[2]
    G.remove_node(2)
    assert list(row) == []
    G.add_edge(2, "back")
    assert list(row) == ["back"]
    G.add_edge(2, 0)
    assert list(row) == list(G.adj[2]) == ["back", 0]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_reads_between_node_changes_match_the_general_paths(cls):
    """Reads right after a node change go by name, later ones by slot: every read between removals
    and additions of nodes (slots freed and taken again) matches the general paths."""
    G = cls()
    G.add_nodes_from(range(40))
    G.add_edges_from((u, (u * 7 + 3) % 40) for u in range(40))
    G.add_edges_from((u, (u * 11 + 5) % 40) for u in range(0, 40, 2))
    for step in range(30):
        if step % 3 == 2:
            G.add_edge(f"new{step}", step + 1)
        else:
            G.remove_node(step)
        for _ in range(step % 4):  # a few reads, so that the switch falls at different places
            for u in G:
                G.neighbors(u)
        check_against_general_paths(G)


def held_rows(G, u):
    """The row views of u a caller may hold: G[u], and a directed class's successor and predecessor
    rows, each with the general path's members of u's row on its side (by name, read afresh)."""
    if not G.is_directed():
        return [(G[u], lambda: list(G.adj[u]) if u in G else [])]
    return [(G[u], lambda: list(G.adj[u]) if u in G else []),
            (G._native_successor_row(u), lambda: list(G.adj[u]) if u in G else []),
            (G._native_predecessor_row(u), lambda: list(G.pred[u]) if u in G else [])]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize(
    "mutation",
    [
        # Each leaves node order without tombstones (or slots without holes), so that a node's
        # place in order leads to its slot directly, while the held node's place has moved.
        lambda G: G.remove_nodes_from([0]),
        lambda G: G.remove_nodes_from([0, 1, 5]),
        lambda G: (G.clear(), G.add_edges_from([(3, 9), (0, 3), (9, 0)])),
        lambda G: [G.remove_node(n) for n in (0, 1, 2, 4)],
        lambda G: (G.remove_node(0), G.add_edge(3, "z")),
    ],
    ids=["first node removed in a batch", "nodes removed in a batch", "cleared and filled again",
         "most nodes removed one by one", "node removed, node added"],
)
def test_held_row_views_after_the_node_set_changed(cls, mutation):
    """A row view held across node changes reads the row of its own node: the place in node order
    it was made with no longer names that node."""
    G = cls()
    ints(G)
    held = held_rows(G, 3)
    for row, general in held:  # read once while the place still holds
        assert list(row) == general()
    mutation(G)
    nodes = {n: n for n in G}
    for row, general in held:
        want = general()
        same_members(list(row), want, nodes)
        same_members(list(iter(row)), want, nodes)
        assert len(row) == len(want) and bool(row) == bool(want)
        assert list(row.copy()) == want
