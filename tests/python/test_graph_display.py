"""Node display of Graph: the lazy integer nodes of the integer edge batches (no display object of
their own, shown as ints), the row-cell overrides recorded against them, and how both survive
copies, pickling, subgraphs, removal and clearing."""

import copy
import pickle

import pytest

from quorvex import _qvx
from node_helpers import Five, typed

Graph = _qvx.Graph
N = 12


def lazy_graph():
    """Nodes 0 ... N-1 made by the fresh integer layout: no display entries."""
    G = Graph([(i, i + 1) for i in range(N - 1)])
    assert [r["operation"] for r in G.decision_records()] == ["extend_nodes_unrecorded", "extend_edges_unrecorded"]
    return G


def rows(G):
    return [(typed(n), [typed(m) for m in nbrs]) for n, nbrs in G.adjacency()]


def cells(G):
    """Each node's row as the objects shown, in no particular order (copies may reorder rows)."""
    return {typed(n): sorted((type(m).__name__, repr(m)) for m in nbrs) for n, nbrs in G.adjacency()}


def ops(G):
    return [r["operation"] for r in G.decision_records()]


def test_lazy_nodes_display_as_ints_everywhere():
    G = lazy_graph()
    assert [typed(n) for n in G] == [("int", i) for i in range(N)]
    assert [typed(n) for n in G.nodes] == [("int", i) for i in range(N)]
    assert all(type(k) is int for k in G._qvx_node_key_dict())
    assert rows(G)[5] == (("int", 5), [("int", 4), ("int", 6)])
    assert [typed(x) for x in G.neighbors(0)] == [("int", 1)]
    assert [tuple(map(typed, e)) for e in G.edges][:2] == [(("int", 0), ("int", 1)), (("int", 1), ("int", 2))]
    for obj in (3, 3.0, True, 0, False):
        assert G.has_node(obj) and obj in G
    for obj in ("3", N, -1, 2**70):
        assert not G.has_node(obj) and obj not in G
    assert type(next(iter(G[4]))) is int


def test_node_key_mirror_handed_out_before_the_batch_follows_it():
    G = Graph()
    mirror = G._qvx_node_key_dict()
    seq = G.nodes_seq
    G.add_edges_from([(i, i + 1) for i in range(8)])
    assert ops(G)[0] == "extend_nodes_unrecorded"
    assert G._qvx_node_key_dict() is mirror and [typed(k) for k in mirror] == [("int", i) for i in range(9)]
    assert G.nodes_seq == seq + 8  # once per item that made a node


def test_objects_given_later_do_not_replace_a_lazy_display():
    G = lazy_graph()
    G.add_node(1.0, c=1)  # an existing lazy node keeps its int display
    G.add_nodes_from([2.0, True])
    assert [typed(n) for n in G][:3] == [("int", 0), ("int", 1), ("int", 2)]
    assert G.nodes[1] == {"c": 1}
    # A new edge given with another object records that object for the row cell only.
    G.add_edge(True, 5)
    G.add_edge(3.0, 7)
    G.add_edge(8, 10)  # exact ints against lazy nodes record nothing
    assert [typed(x) for x in G.neighbors(5)] == [("int", 4), ("int", 6), ("bool", True)]
    assert [typed(x) for x in G.neighbors(7)] == [("int", 6), ("int", 8), ("float", 3.0)]
    assert [typed(x) for x in G.neighbors(1)] == [("int", 0), ("int", 2), ("int", 5)]
    assert [typed(x) for x in G.neighbors(10)] == [("int", 9), ("int", 11), ("int", 8)]
    # A node new to the graph keeps the very object it was given, next to the lazy ones.
    t = (1, "x")
    G.add_edge(t, 3)
    assert list(G)[-1] is t and G.neighbors(3)[-1] is t and G.adjacency()[-1][0] is t
    # An existing edge given again with another object changes no cell.
    G.add_edge(2.0, 1)
    assert [typed(x) for x in G.neighbors(1)][:2] == [("int", 0), ("int", 2)]
    # Removing the edge drops its override; adding it back with the node's own int shows the int.
    G.remove_edge(5, 1)
    G.add_edge(1, 5)
    assert [typed(x) for x in G.neighbors(5)][-1] == ("int", 1)


def test_batches_against_lazy_nodes_agree_with_the_per_item_path():
    items = [(1.0, 20), (True, 21), (3, 22)] + [(i, i + 30) for i in range(5)]
    batch, per_item = lazy_graph(), lazy_graph()
    batch.add_edges_from(items)
    per_item.add_edges_from(iter(items))
    assert rows(batch) == rows(per_item)
    assert [typed(x) for x in batch.neighbors(20)] == [("float", 1.0)]
    assert [typed(x) for x in batch.neighbors(21)] == [("bool", True)]
    # Plain exact ints on the lazy nodes: a batch, and no display entry is needed for them.
    G = lazy_graph()
    G.add_edges_from([(i, (i + 5) % N) for i in range(N)])
    assert ops(G)[-1] == "extend_edges_unrecorded"
    assert all(type(n) is int for n in G) and all(type(m) is int for _, nb in G.adjacency() for m in nb)


def test_removal_of_lazy_nodes():
    G = lazy_graph()
    G.remove_node(3)
    G.remove_nodes_from([5, 6.0])
    assert [typed(n) for n in G] == [("int", i) for i in range(N) if i not in (3, 5, 6)]
    assert 3 not in G and not G.has_node(5)
    assert [typed(x) for x in G.neighbors(4)] == []
    # A removed node comes back as a new node with the object it is given now.
    G.add_node(3.0)
    G.add_edge(True, 5)
    assert [typed(n) for n in G][-2:] == [("float", 3.0), ("int", 5)]
    assert [typed(x) for x in G.neighbors(5)] == [("bool", True)]
    assert [typed(x) for x in G.neighbors(1)] == [("int", 0), ("int", 2), ("int", 5)]


