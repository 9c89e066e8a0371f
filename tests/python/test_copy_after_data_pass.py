"""Copies and attribute syncs of graphs whose edges all have live dicts (after a whole-graph data
pass): edits made to the handed-out dicts reach the store of the graph and of its copies, also
when a dict is edited again after a sync that found it unchanged."""

import copy

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


def weighted(cls):
    G = cls()
    G.add_edges_from([(1, 2, {"w": 1.5}), (2, 3, {"w": 2.0}), (3, 1, {"w": -0.5}), (3, 4, {"w": 4, "c": "k"})])
    return G


class LiveDicts(dict):
    """The dicts a whole-graph data pass handed out, by edge; an undirected edge under both orders."""

    def __init__(self, G):
        super().__init__({(u, v): d for u, v, d in G.edges(data=True)})
        self.undirected = not G.is_directed()

    def __missing__(self, e):
        if self.undirected and e[::-1] in self:
            return self[e[::-1]]
        raise KeyError(e)


def live_dicts(G):
    return LiveDicts(G)


def as_stored(d):
    # What a store holds for a dict: numbers, truth values and text as they are, the rest as text.
    def native(v):
        plain = type(v) in (bool, float, str) or (type(v) is int and -(2**63) <= v < 2**63)
        return v if plain else str(v)

    return {k: native(v) for k, v in d.items()}


def assert_stores_show(hooks, G, ds):
    for (u, v), d in list(ds.items()):
        stored = hooks.stored_edge_attrs(G, u, v)
        want = as_stored(d)
        assert stored == want and {k: type(x) for k, x in stored.items()} == {k: type(x) for k, x in want.items()}


def expected_size(G):
    # Python's own sum over what the dicts hold, the default 1 for a missing weight.
    return sum(d.get("w", 1) for _, _, d in G.edges(data=True))


def set_item(e, k, v):
    return lambda ds: ds[e].__setitem__(k, v)


EDITS = [
    ("another float", set_item((1, 2), "w", 7.25)),
    ("an int for a float", set_item((2, 3), "w", 9)),
    ("a float for an int", set_item((3, 4), "w", 4.5)),
    ("negative zero", set_item((3, 1), "w", -0.0)),
    ("a big int", set_item((1, 2), "w", 2**70)),
    ("weight removed", lambda ds: ds[(3, 4)].pop("w")),
    ("dict emptied", lambda ds: ds[(1, 2)].clear()),
    ("same items in another order", lambda ds: ds[(3, 4)].update(ds[(3, 4)].pop("w") and {"w": 4})),
    ("text changed", set_item((3, 4), "c", "kk")),
    ("every dict edited", lambda ds: [d.__setitem__("w", 0.25) for d in ds.values()]),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("name,edit", EDITS, ids=[e[0] for e in EDITS])
def test_edits_reach_stores_of_graph_and_copy(hooks, cls, name, edit):
    G = weighted(cls)
    ds = live_dicts(G)
    G._qvx_sync_edge_attrs_to_inner()  # finds every dict unchanged
    assert_stores_show(hooks, G, ds)
    edit(ds)
    H = G.copy()
    assert_stores_show(hooks, G, ds)
    assert_stores_show(hooks, H, ds)
    for (u, v), d in ds.items():
        h = H.get_edge_data(u, v)
        assert h == d and h is not d
        assert all(h[k] is d[k] for k in d)
    # Edited again after the sync that took the first edit in.
    ds[(1, 2)]["w"] = 100.5
    G._qvx_sync_edge_attrs_to_inner()
    assert_stores_show(hooks, G, ds)
    assert_stores_show(hooks, G.copy(), ds)
    assert hooks.stored_edge_attrs(H, 1, 2).get("w") != 100.5  # the copy keeps what it was given


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_while_the_source_is_borrowed_takes_pending_edits(hooks, cls):
    # subgraph reads its node iterable while it holds the source: a copy made from there cannot
    # sync the source and converts the pending edits into its own store.
    G = weighted(cls)
    ds = live_dicts(G)
    ds[(2, 3)]["w"] = 11.0
    copies = []

    def nodes():
        copies.append(G.copy())
        yield 1

    G.subgraph(nodes())
    [H] = copies
    assert_stores_show(hooks, H, ds)
    assert hooks.stored_edge_attrs(G, 2, 3) == {"w": 2.0}  # the source was left alone
    assert H.size(weight="w") == expected_size(G) == G.size(weight="w") == 16.0


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copies_of_copies_and_verbatim_copies_after_a_data_pass(hooks, cls):
    G = weighted(cls)
    ds = live_dicts(G)
    ds[(3, 1)]["w"] = 3.0
    for H in (G.copy(), copy.copy(G), copy.deepcopy(G), G.copy().copy()):
        H._qvx_sync_edge_attrs_to_inner()
        assert_stores_show(hooks, H, ds)
        assert H.size(weight="w") == expected_size(G) == 10.5
        assert sorted(map(tuple, H.edges(data="w"))) == sorted(map(tuple, G.edges(data="w")))


NODE_EDITS = [
    ("untouched", lambda d: None),
    ("another float", lambda d: d.__setitem__("x", 9.5)),
    ("an int for a float", lambda d: d.__setitem__("x", 3)),
    ("a list", lambda d: d.__setitem__("x", [1, 2])),
    ("a key added", lambda d: d.__setitem__("y", "new")),
    ("emptied", lambda d: d.clear()),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("name,edit", NODE_EDITS, ids=[e[0] for e in NODE_EDITS])
def test_node_dicts_reach_the_copys_store(hooks, cls, name, edit):
    G = cls()
    G.add_nodes_from((n, {"x": float(n)}) for n in range(5))
    G.remove_node(1)  # a hole: the copy's slots are not the source's
    live = {n: G.nodes[n] for n in G}
    edit(live[3])
    H = G.copy()
    for n, d in live.items():
        assert hooks.stored_node_attrs(H, n) == as_stored(d)
        h = H.nodes[n]
        assert h == d and h is not d and all(h[k] is d[k] for k in d)
    assert hooks.stored_node_attrs(H, 1) is None
