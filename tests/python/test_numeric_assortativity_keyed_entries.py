"""The numeric coefficient of a MultiDiGraph some of whose shown keys are not its internal ones counts
its grid from the edge store's entries (every arc once) while the pool finds the pairs both ways, and
takes their joined arcs off once the shown keys are matched. Held bit for bit against the mixing-matrix
sums written out in Python and against the rows' walk (the numeric_edge_entries hook off), on seeded
graphs of the four classes built from the same arcs: parallel arcs of different weights, self-loops,
reverse arcs under a shared or another shown key, keys of mixed types, holes, values of every kind,
nodes without one, value objects whose own __eq__ and __hash__ raise, edits between calls, a graph
past the pool's share of the pairs pass; and a key whose text raises part-way."""

import math
import random

import pytest

from quorvex import _qvx
from multigraph_helpers import Shy
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, exact_coefficient, same_bits
from test_shown_key_pairs import keyed_graph

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


class Touchy(float):
    """A value that reads as its float, whose comparison and hash raise."""

    def __eq__(self, other):
        raise RuntimeError("no comparing values")

    def __hash__(self):
        raise RuntimeError("no hashing values")


@pytest.fixture
def entries_hook(hooks):
    yield hooks
    hooks.numeric_edge_entries(True)


def coefficient(G):
    return _qvx.numeric_assortativity_coefficient_rust(G, "x")


def on_rows(G, hooks):
    hooks.numeric_edge_entries(False)
    try:
        return coefficient(G)
    finally:
        hooks.numeric_edge_entries(True)


def same_arcs(cls, G):
    """A graph of class `cls` with G's nodes, values and arcs (a multigraph's under G's keys)."""
    H = getattr(_qvx, cls)()
    H.add_nodes_from(G.nodes(data=True))
    if H.is_multigraph():
        H.add_edges_from(G.edges(keys=True, data=True))
    else:
        H.add_edges_from(G.edges(data=True))
    return H


def seeded(rng, n, arcs):
    values = {}
    G = keyed_graph(rng, n, arcs, values)
    for u in rng.sample(sorted(values, key=repr), min(2, len(values))):
        if isinstance(values[u], float) and not isinstance(values[u], bool):
            G.nodes[u]["x"] = values[u] = Touchy(values[u])
    return G, values


def check(G, values, hooks, label):
    want = exact_coefficient(G, values)
    got = coefficient(G.copy())  # a first call on a graph of its own
    former = on_rows(G.copy(), hooks)
    assert same_bits(got, want), (label, got, want)
    assert same_bits(former, want), (label, former, want)


def test_small_graphs_of_the_four_classes_against_the_definition_and_the_rows(entries_hook):
    rng = random.Random("numeric-keyed-entries")
    for run in range(300):
        n = rng.randint(2, 14)
        G, values = seeded(rng, n, rng.randint(0, 3 * n))
        for cls in CLASSES:
            H = G if cls == "MultiDiGraph" else same_arcs(cls, G)
            check(H, values, entries_hook, (run, cls))
        for step in range(2):
            edit_between_calls(G, values, rng)  # values, nodes, holes and arcs changed
            G.add_edge(*rng.sample(list(G), 2) if len(G) > 1 else (0, 0), key=rng.choice(["k", 5, (1, 2)]))
            want = exact_coefficient(G, values)
            assert same_bits(coefficient(G), want), (run, step)
            assert same_bits(on_rows(G, entries_hook), want), (run, step)


@pytest.mark.parametrize("distinct", [3, 254, 255, 600])
def test_a_graph_past_the_pool_share_with_few_and_many_values(distinct, entries_hook):
    """The pairs both ways found in chunks over the pool; values numbered in one byte or two."""
    rng = random.Random(f"numeric-keyed-entries-large-{distinct}")
    n, arcs = 3000, 40000
    G = _qvx.MultiDiGraph()
    values = {u: rng.randrange(distinct) * 0.5 - 3 for u in range(n) if rng.random() < 0.95}
    G.add_nodes_from((u, {"x": values[u]}) if u in values else u for u in range(n))
    ends = [(rng.randrange(n), rng.randrange(n)) for _ in range(arcs)]
    G.add_edges_from((u, v, {"weight": rng.random()}) for u, v in ends)
    # Reverse arcs under the store's own key (joined), a shared user key (joined) and another.
    for i, (u, v) in enumerate(ends[::7]):
        G.add_edge(v, u, key=0 if i % 3 == 0 else ("back" if i % 3 == 1 else i), weight=2.0)
        if i % 3 == 1:
            G.add_edge(u, v, key="back", weight=3.0)
    check(G, values, entries_hook, distinct)


def test_a_key_whose_text_raises_leaves_the_graph_as_it_was_then_reads_as_defined():
    rng = random.Random("numeric-keyed-entries-shy")
    values = {}
    G = keyed_graph(rng, 60, 300, values)
    G.add_edge(1, 2, key=Shy("k"))
    G.add_edge(2, 1, key=Shy("k"))
    edges = list(G.edges(keys=True, data=True))
    want = exact_coefficient(G, values)
    Shy.shy = True
    try:
        with pytest.raises(RuntimeError, match="no repr now"):
            coefficient(G)
    finally:
        Shy.shy = False
    assert list(G.edges(keys=True, data=True)) == edges
    assert same_bits(coefficient(G), want)
    assert not math.isnan(want)
