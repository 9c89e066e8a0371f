"""The numeric coefficient of Graphs and DiGraphs as its first, second and kept calls give it, bit for
bit against the mixing-matrix sums written out in Python: values of every kind (ints small and big,
floats, bools, int subclasses, numeric text, the same object at many nodes and equal values in
distinct objects), missing values, holes in the node table, self-loops and reciprocal arcs, the
live dicts edited between calls; each graph read with the values noted from one call to the next
and with every dict read on every call (the former path). Then graphs of a few thousand edges, and
values whose conversion raises or runs code that drops and makes value objects."""

import random

import pytest

from quorvex import _qvx
from test_numeric_assortativity_walk import exact_coefficient, same_bits

CLASSES = ["Graph", "DiGraph"]


class Count(int):
    """An int subclass: read as its number, not by the exact int's path."""


def palette():
    # Fresh objects on every call: equal values in distinct objects as well as shared ones.
    return [0, 1, 2, 3, -1, 7, 2.5, 0.5, -0.0, 0.0, True, False, "4", "1.5", 2**70, 2**64 + 1,
            1000 + 1, float("3.25"), Count(3), Count(1001), 10**6]


@pytest.fixture(params=[True, False], ids=["noted", "read-afresh"])
def memo(request, hooks):
    hooks.live_number_memo(request.param)
    yield request.param
    hooks.live_number_memo(True)


def coefficient(G):
    return _qvx.numeric_assortativity_coefficient_rust(G, "x")


def seeded(cls, rng):
    """A graph and its values beside it: some nodes without "x", some dicts handed out (read live),
    a few value objects shared by many nodes."""
    G = getattr(_qvx, cls)()
    n = rng.randint(1, 24)
    values = {}
    shared = [2**70 + 3, 1234.5, 4096]
    for u in range(n):
        if rng.random() < 0.85:
            values[u] = rng.choice(palette() + shared)
            G.add_node(u, x=values[u])
        else:
            G.add_node(u)
    for _ in range(rng.randint(0, 3 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v and rng.random() < 0.7:
            continue
        G.add_edge(u, v)
        if G.is_directed() and u != v and rng.random() < 0.3:
            G.add_edge(v, u)
    if n > 3 and rng.random() < 0.3:
        gone = rng.randrange(n)  # a hole in the node table
        G.remove_node(gone)
        values.pop(gone, None)
    for u in rng.sample(list(G), len(G) // 2):
        G.nodes[u]
    return G, values


def edit(G, values, rng):
    nodes = list(G)
    if not nodes:
        return
    n = rng.choice(nodes)
    kind = rng.randrange(6)
    if kind == 0:
        G.nodes[n]["x"] = values[n] = rng.choice(palette())  # through the live dict
    elif kind == 1 and "x" in G.nodes[n]:
        del G.nodes[n]["x"]
        values.pop(n)
    elif kind == 2 and n in values:
        m = rng.choice(nodes)  # the same object at another node
        G.nodes[m]["x"] = values[m] = values[n]
    elif kind == 3:
        G.add_edge(n, rng.choice(nodes))
    elif kind == 4:
        G.add_node(n, x=(v := rng.choice(palette())))  # through the store, the live dict kept
        values[n] = v
    else:
        G.remove_node(n)
        values.pop(n, None)


@pytest.mark.parametrize("cls", CLASSES)
def test_first_second_and_kept_calls_against_the_definition(cls, memo):
    rng = random.Random(f"numeric-first-values-{cls}")
    for round_ in range(150):
        G, values = seeded(cls, rng)
        for step in range(3):
            want = exact_coefficient(G, values)
            for again in range(3):  # the first call, the one that stamps the revision, the kept one
                got = coefficient(G)
                assert same_bits(got, want), (cls, memo, round_, step, again, got, want)
            edit(G, values, rng)


@pytest.mark.parametrize("cls", CLASSES)
def test_graphs_of_thousands_of_edges(cls, hooks):
    """Many nodes share each value object and many hold equal values in objects of their own: every
    call matches the dicts read afresh and the definition."""
    rng = random.Random(f"numeric-first-large-{cls}")
    for round_ in range(3):
        n = 700
        G = getattr(_qvx, cls)()
        G.add_nodes_from(range(n))
        G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(6000))
        values = {}
        for u in range(n):
            if rng.random() < 0.95:
                # From the second round on, hundreds of distinct values: the numbering's table grows.
                many = round_ > 0 and rng.random() < 0.5
                G.nodes[u]["x"] = values[u] = rng.random() if many else rng.choice(palette())
        want = exact_coefficient(G, values)
        for again in range(3):
            assert same_bits(coefficient(G), want), (round_, again)
        G.nodes[5]["x"] = values[5] = 2.75
        want = exact_coefficient(G, values)
        hooks.live_number_memo(False)
        try:
            former = coefficient(G)
        finally:
            hooks.live_number_memo(True)
        G.add_node("edit")  # a revision no answer was kept for, the graph as it was
        G.remove_node("edit")
        assert same_bits(coefficient(G), want) and same_bits(former, want), round_


class Raising:
    """Its number cannot be read: the value is named unusable."""

    def __float__(self):
        raise ZeroDivisionError("no number here")

    def __hash__(self):
        raise KeyError("no hash")

    def __eq__(self, other):
        raise KeyError("no comparison")


class BadText:
    """Its conversion raises, and so does the call."""

    def __str__(self):
        raise OSError("no text")

    def __repr__(self):
        return "BadText()"


class Swapper:
    """A value whose conversion drops the only reference to another node's value object and puts a
    new one of another value in a later node's dict: the new object may take the dropped one's
    address, which a number kept by address alone would then misread."""

    def __init__(self, G, dropped, later):
        self.G, self.dropped, self.later = G, dropped, later

    def __float__(self):
        del self.G.nodes[self.dropped]["x"]
        self.G.nodes[self.later]["x"] = int("7000001")
        return 2.0


@pytest.mark.parametrize("cls", CLASSES)
def test_values_that_raise_or_run_code_while_they_convert(cls, memo):
    G = getattr(_qvx, cls)()
    G.add_edges_from([(0, 1), (1, 2), (2, 3), (3, 0), (0, 2), (3, 3)])
    for u, x in enumerate([int("5000001"), None, 3, 4]):
        if x is not None:
            G.nodes[u]["x"] = x
    for bad, error, text in [(Raising(), ValueError, "node 1 has an unusable value for 'x'"),
                             (BadText(), OSError, "no text")]:
        G.nodes[1]["x"] = bad
        for _ in range(2):
            with pytest.raises(error, match=text):
                coefficient(G)
    G.nodes[1]["x"] = Swapper(G, 0, 2)
    # Node 0 is read before the swap, node 2 after it.
    assert same_bits(coefficient(G), exact_coefficient(G, {0: 5000001, 1: 2.0, 2: 7000001, 3: 4}))
    G.nodes[1]["x"] = 2
    for _ in range(3):
        assert same_bits(coefficient(G), exact_coefficient(G, {1: 2, 2: 7000001, 3: 4}))
