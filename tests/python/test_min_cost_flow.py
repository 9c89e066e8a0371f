"""Minimum-cost flow and the integer network simplex: results on DiGraph and MultiDiGraph, the
feasibility and balance refusals, the value rule (unusable demands, capacities and weights refused
by name), node and edge edits seen by both functions, parallel and opposite arcs kept apart, the
augmentation limit and negative cycles refused, and the flat-array simplex with its argument checks,
cross-checked against the successive-shortest-path costs; negative-cost cycles of finite capacity
against an optimum found by enumerating integer flows."""

import itertools
import random
import sys

import pytest
from rodozezu.exception import (
    RodozezUError,
    RodozezUNotImplemented,
    RodozezUUnbounded,
    RodozezUUnfeasible,
)

from quorvex import _qvx

DIRECTED = ["DiGraph", "MultiDiGraph"]
FUNCTIONS = ["min_cost_flow", "min_cost_flow_cost"]
INF = 10**9


def network(cls, demands, edges):
    """demands: {node: demand or None}; edges: (u, v, attrs)."""
    g = getattr(_qvx, cls)()
    for node, d in demands.items():
        if d is None:
            g.add_node(node)
        else:
            g.add_node(node, demand=d)
    for u, v, attrs in edges:
        g.add_edge(u, v, **attrs)
    return g


def ab(cls, capacity=5, weight=2, demand=3):
    return network(cls, {"a": -demand, "b": demand}, [("a", "b", {"capacity": capacity, "weight": weight})])


def solve(fn, g, **kw):
    return getattr(_qvx, fn)(g, **kw)


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "demands,edges,expected",
    [
        ({"a": -3, "b": 3}, [("a", "b", {"capacity": 5, "weight": 2})], ({("a", "b"): 3.0}, 6.0)),
        ({}, [], ({}, 0.0)),
        # zero or missing demands: nothing moves
        ({"a": None, "b": 0}, [("a", "b", {"capacity": 5, "weight": 2})], ({}, 0.0)),
        ({"a": -1, "b": 1}, [("a", "b", {"capacity": 1, "weight": -2})], ({("a", "b"): 1.0}, -2.0)),
        # missing capacity is infinite, missing weight costs 0, a self-loop never counts
        ({"a": -4, "b": 4}, [("a", "a", {"weight": -9, "capacity": 9}), ("a", "b", {})], ({("a", "b"): 4.0}, 0.0)),
        # "7" counts 7.0, True 1.0; unused edges are absent
        ({"a": -7, "b": 7, "c": 0},
         [("a", "c", {"capacity": "7", "weight": 5}), ("a", "b", {"capacity": "7", "weight": True}),
          ("c", "b", {"capacity": 9, "weight": 1})],
         ({("a", "b"): 7.0}, 7.0)),
        # the cheaper path first, the rest over the dearer edge; keys in edge order
        ({"s": -5, "m": 0, "t": 5},
         [("s", "t", {"capacity": 9, "weight": 10}), ("s", "m", {"capacity": 2, "weight": 1}),
          ("m", "t", {"capacity": 9, "weight": 1})],
         ({("s", "t"): 3.0, ("s", "m"): 2.0, ("m", "t"): 2.0}, 34.0)),
    ],
)
def test_flows_and_costs(cls, demands, edges, expected):
    G = network(cls, demands, edges)
    flow, cost = _qvx.min_cost_flow(G)
    assert (flow, cost) == expected and list(flow) == list(expected[0])
    assert all(type(x) is float for x in flow.values()) and type(cost) is float
    assert _qvx.min_cost_flow_cost(G) == expected[1]


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "demands",
    [
        {"a": -3, "b": 3 + 1e-9},  # unbalanced beyond the tolerance
        {"a": -3, "b": 2},
        {"a": -3, "b": 0, "c": 3},  # c cannot be reached
    ],
)
def test_unfeasible(fn, cls, demands):
    G = network(cls, demands, [("a", "b", {"capacity": 5, "weight": 2})])
    with pytest.raises(RodozezUUnfeasible, match="^No feasible flow satisfying the demands$"):
        solve(fn, G)


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("cls", DIRECTED)
def test_a_sink_cut_off_from_the_first_supply_is_served_by_another(fn, cls):
    # After a -> x is full, x is out of a's reach, yet b can serve it while a turns to y.
    G = network(cls, {"a": -2, "b": -2, "x": 2, "y": 2},
                [("a", "x", {"capacity": 1, "weight": 1}), ("a", "y", {"capacity": 5, "weight": 1}),
                 ("b", "x", {"capacity": 5, "weight": 1})])
    expected = ({("a", "y"): 2.0, ("b", "x"): 2.0}, 4.0)
    assert solve(fn, G) == (expected if fn == "min_cost_flow" else expected[1])


