"""Greedy colourings: strategy orders and tie rules on small graphs, the class table (projections,
the directed colouring's refusal), argument errors, and proper colourings on random graphs."""

import random

import pytest
from rodozezu.exception import RodozezUNotImplemented

from quorvex import _qvx

STRATEGIES = ["largest_first", "smallest_last", "random_sequential", "DSATUR", "saturation_largest_first",
              "connected_sequential", "dsatur", ""]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


@pytest.mark.parametrize(
    "name, nodes, edges, strategy, expected",
    [
        ("Graph", (), [], "largest_first", []),
        ("Graph", (), [], "DSATUR", []),
        ("Graph", ("v",), [], "smallest_last", [("v", 0)]),
        ("Graph", (), [("a", "b"), ("b", "c")], "largest_first", [("b", 0), ("a", 1), ("c", 1)]),
        # Key byte order: "10" < "2" < "9".
        ("Graph", (10, 9, 2), [], "connected_sequential", [(10, 0), (2, 0), (9, 0)]),
        ("Graph", (10, 9, 2), [], "random_sequential", [(10, 0), (9, 0), (2, 0)]),
        ("Graph", (10, 9, 2), [], "DSATUR", [(10, 0), (2, 0), (9, 0)]),
        ("Graph", (10, 9, 2), [], "dsatur", [(10, 0), (2, 0), (9, 0)]),
        # A self-loop counts twice in the degree and never constrains the node itself.
        ("Graph", ("b", "c", "a"), [("b", "c"), ("a", "a")], "largest_first", [("a", 0), ("b", 0), ("c", 1)]),
        # Fewest remaining neighbours removed first (smallest key on ties), coloured in reverse.
        ("Graph", (), [("a", "b"), ("b", "c")], "smallest_last", [("c", 0), ("b", 1), ("a", 0)]),
        # Degree, then key, break saturation ties (c before d); d then sees two colours and goes before a.
        ("Graph", (), [("b", "a"), ("b", "c"), ("c", "d"), ("b", "d")], "DSATUR",
         [("b", 0), ("c", 1), ("d", 2), ("a", 1)]),
        ("DiGraph", (), [("a", "b")], "largest_first", [("a", 0), ("b", 1)]),
        ("MultiGraph", (), [("a", "b"), ("a", "b"), ("b", "c")], "largest_first", [("b", 0), ("a", 1), ("c", 1)]),
        ("MultiDiGraph", (), [("a", "b"), ("b", "a")], "random_sequential", [("a", 0), ("b", 1)]),
    ],
)
def test_greedy_color_orders(name, nodes, edges, strategy, expected):
    got = _qvx.greedy_color(build(name, edges, nodes), strategy)
    assert list(got.items()) == expected


def test_saturation_strategies_agree_and_default_is_largest_first():
    g = build("Graph", [(i, (i * 7 + 3) % 23) for i in range(23)] + [(i, i + 1) for i in range(22)])
    assert list(_qvx.greedy_color(g, "DSATUR").items()) == list(_qvx.greedy_color(g, "saturation_largest_first").items())
    assert list(_qvx.greedy_color(g).items()) == list(_qvx.greedy_color(g, strategy="largest_first").items())


@pytest.mark.parametrize(
    "name, edges, expected",
    [
        ("DiGraph", [("a", "b")], [("a", 0), ("b", 0)]),
        ("DiGraph", [("a", "b"), ("b", "a"), ("c", "a")], [("a", 0), ("b", 1), ("c", 1)]),
        ("MultiDiGraph", [("a", "b"), ("a", "b")], [("a", 0), ("b", 0)]),
        ("DiGraph", [], []),
    ],
)
def test_greedy_color_directed(name, edges, expected):
    assert list(_qvx.greedy_color_directed_rust(build(name, edges)).items()) == expected


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
def test_greedy_color_directed_refuses_undirected(name):
    with pytest.raises(RodozezUNotImplemented, match="^directed graph expected$"):
        _qvx.greedy_color_directed_rust(build(name, [("a", "b")]))


@pytest.mark.parametrize(
    "call, match",
    [
        (lambda g: _qvx.greedy_color(g, 3), "argument 'strategy'"),
        (lambda g: _qvx.greedy_color(g, strategy=None), "argument 'strategy'"),
        (lambda g: _qvx.greedy_color(object()), "expected Graph"),
        (lambda g: _qvx.greedy_color(g, "largest_first", 1), "greedy_color"),
    ],
)
def test_greedy_color_argument_errors(call, match):
    with pytest.raises(TypeError, match=match):
        call(build("Graph", [("a", "b")]))


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_every_strategy_colours_properly(name):
    rng = random.Random(name)
    edges = [(rng.randrange(40), rng.randrange(40)) for _ in range(120)]
    g = build(name, edges, range(40))
    for v in (3, 17):
        g.remove_node(v)
    for strategy in STRATEGIES:
        colors = _qvx.greedy_color(g, strategy)
        assert sorted(colors) == sorted(g.nodes())
        assert all(colors[u] != colors[v] for u, v in edges if u != v and u in colors and v in colors)
        # Each node takes the smallest colour its earlier neighbours leave free.
        seen = {}
        adj = {v: set() for v in g.nodes()}
        for u, v in g.edges():
            adj[u].add(v)
            adj[v].add(u)
        for v, c in colors.items():
            taken = {seen[u] for u in adj[v] if u in seen}
            assert c == min(set(range(len(taken) + 1)) - taken)
            seen[v] = c
