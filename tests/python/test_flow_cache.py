"""Maximum flow and minimum cut keep the capacity network of a graph between calls: after every kind of
change (edges added and removed, capacities edited through the live edge dicts, nodes added and
removed) the next call answers as the same call on a graph built afresh from the changed one, and
the answers are flows in the graph's own rows (capacities kept, flow conserved, value equal to a
minimum cut found by trying every node subset)."""

import itertools
import random

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def capacity(rng):
    return rng.choice([1, 2, 3, 0.5, 2.5, 4])


def edit_edge_dict(G, rng, view):
    """A capacity edit through a live edge dict, reached as G.edges[...] (a multigraph's edge views
    take no subscript: G.adj[u][v][key] there) or G[u][v]."""
    edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
    if not edges:
        return
    e = rng.choice(edges)
    if view == "edges":
        d = G.adj[e[0]][e[1]][e[2]] if G.is_multigraph() else G.edges[e]
    else:
        d = G[e[0]][e[1]]
        if G.is_multigraph():
            d = d[e[2]]
    d["capacity"] = capacity(rng) * 3


def add_edge(G, rng):
    u, v = rng.sample(list(G), 2)
    G.add_edge(u, v, capacity=capacity(rng))


def add_self_loop(G, rng):
    G.add_edge(*[rng.choice(list(G))] * 2, capacity=capacity(rng))


def remove_edge(G, rng):
    edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
    if edges:
        G.remove_edge(*rng.choice(edges))


def drop_capacity(G, rng):
    """An edge that loses its capacity: a missing capacity counts 1."""
    edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
    if edges:
        u, v, *key = rng.choice(edges)
        d = G[u][v][key[0]] if key else G[u][v]
        d.pop("capacity", None)


def remove_node(G, rng):
    nodes = [x for x in G if x not in (0, 1)]
    if nodes:
        G.remove_node(rng.choice(nodes))


def add_node(G, rng):
    """A new node joined to the sink, the first node in key order so every rank shifts."""
    G.add_edge(-1, 1, capacity=capacity(rng))
    G.add_edge(0, -1, capacity=capacity(rng))


MUTATIONS = {
    "edges[...] edit": lambda G, rng: edit_edge_dict(G, rng, "edges"),
    "G[u][v] edit": lambda G, rng: edit_edge_dict(G, rng, "adj"),
    "add edge": add_edge,
    "remove edge": remove_edge,
    "add self-loop": add_self_loop,
    "drop capacity": drop_capacity,
    "remove node": remove_node,
    "add node": add_node,
}


def random_graph(cls, rng):
    G = getattr(_qvx, cls)()
    n = rng.randint(3, 7)
    G.add_nodes_from(rng.sample(range(n), n))
    for _ in range(rng.randint(n, 3 * n)):
        u, v = rng.sample(range(n), 2)
        G.add_edge(u, v, capacity=capacity(rng))
    return G


_names = itertools.count()


def rebuilt(G):
    """The same graph built afresh, its capacities under a name no call has read yet: a store and a
    network no kept one can stand for. Returns it with that name."""
    name = f"capacity {next(_names)}"
    H = G.__class__()
    H.add_nodes_from(G.nodes(data=True))
    edges = G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)
    for *ends, d in edges:
        d = {(name if k == "capacity" else k): x for k, x in d.items()}
        H.add_edge(*ends, **d)
    return H, name


def answers(G, s, t, capacity="capacity"):
    value, flows = _qvx.maximum_flow(G, s, t, capacity)
    return {
        "value": value,
        "flows": flows,
        "flow value": _qvx.maximum_flow_value(G, s, t, capacity),
        "cut": _qvx.minimum_cut(G, s, t, capacity),
        "cut value": _qvx.minimum_cut_value(G, s, t, capacity),
    }


def fresh_answers(G, s, t):
    H, name = rebuilt(G)
    return answers(H, s, t, name)


def capacities(G):
    """The capacity of each ordered pair of the graph's rows: parallel capacities summed, missing 1."""
    caps = {}
    data = G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)
    for u, v, *rest in data:
        c = rest[-1].get("capacity", 1)
        pairs = [(u, v)] if G.is_directed() else {(u, v), (v, u)}
        for p in pairs:
            caps[p] = caps.get(p, 0) + c
    return caps


