"""Classic and Erdős–Rényi generators: shapes, records, gates, and streams identical to the
interpreter's random.Random (checked against loops run on the running interpreter)."""

import decimal
import math
import random
import warnings

import pytest

from quorvex import _qvx
from quorvex._qvx import DiGraph, Graph


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


@pytest.fixture
def hardened():
    _qvx.set_thread_compatibility_mode(None)
    _qvx.set_compatibility_mode("hardened")


# ---- interpreter oracles ----

def gnp_oracle(n, p, r, directed=False):
    pairs = ((u, v) for u in range(n) for v in range(n) if (v != u if directed else v > u))
    return [e for e in pairs if r.random() < p]


def gnm_oracle(n, m, r, directed=False):
    chosen, edges = set(), []
    while len(edges) < m:
        u, v = r.randrange(n), r.randrange(n)
        key = (u, v) if directed else (min(u, v), max(u, v))
        if u != v and key not in chosen:
            chosen.add(key)
            edges.append((u, v))
    return edges


def fast_gnp_oracle(n, p, r):
    lp, v, w, edges = math.log(1.0 - p), 1, -1, []
    while v < n:
        w += 1 + int(math.log(1.0 - r.random()) / lp)
        while w >= v and v < n:
            w, v = w - v, v + 1
        if v < n:
            edges.append((v, w))
    return edges


def positional(p):
    """A float as the records write it: shortest digits, no exponent, 1.0 as 1."""
    s = format(decimal.Decimal(repr(p)), "f")
    return s[:-2] if s.endswith(".0") else s


# ---- classic shapes ----

@pytest.mark.parametrize(
    "make, n, rows",
    [
        (_qvx.path_graph, 0, {}),
        (_qvx.path_graph, 1, {0: []}),
        (_qvx.path_graph, 4, {0: [1], 1: [0, 2], 2: [1, 3], 3: [2]}),
        (_qvx.star_graph, 0, {0: []}),
        (_qvx.star_graph, 3, {0: [1, 2, 3], 1: [0], 2: [0], 3: [0]}),
        (_qvx.cycle_graph, 1, {0: [0]}),
        (_qvx.cycle_graph, 2, {0: [1], 1: [0]}),
        (_qvx.cycle_graph, 4, {0: [1, 3], 1: [0, 2], 2: [1, 3], 3: [2, 0]}),
        (_qvx.empty_graph, 3, {0: [], 1: [], 2: []}),
        (_qvx.complete_graph, 1, {0: []}),
        (_qvx.complete_graph, 4, {0: [1, 2, 3], 1: [0, 2, 3], 2: [0, 1, 3], 3: [0, 1, 2]}),
    ],
)
def test_classic_rows(make, n, rows):
    G = make(n)
    assert type(G) is Graph
    assert {u: list(G.adj[u]) for u in G} == rows
    assert all(type(u) is int for u in G)
    assert G.graph == {}


def test_cycle_of_one_is_a_self_loop_and_empty_graph_defaults_to_no_nodes():
    C = _qvx.cycle_graph(1)
    assert list(C.edges()) == [(0, 0)] and C.number_of_edges() == 1
    E = _qvx.empty_graph()
    assert len(E) == 0 and [r["operation"] for r in records(E)] == ["empty_graph"]


def test_path_graph_record_in_strict_mode():
    assert records(_qvx.path_graph(3)) == [
        {
            "operation": "path_graph",
            "mode": "strict",
            "action": "allow",
            "incompatibility_probability": 0.03,
            "rationale": "generated path graph with n=3",
            "evidence": [
                {"signal": "generator_rationale", "observed_value": "generated path graph with n=3",
                 "log_likelihood_ratio": -1.0}
            ],
        }
    ]


def test_strict_mode_has_no_size_limit():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        G = _qvx.path_graph(200000)
    assert len(G) == 200000 and G.number_of_edges() == 199999


@pytest.mark.parametrize(
    "make, n, limit, nodes",
    [(_qvx.path_graph, 200000, 100000, 100000), (_qvx.star_graph, 100000, 99999, 100000),
     (_qvx.complete_graph, 2001, 2000, 2000)],
)
def test_hardened_mode_clamps_with_one_warning(hardened, make, n, limit, nodes):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = make(n)
    name = make.__name__
    text = f"{name} received n={n}; clamped to {limit} in hardened mode"
    assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, text)]
    assert len(G) == nodes
    recs = records(G)
    assert [(r["action"], r["incompatibility_probability"]) for r in recs] == [("full_validate", 0.65), ("allow", recs[1]["incompatibility_probability"])]
    assert recs[0]["rationale"] == text and recs[1]["rationale"].endswith(str(limit))


def test_warning_filter_error_returns_nothing(hardened):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="clamped to 100000"):
            _qvx.path_graph(100001)


