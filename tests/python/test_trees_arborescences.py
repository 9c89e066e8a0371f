"""The arborescence iterator (weight order against brute force, the initial partition, weight
refusals, the graphs it yields, its binding) and the maximum branching plan."""

import gc
import itertools
import math
import random
import threading
import weakref

import pytest
from rodozezu.exception import RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

It = _qvx.arborescence_iterator_rust
Plan = _qvx.rodozezu_maximum_branching_plan


def digraph(edges, nodes=(), cls=None):
    """edges: (u, v) or (u, v, weight)"""
    g = (cls or _qvx.DiGraph)()
    g.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 2:
            g.add_edge(*e)
        else:
            g.add_edge(e[0], e[1], weight=e[2])
    return g


def edge_lists(it):
    return [list(t.edges()) for t in it]


@pytest.fixture
def abc():
    return digraph([("a", "b", 1), ("a", "c", 5), ("b", "c", 2)], nodes="abc")


@pytest.fixture
def lone_arborescence():
    # The one arborescence {r->a, a->c, c->b} against the lighter branching {b->c, c->a}.
    return digraph([("r", "a", 10), ("c", "a", 0), ("b", "c", 0), ("a", "c", 10), ("c", "b", 10)], nodes="racb")


@pytest.mark.parametrize(
    "minimum,expected",
    [(True, [[("a", "b"), ("b", "c")], [("a", "b"), ("a", "c")]]),
     (False, [[("a", "b"), ("a", "c")], [("a", "b"), ("b", "c")]])],
)
def test_weight_order(abc, minimum, expected):
    got = list(It(abc, minimum=minimum))
    assert edge_lists(got) == expected
    assert all(type(t) is _qvx.DiGraph and list(t.nodes) == ["a", "b", "c"] for t in got)
    assert edge_lists(It(abc, minimum=minimum, max_count=1)) == expected[:1]


@pytest.mark.parametrize("minimum", [True, False])
def test_a_lighter_branching_does_not_hide_the_arborescence(lone_arborescence, minimum):
    # It used to raise "No minimum spanning arborescence in G.".
    got = list(It(lone_arborescence, minimum=minimum))
    assert edge_lists(got) == [[("r", "a"), ("a", "c"), ("c", "b")]]
    assert sum(w for _, _, w in got[0].edges(data="weight")) == 30


def arborescences(g):
    """Every spanning arborescence of g as a frozenset of edges, by brute force."""
    nodes = list(g.nodes)
    edges = list(g.edges)
    out = []
    for chosen in itertools.combinations(edges, len(nodes) - 1):
        parents = {}
        if any(parents.setdefault(v, u) != u for u, v in chosen):
            continue
        roots = [x for x in nodes if x not in parents]
        if len(roots) != 1:
            continue
        seen, todo = {roots[0]}, [roots[0]]
        while todo:
            x = todo.pop()
            for u, v in chosen:
                if u == x and v not in seen:
                    seen.add(v)
                    todo.append(v)
        if len(seen) == len(nodes):
            out.append(frozenset(chosen))
    return out


@pytest.mark.parametrize("seed", range(30))
def test_every_arborescence_once_in_weight_order(seed):
    rng = random.Random(seed)
    names = [0, 1, 2, 10, "x", (1, 2)][: rng.randint(2, 5)]
    g = _qvx.DiGraph()
    g.add_nodes_from(names)
    pairs = [(u, v) for u in names for v in names if u != v]
    rng.shuffle(pairs)
    for u, v in pairs[: rng.randint(1, len(pairs))]:
        g.add_edge(u, v, weight=rng.choice([1, 2, 3, 0.5, -1, True]))
    minimum = rng.random() < 0.5
    want = arborescences(g)
    if not want:
        with pytest.raises(RodozezUError):
            It(g, minimum=minimum)
        return
    got = list(It(g, minimum=minimum, max_count=1000))
    sets = [frozenset(t.edges) for t in got]
    assert len(set(sets)) == len(sets) and set(sets) == set(want)
    totals = [sum(g.edges[e]["weight"] for e in s) for s in sets]
    assert totals == sorted(totals, reverse=not minimum)
    # each yielded graph lists its edges in g's edge order
    order = {e: i for i, e in enumerate(g.edges)}
    assert all([order[e] for e in t.edges] == sorted(order[e] for e in t.edges) for t in got)


