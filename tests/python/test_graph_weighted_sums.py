"""Native weighted sizes and degrees of Graph against the interpreter's own sum() over the live
attribute dicts, value and type alike: random weight tables, the refusals, escaped (written) edges,
the wholly dirty mirror, the subset method and the instruments."""

import math
import random
import sys
from fractions import Fraction

import pytest
from watched_dicts import run_with_watched_dicts

from quorvex import _qvx

Graph = _qvx.Graph

VALUE_METHODS = (
    "_native_weighted_degree_int_values",
    "_native_weighted_degree_float_values",
    "_native_weighted_degree_mixed_values",
)
REFUSING_METHODS = ("_weighted_size_fast", "_weighted_size_fast_float") + VALUE_METHODS


# ---- the reference: what the Python layer computes from the live dicts ----


def reference_degrees(G, weight):
    """(node, degree) per node, summed by the interpreter over the live dicts of the rows. Reading
    the rows hands every dict out, so call it after the native methods under test."""
    out = []
    for n in G:
        nbrs = G[n]
        d = sum(dd.get(weight, 1) for dd in nbrs.values())
        if n in nbrs:
            d = d + nbrs[n].get(weight, 1)
        out.append((n, d))
    return out


def reference_size(G, weight):
    return sum(d for _, d in reference_degrees(G, weight)) / 2


def same(a, b):
    """Equal in type and value to the last bit (NaN equal to NaN, 0.0 apart from -0.0)."""
    return type(a) is type(b) and repr(a) == repr(b)


def assert_same_list(got, want):
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert same(g, w), (g, w)


def assert_same_pairs(got, want):
    assert [n for n, _ in got] == [n for n, _ in want]
    assert_same_list([d for _, d in got], [d for _, d in want])


# ---- random weight tables ----


def draw(kind, rnd):
    if kind == "int":
        return rnd.randint(-1000, 1000)
    if kind == "float":
        return rnd.random()
    if kind == "wide":
        return rnd.choice([-1, 1]) * 10 ** rnd.uniform(-12, 12)
    if kind == "mixed":
        return rnd.choice([rnd.randint(-50, 50), rnd.random(), 10 ** rnd.uniform(-8, 8)])
    raise AssertionError(kind)


def random_graph(kind, seed, missing=0.0, nodes=40, edges=150):
    """Random rows (self-loops included) with weights of one kind, some missing; a few nodes removed
    at the end so that the store walks slots with holes in them."""
    rnd = random.Random(seed)
    G = Graph()
    G.add_nodes_from(range(nodes))
    for _ in range(edges):
        u, v = rnd.randrange(nodes), rnd.randrange(nodes)
        if rnd.random() < missing:
            G.add_edge(u, v, other=1)
        else:
            G.add_edge(u, v, w=draw(kind, rnd))
    for n in rnd.sample(range(nodes), 3):
        G.remove_node(n)
    return G


CASES = [(kind, seed, missing) for kind in ("int", "float", "wide", "mixed") for seed in range(4) for missing in (0.0, 0.2)]


@pytest.mark.parametrize("kind,seed,missing", CASES)
def test_random_tables_match_the_interpreters_sum(kind, seed, missing):
    G = random_graph(kind, seed, missing)
    got = {m: getattr(G, m)("w") for m in REFUSING_METHODS}
    degrees = G._native_weighted_degree("w")
    assert G._qvx_edge_dirty_state() == "clean"  # nothing here hands a dict out
    want = reference_degrees(G, "w")
    values = [d for _, d in want]
    size = sum(values) / 2

    assert_same_pairs(degrees, want)
    assert same(got["_weighted_size_fast_float"], size)
    assert_same_list(got["_native_weighted_degree_mixed_values"], values)
    if kind == "int":
        assert same(got["_weighted_size_fast"], size)
        assert_same_list(got["_native_weighted_degree_int_values"], values)
    else:  # some weight is a float
        assert got["_weighted_size_fast"] is None
        assert got["_native_weighted_degree_int_values"] is None
    if kind in ("float", "wide") and missing == 0.0:
        assert_same_list(got["_native_weighted_degree_float_values"], values)
    else:  # an int (or a missing weight, the int 1) would enter the float sum
        assert got["_native_weighted_degree_float_values"] is None


