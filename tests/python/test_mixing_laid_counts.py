"""The mixing and assortativity entries read a multigraph through its undirected simple form, with
the number of edges each of the form's pairs stands for laid along the form's rows once per form
(from the store's own rows; for a MultiDiGraph whose shown keys are not its internal ones, matched
by shown key); a MultiDiGraph's directed entries read its directed form, with each arc's parallel
arcs laid along its successor rows. Every answer is held bit for bit against the per-pair counts asked of the store (the
lay_form_counts hook off: the former path), on the first call (a form made for the call) and on
the calls that follow (a kept form and its kept counts), before and after an edit, and against
the definitions over the graph's own edge list (test_multigraph_mixing_differential)."""

import math
import random

import pytest

from quorvex import _qvx
from test_multigraph_mixing_differential import check_entries, expected

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
EVERY_CLASS = [Graph, DiGraph, MultiGraph, MultiDiGraph]
RUNS = 250

ENTRIES = [
    ("degree_assortativity_coefficient", ()),
    ("degree_mixing_dict_rust", ()),
    ("attribute_assortativity_rust", ("c",)),
    ("attribute_assortativity_coefficient_rust", ("c",)),
    ("attribute_mixing_dict_rust", ("c",)),
    ("numeric_assortativity_coefficient_rust", ("v",)),
    ("average_neighbor_degree", ()),
    ("average_degree_connectivity", ()),
    ("node_degree_xy_rust", ()),
    ("node_degree_xy_rust", ("in", "out")),
    ("node_degree_xy_rust", ("all", "in")),
]


def same(a, b):
    """Equal to the bit (floats by value and sign, NaN with NaN), dicts in the same order."""
    if isinstance(a, float) and isinstance(b, float):
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b and type(a) is type(b)


def answers(g):
    out = []
    for name, extra in ENTRIES:
        try:
            out.append(getattr(_qvx, name)(g, *extra))
        except Exception as e:  # refusals must agree too
            out.append((type(e), str(e)))
    return out


@pytest.fixture
def lay(hooks):
    yield hooks.lay_form_counts
    hooks.lay_form_counts(True)


def former_answers(g, lay):
    lay(False)
    try:
        return answers(g)
    finally:
        lay(True)


def check_against_former(g, lay, what):
    want = former_answers(g, lay)
    for call in range(3):  # a form for the call, then a kept one, then its kept counts read
        got = answers(g)
        for (name, _), a, b in zip(ENTRIES, got, want):
            assert same(a, b), (what, call, name, a, b)


KEYS = [0, 1, 3, 1023, "a", "b", (1, 2)]


def random_graph(cls, rng):
    """Scattered int nodes, some removed again (so the store's slots are not its dense order);
    bundles of parallel edges of different weights, repeated self-loops, and in the multigraph
    classes keys of the user's own (ints the store would not choose, strs, tuples) or none, with
    reverse arcs under the same key or another one."""
    n = rng.randint(2, 9)
    g = cls()
    g.add_nodes_from(rng.sample(range(30), n))
    nodes = list(g)
    multi = g.is_multigraph()
    keyed = multi and rng.random() < 0.5
    for _ in range(rng.randint(0, 16)):
        u, v = rng.choice(nodes), rng.choice(nodes)
        for _ in range(rng.choice([1, 1, 2, 3]) if multi else 1):
            key = rng.choice(KEYS) if keyed and rng.random() < 0.7 else None
            g.add_edge(u, v, key=key, weight=rng.randint(1, 9)) if key is not None else g.add_edge(
                u, v, weight=rng.randint(1, 9)
            )
            if u != v and g.is_directed() and rng.random() < 0.4:
                back = key if rng.random() < 0.5 else rng.choice(KEYS)
                if multi and back is not None:
                    g.add_edge(v, u, key=back, weight=rng.randint(1, 9))
                else:
                    g.add_edge(v, u, weight=rng.randint(1, 9))
    for x in rng.sample(nodes, rng.choice([0, 0, 1, 2])):
        if len(g) > 1:
            g.remove_node(x)
    for x in g:
        if rng.random() < 0.85:
            g.nodes[x]["c"] = rng.choice("rgb")
            g.nodes[x]["v"] = rng.randint(0, 4)
    return g


def edit(g, rng):
    """One more parallel edge (or arc back under a key of its own), or one fewer."""
    edges = list(g.edges(keys=True)) if g.is_multigraph() else list(g.edges())
    if edges and rng.random() < 0.4:
        g.remove_edge(*rng.choice(edges))
    elif edges:
        u, v = rng.choice(edges)[:2]
        if g.is_multigraph():
            g.add_edge(v, u, key=rng.choice(KEYS + ["z"]), weight=7)
        else:
            g.add_edge(v, u, weight=7)


@pytest.mark.parametrize("cls", EVERY_CLASS, ids=lambda c: c.__name__)
def test_laid_counts_answer_as_the_per_pair_counts(cls, lay):
    rng = random.Random(f"laid-{cls.__name__}")
    parallel = 0
    for run in range(RUNS):
        g = random_graph(cls, rng)
        parallel += g.is_multigraph() and len(set(g.edges())) < g.number_of_edges()
        check_against_former(g, lay, (run, "built"))
        check_entries(g, expected(g), run)
        edit(g, rng)
        check_against_former(g, lay, (run, "edited"))
        check_entries(g, expected(g), (run, "edited"))
    assert parallel > RUNS // 3 or not cls().is_multigraph()


def test_reciprocal_arcs_join_by_the_keys_shown():
    """Once some key is the user's own, the store numbers the two directions' keys apart: a -> b and
    b -> a under "k" are one edge, a -> b under 3 and b -> a under 4 two, a doubled self-loop two."""
    g = MultiDiGraph()
    g.add_edge("a", "b", key="k")
    g.add_edge("b", "a", key="k")
    g.add_edge("b", "c", key=3)
    g.add_edge("c", "b", key=4)
    g.add_edge("c", "c")
    g.add_edge("c", "c")
    for n, c in zip("abc", "rgr"):
        g.nodes[n]["c"] = c
    # a: b; b: a, c twice; c: b twice, the loop twice (each counting two).
    want = {"a": 3.0, "b": (1 + 6 + 6) / 3, "c": (3 + 3 + 6 + 6) / 6}
    for _ in range(3):
        assert _qvx.average_neighbor_degree(g) == want
        assert _qvx.attribute_mixing_dict_rust(g, "c") == {("r", "g"): 3, ("g", "r"): 3, ("r", "r"): 2}
    g.add_edge("b", "c", key=4)  # now c -> b and b -> c share 4: still two edges b - c
    for _ in range(3):
        assert _qvx.average_neighbor_degree(g) == want
    g.remove_edge("b", "c", key=3)  # b - c once
    for _ in range(3):
        assert _qvx.average_neighbor_degree(g) == {"a": 2.0, "b": (1 + 5) / 2, "c": (2 + 5 + 5) / 5}
