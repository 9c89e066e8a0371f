"""The weight profile of live-dict weights, the verification of the rows a weighted search expanded,
and the entry protocol around a kernel (a stand-in that pushes the indices it is given)."""

import math
import threading

import pytest

from quorvex import _qvx
from rodozezu.exception import RodozezUNoPath

from framework_helpers import W, FloatSub, SameHashAsWeight, Unverified, Wrapper, run, verified

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph


class IntSub(int):
    pass


class MinusOne:
    def __float__(self):
        return -1.0


class IndexOnly:
    def __index__(self):
        return 4


class FloatRaises:
    def __float__(self):
        raise ZeroDivisionError("no float")


PROFILES = [
    # values, (negative, irregular, non_numeric, total)
    ("true", [True], (False, False, False, 1)),
    ("false counts one", [False], (False, False, False, 1)),
    ("int", [5], (False, False, False, 5)),
    ("negative int", [-5], (True, False, False, 5)),
    ("float adds nothing", [2.5], (False, False, False, 0)),
    ("negative zero", [-0.0], (False, False, False, 0)),
    ("negative float", [-1.0], (True, False, False, 0)),
    ("inf", [math.inf], (False, True, False, 0)),
    ("-inf", [-math.inf], (True, True, False, 0)),
    ("nan", [math.nan], (False, True, False, 0)),
    ("digit string", ["3"], (False, True, True, 0)),
    ("plain object", [object()], (False, True, True, 0)),
    ("int subclass", [IntSub(3)], (False, True, False, 0)),
    ("float subclass", [FloatSub(1.0)], (False, True, False, 0)),
    ("__float__ giving -1.0", [MinusOne()], (True, True, False, 0)),
    ("__index__ only", [IndexOnly()], (False, True, False, 0)),
    ("__float__ raising", [FloatRaises()], (False, True, True, 0)),
    ("largest 128-bit int", [2**127 - 1], (False, False, False, 2**127 - 1)),
    ("smallest 128-bit int", [-(2**127)], (True, False, False, 2**127)),
    ("just past 128 bits", [2**127], (False, True, False, 0)),
    ("past the float range", [10**400], (False, True, True, 0)),
    ("sum to 2^53", [2**52, 2**52, 0.5], (False, False, False, 2**53)),
    ("saturating total", [2**127 - 1] * 3, (False, False, False, 2**128 - 1)),
]


@pytest.mark.parametrize("values,profile", [p[1:] for p in PROFILES], ids=[p[0] for p in PROFILES])
def test_classify_weight_values(hooks, values, profile):
    assert hooks.classify_weights(values) == profile


def test_numpy_scalars_are_irregular(hooks):
    np = pytest.importorskip("numpy")
    assert hooks.classify_weights([np.int64(3)]) == (False, True, False, 0)
    assert hooks.classify_weights([np.float64(-2.0)]) == (True, True, False, 0)
    assert hooks.classify_weights([np.bool_(True)]) == (False, True, False, 0)
    assert hooks.classify_weights([np.float32("nan")]) == (False, True, False, 0)


def path(*weights, cls=Graph, **extra):
    """Path 0 - 1 - 2 - ... (0 -> 1 -> 2 ... for a DiGraph) with the given weights, set at
    construction (no live dicts)."""
    G = cls()
    for i, w in enumerate(weights):
        G.add_edge(i, i + 1, **{W: w}, **extra)
    return G


def test_unverified_is_a_plain_exception():
    assert issubclass(Unverified, Exception)
    assert Unverified.__module__ == "_qvx"


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_no_trace_is_unverified_and_an_empty_one_passes(hooks, cls):
    G = path(1, 1, cls=cls)
    assert not verified(hooks, G, None)
    assert verified(hooks, G, [])


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_totals_around_2_53_count_shared_edges_from_both_sides(hooks, cls):
    half = 2**52
    assert verified(hooks, path(half, cls=cls), [0])
    assert verified(hooks, path(half, cls=cls), [1, 0, 1])  # both endpoints: exactly 2^53
    assert not verified(hooks, path(half + 1, cls=cls), [0, 1])
    assert verified(hooks, path(half + 1, cls=cls), [0])
    assert verified(hooks, path(2**53, cls=cls), [0])
    assert not verified(hooks, path(2**53 + 1, cls=cls), [0])