@pytest.mark.parametrize(
    "call, exc",
    [
        (lambda: _qvx.path_graph(-1), OverflowError),
        (lambda: _qvx.path_graph(1.5), TypeError),
        (lambda: _qvx.path_graph(), TypeError),
        (lambda: _qvx.path_graph(1, 2), TypeError),
        (lambda: _qvx.gnp_random_graph(3, 0.5, -1), OverflowError),
        (lambda: _qvx.gnp_random_graph(3, 0.5, 2**64), OverflowError),
        (lambda: _qvx.gnm_random_graph(3, 1, None), AttributeError),
        (lambda: _qvx.fast_gnp_random_graph(3, 0.5, directed=1), TypeError),
    ],
)
def test_argument_errors(call, exc):
    with pytest.raises(exc):
        call()


# ---- streams ----

SEEDS = [0, 1, 42, 4294967295, 4294967296, 2**64 - 1]


@pytest.mark.parametrize("seed", SEEDS)
@pytest.mark.parametrize("n, p", [(0, 0.5), (1, 0.5), (9, 0.3), (25, 0.1), (12, 0.0), (7, 1.0)])
def test_gnp_equals_the_interpreter_loop(seed, n, p):
    want = gnp_oracle(n, p, random.Random(seed))
    G = _qvx.gnp_random_graph(n, p, seed)
    assert list(G) == list(range(n))
    assert sorted(tuple(sorted(e)) for e in G.edges()) == want
    assert _qvx.erdos_renyi_graph(n, p, seed).decision_records()[0]["rationale"] == records(G)[0]["rationale"]
    r = random.Random(seed)
    H = _qvx.gnp_random_graph(n, p, r)
    assert sorted(tuple(sorted(e)) for e in H.edges()) == want
    oracle = random.Random(seed)
    gnp_oracle(n, p, oracle)
    assert r.getstate() == oracle.getstate()
    assert records(H)[0]["rationale"] == f"generated gnp graph with n={n}, p={positional(p)}, seed=<state>"


@pytest.mark.parametrize("seed", [3, 42])
def test_gnp_digraph_equals_the_interpreter_loop(seed):
    D = _qvx.gnp_random_digraph(8, 0.4, seed)
    assert type(D) is DiGraph
    assert list(D.edges()) == gnp_oracle(8, 0.4, random.Random(seed), directed=True)


def test_gnp_digraph_complete_nodes_are_ints_with_empty_dicts():
    D = _qvx.gnp_random_digraph(3, 1.0, 5)
    assert type(D) is DiGraph
    assert list(D.edges()) == [(0, 1), (0, 2), (1, 0), (1, 2), (2, 0), (2, 1)]
    assert [type(u) for u in D] == [int, int, int]
    assert list(D.nodes(data=True)) == [(0, {}), (1, {}), (2, {})]
    D.nodes[1]["x"] = 1
    assert D.nodes[0] == {} and D.nodes[1] == {"x": 1}


@pytest.mark.parametrize("seed", [0, 7, 4294967296])
@pytest.mark.parametrize("directed", [False, True])
@pytest.mark.parametrize("n, m", [(10, 12), (30, 50), (2, 0)])
def test_gnm_equals_the_interpreter_loop(seed, directed, n, m):
    make = _qvx.gnm_random_digraph if directed else _qvx.gnm_random_graph
    want = gnm_oracle(n, m, random.Random(seed), directed)
    G = make(n, m, seed)
    got = list(G.edges())
    if directed:
        assert got == [e for u in range(n) for e in want if e[0] == u]  # rows in insertion order
    else:
        assert {frozenset(e) for e in got} == {frozenset(e) for e in want}
        assert [list(G.adj[u]) for u in G] == [list(dict.fromkeys(
            v for e in want for v in e if u in e and v != u)) for u in range(n)]
    r = random.Random(seed)
    make(n, m, r)
    oracle = random.Random(seed)
    gnm_oracle(n, m, oracle, directed)
    assert r.getstate() == oracle.getstate()


@pytest.mark.parametrize("n, m", [(0, 3), (1, 3), (2, 1), (4, 6), (4, 100)])
def test_gnm_saturated_draws_nothing(n, m):
    r = random.Random(9)
    before = r.getstate()
    G = _qvx.gnm_random_graph(n, m, r)
    assert r.getstate() == before
    assert G.number_of_edges() == n * (n - 1) // 2
    assert records(G)[0]["rationale"] == f"gnm graph saturated to complete graph: n={n}, m={m}, seed=<state>"


@pytest.mark.parametrize("seed", [0, 11, 2**64 - 1])
@pytest.mark.parametrize("n, p", [(50, 0.1), (200, 0.02), (30, 0.5)])
def test_fast_gnp_equals_the_interpreter_gap_loop(seed, n, p):
    want = fast_gnp_oracle(n, p, random.Random(seed))
    G = _qvx.fast_gnp_random_graph(n, p, seed)
    assert {frozenset(e) for e in G.edges()} == {frozenset(e) for e in want}
    assert G.number_of_edges() == len(want)


