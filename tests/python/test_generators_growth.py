"""Random growth generators: the stochastic block model, the random lobster, GN / GNC / GNR and
Barabási–Albert, each against a small oracle written from its draw description and run on the
interpreter's own random.Random (the block model on its own 64-bit LCG)."""

import bisect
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


# ---- oracles ----

def gn_oracle(n, r):
    if n < 2:
        return []
    edges, ds = [(1, 0)], [1.0, 1.0]
    for source in range(2, n):
        total, partial, c = sum(ds), 0.0, [0.0]
        for d in ds:
            partial += d
            c.append(partial / total)
        w = bisect.bisect_left(c, r.random())
        target = w - 1 if w > 0 else source - 1
        edges.append((source, target))
        ds.append(1.0)
        ds[target] += 1.0
    return edges


def gnc_oracle(n, r):
    succ, edges = [[] for _ in range(n)], []
    for source in range(1, n):
        t = r._randbelow(source)
        for s in succ[t]:
            edges.append((source, s))
            succ[source].append(s)
        edges.append((source, t))
        succ[source].append(t)
    return edges


def gnr_oracle(n, p, r):
    succ, edges = [0] * n, []
    for source in range(1, n):
        t = r._randbelow(source)
        x = r.random()
        if t != 0 and x < p:
            t = succ[t]
        succ[source] = t
        edges.append((source, t))
    return edges


def ba_oracle(n, m, r):
    edges = [(0, v) for v in range(1, m + 1)]
    repeated = [0] * m + list(range(1, m + 1))
    for source in range(m + 1, n):
        cap = min(m, len(set(repeated)))
        targets = set()
        while len(targets) < cap:
            targets.add(repeated[r._randbelow(len(repeated))])
        for t in sorted(targets):
            edges.append((source, t))
        repeated.extend(sorted(targets))
        repeated.extend([source] * m)
    return edges


def lobster_oracle(n, p1, p2, r):
    p1, p2 = abs(p1), abs(p2)
    length = int(n * (2 * r.random()) + 0.5)
    edges = [(j, j + 1) for j in range(length - 1)]
    if length == 0:
        return 0, edges
    c = length - 1
    for j in range(length):
        while r.random() < p1:
            c += 1
            leg = c
            edges.append((j, leg))
            while r.random() < p2:
                c += 1
                edges.append((leg, c))
    return c + 1, edges


def sbm_oracle(sizes, p, seed):
    block = [b for b, s in enumerate(sizes) for _ in range(s)]
    n, x, edges = len(block), (seed + 1) % 2**64, []
    for u in range(n):
        for v in range(u + 1, n):
            x = (x * 6364136223846793005 + 1442695040888963407) % 2**64
            if (x >> 11) * 2.0**-53 < p[block[u]][block[v]]:
                edges.append((u, v))
    return edges


def rows_of(n, edges):
    """The adjacency rows an undirected store gets from `edges` inserted in order."""
    rows = {u: [] for u in range(n)}
    for u, v in edges:
        rows[u].append(v)
        if u != v:
            rows[v].append(u)
    return rows


def rows(G):
    return {u: list(G.adj[u]) for u in G}


def same_stream(r, oracle):
    return r.getstate() == oracle.getstate()


# ---- GN / GNC / GNR ----

def test_gn_of_two_is_one_edge_without_a_draw():
    r = random.Random(5)
    before = r.getstate()
    G = _qvx.gn_graph(2, r)
    assert type(G) is DiGraph and list(G.edges()) == [(1, 0)]
    assert r.getstate() == before


@pytest.mark.parametrize("seed", range(40))
def test_gn_of_three_is_decided_by_one_draw(seed):
    r, oracle = random.Random(seed), random.Random(seed)
    x = oracle.random()
    G = _qvx.gn_graph(3, r)
    assert list(G.edges()) == [(1, 0), (2, 0 if 0 < x <= 0.5 else 1)]
    assert same_stream(r, oracle)


GROWTH_CASES = [(0, 0), (1, 0), (2, 7), (3, 1), (10, 42), (60, 3), (300, 2**64 - 1), (500, 4294967296)]


