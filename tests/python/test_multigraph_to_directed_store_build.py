"""MultiGraph.to_directed of a graph whose edge dicts were never handed out is written from the
source's rows and edge store alone, then its display keys from the pairs it met: held to the
item-by-item build (store pairs and maps, rows both sides with their keys, display keys and the
records without clocks, revision) on a seeded table of shapes, then keys looked up by what they show
and edits made on both sides."""
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture


def _keyless_runs(rng):
    """Runs of parallel edges of different weights (the first the heaviest), some past the records'
    static labels, and self-loops: every pair's keys are 0, 1, ... and no display key is recorded."""
    M = q.MultiGraph()
    M.add_nodes_from(rng.sample(range(30), 30))
    for _ in range(60):
        u, v = rng.randrange(30), rng.randrange(30)
        if rng.random() < 0.15:
            v = u
        for j in range(rng.choice([1, 1, 2, 3, 35])):
            M.add_edge(u, v, weight=9.5 if j == 0 else rng.random())
    return M


def _int_keys_with_gaps(rng):
    """Integer keys of the user's (the store's own keys, no display map) and removals by key: a
    pair's keys are not 0, 1, ..., so the copy's new keys show the source's."""
    M = q.MultiGraph()
    for _ in range(50):
        u, v = rng.randrange(15), rng.randrange(15)
        M.add_edge(u, v, key=rng.choice([None, None, 0, 3, 40, 2**40]), weight=rng.random())
    edges = list(M.edges(keys=True))
    for e in rng.sample(edges, min(5, len(edges))):
        M.remove_edge(*e)
    return M


def _keyless_with_removals(rng):
    """Keyless runs whose first keys were removed: every display key is still its internal key, but a
    pair's keys start past 0, so the copy's new keys show other ints (the flag must say so)."""
    M = q.MultiGraph()
    for _ in range(40):
        u, v = rng.randrange(12), rng.randrange(12)
        for _ in range(rng.choice([1, 2, 3])):
            M.add_edge(u, v, weight=rng.random())
    for u, v in rng.sample(sorted(set((u, v) for u, v, _ in M.edges(keys=True))), 6):
        M.remove_edge(u, v, key=min(M[u][v]))
    return M


def _mixed_keys(rng):
    """Keys of mixed types beside keyless ones (str, tuple, a big int, a float): the source has a
    display map, read pair by pair."""
    M = q.MultiGraph()
    names = [f"n{i}" for i in range(12)] + [(1, "t"), 7]
    rng.shuffle(names)
    M.add_nodes_from(names)
    for _ in range(50):
        u, v = rng.choice(names), rng.choice(names)
        M.add_edge(u, v, key=rng.choice([None, None, "k", (2, 1), 10**20, 2.5, 1]), weight=rng.random())
    return M


def _holes_and_reused_slots(rng):
    """Nodes removed and new ones taking their slots: slot order is no longer node order."""
    M = q.MultiGraph()
    M.add_nodes_from(range(40))
    for _ in range(150):
        M.add_edge(rng.randrange(40), rng.randrange(40), weight=rng.random())
    for n in rng.sample(range(40), 10):
        M.remove_node(n)
    for i in range(10):
        M.add_edge(f"new{i}", rng.choice(list(M)), weight=rng.random())
    return M


SHAPES = [_keyless_runs, _int_keys_with_gaps, _keyless_with_removals, _mixed_keys, _holes_and_reused_slots]


@pytest.mark.parametrize("seed", range(25))
@pytest.mark.parametrize("make", SHAPES, ids=[f.__name__.strip("_") for f in SHAPES])
def test_to_directed_from_the_store_matches_per_item(make, seed, hooks):
    M = make(random.Random(seed))
    assert hooks.multigraph_state(M)["edge_py_attrs"] == 0  # the source's store is all there is
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    # Every arc is found under the key it shows, with its edge's data, and under no other: small
    # ints name an arc only where one shows them.
    for u, v, k, d in item.edges(keys=True, data=True):
        assert batch.has_edge(u, v, k)
        assert dict(batch[u][v][k]) == dict(d)
        assert [batch.has_edge(u, v, j) for j in range(4)] == [item.has_edge(u, v, j) for j in range(4)]
    # Edits land alike afterwards: keys chosen, given and removed, a node gone.
    rng = random.Random(seed)
    nodes = list(item)
    for _ in range(6):
        u, v = rng.choice(nodes), rng.choice(nodes)
        assert batch.add_edge(u, v, weight=-1.0) == item.add_edge(u, v, weight=-1.0)
        assert batch.add_edge(v, u, key=3) == item.add_edge(v, u, key=3)
        keys = list(item[u][v])
        batch.remove_edge(u, v, key=keys[0])
        item.remove_edge(u, v, key=keys[0])
    batch.remove_node(nodes[0])
    item.remove_node(nodes[0])
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)