def test_stop_is_kept_after_removals_and_reset_by_clear():
    G = lazy_graph()
    G.remove_nodes_from(range(N))
    assert len(G) == 0 and G.number_of_edges() == 0
    # Not a fresh graph while the lazy range stands: the general layout gives each node its object.
    G.add_edges_from([(i, i + 1) for i in range(8)])
    assert ops(G)[-2] == "extend_nodes_with_attrs_unrecorded"
    assert all(type(n) is int for n in G)
    G.clear()
    G.add_edges_from([(i, i + 1) for i in range(8)])
    assert ops(G)[-2] == "extend_nodes_unrecorded"  # fresh again: the range was reset
    assert [typed(n) for n in G] == [("int", i) for i in range(9)]


def overridden():
    G = lazy_graph()
    G.add_edge(True, 5)
    G.add_edge(3.0, 7)
    G.add_edge(2, 9.0)
    G.add_node("s")
    return G


@pytest.mark.parametrize(
    "derive",
    [
        lambda G: G.copy(),
        lambda G: copy.copy(G),
        lambda G: copy.deepcopy(G),
        lambda G: pickle.loads(pickle.dumps(G)),
        lambda G: G.subgraph(list(G)),
        lambda G: G.edge_subgraph(list(G.edges)),
    ],
    ids=["copy", "verbatim", "deepcopy", "pickle", "subgraph", "edge_subgraph"],
)
def test_derived_graphs_show_the_same_objects(derive):
    G = overridden()
    H = derive(G)
    expect = cells(G)
    if "s" not in H:
        del expect[("str", "s")]
    assert [typed(n) for n in H] == [typed(n) for n in G if n in H]
    assert cells(H) == expect
    # The derived graph goes on recording overrides against its own nodes like the source does.
    for g in (G, H):
        g.add_edge(4.0, 11)
    assert cells(H)[("int", 11)] == cells(G)[("int", 11)]
    assert typed(H.neighbors(11)[-1]) == ("float", 4.0)


def test_subgraphs_keep_only_the_overrides_of_their_cells():
    G = overridden()
    S = G.subgraph([1, 5, 3])
    assert rows(S) == [(("int", 1), [("int", 5)]), (("int", 3), []), (("int", 5), [("bool", True)])]
    # The cell (5, 1) is gone with its edge; a new edge (5, 1) given as ints shows ints.
    T = G.subgraph([1, 5, 7])
    T.remove_edge(1, 5)
    T.add_edge(5, 1)
    assert rows(T)[1] == (("int", 5), [("int", 1)])
    assert "adj_py_keys" not in T.__getstate__()


def test_pickled_overrides_in_node_and_row_order():
    G = overridden()
    state = G.__getstate__()
    assert [typed(n) for n, _ in state["nodes"]][:3] == [("int", 0), ("int", 1), ("int", 2)]
    # Owner by owner in node order, members in row order: the same list on every run.
    assert [(o, m, typed(x)) for o, m, x in state["adj_py_keys"]] == [
        ("2", "9", ("float", 9.0)),
        ("5", "1", ("bool", True)),
        ("7", "3", ("float", 3.0)),
    ]


@pytest.mark.parametrize("cell", [
    ("4", "9", 9),                   # names no edge: would surface when that edge is added later
    ("x", "y", "y"),                 # names no node
    ("2", "9", {"not": "a node"}),   # an edge, but the object stands for no node
    ("2", "9", 8),                   # an edge, but the object stands for another node
], ids=["no edge", "no node", "not a node", "other node"])
def test_restored_overrides_must_stand_for_their_member(cell):
    G = overridden()
    state = G.__getstate__()
    state["adj_py_keys"] = state["adj_py_keys"] + [cell]
    H = Graph()
    H.add_edge("a", "b")
    with pytest.raises(ValueError, match="adj_py_keys"):
        H.__setstate__(state)
    assert list(H.edges) == [("a", "b")]  # refused whole: nothing of the state went in
    H.__setstate__(G.__getstate__())
    assert rows(H) == rows(G)


@pytest.mark.parametrize("mirror_first", [False, True], ids=["mirror-built-after", "mirror-built-before"])
@pytest.mark.parametrize("a, b", [((1, 2), (1.0, 2)), (5, Five())], ids=["tuples", "custom-eq"])
def test_nodes_with_equal_display_objects_are_all_iterated(a, b, mirror_first):
    G = Graph()
    G.add_node(a)
    if mirror_first:
        G._qvx_node_key_dict()
    G.add_node(b)
    G.add_node("z")
    assert len(G) == 3
    for nodes in (list(G), list(G.nodes), list(G._qvx_native_node_iter())):
        assert [typed(n) for n in nodes] == [typed(a), typed(b), ("str", "z")]
    # Removing one keeps the other in the iteration and in the mirror's membership.
    G.remove_node(a)
    assert [typed(n) for n in G] == [typed(b), ("str", "z")] and b in G._qvx_node_key_dict()
    G.add_node(a)
    G.remove_nodes_from([b])
    assert [typed(n) for n in G] == [("str", "z"), typed(a)] and a in G._qvx_node_key_dict()
    # The iteration still fails once the nodes change under it.
    G.add_node(b)
    it = iter(G)
    next(it)
    G.add_node("late")
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        next(it)
