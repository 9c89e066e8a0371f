"""The degree, numeric and attribute coefficients of multigraphs (and, beside them, the simple
classes) on their first, second and kept calls and after edits, held against the definitions
written out in Python: degree and numeric to the bit, attribute within 1e-12. The graphs lose
nodes and then take new ones, so freed slots are handed out again and the node order no longer
follows the slots; their arcs run both ways under shared and distinct keys, in parallel under
different weights, with self-loops, and their values change through live node dicts between calls.
Some are past 2^16 row entries, so the rows are walked in chunks over the pool."""

import itertools
import random

import pytest

from quorvex import _qvx
from test_assortativity_first_calls import COLOURS, definitions, same
from test_numeric_assortativity_walk import PALETTE

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
KEYS = [0, 1, 2, 5, "k", None]  # None: the store's own next key
CALLS = [lambda G: _qvx.degree_assortativity_coefficient(G),
         lambda G: _qvx.numeric_assortativity_coefficient_rust(G, "x"),
         lambda G: _qvx.attribute_assortativity_coefficient_rust(G, "c")]
# What one call leaves behind (a degree picture, the pairs both ways) serves the calls after it:
# each order puts another coefficient first on a graph no call has read yet.
ORDERS = list(itertools.permutations(range(3)))


def coefficients(G, order):
    got = [None] * 3
    for i in order:
        got[i] = CALLS[i](G)
    return tuple(got)


def add_arc(G, rng, u, v, own_keys):
    key = rng.choice(KEYS) if G.is_multigraph() and not own_keys else None
    if key is None:
        G.add_edge(u, v, weight=rng.random())
    else:
        G.add_edge(u, v, key=key, weight=rng.random())


def reused_slot_graph(cls, rng, n, arcs, own_keys):
    """A graph whose removed nodes' slots went to nodes added after them, with its values
    (numeric "x"; texts "c" stay in the dicts). With `own_keys` a multigraph's keys are all its
    store's own (a MultiDiGraph's arcs both ways then join by them), else some are the user's."""
    G = getattr(_qvx, cls)()
    values = {}
    names = list(range(n))
    rng.shuffle(names)

    def add_node(u):
        attrs = {"c": rng.choice(COLOURS)} if rng.random() < 0.9 else {}
        if rng.random() < 0.85:
            values[u] = attrs["x"] = rng.choice(PALETTE)
        G.add_node(u, **attrs)

    for u in names:
        add_node(u)
    for _ in range(arcs):
        u, v = rng.choice(names), rng.choice(names)
        for _ in range(rng.choice([1, 1, 2, 3]) if G.is_multigraph() else 1):
            add_arc(G, rng, u, v, own_keys)
        if G.is_directed() and u != v and rng.random() < 0.35:
            add_arc(G, rng, v, u, own_keys)  # a pair both ways: one edge where a key is shared
    gone = rng.sample(names, max(1, n // 6))
    G.remove_nodes_from(gone)
    for u in gone:
        values.pop(u, None)
    fresh = [f"new{i}" for i in range(len(gone) + rng.randrange(3))]
    for u in fresh:
        add_node(u)  # takes a freed slot
    live = list(G)
    for _ in range(len(fresh) * 3):
        add_arc(G, rng, rng.choice(fresh), rng.choice(live), own_keys)
    for u in rng.sample(live, len(live) // 3):
        G.nodes[u]  # handed out: read live from here on
    return G, values


def edit(G, values, rng, own_keys):
    """A value changed through a live dict, an arc added or removed, or a node removed and another
    added in its slot."""
    nodes = list(G)
    kind = rng.randrange(4)
    if kind == 0:
        u = rng.choice(nodes)
        values[u] = G.nodes[u]["x"] = rng.choice(PALETTE)
    elif kind == 1:
        add_arc(G, rng, rng.choice(nodes), rng.choice(nodes), own_keys)
    elif kind == 2 and G.number_of_edges():
        G.remove_edge(*next(iter(G.edges()))[:2])
    else:
        u = rng.choice(nodes)
        G.remove_node(u)
        values.pop(u, None)
        w = f"again{len(nodes)}-{rng.random()}"
        values[w] = rng.choice(PALETTE)
        G.add_node(w, x=values[w], c=rng.choice(COLOURS))
        G.add_edge(w, rng.choice(list(G)))


def check_calls(G, values, rng, label, own_keys):
    order = ORDERS[label % len(ORDERS)]
    want = definitions(G, values)
    first = coefficients(G, order)
    assert same(first, want), (label, "first", first, want)
    for call in ("second", "kept"):
        assert repr(coefficients(G, order)) == repr(first), (label, call)
    for step in range(2):
        edit(G, values, rng, own_keys)
        want = definitions(G, values)
        got = coefficients(G, order)
        assert same(got, want), (label, "after edit", step, got, want)
        assert repr(coefficients(G, order)) == repr(got), (label, "again after edit", step)


@pytest.mark.parametrize("cls", CLASSES)
def test_small_graphs_with_reused_slots(cls):
    rng = random.Random(f"reused-slots-{cls}")
    for run in range(250):
        own_keys = run % 2 == 0
        G, values = reused_slot_graph(cls, rng, rng.randint(2, 30), rng.randint(0, 70), own_keys)
        check_calls(G, values, rng, run, own_keys)


@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
def test_graphs_walked_over_the_pool(cls):
    rng = random.Random(f"reused-slots-pool-{cls}")
    for run, own_keys in [(2, True), (4, True), (0, False)]:  # numeric, attribute, degree first (ORDERS)
        G, values = reused_slot_graph(cls, rng, 3000, 40000, own_keys)
        assert 2 * G.number_of_edges() > 1 << 16
        check_calls(G, values, rng, run, own_keys)
