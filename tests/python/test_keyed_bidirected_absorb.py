"""MultiDiGraph._qvx_absorb_graph_bidirected writes the keyed store straight from the Graph's rows and
store. Held to the former build (the arcs listed, then placed through the general indexed batch) on a
seeded table of graphs: the answer, nodes, keyed edges with their data, both rows, the edge store's
pair order and maps, the mirrors, the records without their clocks and the revision; then the same
edits on both results, and edits of the source that must not reach the result."""
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture

INCOMPATIBLE = "__qvx_incompatible_x"


def _name(kind, i):
    if kind == "int":
        return i
    if kind == "str":
        return f"n{i}"
    return (i, "t") if i % 3 == 0 else (f"s{i}" if i % 3 == 1 else i)


def _source(rng):
    """A Graph with self-loops, holes, reused slots, removed edges, live edge dicts (edited, emptied)
    and, now and then, a name the keyed store refuses (stored, in a live dict, or on a node)."""
    G = q.Graph()
    n = rng.choice([0, 1, 2, 5, 12, 40, 80])
    kind = rng.choice(["int", "str", "mixed"])
    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        G.add_node(_name(kind, i), **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    for _ in range(rng.randrange(4 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.08:
            v = u
        a = {}
        if rng.random() < 0.7:
            a["w"] = rng.random()
        if rng.random() < 0.05:
            a.update({f"k{j}": j for j in range(40)})
        G.add_edge(_name(kind, u), _name(kind, v), **a)
    nodes = list(G)
    if len(nodes) > 3 and rng.random() < 0.4:
        for x in rng.sample(nodes, rng.randrange(1, 3)):
            G.remove_node(x)
        if rng.random() < 0.5:  # a new node takes a freed slot
            G.add_edge(_name(kind, n + 1), next(iter(G)), w=2.5)
    edges = list(G.edges())
    for u, v in rng.sample(edges, min(len(edges), rng.randrange(3))):
        G.remove_edge(u, v)
    if rng.random() < 0.5:
        for u, v, d in G.edges(data=True):
            r = rng.random()
            if r < 0.2:
                d["e"] = rng.randrange(5)
            elif r < 0.25:
                d.clear()
            elif r < 0.3 and "w" in d:
                del d["w"]
    r = rng.random()
    edges = list(G.edges())
    if r < 0.04 and edges:
        G = _stored(G, rng.choice(edges))
    elif r < 0.08 and edges:
        u, v = rng.choice(edges)
        G[u][v][INCOMPATIBLE] = 1
    elif r < 0.1 and len(G):
        G.nodes[next(iter(G))][INCOMPATIBLE] = 1
    return G


def _stored(G, edge):
    """G's copy, whose store holds the refused name on `edge` with no live dict (add_edge refuses it)."""
    u, v = edge
    G[u][v][INCOMPATIBLE] = 1
    G._qvx_sync_edge_attrs_to_inner()
    return G.copy()


def _picture(M, hooks):
    keyed_picture(M, hooks)  # the views' first reads hand out dicts: picture what stays after them
    return keyed_picture(M, hooks), hooks.multidigraph_state(M)["revision"]


def _source_picture(S):
    return [(u, v, dict(d)) for u, v, d in S.edges(data=True)], [(n, dict(d)) for n, d in S.nodes(data=True)]


def _edit(M, rng_seed):
    rng = random.Random(rng_seed)
    arcs = list(M.edges(keys=True))
    nodes = list(M)
    if arcs:
        u, v, k = arcs[rng.randrange(len(arcs))]
        M.add_edge(u, v, w=-1.0)  # parallel: the next free key
        M.add_edge(v, u, key="late", w=-2.0)
        M.remove_edge(u, v, k)
        M[v][u]["late"]["seen"] = 1
    if nodes:
        M.add_edge(nodes[-1], "fresh", w=3.0)
        M.add_edge("fresh", nodes[0])
        if len(nodes) > 2:
            M.remove_node(nodes[1])


@pytest.mark.parametrize("seed", range(300))
def test_bidirected_absorb_matches_the_former_build(seed, hooks):
    rng = random.Random(seed)
    S = _source(rng)
    source_before = _source_picture(S)
    former = hooks.per_item_conversion(S, "MultiDiGraph._qvx_absorb_graph_bidirected")
    T = q.MultiDiGraph()
    if seed % 2:
        T.add_edge("old", "older", key=4, w=1.0)  # what the absorb replaces
    held = _picture(T, hooks)
    took = T._qvx_absorb_graph_bidirected(S)
    assert took is (former is not None)
    assert _source_picture(S) == source_before
    if not took:
        assert _picture(T, hooks) == held
        return
    assert _picture(T, hooks) == _picture(former, hooks)
    # Each arc has a dict of its own, apart from the source's and from the former build's.
    for u, v, k, d in T.edges(keys=True, data=True):
        assert d is not former[u][v][k]
        if S.has_edge(u, v):
            assert d is not S[u][v]
    # Edits of the source do not reach the result.
    if len(S):
        x = next(iter(S))
        S.add_edge(x, "elsewhere", w=9.0)
        for u, v, d in list(S.edges(data=True))[:3]:
            d["w"] = "changed"
    assert _picture(T, hooks) == _picture(former, hooks)
    for M in (T, former):
        _edit(M, seed)
    assert _picture(T, hooks) == _picture(former, hooks)


@pytest.mark.parametrize("where", ["stored", "live", "node"])
def test_bidirected_absorb_declines_a_refused_name_and_changes_nothing(where, hooks):
    S = q.Graph()
    S.add_edges_from([(0, 1, {"w": 1.0}), (1, 2, {"w": 2.0}), (2, 2, {"w": 3.0})])
    if where == "stored":
        S = _stored(S, (1, 2))
    elif where == "live":
        S[2][2][INCOMPATIBLE] = 1
    else:
        S.nodes[0][INCOMPATIBLE] = 1
    T = q.MultiDiGraph()
    T.add_edge("a", "b", w=5.0)
    held = _picture(T, hooks)
    assert hooks.per_item_conversion(S, "MultiDiGraph._qvx_absorb_graph_bidirected") is None
    assert T._qvx_absorb_graph_bidirected(S) is False
    assert _picture(T, hooks) == held


def test_bidirected_absorb_rows_and_store_by_definition():
    """A small graph with holes and a self-loop: successors follow the source's rows, predecessors
    list their members in node order, and the store lists the arcs row by row."""
    S = q.Graph()
    S.add_nodes_from(["a", "b", "c", "d", "e"])
    S.add_edges_from([("c", "a", {"w": 1}), ("a", "e", {"w": 2}), ("e", "e", {"w": 3}), ("b", "e", {"w": 4}),
                      ("d", "a", {"w": 5})])
    S.remove_node("b")
    T = q.MultiDiGraph()
    assert T._qvx_absorb_graph_bidirected(S) is True
    assert [(n, list(T.succ[n])) for n in T] == [(n, list(S[n])) for n in S]
    rank = {n: i for i, n in enumerate(S)}
    assert [(n, list(T.pred[n])) for n in T] == [(n, sorted(S[n], key=rank.get)) for n in S]
    assert [(u, v, k, dict(d)) for u, v, k, d in T.edges(keys=True, data=True)] == [
        (u, v, 0, dict(S[u][v])) for u in S for v in S[u]]
    assert T.number_of_edges() == 2 * S.number_of_edges() - 1
