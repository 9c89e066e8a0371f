"""The shortcuts of the multigraph views against the general paths they stand for, item by item:
the MultiDiGraph edge view's kept lists (against the node-subset walk over every node), key lookups
on key-dictionary views that carry their pair's dense indices (against views made without them) and
row lookups on row views that carry their node's index (against keys that take the text path), each
also after the mutations that must put the shortcut out of use."""

import pytest

from quorvex import _qvx


class IntSub(int):
    """An int the shortcuts do not take: it goes by its key text."""


class StrSub(str):
    """A str the shortcuts do not take."""


def slow(x):
    return IntSub(x) if isinstance(x, int) else StrSub(x)


def build(cls):
    G = cls()
    G.add_nodes_from(range(6))
    G.add_edges_from([(0, 1, {"w": 1}), (0, 1, {"w": 2}), (1, 2, {"w": 3}), (2, 0, {"w": 4}), (3, 3, {"w": 5})])
    G.add_edges_from([(2, 3), (3, 4), (4, 5)])
    G.add_edge(4, 0, key="x", w=6)
    G.add_edge(5, True, w=7)  # node 1 as True in the row of 5
    G.add_edge("a", "b", w=8)
    G.add_edge("a", "b", key=9)
    return G


def same_items(fast, general):
    """Equal tuples whose members are the very same objects."""
    assert len(fast) == len(general)
    for f, g in zip(fast, general):
        assert f == g
        assert all(a is b for a, b in zip(f, g)), (f, g)


def remove_edge_and_readd(G):
    G.remove_edge(0, 1, 0)
    G.add_edge(0, 1, key=0, w=11)


def remove_first_node(G):
    G.remove_node(0)
    G.add_edge(1, 2, w=12)


MUTATIONS = {
    "edge added": lambda G: G.add_edge(2, 4, w=10),
    "parallel edge added": lambda G: G.add_edge(0, 1, w=13),
    "edge removed and added again": remove_edge_and_readd,
    "attributes updated": lambda G: G.add_edge(1, 2, key=0, w=30),
    "dict written": lambda G: G.get_edge_data(1, 2, 0).update(w=31),
    "node added": lambda G: G.add_node(99),
    "first node removed": remove_first_node,
    "edges cleared and added again": lambda G: (G.clear_edges(), G.add_edges_from([(1, 2), (0, 1, {"w": 1})])),
    "cleared and rebuilt": lambda G: (G.clear(), G.add_edges_from([(2, 1), (1, 2), ("a", "b")])),
}

EDGE_FORMS = [{}, {"data": True}, {"keys": True}, {"keys": True, "data": True}]


@pytest.mark.parametrize("form", EDGE_FORMS, ids=["pairs", "data", "keys", "keys-data"])
@pytest.mark.parametrize("mutation", list(MUTATIONS), ids=list(MUTATIONS))
def test_edge_view_lists_match_the_node_walk(form, mutation):
    G = build(_qvx.MultiDiGraph)
    first = list(G.edges(**form))
    same_items(first, list(G.edges(list(G), **form)))
    same_items(list(G.edges(**form)), first)  # again, from what the graph kept
    MUTATIONS[mutation](G)
    general = list(G.edges(list(G), **form))
    same_items(list(G.edges(**form)), general)
    same_items(list(G.edges(**form)), general)


def test_edge_view_lists_are_new_lists_over_live_dicts():
    G = build(_qvx.MultiDiGraph)
    a, b = G.edges(keys=True, data=True), G.edges(keys=True, data=True)
    la, lb = list(a), list(b)
    assert la == lb
    la[0][3]["w"] = 100
    assert G[0][1][0]["w"] == 100 and lb[0][3]["w"] == 100
    assert G.size(weight="w") == sum(d.get("w", 1) for *_, d in lb)


def key_probes(G, u, v):
    keys = list(G[u].copy()[v]) if v in G[u] else []
    return keys + [0, 1, 2, 9, 50, -1, 2**64, True, 0.0, "x", "nope"]


def lookup(view, k):
    try:
        return view[k]
    except KeyError as e:
        assert e.args == (k,)
        return KeyError


def pairs_of(G):
    return [(u, v) for u in G for v in G.adj[u]]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
