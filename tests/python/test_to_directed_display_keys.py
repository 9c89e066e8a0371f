"""MultiGraph.to_directed keeps a display key only for an arc whose shown key is not the exact int of
its own key: every arc still shows and is found by its source edge's key, with the key's own type,
on sources mixing keyless edges, user keys of every kind, holes left by removals (so new keys are
renumbered), parallel edges of different weights, self-loops and handed-out live dicts; edits of the
result afterwards answer as the item-by-item build's do."""
import random

import pytest

import quorvex._qvx as q


class IntKey(int):
    pass


def _source(seed):
    rng = random.Random(seed)
    n = rng.randrange(2, 9)
    M = q.MultiGraph()
    M.add_nodes_from(range(n))
    for i in range(rng.randrange(0, 25)):
        u, v = rng.randrange(n), rng.randrange(n)
        kind = rng.random()
        if kind < 0.55:
            M.add_edge(u, v, weight=rng.random())
        else:
            key = rng.choice([rng.randrange(6), True, IntKey(rng.randrange(4)), f"k{i % 3}", (i % 2, "t"),
                              -1 - i % 3, 10**20 + i % 2])
            M.add_edge(u, v, key=key, weight=rng.random())
    edges = list(M.edges(keys=True))
    for u, v, k in rng.sample(edges, len(edges) // 4):
        M.remove_edge(u, v, k)
    if rng.random() < 0.3:
        for u, v, k in list(M.edges(keys=True))[::3]:
            M[u][v][k]["seen"] = 1  # a live dict handed out and written
    return M


def _shown(G):
    return [(u, v, k, type(k), dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]


@pytest.mark.parametrize("seed", range(300))
def test_arcs_show_and_find_the_source_keys(seed, hooks):
    M = _source(seed)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert _shown(batch) == _shown(item)
    # Independent of either build: every source edge gives both arcs under its own key object.
    want = {}
    for u, v, k, d in M.edges(keys=True, data=True):
        want[(u, v, k, type(k))] = dict(d)
        want[(v, u, k, type(k))] = dict(d)
    assert {(u, v, k, t): d for u, v, k, t, d in _shown(batch)} == want
    for (u, v, k, _), d in want.items():
        assert batch.has_edge(u, v, k) and dict(batch[u][v][k]) == d
    assert not batch.has_edge(0, 1, "absent")
    # Edits afterwards: a keyless add, a keyed add over a shown key, a removal by key.
    rng = random.Random(seed)
    picks = [(rng.randrange(len(M)), rng.randrange(len(M))) for _ in range(4)]
    arcs = list(batch.edges(keys=True))
    returned = []
    for G in (batch, item):
        returned.append([G.add_edge(u, v, weight=0.5) for u, v in picks])
        if arcs:
            u, v, k = arcs[len(arcs) // 2]
            G.remove_edge(u, v, k)
            G.add_edge(u, v, key=k, weight=0.25)
    assert returned[0] == returned[1]
    assert _shown(batch) == _shown(item)


@pytest.mark.parametrize("live", [False, True])
def test_keys_shown_as_their_own_ints_keep_no_entries(live, hooks):
    M = q.MultiGraph()
    rng = random.Random(7)
    M.add_edges_from((rng.randrange(50), rng.randrange(50), {"w": rng.random()}) for _ in range(400))
    M.add_edges_from((u, v, {"w": 2.0}) for u, v, _ in list(M.edges(keys=True))[:60])  # parallel
    if live:
        for u, v, k in list(M.edges(keys=True))[::5]:
            M[u][v][k]["w"] += 1.0
    D = M.to_directed()
    assert hooks.multidigraph_state(D)["edge_py_keys"] == 0
    assert hooks.multidigraph_state(hooks.per_item_conversion(M, "MultiGraph.to_directed"))["edge_py_keys"] == 0
    assert _shown(D) == _shown(hooks.per_item_conversion(M, "MultiGraph.to_directed"))
    # A hole renumbers the pair's keys: the arc under new key 0 shows the source's 1 and keeps it.
    u, v = next((u, v) for u, v in M.edges() if u != v and M.number_of_edges(u, v) >= 2)
    M.remove_edge(u, v, 0)
    D = M.to_directed()
    assert hooks.multidigraph_state(D)["edge_py_keys"] == 2
    assert 1 in D[u][v] and 0 not in D[u][v] and dict(D[u][v][1]) == dict(M[u][v][1])
