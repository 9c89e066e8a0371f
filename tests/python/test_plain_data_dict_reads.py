"""The data dicts of Graph and DiGraph batches (the constructor's triples and add_edges_from's) are
read and converted in one walk where every entry is a plain scalar under an exact str key; any other
dict goes where it went before: to the per-item path, or the two-step reading for texts that do not
encode and names the store refuses. Held against the per-item path (an iterator of the same items)
on contents, counters and the edge-data mirror, and on which path the records say took the batch."""

import math
import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


class Key(str):
    pass


class Sub(dict):
    pass


class RaisingHash:
    def __hash__(self):
        raise RuntimeError("no hash")


class RaisingEq:
    def __eq__(self, other):
        raise RuntimeError("no eq")

    __hash__ = object.__hash__


# (value, plain): plain values are exact bools, strs, 64-bit ints and floats other than NaN.
VALUES = [(0.5, True), (-2.0, True), (float("inf"), True), (7, True), (-(2**63), True), (2**63 - 1, True),
          (True, True), (False, True), ("red", True), ("", True), ("\u00e9t\u00e9", True),
          (float("nan"), False), (2**63, False), (10**30, False), (None, False), ([1], False), ((1, 2), False),
          (RaisingEq(), False)]
# (key, plain): exact strs only; the refused names and texts that do not encode are plain keys the
# two-step reading still turns away.
KEYS = [("weight", True), ("c", True), ("", True), ("w\u00e9", True), (Key("weight"), False), (3, False),
        (2.5, False), (None, False), (("t",), False)]
REFUSED = "__qvx_incompatible_k"


def odd_dict(rnd):
    """A dict with at least one entry that is not plain, or (None) one that the two-step reading
    decides on: a refused name, a text that does not encode, a dict subclass."""
    d = {"weight": rnd.random()} if rnd.random() < 0.5 else {}
    r = rnd.random()
    if r < 0.15:
        d[REFUSED] = 1.0
        return d, None
    if r < 0.25:
        d["w"] = "\udc81"
        return d, None
    if r < 0.35:
        return Sub(d or {"w": 1.0}), None
    if r < 0.7:
        d[rnd.choice([k for k, p in KEYS if not p])] = 1.0
    else:
        d["v"] = rnd.choice([v for v, p in VALUES if not p])
    return d, False


def plain_dict(rnd):
    return {rnd.choice([k for k, p in KEYS if p]): rnd.choice([v for v, p in VALUES if p])
            for _ in range(rnd.choice([0, 1, 1, 1, 2, 3]))}


def random_items(rnd):
    """Items over few pairs or many (repeats with other dicts, reversed pairs, self-loops, empty
    dicts); half of the lists hold one dict that is not plain (or that the two-step reading
    decides on) at a random place. Also whether every dict is plain (None: undecided)."""
    n = rnd.randrange(1, 12)
    span = rnd.choice([1, 2, 3, n])
    items = []
    for _ in range(rnd.randrange(8, 40)):  # from the batches' minimum up
        u, v = rnd.randrange(min(span, n)), rnd.randrange(min(span, n))
        if rnd.random() < 0.15:
            v = u
        items.append((u, v, plain_dict(rnd)))
    plain = True
    if rnd.random() < 0.5:
        d, plain = odd_dict(rnd)
        at = rnd.randrange(len(items))
        items[at] = items[at][:2] + (d,)
    return n, items, plain


def contents(G):
    p = picture(G)
    del p["records"]
    p["edge data"] = repr(p["edge data"])  # value types too: True is not 1
    p["mirror"] = G._qvx_edge_dirty_state()
    if G.is_directed():
        p["pred"] = [(x, list(G.pred[x])) for x in G]
    return p


def build(cls, n, items, feed, ctor):
    try:
        if ctor:
            G = cls(feed(items))
        else:
            G = cls()
            G.add_nodes_from(range(n))
            G.drain_decision_records()
            G.add_edges_from(feed(items))
        err = None
    except Exception as e:  # the same class and text from both paths
        G, err = None, (type(e), str(e))
    if G is None:
        return err, None, None
    return err, contents(G), [r["operation"] for r in G.drain_decision_records()]


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("ctor", [False, True], ids=["add_edges_from", "constructor"])
def test_data_dict_batches_match_the_per_item_path(cls, ctor):
    seen_batch = seen_items = 0
    for seed in range(300):
        rnd = random.Random(seed)
        n, items, plain = random_items(rnd)
        got = {feed.__name__: build(cls, n, items, feed, ctor) for feed in (list, tuple, iter)}
        err, pic, rec = got["iter"]
        for feed in ("list", "tuple"):
            assert got[feed][0] == err, (seed, feed)
            assert got[feed][1] == pic, (seed, feed)
        assert got["list"][2] == got["tuple"][2], seed
        if ctor or err is not None or plain is None:
            continue
        # add_edges_from: a list of plain dicts is one batch (one record); with a dict that is not
        # plain, the list goes elsewhere (item by item, or a batch that reads such dicts its own way).
        if plain:
            assert got["list"][2] == ["extend_edges_unrecorded"], seed
            seen_batch += 1
        else:
            seen_items += got["list"][2] == rec and set(rec) == {"add_edge"}
    if not ctor:
        assert seen_batch > 30 and seen_items > 10  # both outcomes are met


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize(
    "d, plain",
    [({"weight": 1.5, "c": "red", "k": 3, "b": True}, True), ({"weight": float("nan")}, False),
     ({"weight": 2**63}, False), ({"w": 1.0, Key("c"): 2.0}, False), ({"w": 1.0, 5: 2.0}, False),
     ({"w": [1]}, False), ({"w": 1.0, "v": None}, False), ({"w": "\udc80"}, None),
     ({REFUSED: 1.0}, None)],
    ids=["plain", "nan", "huge int", "str subclass key", "int key", "list", "None", "surrogate value",
         "refused name"])
