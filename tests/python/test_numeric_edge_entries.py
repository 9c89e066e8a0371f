"""Below the pool's share of a walk the numeric coefficient and the attribute and degree mixing counts
of a Graph count their grid from the edge store's entries in their order rather than from its rows
(the mixing counts' order of first meeting read from a prefix of the rows' walk): held bit for bit
and pair for pair against the rows' walk (the numeric_edge_entries hook off) and the mixing-matrix
sums written out in Python, on seeded graphs with self-loops, removed edges (the entries reordered), holes in the node table (which take
the rows' walk), values of mixed kinds and nodes without one, the live dicts edited between calls,
the other classes read on their undirected forms (multigraphs with and without parallel edges of
different weights), and graphs either side of the pool's share."""

import random

import pytest

from quorvex import _qvx
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, exact_coefficient, same_bits


@pytest.fixture
def entries_hook(hooks):
    yield hooks
    hooks.numeric_edge_entries(True)
    hooks.numeric_own_rows(True)


def coefficient(G):
    return _qvx.numeric_assortativity_coefficient_rust(G, "x")


def on_rows(G, hooks):
    hooks.numeric_edge_entries(False)
    try:
        return coefficient(G)
    finally:
        hooks.numeric_edge_entries(True)


def new_revision(G):
    # A revision no kept answer serves; the edge (0, 1) goes to the end of the entries.
    if G.has_edge(0, 1):
        G.remove_edge(0, 1)
        G.add_edge(0, 1)
    else:
        G.add_edge(0, 1)
        G.remove_edge(0, 1)


def build(cls, rng, n, m):
    G = getattr(_qvx, cls)()
    G.add_nodes_from(range(n))
    values = {}
    for u in range(n):
        if rng.random() < 0.85:
            G.nodes[u]["x"] = values[u] = rng.choice(PALETTE)
    parallel = G.is_multigraph() and rng.random() < 0.5  # else each pair is one edge of the form
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        if u == v and rng.random() < 0.6:
            continue
        if G.is_multigraph() and (G.has_edge(u, v) or G.has_edge(v, u)) and not parallel:
            continue
        for _ in range(rng.choice([1, 2, 3]) if parallel else 1):
            G.add_edge(u, v, weight=rng.random())  # parallel edges of different weights
    for e in rng.sample(list(G.edges()), min(3, G.number_of_edges())):
        G.remove_edge(*e)  # the entries' order is no longer the insertion order
    return G, values


def check(G, values, hooks, label):
    want = exact_coefficient(G, values)
    old = on_rows(G, hooks)  # the first call at the revision, on the rows
    new_revision(G)
    got = [coefficient(G) for _ in range(2)]  # computed, then kept
    assert same_bits(old, want), (label, old, want)
    for again, value in enumerate(got):
        assert same_bits(value, want), (label, again, value, want)


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_small_graphs_against_the_rows_and_the_definition(cls, entries_hook):
    """The other classes are read on their undirected forms (a Graph kept for the revision) with
    their own-row walks off: a multigraph's form counts its entries where each of its pairs is one
    edge, and walks its rows with the counts laid along them where some pair holds more."""
    entries_hook.numeric_own_rows(cls == "Graph")
    rng = random.Random(f"numeric-edge-entries-{cls}")
    for round_ in range(300):
        n = rng.randint(2, 18)
        G, values = build(cls, rng, n, rng.randint(0, 3 * n))
        check(G, values, entries_hook, (cls, round_))
        for step in range(2):
            edit_between_calls(G, values, rng)  # values, nodes, holes and edges changed
            if 0 in G and 1 in G:
                check(G, values, entries_hook, (cls, round_, step))


@pytest.mark.parametrize("edges", [2**17 - 1, 2**17])
def test_graphs_either_side_of_the_pool_share(edges, entries_hook):
    """Below 2^17 edges the entries are counted; from there the rows are split over the pool."""
    rng = random.Random(f"numeric-edge-entries-pool-{edges}")
    n = edges // 8
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    values = {u: rng.choice(PALETTE + [rng.randrange(50)]) for u in range(n) if rng.random() < 0.9}
    for u, v in values.items():
        G.nodes[u]["x"] = v
    while G.number_of_edges() < edges:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v or rng.random() < 0.05:
            G.add_edge(u, v)
    assert G.number_of_edges() == edges
    check(G, values, entries_hook, edges)


COLOURS = ["red", "blue", 3, 3.0, True, None, "", "ünï"]


def retick(G, tick):
    # A revision no kept answer serves, every row in its order (an edge's attributes rewritten):
    # where the walk first meets each pair depends on the rows' orders.
    if G.number_of_edges() == 0:
        new_revision(G)
    elif G.is_multigraph():
        u, v, k = next(iter(G.edges(keys=True)))
        G.add_edge(u, v, key=k, tick=tick)
    else:
        u, v = next(iter(G.edges()))
        G.add_edge(u, v, tick=tick)