def test_running_interpreters_rule_matches_builtin_sum(hooks):
    """The native accumulator against builtins.sum over random int/float sequences, including ints
    that leave the C long range and come back, and infinities."""
    rnd = random.Random(11)

    def term():
        r = rnd.random()
        if r < 0.35:
            return rnd.random()
        if r < 0.5:
            return rnd.choice([-1, 1]) * 10 ** rnd.uniform(-20, 20)
        if r < 0.6:
            return rnd.choice([1e16, -1e16, 1.0, 0.5])
        if r < 0.8:
            return rnd.randint(-100, 100)
        if r < 0.9:
            return rnd.choice([1, -1]) * (2**62 + rnd.randint(-3, 3))
        if r < 0.95:
            return rnd.choice([1, -1]) * rnd.randint(2**64, 2**100)
        return rnd.choice([math.inf, -math.inf, math.nan, 1e308])

    answered = 0
    for _ in range(5000):
        seq = [term() for _ in range(rnd.randint(0, 10))]
        got = hooks.mixed_sum(seq)
        if got is not None:
            answered += 1
            assert same(got, sum(seq)), seq
    assert answered > 2000
    # The documented cases of each known rule.
    for seq in ([1e16, 1, 1, -1e16], [1e16, 1.0, 1.0, -1e16], [0.1] * 10, [2**63, -(2**63), 1e16, 1.0, 1.0, -1e16]):
        assert same(hooks.mixed_sum(seq), sum(seq))


def test_rule_is_the_running_interpreters(hooks):
    want = {(3, 11): "plain", (3, 12): "compensated-floats", (3, 13): "compensated-floats", (3, 14): "compensated-all"}.get(sys.version_info[:2])
    if want is not None:
        assert hooks.interpreter_sum_rule() == want
    assert hooks.interpreter_sum_rule() == hooks.sum_rule_for_version(sys.hexversion)


# ---- the acceptance cases ----


def test_ten_tenths():
    G = Graph()
    for v in range(1, 11):
        G.add_edge(0, v, w=0.1)
    assert G._native_weighted_degree_float_values("w")[0] == dict(G._native_weighted_degree("w"))[0] == sum([0.1] * 10)
    assert same(G._native_weighted_degree_float_values("w")[0], sum([0.1] * 10))


def test_mixed_values_keep_int_nodes_int():
    G = Graph()
    G.add_edge("a", "b", w=3)
    G.add_edge("a", "c", w=4)
    G.add_edge("x", "y", w=0.25)
    G.add_edge("s", "s", w=1.5)
    G.add_edge("t", "t", w=5)
    G.add_node("lonely")
    got = dict(zip(G, G._native_weighted_degree_mixed_values("w")))
    assert same(got["a"], 7) and same(got["b"], 3)
    assert same(got["x"], 0.25)
    assert same(got["s"], 1.5 + 1.5) and same(got["t"], 10)
    assert same(got["lonely"], 0)
    assert_same_list(list(got.values()), [d for _, d in reference_degrees(G, "w")])


def test_isolated_nodes_are_the_int_zero_everywhere():
    G = Graph()
    G.add_edge(1, 2, w=0.5)
    G.add_node(3)
    for m in VALUE_METHODS[1:]:
        assert same(getattr(G, m)("w")[2], 0)
    assert same(dict(G._native_weighted_degree("w"))[3], 0)
    assert same(G._native_weighted_degree_int_values("x")[2], 0)


def test_empty_graph():
    G = Graph()
    assert same(G._weighted_size_fast("w"), 0.0) and same(G._weighted_size_fast_float("w"), 0.0)
    for m in VALUE_METHODS + ("_native_weighted_degree",):
        assert getattr(G, m)("w") == []
    assert G._native_weighted_degree_subset([1, 2], "w") == []


