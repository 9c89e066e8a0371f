"""Louvain levels through louvain_communities, louvain_partitions_start and the stepper: the first
level against a pure-Python replay that uses the interpreter's own sum and shuffle, the seed forms
and their state write-back, the refusals (None) and the argument errors."""

import random

import pytest

from quorvex import _qvx

from louvain_replay import replay_first_level

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    for v in nodes:
        g.add_node(v)
    for e in edges:
        if len(e) == 3:
            g.add_edge(e[0], e[1], weight=e[2])
        else:
            g.add_edge(*e)
    return g


def thirty_nodes(weights, name="Graph"):
    rnd = random.Random(5)
    G = getattr(_qvx, name)()
    G.add_nodes_from(rnd.sample(range(100), 30))
    nodes = list(G)
    for _ in range(80):
        u, v = rnd.choice(nodes), rnd.choice(nodes)
        G.add_edge(u, v, weight=weights(rnd))
    return G


WEIGHTS = {
    "ints": lambda rnd: rnd.randint(1, 9),
    "floats": lambda rnd: rnd.choice([0.1, 0.2, 0.3, 1.7, 1e-3]),
    "mixed": lambda rnd: rnd.choice([1, 2, 0.1, 0.7, True]),
}


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
@pytest.mark.parametrize("kind", sorted(WEIGHTS))
def test_first_level_equals_the_replay(kind, name):
    G = thirty_nodes(WEIGHTS[kind], name)
    want = replay_first_level(G, random.Random(42))
    nodes, levels = _qvx.louvain_communities(G, seed=42)
    assert nodes == list(G)
    assert want and levels[0] == want
    # Without a seed the nodes are visited in position order.
    assert _qvx.louvain_communities(G, max_level=1)[1] == [replay_first_level(G, None)]


def test_random_random_seed_ends_in_the_replays_state():
    G = thirty_nodes(WEIGHTS["mixed"])
    theirs = random.Random(42)
    want = replay_first_level(G, theirs)
    ours = random.Random(42)
    assert _qvx.louvain_communities(G, max_level=1, seed=ours)[1] == [want]
    assert ours.getstate() == theirs.getstate()
    assert ours.random() == theirs.random()


def test_a_state_in_the_middle_of_its_block_is_taken_over():
    G = thirty_nodes(WEIGHTS["ints"])
    theirs, ours = random.Random(3), random.Random(3)
    for r in (theirs, ours):
        [r.random() for _ in range(400)]
    want = replay_first_level(G, theirs)
    assert _qvx.louvain_communities(G, max_level=1, seed=ours)[1] == [want]
    assert ours.getstate() == theirs.getstate()


def test_seeded_runs_repeat_and_every_level_shuffles_afresh():
    G = thirty_nodes(WEIGHTS["ints"])
    first = _qvx.louvain_communities(G, seed=7)
    assert first == _qvx.louvain_communities(G, seed=7)
    assert _qvx.louvain_communities(G, seed=random.Random(7)) == first
    assert len(first[1]) >= 2
    assert _qvx.louvain_communities(G, seed=7, max_level=1)[1] == first[1][:1]
    # max_level larger than the run: the run as it is.
    assert _qvx.louvain_communities(G, seed=7, max_level=50) == first
    assert _qvx.louvain_communities(G, seed=7, max_level=2**70) == first


@pytest.mark.parametrize("name", CLASSES)
def test_without_edges_one_empty_level(name):
    G = build(name, [], nodes=["x", 3, (1, 2)])
    assert _qvx.louvain_communities(G) == (["x", 3, (1, 2)], [[]])
    assert _qvx.louvain_communities(getattr(_qvx, name)()) == ([], [[]])
    s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
    assert s.step(1) == [] and s.step(1) is None and s.step(1) is None


@pytest.mark.parametrize("name", CLASSES)
def test_every_class_runs_and_reports_its_own_node_objects(name):
    edges = [("a", "b"), ("b", "c"), ("c", "a"), ("c", (4, 5)), ((4, 5), 6), (6, 7), (7, (4, 5))]
    G = build(name, edges)
    nodes, levels = _qvx.louvain_communities(G, seed=3)
    assert nodes == list(G) and nodes[3] == (4, 5)
    assert levels and levels[0]
    assert all(0 <= u < len(nodes) and a != b for u, a, b in levels[0])


def test_multigraph_parallel_edges_merge_into_one_weight():
    M = build("MultiGraph", [(0, 1, 1), (0, 1, 2.5), (1, 2, 1), (2, 3, 2), (3, 0, 1), (3, 4, 1)])
    G = build("Graph", [(0, 1, 3.5), (1, 2, 1), (2, 3, 2), (3, 0, 1), (3, 4, 1)])
    assert _qvx.louvain_communities(M, seed=11) == _qvx.louvain_communities(G, seed=11)
    D = build("MultiDiGraph", [(0, 1, 1), (0, 1, 2.5), (1, 2, 1), (2, 0, 1)])
    E = build("DiGraph", [(0, 1, 3.5), (1, 2, 1), (2, 0, 1)])
    assert _qvx.louvain_communities(D, seed=11) == _qvx.louvain_communities(E, seed=11)


