"""The degree and numeric coefficients on graphs whose rows outgrow the last-level cache (past 2^19
arcs the row passes load whole rows ahead, below it their first lines): MultiGraph, MultiDiGraph
and a keyed MultiDiGraph, rows of several cache lines, parallel edges of different weights, self-loops, reciprocal arcs under
the same and other keys (a keyed MultiDiGraph's matched by the keys it shows), a removed node: the
first call on the store's own rows held bit for bit against the former paths (the undirected form,
held to the definitions on small graphs elsewhere; a keyed graph's shown keys matched serially),
with edits between calls."""

import random

import pytest

from quorvex import _qvx
from test_numeric_assortativity_walk import same_bits

EDGES = 480_000  # with the doubled and reversed ones past the whole-row threshold in the multigraph classes
# The row passes of the multigraph classes' own rows (a Graph's and a DiGraph's rows are of
# another kind).
CASES = [("MultiGraph", False), ("MultiDiGraph", False), ("MultiDiGraph", True)]


@pytest.fixture(autouse=True)
def _restore(hooks):
    yield
    hooks.numeric_own_rows(True)
    hooks.serial_shown_pairs(False)


def large_graph(cls_name, keyed, rng):
    """40 000 nodes, some fifteen arcs a node each way (rows of four lines), every eighth edge
    doubled under another weight, a self-loop every 97th node, every fifth arc reversed (under a
    key of the user's own or the store's, so some reverse arcs are one edge with theirs)."""
    G = getattr(_qvx, cls_name)()
    n = 40_000
    values = {u: rng.randrange(50) for u in range(n)}
    G.add_nodes_from((u, {"x": values[u]}) for u in range(n))
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(EDGES)]
    G.add_edges_from(edges)
    G.add_edges_from((u, u) for u in range(0, n, 97))
    if G.is_multigraph():
        G.add_edges_from((u, v, {"w": 2.5}) for u, v in edges[::8])
    if G.is_directed():
        if keyed:
            G.add_edges_from((v, u, "back" if i % 3 else 0, {"w": 1}) for i, (u, v) in enumerate(edges[::5]))
        else:
            G.add_edges_from((v, u) for u, v in edges[::5])
    gone = n - 1
    G.remove_node(gone)  # a hole: slots no longer dense
    del values[gone]
    return G, values


def former_paths(G, hooks):
    """The numeric coefficient from the undirected form (the numeric_own_rows hook off), the degree
    one from the form too: a MultiGraph's kept for the revision by that numeric call, a
    MultiDiGraph's built by to_undirected (its reciprocal arcs under one shown key one edge), as
    the degree call on a keyed graph would otherwise serve the answer kept for the revision."""
    hooks.numeric_own_rows(False)
    try:
        numeric = _qvx.numeric_assortativity_coefficient_rust(G, "x")
    finally:
        hooks.numeric_own_rows(True)
    form = G.to_undirected() if G.is_directed() else G
    return _qvx.degree_assortativity_coefficient(form), numeric


def own_rows(G):
    """First calls at the graph's revision: both read the store's own rows."""
    return _qvx.degree_assortativity_coefficient(G), _qvx.numeric_assortativity_coefficient_rust(G, "x")


def assert_same_bits(got, want, why):
    assert all(same_bits(a, b) for a, b in zip(got, want)), (why, got, want)


@pytest.mark.parametrize("cls_name, keyed", CASES)
def test_first_calls_give_the_former_paths_bits_across_edits(cls_name, keyed, hooks):
    rng = random.Random(f"rows-past-the-cache-{cls_name}-{keyed}")
    G, values = large_graph(cls_name, keyed, rng)
    assert G.number_of_edges() > 2**19
    seen = set()
    for edit in range(3):
        own = own_rows(G)
        assert_same_bits(own_rows(G), own, ("kept", edit))
        if keyed:
            # The shown keys matched in one pass over every row with the lock held.
            hooks.serial_shown_pairs(True)
            try:
                G.remove_edge(0, 1, key=G.add_edge(0, 1))  # a revision no kept answer was made for
                assert_same_bits(own_rows(G), own, ("serial", edit))
            finally:
                hooks.serial_shown_pairs(False)
        assert_same_bits(former_paths(G, hooks), own, ("form", edit))
        seen.add(own)
        # Degrees and values moved: arcs both ways, self-loops, parallel edges, a value changed.
        for u, v in [(rng.randrange(1000), rng.randrange(1000)) for _ in range(20)]:
            G.add_edge(u, v)
            G.add_edge(v, u)
            G.add_edge(u, u)
            G.nodes[v]["x"] = 77 + edit
    assert len(seen) == 3  # every edit moved both coefficients