@pytest.mark.parametrize(
    "weights,expected",
    [
        # True counts 1.0, False 0.0, "2.5" as 2.5, a missing weight 1.0
        ({("r", "a"): True, ("r", "b"): False, ("a", "b"): "2.5"}, [[("r", "a"), ("r", "b")], [("r", "a"), ("a", "b")]]),
        ({("r", "a"): None, ("r", "b"): 1.5, ("a", "b"): 0.25}, [[("r", "a"), ("a", "b")], [("r", "a"), ("r", "b")]]),
    ],
)
def test_weight_readings(weights, expected):
    g = _qvx.DiGraph()
    for (u, v), w in weights.items():
        g.add_edge(u, v) if w is None else g.add_edge(u, v, weight=w)
    assert [sorted(t.edges) for t in It(g)] == [sorted(e) for e in expected]


@pytest.mark.parametrize("bad", ["abc", math.nan, math.inf, -math.inf, "nan", {"m": 1}])
def test_unusable_weights_refused(abc, bad):
    # They used to count 1.0.
    abc["a"]["b"]["weight"] = bad
    with pytest.raises(ValueError) as caught:
        It(abc)
    assert str(caught.value) == f"edge ('a', 'b') has an unusable weight: {bad!r}"


def test_weights_unread_without_enumeration():
    g = digraph([("x", "x", "abc")])
    assert [list(t.nodes) for t in It(g)] == [["x"]]
    assert list(It(digraph([("a", "b", math.nan)]), max_count=0)) == []


@pytest.mark.parametrize(
    "edges,nodes",
    [([], ()), ([], ["x"]), ([("a", "b", 1)], ()), ([("a", "b")], ["c"]), ([("a", "b"), ("b", "a")], ())],
)
def test_max_count_zero_yields_nothing(edges, nodes):
    # Two or more nodes used to raise "No minimum spanning arborescence in G.".
    assert list(It(digraph(edges, nodes), max_count=0)) == []


@pytest.mark.parametrize("minimum,word", [(True, "minimum"), (False, "maximum")])
@pytest.mark.parametrize("edges,nodes", [([], ["a", "b"]), ([("a", "b"), ("c", "b")], ()), ([("a", "b")], ["c"])])
def test_no_arborescence_raises(edges, nodes, minimum, word):
    with pytest.raises(RodozezUError, match=f"^No {word} spanning arborescence in G\\.$"):
        It(digraph(edges, nodes), minimum=minimum)


def test_fewer_than_two_nodes():
    assert edge_lists(It(_qvx.DiGraph())) == [[]]
    g = digraph([("x", "x", 3)])
    g.nodes["x"]["color"] = "red"
    (t,) = It(g, max_count=5, init_partition=([("x", "x")], []))
    assert list(t.nodes(data=True)) == [("x", {"color": "red"})] and list(t.edges) == []
    t.nodes["x"]["color"] = "blue"
    assert g.nodes["x"]["color"] == "red"


# ---- the initial partition ----


@pytest.fixture
def square():
    return digraph([("a", "b", 1), ("a", "c", 2), ("b", "c", 1), ("c", "b", 3), (1, "a", 1)])