def test_self_loop_is_read_once(hooks):
    G = Graph()
    G.add_edge(0, 0, weight=2**53)
    assert verified(hooks, G, [0])
    G.add_edge(0, 1, weight=1)
    assert not verified(hooks, G, [0])


# On a directed path the rows of node 1 are its successor row (1 -> 2) and its predecessor row
# (0 -> 1): the same edges as the undirected row.
@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize(
    "value, ok_strict, ok_negative",
    [(-1, False, True), (-0.5, False, True), (True, True, True), (math.nan, False, False),
     (math.inf, False, False), ("3", False, False), (FloatSub(1.0), False, False), (3.5, True, True)],
)
def test_weight_on_an_expanded_row(hooks, cls, value, ok_strict, ok_negative):
    # from construction: a live dict only for values that have no plain native form
    G = path(1, value, cls=cls)
    assert verified(hooks, G, [0])  # the edge {1, 2} is not on node 0's row
    assert verified(hooks, G, [1]) == ok_strict
    assert verified(hooks, G, [2], allow_negative=True) == ok_negative


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_live_dict_is_read_rather_than_the_store(hooks, cls):
    G = path(1, 1, cls=cls)
    d = G.get_edge_data(0, 1)
    d[W] = -3  # not synced: the store still holds 1
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: 1}
    assert not verified(hooks, G, [0])
    assert verified(hooks, G, [2])
    del d[W]  # a missing key adds nothing; the store is not consulted for that edge
    assert verified(hooks, G, [0])
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: 1}


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_weight_name_and_missing_attributes(hooks, cls):
    G = path(-1, -1, cls=cls)
    assert verified(hooks, G, [0, 1, 2], weight="cost")
    G.add_edge(2, 3, cost="x")
    assert not verified(hooks, G, [3], weight="cost")


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_a_raising_lookup_is_the_result(hooks, cls):
    G = path(1, 1, cls=cls)
    d = G.get_edge_data(1, 2)
    del d[W]
    d[SameHashAsWeight()] = 1  # met first when "weight" is looked up
    assert verified(hooks, G, [0])
    with pytest.raises(LookupError, match="compared"):
        hooks.verify_rows(G, [1], W, False)


def star_plus_path(leaves, edges, cls=Graph):
    """A hub 0 with `leaves` leaves, then a path over new nodes until the graph has `edges` edges."""
    G = cls()
    G.add_edges_from((0, i) for i in range(1, leaves + 1))
    start = leaves + 1
    rest = edges - leaves
    G.add_edges_from((start + i, start + i + 1) for i in range(rest))
    assert G.number_of_edges() == edges
    return G


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("leaves,edges,ok", [(256, 2055, True), (257, 2055, False), (257, 2056, True),
                                             (500, 4000, True), (501, 4000, False)])
def test_row_budget(hooks, cls, leaves, edges, ok):
    G = star_plus_path(leaves, edges, cls=cls)
    assert verified(hooks, G, [0]) == ok


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_over_budget_reads_no_weight(hooks, cls):
    G = star_plus_path(257, 2055, cls=cls)
    G.get_edge_data(0, 1)[SameHashAsWeight()] = 1
    assert not verified(hooks, G, [0])  # unverified, not the lookup error
    assert not verified(hooks, G, [2, 3, 4, 0])  # the rows' entries add up


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_an_index_naming_no_node_is_skipped(hooks, cls):
    G = path(1, cls=cls)
    assert verified(hooks, G, [0, 5, 2**63])