# ---- orders, self-loops, wide integers ----


def test_self_loop_joins_after_the_row_sum():
    """(f + c) + w, not f + (c + w): the second self-loop term is a plain addition."""
    G = Graph()
    G.add_edge(0, 1, w=1e16)
    G.add_edge(0, 0, w=1.0)
    G.add_edge(0, 2, w=1.0)
    G.add_edge(0, 3, w=-1e16)
    got = G._native_weighted_degree_float_values("w")[0]
    assert same(G._native_weighted_degree_mixed_values("w")[0], got)
    assert same(got, reference_degrees(G, "w")[0][1])


def test_two_levels_match_where_one_pass_does_not():
    rnd = random.Random(5)
    G = Graph()
    for _ in range(400):
        G.add_edge(rnd.randrange(30), rnd.randrange(30), w=10 ** rnd.uniform(-9, 9))
    got = G._weighted_size_fast_float("w")
    one_pass = sum(d["w"] for _, _, d in G.edges(data=True))
    assert same(got, reference_size(G, "w"))
    assert got != one_pass  # the table is one where the grouping shows


@pytest.mark.parametrize(
    "weights",
    [
        [2**62 + 1, 2**62 + 3, 2**61 + 5],  # degrees beyond 2^63
        [2**53 + 1, 2**53 + 2, 7],  # a total just past 2^53, odd
        [-(2**63), -(2**63), 2**63 - 1],
    ],
)
def test_wide_integer_sizes_round_like_int_division(weights):
    G = Graph()
    for i, w in enumerate(weights):
        G.add_edge(i, i + 1, w=w)
    fast = G._weighted_size_fast("w")
    assert G._weighted_size_fast_float("w") is None  # the sum of the degrees passes 2^53
    assert same(fast, reference_size(G, "w"))


@pytest.mark.parametrize("loop_first", [False, True], ids=["loop-second", "loop-first"])
@pytest.mark.parametrize("where", [(0, 1), (0, 0), (0, 2), None], ids=["at-1", "at-loop", "at-2", "none"])
@pytest.mark.parametrize("odd", [Fraction(1, 3), True, 2**200, "text"], ids=["fraction", "bool", "huge", "str"])
def test_degree_lists_hand_other_values_to_the_interpreter(loop_first, where, odd):
    """The never-refusing lists sum plain numbers natively and give the rest of a row, with what was
    read before it, to the interpreter's sum: wherever in the row the first such value sits."""
    G = Graph()
    edges = [(0, 1, 3), (0, 0, 0.25), (0, 2, 2**60)]
    if loop_first:
        edges.insert(0, edges.pop(1))
    for u, v, w in edges + [(2, 3, 0.5)]:
        G.add_edge(u, v, w=w)
    if where is not None:
        G.get_edge_data(*where)["w"] = odd
    try:
        want = reference_degrees(G, "w")
    except TypeError:
        with pytest.raises(TypeError):
            G._native_weighted_degree("w")
        with pytest.raises(TypeError):
            G._native_weighted_degree_subset([0], "w")
        return
    assert_same_pairs(G._native_weighted_degree("w"), want)
    assert_same_pairs(G._native_weighted_degree_subset([3, 0, 0], "w"), [want[3], want[0], want[0]])


def test_node_totals_beyond_64_bits_refuse():
    G = Graph()
    G.add_edge(0, 1, w=2**62)
    G.add_edge(0, 2, w=2**62)  # node 0 totals 2^63
    assert G._native_weighted_degree_int_values("w") is None
    assert G._native_weighted_degree_mixed_values("w") is None
    assert_same_pairs(G._native_weighted_degree("w"), reference_degrees(G, "w"))


