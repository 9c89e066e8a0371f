"""Syncs and copies of graphs whose edges all have live dicts, once syncs have found the dicts
saying what their stored maps say: every edit made through a dict afterwards (of every kind, also
in-place changes of a list value) reaches the store of the graph and of the copies made after it,
never those made before; the copies' dicts are new objects holding the source's value objects. All
four classes, multigraphs with parallel edges of different weights, seeded, against what the dicts
themselves say."""

import random
import threading

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def native(v):
    # What a store holds for a value: numbers, truth values and text as they are, a dict as a
    # nested map, the rest as text.
    if isinstance(v, dict):
        return {k: native(x) for k, x in v.items()}
    plain = type(v) in (bool, float, str) or (type(v) is int and -(2**63) <= v < 2**63)
    return v if plain else str(v)


def as_stored(d):
    return {k: native(v) for k, v in d.items()}


def edges_of(G):
    """(edge, live dict) of every edge, in the graph's order; an edge is (u, v) or (u, v, key)."""
    if G.is_multigraph():
        return [((u, v, k), d) for u, v, k, d in G.edges(keys=True, data=True)]
    return [((u, v), d) for u, v, d in G.edges(data=True)]


def stored_of(hooks, G, e):
    got = hooks.stored_edge_attrs(G, e[0], e[1])
    return got[e[2]] if G.is_multigraph() else got


def assert_store_says(hooks, G, expected):
    """`expected`: edge -> what its map must hold, with the same value types."""
    for e, want in expected.items():
        got = stored_of(hooks, G, e)
        assert got == want, (e, got, want)
        assert {k: type(x) for k, x in got.items()} == {k: type(x) for k, x in want.items()}


VALUES = [0.5, -0.0, 2.25, 7, 2**70, True, "t", "", 1e300]


def random_value(rnd):
    return rnd.choice(VALUES) if rnd.random() < 0.9 else [rnd.random()]


def build(cls, rnd):
    G = cls()
    n = rnd.randint(2, 7)
    for _ in range(rnd.randint(1, 14)):
        u, v = rnd.randrange(n), rnd.randrange(n)
        d = {"w": rnd.random()} if rnd.random() < 0.8 else {}
        if rnd.random() < 0.3:
            d["c"] = random_value(rnd)
        G.add_edge(u, v, **d)  # a multigraph takes a parallel edge of another weight
    return G


def edit(rnd, d):
    """One edit of a kind drawn at random through the live dict `d`."""
    kind = rnd.randrange(9)
    if kind == 0:
        d["w"] = random_value(rnd)
    elif kind == 1:
        d.pop("w", None)
    elif kind == 2:
        d.update({"c": random_value(rnd), "w": rnd.random()})
    elif kind == 3:
        d.clear()
    elif kind == 4:
        d.setdefault("s", random_value(rnd))
    elif kind == 5 and d:
        d.popitem()
    elif kind == 6:
        for v in d.values():
            if isinstance(v, list):
                v.append(rnd.random())  # in place: the dict itself is not written
                break
        else:
            d["c"] = [rnd.random()]
    elif kind == 7 and "w" in d:
        del d["w"]
    else:
        d["w"] = d.get("w", 0.0)  # the same or a new object under the same key


def expected_now(G):
    return {e: as_stored(d) for e, d in edges_of(G)}


