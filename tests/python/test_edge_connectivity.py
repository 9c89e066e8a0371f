"""Edge connectivity and k-edge-connectivity: the listed small graphs, the capacity refusals, the
weighted bound, multigraph parallel edges counting each, attribute edits reaching the kernels, argument
errors, and agreement with brute-force minimum cuts on random graphs."""

import itertools
import math
import random

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx


def build(name, edges, nodes=(), **attrs):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    for e in edges:
        g.add_edge(*e, **attrs)
    return g


def cycle(n):
    return [(i, (i + 1) % n) for i in range(n)]


@pytest.mark.parametrize(
    "name, edges, nodes, expected",
    [
        ("Graph", [], (), 0.0),
        ("Graph", [], ("a",), 0.0),
        ("Graph", [("a", "b")], (), 1.0),
        ("Graph", list(itertools.combinations(range(4), 2)), (), 3.0),
        ("Graph", cycle(5), (), 2.0),
        ("Graph", [("a", "b"), ("b", "c"), ("c", "d")], (), 1.0),
        ("Graph", [(0, i) for i in range(1, 5)], (), 1.0),
        ("Graph", [("a", "b"), ("c", "d")], (), 0.0),
        ("Graph", cycle(3) + [(i, i) for i in range(3)], (), 2.0),
        ("DiGraph", [("a", "b")], (), 0.0),
        ("DiGraph", [("a", "b"), ("b", "c"), ("c", "a")], (), 1.0),
        ("DiGraph", [(u, v) for u in range(3) for v in range(3) if u != v], (), 2.0),
        ("DiGraph", [("a", "b"), ("b", "c")], (), 0.0),
        ("MultiGraph", cycle(5), (), 2.0),
        ("MultiDiGraph", [("a", "b"), ("b", "c"), ("c", "a")], (), 1.0),
    ],
)
def test_whole_graph_values(name, edges, nodes, expected):
    value = _qvx.edge_connectivity(build(name, edges, nodes))
    assert type(value) is float and value == expected


@pytest.mark.parametrize(
    "name, edges, s, t, expected",
    [
        ("Graph", [("a", "b"), ("b", "c")], "a", "c", 1.0),
        ("Graph", cycle(4), 0, 2, 2.0),
        ("Graph", [("a", "b"), ("c", "d")], "a", "d", 0.0),
        ("MultiGraph", cycle(4), 0, 2, 2.0),
        ("DiGraph", [("a", "b"), ("b", "c")], "a", "c", 1.0),
        ("DiGraph", [("a", "b"), ("b", "c")], "c", "a", 0.0),
        ("MultiDiGraph", cycle(3), 0, 2, 1.0),
    ],
)
def test_pair_values(name, edges, s, t, expected):
    value = _qvx.edge_connectivity(build(name, edges), s, t)
    assert type(value) is float and value == expected


@pytest.mark.parametrize(
    "value, expected",
    [("2.5", 2.5), (True, 1.0), (False, 0.0), (0, 0.0), (3, 3.0), (-0.0, 0.0), (" 2", None), ("x", None),
     (-3, None), (math.inf, None), (math.nan, None), ("nan", None), ("-inf", None), ({"a": 1}, None)],
)
def test_capacity_values_pair_and_whole(value, expected):
    g = build("Graph", [("a", "b")])
    g.add_edge("a", "b", capacity=value)
    if expected is None:
        with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable capacity: "):
            _qvx.edge_connectivity(g, "a", "b")
        with pytest.raises(ValueError, match="unusable capacity"):
            _qvx.edge_connectivity(g)
    else:
        assert _qvx.edge_connectivity(g, "a", "b") == expected
        assert _qvx.edge_connectivity(g) == expected


