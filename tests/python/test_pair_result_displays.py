"""Line graphs and products name their nodes by pairs of the operands' node objects. Where every
member is a plain int the pair names are the tuples' own keys, and the results leave the tuples to
the display map's first use; everything else must be what the eager build (the tuples made at once,
the eager_pair_displays hook) gives: nodes and their types, edges and their data, rows, node dicts,
revision, decision log and mode. Members that are not plain ints (1.0, True, a 2**70, an int
subclass) keep the eager build and their own objects."""

import enum
import io
import json
import random

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph


class Colour(enum.IntEnum):
    RED = 3


def picture(G, hooks):
    state = G.__getstate__()
    policy = json.loads(state.pop("runtime_policy"))
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    b = io.BytesIO()
    if not G.is_multigraph():
        _qvx.write_edgelist(G, b)
    return {
        "class": type(G),
        "state": state,
        "nodes": [(n, [type(x) for x in n]) for n in G],
        "policy": policy,
        "revision": hooks.store_revision(G),
        "written": b.getvalue(),
        "edges": list(G.edges(keys=True, data=True)) if G.is_multigraph() else list(G.edges(data=True)),
        "node_dicts": [dict(G.nodes[n]) for n in G],
        "rows": [(n, list(G[n])) for n in G],
        "graph": dict(G.graph),
        "mode": G.mode,
        "found": all(n in G and G.nodes[n] == {} for n in G),
    }


def built(fn, hooks, eager):
    hooks.eager_pair_displays(eager)
    try:
        return fn()
    except Exception as e:  # the refusals must agree too
        return (type(e), str(e))
    finally:
        hooks.eager_pair_displays(False)


def factor(cls, rng, nodes, weighted=False):
    g = cls()
    for n in rng.sample(nodes, len(nodes)):  # not in value order; add_nodes_from reads 2-tuples as data
        g.add_node(n)
    for _ in range(rng.randint(0, 2 * len(nodes))):
        u, v = rng.choice(nodes), rng.choice(nodes)
        if weighted:
            g.add_edge(u, v, weight=rng.randint(0, 5))
        else:
            g.add_edge(u, v)
    if g.is_multigraph() and g.number_of_edges():
        u, v = next(iter(g.edges()))
        g.add_edge(u, v, weight=7)  # a parallel edge of another weight
    return g


# (entry, arguments from (g, h)); the line graphs take one graph.
ENTRIES = [
    ("line_graph", lambda g, h: (g,)),
    ("line_graph_fast", lambda g, h: (g,)),
    ("tensor_product", lambda g, h: (g, h)),
    ("cartesian_product", lambda g, h: (g, h)),
    ("cartesian_product_fast", lambda g, h: (g, h)),
    ("tensor_product_fast", lambda g, h: (g, h)),
    ("strong_product_fast", lambda g, h: (g, h)),
    ("lexicographic_product_fast", lambda g, h: (g, h)),
    ("modular_product_fast", lambda g, h: (g, h)),
    ("rooted_product_fast", lambda g, h: (g, h, next(iter(h), 0))),
    ("cartesian_product_edge_attrs_fast", lambda g, h: (g, h)),
    ("lexicographic_product_edge_attrs_fast", lambda g, h: (g, h)),
    ("tensor_product_edge_attrs_fast", lambda g, h: (g, h)),
    ("strong_product_edge_attrs_fast", lambda g, h: (g, h)),
]

INT_POOLS = [list(range(6)), [0, -4, 17, 2**40, 9, 2**63 - 1], [5, 3, 1]]
MIXED = [1.0, True, 2**70, Colour.RED, "a", (0, 1)]


@pytest.mark.parametrize("entry, args", ENTRIES, ids=[e for e, _ in ENTRIES])
@pytest.mark.parametrize("cls", [Graph, DiGraph, MultiGraph, MultiDiGraph], ids=lambda c: c.__name__)
def test_deferred_tuples_give_the_eager_graph(hooks, entry, args, cls):
    fn = getattr(_qvx, entry)
    rng = random.Random(f"{entry} {cls.__name__}")
    for i in range(24):
        pool = INT_POOLS[i % len(INT_POOLS)]
        weighted = i % 2 == 1
        g = factor(cls, rng, rng.sample(pool, rng.randint(1, len(pool))), weighted)
        h = factor(cls, rng, rng.sample(pool, rng.randint(1, len(pool))), weighted)
        lazy = built(lambda: fn(*args(g, h)), hooks, eager=False)
        eager = built(lambda: fn(*args(g, h)), hooks, eager=True)
        if lazy is None or isinstance(lazy, tuple):
            assert lazy == eager
            continue
        if type(lazy) in (Graph, DiGraph):
            assert hooks.display_fill_deferred(lazy)
            assert not hooks.display_fill_deferred(eager)
        assert picture(lazy, hooks) == picture(eager, hooks)
        assert all(type(x) is int for n in lazy for x in n)


@pytest.mark.parametrize("entry, args", ENTRIES, ids=[e for e, _ in ENTRIES])
def test_members_that_are_not_plain_ints_are_shown_at_once(hooks, entry, args):
    fn = getattr(_qvx, entry)
    rng = random.Random(entry)
    for odd in MIXED:
        g = factor(Graph, rng, [0, 1, 2] if odd in (1.0, True) else [0, 1, 2, odd])
        if odd in (1.0, True):
            g.remove_node(1)
            g.add_edge(odd, 0)
            g.add_edge(odd, 2)
        h = factor(Graph, rng, [4, 5])
        r = fn(*args(g, h))
        if r is None:
            continue
        assert not hooks.display_fill_deferred(r)
        members = {x for n in r for x in n}
        for x in members:
            if x == odd:
                assert type(x) is type(odd) and (x is odd or type(odd) is int)
        eager = built(lambda: fn(*args(g, h)), hooks, eager=True)
        assert picture(r, hooks) == picture(eager, hooks)


def test_a_deferred_result_is_usable_before_its_displays_exist(hooks):
    g, h = Graph(), Graph()
    g.add_edges_from([(0, 1), (1, 2)])
    h.add_edges_from([(10, 11)])
    for build in (lambda: _qvx.cartesian_product_fast(g, h), lambda: _qvx.line_graph_fast(g)):
        r = build()
        assert hooks.display_fill_deferred(r)
        first = (0, 10) if len(r) == 6 else (0, 1)
        assert r.has_node(first)
        r.add_edge(first, "new")
        r.remove_node(first)
        assert first not in r and "new" in r
        assert all(n in r for n in r)
        assert hooks.settle_display(r) == len(r)