def test_keys_past_the_interpreters_kept_ints_are_objects_of_their_own_edge(hooks):
    """Two pairs of 300 parallel edges: the arcs of one edge show one key object, and edges of
    different pairs under the same large key show objects of their own, as the per-item build
    makes them."""
    M = q.MultiGraph()
    for j in range(300):
        M.add_edge("a", "b", weight=j)
        M.add_edge("b", "c", weight=-j)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")

    def sharing(G):
        keys = [k for *_, k in G.edges(keys=True)]
        return [tuple(j for j, y in enumerate(keys) if y is x) for x in keys]

    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert sharing(batch) == sharing(item)


@pytest.mark.parametrize("keyed", [False, True], ids=["keyless", "str keys"])
def test_display_keys_of_a_large_copy_are_found_by_record(keyed, hooks):
    """Enough arcs that the display keys' index is filled band by band: every arc's key is found
    through it (str keys are resolved by their display text), as on the item-by-item build."""
    rng = random.Random(5)
    M = q.MultiGraph()
    for j in range(12000):
        u, v = rng.randrange(3000), rng.randrange(3000)
        M.add_edge(u, v, key=(f"k{j % 7}" if keyed and rng.random() < 0.5 else None), weight=rng.random())
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")

    def seen(G):  # the full picture is slow at this size: what the views and the store show
        succ, pred = G.succ, G.pred
        return ([(u, v, k, type(k), dict(d)) for u, v, k, d in G.edges(keys=True, data=True)],
                [(n, list(succ[n]), list(pred[n])) for n in G], hooks.store_revision(G))

    assert seen(batch) == seen(item)
    arcs = list(item.edges(keys=True, data=True))
    assert len(arcs) > 20000
    for u, v, k, d in arcs:
        assert batch[u][v][k] == d
    assert not batch.has_edge(0, 1, "absent") and not item.has_edge(0, 1, "absent")


def _edit_pairs(G, rng, directed):
    """Edits on the parallel pairs (and self-loops) of G: a stored map merged by a keyed add, a new
    key, a removal by key, a live dict written; for a directed G one arc of each pair only."""
    pairs = sorted({(u, v) for u, v, _ in G.edges(keys=True) if len(G[u][v]) > 1}, key=repr)
    pairs += sorted({(u, u) for u, v in G.edges() if u == v}, key=repr)
    for u, v in rng.sample(pairs, min(8, len(pairs))):
        keys = list(G[u][v])
        G.add_edge(u, v, key=keys[0], w=-7.0)
        G.add_edge(u, v, w=rng.random())
        G.remove_edge(u, v, key=keys[-1])
        G[u][v][list(G[u][v])[0]]["w2"] = 1.5


@pytest.mark.parametrize("seed", range(20))
@pytest.mark.parametrize("make", [_keyless_runs, _holes_and_reused_slots], ids=["keyless runs", "holes"])
def test_edits_after_the_copy_stay_on_their_own_side(make, seed, hooks):
    """The copy's arcs of a pair share the source's map of keyed edges until a side changes it: an
    edit of the source shows in neither arc of the copy, an edit of one arc shows neither in the
    source nor in the reverse arc, whichever side is edited or dropped first, as on the per-item
    build."""
    M = make(random.Random(seed))
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    untouched = make(random.Random(seed))
    rng = random.Random(seed)
    if seed % 2:
        _edit_pairs(M, random.Random(seed), False)
        _edit_pairs(untouched, random.Random(seed), False)
        assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    _edit_pairs(batch, rng, True)
    _edit_pairs(item, random.Random(seed), True)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert keyed_picture(M, hooks) == keyed_picture(untouched, hooks)
    # One side dropped, the other edited on: its maps are its own now.
    if seed % 3 == 0:
        del M, untouched
        _edit_pairs(batch, random.Random(seed + 1), True)
        _edit_pairs(item, random.Random(seed + 1), True)
        assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    else:
        del batch, item
        _edit_pairs(M, random.Random(seed + 1), False)
        _edit_pairs(untouched, random.Random(seed + 1), False)
        assert keyed_picture(M, hooks) == keyed_picture(untouched, hooks)


def _row(x, entries, weighted=True):
    """A MultiGraph whose node x meets its pairs in the order given (each entry a neighbour and its
    number of parallel edges, x itself for a self-loop), other nodes ahead of and behind x in node
    order; every edge its own weight where `weighted`."""
    M = q.MultiGraph()
    M.add_nodes_from(["a", x, "zz"])
    w = iter(range(1, 10**6))
    for y, count in entries:
        for _ in range(count):
            if weighted:
                M.add_edge(x, y, w=next(w) / 8)
            else:
                M.add_edge(x, y)
    return M


def _renumbered(M):
    """The first key of every parallel pair removed: those pairs' keys no longer count up from 0."""
    for u, v in sorted({(u, v) for u, v, _ in M.edges(keys=True) if M.number_of_edges(u, v) > 1}, key=repr):
        if M.has_edge(u, v, 0):
            M.remove_edge(u, v, key=0)
    return M


def _bare_ints(keyed):
    """Bare edges between int nodes (no display map: every store key shows as its int), a triangle
    and then the (u, v, key) edges given, keys of the user's."""
    M = q.MultiGraph()
    M.add_edges_from([(1, 2), (2, 3), (3, 1)])
    for u, v, key in keyed:
        M.add_edge(u, v, key=key)
    return M


