"""G[u] as AtlasView and G.adj as AdjacencyView: rows of live edge attribute dicts."""

import collections.abc
import pickle

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE, Graph, graph_of, star  # noqa: F401


def test_atlas_row_keys_values_and_identity(star):
    row = star[1]
    assert type(row).__name__ == "AtlasView"
    assert list(row) == [2, 3]
    assert len(row) == 2 and bool(row)
    assert row[2] is star[2][1] is star[1][2]
    assert 2 in row and 4 not in row and "2" not in row
    assert row == {2: {}, 3: {}}
    assert star[1] == star[1]
    assert repr(row) == "AtlasView(" + repr({2: {}, 3: {}}) + ")"
    assert str(row) == str({2: {}, 3: {}})
    assert list(row.keys()) == [2, 3] and isinstance(row.keys(), collections.abc.KeysView)
    assert list(row.items()) == [(2, {}), (3, {})]


def test_atlas_isolated_node_and_absent_node(star):
    star.add_node(7)
    assert repr(star[7]) == "AtlasView({})" and len(star[7]) == 0 and not star[7]
    with pytest.raises(KeyError) as ei:
        star[99]
    assert ei.value.args == (99,)


def test_atlas_constructor():
    G = graph_of((1, 2))
    assert list(_qvx.AtlasView(G, 1)) == [2]
    assert list(_qvx.AtlasView(graph=G, node=2, pred=False)) == [1]
    with pytest.raises(KeyError) as ei:
        _qvx.AtlasView(G, "nope")
    assert ei.value.args == ("nope",)
    with pytest.raises(TypeError, match="pred"):
        _qvx.AtlasView(G, 1, pred=1)
    with pytest.raises(TypeError, match="'dict' object cannot be converted to 'Graph'"):
        _qvx.AtlasView({}, 1)


MISSING_KEYS = [(1, 9), (), (5,), (1, (2,)), (1.5, "a"), "x", 99]


def resolved_row(G, k):
    row = G[1]
    list(row)  # the row is read once, so the lookup goes through its dict
    return row[k]


@pytest.mark.parametrize("key", MISSING_KEYS, ids=repr)
@pytest.mark.parametrize(
    "lookup",
    [
        lambda G, k: G[k],
        lambda G, k: G.adj[k],
        lambda G, k: _qvx.AtlasView(G, k),
        lambda G, k: G[1][k],
        resolved_row,
    ],
    ids=["graph", "adj", "atlas_new", "row", "resolved_row"],
)
def test_missing_key_is_the_one_argument_of_key_error(star, lookup, key):
    with pytest.raises(KeyError) as ei:
        lookup(star, key)
    assert ei.value.args == (key,)


def test_atlas_lookup_errors_and_get(star):
    row = star[1]
    with pytest.raises(KeyError) as ei:
        row[5]
    assert ei.value.args == (5,)
    assert row.get(5) is None and row.get(5, "d") == "d"
    assert row.get(2) is row[2]
    with pytest.raises(TypeError):
        row.get([1])
    with pytest.raises(TypeError):
        [1] in row
    with pytest.raises(TypeError, match="'AtlasView' object does not support item assignment"):
        row[2] = {}
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del row[2]


def test_atlas_resolved_row_follows_the_graph(star):
    row = star[1]
    assert list(row) == [2, 3]  # resolves the row
    star.add_edge(1, 4)
    assert 4 in row and len(row) == 3 and list(row) == [2, 3, 4]
    star.remove_edge(1, 2)
    assert list(row) == [3, 4]


def test_atlas_unresolved_view_of_removed_node(star):
    row = star[1]
    star.remove_node(1)
    assert len(row) == 0
    assert 2 not in row
    with pytest.raises(KeyError) as ei:
        row[2]
    assert ei.value.args == (2,)
    with pytest.raises(KeyError) as ei:
        list(row)
    assert ei.value.args == ("1",)


# A view that read its row (its members alone, or the whole row) answers from it from then on,
# also once the graph let the row go.
@pytest.mark.parametrize("read", [list, len, lambda row: list(row.items()), lambda row: row.copy()],
                         ids=["iterated", "measured only", "items", "copied"])
@pytest.mark.parametrize("drop", [lambda G: G.remove_node(1), lambda G: G.remove_nodes_from([1, 9]), lambda G: G.clear()],
                         ids=["remove_node", "remove_nodes_from", "clear"])
def test_atlas_view_that_read_its_row_keeps_answering_from_it(star, read, drop):
    row = star[1]
    read(row)
    drop(star)
    if read is len:  # length alone reads the store: nothing is held
        assert len(row) == 0 and 2 not in row
        return
    assert len(row) == 2 and bool(row) and list(row) == [2, 3] and 2 in row and 4 not in row