# ---- refusals: None, so that the Python layer computes ----


@pytest.mark.parametrize(
    "weights, stored, live",
    [
        ([33554431], True, True),
        ([33554432], False, False),
        ([-20000000, 13554431], True, True),
        ([-20000000, 13554432], False, False),
        # A bool counts 1 whatever its value, in a live dict and in the store alike.
        ([True, False, 33554429], True, True),
        ([True, False, 33554430], False, False),
        ([33554431, False], False, False),
        ([33554431, True], False, False),
        ([33554430, False], True, True),
    ],
)
@pytest.mark.parametrize("in_live_dicts", [False, True])
def test_integer_limit(weights, stored, live, in_live_dicts):
    G = _qvx.Graph()
    for i, w in enumerate(weights):
        G.add_edge(i, i + 1, weight=w)
    if in_live_dicts:
        for u, v in G.edges():
            G[u][v]["weight"] = G[u][v]["weight"]
    accepted = live if in_live_dicts else stored
    assert (_qvx.louvain_communities(G) is not None) is accepted
    assert (_qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7) is not None) is accepted


class Heavy(float):
    pass


class Count(int):
    pass


@pytest.mark.parametrize(
    "value",
    [Heavy(1.0), Count(1), "2", 2**60, 0, 0.0, None],
    ids=["float-subclass", "int-subclass", "text", "beyond-2^53", "all-zero-int", "all-zero-float", "None"],
)
@pytest.mark.parametrize("name", CLASSES)
def test_weights_the_native_run_cannot_reproduce_give_none(value, name):
    G = build(name, [(0, 1), (1, 2)])
    for *_, d in G.edges(data=True):
        d["weight"] = value
    assert _qvx.louvain_communities(G) is None
    assert _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7) is None


class Recording(random.Random):
    def __init__(self, seed):
        super().__init__(seed)
        self.reads = self.writes = 0

    def getstate(self):
        self.reads += 1
        return super().getstate()

    def setstate(self, state):
        self.writes += 1
        super().setstate(state)


def test_refusals_and_the_seed_object():
    G = build("Graph", [(0, 1, 1), (1, 2, Heavy(1.0))])
    r = Recording(1)
    assert _qvx.louvain_communities(G, seed=r) is None
    assert (r.reads, r.writes) == (0, 0)  # the gate refuses before the seed is read
    H = build("Graph", [(0, 1, 0), (1, 2, 0)])  # refused while the run is built
    before = r.getstate()
    r.reads = 0
    assert _qvx.louvain_communities(H, seed=r) is None
    assert (r.reads, r.writes) == (1, 1) and r.getstate() == before


class RaisingState(random.Random):
    def getstate(self):
        raise LookupError("getstate was called")


@pytest.mark.parametrize("seed", [RaisingState(1), -1, 2**64], ids=["getstate-raises", "negative", "past-64-bits"])
@pytest.mark.parametrize("weights", [[33554432], [33554431, False], [20000000, -20000000]])
@pytest.mark.parametrize("name", CLASSES)
def test_a_gate_refusal_answers_none_before_the_seed_is_read(name, weights, seed):
    # The weights live only in the store (no live dict has been made).
    G = build(name, [(i, i + 1, w) for i, w in enumerate(weights)])
    assert _qvx.louvain_communities(G, seed=seed) is None
    assert _qvx.louvain_communities(G, max_level=1, seed=seed) is None
    # An accepted graph does read the seed.
    H = build(name, [(0, 1, 1), (1, 2, 1)])
    with pytest.raises((LookupError, OverflowError)):
        _qvx.louvain_communities(H, seed=seed)


def state_with(change):
    version, inner, extra = random.Random(1).getstate()
    return change(version, list(inner), extra)


class FakeState:
    def __init__(self, state):
        self.state = state

    def getstate(self):
        return self.state

    def setstate(self, state):
        self.state = state


@pytest.mark.parametrize(
    "state, error, text",
    [
        (state_with(lambda v, i, e: (v, tuple(i[:624] + [625]), e)), ValueError, "random.Random state index out of range"),
        (state_with(lambda v, i, e: (v, tuple([-1] + i[1:]), e)), OverflowError, "number too small to fit in target type"),
        (state_with(lambda v, i, e: (v, tuple([2**32] + i[1:]), e)), OverflowError, "number too large to fit in target type"),
        (state_with(lambda v, i, e: (v, tuple(i[:624]), e)), ValueError,
         "seed must be an int or a random.Random (getstate() is not an MT19937 state)"),
        (state_with(lambda v, i, e: (v, tuple(i))), ValueError,
         "seed must be an int or a random.Random (getstate() is not an MT19937 state)"),
        ([1, 2, 3], TypeError, None),
        ((1,), IndexError, None),
    ],
)
def test_bad_states(state, error, text):
    G = build("Graph", [(0, 1), (1, 2)])
    with pytest.raises(error) as info:
        _qvx.louvain_communities(G, seed=FakeState(state))
    if text is not None:
        assert str(info.value) == text
    s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
    with pytest.raises(error):
        s.step(FakeState(state))