@pytest.mark.parametrize("cls", DIRECTED)
def test_capacity_short_of_the_demand_and_the_balance_tolerance(cls):
    with pytest.raises(RodozezUUnfeasible, match="^No feasible flow satisfying the demands$"):
        _qvx.min_cost_flow(ab(cls, capacity=2))
    G = network(cls, {"a": -3, "b": 3 + 1e-11}, [("a", "b", {"capacity": 5, "weight": 2})])
    assert _qvx.min_cost_flow(G) == ({("a", "b"): 3.0}, 6.0)


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("cls", ["Graph", "MultiGraph"])
def test_undirected_graphs_are_refused(fn, cls):
    with pytest.raises(RodozezUNotImplemented, match=f"^{fn} requires a directed graph$"):
        solve(fn, ab(cls))


@pytest.mark.parametrize("fn", FUNCTIONS)
def test_arguments(fn):
    G = ab("DiGraph")
    f = getattr(_qvx, fn)
    for name in ("demand", "capacity", "weight"):
        with pytest.raises(TypeError, match=name):
            f(G, **{name: 1})
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        f({})
    with pytest.raises(TypeError):
        f()
    with pytest.raises(TypeError):
        f(G, source="a")
    G2 = network("DiGraph", {"a": None, "b": None}, [("a", "b", {"cap": 5, "cost": 2})])
    G2.nodes["a"]["need"] = -1
    G2.nodes["b"]["need"] = 1
    cost = 2.0
    assert f(g=G2, demand="need", capacity="cap", weight="cost") == (
        ({("a", "b"): 1.0}, cost) if fn == "min_cost_flow" else cost)
    assert f(G2, "need", "cap", "cost") == f(G2, demand="need", capacity="cap", weight="cost")


UNUSABLE = ["abc", " 2", {"x": 1}, float("nan"), "nan"]
NOT_FINITE = [float("inf"), float("-inf"), "inf"]


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "what,value",
    [("capacity", v) for v in UNUSABLE + [-1, -0.5, float("-inf"), "-2"]]
    + [("weight", v) for v in UNUSABLE + NOT_FINITE]
    + [("demand", v) for v in UNUSABLE + NOT_FINITE],
    ids=repr,
)
def test_unusable_values_are_refused_by_name(fn, cls, what, value):
    G = network(cls, {"a": -1, "m": 0, "b": 1},
                [("a", "m", {"capacity": 1, "weight": 1}), ("m", "b", {"capacity": 1, "weight": 1})])
    if what == "demand":
        G.nodes["m"]["demand"] = value
        message = f"node 'm' has an unusable demand: {value!r}"
    else:
        G.add_edge("m", "b", **{what: value})
        message = f"edge ('m', 'b') has an unusable {what}: {value!r}"
    with pytest.raises(ValueError) as e:
        solve(fn, G)
    assert str(e.value) == message


@pytest.mark.parametrize("cls", DIRECTED)
def test_infinite_capacity_is_infinite(cls):
    G = network(cls, {"a": -10**6, "b": 10**6}, [("a", "b", {"capacity": float("inf"), "weight": 1})])
    assert _qvx.min_cost_flow(G) == ({("a", "b"): 1e6}, 1e6)


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("cls", DIRECTED)
def test_edits_through_the_live_dicts_are_seen(fn, cls):
    G = ab(cls)
    solve(fn, G)
    if cls == "DiGraph":
        G["a"]["b"]["weight"] = 1
    else:
        G["a"]["b"][0]["weight"] = 1
    cost = solve(fn, G)
    assert (cost[1] if fn == "min_cost_flow" else cost) == 3.0
    G.nodes["a"]["demand"] = -1
    G.nodes["b"]["demand"] = 1
    cost = solve(fn, G)
    assert (cost[1] if fn == "min_cost_flow" else cost) == 1.0