@pytest.mark.parametrize("n, seed", GROWTH_CASES)
def test_growing_networks_equal_their_oracles(n, seed):
    cases = [
        (_qvx.gn_graph(n, seed), gn_oracle(n, random.Random(seed))),
        (_qvx.gnc_graph(n, seed), gnc_oracle(n, random.Random(seed))),
    ]
    for p in (0.0, 0.5, 1.5, -1.0, math.nan):
        cases.append((_qvx.gnr_graph(n, p, seed), gnr_oracle(n, p, random.Random(seed))))
    for G, want in cases:
        assert list(G) == list(range(n))
        assert list(G.edges()) == want
        assert all(type(u) is int and G.nodes[u] == {} for u in G)


@pytest.mark.parametrize("make, oracle", [
    (lambda n, s: _qvx.gn_graph(n, s), gn_oracle),
    (lambda n, s: _qvx.gnc_graph(n, s), gnc_oracle),
    (lambda n, s: _qvx.gnr_graph(n, 0.3, s), lambda n, r: gnr_oracle(n, 0.3, r)),
])
def test_growing_networks_take_a_random_and_advance_it(make, oracle):
    r, probe = random.Random(11), random.Random(11)
    want = oracle(40, probe)
    assert list(make(40, r).edges()) == want == list(make(40, 11).edges())
    assert same_stream(r, probe)


def test_gnr_redirects_only_by_strict_comparison_and_never_from_zero():
    G = _qvx.gnr_graph(200, 1.5, 9)
    assert all(G.out_degree(u) == 1 for u in range(1, 200)) and G.out_degree(0) == 0
    # p above one redirects every pick that is not node 0: the targets are the older chains' ends
    assert all(v == 0 for _, v in G.edges())


@pytest.mark.parametrize("name, call", [
    ("gn_graph", lambda s: _qvx.gn_graph(5, s)),
    ("gnc_graph", lambda s: _qvx.gnc_graph(5, s)),
    ("gnr_graph", lambda s: _qvx.gnr_graph(5, 0.25, s)),
])
def test_growing_network_records_and_default_seed(name, call):
    G = call(None)
    assert list(G.edges()) == list(call(0).edges())
    text = f"generated {name}: n=5" + (", p=0.25" if name == "gnr_graph" else "") + ", seed=0"
    assert [(r["operation"], r["action"], r["incompatibility_probability"], r["rationale"]) for r in records(G)] == [
        (name, "allow", 0.08, text)]
    assert records(call(random.Random(1)))[0]["rationale"].endswith("seed=<state>")


@pytest.mark.parametrize("n", [0, 1])
@pytest.mark.parametrize("make", [_qvx.gn_graph, _qvx.gnc_graph, lambda n, seed: _qvx.gnr_graph(n, 0.5, seed)])
def test_growing_networks_below_two_nodes_draw_nothing(make, n):
    r = random.Random(3)
    before = r.getstate()
    G = make(n, seed=r)
    assert list(G) == list(range(n)) and G.number_of_edges() == 0
    rec = records(G)
    assert len(rec) == 1 and rec[0]["incompatibility_probability"] == 0.05
    assert rec[0]["rationale"].endswith(f"_graph n={n}")
    assert r.getstate() == before


def test_growing_networks_ignore_create_using():
    for cu in (Graph, DiGraph(), "anything"):
        assert list(_qvx.gnc_graph(12, 4, create_using=cu).edges()) == list(_qvx.gnc_graph(12, 4).edges())


def test_growing_network_size_gate_in_hardened_mode(hardened):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = _qvx.gnr_graph(100001, 0.5, 1)
    assert len(G) == 100000
    assert [str(w.message) for w in caught] == ["gnr_graph received n=100001; clamped to 100000 in hardened mode"]


# ---- Barabási–Albert ----

@pytest.mark.parametrize("n, m, seed", [
    (2, 1, 0), (3, 1, 5), (10, 1, 1), (10, 3, 42), (30, 2, 7), (50, 5, 2**64 - 1), (200, 4, 12), (7, 6, 3)])
def test_barabasi_albert_equals_its_oracle(n, m, seed):
    G = _qvx.barabasi_albert_graph(n, m, seed)
    assert type(G) is Graph and list(G) == list(range(n))
    assert rows(G) == rows_of(n, ba_oracle(n, m, random.Random(seed)))
    r, oracle = random.Random(seed), random.Random(seed)
    ba_oracle(n, m, oracle)
    assert rows(_qvx.barabasi_albert_graph(n, m, r)) == rows(G)
    assert same_stream(r, oracle)


