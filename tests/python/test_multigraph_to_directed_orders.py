"""MultiGraph.to_directed orients each pair's first arc from the end with the lesser name text and
finds each row entry's pair by slot: held to the item-by-item build on names whose first eight bytes
tie (the texts decide past them), names that are prefixes of one another (NUL and empty texts too),
non-ASCII texts and mixed node types, with nodes removed and slots reused so slot order is not node
order, parallel edges of different weights, parallel self-loops and user keys of mixed types; then
edits on the copy, and on the source after the copy, land alike."""
import json
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture

NAME_FAMILIES = {
    # f"vertex{i}" and f"vertex{i}x" share their first eight bytes over many i.
    "long_shared_prefix": lambda rng, n: [f"vertex{i}" + rng.choice(["", "x", "\x00", "0"]) for i in range(n)],
    "prefixes_of_one_another": lambda rng, n: rng.sample(
        ["", "a", "ab", "ab\x00", "ab\x00c", "aaaaaaaa", "aaaaaaaa\x00", "aaaaaaaab", "aaaaaaa", "b", "\x00",
         "\x00\x00", "aaaaaaaaa"], min(n, 13)),
    "non_ascii": lambda rng, n: [rng.choice(["é", "e", "z", "ü", "日本", "日", "\u0100"]) + str(i) for i in range(n)],
    "mixed_types": lambda rng, n: [rng.choice([i, -i - 1, f"s{i}", (i, "t"), ("t", i), float(i) + 0.5]) for i in range(n)],
}


def _source(rng, family):
    names = list(dict.fromkeys(NAME_FAMILIES[family](rng, rng.choice([2, 5, 11]))))
    M = q.MultiGraph()
    for x in rng.sample(names, len(names)):  # node order is not name order
        M.add_node(x)
    for _ in range(rng.randrange(1, 4 * len(names))):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.15:
            v = u
        for j in range(rng.choice([1, 1, 2, 4])):
            # Parallel edges of different weights, the first the heaviest.
            key = rng.choice([None, None, f"k{j}", 10**20 + j, (j, "t"), -j])
            M.add_edge(u, v, key=key, weight=9.5 if j == 0 else rng.random())
    if len(names) > 2 and rng.random() < 0.5:
        # Holes, then new nodes taking the freed slots: slot order departs from node order.
        gone = rng.sample(names, 2)
        for x in gone:
            M.remove_node(x)
        for i in range(3):
            new = f"re{i}" if i else gone[0]
            M.add_edge(new, rng.choice([x for x in names if x not in gone]), weight=rng.random())
    return M


def _picture(M, hooks):
    keyed_picture(M, hooks)  # the views' first reads hand out dicts: picture what stays after them
    return keyed_picture(M, hooks), hooks.multidigraph_state(M)["revision"]


CASES = [(family, seed) for family in NAME_FAMILIES for seed in range(75)]


@pytest.mark.parametrize("family, seed", CASES, ids=[f"{f}-{s}" for f, s in CASES])
def test_to_directed_orients_and_places_like_the_per_item_build(family, seed, hooks):
    M = _source(random.Random(seed), family)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert _picture(batch, hooks) == _picture(item, hooks)
    assert repr(batch.size(weight="weight")) == repr(item.size(weight="weight"))
    # The store's first arc of each pair names the lesser text first (the orientation itself).
    assert hooks.multidigraph_state(batch)["store_pairs"] == hooks.multidigraph_state(item)["store_pairs"]
    nodes = list(item)
    for G in (batch, item):
        G.add_edge(nodes[-1], nodes[0], key="after", weight=0.25)
        if G.has_edge(nodes[0], nodes[-1]):
            G.remove_edge(nodes[0], nodes[-1])
        G.remove_node(nodes[len(nodes) // 2])
        G.add_edge("fresh", nodes[0])
    assert _picture(batch, hooks) == _picture(item, hooks)
    # The source is not tied to its copy: edits to it change neither.
    M.add_edge(nodes[0], nodes[0], weight=3.0)
    M.remove_node(nodes[-1])
    assert _picture(batch, hooks) == _picture(item, hooks)


@pytest.mark.parametrize("seed", range(40))
def test_an_edge_the_gate_refuses_refuses_like_the_per_item_build(seed, hooks):
    rng = random.Random(seed)
    M = _source(rng, rng.choice(list(NAME_FAMILIES)))
    u, v, k = rng.choice(list(M.edges(keys=True)))
    M[u][v][k]["__qvx_incompatible_x"] = 1  # held in the edge's dict: the copy's add_edge refuses it
    keyed_picture(M, hooks)  # the views' first reads hand out dicts: picture what stays after them
    before = keyed_picture(M, hooks)
    outcomes = []
    for convert in (lambda: M.to_directed(), lambda: hooks.per_item_conversion(M, "MultiGraph.to_directed")):
        with pytest.raises(q.RodozezUError if hasattr(q, "RodozezUError") else Exception) as e:
            convert()
        outcomes.append((type(e.value), str(e.value)))
    assert outcomes[0] == outcomes[1]
    assert "incompatible edge metadata" in outcomes[0][1]
    assert keyed_picture(M, hooks) == before


def _mid_size_source(seed):
    """A few thousand nodes whose rows run past their index threshold, a tenth of the pairs parallel
    with weights of their own, self-loops, and nodes removed and re-added so that node order has
    holes in slot order: the walk looks rows ahead across free slots and long rows."""
    rng = random.Random(seed)
    n = 1500
    M = q.MultiGraph()
    M.add_nodes_from(rng.sample(range(n), n))
    hubs = rng.sample(range(n), 10)
    edges = []
    for _ in range(9000):
        u = rng.choice(hubs) if rng.random() < 0.3 else rng.randrange(n)
        v = u if rng.random() < 0.02 else rng.randrange(n)
        edges.append((u, v, {"weight": 9.5}))
        for j in range(rng.choice([0] * 9 + [1, 2])):
            edges.append((u, v, {"weight": rng.random(), "j": j}))
    M.add_edges_from(edges)
    for x in rng.sample(range(n), 40):
        M.remove_node(x)
    for i in range(30):
        M.add_edge(f"back{i}", rng.choice(hubs), key=rng.choice([None, f"k{i}", (i, "t")]), weight=rng.random())
    return M


@pytest.mark.parametrize("seed", range(3))
def test_mid_size_copy_with_holes_and_long_rows_matches_the_per_item_build(seed, hooks):
    M = _mid_size_source(seed)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")

    def lean_picture(G):
        # keyed_picture reads G.pred once per node (a new snapshot each time): one snapshot here.
        state = G.__getstate__()
        policy = json.loads(state["runtime_policy"])
        for r in policy["decision_log"]["records"]:
            del r["ts_unix_ms"]
        kept = hooks.multidigraph_state(G)
        succ, pred = G.succ, G.pred
        return {
            "store": {k: kept[k] for k in ("store_pairs", "stored", "edge_py_keys", "revision")},
            "edges": [(u, v, k, type(k), dict(d)) for u, v, k, d in G.edges(keys=True, data=True)],
            "succ": [(n, [(v, list(kd)) for v, kd in succ[n].items()]) for n in G],
            "pred": [(n, [(v, list(kd)) for v, kd in pred[n].items()]) for n in G],
            "policy": policy,
        }

    assert lean_picture(batch) == lean_picture(item)
    assert sum(1 for u, v in M.edges() if u != v and M.number_of_edges(u, v) > 1) > 500
