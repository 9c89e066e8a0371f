"""The random spanning tree: the draw against the sampler's rule on the interpreter's own `random`
streams, the calls it makes on the random object, its failures and refusals, and the graph it
returns."""

import math
import random

import pytest
from rodozezu.exception import RodozezUAlgorithmError, RodozezUNotImplemented
from spanning_references import random_tree

from quorvex import _qvx

rst = _qvx.random_spanning_tree


def graph(edges, nodes=()):
    """edges: (u, v) or (u, v, weight)"""
    g = _qvx.Graph()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 2:
            g.add_edge(*e)
        else:
            g.add_edge(e[0], e[1], weight=e[2])
    return g


def random_graph(rng):
    names = rng.sample([0, 1, 2, 3, 10, 12, "a", "b", "cc", "é"], rng.randint(2, 7))
    g = _qvx.Graph()
    g.add_nodes_from(names)
    for i in range(1, len(names)):  # connected
        g.add_edge(names[rng.randrange(i)], names[i])
    for _ in range(rng.randint(0, 8)):
        g.add_edge(rng.choice(names), rng.choice(names))
    for _, _, d in g.edges(data=True):
        d["weight"] = rng.choice([1, 2, 0.5, 3.75, 0.1])
    return g


@pytest.mark.parametrize("seed", range(30))
@pytest.mark.parametrize("weight,multiplicative", [(None, True), ("weight", True), ("weight", False)])
def test_draw_follows_the_interpreters_stream(seed, weight, multiplicative):
    # The tree, its edges in the result's order, as the contraction rule draws it from
    # random.Random(seed): one shuffle, one uniform(0.0, 1.0) per edge.
    g = random_graph(random.Random(seed))
    want = random_tree(g, weight, multiplicative, seed)
    t = rst(g, weight, multiplicative, seed)
    assert list(t.edges()) == want
    assert list(t.nodes) == list(g.nodes)


@pytest.mark.parametrize("seed", [0, 1, 2**64 - 1])
def test_same_seed_same_tree(seed):
    g = graph([(i, j) for i in range(6) for j in range(i + 1, 6)])
    trees = {tuple(rst(g, seed=seed).edges()) for _ in range(3)}
    assert len(trees) == 1 and len(next(iter(trees))) == 5


def test_path_keeps_both_edges():
    g = graph([("a", "b"), ("b", "c")])
    for seed in (None, 1, 2, 3):
        assert sorted(rst(g, seed=seed).edges()) == [("a", "b"), ("b", "c")]


@pytest.fixture
def recorded(monkeypatch):
    """The module's shared generator, its shuffle and uniform calls recorded."""
    calls = []
    shuffle, uniform = random.shuffle, random.uniform

    def rec_shuffle(x):
        calls.append(("shuffle", list(x)))
        return shuffle(x)

    def rec_uniform(a, b):
        calls.append(("uniform", a, b))
        return uniform(a, b)

    monkeypatch.setattr(random, "shuffle", rec_shuffle)
    monkeypatch.setattr(random, "uniform", rec_uniform)
    state = random.getstate()
    yield calls
    random.setstate(state)


def test_calls_on_the_shared_generator(recorded):
    g = graph([("a", "b"), ("b", "c"), ("a", "c"), ("c", "c")])
    random.seed(5)
    t = rst(g)
    assert recorded[0] == ("shuffle", [("str:1:a", "str:1:b"), ("str:1:a", "str:1:c"), ("str:1:b", "str:1:c"),
                                       ("str:1:c", "str:1:c")])
    assert recorded[1:] == [("uniform", 0.0, 1.0)] * 4
    assert all(type(c[1]) is float for c in recorded[1:])
    after = random.random()
    random.seed(5)
    edges = [("str:1:a", "str:1:b"), ("str:1:a", "str:1:c"), ("str:1:b", "str:1:c"), ("str:1:c", "str:1:c")]
    random.shuffle(edges)
    for _ in range(4):
        random.uniform(0.0, 1.0)
    assert random.random() == after  # advanced by exactly those calls
    assert len(t.edges()) == 2


@pytest.mark.parametrize(
    "edges,nodes,draws",
    [([], (), 0), ([("x", "x")], (), 1), ([("a", "b")], (), 1)],
)
def test_small_graphs(recorded, edges, nodes, draws):
    g = graph(edges, nodes)
    t = rst(g)
    assert list(t.nodes) == list(g.nodes) and len(t.edges()) == max(len(g) - 1, 0)
    assert [c[0] for c in recorded] == ["shuffle"] + ["uniform"] * draws