def test_int_prefix_beyond_two_to_53_meeting_a_float_refuses():
    G = Graph()
    G.add_edge(0, 1, w=2**53 + 1)
    G.add_edge(0, 2, w=0.5)
    assert G._native_weighted_degree_mixed_values("w") is None
    assert G._weighted_size_fast_float("w") is None
    assert_same_pairs(G._native_weighted_degree("w"), reference_degrees(G, "w"))
    H = Graph()
    H.add_edge(0, 1, w=2**53)
    H.add_edge(0, 2, w=0.5)
    assert same(H._native_weighted_degree_mixed_values("w")[0], reference_degrees(H, "w")[0][1])


@pytest.mark.parametrize(
    "weights",
    [[math.inf, 1.0, 2.0], [1.7e308, 1.7e308, -1.7e308], [math.inf, -math.inf], [math.nan, 1.0], [1.0, -math.inf, 3]],
)
def test_infinities_and_nans(weights):
    G = Graph()
    for i, w in enumerate(weights):
        G.add_edge(0, i + 1, w=w)
    size = G._weighted_size_fast_float("w")
    mixed = G._native_weighted_degree_mixed_values("w")
    assert same(size, reference_size(G, "w"))
    assert_same_list(mixed, [d for _, d in reference_degrees(G, "w")])


# ---- refusals on stored values ----


@pytest.mark.parametrize("bad", [True, "heavy", {"nested": 1}])
def test_stored_values_that_are_not_numbers_refuse(bad):
    G = Graph()
    G.add_edge(1, 2, w=3)
    G.add_edge(2, 3, w=bad)
    for m in REFUSING_METHODS:
        assert getattr(G, m)("w") is None, m
    assert G._probe_size_no_compensation("w") is None
    if bad is True:  # the interpreter sums a bool as an int
        assert_same_pairs(G._native_weighted_degree("w"), reference_degrees(G, "w"))
        assert_same_pairs(G._native_weighted_degree_subset([2, 3], "w"), reference_degrees(G, "w")[1:])
    else:  # and fails on the others as sum() does
        with pytest.raises(TypeError):
            G._native_weighted_degree("w")
        with pytest.raises(TypeError):
            G._native_weighted_degree_subset([2], "w")


def test_missing_weights_count_as_the_int_one():
    G = Graph()
    G.add_edge(1, 2)
    G.add_edge(2, 3, w=0.5)
    assert same(G._native_weighted_degree_mixed_values("w")[1], 1 + 0.5)
    assert same(G._native_weighted_degree_int_values("x")[1], 2)
    assert G._native_weighted_degree_float_values("w") is None
    assert same(G._weighted_size_fast("x"), 2.0)


# ---- escaped edges and the dirty mirror ----


@pytest.mark.parametrize(
    "new",
    [7, 2.5, -(2**70), None],
    ids=["int", "float", "wide-int", "key-removed"],
)
def test_escaped_edges_are_read_in_place(new):
    G = random_graph("int", 8)
    edges = list(G.edges())[:5]
    for u, v in edges[:3]:
        d = G.get_edge_data(u, v)  # handed out: its edge is escaped from now on
        if new is None:
            d.pop("w", None)
        else:
            d["w"] = new
    assert G._qvx_edge_dirty_state() == "partly"
    fast, fast_float = G._weighted_size_fast("w"), G._weighted_size_fast_float("w")
    values = [getattr(G, m)("w") for m in VALUE_METHODS]
    degrees = G._native_weighted_degree("w")
    subset = G._native_weighted_degree_subset([edges[0][0], edges[0][0]], "w")
    want = reference_degrees(G, "w")
    size = sum(d for _, d in want) / 2

    assert values == [None, None, None]  # the values methods need a clean mirror
    assert_same_pairs(degrees, want)
    first = edges[0][0]
    assert_same_pairs(subset, [(first, dict(want)[first])] * 2)
    if isinstance(new, float):
        assert fast is None
    else:
        assert same(fast, size)
    if new is not None and isinstance(new, int) and abs(new) > 2**53:
        assert fast_float is None
    else:
        assert same(fast_float, size)