def test_barabasi_albert_star_only_draws_nothing_and_records():
    r = random.Random(2)
    before = r.getstate()
    G = _qvx.barabasi_albert_graph(4, 3, r)
    assert rows(G) == rows_of(4, [(0, 1), (0, 2), (0, 3)]) and r.getstate() == before
    assert [x["operation"] for x in records(G)] == ["star_graph", "barabasi_albert_graph"]
    assert records(G)[-1]["rationale"] == "generated barabasi-albert graph with n=4, m=3, seed=<state>"


@pytest.mark.parametrize("call, exc, text", [
    (lambda: _qvx.barabasi_albert_graph(5, 0, 1), ValueError, "requires 1 <= m < n, got m=0, n=5"),
    (lambda: _qvx.barabasi_albert_graph(5, 5, 1), ValueError, "requires 1 <= m < n, got m=5, n=5"),
    (lambda: _qvx.barabasi_albert_graph(0, 1, 1), ValueError, "got m=1, n=0"),
    (lambda: _qvx.barabasi_albert_graph(5, 2, None), AttributeError, "getstate"),
    (lambda: _qvx.barabasi_albert_graph(-1, 2, 1), OverflowError, None),
    (lambda: _qvx.barabasi_albert_graph(5, 2.0, 1), TypeError, "argument 'm'"),
])
def test_barabasi_albert_refusals(call, exc, text):
    with pytest.raises(exc, match=text):
        call()


def test_barabasi_albert_refusal_carries_the_debug_text():
    with pytest.raises(ValueError) as e:
        _qvx.barabasi_albert_graph(5, 0, 1)
    assert str(e.value) == (
        'FailClosed { operation: "barabasi_albert_graph", reason: "requires 1 <= m < n, got m=0, n=5" }')


def test_barabasi_albert_hardened_clamp_then_m_test(hardened):
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        with pytest.raises(ValueError, match="got m=25000, n=20000"):
            _qvx.barabasi_albert_graph(30000, 25000, 1)


# ---- random lobster ----

@pytest.mark.parametrize("n, p1, p2, seed", [
    (0, 0.5, 0.5, 1), (1, 0.9, 0.9, 3), (5, 0.0, 0.5, 2), (10, 0.5, 0.4, 42), (30, 0.8, 0.6, 7),
    (20, -0.5, -0.3, 9), (20, math.nan, 0.5, 4), (12, 0.7, math.nan, 5), (100, 0.3, 0.3, 2**64 - 1)])
def test_lobster_equals_its_oracle(n, p1, p2, seed):
    r, oracle = random.Random(seed), random.Random(seed)
    nodes, edges = lobster_oracle(n, p1, p2, oracle)
    G = _qvx.random_lobster_graph_lazy_int(n, p1, p2, r)
    assert type(G) is Graph and list(G) == list(range(nodes))
    assert rows(G) == rows_of(nodes, edges)
    assert same_stream(r, oracle)
    assert rows(_qvx.random_lobster_graph_lazy_int(n, p1, p2, seed)) == rows(G)


def test_lobster_sign_is_ignored():
    assert list(_qvx.random_lobster_graph_lazy_int(40, -0.5, 0.5, 8).edges()) == list(
        _qvx.random_lobster_graph_lazy_int(40, 0.5, -0.5, 8).edges())


@pytest.mark.parametrize("p1, p2", [(1.0, 0.5), (-1.0, 0.5), (0.5, 1.0), (0.2, -3.0)])
def test_lobster_refuses_before_any_draw(p1, p2):
    r = random.Random(1)
    before = r.getstate()
    with pytest.raises(ValueError) as e:
        _qvx.random_lobster_graph_lazy_int(10, p1, p2, r)
    assert str(e.value) == ('FailClosed { operation: "random_lobster_graph", '
                            'reason: "Probability values for `p1` and `p2` must both be < 1." }')
    assert r.getstate() == before


def test_lobster_log_holds_only_the_batch_records():
    G = _qvx.random_lobster_graph_lazy_int(10, 0.5, 0.5, 1)
    assert "generator_rationale" not in str(records(G))


# ---- stochastic block model ----