def test_atlas_iteration_follows_the_graph_until_its_node_goes(star):
    row = star[1]
    assert list(row) == [2, 3]
    star.add_edge(1, 4)
    star.remove_edge(1, 2)
    assert list(row) == [3, 4] and len(row) == 2 and 4 in row
    assert row[4] is star.get_edge_data(1, 4)  # the edge dicts come with the whole row
    star.remove_node(1)
    assert list(row) == [3, 4] and row[4] == {}


def test_atlas_iteration_takes_the_row_the_graph_made_already(star):
    live = star._native_adjacency_row_dict(1)
    row = star[1]
    list(row)
    star.remove_node(1)
    assert row[2] is live[2] and row.copy() == {2: {}, 3: {}}


def test_atlas_members_alone_name_no_edge_once_the_node_is_gone(star):
    row = star[1]
    list(row)
    star.remove_node(1)
    assert list(row) == [2, 3]
    with pytest.raises(KeyError) as ei:
        row[2]
    assert ei.value.args == ("1",) and row.get(2, 5) == 5


def test_atlas_held_members_are_collected_with_the_view():
    import gc
    import weakref

    class Node:
        pass

    n = Node()
    G = graph_of((1, n))
    row = G[1]
    list(row)
    n.row = row  # the node's object -> the view -> its held members -> the node's object
    gone = weakref.ref(n)
    del row, n, G
    gc.collect()
    assert gone() is None


def test_atlas_writes_reach_the_graph(star):
    star[1][2]["weight"] = 5
    assert star.size(weight="weight") == 6.0
    assert star.edges[2, 1] == {"weight": 5}


def test_atlas_copy_is_detached(star):
    star[1][2]["w"] = 1
    c = star[1].copy()
    assert c == {2: {"w": 1}, 3: {}} and type(c) is dict
    assert c[2] is not star[1][2]
    c[2]["w"] = 9
    assert star[1][2]["w"] == 1


def test_atlas_pickle_uses_the_package_reconstructor(star, monkeypatch):
    import quorvex

    monkeypatch.setattr(quorvex, "_reconstruct_atlas_view", dict, raising=False)
    assert star[1].__reduce__() == (dict, ({2: {}, 3: {}},))
    assert pickle.loads(pickle.dumps(star[1])) == {2: {}, 3: {}}


def test_atlas_iteration_fails_when_its_row_grows(star):
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        for v in star[1]:
            star.add_edge(1, v + 10)



def test_atlas_iteration_hands_out_no_edge_dict_and_follows_removals():
    H = Graph([(1, 2), (1, 3), (1, 4), (2, 3)])
    assert [list(H[u]) for u in H] == [[2, 3, 4], [1, 3], [1, 2], [1]]
    assert H._qvx_edge_dirty_state() == "clean"
    H.remove_edge(1, 3)
    H.add_edge(1, 5)
    assert list(H[1]) == [2, 4, 5] and list(H[3]) == [2]
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        for v in H[1]:
            H.remove_edge(1, v)
    row = H[1]
    list(row)
    assert row[4] is H.get_edge_data(1, 4)


def test_atlas_lookup_caches_follow_mutations():
    G = graph_of((0, 9), (1, 2), (1, 3))
    row = G[1]
    d = row[2]
    assert row[2] is d and G[1][2] is d and G[2][1] is d
    G.remove_edge(1, 2)
    with pytest.raises(KeyError):
        row[2]
    G.remove_node(0)  # shifts the dense positions of the later nodes
    assert row[3] is G[3][1]
    G.add_edge(1, 2)
    assert row[2] is G[2][1] and row[2] is not d


def test_adjacency_view(star):
    adj = star.adj
    assert adj is star.adj
    assert len(adj) == 3 and bool(adj) and list(adj) == [1, 2, 3]
    assert repr(adj) == "AdjacencyView(3 nodes)"
    assert 2 in adj and 9 not in adj and [1] not in adj
    assert list(adj[1]) == [2, 3] and type(adj[1]).__name__ == "AtlasView"
    with pytest.raises(KeyError) as ei:
        adj[9]
    assert ei.value.args == (9,)
    with pytest.raises(KeyError):
        adj[[1]]
    assert len(Graph().adj) == 0 and not Graph().adj


def test_adjacency_view_constructor_and_subclass(star):
    class Sub(_qvx.AdjacencyView):
        pass

    assert len(Sub(star)) == 3
    with pytest.raises(TypeError, match="argument 'graph'"):
        _qvx.AdjacencyView({})


def test_adjacency_iteration_is_unguarded(star):
    it = iter(star.adj)
    star.add_node(9)
    assert list(it) == [1, 2, 3]
    assert type(iter(star.adj)).__name__ == "NodeIterator"


def test_adjacency_view_cycle_is_collected():
    import gc
    import weakref

    G = graph_of((1, 2))
    view = G.adj
    ref = weakref.ref(G)
    del G, view
    gc.collect()
    assert ref() is None