# ---- the entry protocol ----


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_protocol_verifies_the_pushed_rows(hooks, cls):
    G = path(1, -1, cls=cls)
    assert run(hooks, G, [0, 0]) == [True, True]
    with pytest.raises(Unverified):
        run(hooks, G, [0, 2])
    assert run(hooks, G, [0, 2], allow_negative=True) == [True, True]
    # without check_rows nothing is recorded or verified
    assert run(hooks, G, [2], check_rows=False) == [True]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_protocol_drops_a_trace_past_its_limit(hooks, cls):
    G = path(1, 1, cls=cls)  # L = 256
    answers = run(hooks, G, [0] * 256)
    assert answers == [True] * 256
    with pytest.raises(Unverified):
        run(hooks, G, [0] * 257)


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_verification_comes_before_the_kernels_failure(hooks, cls):
    G = path(1, -1, cls=cls)
    with pytest.raises(RodozezUNoPath, match="no path"):
        run(hooks, G, [0], fail=True)
    with pytest.raises(Unverified):
        run(hooks, G, [2], fail=True)
    with pytest.raises(RodozezUNoPath):
        run(hooks, G, [2], fail=True, check_rows=False)


def test_nested_searches_keep_their_traces_apart(hooks):
    clean, negative = path(1, 1), path(-1, -1)
    seen = []

    def inner(G, pushes):
        def cb():
            try:
                seen.append(run(hooks, G, pushes))
            except Unverified:
                seen.append("unverified")
        return cb

    # outer clean, inner negative: only the inner fails
    assert run(hooks, clean, [0, 1], callback=inner(negative, [1])) == [True, True]
    # outer negative, inner clean: only the outer fails
    with pytest.raises(Unverified):
        run(hooks, negative, [0], callback=inner(clean, [0]))
    # an inner search past its own limit leaves the outer trace intact
    assert run(hooks, clean, [0], callback=inner(clean, [0] * 300)) == [True]
    # and the outer's pushes never reach the inner trace (the outer has pushed node 1 of `negative`)
    with pytest.raises(Unverified):
        run(hooks, negative, [1, 0], callback=inner(negative, [0] * 2))
    assert seen == ["unverified", [True], "unverified", "unverified"]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_protocol_syncs_live_edits_before_the_kernel(hooks, cls):
    G = path(1, 1, cls=cls)
    G.get_edge_data(0, 1)[W] = 7
    before = hooks.edge_flush_count(G)
    run(hooks, G, [0], check_rows=False)
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: 7}
    assert hooks.edge_flush_count(G) == before + 1


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_node_attribute_sync_form(hooks, cls):
    G = path(1, cls=cls)
    G.add_node(0, color="red")
    G.get_edge_data(0, 1)[W] = 2
    run(hooks, G, [], check_rows=False, edges_only=False)
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: 2}


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_wrapper_without_sync_methods_still_gets_its_graph_synced(hooks, cls):
    G = path(1, 1, cls=cls)
    G.get_edge_data(0, 1)[W] = -4
    hooks.invoke_sync(Wrapper(G), True)  # nothing to call on the wrapper itself
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: 1}
    with pytest.raises(Unverified):
        run(hooks, Wrapper(G), [0])
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: -4}


class Syncer:
    """An object with sync methods that record their calls or raise."""

    def __init__(self, edges=None, attrs=None):
        self.calls = []
        if edges is not None:
            self._qvx_sync_edge_attrs_to_inner = self.method("edges", edges)
        if attrs is not None:
            self._qvx_sync_attrs_to_inner = self.method("attrs", attrs)

    def method(self, name, behaviour):
        if not callable(behaviour) and not isinstance(behaviour, BaseException):
            return behaviour  # not callable

        def call():
            self.calls.append(name)
            if isinstance(behaviour, BaseException):
                raise behaviour
            return behaviour()
        return call


class Busy(RuntimeError):
    pass


class BadText(RuntimeError):
    def __str__(self):
        raise ValueError("no text")


class LookupRaises:
    def __getattr__(self, name):
        raise KeyError(name)


SWALLOWED = [
    ("already borrowed", RuntimeError("Already borrowed")),
    ("subclass", Busy("graph: Already borrowed, try later")),
]
PROPAGATED = [
    ("other text", RuntimeError("boom"), RuntimeError),
    ("mutably borrowed is another conflict", RuntimeError("Already mutably borrowed"), RuntimeError),
    ("not a RuntimeError", ValueError("Already borrowed"), ValueError),
    ("str() fails", BadText(), BadText),
]