def check_copy(hooks, H, source_items):
    """H just made from a source whose dicts held `source_items` (edge -> (dict, its items))."""
    assert_store_says(hooks, H, {e: as_stored(dict(items)) for e, (_, items) in source_items.items()})
    for e, d in edges_of(H):
        src, items = source_items[e]
        assert d is not src
        assert list(d) == [k for k, _ in items] and all(d[k] is v for k, v in items)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_seeded_edits_between_syncs_and_copies(hooks, cls):
    for seed in range(300):
        rnd = random.Random(seed)
        G = build(cls, rnd)
        dicts = dict(edges_of(G))  # the data pass
        copies = []  # (copy, what its store must say at the end)
        for _ in range(rnd.randint(2, 6)):
            step = rnd.randrange(6)
            if step == 0:
                G._qvx_sync_edge_attrs_to_inner()
                assert_store_says(hooks, G, expected_now(G))
            elif step in (1, 2):
                for d in rnd.sample(list(dicts.values()), rnd.randint(1, len(dicts))):
                    edit(rnd, d)
            elif step == 3:
                items = {e: (d, list(d.items())) for e, d in edges_of(G)}
                H = (G.copy() if rnd.random() < 0.7 else G.copy().copy())
                check_copy(hooks, H, items)
                copies.append((H, {e: as_stored(dict(it)) for e, (_, it) in items.items()}, items))
            elif step == 4 and copies:
                # Edits on the copy's side reach neither the source nor the other copies.
                H, want, items = rnd.choice(copies)
                for e, d in edges_of(H):
                    d["w"] = 1000.5
                    want[e] = as_stored(d)
                H._qvx_sync_edge_attrs_to_inner()
            elif step == 5:
                # A change of the store itself between syncs: the recorded matches are void.
                u, v = rnd.choice(list(dicts))[:2]
                G.add_edge(u, v, w=rnd.random())
                dicts = dict(edges_of(G))
        G._qvx_sync_edge_attrs_to_inner()
        assert_store_says(hooks, G, expected_now(G))
        for H, want, items in copies:
            # A list value is shared with the source, so its in-place changes show in the copy's
            # dict; its store keeps the text it was given until the copy's own sync.
            assert_store_says(hooks, H, want)
            H._qvx_sync_edge_attrs_to_inner()
            assert_store_says(hooks, H, expected_now(H))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_an_edit_after_a_sync_that_found_the_dict_unchanged(hooks, cls):
    # The table of every kind of edit, each made to a dict that the syncs before had found matching.
    G = cls()
    G.add_edges_from([(1, 2, {"w": 1.5, "c": "a"}), (2, 3, {"w": 2.0}), (3, 1, {"w": -0.5, "l": [1]})])
    if G.is_multigraph():
        G.add_edge(1, 2, w=9.0)
    cases = [
        lambda d: d.__setitem__("w", 4.0),
        lambda d: d.__delitem__("w"),
        lambda d: d.update(w=5.0, x="new"),
        lambda d: d.clear(),
        lambda d: d.setdefault("y", 6),
        lambda d: d.pop("w"),
        lambda d: d.popitem(),
        lambda d: d.__ior__({"w": 8.5}),
    ]
    for i, change in enumerate(cases):
        for e, d in edges_of(G):
            d.clear()
            d.update(w=float(i), c="k")
        G._qvx_sync_edge_attrs_to_inner()
        G._qvx_sync_edge_attrs_to_inner()  # the second finds every dict by its tag
        first_e, first = edges_of(G)[0]
        change(first)
        H = G.copy()
        assert_store_says(hooks, H, expected_now(G))
        G._qvx_sync_edge_attrs_to_inner()
        assert_store_says(hooks, G, expected_now(G))
    # A list value changed in place: the dict is not written, its map must still follow.
    for e, d in edges_of(G):
        d["l"] = [1]
    G._qvx_sync_edge_attrs_to_inner()
    G._qvx_sync_edge_attrs_to_inner()
    for e, d in edges_of(G):
        d["l"].append(2)
    H = G.copy()
    assert all(stored_of(hooks, H, e)["l"] == "[1, 2]" for e, _ in edges_of(G))
    G._qvx_sync_edge_attrs_to_inner()
    assert_store_says(hooks, G, expected_now(G))


class Key(str):
    """An attribute name of a str subclass whose equality and hash raise once armed."""

    armed = False

    def __eq__(self, other):
        if Key.armed:
            raise RuntimeError("no equality")
        return str.__eq__(self, other)

    def __hash__(self):
        if Key.armed:
            raise RuntimeError("no hash")
        return str.__hash__(self)


class Dict(dict):
    pass


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_hostile_values_after_a_sync(hooks, cls):
    G = cls()
    G.add_edges_from([(1, 2, {"w": 1.0}), (2, 3, {"w": 2.0}), (3, 4, {"w": 3.0})])
    ds = [d for _, d in edges_of(G)]
    G._qvx_sync_edge_attrs_to_inner()
    G._qvx_sync_edge_attrs_to_inner()
    selfref = []
    selfref.append(selfref)
    ds[0]["me"] = selfref
    ds[1][Key("k")] = 1.0
    ds[2]["d"] = Dict(a=1)
    Key.armed = True
    try:
        H = G.copy()
    except RuntimeError:
        H = None
    finally:
        Key.armed = False
    # Whatever happened, each graph's store says what its dicts say once synced.
    for X in [G] + ([H] if H is not None else []):
        X._qvx_sync_edge_attrs_to_inner()
        assert_store_says(hooks, X, expected_now(X))
    del ds[1][next(k for k in ds[1] if type(k) is Key)]
    G._qvx_sync_edge_attrs_to_inner()
    assert_store_says(hooks, G, expected_now(G))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copies_while_another_thread_edits_the_dicts(hooks, cls):
    G = cls()
    G.add_edges_from((i, (i * 7 + 1) % 300, {"w": float(i)}) for i in range(300))
    ds = [d for _, d in edges_of(G)]
    G._qvx_sync_edge_attrs_to_inner()
    stop = threading.Event()

    def writer():
        rnd = random.Random(5)
        while not stop.is_set():
            d = rnd.choice(ds)
            if rnd.random() < 0.5:
                d["w"] = rnd.random()
            else:
                d.pop("w", None)

    t = threading.Thread(target=writer)
    t.start()
    try:
        for _ in range(60):
            H = G.copy()
            # The copy starts clean: its store says what its own dicts say.
            assert_store_says(hooks, H, expected_now(H))
    finally:
        stop.set()
        t.join()
    G._qvx_sync_edge_attrs_to_inner()
    assert_store_says(hooks, G, expected_now(G))