def test_refusal_message_and_missing_attribute():
    g = build("Graph", [("a", "b"), ("b", "c")])
    assert _qvx.edge_connectivity(g, "a", "c") == 1.0
    g.add_edge("a", "b", capacity=-3)
    with pytest.raises(ValueError, match=r"^edge \('a', 'b'\) has an unusable capacity: -3$"):
        _qvx.edge_connectivity(g)
    d = build("DiGraph", [("a", "b"), ("b", "a")])
    d.add_edge("b", "a", capacity="x")
    with pytest.raises(ValueError, match=r"^edge \('b', 'a'\) has an unusable capacity: 'x'$"):
        _qvx.edge_connectivity(d)
    # Refused also where the graph is disconnected and no flow would run.
    d.add_node("z")
    with pytest.raises(ValueError, match="unusable capacity"):
        _qvx.edge_connectivity(d)


@pytest.mark.parametrize(
    "name, capacity, expected",
    [("Graph", 5, 10.0), ("Graph", 0.5, 1.0), ("MultiGraph", 5, 10.0), ("DiGraph", 5, 5.0), ("DiGraph", 0.5, 0.5)],
)
def test_weighted_whole_graph_is_a_cut_weight(name, capacity, expected):
    assert _qvx.edge_connectivity(build(name, cycle(4), capacity=capacity)) == expected


def test_zero_capacity_on_a_path():
    g = build("Graph", [("a", "b"), ("b", "c")])
    g.add_edge("b", "c", capacity=0)
    assert _qvx.edge_connectivity(g) == 0.0


def test_unit_edges_with_one_heavier_edge_use_every_pair():
    # Star centre 0 with a heavy edge to 1: the lightest cut cuts the unit edge to 2.
    g = build("Graph", [(0, 1), (0, 2), (1, 2), (2, 3), (3, 0)])
    g.add_edge(0, 1, capacity=4)
    g.add_edge(1, 2, capacity=4)
    assert _qvx.edge_connectivity(g) == 2.0


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_parallel_edges_each_count(name):
    m = build(name, [("a", "b"), ("a", "b")])
    if name == "MultiGraph":
        assert _qvx.edge_connectivity(m) == 2.0
        assert _qvx.is_k_edge_connected(m, 2) is True
        assert _qvx.is_k_edge_connected(m, 3) is False
    else:
        m.add_edge("b", "a")
        assert _qvx.edge_connectivity(m) == 1.0
    assert _qvx.edge_connectivity(m, "a", "b") == 2.0


def test_parallel_capacities_sum_and_refuse():
    m = build("MultiGraph", [])
    m.add_edge("a", "b", capacity=1.5)
    m.add_edge("a", "b")
    m.add_edge("b", "c", capacity=4)
    assert _qvx.edge_connectivity(m, "a", "c") == 2.5
    assert _qvx.edge_connectivity(m) == 2.5
    m.add_edge("a", "b", capacity=-1)
    with pytest.raises(ValueError, match="unusable capacity: -1$"):
        _qvx.edge_connectivity(m, "a", "c")


def test_attribute_edits_reach_the_kernels():
    g = build("Graph", cycle(4))
    g[0][1]["capacity"] = 0
    assert _qvx.edge_connectivity(g, 0, 1) == 1.0
    g[1][2]["weight"] = 0.5
    g[0][1]["weight"] = 0.5
    assert _qvx.is_k_edge_connected(g, 1) is True
    g[2][3]["weight"] = 0.25
    g[3][0]["weight"] = 0.25
    assert _qvx.is_k_edge_connected(g, 1) is False


@pytest.mark.parametrize(
    "name, edges, nodes, k, expected",
    [
        ("Graph", [], (), 0, True),
        ("Graph", [], ("a",), 1, False),
        ("Graph", cycle(5), (), 2, True),
        ("Graph", cycle(5), (), 3, False),
        ("Graph", [("a", "b"), ("c", "d")], (), 1, False),
        ("MultiGraph", cycle(4), (), 2, True),
    ],
)
def test_is_k_edge_connected(name, edges, nodes, k, expected):
    assert _qvx.is_k_edge_connected(build(name, edges, nodes), k) is expected


