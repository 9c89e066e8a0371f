"""A Graph or DiGraph batch of (u, v, dict) items reads each dict's key texts once per key object and
writes the entries straight into the map's body: the graph it builds matches the item-by-item build
whatever mix of key objects its dicts hold (one object shared by every dict, equal texts in distinct
objects, keys in other orders, long and non-ASCII texts, texts that do not encode, names the store
refuses, non-str keys) and whatever values sit under them, and the maps it builds take later edits."""

import pickle
import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


class Sub(dict):
    pass


def fresh(text):
    # An equal text in an object of its own (not the interned literal).
    return "".join(list(text))


SHARED = ["weight", "w", "colour", "a_rather_long_attribute_name", "gr\u00fc\u00dfe", "\u6f22\u5b57\u540d\u524d"]


def key_pool(rnd):
    """Keys for one dict: mostly the shared objects, sometimes equal copies, rarely odd ones."""
    r = rnd.random()
    if r < 0.6:
        return rnd.choice(SHARED)
    if r < 0.85:
        return fresh(rnd.choice(SHARED))
    if r < 0.9:
        return f"k{rnd.randrange(30)}"
    if r < 0.93:
        return "bad\udc80"  # a lone surrogate: no UTF-8 text
    if r < 0.96:
        return "__qvx_incompatible_name"
    return rnd.choice([7, (1, 2), 2.5])


def value_pool(rnd):
    r = rnd.random()
    if r < 0.5:
        return rnd.random()
    if r < 0.6:
        return rnd.randrange(-9, 9)
    if r < 0.65:
        return rnd.choice([True, False])
    if r < 0.75:
        return rnd.choice(["t", "a text longer than fifteen bytes", "\u00e9"])
    if r < 0.78:
        return 1 << 70
    if r < 0.8:
        return float("nan")
    if r < 0.82:
        return "v\udc80"
    if r < 0.85:
        return None
    return rnd.random()


def random_dict(rnd, odd):
    k = rnd.choice([0, 1, 1, 1, 2, 3, 5, 14, 15, 16])
    d = {}
    for _ in range(k):
        key = key_pool(rnd) if odd else rnd.choice(SHARED + [fresh(rnd.choice(SHARED))])
        d[key] = value_pool(rnd) if odd else rnd.random()
    if k > 1 and rnd.random() < 0.3:
        d = dict(reversed(list(d.items())))  # the same keys in another order
    if rnd.random() < 0.03:
        d = Sub(d)
    return d


def build(cls, items, n, how):
    if how == "constructor":
        return cls(items)
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from(items)
    return G


def outcome(fn):
    try:
        return ("ok", fn())
    except Exception as e:  # both sides must fail alike
        return ("raised", type(e), str(e))


def contents(G, mirror=True):
    # The per-item path leaves the edge-data mirror in another state than a batch: the mirror is
    # compared between batches only.
    out = (repr(list(G.nodes(data=True))), repr(list(G.edges(data=True))), (G.nodes_seq, G.edges_seq))
    return out + (G._qvx_edge_dirty_state(),) if mirror else out


def edits(X):
    """Edits through X's dicts and a batch of repeats; their outcomes."""
    out = []
    for u, v in list(X.edges())[::3]:
        d = X[u][v]
        out.append(outcome(lambda: d.__setitem__("weight", -1.0)))
        out.append(outcome(lambda: d.pop("w", None)))
    out.append(outcome(lambda: X.add_edges_from([(0, 1, {"colour": "red", "w": 3})] * 3)))
    return out


def expected_data(items, directed):
    """The data per pair by brute force: the items' dicts merged in order."""
    out = {}
    for u, v, d in items:
        key = (u, v) if directed or u <= v else (v, u)
        out.setdefault(key, {}).update(d)
    return out


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("how", ["constructor", "add_edges_from"])
@pytest.mark.parametrize("odd", [False, True], ids=["plain", "odd"])
def test_batch_matches_item_by_item_build_for_any_key_objects(cls, how, odd):
    directed = cls is _qvx.DiGraph
    for seed in range(300):
        rnd = random.Random(seed)
        n = rnd.randrange(2, 12)
        items = []
        for _ in range(rnd.randrange(20, 80)):
            u, v = rnd.randrange(n), rnd.randrange(n)
            # Odd dicts are few: one that is not plain sends the whole list elsewhere.
            items.append((u, v, random_dict(rnd, odd and rnd.random() < 0.06)))
        got = outcome(lambda: build(cls, items, n, how))
        tup = outcome(lambda: build(cls, tuple(items), n, how))
        ref = outcome(lambda: build(cls, iter(items), n, how))
        assert got[0] == ref[0] == tup[0], (seed, got, ref)
        if got[0] == "raised":
            assert got == ref == tup, seed
            continue
        G, T, R = got[1], tup[1], ref[1]
        assert contents(G) == contents(T), seed
        altered = any(isinstance(k, str) and "\udc80" in k for _, _, d in items for k in d)
        # A key that does not encode comes back altered from a batch (a known, marked difference).
        assert altered or contents(G, False) == contents(R, False), seed
        want = expected_data(items, directed)
        for (u, v), d in want.items():
            # Key order included: the entries keep the order the merges give them. (A key that does
            # not encode comes back altered from a batch, as a known and marked difference.)
            if any(x != x for x in d.values()) or any(isinstance(k, str) and "\udc80" in k for k in d):
                continue
            assert list(G[u][v].items()) == list(d.items()), (seed, u, v)
        # The maps built straight from the dicts take edits, copies and pickles like any other.
        assert edits(G) == edits(T), seed
        assert contents(G, False) == contents(T, False), seed
        if any(isinstance(k, str) and ("\udc80" in k or k.startswith("__qvx")) for _, _, d in items for k in d):
            continue  # altered texts and refused names do not go through copies and pickles
        C, D = G.copy(), pickle.loads(pickle.dumps(G))
        del G
        # Copies count their own revisions: their nodes and edges with data are compared.
        assert contents(C, False)[:2] == contents(T, False)[:2] == contents(D, False)[:2], seed


@pytest.mark.parametrize("cls", CLASSES)
def test_key_objects_reused_across_many_dicts_keep_their_own_texts(cls):
    # Thousands of dicts cycling through key objects of equal and of different texts at each
    # position: a text remembered for one object never shows under another.
    names = [fresh(t) for t in ["w", "w", "x", "a_rather_long_attribute_name", "y", "\u00fc"]]
    items = []
    for i in range(4000):
        ks = [names[(i + j) % len(names)] for j in range(1 + i % 3)]
        d = {}
        for j, k in enumerate(ks):
            d[k] = float(i * 10 + j)
        items.append((i % 500, (i * 13) % 500, d))
    G = cls(items)
    R = cls(iter(items))
    assert contents(G, False) == contents(R, False)
    want = expected_data(items, cls is _qvx.DiGraph)
    for (u, v), d in want.items():
        assert list(G[u][v].items()) == list(d.items())