@pytest.mark.parametrize(
    "live",
    [True, "3", None, 2**130, type("MyInt", (int,), {})(3), type("MyFloat", (float,), {})(0.5)],
    ids=["bool", "str", "None", "beyond-128-bits", "int-subclass", "float-subclass"],
)
def test_escaped_values_that_are_not_plain_numbers_refuse(live):
    G = random_graph("int", 2)
    u, v = next(iter(G.edges()))
    G.get_edge_data(u, v)["w"] = live
    assert G._weighted_size_fast("w") is None
    assert G._weighted_size_fast_float("w") is None
    try:
        want = reference_degrees(G, "w")
    except TypeError:  # sum() itself fails on this value
        with pytest.raises(TypeError):
            G._native_weighted_degree("w")
        return
    assert_same_pairs(G._native_weighted_degree("w"), want)


def test_a_failing_lookup_in_an_escaped_dict_refuses():
    class Collider:
        def __hash__(self):
            return hash("w")

        def __eq__(self, other):
            raise ValueError("no comparing")

    G = random_graph("int", 4)
    u, v = next(iter(G.edges()))
    d = G.get_edge_data(u, v)
    d.pop("w")
    d[Collider()] = 1
    assert G._weighted_size_fast("w") is None
    assert G._weighted_size_fast_float("w") is None
    with pytest.raises(ValueError, match="no comparing"):
        G._native_weighted_degree("w")
    assert G._qvx_edge_dirty_state() == "partly"


def test_a_lookup_that_mutates_the_graph_meets_the_borrow():
    G = random_graph("float", 6)
    u, v = next(iter(G.edges()))
    seen = []
    meddling = [True]

    class Meddler:
        def __hash__(self):
            return hash("w")

        def __eq__(self, other):
            if meddling[0]:
                try:
                    G.add_edge("new", "edge")
                except RuntimeError as e:
                    seen.append(str(e))
            return False

    d = G.get_edge_data(u, v)
    d.pop("w")  # the lookup of "w" now meets the meddler
    d[Meddler()] = 1
    nodes = G.number_of_nodes()
    got = G._weighted_size_fast_float("w")
    meddling[0] = False
    assert seen and set(seen) == {"Already borrowed"}
    assert G.number_of_nodes() == nodes
    assert same(got, reference_size(G, "w"))


@pytest.mark.parametrize(
    "make_whole",
    [lambda G: list(G[next(iter(G.edges()))[0]].values()), lambda G: (G.get_edge_data(*next(iter(G.edges()))), G.add_node("new"))],
    ids=["row handed out", "edge mutation while partly dirty"],
)
def test_whole_mirror_dirty(make_whole):
    G = random_graph("float", 1)
    make_whole(G)
    assert G._qvx_edge_dirty_state() == "whole"
    for m in REFUSING_METHODS:
        assert getattr(G, m)("w") is None, m
    assert G._probe_size_no_lookup("w") is None and G._probe_size_no_compensation("w") is None
    assert_same_pairs(G._native_weighted_degree("w"), reference_degrees(G, "w"))


WATCHED = """
    import random
    rnd = random.Random(3)
    G = q.Graph()
    for _ in range(60):
        G.add_edge(rnd.randrange(12), rnd.randrange(12), w=rnd.random())
    d = G.get_edge_data(*next(iter(G.edges())))
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state(), G._native_weighted_degree_float_values("w") is not None)
    d["w"] = 1e9            # reported to the watch, drained by the reader
    got = G._weighted_size_fast_float("w")
    print(G._native_weighted_degree_float_values("w"))
    degrees = [sum(dd["w"] for dd in G[n].values()) + (G[n][n]["w"] if n in G[n] else 0) for n in G]
    print(repr(got) == repr(sum(degrees) / 2), got > 1e8)
"""


def test_a_write_reported_to_the_watch_is_read_in_place():
    assert run_with_watched_dicts(WATCHED) == ["clean True", "None", "True True"]


