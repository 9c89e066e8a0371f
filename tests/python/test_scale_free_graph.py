"""scale_free_graph: a MultiDiGraph grown by the three moves, against an oracle written from the
model's draw description on random.Random; the initial graph copied (its nodes keep their objects,
its attributes show through the result's dicts) and never changed; the refusals."""

import random
import warnings

import pytest

from quorvex import _qvx
from quorvex._qvx import DiGraph, Graph, MultiDiGraph, MultiGraph


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def numbered(node):
    if isinstance(node, bool) or not isinstance(node, int) or node < 0 or node >= 2**64:
        return None
    return node


def oracle(n, r, alpha=0.41, beta=0.54, gamma=0.05, delta_in=0.2, delta_out=0.0, start=None):
    """Nodes (in order) and keyed edges (u, v, key) in insertion order."""
    if start is None:
        nodes, edges = [0, 1, 2], [(0, 1), (1, 2), (2, 0)]
    else:
        nodes, edges = list(start[0]), list(start[1])
    node_list = [v for v in nodes if numbered(v) is not None]
    out_list = [v for v in node_list for e in edges if e[0] == v]
    in_list = [v for v in node_list for e in edges if e[1] == v]
    cursor = max(node_list) + 1 if node_list else 0

    def choose(candidates, delta):
        if delta > 0:
            b = len(node_list) * delta
            if r.random() < b / (b + len(candidates)):
                return node_list[r._randbelow(len(node_list))]
        if candidates:
            return candidates[r._randbelow(len(candidates))]
        return node_list[r._randbelow(len(node_list))]

    while len(nodes) < max(n, 3):
        x = r.random()
        if x < alpha:
            v, cursor = cursor, cursor + 1
            node_list.append(v)
            w = choose(in_list, delta_in)
        elif x < alpha + beta:
            v = choose(out_list, delta_out)
            w = choose(in_list, delta_in)
        else:
            v = choose(out_list, delta_out)
            w, cursor = cursor, cursor + 1
            node_list.append(w)
        for u in (v, w):
            if u not in nodes:
                nodes.append(u)
        edges.append((v, w))
        out_list.append(v)
        in_list.append(w)
    keyed, seen = [], {}
    for u, v in edges:
        keyed.append((u, v, seen.get((u, v), 0)))
        seen[(u, v)] = seen.get((u, v), 0) + 1
    return nodes, keyed


def keyed_in_store_order(G):
    return list(G.edges(keys=True))


def store_order(nodes, keyed):
    """The store's edge order: sources in node order, targets in successor order, keys ascending."""
    out = []
    for u in nodes:
        targets = []
        for a, b, _ in keyed:
            if a == u and b not in targets:
                targets.append(b)
        for b in targets:
            out.extend(e for e in keyed if e[0] == u and e[1] == b)
    return out


@pytest.mark.parametrize("n, seed, params", [
    (4, 0, {}), (4, 7, {}), (10, 1, {}), (50, 42, {}), (200, 2**64 - 1, {}),
    (60, 3, {"delta_out": 0.5}), (60, 5, {"alpha": 0.3, "beta": 0.3, "gamma": 0.4, "delta_in": 0.0}),
    (40, 9, {"alpha": 0.1, "beta": 0.8, "gamma": 0.1, "delta_in": 1.5, "delta_out": 2.0}),
])
def test_equals_the_oracle(n, seed, params):
    r, probe = random.Random(seed), random.Random(seed)
    nodes, keyed = oracle(n, probe, **params)
    G = _qvx.scale_free_graph(n, seed=r, **params)
    assert type(G) is MultiDiGraph
    assert list(G) == nodes and all(type(u) is int for u in G)
    assert keyed_in_store_order(G) == store_order(nodes, keyed)
    assert r.getstate() == probe.getstate()
    assert keyed_in_store_order(_qvx.scale_free_graph(n, seed=seed, **params)) == keyed_in_store_order(G)


@pytest.mark.parametrize("n", [0, 1, 2, 3])
def test_small_n_is_the_three_cycle_without_a_draw(n):
    r = random.Random(4)
    before = r.getstate()
    G = _qvx.scale_free_graph(n, seed=r)
    assert list(G) == [0, 1, 2] and list(G.edges(keys=True)) == [(0, 1, 0), (1, 2, 0), (2, 0, 0)]
    assert r.getstate() == before


def test_seed_none_is_seed_zero_and_the_record():
    G = _qvx.scale_free_graph(30)
    assert list(G.edges(keys=True)) == list(_qvx.scale_free_graph(30, seed=0).edges(keys=True))
    assert [(x["operation"], x["action"], x["incompatibility_probability"], x["rationale"]) for x in records(G)] == [
        ("scale_free_graph", "allow", 0.08,
         "generated scale_free_graph: n=30, α=0.41, β=0.54, γ=0.05, δ_in=0.2, δ_out=0, seed=0")]


