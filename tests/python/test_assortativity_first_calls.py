"""The degree, numeric and attribute coefficients on graphs just built: the first call, the second
(which stamps the store's revision with its node-key ranks and keeps the answer), the third (which
finds it), a call after an edit, and the first call on a graph built where a dropped one of the
same revision lay. Graphs of the integers 0 ... n-1 added in turn rank their names without a sort;
others (names out of turn, strings, holes) sort them. Every call is held against the definitions
written out in Python, bit for bit, on seeded graphs of all four classes with parallel edges of
different weights, self-loops, reciprocal arcs and missing or mixed values."""

import gc
import math
import random

import pytest

from quorvex import _qvx
from test_attribute_assortativity_own_rows import definition as attribute_definition
from test_degree_assortativity_exact import defined_coefficient as degree_definition
from test_numeric_assortativity_walk import PALETTE, exact_coefficient, same_bits

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
COLOURS = ["red", "blue", "", 3, 2.5]


def node_names(rng, n):
    """Node sets of four shapes: the integers in turn, out of turn, with a gap, strings."""
    shape = rng.randrange(4)
    if shape == 0:
        return list(range(n))
    if shape == 1:
        names = list(range(n))
        rng.shuffle(names)
        return names
    if shape == 2:
        return list(range(n - 1)) + [n + 5]
    return [f"v{i}" for i in range(n)]


def seeded_graph(cls, rng):
    """A graph with its values beside it (numeric "x", texts "c"): some nodes without "x", some
    dicts handed out and read live."""
    G = getattr(_qvx, cls)()
    n = rng.randint(1, 30)
    names = node_names(rng, n)
    values = {}
    for u in names:
        attrs = {"c": rng.choice(COLOURS)} if rng.random() < 0.9 else {}
        if rng.random() < 0.85:
            values[u] = attrs["x"] = rng.choice(PALETTE)
        G.add_node(u, **attrs)
    for _ in range(rng.randint(0, 3 * n)):
        u, v = rng.choice(names), rng.choice(names)
        if u == v and rng.random() < 0.7:
            continue
        for _ in range(rng.choice([1, 1, 2, 3]) if G.is_multigraph() else 1):
            G.add_edge(u, v, weight=rng.random())
        if G.is_directed() and u != v and rng.random() < 0.3:
            G.add_edge(v, u, weight=rng.random())
    if n > 3 and rng.random() < 0.15:
        gone = rng.choice(names)
        G.remove_node(gone)
        values.pop(gone, None)
    for u in rng.sample(list(G), len(G) // 3):
        G.nodes[u]  # handed out: read live from here on
    return G, values


def coefficients(G):
    return (_qvx.degree_assortativity_coefficient(G), _qvx.numeric_assortativity_coefficient_rust(G, "x"),
            _qvx.attribute_assortativity_coefficient_rust(G, "c"))


def definitions(G, values):
    return degree_definition(G), exact_coefficient(G, values), attribute_definition(G, "c")


def same(got, want):
    """Degree and numeric to the bit; the attribute one (its definition sums exact fractions) to
    the last few bits."""
    return same_bits(got[0], want[0]) and same_bits(got[1], want[1]) and (
        (math.isnan(got[2]) and math.isnan(want[2])) or got[2] == pytest.approx(want[2], rel=1e-12, abs=1e-15))


def edit(G, values, rng):
    """An arc added or removed, or a node's value changed through its live dict."""
    nodes = list(G)
    kind = rng.randrange(3)
    if kind == 0 and nodes:
        G.add_edge(rng.choice(nodes), rng.choice(nodes), weight=rng.random())
    elif kind == 1 and G.number_of_edges():
        G.remove_edge(*next(iter(G.edges()))[:2])
    elif nodes:
        u = rng.choice(nodes)
        values[u] = G.nodes[u]["x"] = rng.choice(PALETTE)


@pytest.mark.parametrize("cls", CLASSES)
def test_first_second_kept_and_edited_calls_give_the_definitions_bits(cls):
    rng = random.Random(f"first-calls-{cls}")
    for run in range(250):
        G, values = seeded_graph(cls, rng)
        want = definitions(G, values)
        first = coefficients(G)
        assert same(first, want), (run, first, want)
        for call in ("second", "kept"):
            assert repr(coefficients(G)) == repr(first), (run, call)
        edit(G, values, rng)
        want = definitions(G, values)
        first = coefficients(G)
        assert same(first, want), (run, "after the edit", first, want)
        assert repr(coefficients(G)) == repr(first), (run, "again after the edit")


@pytest.mark.parametrize("cls", CLASSES)
def test_a_graph_built_where_a_dropped_one_lay_is_read_afresh(cls):
    """Graphs of the same revision built one after another, each dropped after its calls: the new
    one often lies where the old one did, and is asked at the revision the old one was with the
    same values. Each time the edges differ, so a kept answer of the old one would be wrong for the
    new one."""
    rng = random.Random(f"rebuilt-{cls}")
    n, m = 40, 90
    values = {u: rng.choice([0, 1, 2, 3, 4.5]) for u in range(n)}
    for run in range(120):
        G = getattr(_qvx, cls)()
        G.add_nodes_from((u, {"x": values[u], "c": values[u] % 2}) for u in range(n))
        added = 0
        while added < m:
            u, v = rng.randrange(n), rng.randrange(n)
            if u != v and (G.is_multigraph() or not G.has_edge(u, v)):
                G.add_edge(u, v)
                added += 1
        want = definitions(G, values)
        calls = [coefficients(G) for _ in range(1 + run % 3)]  # one, two or three calls, then dropped
        assert all(same(got, want) for got in calls), (run, calls, want)
        del G
        gc.collect()


@pytest.mark.parametrize("cls", CLASSES)
def test_graphs_past_a_few_thousand_arcs_built_in_one_batch(cls):
    """Graphs of 5000 to 9000 edges, built in one batch (of triples for the multigraphs), each
    asked once while the earlier ones stay alive: past a few thousand arcs the row walks load whole
    rows ahead. A hub whose row runs over many lines, rows of one entry, parallel edges of
    different weights, self-loops and reciprocal arcs; the definitions' bits."""
    rng = random.Random(f"past-thousands-{cls}")
    kept = []
    for run in range(4):
        n = rng.choice([300, 700])
        G = getattr(_qvx, cls)()
        values = {u: rng.choice(PALETTE) for u in range(n) if rng.random() < 0.9}
        G.add_nodes_from((u, {"x": values[u], "c": rng.choice(COLOURS)} if u in values else {}) for u in range(n))
        m = rng.randint(5000, 9000)
        hub = rng.randrange(n)
        edges = [(hub if rng.random() < 0.1 else rng.randrange(n), rng.randrange(n)) for _ in range(m)]
        edges += [(v, u) for u, v in edges[: m // 10]]
        if G.is_multigraph():
            G.add_edges_from((u, v, rng.randrange(3), {"weight": rng.random()}) for u, v in edges)
        else:
            G.add_edges_from((u, v, {"weight": rng.random()}) for u, v in edges)
        assert G.number_of_edges() > 4096
        want = definitions(G, values)
        got = coefficients(G)
        assert same(got, want), (run, got, want)
        kept.append(G)