# ---- the subset method ----


def test_subset_keeps_bunch_order_repeats_and_the_items_themselves():
    G = Graph()
    G.add_edge(1, 2, w=3)
    G.add_edge(1, 3, w=4)
    G.add_edge(2, 2, w=1)
    got = G._native_weighted_degree_subset([2, 1.0, "absent", 2, 99, True], "w")
    assert [n for n, _ in got] == [2, 1.0, 2, True]
    assert type(got[1][0]) is float and got[3][0] is True
    assert_same_list([d for _, d in got], [5, 7, 5, 7])


@pytest.mark.parametrize("kind,missing", [("int", 0.0), ("float", 0.0), ("mixed", 0.2), ("wide", 0.2)])
def test_subset_passes_match_the_interpreter(kind, missing):
    G = random_graph(kind, 9, missing)
    rnd = random.Random(2)
    bunch = [rnd.randrange(45) for _ in range(30)]
    got = G._native_weighted_degree_subset(iter(bunch), "w")
    want = dict(reference_degrees(G, "w"))
    assert_same_pairs(got, [(n, want[n]) for n in bunch if n in want])


def test_subset_rejects_unhashable_items():
    G = Graph()
    G.add_edge(1, 2)

    class NoText:
        __hash__ = None

        def __str__(self):
            raise RuntimeError("no text")

    with pytest.raises(TypeError) as info:
        G._native_weighted_degree_subset([1, [2, 3]], "w")
    assert str(info.value) == "Node [2, 3] in sequence nbunch is not a valid node."
    with pytest.raises(TypeError) as info:
        G._native_weighted_degree_subset([NoText()], "w")
    assert str(info.value) == "Node ? in sequence nbunch is not a valid node."
    with pytest.raises(TypeError):
        G._native_weighted_degree_subset(5, "w")  # not iterable


def test_subset_while_dirty_uses_the_live_values():
    G = random_graph("int", 12)
    u, v = next(iter(G.edges()))
    G.get_edge_data(u, v)["w"] = 0.125
    got = G._native_weighted_degree_subset([u, v], "w")
    want = dict(reference_degrees(G, "w"))
    assert_same_pairs(got, [(u, want[u]), (v, want[v])])


# ---- the instruments and the arguments ----


def test_instruments():
    G = random_graph("wide", 4)
    nodes = list(G)
    index = {n: i for i, n in enumerate(nodes)}
    got_lookup = G._probe_size_no_lookup("anything")
    got_plain = G._probe_size_no_compensation("w")

    def neumaier(terms):
        f = c = 0.0
        for k, x in enumerate(terms):
            if k == 0:
                f = 0.0 + x
                continue
            t = f + x
            c += (f - t) + x if abs(f) >= abs(x) else (x - t) + f
            f = t
        return f + c

    totals, plain = [], 0.0
    for n in nodes:
        row = list(G[n])
        vals = [index[m] + 0.5 for m in row]
        if vals:
            totals.append(neumaier(vals) + (index[n] + 0.5 if n in G[n] else 0.0))
        elif totals:
            totals.append(0.0)
        p = 0.0
        for m in row:
            p += float(G[n][m].get("w", 1))
        if n in G[n]:
            p += float(G[n][n].get("w", 1))
        plain += p
    assert same(got_lookup, neumaier(totals) * 0.5 if totals else 0.0)
    assert same(got_plain, plain * 0.5)


@pytest.mark.parametrize("method", REFUSING_METHODS + ("_native_weighted_degree", "_probe_size_no_compensation"))
def test_weight_must_be_a_str(method):
    G = Graph()
    with pytest.raises(TypeError, match="weight"):
        getattr(G, method)(5)
    with pytest.raises(TypeError, match="_weight"):
        G._probe_size_no_lookup(None)
    with pytest.raises(TypeError, match="weight"):
        G._native_weighted_degree_subset([], 1.5)