@pytest.mark.parametrize("fn", FUNCTIONS)
def test_opposite_edges_keep_their_own_costs(fn):
    alone = network("DiGraph", {"a": -1, "b": 1}, [("a", "b", {"capacity": 1, "weight": 2})])
    both = network("DiGraph", {"a": -1, "b": 1},
                   [("a", "b", {"capacity": 1, "weight": 2}), ("b", "a", {"capacity": 1, "weight": 5})])
    assert solve(fn, both) == solve(fn, alone) == (({("a", "b"): 1.0}, 2.0) if fn == "min_cost_flow" else 2.0)


@pytest.fixture
def parallel():
    def make(second_capacity, demand=2):
        M = _qvx.MultiDiGraph()
        M.add_node("u", demand=-demand)
        M.add_node("v", demand=demand)
        M.add_edge("u", "v", capacity=5, weight=3)
        M.add_edge("u", "v", capacity=second_capacity, weight=1)
        return M
    return make


@pytest.mark.parametrize(
    "second_capacity,demand,expected",
    [(5, 2, ({("u", "v"): 2.0}, 2.0)), (1, 2, ({("u", "v"): 2.0}, 4.0)), (1, 6, ({("u", "v"): 6.0}, 16.0))],
)
def test_parallel_arcs_each_carry_flow(parallel, second_capacity, demand, expected):
    M = parallel(second_capacity, demand)
    assert _qvx.min_cost_flow(M) == expected
    assert _qvx.min_cost_flow_cost(M) == expected[1]


def test_pair_stands_where_its_first_flowing_arc_stands():
    M = _qvx.MultiDiGraph()
    M.add_nodes_from(["s", "t"], demand=0)
    M.nodes["s"]["demand"] = -3
    M.nodes["t"]["demand"] = 3
    M.add_node("m")
    M.add_edge("s", "t", capacity=0, weight=1)  # carries nothing
    M.add_edge("s", "m", capacity=9, weight=1)
    M.add_edge("s", "t", capacity=1, weight=1)
    M.add_edge("m", "t", capacity=9, weight=1)
    flow, cost = _qvx.min_cost_flow(M)
    assert list(flow.items()) == [(("s", "t"), 1.0), (("s", "m"), 2.0), (("m", "t"), 2.0)] and cost == 5.0


@pytest.mark.parametrize("fn", FUNCTIONS)
@pytest.mark.parametrize("arcs,raises", [(4, False), (5, True)])
def test_augmentation_limit(fn, arcs, raises):
    # Two nodes allow four augmentations; each unit arc takes one.
    M = _qvx.MultiDiGraph()
    M.add_node("a", demand=-arcs)
    M.add_node("b", demand=arcs)
    for _ in range(arcs):
        M.add_edge("a", "b", capacity=1, weight=1)
    if raises:
        with pytest.raises(RodozezUError) as e:
            solve(fn, M)
        assert e.type is RodozezUError
        assert str(e.value) == "min_cost_flow reached its augmentation limit before meeting the demands"
    else:
        assert _qvx.min_cost_flow(M) == ({("a", "b"): 4.0}, 4.0)


@pytest.mark.parametrize("fn", FUNCTIONS)
def test_negative_cycle_on_the_way(fn):
    G = network("DiGraph", {"a": -1, "b": 1, "c": 0},
                [("a", "b", {"weight": 1}), ("b", "c", {"weight": -5}), ("c", "b", {"weight": 1})])
    with pytest.raises(RodozezUUnbounded, match=r"^Negative cost cycle detected\.$"):
        solve(fn, G)


def test_nodes_come_back_as_the_users_objects():
    G = _qvx.DiGraph()
    G.add_node((1, "x"), demand=-2)
    G.add_node(7, demand=2)
    G.add_edge((1, "x"), 7, capacity=3, weight=1.5)
    flow, cost = _qvx.min_cost_flow(G)
    assert flow == {((1, "x"), 7): 2.0} and cost == 3.0
    (u, v), = flow
    assert u is next(iter(G.nodes)) and type(v) is int


