"""Powerlaw cluster, random regular and small-world generators, each against an oracle written from
its draw description and run on the interpreter's own random.Random and (for the candidate and
edge orders) the interpreter's own set."""

import math
import random
import warnings
from collections import deque

import pytest

from quorvex import _qvx
from quorvex._qvx import Graph


def records(G):
    return [(r["operation"], r["action"], r["incompatibility_probability"], r["rationale"])
            for r in G.decision_records()]


@pytest.fixture
def hardened():
    _qvx.set_thread_compatibility_mode(None)
    _qvx.set_compatibility_mode("hardened")


def CountingRandom(seed):
    """A random.Random counting the oracle's random() calls, the draws besides _randbelow (set on the
    instance: a subclass overriding random() would change how _randbelow draws)."""
    r = random.Random(seed)
    r.randoms = 0
    draw = r.random

    def counted():
        r.randoms += 1
        return draw()

    r.random = counted
    return r


def rows(G):
    return {u: list(G.adj[u]) for u in G}


class Store:
    """An undirected store as the interpreter's dict-of-dicts: rows in insertion order, edges in
    insertion order, a present edge skipped."""

    def __init__(self, n):
        self.rows = {u: [] for u in range(n)}
        self.inserted = []

    def add(self, u, v):
        if v in self.rows[u]:
            return
        self.rows[u].append(v)
        if u != v:
            self.rows[v].append(u)
        self.inserted.append((min(u, v), max(u, v)))


@pytest.fixture
def store_order(hooks):
    """The edges of a graph's store in store order, as (lo, hi) ints."""
    def order(G):
        how, (_, edges) = hooks.graph_ref_projection(G, "undirected")
        assert how == "own"
        return [tuple(sorted((int(u), int(v)))) for u, v, _ in edges]
    return order


# ---- the interpreter's set table ----

def test_set_model_pops_nine_before_two(hooks):
    assert hooks.set_order_after_adds([2, 9]) == [9, 2] == list({2, 9})
    assert hooks.set_order_after_adds([9, 2]) == [9, 2]


@pytest.mark.parametrize("pool", [range(8), range(40), range(5000), [k * 8 + 1 for k in range(60)]],
                         ids=["below 8", "below 40", "below 5000", "sharing low bits"])
def test_set_model_iterates_as_a_set_built_by_adds(hooks, pool):
    rng = random.Random(len(pool))
    for _ in range(300):
        keys = rng.sample(list(pool), rng.randint(0, min(len(pool), 60)))
        s = set()
        for k in keys:
            s.add(k)
        assert hooks.set_order_after_adds(keys) == list(s), keys


def test_five_candidates_grow_the_table_before_it_is_read(hooks):
    # 4 keys in 8 slots put 17 after 3; the fifth grows the table to 32, where each sits at its hash.
    assert hooks.set_order_after_adds([9, 2, 17, 3]) == [9, 2, 3, 17]
    assert hooks.set_order_after_adds([9, 2, 17, 3, 4]) == [2, 3, 4, 9, 17] == list(set([9, 2, 17, 3, 4]))
    assert hooks.set_mask_after(5) == 31


# ---- powerlaw cluster ----

def powerlaw_oracle(n, m, p, r):
    g = Store(n)
    repeated = list(range(m))
    for source in range(m, n):
        candidates, seen = [], set()
        while len(candidates) < m:
            x = repeated[r._randbelow(len(repeated))]
            if x not in seen:
                seen.add(x)
                candidates.append(x)
        table = set()
        for x in candidates:
            table.add(x)
        queue = deque(table)
        linked = set()

        def link(v):
            g.add(source, v)
            linked.add(v)
            repeated.append(v)

        target = queue.popleft()
        link(target)
        count = 1
        while count < m:
            if r.random() < p:
                tri = [x for x in g.rows[target] if x != source and x not in linked]
                if tri:
                    link(tri[r._randbelow(len(tri))])
                    count += 1
                    continue
            if not queue:
                break
            target = queue.popleft()
            link(target)
            count += 1
        repeated.extend([source] * m)
    return g


