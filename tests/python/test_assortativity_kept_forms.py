"""The assortativity and mixing entries read a DiGraph, MultiGraph or MultiDiGraph through its
undirected simple form, which is kept across calls for the store's revision. Every answer must be
the one a form built afresh for the same graph gives (the keep_undirected_forms hook turns keeping
off: the former path): each entry is held against it after repeated calls (so that a kept form
serves them) and after every kind of edit. The edits: edges and nodes added and removed, parallel
edges of other weights, reciprocal arcs under other keys and under the same key, keyed arcs removed,
node values written through the live dicts (not yet in the store), through add_node and through a
sync, a clear and a rebuild of the same shape with other values. Graphs of one shape and revision
count must never share a form."""

import math
import pickle
import random

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
EVERY_CLASS = [Graph, DiGraph, MultiGraph, MultiDiGraph]

ENTRIES = [
    ("degree_assortativity_coefficient", ()),
    ("degree_mixing_dict_rust", ()),
    ("attribute_assortativity_rust", ("c",)),
    ("attribute_assortativity_coefficient_rust", ("c",)),
    ("attribute_mixing_dict_rust", ("c",)),
    ("numeric_assortativity_coefficient_rust", ("x",)),
    ("average_neighbor_degree", ()),
    ("average_degree_connectivity", ()),
    ("node_degree_xy_rust", ()),
]


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return a == b and type(a) is type(b)


def answers(g):
    out = []
    for name, extra in ENTRIES:
        try:
            out.append(getattr(_qvx, name)(g, *extra))
        except Exception as e:  # the refusals must agree too
            out.append((type(e), str(e)))
    return out


HOOKS = None


def fresh_answers(g):
    HOOKS.keep_undirected_forms(False)
    try:
        return answers(g)
    finally:
        HOOKS.keep_undirected_forms(True)


def check(g, what):
    want = fresh_answers(g)
    for _ in range(3):  # the second call keeps the form, the third reads it
        got = answers(g)
        for (name, _), a, b in zip(ENTRIES, got, want):
            assert same(a, b), (what, name, a, b)


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    yield
    hooks.keep_undirected_forms(True)


def build(cls, rng, n=12, m=30):
    g = cls()
    g.add_nodes_from(rng.sample(range(n), n))
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        g.add_edge(u, v, weight=rng.randint(1, 4))
    for v in g:
        g.nodes[v]["c"] = rng.choice("rgb")
        g.nodes[v]["x"] = rng.randint(0, 3)
    return g


def an_edge(g, rng):
    return rng.choice(list(g.edges()))


# Each edit changes what some entry reads, or (the last ones) nothing the entries read.
def add_edge(g, rng):
    g.add_edge(rng.randrange(12), rng.randrange(12))


def remove_edge(g, rng):
    g.remove_edge(*an_edge(g, rng)[:2])


def add_node(g, rng):
    g.add_node(100 + rng.randrange(5), c="r", x=9)


def remove_node(g, rng):
    g.remove_node(rng.choice(list(g)))


def parallel_edge(g, rng):
    u, v = an_edge(g, rng)[:2]
    g.add_edge(u, v, weight=rng.randint(5, 9))


def reciprocal_other_key(g, rng):
    u, v = an_edge(g, rng)[:2]
    if g.is_multigraph():
        g.add_edge(v, u, key=1000 + rng.randrange(100))
    else:
        g.add_edge(v, u)


def reciprocal_same_key(g, rng):
    # A MultiDiGraph's store picks the reverse arc's own internal key: the two keys match only as
    # the user gave them.
    if g.is_multigraph():
        u, v, k = rng.choice(list(g.edges(keys=True)))
        g.add_edge(v, u, key=k)
        g.add_edge(u, v, key="s")
        g.add_edge(v, u, key="s")
    else:
        u, v = an_edge(g, rng)
        g.add_edge(v, u)


def keyed_arc_removed(g, rng):
    if g.is_multigraph():
        g.remove_edge(*rng.choice(list(g.edges(keys=True))))
    else:
        g.remove_edge(*an_edge(g, rng))


def live_dict_value(g, rng):
    d = g.nodes[rng.choice(list(g))]
    d["c"] = "z"
    d["x"] = 7  # pending in the live dict


def add_node_value(g, rng):
    g.add_node(rng.choice(list(g)), c="q", x=5)


def synced_value(g, rng):
    g.nodes[rng.choice(list(g))].update(c="s", x=-2)
    g.copy()  # a derived graph syncs its source first


def cleared_and_rebuilt(g, rng):
    edges = list(g.edges())
    nodes = list(g)
    g.clear()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    for v in g:  # the same shape, other values, possibly the same revision count
        g.nodes[v]["c"] = rng.choice("xy")
        g.nodes[v]["x"] = rng.randint(10, 12)


def edge_value(g, rng):
    u, v = an_edge(g, rng)[:2]
    g.add_edge(u, v, weight=77) if not g.is_multigraph() else g.add_edge(u, v, key=0, weight=77)


EDITS = [add_edge, remove_edge, add_node, remove_node, parallel_edge, reciprocal_other_key, reciprocal_same_key,
         keyed_arc_removed, live_dict_value,
         add_node_value, synced_value, cleared_and_rebuilt, edge_value]


@pytest.mark.parametrize("cls", EVERY_CLASS, ids=lambda c: c.__name__)
def test_kept_forms_answer_as_fresh_ones(cls):
    rng = random.Random(cls.__name__)
    for _ in range(40):
        g = build(cls, rng, n=rng.randint(2, 14), m=rng.randint(0, 40))
        check(g, "built")


@pytest.mark.parametrize("edit", EDITS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("cls", EVERY_CLASS, ids=lambda c: c.__name__)
def test_no_kept_form_outlives_an_edit(cls, edit):
    rng = random.Random(f"{cls.__name__} {edit.__name__}")
    for _ in range(6):
        g = build(cls, rng)
        check(g, "before")
        for _ in range(3):
            edit(g, rng)
            check(g, edit.__name__)


@pytest.mark.parametrize("cls", [DiGraph, MultiGraph, MultiDiGraph], ids=lambda c: c.__name__)
def test_graphs_of_one_shape_do_not_share_a_form(cls):
    # Same construction, same revision count, other edges: each graph answers for itself, also when
    # one is dropped and another takes its place.
    rng = random.Random(cls.__name__)
    for _ in range(10):
        seeds = [rng.random() for _ in range(3)]
        a, b = build(cls, random.Random(seeds[0])), build(cls, random.Random(seeds[1]))
        check(a, "a")
        check(b, "b")
        del a
        c = build(cls, random.Random(seeds[2]))
        check(c, "c")
        check(b, "b again")
        # A new store of the same graph (its pickle) answers alike, kept or not.
        p = pickle.loads(pickle.dumps(b))
        assert all(same(x, y) for x, y in zip(answers(p), answers(b)))