def test_fast_gnp_default_seed_is_zero():
    a = _qvx.fast_gnp_random_graph(40, 0.2)
    b = _qvx.fast_gnp_random_graph(40, 0.2, None, create_using=object())
    c = _qvx.fast_gnp_random_graph(40, 0.2, 0)
    assert list(a.edges()) == list(b.edges()) == list(c.edges())
    assert records(a)[0]["rationale"] == "generated fast_gnp graph: n=40, p=0.2, directed=false, seed=0"


@pytest.mark.parametrize("p, edges, text", [
    (1.0, [(0, 1), (0, 2), (1, 2)], "fast_gnp complete: n=3, p=1"),
    (0.0, [], "fast_gnp empty: n=3, p=0"),
    (2.0**-60, [], f"generated fast_gnp graph: n=3, p={positional(2.0**-60)}, directed=false, seed=<state>"),
])
def test_fast_gnp_cases_that_draw_nothing(p, edges, text):
    r = random.Random(1)
    before = r.getstate()
    G = _qvx.fast_gnp_random_graph(3, p, r)
    assert list(G.edges()) == edges
    assert r.getstate() == before
    assert records(G)[0]["rationale"] == text


def test_fast_gnp_directed_passes_in_order():
    D = _qvx.fast_gnp_random_graph(60, 0.1, 4, directed=True)
    assert type(D) is DiGraph
    kinds = [u < v for u, v in D.edges()]
    assert any(kinds) and not all(kinds)
    assert D.number_of_edges() > 0


# ---- gates and seed import ----

def test_strict_probability_out_of_range_is_value_error():
    with pytest.raises(ValueError) as e:
        _qvx.gnp_random_graph(4, 1.5, 1)
    assert str(e.value) == 'FailClosed { operation: "gnp_random_graph", reason: "p=1.5 is outside [0.0, 1.0]" }'
    with pytest.raises(ValueError, match='reason: "p is NaN"'):
        _qvx.gnp_random_graph(4, float("nan"), 1)


def test_hardened_probability_is_clamped(hardened):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = _qvx.gnp_random_graph(4, 1.5, 1)
    assert [str(w.message) for w in caught] == [
        "gnp_random_graph received out-of-range probability p=1.5; clamped to p=1"]
    assert G.number_of_edges() == 6
    last = records(G)[-1]
    assert (last["action"], last["incompatibility_probability"]) == ("full_validate", 0.35)
    assert last["rationale"] == "generated gnp graph with n=4, p=1, seed=1"


class State:
    def __init__(self, state):
        self.state, self.set = state, []

    def getstate(self):
        return self.state

    def setstate(self, s):
        self.set.append(s)


def good_state():
    return random.Random(3).getstate()


@pytest.mark.parametrize(
    "state, exc, msg",
    [
        ((good_state()[0], good_state()[1][:624] + (625,), None), ValueError, "random.Random state index out of range"),
        (good_state() + (None,), ValueError, r"getstate\(\) is not an MT19937 state"),
        ((3, good_state()[1][:624], None), ValueError, r"getstate\(\) is not an MT19937 state"),
        ([1, 2, 3], TypeError, "PyTuple"),
        ((1,), IndexError, None),
        ((3, (1.5,) + good_state()[1][1:], None), TypeError, None),
        ((3, (2**32,) + good_state()[1][1:], None), OverflowError, None),
    ],
)
def test_seed_import_failures(state, exc, msg):
    s = State(state)
    with pytest.raises(exc, match=msg):
        _qvx.gnp_random_graph(3, 0.5, s)
    assert s.set == []


def test_write_back_keeps_version_and_gauss_and_happens_on_failure():
    s = State((3, random.Random(8).getstate()[1], 0.25))
    with pytest.raises(ValueError):
        _qvx.gnp_random_graph(4, 1.5, s)
    assert len(s.set) == 1 and s.set[0][0] == 3 and s.set[0][2] == 0.25


def test_raising_setstate_replaces_the_result():
    class Bad(random.Random):
        def setstate(self, state):
            raise KeyError("no")

    with pytest.raises(KeyError):
        _qvx.gnp_random_graph(4, 0.5, Bad(2))


def test_bool_seed_is_one():
    assert list(_qvx.gnp_random_graph(10, 0.5, True).edges()) == list(_qvx.gnp_random_graph(10, 0.5, 1).edges())


def test_hardened_random_graph_node_count_is_clamped(hardened):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = _qvx.gnm_random_graph(30000, 10, 1)
    assert [str(w.message) for w in caught] == [
        "gnm_random_graph received n=30000; clamped to 20000 in hardened mode"]
    assert len(G) == 20000 and G.number_of_edges() == 10
    assert records(G)[-1]["rationale"] == "generated gnm graph with n=20000, m=10, seed=1"