@pytest.mark.parametrize(
    "partition,expected",
    [
        (None, None),
        (([], []), None),
        (([("b", "c")], []), [[(1, "a"), ("a", "b"), ("b", "c")]]),
        (([], [("a", "b")]), [[("a", "c"), ("c", "b"), (1, "a")]]),
        # pairs that are no edges (or name no node) are ignored; a pair in both lists is excluded
        (([("c", "a"), ("q", "r")], [("z", "a")]), None),
        (([("a", "b")], [("a", "b")]), [[("a", "c"), ("c", "b"), (1, "a")]]),
        # nodes are matched by key: 1.0 names the node 1
        (([], [(1.0, "a")]), "raise"),
    ],
)
def test_init_partition(square, partition, expected):
    full = [sorted(map(str, t.edges)) for t in It(square)]
    if expected == "raise":
        with pytest.raises(RodozezUError, match="^No minimum spanning arborescence in G\\.$"):
            It(square, init_partition=partition)
        return
    got = [sorted(map(str, t.edges)) for t in It(square, init_partition=partition)]
    if expected is None:
        assert got == full
    else:
        assert got == [sorted(map(str, e)) for e in expected]
        assert all(e in full for e in got)


@pytest.mark.parametrize(
    "partition,message",
    [
        ((1, 2, 3), "^init_partition must be a 2-tuple of \\(included_edges, excluded_edges\\)$"),
        (([],), "^init_partition must be a 2-tuple"),
        ([[], []], "'list' object cannot be converted to 'PyTuple'"),
        (([("a", "b", "c")], []), "^init_partition edges must be 2-tuples$"),
        (([], [["a", "b"]]), "'list' object cannot be converted to 'PyTuple'"),
        ((3, []), "not iterable"),
    ],
)
def test_init_partition_errors(abc, partition, message):
    with pytest.raises(TypeError, match=message):
        It(abc, init_partition=partition)


def test_iteration_error_propagates(abc):
    def items():
        yield ("a", "b")
        raise KeyError("boom")

    with pytest.raises(KeyError, match="boom"):
        It(abc, init_partition=(items(), []))


@pytest.mark.parametrize("cls,text", [("Graph", "undirected type"), ("MultiGraph", "undirected type"),
                                      ("MultiDiGraph", "multigraph type")])
def test_kinds_refused(cls, text):
    g = getattr(_qvx, cls)()
    g.add_edge(1, 2)
    with pytest.raises(RodozezUNotImplemented, match=f"^not implemented for {text}$"):
        It(g)


@pytest.mark.parametrize("kwargs,exc", [({"weight": None}, TypeError), ({"minimum": "yes"}, TypeError),
                                        ({"max_count": -1}, OverflowError), ({"bogus": 1}, TypeError)])
def test_argument_errors(abc, kwargs, exc):
    with pytest.raises(exc):
        It(abc, **kwargs)
    with pytest.raises(TypeError, match="expected Graph"):
        It(1)


# ---- the graphs it yields ----


def test_sync_first(abc):
    abc["a"]["c"]["weight"] = -10
    assert edge_lists(It(abc))[0] == [("a", "b"), ("a", "c")]


def test_attributes_read_at_each_next(abc):
    abc.graph["name"] = "G"
    abc.nodes["a"]["color"] = "red"
    it = It(abc)
    first = next(it)
    assert first.graph == {"name": "G"} and first.nodes["a"] == {"color": "red"} and first.nodes["b"] == {}
    assert first["b"]["c"] == {"weight": 2}
    abc["a"]["c"]["note"] = 1
    abc.remove_edge("a", "b")
    abc.add_edge("b", "a", weight=7)  # the other direction lends no dict
    second = next(it)
    assert list(second.edges(data=True)) == [("a", "b", {}), ("a", "c", {"weight": 5, "note": 1})]
    second["a"]["c"]["weight"] = 99
    second.graph["name"] = "T"
    assert abc["a"]["c"]["weight"] == 5 and abc.graph["name"] == "G"
    assert list(second.edges(data="weight")) == [("a", "b", None), ("a", "c", 99)]


def test_subclass_accepted(abc):
    class Sub(_qvx.DiGraph):
        pass

    g = digraph([("a", "b", 1), ("a", "c", 5), ("b", "c", 2)], cls=Sub)
    got = list(It(g))
    assert edge_lists(got) == edge_lists(It(abc)) and all(type(t) is _qvx.DiGraph for t in got)