def test_argument_errors():
    with pytest.raises(ValueError, match=r"^max_level argument must be a positive integer or None$"):
        _qvx.louvain_communities(object(), max_level=0)  # before the graph is looked at
    with pytest.raises(ValueError, match="max_level"):
        _qvx.louvain_communities(_qvx.Graph(), max_level=-3)
    with pytest.raises(ValueError, match="max_level"):
        _qvx.louvain_communities(_qvx.Graph(), max_level=-(2**70))
    with pytest.raises(TypeError, match="max_level"):
        _qvx.louvain_communities(_qvx.Graph(), max_level=1.5)
    with pytest.raises(TypeError, match="weight"):
        _qvx.louvain_communities(_qvx.Graph(), weight=None)
    with pytest.raises(TypeError, match="weight"):
        _qvx.louvain_partitions_start(_qvx.Graph(), None, 1.0, 1e-7)
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.louvain_communities(object())
    with pytest.raises(OverflowError):
        _qvx.louvain_communities(build("Graph", [(0, 1)]), seed=-1)
    with pytest.raises(AttributeError):
        _qvx.louvain_communities(build("Graph", [(0, 1)]), seed=1.5)
    with pytest.raises(TypeError):
        _qvx.LouvainPartitionStepper()


def test_pending_edge_edits_count():
    G = build("Graph", [(0, 1, 1), (1, 2, 1), (2, 3, 1), (3, 0, 1)])
    d = G[0][1]
    d["weight"] = 50
    H = build("Graph", [(0, 1, 50), (1, 2, 1), (2, 3, 1), (3, 0, 1)])
    assert _qvx.louvain_communities(G, seed=2) == _qvx.louvain_communities(H, seed=2)


# ---- the stepper ----


def test_stepper_continues_one_stream_seeded_once():
    G = thirty_nodes(WEIGHTS["ints"])
    nodes, levels = _qvx.louvain_communities(G, seed=7)
    s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
    assert s.node_keys() == nodes
    got = [s.step(7)] + [s.step(99) for _ in range(len(levels) - 1)]
    assert got == levels
    assert s.step(7) is None and s.step(7) is None


def test_stepper_with_a_random_random_interleaves_with_its_other_uses():
    G = thirty_nodes(WEIGHTS["mixed"])
    r = random.Random(9)
    s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
    theirs = random.Random(9)
    assert s.step(r) == replay_first_level(G, theirs)
    assert r.getstate() == theirs.getstate()
    r.random()
    theirs.random()
    s.step(r)
    assert r.getstate() != theirs.getstate()  # the second level drew from it


def test_stepper_owns_its_node_objects():
    G = build("Graph", [("a", "b"), ("b", "c")])
    s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
    G.clear()
    assert s.node_keys() == ["a", "b", "c"]
    assert s.step(0) is not None


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_removed_nodes_leave_no_positions_behind(name):
    G = thirty_nodes(WEIGHTS["ints"], name)
    for v in list(G)[::4]:
        G.remove_node(v)
    want = replay_first_level(G, random.Random(42))
    nodes, levels = _qvx.louvain_communities(G, seed=42)
    assert nodes == list(G) and levels[0] == want


def test_entry_points_keep_reference_counts_flat():
    import sys

    node = ("shared", 1)
    G = build("Graph", [(node, "b", 1), ("b", "c", 2), ("c", node, 1), ("c", "d", 1)])
    r = random.Random(1)
    for _ in range(3):
        _qvx.louvain_communities(G, seed=r)
    before = sys.getrefcount(node)
    for _ in range(200):
        _qvx.louvain_communities(G, seed=r)
        s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
        s.node_keys()
        while s.step(3) is not None:
            pass
        del s
    assert sys.getrefcount(node) == before


def test_a_stepper_resuming_on_another_thread_refuses_a_reader():
    import threading

    G = thirty_nodes(WEIGHTS["ints"])
    s = _qvx.louvain_partitions_start(G, "weight", 1.0, 1e-7)
    entered, release = threading.Event(), threading.Event()
    outcome = {}

    class Slow(random.Random):
        # getstate runs inside step, which holds the stepper exclusively meanwhile.
        def getstate(self):
            entered.set()
            release.wait(10)
            return super().getstate()

    t = threading.Thread(target=lambda: outcome.setdefault("moves", s.step(Slow(4))))
    t.start()
    assert entered.wait(10)
    try:
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            s.node_keys()
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            s.step(1)
    finally:
        release.set()
        t.join(10)
    assert outcome["moves"] == replay_first_level(G, random.Random(4))
    assert s.node_keys() == list(G)