def test_is_k_edge_connected_reads_weight():
    g = build("Graph", [("a", "b"), ("b", "c")], weight=0.5)
    assert _qvx.is_k_edge_connected(g, 1) is False
    assert _qvx.edge_connectivity(g) == 1.0
    g.add_edge("a", "b", weight=-1)
    with pytest.raises(ValueError, match="unusable capacity: -1$"):
        _qvx.is_k_edge_connected(g, 1)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda g: _qvx.edge_connectivity(g, "a"), RodozezUError, "^Both s and t must be specified, or neither\\.$"),
        (lambda g: _qvx.edge_connectivity(g, t="a"), RodozezUError, "^Both s and t must be specified, or neither\\.$"),
        (lambda g: _qvx.edge_connectivity(g, cutoff=3), RodozezUNotImplemented,
         "^quorvex currently does not support the cutoff parameter for edge_connectivity$"),
        (lambda g: _qvx.edge_connectivity(g, "a", "b", cutoff=3), RodozezUNotImplemented, "cutoff parameter"),
        (lambda g: _qvx.edge_connectivity(g, cutoff="x"), TypeError, "^argument 'cutoff': "),
        (lambda g: _qvx.edge_connectivity(g, "a", "a"), RodozezUError, "^source and sink are the same node$"),
        (lambda g: _qvx.edge_connectivity(g, "q", "r"), RodozezUError, "^node str:1:q not in graph$"),
        (lambda g: _qvx.edge_connectivity(g, "a", "r"), RodozezUError, "^node str:1:r not in graph$"),
        (lambda g: _qvx.edge_connectivity(None), TypeError, "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"),
        (lambda g: _qvx.is_k_edge_connected(g, -1), OverflowError, None),
        (lambda g: _qvx.is_k_edge_connected(g, 1.5), TypeError, "^argument 'k': "),
        (lambda g: _qvx.is_k_edge_connected(_qvx.DiGraph(), 0), RodozezUNotImplemented,
         "^is_k_edge_connected is not implemented for directed graphs\\.$"),
        (lambda g: _qvx.is_k_edge_connected(_qvx.MultiDiGraph(), 1), RodozezUNotImplemented, "directed graphs"),
    ],
)
def test_errors(call, error, message):
    with pytest.raises(error, match=message):
        call(build("Graph", [("a", "b")]))


# ---- agreement with brute force ----


def brute_cut(nodes, caps, directed, s=None, t=None):
    """The least weight of arcs leaving a proper node subset (holding s and not t when given)."""
    best = math.inf
    for r in range(1, len(nodes)):
        for side in itertools.combinations(nodes, r):
            side = set(side)
            if s is not None and (s not in side or t in side):
                continue
            w = 0.0
            for (u, v), c in caps.items():
                if u in side and v not in side:
                    w += c
                elif not directed and v in side and u not in side:
                    w += c
            best = min(best, w)
    return best


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph"])
@pytest.mark.parametrize("weighted", [False, True])
def test_agrees_with_brute_force_cuts(name, weighted):
    rng = random.Random(81 + weighted)
    directed = name == "DiGraph"
    for _ in range(25):
        n = rng.randint(2, 6)
        g = getattr(_qvx, name)()
        # A removed first node leaves a hole in the node table.
        g.add_node("gone")
        g.add_nodes_from(range(n))
        g.remove_node("gone")
        caps = {}
        for u, v in itertools.permutations(range(n), 2):
            if (not directed and u > v) or rng.random() > 0.55:
                continue
            for _ in range(rng.randint(1, 2) if name == "MultiGraph" else 1):
                c = rng.choice([1, 2, 3, 0.5]) if weighted else None
                g.add_edge(u, v, **({} if c is None else {"capacity": c}))
                caps[(u, v)] = caps.get((u, v), 0.0) + (1.0 if c is None else c)
        whole = _qvx.edge_connectivity(g)
        assert whole == pytest.approx(brute_cut(list(range(n)), caps, directed))
        s, t = rng.sample(range(n), 2)
        assert _qvx.edge_connectivity(g, s, t) == pytest.approx(brute_cut(list(range(n)), caps, directed, s, t))