@pytest.mark.parametrize(
    "edges,nodes,kwargs,exc,text",
    [
        ([], ["a", "b"], {}, RodozezUAlgorithmError, "failed to assemble a spanning tree"),
        ([("a", "b"), ("c", "d")], (), {}, ZeroDivisionError, "division by zero"),
        ([("a", "b", 1), ("c", "d", 1)], (), {"weight": "weight", "multiplicative": False}, ZeroDivisionError,
         "division by zero"),
        ([("a", "b", 2), ("c", "c", 1)], (), {"weight": "weight", "multiplicative": False}, RodozezUAlgorithmError,
         "failed to assemble a spanning tree"),
        ([("a", "b", 0), ("b", "c", 1)], (), {"weight": "weight"}, ZeroDivisionError, "division by zero"),
    ],
)
def test_failures(edges, nodes, kwargs, exc, text):
    g = graph(edges, nodes)
    with pytest.raises(exc) as info:
        rst(g, seed=1, **kwargs)
    assert str(info.value) == text


@pytest.mark.parametrize("multiplicative", [True, False])
def test_totals_past_the_float_range_raise(multiplicative):
    # inf / inf made every draw pass, keeping every edge that joins two parts: a biased tree.
    g = graph([(i, j, 1e307) for i in range(4) for j in range(i + 1, 4)])
    with pytest.raises(OverflowError):
        rst(g, "weight", multiplicative, seed=3)


@pytest.mark.parametrize(
    "g,exc,text",
    [
        (_qvx.DiGraph([(1, 2)]), RodozezUNotImplemented, "not implemented for directed type"),
        (_qvx.MultiDiGraph([(1, 2)]), RodozezUNotImplemented, "not implemented for directed type"),
        (_qvx.MultiGraph([(1, 2)]), RodozezUNotImplemented, "not implemented for multigraph type"),
    ],
)
def test_kinds_refused(g, exc, text):
    with pytest.raises(exc, match=f"^{text}$"):
        rst(g)


@pytest.mark.parametrize(
    "bad,shown",
    [("abc", "'abc'"), (math.inf, "inf"), (math.nan, "nan"), ({"m": 1}, "{'m': 1}")],
)
def test_unusable_weight_raises_before_any_draw(recorded, bad, shown):
    # It used to weigh 1.0.
    g = graph([("a", "b", 1), ("b", "c", bad), ("c", "c", "unread")])
    with pytest.raises(ValueError) as info:
        rst(g, "weight")
    assert str(info.value) == f"edge ('b', 'c') has an unusable weight: {shown}"
    assert recorded == []


def test_missing_weight_raises_key_error_before_any_draw(recorded):
    g = graph([("a", "b", 1), ("b", "c")])
    with pytest.raises(KeyError) as info:
        rst(g, "weight")
    assert info.value.args == ("weight",)
    assert recorded == []
    g["b"]["c"]["weight"] = 2  # through the live dict: synced first
    assert len(rst(g, "weight", seed=1).edges()) == 2


@pytest.mark.parametrize("seed", [-1, 2**64, random.Random(1), 1.5, "1"])
def test_seed_refused(seed):
    with pytest.raises((TypeError, OverflowError)):
        rst(graph([("a", "b")]), seed=seed)


def test_result_carries_the_sources_attributes():
    g = graph([("a", "b", 1), ("b", "c", 2)], nodes=["z"])
    g.add_edge("z", "a", weight=3, tag="t")
    g.graph["name"] = "G"
    g.nodes["a"]["color"] = "red"
    t = rst(g, seed=4)
    assert type(t) is _qvx.Graph and list(t.nodes) == ["z", "a", "b", "c"]
    assert t.graph == {"name": "G"} and t.nodes["a"] == {"color": "red"}
    assert t["z"]["a"] == {"weight": 3, "tag": "t"} and t["b"]["c"] == {"weight": 2}
    t["z"]["a"]["weight"] = 9
    assert g["z"]["a"]["weight"] == 3


class Reversing:
    """A random object whose shuffle reverses each pair or swaps in a pair that is no edge."""

    def __init__(self, fake=None):
        self.fake = fake

    def shuffle(self, x):
        x[:] = [(v, u) for u, v in x] if self.fake is None else [self.fake] + x[1:]

    def uniform(self, a, b):
        return 0.0


def test_hostile_shuffles(monkeypatch):
    g = graph([("a", "b"), ("b", "c"), ("a", "c")])
    monkeypatch.setattr(random, "shuffle", Reversing().shuffle)
    monkeypatch.setattr(random, "uniform", Reversing().uniform)
    assert sorted(rst(g).edges()) == [("a", "b"), ("a", "c")]
    monkeypatch.setattr(random, "shuffle", Reversing(("str:1:a", "str:1:z")).shuffle)
    with pytest.raises(ValueError, match="no edge of the graph"):
        rst(g)
    monkeypatch.setattr(random, "shuffle", Reversing((1, 2)).shuffle)
    with pytest.raises(TypeError, match="2-tuples of str"):
        rst(g)