# ---- network_simplex_int ----

@pytest.mark.parametrize(
    "args,expected",
    [
        (([-4, 4], [0], [1], [10], [3], INF), (0, 12, [4])),
        (([-4, 4], [0], [1], [3], [3], INF), (1, 0, [])),
        (([], [0, 1], [1], [3], [3], INF), (0, 0, [])),  # no nodes: the edge arrays are not read
        (([0, 0], [], [], [], [], INF), (0, 0, [])),
        (([0, 3], [], [], [], [], INF), (1, 0, [])),
        (([-3, 2], [0], [1], [10], [1], INF), (1, 0, [])),  # unbalanced
        # a capacity at or above cap_inf is infinite
        (([-10**12, 10**12], [0], [1], [5], [2], 5), (0, 2 * 10**12, [10**12])),
        # a negative cycle of infinite edges
        (([0, 0, 0], [0, 1, 1], [1, 0, 2], [INF] * 3, [-2, 1, 0], INF), (2, 0, [])),
        # the cheapest flow puts the supply and the finite capacity, F / 2 in all, on an infinite
        # edge: bounded, as no cycle of infinite edges is negative
        (([-2, 2], [0, 1], [1, 0], [INF, 4], [-2, 0], INF), (0, -12, [6, 4])),
        # equal prices: the first edge of the block enters and takes it all
        (([-4, 4], [0, 0], [1, 1], [10, 10], [1, 1], INF), (0, 4, [4, 0])),
        # a transshipment: 0 -> 1 -> 3 is cheaper than 0 -> 2 -> 3 but holds 2
        (([-5, 0, 0, 5], [0, 1, 0, 2], [1, 3, 2, 3], [2, 9, 9, 9], [1, 1, 2, 2], INF), (0, 16, [2, 2, 3, 3])),
        # a zero capacity never carries flow and never stalls the pivots, even when it looks cheap
        (([0, 0], [0], [1], [0], [-1], INF), (0, 0, [0])),
        (([-1, 1], [0, 0], [1, 1], [0, 1], [-5, 2], INF), (0, 2, [0, 1])),
        # no flow fits a negative capacity
        (([0, 0], [0], [1], [-1], [1], INF), (1, 0, [])),
    ],
)
def test_network_simplex_results(args, expected):
    assert _qvx.network_simplex_int(*args) == expected


@pytest.mark.parametrize(
    "kw,error,match",
    [
        ({"src": [5]}, ValueError, r"src\[0\] = 5 is not a node index below 2"),
        ({"tgt": [2]}, ValueError, r"tgt\[0\] = 2 is not a node index below 2"),
        ({"cap": [1, 2]}, ValueError, "same length"),
        ({"wt": []}, ValueError, "same length"),
        ({"src": "0"}, TypeError, "src"),
        ({"cap": [1.5]}, TypeError, "cap"),
        ({"node_demands": [None, 1]}, TypeError, "node_demands"),
        ({"cap_inf": 2**63}, OverflowError, None),
        ({"src": [-1]}, OverflowError, None),
        ({"wt": [2**63]}, OverflowError, None),
        # checked sums and products
        ({"node_demands": [-2**62, 2**62], "cap": [INF]}, OverflowError, "overflow"),
        ({"node_demands": [-2**61, 2**61], "wt": [7], "cap": [INF], "cap_inf": 2**62}, OverflowError, "overflow"),
        ({"node_demands": [-2**40, 2**40], "wt": [2**40], "cap": [INF]}, OverflowError, "overflow"),
    ],
)
def test_network_simplex_refusals(kw, error, match):
    args = {"node_demands": [-1, 1], "src": [0], "tgt": [1], "cap": [5], "wt": [1], "cap_inf": INF}
    args.update(kw)
    with pytest.raises(error, match=match):
        _qvx.network_simplex_int(**args)
    with pytest.raises(TypeError):
        _qvx.network_simplex_int([-1, 1], [0], [1], [5], [1])


class Int(int):
    pass