def mixing_and_coefficient(G):
    # A dict's order is the order in which the walk first meets each pair of texts (or degrees).
    return (list(_qvx.attribute_mixing_dict_rust(G, "c").items()) + list(_qvx.degree_mixing_dict_rust(G).items()),
            _qvx.attribute_assortativity_rust(G, "c"))


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_attribute_mixing_against_the_rows(cls, entries_hook):
    """The attribute and degree mixing counts from the entries, with where the walk first meets each
    pair read from a prefix of the rows' walk: the same pairs in the same order with the same counts,
    and the same coefficient, as the rows' walk gives (the other classes on their undirected forms)."""
    entries_hook.attribute_own_rows(cls == "Graph")
    try:
        rng = random.Random(f"attribute-edge-entries-{cls}")
        for round_ in range(300):
            n = rng.randint(2, 18)
            G, _ = build(cls, rng, n, rng.randint(0, 3 * n))
            palette = COLOURS[: rng.randint(1, len(COLOURS))]
            for u in range(n):
                if rng.random() < 0.9:
                    G.nodes[u]["c"] = rng.choice(palette)
            for step in range(2):
                entries_hook.numeric_edge_entries(False)
                try:
                    old = mixing_and_coefficient(G)
                finally:
                    entries_hook.numeric_edge_entries(True)
                retick(G, round_)
                got = mixing_and_coefficient(G)
                assert got[0] == old[0], (cls, round_, step)
                assert same_bits(got[1], old[1]), (cls, round_, step, got[1], old[1])
                edit_between_calls(G, {}, rng)
                if 0 not in G or 1 not in G:
                    break
                G.nodes[rng.choice(list(G))]["c"] = rng.choice(COLOURS)  # through the live dict
    finally:
        entries_hook.attribute_own_rows(True)


def test_attribute_mixing_of_a_graph_below_the_pool_share(entries_hook):
    """Many edges and a value held by one late node alone: the prefix that meets every pair runs
    deep into the walk."""
    rng = random.Random("attribute-edge-entries-large")
    n = 4000
    G = _qvx.Graph()
    G.add_nodes_from(range(n))
    for u in range(n):
        G.nodes[u]["c"] = rng.randrange(15) if u != n - 7 else "rare"
    for _ in range(60000):
        G.add_edge(rng.randrange(n), rng.randrange(n))
    entries_hook.numeric_edge_entries(False)
    try:
        old = mixing_and_coefficient(G)
    finally:
        entries_hook.numeric_edge_entries(True)
    retick(G, 1)
    got = mixing_and_coefficient(G)
    assert got[0] == old[0]
    assert same_bits(got[1], old[1])


def build_with_keys(cls, rng, n, m):
    # build() with a few edges under keys of the user's own and some nodes removed (holes).
    G, values = build(cls, rng, n, m)
    if G.is_multigraph():
        for _ in range(rng.randint(0, 3)):
            u, v = rng.randrange(n), rng.randrange(n)
            G.add_edge(u, v, key=rng.choice(["k", 7, (1, 2)]), weight=rng.random())
    for u in rng.sample(range(2, n), min(rng.randint(0, 2), n - 2)):
        G.remove_node(u)
        values.pop(u, None)
    return G, values


@pytest.mark.parametrize("cls", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_own_rows_against_the_rows_and_the_definition(cls, entries_hook):
    """Each class read on its own store (a MultiGraph's grid from its edge store's entries, each pair
    by its keys: parallel edges of different weights, self-loops, user keys, holes, removed edges)
    against the rows' walk and the definition, with values, nodes and edges edited between calls."""
    rng = random.Random(f"numeric-edge-entries-own-{cls}")
    palette = PALETTE + [float("nan"), float("inf"), -2**64, 10**30]
    for round_ in range(300):
        n = rng.randint(2, 18)
        G, values = build_with_keys(cls, rng, n, rng.randint(0, 3 * n))
        for u in list(values):
            if rng.random() < 0.2:
                G.nodes[u]["x"] = values[u] = rng.choice(palette)
        check(G, values, entries_hook, (cls, round_))
        for step in range(2):
            edit_between_calls(G, values, rng)
            if 0 in G and 1 in G:
                check(G, values, entries_hook, (cls, round_, step))


@pytest.mark.parametrize("edges", [2**17 - 1, 2**17])
def test_multigraph_either_side_of_the_pool_share(edges, entries_hook):
    """A MultiGraph counts its parallel edges (every key) towards the pool's share: below 2^17 edges
    the entries are counted, from there the rows are split over the pool."""
    rng = random.Random(f"numeric-edge-entries-multi-pool-{edges}")
    n = edges // 8
    G = _qvx.MultiGraph()
    G.add_nodes_from(range(n))
    values = {u: rng.choice(PALETTE + [rng.randrange(50)]) for u in range(n) if rng.random() < 0.9}
    for u, v in values.items():
        G.nodes[u]["x"] = v
    pairs = []
    while len(pairs) < (edges + 1) // 2:
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v or rng.random() < 0.05:
            pairs.append((u, v))
    G.add_edges_from(pairs)
    G.add_edges_from((u, v, {"weight": 2.0}) for u, v in pairs[: edges - len(pairs)])  # parallel edges
    assert G.number_of_edges() == edges
    check(G, values, entries_hook, edges)


class Hostile:
    """A value whose comparisons and hash raise."""

    def __eq__(self, other):
        raise RuntimeError("no comparisons")

    def __hash__(self):
        raise RuntimeError("no hash")


def test_multigraph_hostile_value_named_alike_on_both_paths(entries_hook):
    """A value that is not a number stops either path with the same error and changes nothing;
    once replaced, the entries' grid answers for the graph as it now stands."""
    rng = random.Random("numeric-edge-entries-hostile")
    G, values = build("MultiGraph", rng, 12, 30)
    G.add_edge(3, 4, weight=0.25)
    G.add_edge(3, 4, weight=0.75)
    G.nodes[3]["x"] = Hostile()
    edges = sorted(G.edges(keys=True, data=True), key=repr)
    errors = []
    for on in (True, False):
        entries_hook.numeric_edge_entries(on)
        with pytest.raises(Exception) as caught:
            coefficient(G)
        errors.append((type(caught.value), str(caught.value)))
    entries_hook.numeric_edge_entries(True)
    assert errors[0] == errors[1]
    assert sorted(G.edges(keys=True, data=True), key=repr) == edges and isinstance(G.nodes[3]["x"], Hostile)
    G.nodes[3]["x"] = values[3] = 2**70
    check(G, values, entries_hook, "replaced")