def test_dicts_are_live_and_empty():
    G = _qvx.scale_free_graph(20, seed=2)
    assert all(G.nodes[u] == {} for u in G) and all(d == {} for *_, d in G.edges(keys=True, data=True))
    u, v, k = next(iter(G.edges(keys=True)))
    G[u][v][k]["w"] = 3
    G.nodes[u]["c"] = 1
    assert G.get_edge_data(u, v, k) == {"w": 3} and G.nodes[u] == {"c": 1}
    G.add_edge(u, v)
    assert G.number_of_edges(u, v) == len(G[u][v])


@pytest.mark.parametrize("kwargs, reason", [
    ({"alpha": 0.5, "beta": 0.5, "gamma": 0.1}, "alpha + beta + gamma must = 1.0, got 1.1"),
    ({"alpha": 0.0, "beta": 0.95}, "alpha must be > 0"),
    ({"beta": float("nan")}, "beta must be > 0"),
    ({"gamma": -0.1, "beta": 0.69}, "gamma must be > 0"),
    ({"delta_in": -1}, "delta_in must be >= 0"),
    ({"delta_out": float("nan")}, "delta_out must be >= 0"),
    ({"alpha": 1.0, "beta": 0.5, "gamma": 0.5}, "alpha + beta + gamma must = 1.0, got 2"),
])
def test_parameter_refusals(kwargs, reason):
    with pytest.raises(ValueError) as e:
        _qvx.scale_free_graph(10, **kwargs)
    assert str(e.value) == f'FailClosed {{ operation: "scale_free_graph", reason: "{reason}" }}'


def test_a_sum_within_a_millionth_is_accepted():
    assert len(_qvx.scale_free_graph(10, alpha=0.41, beta=0.54, gamma=0.0500001)) == 10


@pytest.mark.parametrize("initial", [Graph(), DiGraph(), MultiGraph(), {}, "g"])
def test_initial_graph_must_be_a_multidigraph(initial):
    with pytest.raises(TypeError, match="cannot be converted to 'MultiDiGraph'"):
        _qvx.scale_free_graph(10, initial_graph=initial)


# ---- the initial graph ----

@pytest.fixture
def lettered():
    """An initial graph with a str node holding attributes, an edge under a str key, and numbered nodes."""
    I = MultiDiGraph()
    I.add_node("a", c=1)
    I.add_edge("a", 5, key="x", w=2)
    I.add_edge(5, 9)
    I.add_edge(9, 5)
    return I


def snapshot(G):
    return (list(G.nodes(data=True)), list(G.edges(keys=True, data=True)), records(G), G.graph)


def test_initial_nodes_keep_their_objects_and_attributes(lettered):
    before = snapshot(lettered)
    G = _qvx.scale_free_graph(12, seed=3, initial_graph=lettered)
    assert snapshot(lettered) == before
    assert "a" in G and G.nodes["a"] == {"c": 1}
    assert list(G)[:3] == ["a", 5, 9] and all(type(u) is int for u in list(G)[1:])
    assert G.get_edge_data("a", 5, "x") == {"w": 2}
    assert ("a", 5, "x") in G.edges(keys=True)
    # new nodes are numbered from one past the largest numbered node
    assert sorted(list(G)[3:]) == list(range(10, 19))
    nodes, keyed = oracle(12, random.Random(3), start=(["a", 5, 9], [("a", 5), (5, 9), (9, 5)]))
    assert list(G) == nodes
    want = [(u, v, "x" if (u, v, k) == ("a", 5, 0) else k) for u, v, k in store_order(nodes, keyed)]
    assert list(G.edges(keys=True)) == want


def test_pending_edits_of_the_initial_graph_are_seen(lettered):
    lettered.nodes["a"]["c"] = 7
    lettered["a"][5]["x"]["w"] = 8
    G = _qvx.scale_free_graph(5, seed=1, initial_graph=lettered)
    assert G.nodes["a"] == {"c": 7} and G.get_edge_data("a", 5, "x") == {"w": 8}
    G.nodes["a"]["c"] = 0
    assert lettered.nodes["a"] == {"c": 7}


def test_initial_graph_already_large_enough_is_copied_without_a_draw(lettered):
    r = random.Random(1)
    before = r.getstate()
    G = _qvx.scale_free_graph(3, seed=r, initial_graph=lettered)
    assert r.getstate() == before
    assert list(G.nodes(data=True)) == list(lettered.nodes(data=True))
    assert list(G.edges(keys=True, data=True)) == list(lettered.edges(keys=True, data=True))
    assert [x["operation"] for x in records(G)] == ["scale_free_graph"]