def brute_force_cut(G, s, t):
    caps = capacities(G)
    others = [x for x in G if x not in (s, t)]
    best = float("inf")
    for r in range(len(others) + 1):
        for side in itertools.combinations(others, r):
            S = {s, *side}
            best = min(best, sum(c for (u, v), c in caps.items() if u in S and v not in S))
    return best


def check_is_a_maximum_flow(G, s, t, got, brute_force=True):
    """A flow in the graph's rows whose value is the capacity of the cut reported (so it is a
    maximum one), and, on small graphs, the least cut over every node subset."""
    flows = got["flows"]
    assert list(flows) == list(G)
    for u in G:
        assert list(flows[u]) == list(G[u])
    caps = capacities(G)
    for u, row in flows.items():
        for v, f in row.items():
            assert type(f) is float and 0.0 <= f <= caps[(u, v)] + 1e-9
    net_out = {x: 0.0 for x in G}
    for u, row in flows.items():
        for v, f in row.items():
            if u != v:
                net_out[u] += f
                net_out[v] -= f
    if not G.is_directed():
        # each undirected edge reports its flow in one direction only
        for u, row in flows.items():
            for v, f in row.items():
                assert f == 0.0 or flows[v][u] == 0.0 or u == v
    for x in G:
        if x not in (s, t):
            assert net_out[x] == pytest.approx(0.0, abs=1e-9)
    assert net_out[s] == pytest.approx(got["value"])
    if brute_force:
        assert got["value"] == pytest.approx(brute_force_cut(G, s, t))
    cut_value, (S, T) = got["cut"]
    assert s in S and t in T and S | T == set(G) and not S & T
    assert cut_value == got["value"]
    assert cut_value == pytest.approx(sum(c for (u, v), c in caps.items() if u in S and v in T))


@pytest.mark.parametrize("cls", CLASSES)
def test_each_call_after_a_change_answers_as_a_fresh_graph(cls):
    rng = random.Random(f"flow-cache-{cls}")
    for _ in range(60):
        G = random_graph(cls, rng)
        answers(G, 0, 1)  # the network is kept from here on
        for name in rng.sample(sorted(MUTATIONS), 4):
            MUTATIONS[name](G, rng)
            got = answers(G, 0, 1)
            assert got == fresh_answers(G, 0, 1), name
            assert list(got["flows"]) == list(G) and got["value"] == got["flow value"] == got["cut value"], name
            check_is_a_maximum_flow(G, 0, 1, got)
            assert answers(G, 0, 1) == got, name  # and the kept network answers alike


@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
def test_a_kept_network_is_not_another_graphs(cls):
    """Two graphs of the same nodes and revision history, capacities apart: each its own answer."""
    a = getattr(_qvx, cls)()
    b = getattr(_qvx, cls)()
    a.add_edge("s", "t", capacity=1)
    b.add_edge("s", "t", capacity=5)
    assert _qvx.maximum_flow_value(a, "s", "t") == 1.0
    assert _qvx.maximum_flow_value(b, "s", "t") == 5.0
    assert _qvx.maximum_flow_value(a, "s", "t") == 1.0
    b.clear()
    b.add_edge("s", "t", capacity=7)
    assert _qvx.maximum_flow(b, "s", "t") == (7.0, {"s": {"t": 7.0}, "t": {"s": 0.0}} if cls == "Graph" else {"s": {"t": 7.0}, "t": {}})
    # another capacity name is another network
    b["s"]["t"]["other"] = 2
    assert _qvx.maximum_flow_value(b, "s", "t", capacity="other") == 2.0
    assert _qvx.maximum_flow_value(b, "s", "t") == 7.0


def test_a_large_edit_sequence_on_one_graph():
    """One graph edited between many calls, the network rebuilt only when it must be: every answer
    as on a fresh copy."""
    rng = random.Random(7)
    G = _qvx.Graph()
    k = 6
    for i in range(k):
        for j in range(k):
            if j + 1 < k:
                G.add_edge(i * k + j, i * k + j + 1, capacity=rng.randint(1, 4))
            if i + 1 < k:
                G.add_edge(i * k + j, (i + 1) * k + j, capacity=rng.randint(1, 4))
    s, t = 0, k * k - 1
    for step in range(40):
        u, v = rng.choice(list(G.edges()))
        (G.edges[u, v] if step % 2 else G[u][v])["capacity"] = rng.randint(0, 5)
        got = answers(G, s, t)
        assert got == fresh_answers(G, s, t), step
        check_is_a_maximum_flow(G, s, t, got, brute_force=False)