@pytest.mark.parametrize("sizes, p, seed", [
    ([], [], 0), ([0, 3], [[0.0, 0.0], [0.0, 0.6]], 1), ([3, 4], [[0.7, 0.2], [0.2, 0.4]], 42),
    ([5, 0, 6, 2], [[0.3, 1.0, 0.1, 0.0], [1.0, 0.5, 0.5, 0.5], [0.1, 0.5, 0.9, 0.2], [0.0, 0.5, 0.2, 1.0]],
     2**64 - 1),
    ([1, 1], [[0.5, 0.5], [0.5 + 1e-9, 0.5]], 7)])
def test_block_model_equals_its_lcg_oracle(sizes, p, seed):
    G = _qvx.stochastic_block_model(sizes, p, seed)
    assert type(G) is Graph and list(G) == list(range(sum(sizes)))
    assert rows(G) == rows_of(sum(sizes), sbm_oracle(sizes, p, seed))
    assert all(G.nodes[u] == {} for u in G) and G.graph == {}


def test_block_model_seed_none_is_seed_zero_and_ignores_the_mode(hardened):
    sizes, p = [6, 6], [[0.5, 0.3], [0.3, 0.5]]
    G = _qvx.stochastic_block_model(sizes, p)
    assert list(G.edges()) == list(_qvx.stochastic_block_model(sizes, p, None).edges())
    assert list(G.edges()) == list(_qvx.stochastic_block_model(sizes, p, 0).edges())
    assert {r["mode"] for r in records(G)} == {"strict"}
    assert "generator_rationale" not in str(records(G))


@pytest.mark.parametrize("sizes, p, text", [
    ([1], [[0.5], [0.5]], "'sizes' and 'p' do not match."),
    ([1, 2], [[0.5]], "'sizes' and 'p' do not match."),
    ([1, 2], [[0.5], [2.0, 0.5]], "'p' must be a square matrix."),
    ([1, 2], [[0.5, 2.0], [0.5]], "Entries of 'p' not in [0,1]."),
    ([1], [[math.nan]], "Entries of 'p' not in [0,1]."),
    ([1, 1], [[0.5, -0.1], [-0.1, 0.5]], "Entries of 'p' not in [0,1]."),
    ([1, 1], [[0.5, 0.4], [0.3, 0.5]], "'p' must be symmetric."),
])
def test_block_model_validation_order(sizes, p, text):
    with pytest.raises(ValueError) as e:
        _qvx.stochastic_block_model(sizes, p)
    assert str(e.value) == text


@pytest.mark.parametrize("call, exc", [
    (lambda: _qvx.stochastic_block_model("ab", [[0.5]]), TypeError),
    (lambda: _qvx.stochastic_block_model([1], "a"), TypeError),
    (lambda: _qvx.stochastic_block_model([1], [["x"]]), TypeError),
    (lambda: _qvx.stochastic_block_model([-1], [[0.5]]), OverflowError),
    (lambda: _qvx.stochastic_block_model([1], [[0.5]], random.Random(1)), TypeError),
    (lambda: _qvx.stochastic_block_model([2**63, 2**63], [[0.5, 0.5], [0.5, 0.5]]), ValueError),
])
def test_block_model_argument_errors(call, exc):
    with pytest.raises(exc):
        call()


def test_block_model_item_conversion_that_mutates_the_list_is_harmless():
    sizes = [2, 2]

    class Shrinking:
        def __index__(self):
            sizes.clear()
            return 3

    sizes.append(Shrinking())
    G = _qvx.stochastic_block_model(sizes, [[0.5, 0.5, 0.5]] * 3, 1)
    assert len(G) == 7


# ---- sizes beyond memory ----

@pytest.mark.parametrize("call", [
    lambda: _qvx.path_graph(2**62), lambda: _qvx.star_graph(2**62), lambda: _qvx.empty_graph(2**62),
    lambda: _qvx.cycle_graph(2**62), lambda: _qvx.gnm_random_graph(2**62, 1, 1),
    lambda: _qvx.fast_gnp_random_graph(2**62, 0.0),
    lambda: _qvx.barabasi_albert_graph(2**62, 1, 1), lambda: _qvx.barabasi_albert_graph(2**62, 2**62 - 1, 1),
    lambda: _qvx.gn_graph(2**62), lambda: _qvx.gnr_graph(2**62, 0.5),
    lambda: _qvx.random_lobster_graph_lazy_int(2**64 - 1, 0.0, 0.0, 1),
    lambda: _qvx.stochastic_block_model([2**62], [[0.5]]),
])
def test_node_counts_beyond_memory_are_memory_errors(call):
    with pytest.raises(MemoryError):
        call()