def test_refused_edge_raises_and_the_position_moves(abc):
    it = It(abc)
    abc["a"]["b"]["__qvx_incompatible_marker"] = 1
    for _ in range(2):  # both arborescences hold a->b
        with pytest.raises(ValueError, match="^operation `add_edge` failed closed: incompatible edge metadata$"):
            next(it)
    assert list(it) == []
    with pytest.raises(StopIteration):
        next(it)


def test_bound_to_its_thread(abc):
    it = It(abc)
    caught = []

    def use():
        for call in (lambda: next(it), lambda: iter(it)):
            try:
                call()
            except BaseException as e:  # noqa: B036
                caught.append(e)

    t = threading.Thread(target=use)
    t.start()
    t.join()
    assert [type(e).__name__ for e in caught] == ["PanicException"] * 2
    assert caught[0].args == ("_qvx::algorithms::ArborescenceIteratorRust is unsendable, but sent to another thread",)
    assert len(list(it)) == 2


def test_holds_and_releases_its_graph():
    g = digraph([("a", "b", 1), ("a", "c", 5), ("b", "c", 2)])
    it = It(g)
    ref = weakref.ref(g)
    g.graph["me"] = it
    del g
    gc.collect()
    assert ref() is not None and len(list(it)) == 2
    del it
    gc.collect()
    assert ref() is None


def test_mutation_after_construction_keeps_the_arborescences(abc):
    it = It(abc)
    abc.remove_node("c")
    t = next(it)
    assert list(t.nodes) == ["a", "b", "c"] and list(t.edges(data=True)) == [("a", "b", {"weight": 1}), ("b", "c", {})]


# ---- the branching plan ----


@pytest.mark.parametrize(
    "args,expected",
    [
        (([], [], []), ([], [])),
        (([0], [1], [0.0]), ([], [])),
        (([0], [1], [2.0]), ([0], [])),
        (([0, 1], [1, 0], [1.0, 2.0]), ([], [([1, 0], 0)])),
        (([0, 1], [1, 0], [1.0, 2.0], [1, 0]), ([], [([1, 0], 1)])),
        (([0, 1], [1, 0], [1.0, 2.0], [2, 0]), ([1], [])),
        (([0, 1], [1, 0], [1.0, 2.0], [0, 0]), ([], [([1, 0], 0)])),
        (([0, 1], [1, 0], [1.0, 2.0], [7, 255]), ([], [([1, 0], 0)])),
        (([0, 1, 2], [1, 0, 0], [1.0, 2.0, 1.5]), ([2], [([1, 0], 1)])),
        (([0], [0], [3.0]), ([], [([0], 0)])),
        (([4, 1, 0, 1, 3], [3, 2, 1, 0, 4], [-1.0, 5.0, 1.0, 2.0, 1.0]), ([4, 1], [([2, 3], 2)])),
        # an Included edge of weight 0 blocks its target; NaN is never chosen
        (([0, 2], [1, 1], [0.0, 5.0], [1, 0]), ([], [])),
        (([0, 2], [1, 1], [math.nan, 5.0]), ([1], [])),
        ((range(2), (1, 0), (1, 2)), ([], [([1, 0], 0)])),
    ],
)
def test_plan(args, expected):
    assert Plan(*args) == expected


def test_plan_keywords_and_none():
    assert Plan(sources=[0, 1], targets=[1, 0], weights=[1.0, 2.0], partitions=None) == ([], [([1, 0], 0)])


