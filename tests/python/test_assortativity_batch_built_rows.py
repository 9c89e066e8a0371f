"""The three assortativity coefficients on the first call after a graph is built in one batch of
(u, v, key) triples (simple classes: (u, v, data) triples), the case where the store's rows are
freshly laid out and a MultiDiGraph's predecessor rows may still be pending. Checked against the
definitions of the other test files (degree and numeric to the bit, attribute in exact fractions):
hubs whose rows run far past a few cache lines, reciprocal arcs under the same and under other keys,
parallel arcs of different weights, self-loops, and graphs large enough for the row walk to be split
over the pool; each coefficient on a graph of its own, so that no other call prepared it."""

import math
import random

import pytest

from quorvex import _qvx
from test_attribute_assortativity_own_rows import definition as attribute_definition
from test_attribute_assortativity_own_rows import near
from test_degree_assortativity_exact import defined_coefficient
from test_numeric_assortativity_walk import exact_coefficient, same_bits

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
KEYS = [0, 1, 2, "k", 1023]


def batch(cls, rng, n, arcs, hubs, weighted):
    """The node values and the edge batch of one seeded graph; the edges as one list of triples."""
    multi = cls.startswith("Multi")
    nodes = [(u, {"x": rng.choice([0, 1, 2, 3, 2.5, -1, 7]), "c": rng.choice("abc")}) for u in range(n)]
    ends = [(rng.randrange(n), rng.randrange(n)) for _ in range(arcs)]
    for h in range(hubs):
        ends += [(h, rng.randrange(n)) for _ in range(40 * hubs)]
        ends += [(rng.randrange(n), h) for _ in range(40 * hubs)]
    ends += [(u, u) for u in range(0, n, 7)]
    triples = []
    for u, v in ends:
        key = rng.choice(KEYS)
        triples.append((u, v, key) if multi else (u, v, {"weight": rng.random()}))
        r = rng.random()
        if r < 0.2:
            triples.append((v, u, key) if multi else (v, u, {"weight": 2.0}))  # a reverse arc, same key
        elif r < 0.3 and multi:
            triples.append((v, u, rng.choice(KEYS)))  # a reverse arc, most often under another key
        if multi and rng.random() < 0.15:
            triples.append((u, v, rng.choice(KEYS)))  # parallel where the key is new
    extra = []
    if weighted and multi:
        # Parallel edges of different weights, their keys the store's own.
        extra = [(u, v, {"weight": float(i % 5)}) for i, (u, v) in enumerate(ends[::9])]
    return nodes, triples, extra


def built(cls, nodes, triples, extra):
    G = getattr(_qvx, cls)()
    G.add_nodes_from(nodes)
    G.add_edges_from(triples)
    if extra:
        G.add_edges_from(extra)
    return G


SIZES = [
    # graphs, nodes, arcs, hubs: many small graphs of one walk, then walks split over the pool
    (150, 12, 25, 1),
    (1, 2500, 30000, 5),
]


@pytest.mark.parametrize("graphs, n, arcs, hubs", SIZES)
@pytest.mark.parametrize("cls", CLASSES)
def test_first_calls_on_batch_built_graphs_follow_the_definitions(cls, graphs, n, arcs, hubs):
    rng = random.Random(f"batch-built-{cls}-{n}")
    for run in range(graphs):
        parts = batch(cls, rng, rng.randint(2, n) if n < 100 else n, arcs, hubs,
                      weighted=run % 2 == 1 or n > 100)
        reference = built(cls, *parts)
        values = {u: d["x"] for u, d in reference.nodes(data=True)}
        want_degree = defined_coefficient(reference)
        want_numeric = exact_coefficient(reference, values)
        want_attribute = attribute_definition(reference, "c")
        # Each entry on a graph of its own, built the same way: a first call.
        got_degree = _qvx.degree_assortativity_coefficient(built(cls, *parts))
        got_numeric = _qvx.numeric_assortativity_coefficient_rust(built(cls, *parts), "x")
        got_attribute = _qvx.attribute_assortativity_coefficient_rust(built(cls, *parts), "c")
        assert same_bits(got_degree, want_degree), (run, got_degree, want_degree)
        assert same_bits(got_numeric, want_numeric), (run, got_numeric, want_numeric)
        assert near(got_attribute, want_attribute), (run, got_attribute, want_attribute)
        if n > 100:
            assert not math.isnan(want_degree) and want_degree != 0.0