@pytest.mark.parametrize(
    "args",
    [
        ((-4, 4), (0,), (1,), (10,), (3,), 10**9),
        (range(-4, 5, 8), range(1), range(1, 2), [Int(10)], [Int(3)], Int(10**9)),
        ([-4, Int(4)], [False], [True], [10], [3], 10**9),
    ],
)
def test_network_simplex_reads_any_integer_sequence(args):
    assert _qvx.network_simplex_int(*args) == (0, 12, [4])


def test_network_simplex_index_past_the_signed_range():
    with pytest.raises(ValueError, match=r"src\[1\] = 9223372036854775808 is not a node index below 2"):
        _qvx.network_simplex_int([-1, 1], [0, 2**63], [1, 0], [1, 1], [1, 1], INF)


@pytest.mark.parametrize("seed", range(12))
def test_network_simplex_agrees_with_successive_shortest_paths(seed):
    rng = random.Random(seed)
    n = rng.randint(2, 7)
    edges = [(u, v) for u in range(n) for v in range(n) if u != v and rng.random() < 0.45]
    cap = [rng.randint(0, 6) for _ in edges]
    wt = [rng.randint(0, 9) for _ in edges]
    demands = [0] * n
    for _ in range(rng.randint(1, 4)):
        a, b = rng.sample(range(n), 2)
        k = rng.randint(1, 4)
        demands[a] -= k
        demands[b] += k
    status, cost, flows = _qvx.network_simplex_int(demands, [u for u, _ in edges], [v for _, v in edges], cap, wt, INF)
    M = _qvx.MultiDiGraph()
    for v, d in enumerate(demands):
        M.add_node(v, demand=d)
    for (u, v), c, w in zip(edges, cap, wt):
        M.add_edge(u, v, capacity=c, weight=w)
    try:
        expected = _qvx.min_cost_flow_cost(M)
    except RodozezUUnfeasible:
        assert (status, cost, flows) == (1, 0, [])
        return
    assert status == 0 and cost == expected
    assert all(0 <= x <= c for x, c in zip(flows, cap))
    for v in range(n):
        net = sum(x for (a, b), x in zip(edges, flows) if b == v) - sum(x for (a, b), x in zip(edges, flows) if a == v)
        assert net == demands[v]


def test_results_hold_no_stray_references():
    a, b, c = object(), object(), object()
    G = _qvx.MultiDiGraph()
    G.add_node(a, demand=-2)
    G.add_node(b)
    G.add_node(c, demand=2)
    G.add_edge(a, b, capacity=1, weight=1)
    G.add_edge(a, b, capacity=1, weight=2)
    G.add_edge(b, c, weight=1)
    before = [sys.getrefcount(x) for x in (a, b, c)]
    for _ in range(5):
        _qvx.min_cost_flow(G)
        _qvx.min_cost_flow_cost(G)
        with pytest.raises(RodozezUUnfeasible):
            _qvx.min_cost_flow(G, capacity="weight")  # b -> c holds 1 of the 2
    assert [sys.getrefcount(x) for x in (a, b, c)] == before
    flow, cost = _qvx.min_cost_flow(G)
    assert flow == {(a, b): 2.0, (b, c): 2.0} and cost == 5.0 and next(iter(flow))[0] is a


class Touchy:
    """Hashes while the graph is built, then raises on hashing."""

    armed = False

    def __hash__(self):
        if Touchy.armed:
            raise RuntimeError("no hashing now")
        return 1

    def __eq__(self, other):
        return self is other


@pytest.fixture
def touchy():
    yield Touchy
    Touchy.armed = False


def test_a_node_that_raises_on_hashing_surfaces_as_its_error(touchy):
    u = touchy()
    G = _qvx.DiGraph()
    G.add_node(u, demand=-1)
    G.add_node("t", demand=1)
    G.add_edge(u, "t")
    touchy.armed = True
    with pytest.raises(RuntimeError, match="no hashing now"):
        _qvx.min_cost_flow(G)
    touchy.armed = False
    assert _qvx.min_cost_flow(G) == ({(u, "t"): 1.0}, 0.0)


