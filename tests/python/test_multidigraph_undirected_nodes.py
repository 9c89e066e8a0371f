"""MultiDiGraph.to_undirected carries the nodes over in node order, each with what it shows: its live
dict where it has one (keys deleted from it stay gone), else its stored attributes, across slots
freed by removals and reused by later adds."""

import random

import pytest

from quorvex import _qvx


def records(g):
    return [(r["operation"], [(e["signal"], e["observed_value"]) for e in r["evidence"]]) for r in g.decision_records()]


def per_item(g):
    """The same graph built one node and one arc at a time, reverse arcs merged into their pairs."""
    h = _qvx.MultiGraph()
    for n, d in g.nodes(data=True):
        h.add_node(n, **d)
    for u, v, k, d in g.edges(keys=True, data=True):
        if h.has_edge(u, v, k):
            h[u][v][k].update(d)
        else:
            h.add_edge(u, v, key=k, **d)
    return h


def random_multidigraph(rnd):
    g = _qvx.MultiDiGraph()
    pool = list(range(6)) + ["a", "b", "c", ("t", 1)]
    for _ in range(rnd.randrange(0, 9)):
        n = rnd.choice(pool)
        if rnd.random() < 0.5:
            g.add_node(n, c=rnd.randrange(3))
        else:
            g.add_node(n)
    names = list(g.nodes)
    for _ in range(rnd.randrange(0, 14)) if names else ():
        u, v = rnd.choice(names), rnd.choice(names)
        g.add_edge(u, v, w=rnd.randrange(5))  # parallel arcs of different weights
    for n in list(g.nodes):
        r = rnd.random()
        if r < 0.15:
            g.remove_node(n)  # a freed slot, maybe reused below
        elif r < 0.3:
            g.nodes[n]["live"] = rnd.randrange(3)
        elif r < 0.4 and "c" in g.nodes[n]:
            del g.nodes[n]["c"]
    for _ in range(rnd.randrange(0, 3)):
        g.add_node(rnd.choice(pool), late=1)
    return g


def test_seeded_against_per_item():
    rnd = random.Random(155)
    for _ in range(300):
        g = random_multidigraph(rnd)
        before = records(g)
        h = g.to_undirected()
        ref = per_item(g)
        assert list(h.nodes(data=True)) == list(g.nodes(data=True))
        assert list(h.edges(keys=True, data=True)) == list(ref.edges(keys=True, data=True))
        assert [(n, list(h[n])) for n in h] == [(n, list(ref[n])) for n in ref]
        got = records(h)
        assert got[: len(before)] == before
        if len(g):
            assert got[len(before)] == ("extend_nodes_with_attrs_unrecorded", [("batch_node_count", str(len(g)))])
        # The new node dicts are the result's own.
        for n in h:
            h.nodes[n]["mine"] = 1
            assert "mine" not in g.nodes[n]


@pytest.mark.parametrize("names", [range(40), [f"n{i}" for i in range(40)]], ids=["ints", "texts"])
def test_holes_and_live_dicts(names):
    g = _qvx.MultiDiGraph()
    for i, n in enumerate(names):
        g.add_node(n, c=i)
    names = list(names)
    for n in names[5:15]:
        g.remove_node(n)
    g.add_node(names[7], back=True)  # re-added after the rest: last in node order
    g.nodes[names[20]]["live"] = [1]
    del g.nodes[names[21]]["c"]
    g.add_edge(names[20], names[21], w=1)
    g.add_edge(names[21], names[20], w=2)
    h = g.to_undirected()
    assert list(h.nodes(data=True)) == list(g.nodes(data=True))
    assert h.nodes[names[21]] == {}
    assert h.nodes[names[20]]["live"] == [1]
    assert list(h.edges(keys=True, data=True)) == [(names[20], names[21], 0, {"w": 2})]
    assert h.number_of_nodes() == 31 and h.has_node(names[7]) and not h.has_node(names[8])