def test_string_nodes_only_first_alpha_picks_itself():
    I = MultiDiGraph()
    I.add_node("s")
    # alpha = 0.98: the first draw of seed 0 is an alpha move; no old node is numbered, so node 0
    # is the only candidate
    params = {"alpha": 0.98, "beta": 0.01, "gamma": 0.01}
    G = _qvx.scale_free_graph(2, seed=0, initial_graph=I, **params)
    nodes, keyed = oracle(2, random.Random(0), start=(["s"], []), **params)
    assert keyed[0] == (0, 0, 0) and list(G)[:2] == ["s", 0]
    assert list(G) == nodes and list(G.edges(keys=True)) == store_order(nodes, keyed)


@pytest.mark.parametrize("seed", range(6))
def test_no_numbered_node_and_an_old_node_needed_is_refused(seed):
    I = MultiDiGraph()
    I.add_edge("s", "t")
    r, probe = random.Random(seed), random.Random(seed)
    first_is_alpha = probe.random() < 0.01
    if first_is_alpha:
        pytest.skip("this seed's first move creates a node")
    with pytest.raises(ValueError) as e:
        _qvx.scale_free_graph(5, alpha=0.01, beta=0.98, gamma=0.01, seed=r, initial_graph=I)
    assert str(e.value).startswith('FailClosed { operation: "scale_free_graph", reason: "no node named by a number')
    assert r.getstate() == probe.getstate()  # the move draw, written back on refusal
    assert list(I.edges(keys=True)) == [("s", "t", 0)]


def test_node_numbers_exhausted_are_refused():
    I = MultiDiGraph()
    I.add_edge(0, 2**64 - 1)
    with pytest.raises(ValueError, match="no node number is left"):
        _qvx.scale_free_graph(5, alpha=0.98, beta=0.01, gamma=0.01, seed=0, initial_graph=I)


def test_subclass_initial_graph_is_accepted():
    class Sub(MultiDiGraph):
        pass

    I = Sub()
    I.add_edge(0, 1)
    G = _qvx.scale_free_graph(6, seed=1, initial_graph=I)
    assert type(G) is MultiDiGraph and len(G) == 6 and list(I.edges()) == [(0, 1)]


def test_hardened_size_gate():
    _qvx.set_thread_compatibility_mode(None)
    _qvx.set_compatibility_mode("hardened")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        G = _qvx.scale_free_graph(20001, seed=1)
    assert len(G) == 20000
    assert [str(w.message) for w in caught] == ["scale_free_graph received n=20001; clamped to 20000 in hardened mode"]
    assert records(G)[-1]["rationale"].startswith("generated scale_free_graph: n=20000,")


# ---- the moved-store conversion of the keyed classes ----

@pytest.mark.parametrize("directed, cls", [(True, MultiDiGraph), (False, MultiGraph)])
def test_moved_store_conversion_of_the_keyed_classes(hooks, directed, cls):
    pairs = [(0, 1), (1, 2), (0, 1), (2, 2), (3, 0)]
    G = hooks.generated_keyed_graph(directed, pairs)
    assert type(G) is cls
    assert list(G) == [0, 1, 2, 3] and all(type(u) is int for u in G)
    want = cls()
    want.add_edges_from(pairs)
    assert list(G.edges(keys=True)) == list(want.edges(keys=True))
    assert all(G.nodes[u] == {} for u in G) and all(d == {} for *_, d in G.edges(keys=True, data=True))
    G.add_edge(0, 1, w=1)
    assert G.number_of_edges(0, 1) == 3 and G.get_edge_data(0, 1, 2) == {"w": 1}
    state = (hooks.multidigraph_state if directed else hooks.multigraph_state)(G)
    assert [(u, v, k) for u, v, k, _ in state["stored"]] == [
        (str(u), str(v), k) for u, v, k in G.edges(keys=True)]


def test_scale_free_result_makes_its_dicts_on_request(hooks, lettered):
    G = _qvx.scale_free_graph(12, seed=3, initial_graph=lettered)
    state = hooks.multidigraph_state(G)
    assert state["node_dicts"] == 0 and state["edge_py_attrs"] == 0 and state["edge_py_keys"] == 1
    assert state["node_attrs"]["str:1:a"] == {"c": 1}
    assert G.nodes["a"] == {"c": 1}
    assert hooks.multidigraph_state(G)["node_dicts"] == 1