def test_a_mutator_thread_sees_consistent_answers():
    import threading

    n = 300
    G = _qvx.DiGraph()
    G.add_edges_from([(i, i + 1) for i in range(n - 1)], capacity=2, weight=1)
    G.nodes[0]["demand"] = -2
    G.nodes[n - 1]["demand"] = 2
    stop = threading.Event()

    def mutate():
        k = n
        while not stop.is_set():
            try:
                G.add_edge(k, k + 1)  # apart from the path
                k += 2
            except RuntimeError:
                pass

    t = threading.Thread(target=mutate)
    t.start()
    try:
        for _ in range(5):
            assert _qvx.min_cost_flow_cost(G) == 2.0 * (n - 1)
            assert len(_qvx.min_cost_flow(G)[0]) == n - 1
    finally:
        stop.set()
        t.join()


# ---- negative-cost cycles against enumerated integer flows ----

def brute_optimum(nodes, demands, arcs):
    """The least cost of an integer flow meeting the demands, or None when none does. arcs: (u, v,
    capacity or None for infinite, weight). With no negative cycle of infinite arcs some optimal flow
    puts at most the supplies plus every finite capacity on an infinite arc, which bounds the search."""
    bound = sum(-d for d in demands.values() if d < 0) + sum(c for _, _, c, _ in arcs if c is not None)
    caps = [bound if c is None else c for _, _, c, _ in arcs]
    rem_in = {v: 0 for v in nodes}
    rem_out = {v: 0 for v in nodes}
    for (u, v, _, _), c in zip(arcs, caps):
        rem_out[u] += c
        rem_in[v] += c
    bal = {v: 0 for v in nodes}
    best = [None]

    def go(k, cost):
        if k == len(arcs):
            if all(bal[v] == demands.get(v, 0) for v in nodes) and (best[0] is None or cost < best[0]):
                best[0] = cost
            return
        u, v, _, w = arcs[k]
        c = caps[k]
        rem_out[u] -= c
        rem_in[v] -= c
        for f in range(c + 1):
            bal[u] -= f
            bal[v] += f
            if all(bal[x] - rem_out[x] <= demands.get(x, 0) <= bal[x] + rem_in[x] for x in (u, v)):
                go(k + 1, cost + f * w)
            bal[u] += f
            bal[v] -= f
        rem_out[u] += c
        rem_in[v] += c

    go(0, 0)
    return best[0]


def infinite_negative_cycle(nodes, arcs):
    """Whether the arcs of infinite capacity close a cycle of negative cost (Floyd-Warshall)."""
    INFTY = float("inf")
    d = {(a, b): (0 if a == b else INFTY) for a in nodes for b in nodes}
    for u, v, c, w in arcs:
        if c is None:
            d[u, v] = min(d[u, v], w)
    for k in nodes:
        for a in nodes:
            for b in nodes:
                if d[a, k] + d[k, b] < d[a, b]:
                    d[a, b] = d[a, k] + d[k, b]
    return any(d[a, a] < 0 for a in nodes)


def check_min_cost(cls, nodes, demands, arcs):
    G = getattr(_qvx, cls)()
    for v in nodes:
        G.add_node(v, demand=demands.get(v, 0))
    for u, v, c, w in arcs:
        G.add_edge(u, v, weight=w, **({} if c is None else {"capacity": c}))
    want = brute_optimum(nodes, demands, arcs)
    if want is None:
        for fn in FUNCTIONS:
            with pytest.raises(RodozezUUnfeasible, match="^No feasible flow satisfying the demands$"):
                solve(fn, G)
        return "unfeasible"
    if infinite_negative_cycle(nodes, arcs):
        for fn in FUNCTIONS:
            with pytest.raises(RodozezUUnbounded, match=r"^Negative cost cycle detected\.$"):
                solve(fn, G)
        return "unbounded"
    flow, cost = _qvx.min_cost_flow(G)
    assert cost == pytest.approx(want, abs=1e-9), (cls, demands, arcs, flow)
    assert _qvx.min_cost_flow_cost(G) == pytest.approx(want, abs=1e-9)
    # The flow itself meets the demands within the capacities, and costs what it claims.
    pair_cap, pair_cost = {}, {}
    for u, v, c, w in arcs:
        pair_cap[u, v] = pair_cap.get((u, v), 0) + (float("inf") if c is None else c)
        pair_cost.setdefault((u, v), set()).add(w)
    net = {v: 0.0 for v in nodes}
    for (u, v), f in flow.items():
        assert 0 < f <= pair_cap[u, v] + 1e-9, (u, v, f)
        net[u] -= f
        net[v] += f
    assert all(net[v] == pytest.approx(demands.get(v, 0), abs=1e-9) for v in nodes), (net, flow)
    if cls == "DiGraph":
        assert sum(f * next(iter(pair_cost[e])) for e, f in flow.items()) == pytest.approx(cost, abs=1e-9)
    return "optimal"