def test_one_dict_decides_the_batch(cls, d, plain):
    # Nine plain items and one under test (last, so that the walk has converted the others).
    items = [(i % 3, (i + 1) % 3, {"weight": float(i)}) for i in range(9)] + [(0, 2, d)]
    outs = {}
    for feed in (list, iter):
        outs[feed.__name__] = build(cls, 3, items, feed, False)
    assert outs["list"][:2] == outs["iter"][:2]
    if plain:
        assert outs["list"][2] == ["extend_edges_unrecorded"]
    elif plain is False:
        assert outs["list"][2] == outs["iter"][2]


@pytest.mark.parametrize("cls", CLASSES)
def test_dicts_of_a_batch_are_the_graphs_own(cls):
    # Repeated pairs merge into the first item's edge, later values winning; the graph's dicts are
    # new ones, and an edit through a handed-out dict shows in the graph, in native reads too.
    a, b = {"weight": 1.0, "c": "x"}, {"weight": 5.0, "k": 2}
    items = [(0, 1, a)] + [(i, i + 1, {"weight": 1.0}) for i in range(1, 9)] + [(0, 1, b), (1, 0, {"c": "y"})]
    G = cls(items)
    want = {"weight": 5.0, "c": "y", "k": 2} if not G.is_directed() else {"weight": 5.0, "c": "x", "k": 2}
    assert G[0][1] == want
    assert G[0][1] is not a and G[0][1] is not b
    assert a == {"weight": 1.0, "c": "x"} and b == {"weight": 5.0, "k": 2}
    d = G[0][1]
    d["weight"] = 100.0
    assert G.edges[0, 1]["weight"] == 100.0
    # (1, 0) is an edge of its own in a DiGraph, without a weight: it counts 1.
    assert math.isclose(G.size(weight="weight"), 100.0 + 8.0 + (1.0 if G.is_directed() else 0.0))


def test_hostile_values_leave_store_and_mirrors_agreeing():
    for cls in CLASSES:
        for bad in (RaisingHash(), RaisingEq()):
            items = [(i % 4, (i + 1) % 4, {"weight": float(i)}) for i in range(10)] + [(1, 2, {"x": bad})]
            G = cls()
            G.add_nodes_from(range(4))
            G.add_edges_from(items)
            assert G[1][2]["x"] is bad
            assert G[1][2]["weight"] == 9.0  # the last of (1, 2) at 1, 5 and 9
            assert list(G.edges(data="weight")) == [(u, v, d.get("weight")) for u, v, d in G.edges(data=True)]


# The store keeps a dict key's text lossily (a lone surrogate's three passed-through bytes each read
# as U+FFFD); a batch's live dicts are made from the store, so the key comes back altered. Marked so
# that a change of either shows.
@pytest.mark.xfail(strict=True, reason="batch dicts come back from the store, which keeps key text lossily")
def test_key_that_does_not_encode_comes_back_as_given():
    items = [(i % 3, (i + 1) % 3, {"weight": float(i)}) for i in range(9)] + [(0, 2, {"\udc80": 1.0})]
    G = _qvx.Graph()
    G.add_nodes_from(range(3))
    G.add_edges_from(items)
    assert list(G[0][2]) == ["weight", "\udc80"]


@pytest.mark.parametrize("cls", CLASSES)
def test_node_batches_with_data_match_the_per_item_path(cls):
    # add_nodes_from of (node, dict) pairs reads the dicts as the edge batches do.
    for seed in range(300):
        rnd = random.Random(seed)
        items = []
        for x in range(rnd.randrange(8, 30)):
            items.append((x, plain_dict(rnd)) if rnd.random() < 0.8 else x)
        if rnd.random() < 0.5:
            at = rnd.randrange(len(items))
            items[at] = (at, odd_dict(rnd)[0])
        out = []
        for feed in (list, tuple, iter):
            G = cls()
            G.drain_decision_records()
            try:
                G.add_nodes_from(feed(items))
                err = None
            except Exception as e:
                err = (type(e), str(e))
            out.append((err, repr(list(G.nodes(data=True))), (G.nodes_seq, G.edges_seq)))
        assert out[0] == out[2] and out[1] == out[2], seed