@pytest.mark.parametrize("mutation", list(MUTATIONS), ids=list(MUTATIONS))
def test_key_lookups_with_indices_match_those_without(cls, mutation):
    G = build(cls)
    held = {}
    for u, v in pairs_of(G):
        fast, general = G[u][v], G[u].copy()[v]
        held[u, v] = fast
        for k in key_probes(G, u, v):
            got = lookup(fast, k)
            assert got is lookup(general, k), (u, v, k)
            assert lookup(fast, k) is got  # again, from the graph's index cache
            assert fast.get(k, KeyError) is got
    MUTATIONS[mutation](G)
    # Views made before, whose indices may name other nodes now, are asked first: what they put
    # into the graph's caches must not answer for the views made after.
    for (u, v), fast in held.items():
        if u in G and v in G:
            general = G[u].copy()[v] if v in G[u] else None
            for k in key_probes(G, u, v):
                assert lookup(fast, k) is (lookup(general, k) if general is not None else KeyError), (u, v, k)
    for u, v in pairs_of(G):
        fast, general = G[u][v], G[u].copy()[v]
        for k in key_probes(G, u, v):
            assert lookup(fast, k) is lookup(general, k), (u, v, k)
            assert lookup(fast, k) is lookup(general, k)


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_writes_through_cached_dicts_reach_native_reads(cls):
    G = build(cls)
    rest = G.size(weight="w") - 1  # all but the edge (0, 1, 0) of weight 1
    kd = G[0][1]
    kd[0]["w"] = 20
    assert G.size(weight="w") == rest + 20
    kd[0]["w"] = 40  # from the cache now, after the read above synchronised the graph
    assert G.size(weight="w") == rest + 40
    G[0][1][0]["w"] = 60
    assert G.size(weight="w") == rest + 60


def row_probes(G):
    return [v for v in G if isinstance(v, (int, str))] + [42, "zz", -3]


def row_answers(row, v):
    present = v in row
    try:
        kd = row[v]
    except KeyError as e:
        assert e.args == (v,)
        return present, None
    return present, (list(kd), [kd[k] for k in kd])


def same_answers(a, b):
    assert a[0] == b[0]
    assert (a[1] is None) == (b[1] is None)
    if a[1] is not None:
        assert a[1][0] == b[1][0]
        assert all(x is y for x, y in zip(a[1][1], b[1][1]))


def row_view(G, u, side):
    return G[u] if side == "succ" else G._native_predecessor_row(u)


def sides(cls):
    return ["succ", "pred"] if cls is _qvx.MultiDiGraph else ["succ"]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
@pytest.mark.parametrize("mutation", list(MUTATIONS), ids=list(MUTATIONS))
def test_row_lookups_with_an_index_match_the_text_path(cls, mutation):
    G = build(cls)
    held = [(u, side, row_view(G, u, side)) for side in sides(cls) for u in G]
    for _, _, row in held:
        for v in row_probes(G):
            same_answers(row_answers(row, v), row_answers(row, slow(v)))
    MUTATIONS[mutation](G)
    for u, side, row in held:
        for v in row_probes(G):
            answer = row_answers(row, v)
            same_answers(answer, row_answers(row, slow(v)))
            if u in G:
                same_answers(answer, row_answers(row_view(G, u, side), slow(v)))
            else:
                assert answer == (False, None)


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_row_of_a_removed_and_readded_node(cls):
    G = build(cls)
    row = G[2]
    assert 0 in row
    G.remove_node(2)
    assert 0 not in row and len(row) == 0
    with pytest.raises(KeyError):
        row[0]
    G.add_edge(2, 5)
    assert 5 in row and 1 not in row and list(row) == [5]
    assert list(row[5]) == [0]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_pair_kept_by_its_key_dictionary_is_found_by_either_path(cls):
    G = cls()
    G.add_edge(1, 2)
    G.add_node(3)
    keydict = G.get_edge_data(1, 2)
    G._qvx_keydict_remove(keydict, "1", "2", 0)
    row = G[1]
    for v in (2, IntSub(2)):
        assert v in row
        assert len(row[v]) == 0 and list(row[v]) == []
    for v in (3, IntSub(3)):
        assert v not in row
        with pytest.raises(KeyError):
            row[v]