@pytest.mark.parametrize("exc", [s[1] for s in SWALLOWED], ids=[s[0] for s in SWALLOWED])
def test_sync_reports_the_borrow_conflict(hooks, exc):
    s = Syncer(edges=exc, attrs=lambda: None)
    assert hooks.invoke_sync(s, True) is False
    assert s.calls == ["edges"]  # no fallback after a call that was made
    s = Syncer(attrs=exc)
    assert hooks.invoke_sync(s, False) is False
    assert s.calls == ["attrs"]
    assert hooks.invoke_sync(Syncer(attrs=lambda: None), False) is True
    # A wrapper whose own sync could not run may hold edits no store shows: the entry refuses.
    wrapper = Syncer(attrs=exc)
    wrapper._qvx_native_graph = lambda: path(1)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        run(hooks, wrapper, [], edges_only=False)
    wrapper = Syncer(attrs=lambda: None)
    wrapper._qvx_native_graph = lambda: path(1)
    assert run(hooks, wrapper, [0], edges_only=False) == [True]


@pytest.mark.parametrize("exc,kind", [p[1:] for p in PROPAGATED], ids=[p[0] for p in PROPAGATED])
def test_sync_propagates_other_exceptions(hooks, exc, kind):
    with pytest.raises(kind) as info:
        hooks.invoke_sync(Syncer(edges=exc), True)
    assert info.value is exc
    with pytest.raises(kind):
        run(hooks, Syncer(attrs=exc), [], edges_only=False)  # the kernel never runs


def test_sync_method_lookup_rules(hooks):
    s = Syncer(attrs=lambda: None)
    hooks.invoke_sync(s, True)  # no edge form: falls back
    assert s.calls == ["attrs"]
    s = Syncer(edges=5, attrs=lambda: None)
    hooks.invoke_sync(s, True)  # not callable: falls back
    assert s.calls == ["attrs"]
    s = Syncer(edges=lambda: None, attrs=lambda: None)
    hooks.invoke_sync(s, False)
    assert s.calls == ["attrs"]
    hooks.invoke_sync(LookupRaises(), True)  # a failing lookup is no method
    hooks.invoke_sync(object(), False)


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_sync_of_a_borrowed_graph_with_edits_is_refused(hooks, cls):
    G = path(1, 1, cls=cls)
    G.get_edge_data(0, 1)[W] = 9
    out = []

    def inside():
        with pytest.raises(RuntimeError, match="Already borrowed"):
            G._qvx_sync_edge_attrs_to_inner()
        out.append((hooks.invoke_sync(G, True), hooks.invoke_sync(G, False)))
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            run(hooks, G, [0])  # never read from the stale weight
        return hooks.stored_edge_attrs(G, 0, 1)

    assert hooks.graph_ref_hold(G, inside) == {W: 1}
    assert out == [(False, False)]
    hooks.invoke_sync(G, True)
    assert hooks.stored_edge_attrs(G, 0, 1) == {W: 9}


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_borrowed_graph_node_edits_refuse_only_the_node_sync(hooks, cls):
    G = path(1, 1, cls=cls)
    G.nodes[0]["x"] = 1
    out = []

    def inside():
        out.append(run(hooks, G, [0]))  # an edge sync has nothing to push
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            run(hooks, G, [0], edges_only=False)

    hooks.graph_ref_hold(G, inside)
    assert out == [[True]]
    assert run(hooks, G, [0], edges_only=False) == [True]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_entry_on_another_thread_skips_the_sync_of_a_graph_in_use(hooks, cls):
    G = path(1, 1, cls=cls)
    inside, release = threading.Event(), threading.Event()
    results = {}

    def hold():
        inside.set()
        release.wait(10)

    def outer():
        results["outer"] = run(hooks, G, [0], callback=hold)

    t = threading.Thread(target=outer)
    t.start()
    assert inside.wait(10)
    try:
        results["second"] = run(hooks, G, [1])
        with pytest.raises(RuntimeError, match="Already borrowed"):
            G.add_edge(5, 6)
    finally:
        release.set()
        t.join(10)
    assert results == {"outer": [True], "second": [True]}