@pytest.mark.parametrize("n, m, p, seed", [
    (1, 1, 0.5, 0), (5, 5, 0.5, 1), (6, 5, 0.0, 2), (30, 2, 0.0, 3), (60, 3, 0.5, 4), (80, 4, 1.0, 5),
    (120, 6, 0.7, 2**64 - 1), (200, 12, 0.3, 7),
])
def test_powerlaw_cluster_equals_its_oracle(store_order, n, m, p, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = powerlaw_oracle(n, m, p, probe)
    G = _qvx.powerlaw_cluster_graph(n, m, p, r)
    assert type(G) is Graph and list(G) == list(range(n))
    assert rows(G) == want.rows
    assert store_order(G) == want.inserted
    assert r.getstate() == probe.getstate()
    assert rows(_qvx.powerlaw_cluster_graph(n, m, p, seed)) == want.rows
    assert records(_qvx.powerlaw_cluster_graph(n, m, p, seed)) == [
        ("powerlaw_cluster_graph", "allow", 0.08,
         f"generated powerlaw cluster graph with n={n}, m={m}, p={p:g}, seed={seed}")]


@pytest.mark.parametrize("p", [0.0, 0.5, 1.0])
def test_powerlaw_cluster_with_one_edge_per_node_draws_no_random(p):
    r, probe = random.Random(3), CountingRandom(3)
    want = powerlaw_oracle(50, 1, p, probe)
    G = _qvx.powerlaw_cluster_graph(50, 1, p, r)
    assert probe.randoms == 0 and r.getstate() == probe.getstate()
    assert rows(G) == want.rows and G.number_of_edges() == 49


def test_powerlaw_cluster_first_node_links_to_all_seed_nodes_in_order():
    r = CountingRandom(8)
    G = _qvx.powerlaw_cluster_graph(5, 4, 1.0, 8)
    assert list(G.adj[4]) == [0, 1, 2, 3]
    powerlaw_oracle(5, 4, 1.0, r)
    assert r.randoms == 3  # one per further edge, none closing a triangle


@pytest.mark.parametrize("n, m, p, seed, exc, text", [
    (5, 0, 0.5, 1, ValueError, "requires 1 <= m <= n, got m=0, n=5"),
    (5, 6, 0.5, 1, ValueError, "requires 1 <= m <= n, got m=6, n=5"),
    (5, 2, 1.5, 1, ValueError, "p=1.5 is outside [0.0, 1.0]"),
    (5, 2, math.nan, 1, ValueError, "p is NaN"),
    (5, 2, 0.5, None, AttributeError, "getstate"),
    (-1, 2, 0.5, 1, OverflowError, "negative|n"),
    (5, 2, "x", 1, TypeError, "p"),
])
def test_powerlaw_cluster_refusals(n, m, p, seed, exc, text):
    with pytest.raises(exc, match=text.replace("[", r"\[").replace(".", r"\.")):
        _qvx.powerlaw_cluster_graph(n, m, p, seed)


def test_powerlaw_cluster_hardened_clamps_with_a_warning(hardened):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = _qvx.powerlaw_cluster_graph(20, 2, 1.5, 4)
    assert [w.category for w in caught] == [RuntimeWarning]
    assert rows(G) == powerlaw_oracle(20, 2, 1.0, random.Random(4)).rows
    assert records(G)[-1][3] == "generated powerlaw cluster graph with n=20, m=2, p=1, seed=4"


# ---- random regular ----

def pairing_pass(stubs, edges, accepted, r):
    r.shuffle(stubs)
    left = {}
    for i in range(0, len(stubs) - 1, 2):
        u, v = sorted(stubs[i:i + 2])
        if u == v or (u, v) in edges:
            left[u] = left.get(u, 0) + 1
            left[v] = left.get(v, 0) + 1
        else:
            edges.add((u, v))
            accepted.append((u, v))
    return left


def placeable(nodes, edges):
    return len(nodes) >= 2 and (not edges or any(
        (min(a, b), max(a, b)) not in edges for i, a in enumerate(nodes) for b in nodes[:i]))


def regular_oracle(d, n, r):
    """The edges accepted by the first successful attempt (node-major stubs, ascending pool)."""
    for _ in range(100):
        stubs, edges, accepted = [v for v in range(n) for _ in range(d)], set(), []
        while stubs:
            left = pairing_pass(stubs, edges, accepted, r)
            if not left:
                return accepted
            if not placeable(sorted(left), edges):
                break
            stubs = [v for v in sorted(left) for _ in range(left[v])]
        else:
            return accepted
    return None


def pyset_oracle(d, n, r):
    if n == 0 or d == 0:
        return set()
    while True:
        stubs, edges, accepted = list(range(n)) * d, set(), []
        while stubs:
            left = pairing_pass(stubs, edges, accepted, r)
            if not left:
                break
            if not placeable(list(left), edges):
                break
            stubs = [v for v, c in left.items() for _ in range(c)]
        if not left:
            out = set()
            for e in accepted:
                out.add(e)
            return out


@pytest.mark.parametrize("d, n, seed", [(1, 2, 0), (3, 4, 1), (2, 7, 2), (3, 10, 3), (4, 25, 4), (5, 40, 9),
                                        (7, 30, 2**64 - 1), (3, 200, 6)])
def test_random_regular_equals_its_oracle(store_order, d, n, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = regular_oracle(d, n, probe)
    G = _qvx.random_regular_graph(d, n, r)
    assert r.getstate() == probe.getstate()
    assert list(G) == list(range(n)) and all(G.degree(u) == d for u in G)
    assert store_order(G) == want  # in acceptance order
    assert store_order(_qvx.random_regular_graph(d, n, seed)) == want
    assert records(G) == [("random_regular_graph", "allow", 0.08,
                           f"generated random regular graph with n={n}, d={d}, seed=<state>")]


def test_random_regular_without_degree_is_isolated_nodes_without_a_draw():
    r = random.Random(5)
    before = r.getstate()
    G = _qvx.random_regular_graph(0, 5, r)
    assert list(G) == [0, 1, 2, 3, 4] and G.number_of_edges() == 0 and r.getstate() == before


@pytest.mark.parametrize("d, n, text", [
    (1, 3, "n*d must be even, got n=3, d=1"),
    (3, 3, "n*d must be even, got n=3, d=3"),
    (4, 4, "d must be < n, got n=4, d=4"),
    (2, 0, "d must be < n, got n=0, d=2"),
    (0, 0, "d must be < n, got n=0, d=0"),
])
def test_random_regular_refusals(d, n, text):
    with pytest.raises(ValueError, match=text.replace("*", r"\*")):
        _qvx.random_regular_graph(d, n, 1)


@pytest.mark.parametrize("d, n, seed", [(1, 2, 0), (3, 4, 1), (2, 9, 2), (3, 10, 3), (4, 25, 4), (6, 41, 5),
                                        (3, 300, 2**64 - 1)])
def test_regular_pyset_equals_its_oracle(store_order, d, n, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = pyset_oracle(d, n, probe)
    got = _qvx.random_regular_edges_pyset(d, n, r)
    assert type(got) is set and got == want and list(got) == list(want)
    assert r.getstate() == probe.getstate()
    G = _qvx.random_regular_graph_pyset_order(d, n, seed)
    assert type(G) is Graph and list(G) == list(range(n))
    assert store_order(G) == list(want)
    assert G.decision_records()[0]["operation"] != "generator_rationale" and len(G.decision_records()) == 2


@pytest.mark.parametrize("d, n", [(0, 0), (0, 5), (4, 0)])
def test_regular_pyset_without_nodes_or_degree_is_empty_without_a_draw(d, n):
    r = random.Random(2)
    before = r.getstate()
    assert _qvx.random_regular_edges_pyset(d, n, r) == set() and r.getstate() == before
    G = _qvx.random_regular_graph_pyset_order(d, n, 2)
    assert list(G) == list(range(n)) and G.number_of_edges() == 0


@pytest.mark.parametrize("call, text", [
    (lambda: _qvx.random_regular_edges_pyset(3, 3, 1), "n*d must be even, got n=3, d=3"),
    (lambda: _qvx.random_regular_edges_pyset(1, 5, 1), "n*d must be even, got n=5, d=1"),
    (lambda: _qvx.random_regular_edges_pyset(5, 4, 1), "d must be < n, got n=4, d=5"),
    (lambda: _qvx.random_regular_edges_pyset(4, 4, None), "d must be < n, got n=4, d=4"),
    (lambda: _qvx.random_regular_graph_pyset_order(2, 2, 1), "d must be < n, got n=2, d=2"),
    (lambda: _qvx.random_regular_edges_pyset(2, 2**63, None), "n * d is too large"),
    (lambda: _qvx.random_regular_graph_pyset_order(2, 2**63, None), f"n {2**63} exceeds i64"),
])
def test_regular_pyset_refuses_input_without_a_regular_graph(call, text):
    with pytest.raises(ValueError, match=text.replace("*", r"\*")):
        call()


def test_regular_pyset_seed_none_fails_on_the_state_road():
    with pytest.raises(AttributeError, match="getstate"):
        _qvx.random_regular_edges_pyset(1, 2, None)


# ---- small world ----

def ring_lattice(n, h):
    return [(i, (i + j) % n) for j in range(1, h + 1) for i in range(n)]


def ws_oracle(n, k, p, r):
    lattice = ring_lattice(n, k // 2)
    adj, edges = {u: [] for u in range(n)}, set()
    for u, v in lattice:
        adj[u].append(v)
        adj[v].append(u)
        edges.add(frozenset((u, v)))
    for u, v in lattice:
        if r.random() < p:
            w = r._randbelow(n)
            while True:
                if w != u and frozenset((u, w)) not in edges:
                    adj[u].remove(v)
                    adj[v].remove(u)
                    edges.discard(frozenset((u, v)))
                    adj[u].append(w)
                    adj[w].append(u)
                    edges.add(frozenset((u, w)))
                    break
                w = r._randbelow(n)
                if len(adj[u]) >= n - 1:
                    break
    return adj, [(u, x) for u in range(n) for x in adj[u] if x > u]


def nws_oracle(n, k, p, r):
    g = Store(n)
    for u, v in ring_lattice(n, k // 2):
        g.add(u, v)
    snapshot = [(u, x) for u in range(n) for x in g.rows[u] if x > u]
    for u, _ in snapshot:
        if r.random() < p:
            w = r._randbelow(n)
            while True:
                if w != u and w not in g.rows[u]:
                    g.add(u, w)
                    break
                w = r._randbelow(n)
                if len(g.rows[u]) >= n - 1:
                    break
    return g


def connected(adj):
    seen, queue = {0}, deque([0])
    while queue:
        for v in adj[queue.popleft()]:
            if v not in seen:
                seen.add(v)
                queue.append(v)
    return len(seen) == len(adj)


SMALL_WORLD_CASES = [(3, 2, 1.0, 0), (6, 2, 0.0, 1), (6, 3, 0.0, 1), (10, 4, 0.3, 2), (12, 5, 1.0, 3),
                     (30, 6, 0.5, 4), (50, 4, 0.9, 2**64 - 1), (101, 10, 0.2, 6)]


@pytest.mark.parametrize("n, k, p, seed", SMALL_WORLD_CASES)
def test_watts_strogatz_equals_its_oracle(store_order, n, k, p, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want_rows, want_inserted = ws_oracle(n, k, p, probe)
    G = _qvx.watts_strogatz_graph(n, k, p, r)
    assert list(G) == list(range(n))
    assert rows(G) == want_rows  # removal keeps the order of the rest of a row
    assert store_order(G) == want_inserted
    assert r.getstate() == probe.getstate()
    assert records(G)[-1] == ("watts_strogatz_graph", "allow", 0.08,
                              f"generated watts-strogatz graph with n={n}, k={k}, p={p:g}, seed=<state>")


def test_watts_strogatz_cycle_still_draws_for_every_pair(store_order):
    for k in (2, 3):
        r = CountingRandom(0)
        G = _qvx.watts_strogatz_graph(6, k, 0, 0)
        assert store_order(G) == [(0, 1), (0, 5), (1, 2), (2, 3), (3, 4), (4, 5)]
        assert list(G.adj[0]) == [1, 5] and list(G.adj[5]) == [4, 0]
        ws_oracle(6, k, 0, r)
        assert r.randoms == 6
        state = random.Random(0)
        _qvx.watts_strogatz_graph(6, k, 0, state)
        probe = random.Random(0)
        for _ in range(6):
            probe.random()
        assert state.getstate() == probe.getstate()
        assert records(G)[-1][3] == f"generated watts-strogatz graph with n=6, k={k}, p=0, seed=0"


@pytest.mark.parametrize("n, k, p, seed", SMALL_WORLD_CASES)
def test_newman_watts_strogatz_equals_its_oracle(store_order, n, k, p, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = nws_oracle(n, k, p, probe)
    G = _qvx.newman_watts_strogatz_graph(n, k, p, r)
    assert rows(G) == want.rows and store_order(G) == want.inserted
    assert r.getstate() == probe.getstate()
    assert records(G)[-1] == ("newman_watts_strogatz_graph", "allow", 0.08,
                              f"generated newman-watts-strogatz graph with n={n}, k={k}, p={p:g}, seed=<state>")


def test_newman_watts_strogatz_five_cycle(store_order):
    G = _qvx.newman_watts_strogatz_graph(5, 2, 0, 3)
    assert store_order(G) == [(0, 1), (1, 2), (2, 3), (3, 4), (0, 4)]
    assert list(G.adj[0]) == [1, 4]


@pytest.mark.parametrize("n, k, p, tries, seed", [(10, 2, 0.0, 1, 0), (12, 2, 0.9, 100, 1), (20, 2, 0.7, 50, 5),
                                                  (40, 4, 0.5, 3, 2**64 - 1)])
def test_connected_watts_strogatz_spends_every_try(store_order, n, k, p, tries, seed):
    r, probe = random.Random(seed), random.Random(seed)
    want = None
    for used in range(1, tries + 1):
        adj, inserted = ws_oracle(n, k, p, probe)
        if connected(adj):
            want = (adj, inserted)
            break
    if want is None:
        with pytest.raises(ValueError, match="Maximum number of tries exceeded"):
            _qvx.connected_watts_strogatz_graph(n, k, p, tries, r)
    else:
        G = _qvx.connected_watts_strogatz_graph(n, k, p, tries, r)
        assert rows(G) == want[0] and store_order(G) == want[1]
        assert records(G)[-1][3] == (f"generated connected watts-strogatz graph with n={n}, k={k}, p={p:g}, "
                                     f"tries={tries}, seed=<state>")
    assert r.getstate() == probe.getstate()


def tries_to_connect(n, k, p, seed):
    probe, used = random.Random(seed), 0
    while True:
        used += 1
        adj, _ = ws_oracle(n, k, p, probe)
        if connected(adj):
            return used, adj


def test_connected_watts_strogatz_after_discarded_tries():
    # A seed whose first tries do not connect the ring: their draws are spent before the one that does.
    seed = next(s for s in range(200) if tries_to_connect(12, 2, 0.9, s)[0] >= 3)
    used, adj = tries_to_connect(12, 2, 0.9, seed)
    with pytest.raises(ValueError, match="Maximum number of tries exceeded"):
        _qvx.connected_watts_strogatz_graph(12, 2, 0.9, used - 1, seed)
    assert rows(_qvx.connected_watts_strogatz_graph(12, 2, 0.9, used, seed)) == adj


def test_connected_watts_strogatz_default_seed_is_zero():
    G = _qvx.connected_watts_strogatz_graph(20, 4, 0.6)
    assert rows(G) == rows(_qvx.connected_watts_strogatz_graph(20, 4, 0.6, 100, 0))
    assert rows(G) == rows(_qvx.connected_watts_strogatz_graph(20, 4, 0.6, seed=None))
    assert records(G)[-1][3].endswith("tries=100, seed=0")


@pytest.mark.parametrize("make", [
    lambda n, k: _qvx.watts_strogatz_graph(n, k, 0.5, 1),
    lambda n, k: _qvx.newman_watts_strogatz_graph(n, k, 0.5, 1),
    lambda n, k: _qvx.connected_watts_strogatz_graph(n, k, 0.5, 0, 1),
], ids=["ws", "nws", "connected"])
@pytest.mark.parametrize("n", [0, 1, 4])
def test_small_world_with_k_equal_to_n_is_complete_without_a_draw(make, n):
    G = make(n, n)
    assert list(G) == list(range(n)) and G.number_of_edges() == n * (n - 1) // 2
    assert records(G)[-1][0] == "complete_graph"


@pytest.mark.parametrize("call, text", [
    (lambda: _qvx.watts_strogatz_graph(1, 2, 0.5, 1), "k>n, choose smaller k or larger n"),
    (lambda: _qvx.connected_watts_strogatz_graph(1, 2, 0.5), "k>n, choose smaller k or larger n"),
    (lambda: _qvx.newman_watts_strogatz_graph(1, 2, 0.5, 1), "k>=n, choose smaller k or larger n"),
    (lambda: _qvx.watts_strogatz_graph(5, 1, 0.5, 1), "requires k >= 2, got k=1"),
    (lambda: _qvx.newman_watts_strogatz_graph(5, 0, 0.5, 1), "requires k >= 2, got k=0"),
    (lambda: _qvx.watts_strogatz_graph(5, 2, 1.5, 1), r"p=1\.5 is outside"),
    (lambda: _qvx.newman_watts_strogatz_graph(5, 6, math.nan, 1), "p is NaN"),
    (lambda: _qvx.connected_watts_strogatz_graph(5, 2, 0.0, 0), "Maximum number of tries exceeded"),
])
def test_small_world_refusals(call, text):
    with pytest.raises(ValueError, match=text):
        call()


def test_small_world_argument_errors():
    with pytest.raises(TypeError, match="tries"):
        _qvx.connected_watts_strogatz_graph(5, 2, 0.5, None)
    with pytest.raises(OverflowError):
        _qvx.watts_strogatz_graph(5, -2, 0.5, 1)
    with pytest.raises(AttributeError, match="getstate"):
        _qvx.watts_strogatz_graph(5, 2, 0.5, None)


def test_watts_strogatz_hardened_clamps_and_records_full_validate(hardened):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = _qvx.watts_strogatz_graph(10, 4, 1.5, 3)
    assert [w.category for w in caught] == [RuntimeWarning]
    assert rows(G) == ws_oracle(10, 4, 1.0, random.Random(3))[0]
    assert records(G)[-1] == ("watts_strogatz_graph", "full_validate", 0.35,
                              "generated watts-strogatz graph with n=10, k=4, p=1, seed=3")