@pytest.mark.parametrize("cls", DIRECTED)
@pytest.mark.parametrize(
    "demands, arcs",
    [
        # a negative cycle of finite capacity beyond the sink: the optimum is -1, not unbounded
        ({"s": -1, "t": 1}, [("s", "t", 1, 1), ("t", "u", 1, -2), ("u", "t", 1, 0)]),
        # one more unit round a -> b -> a lowers the cost to -2
        ({"s": -1, "t": 1}, [("s", "t", 1, 0), ("s", "a", 1, 0), ("a", "b", 1, -1), ("b", "a", 1, -1)]),
        # a cycle no supply reaches still carries its flow
        ({}, [("x", "y", 2, -1), ("y", "x", 1, -1)]),
        # an infinite arc of negative cost on a cycle closed by a finite arc: bounded by that arc
        ({"s": -1, "t": 1}, [("s", "t", 1, 3), ("a", "b", None, -2), ("b", "a", 1, 0)]),
        # a negative infinite arc on no cycle
        ({"s": -2, "t": 2}, [("s", "t", None, -1)]),
        # a cycle of infinite arcs: unbounded, as the demands can be met
        ({"s": -1, "t": 1}, [("s", "t", 1, 1), ("t", "u", None, -2), ("u", "t", None, 1)]),
        # the same cycle with a sink out of reach: no feasible flow
        ({"s": -1, "t": 1}, [("t", "s", 1, 1), ("t", "u", None, -2), ("u", "t", None, 1)]),
        # opposite arcs of negative cost, the cycle partly used by the path
        ({"a": -1, "c": 1}, [("a", "b", 2, -1), ("b", "a", 2, -1), ("b", "c", 1, 2), ("a", "c", 1, 5)]),
    ],
)
def test_negative_cycles_of_finite_capacity(cls, demands, arcs):
    nodes = sorted({v for u, v, *_ in arcs} | {u for u, *_ in arcs} | set(demands))
    check_min_cost(cls, nodes, demands, arcs)


@pytest.mark.parametrize("cls", DIRECTED)
def test_negative_costs_differential(cls):
    rng = random.Random(f"negative-{cls}")
    seen = {"optimal": 0, "unfeasible": 0, "unbounded": 0}
    for _ in range(400):
        n = rng.randint(2, 4)
        nodes = [f"n{i}" for i in range(n)]
        arcs = []
        infinite = 0
        pairs = list(itertools.permutations(nodes, 2))
        for _ in range(rng.randint(2, min(7, len(pairs)))):
            # a DiGraph keeps one edge per pair (another add would only update it)
            u, v = rng.choice(pairs) if cls == "MultiDiGraph" else pairs.pop(rng.randrange(len(pairs)))
            c = None if infinite < 3 and rng.random() < 0.3 else rng.randint(1, 2)
            infinite += c is None
            w = rng.randint(-3, 3)
            if cls == "MultiDiGraph" and rng.random() < 0.3:
                # the first parallel edge is the dearer one
                arcs.append((u, v, c, w + 2))
            arcs.append((u, v, c, w))
        demands = {}
        for _ in range(rng.randint(0, 2)):
            a, b = rng.sample(nodes, 2)
            demands[a] = demands.get(a, 0) - 1
            demands[b] = demands.get(b, 0) + 1
        seen[check_min_cost(cls, nodes, demands, arcs)] += 1
    # Every outcome comes up, most often the finite optimum.
    assert seen["optimal"] > 150 and seen["unfeasible"] > 10 and seen["unbounded"] > 3, seen