@pytest.mark.parametrize(
    "args,exc,message",
    [
        (([0, 1], [1, 0], [1.0, 2.0], [1, 1]), Exception, None),
        (([0, 1], [1], [1.0, 2.0]), ValueError, "edge columns must have the same length"),
        (([0], [1], [1.0, 2.0]), ValueError, "edge columns must have the same length"),
        (([0], [1], [1.0], [0, 0]), ValueError, "edge columns must have the same length"),
        (([0], [1], [1.0], [256]), OverflowError, None),
        (([0], [1], [1.0], [-1]), OverflowError, None),
        (([-1], [1], [1.0]), OverflowError, None),
        (([2**64], [1], [1.0]), OverflowError, None),
        (("01", [1, 0], [1.0, 2.0]), TypeError, "sources"),
        (([0, 1], [1, 0], ["a", 2.0]), TypeError, "weights"),
        ((5, [1], [1.0]), TypeError, "sources"),
        (([2**64 - 1, 0], [0, 2**64 - 1], [1.0, 2.0]), OverflowError, "merged node"),
    ],
)
def test_plan_errors(args, exc, message):
    with pytest.raises(exc) as caught:
        Plan(*args)
    if exc is Exception:
        assert type(caught.value) is Exception and caught.value.args == ()
    if message is not None:
        assert message in str(caught.value)


def test_plan_first_failing_column_is_reported():
    with pytest.raises(TypeError, match="targets"):
        Plan([0], ["x"], "bad")


def apply_plan(plan):
    keys, steps = plan
    chosen = set(keys)
    for circuit, removed in steps:
        chosen |= set(circuit)
        chosen.discard(removed)
    return chosen


def is_branching(edges, chosen):
    parent = {}
    for k in chosen:
        u, v = edges[k]
        if u == v or v in parent:
            return False
        parent[v] = u
    for x in parent:
        seen = set()
        while x in parent:
            if x in seen:
                return False
            seen.add(x)
            x = parent[x]
    return True


@pytest.mark.parametrize("seed", range(40))
def test_plan_applied_is_a_maximum_branching(seed):
    rng = random.Random(seed)
    ids = rng.sample([0, 1, 5, 9, 2**40, 2**63], rng.randint(2, 5))
    edges = [(rng.choice(ids), rng.choice(ids)) for _ in range(rng.randint(1, 9))]
    weights = [float(rng.randint(-2, 6)) for _ in edges]
    chosen = apply_plan(Plan([u for u, _ in edges], [v for _, v in edges], weights))
    assert is_branching(edges, chosen)
    best = max(sum(weights[k] for k in s)
               for r in range(len(edges) + 1) for s in itertools.combinations(range(len(edges)), r)
               if is_branching(edges, s))
    assert sum(weights[k] for k in chosen) == best


def test_a_mutator_thread_never_changes_what_is_enumerated():
    rng = random.Random(2)
    g = _qvx.DiGraph()
    g.add_nodes_from(range(40))
    for i in range(1, 40):
        g.add_edge(rng.randrange(i), i, weight=rng.random())
    for _ in range(300):
        u, v = rng.randrange(40), rng.randrange(40)
        if u != v:
            g.add_edge(u, v, weight=rng.random())
    want = [sorted(t.edges) for t in It(g, max_count=30)]
    stop, errors = threading.Event(), []

    def mutate():
        while not stop.is_set():
            try:  # a self-loop is in no arborescence
                g.add_edge(0, 0, weight=0.5)
                g.remove_edge(0, 0)
            except RuntimeError as e:  # the enumeration holds the graph
                errors.append(str(e))

    t = threading.Thread(target=mutate)
    t.start()
    try:
        for _ in range(5):
            assert [sorted(a.edges) for a in It(g, max_count=30)] == want
    finally:
        stop.set()
        t.join()
    assert all(e.startswith("Already") for e in errors)


def test_repeated_calls_hold_no_references():
    import sys

    key, other = "".join(["k", "ey"]), "".join(["ot", "her"])  # neither interned nor immortal
    g = digraph([(key, other, 1.5), (other, "c", 2), (key, "c", 3)])
    part = ([(key, other)], [])
    before = (sys.getrefcount(g), sys.getrefcount(key), sys.getrefcount(other))
    for _ in range(50):
        trees = list(It(g, init_partition=part))
        del trees
        with pytest.raises(RodozezUError):
            It(g, init_partition=([], [(key, other), (other, "c")]))
        Plan([0, 1], [1, 0], [1.0, 2.0])
    gc.collect()
    assert (sys.getrefcount(g), sys.getrefcount(key), sys.getrefcount(other)) == before