_LONG = [(f"n{i:02d}", 1 + (i % 4 == 0)) for i in range(45)]
ROW_CASES = {
    "a loop between pairs": lambda: _row("m", [("a", 1), ("m", 1), ("zz", 2), ("b", 1)]),
    "loops first and last": lambda: _row("m", [("m", 3), ("a", 1), ("zz", 1), ("c", 2), ("m", 0)]),
    "parallel loop amid parallel pairs": lambda: _row("m", [("zz", 3), ("m", 4), ("a", 2), ("n", 1)]),
    "keys not counting up": lambda: _renumbered(_row("m", [("a", 3), ("m", 3), ("zz", 1), ("b", 4)])),
    "bare with loops": lambda: _row("m", [("a", 1), ("m", 1), ("zz", 1), ("b", 1), ("m", 0)], weighted=False),
    "bare with a parallel pair": lambda: _row("m", [("m", 1), ("a", 1), ("zz", 2), ("b", 1)], weighted=False),
    "bare under a key of its own": lambda: _bare_ints([(2, 4, 5)]),
    "a bare loop under a key of its own": lambda: _bare_ints([(4, 4, 3), (2, 4, 0)]),
    "a long row past its index": lambda: _row("m", _LONG[:20] + [("m", 2)] + _LONG[20:]),
    "a long bare row": lambda: _row("m", _LONG + [("m", 1)], weighted=False),
    "only a loop": lambda: _row("m", [("m", 5)]),
}


@pytest.mark.parametrize("release", ["source first", "copy first"])
@pytest.mark.parametrize("case", list(ROW_CASES))
def test_a_row_placing_pairs_of_every_kind_matches_per_item(case, release, hooks):
    """A row that places self-loops between its other pairs, parallel pairs, keys that no longer
    count up, bare edges and rows long enough for an index: the copy's store pairs, their maps
    (each arc on its own edge's), rows, records, revision and mirrors as the per-item build makes
    them. Then a write through one arc's dict shows on that arc only, and either holder of the
    shared maps let go first leaves the other's maps whole."""
    M = ROW_CASES[case]()
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert hooks.store_revision(batch) == hooks.store_revision(item)
    source = [(u, v, k, dict(d)) for u, v, k, d in M.edges(keys=True, data=True)]
    for u, v, k in list(batch.edges(keys=True)):
        if u == v or u == "m":
            continue
        batch[u][v][k]["w"] = ("written", u, v, k)
        assert batch[v][u][k].get("w") != ("written", u, v, k)
        item[u][v][k]["w"] = ("written", u, v, k)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert [(u, v, k, dict(d)) for u, v, k, d in M.edges(keys=True, data=True)] == source
    if release == "source first":
        del M
        for u, v, k in list(batch.edges(keys=True))[::2]:
            batch.add_edge(u, v, key=k, late=1)
            item.add_edge(u, v, key=k, late=1)
        assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    else:
        del batch, item
        twin = ROW_CASES[case]()
        list(twin.edges(data=True))  # its dicts handed out, as the source's were above
        for G in (M, twin):
            for u, v, k in list(G.edges(keys=True))[::2]:
                G.add_edge(u, v, key=k, late=1)
        assert keyed_picture(M, hooks) == keyed_picture(twin, hooks)


def _dense(rng):
    """Few nodes, many pairs: rows that place several pairs each, self-loops among them, parallel
    edges of their own weights (some keyed, some runs with their first keys removed), now and then
    no attributes at all; holes in node order and node dicts written."""
    M = q.MultiGraph()
    names = rng.sample(range(40), rng.randrange(2, 12)) + [f"s{i}" for i in range(rng.randrange(0, 3))]
    M.add_nodes_from(names)
    bare = rng.random() < 0.3
    for _ in range(rng.randrange(1, 60)):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.25:
            v = u
        for _ in range(rng.choice([1, 1, 1, 2, 3, 7])):
            key = rng.choice([None] * 10 + ["k", 5, (1, 2)])
            if bare:
                M.add_edge(u, v, key=key)
            else:
                M.add_edge(u, v, key=key, w=rng.random())
    if rng.random() < 0.4:
        _renumbered(M)
    if len(names) > 3 and rng.random() < 0.4:
        M.remove_node(rng.choice(names))
        M.add_edge("late", rng.choice(list(M)))
    for n in rng.sample(list(M), min(2, len(M))):
        M.nodes[n]["seen"] = 1
    return M


@pytest.mark.parametrize("seed", range(250))
def test_dense_rows_match_per_item(seed, hooks):
    M = _dense(random.Random(seed))
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert hooks.store_revision(batch) == hooks.store_revision(item)
    rng = random.Random(seed)
    arcs = list(item.edges(keys=True))
    for u, v, k in rng.sample(arcs, min(4, len(arcs))):
        for G in (batch, item):
            G[u][v][k]["w"] = "one arc"
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
