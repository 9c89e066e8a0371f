"""Data-carrying edge batches that take a path of their own: add_weighted_edges_from on the keyed
classes (the keys a keyless add_edge chooses, placed in one store call), add_edges_from(pairs,
**attrs) on DiGraph (the per-item path's add_edge for each pair, by index) and on Graph (the
attributed batch by index instead of by name). Each is held against the path it stands in for on
the same input: contents, keys, rows, display objects, counters, the store revision, the decision
log (without clocks) and the edge-data mirror."""

import json
import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

MULTI = [_qvx.MultiGraph, _qvx.MultiDiGraph]
WEIGHTS = [0.5, 2.5, -1, 7, "w", True, 10**18, float("inf")]


def full_picture(G, hooks):
    p = picture(G)
    policy = json.loads(G.__getstate__()["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    p["policy"] = policy
    p["mirror"] = G._qvx_edge_dirty_state()
    p["revision"] = hooks.store_revision(G)
    p["edge data"] = repr(p["edge data"])  # True apart from 1, types of every value
    if G.is_multigraph():
        p["keyed"] = repr(list(G.edges(keys=True, data=True)))
    if G.is_directed():
        p["pred"] = [(n, list(G.pred[n])) for n in G]
    return p


def parallel_triples(rnd, n, m):
    """Triples over few pairs (parallel edges of different weights, reversed pairs, self-loops)
    or over all the nodes."""
    span = rnd.choice([1, 2, 3, n])
    out = []
    for _ in range(m):
        u, v = rnd.randrange(min(span, n)), rnd.randrange(min(span, n))
        if rnd.random() < 0.15:
            v = u
        out.append((u, v, rnd.choice(WEIGHTS + [rnd.random()])))
    return out


@pytest.mark.parametrize("cls", MULTI)
def test_keyed_weighted_batches_match_the_per_item_path(cls, hooks):
    for seed in range(300):
        rnd = random.Random(seed)
        n = rnd.randrange(1, 20)
        m = rnd.randrange(1, 60)
        items = parallel_triples(rnd, n, m)
        kw = {"weight": "cost"} if seed % 4 == 0 else {}
        shown = rnd.random() < 0.2  # nodes given as int objects of their own
        out = []
        for feed in (list, tuple, iter):
            G = cls()
            G.add_nodes_from([int(str(x)) for x in range(n)] if shown else range(n))
            G.add_weighted_edges_from(feed(items), **kw)
            out.append(full_picture(G, hooks))
        assert out[0] == out[2], seed
        assert out[1] == out[2], seed


@pytest.mark.parametrize("cls", MULTI)
def test_keyed_weighted_batch_keys_count_up_per_pair(cls):
    G = cls()
    G.add_nodes_from(range(3))
    G.add_weighted_edges_from([(0, 1, 1.0), (1, 0, 2.0), (0, 1, 3.0), (2, 2, 4.0), (2, 2, 5.0), (1, 2, 6.0)])
    got = sorted((u, v, k, d["weight"]) for u, v, k, d in G.edges(keys=True, data=True))
    if cls is _qvx.MultiGraph:
        want = [(0, 1, 0, 1.0), (0, 1, 1, 2.0), (0, 1, 2, 3.0), (1, 2, 0, 6.0), (2, 2, 0, 4.0), (2, 2, 1, 5.0)]
    else:
        want = [(0, 1, 0, 1.0), (0, 1, 1, 3.0), (1, 0, 0, 2.0), (1, 2, 0, 6.0), (2, 2, 0, 4.0), (2, 2, 1, 5.0)]
    assert got == want
    assert G.edges_seq == 7


def starting_points():
    """Graphs the keyed batch must leave to the per-item path, each built fresh by a call."""

    def with_edge(G):
        G.add_edge(0, 1, weight=9.0)

    def removed_node(G):
        G.add_node(99)
        G.remove_node(99)

    def str_node(G):
        G.add_node("s")

    def bool_shown(G):
        G.remove_node(1)
        G.add_node(True)

    def held_keydict(G):
        G.add_edge(0, 1)
        G.get_edge_data(0, 1)
        G.remove_edge(0, 1)

    def many_nodes(G):
        G.add_nodes_from(range(5, 200))

    return {"plain": None, "with edge": with_edge, "removed node": removed_node, "str node": str_node,
            "bool shown": bool_shown, "held keydict": held_keydict, "many nodes": many_nodes}


class RaisingEq(float):
    def __eq__(self, other):
        raise RuntimeError("no eq")

    __hash__ = float.__hash__


def hostile_items():
    good = [(0, 1, 1.0), (1, 2, 2.0), (0, 1, 3.0), (2, 2, 0.5)]
    return {
        "good": good,
        "short": good + [(2, 3)] + [(3, 0, 1.0)],
        "long": good + [(2, 3, 1.0, 4)],
        "new node": good + [(7, 0, 1.0)],
        "negative node": good + [(-1, 0, 1.0)],
        "str node": good + [("s", 0, 1.0)],
        "None node": good + [(None, 1, 1.0)],
        "unhashable": good + [([1], 2, 1.0)],
        "raising eq weight": good + [(2, 3, RaisingEq(1.5))],
        "list weight": good + [(2, 3, [1])],
        "huge int weight": good + [(2, 3, 10**30)],
        "not a tuple": good + [7],
        "bool node": good + [(True, 2, 1.0)],
        "refused name": good,
    }


@pytest.mark.parametrize("cls", MULTI)
@pytest.mark.parametrize("start", list(starting_points()))
@pytest.mark.parametrize("case", list(hostile_items()))
def test_keyed_weighted_batch_ends_as_the_per_item_path(cls, start, case, hooks):
    items = hostile_items()[case]
    kw = {"weight": "__qvx_incompatible_x"} if case == "refused name" else {}
    out = []
    for feed in (list, iter):
        G = cls()
        G.add_nodes_from(range(4))
        if starting_points()[start]:
            starting_points()[start](G)
        try:
            G.add_weighted_edges_from(feed(items), **kw)
            err = None
        except Exception as e:  # the same class and text from both
            err = (type(e), str(e))
        out.append((err, full_picture(G, hooks)))
    assert out[0] == out[1]


def common_pairs(rnd, n, m):
    span = rnd.choice([2, 3, n])
    return [(rnd.randrange(min(span, n)), rnd.randrange(min(span, n))) for _ in range(m)]


def common_attrs(rnd):
    return rnd.choice([{"weight": 1.5}, {"weight": rnd.randrange(9), "c": "x"}, {"flag": True}, {"w": 10**18}])


@pytest.mark.parametrize("start_edges", [False, True])
def test_directed_pairs_with_attributes_match_the_per_item_path(start_edges, hooks):
    # DiGraph's add_edges_from(pairs, **attrs) is the per-item path's: edges that meet an edge
    # already there (a held dict, a lagging one) update it as item by item.
    for seed in range(300):
        rnd = random.Random(seed)
        n = rnd.randrange(1, 16)
        items = common_pairs(rnd, n, rnd.randrange(1, 50))
        attrs = common_attrs(rnd)
        out = []
        for feed in (list, tuple, iter):
            G = _qvx.DiGraph()
            G.add_nodes_from(range(n))
            held = None
            if start_edges:
                G.add_edge(0, n - 1, weight=9, c=1)
                held = G[0][n - 1]
                G.add_edge(n - 1, n - 1, weight=2)
                G[n - 1][n - 1]["weight"] = "edited"
            G.add_edges_from(feed(items), **attrs)
            out.append((repr(held), full_picture(G, hooks)))
        assert out[0] == out[2], seed
        assert out[1] == out[2], seed


def expected_summary(items, attrs):
    """The attributed batch by definition: one revision step per new edge (one more when a repeat
    changed a stored map, which the same attributes never do) and one record with the count."""
    return len({frozenset(p) for p in items})


def test_undirected_pairs_with_attributes_keep_the_named_batch(hooks):
    # Graph's add_edges_from(pairs, **attrs) is its attributed batch: the per-item path's contents
    # and counters, the named batch's one record and revision steps; taken by index where the
    # nodes are few next to the batch, by name otherwise (the same outcome either way).
    for seed in range(300):
        rnd = random.Random(seed)
        n = rnd.randrange(1, 16)
        items = common_pairs(rnd, n, rnd.randrange(1, 50))
        attrs = common_attrs(rnd)
        spare = rnd.choice([0, 0, 400])
        graphs = []
        for feed in (list, iter):
            G = _qvx.Graph()
            G.add_nodes_from(range(n + spare))
            G.drain_decision_records()
            before = hooks.store_revision(G)
            G.add_edges_from(feed(items), **attrs)
            graphs.append((full_picture(G, hooks), hooks.store_revision(G) - before))
        (batch, steps), (item, _) = graphs
        if len(items) < 8:  # below the batches' minimum: item by item, records and all
            assert batch == item, seed
            continue
        for key in ("nodes", "types", "node data", "edges", "rows", "edge data", "counters", "mirror"):
            assert batch[key] == item[key], (seed, key)
        created = expected_summary(items, attrs)
        assert steps == created, seed
        assert [(r["operation"], r["evidence"][0]["observed_value"]) for r in batch["records"]] == [
            ("extend_edges_unrecorded", str(created))
        ], seed


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph])
def test_pairs_with_attributes_mixed_with_other_items_end_as_before(cls, hooks):
    # An item of another shape among the pairs (data of its own, a new node, a str node) leaves the
    # list to the path that took it before, with the per-item path's contents.
    cases = [[(0, 1), (1, 2, {"c": 2}), (0, 1)], [(0, 1), (5, 1)], [(0, 1), ("s", 1)], [(0, 1), (1, 2, 3)]]
    for items in cases:
        out = []
        for feed in (list, iter):
            G = cls()
            G.add_nodes_from(range(3))
            try:
                G.add_edges_from(feed(items), weight=2.0)
                err = None
            except Exception as e:
                err = (type(e), str(e))
            p = full_picture(G, hooks)
            out.append((err, [p[k] for k in ("nodes", "types", "edges", "rows", "edge data", "counters")]))
        assert out[0] == out[1], items
