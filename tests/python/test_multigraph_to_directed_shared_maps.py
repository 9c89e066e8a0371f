"""MultiGraph.to_directed written from the source's rows and edge store (its cells copied as the
walk meets their pairs, both arcs sharing the source's map): held to the item-by-item build on
seeded multigraphs (parallel edges of different weights, mixed keys, self-loops, holes, removals
by key, node dicts handed out and written, now and then edge dicts too): store, rows, keys, data,
orders, records without clocks, revision and mirrors, then edits on either side that must stay on
their own arc. A copy that runs out of memory part-way leaves the source as it was."""
import gc
import itertools
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture


def _seeded_multigraph(rng, edge_dicts):
    M = q.MultiGraph()
    names = list(range(rng.randrange(1, 25))) + [f"s{i}" for i in range(rng.randrange(0, 6))] + [(1, "x", 2)]
    rng.shuffle(names)
    M.add_nodes_from(names)
    for _ in range(rng.randrange(0, 70)):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.12:
            v = u
        for _ in range(rng.choice([1, 1, 1, 2, 3, 18])):
            key = rng.choice([None] * 8 + ["k", 2, 7, (0, 1), 2**40])
            data = rng.choice([{}, {"w": rng.random()}, {"w": rng.random(), "c": "x"}, {"w": rng.random()}])
            M.add_edge(u, v, key=key, **data)
    for n in rng.sample(names, min(len(names) // 5, 4)):
        M.remove_node(n)
    for i in range(rng.randrange(0, 4)):
        M.add_edge(f"new{i}", rng.choice(list(M)), w=rng.random())
    edges = list(M.edges(keys=True))
    for e in rng.sample(edges, min(3, len(edges))):
        M.remove_edge(*e)
    nodes = list(M)
    for n in rng.sample(nodes, min(3, len(nodes))):
        M.nodes[n]["seen"] = rng.random()
    if edge_dicts:
        for u, v, k, d in list(M.edges(keys=True, data=True))[::3]:
            d["live"] = k if isinstance(k, int) else 0
    return M


def _arc_edits(G, rng, directed):
    """Writes through one arc's dict, merges into another arc's stored map by a keyed add, and adds
    and removes keys; for a directed G only one arc of each pair is touched."""
    arcs = list(G.edges(keys=True))
    for u, v, k in rng.sample(arcs, min(6, len(arcs))):
        if not G.has_edge(u, v, k):
            continue
        if rng.random() < 0.5:
            G[u][v][k]["w"] = -1.0
        else:
            G.add_edge(u, v, key=k, w=-2.0, extra=1)
    for u, v, k in rng.sample(arcs, min(2, len(arcs))):
        if G.has_edge(u, v, k):
            G.remove_edge(u, v, key=k)
    if arcs:
        u, v, _ = arcs[0]
        G.add_edge(u, v, w=3.5)


@pytest.mark.parametrize("seed", range(300))
def test_the_store_walk_matches_the_per_item_build(seed, hooks):
    rng = random.Random(seed)
    edge_dicts = seed % 5 == 4  # these take the replay of kept edges instead of the store's walk
    M = _seeded_multigraph(rng, edge_dicts)
    assert (hooks.multigraph_state(M)["edge_py_attrs"] == 0) != (edge_dicts and M.number_of_edges() > 0)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    # The source as an equal graph that was never copied, pictured alike (a picture hands out its
    # edge dicts).
    twin = _seeded_multigraph(random.Random(seed), edge_dicts)
    assert keyed_picture(M, hooks) == keyed_picture(twin, hooks)
    for u, v, k in item.edges(keys=True):
        if u != v:
            assert (batch[u][v][k] is batch[v][u][k]) == (item[u][v][k] is item[v][u][k])
    # Edits of one side stay there: an arc's write shows on that arc only, neither on its reverse nor
    # in the source, and the source's edits show in no arc.
    _arc_edits(batch, random.Random(seed), True)
    _arc_edits(item, random.Random(seed), True)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert keyed_picture(M, hooks) == keyed_picture(twin, hooks)
    _arc_edits(M, random.Random(seed + 1), False)
    _arc_edits(twin, random.Random(seed + 1), False)
    assert keyed_picture(M, hooks) == keyed_picture(twin, hooks)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)


def test_a_write_on_one_arc_of_a_shared_map_shows_on_that_arc_only():
    """Every pair of one weighted edge: both arcs of the copy and the source start on one map; the
    first write through each holder, in every order, leaves the other two as they were."""
    M = q.MultiGraph()
    for i in range(200):
        M.add_edge(i, i + 1, w=float(i))
    M.add_edge(7, 7, w=-7.0)
    D = M.to_directed()
    for i in range(0, 200, 3):  # the forward arc first, then the reverse, then the source
        D[i][i + 1][0]["w"] = "fwd"
        assert (D[i + 1][i][0]["w"], M[i][i + 1][0]["w"]) == (float(i), float(i))
        D.add_edge(i + 1, i, key=0, w="rev")
        assert (D[i][i + 1][0]["w"], D[i + 1][i][0]["w"], M[i][i + 1][0]["w"]) == ("fwd", "rev", float(i))
    for i in range(1, 200, 3):  # the source first, then an arc
        M.add_edge(i, i + 1, key=0, w="src")
        assert (D[i][i + 1][0]["w"], D[i + 1][i][0]["w"]) == (float(i), float(i))
        D.add_edge(i, i + 1, key=0, w="fwd")
        assert (D[i + 1][i][0]["w"], M[i][i + 1][0]["w"]) == (float(i), "src")
    del M  # the copy alone holds the maps now: its arcs still change one at a time
    for i in range(2, 200, 3):
        D.add_edge(i, i + 1, key=0, w="fwd")
        assert D[i + 1][i][0]["w"] == float(i)
    D[7][7][0]["w"] = "loop"
    assert (D.number_of_edges(7, 7), D[7][7][0]["w"]) == (1, "loop")


OOM_CHILD = r"""
import random, sys
import quorvex._qvx as q
from memory_limit_children import call_under_limit
extra_kib, seed, bare = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "bare"

def build():
    rng = random.Random(seed)
    M = q.MultiGraph()
    M.add_nodes_from(range(600))
    for _ in range(2500):
        u, v = rng.randrange(600), rng.randrange(600)
        if rng.random() < 0.05:
            v = u
        for _ in range(rng.choice([1, 1, 1, 2, 4])):
            key, w = rng.choice([None] * 6 + ["k", 9]), rng.random()
            if bare:  # keyless single edges without attributes: the walk reads no cell
                if not M.has_edge(u, v):
                    M.add_edge(u, v)
            else:
                M.add_edge(u, v, key=key, w=w)
    M.add_edge(3, 3, **({} if bare else {"w": 0.5}))
    return M

def picture(G):
    records = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.decision_records()]
    return [list(G.nodes(data=True)), [(e[:-1], dict(e[-1])) for e in G.edges(keys=True, data=True)],
            G.nodes_seq, G.edges_seq, records]

M = build()
before = picture(M)
kept = []  # the result stays alive: nothing it holds is freed for a later call to live on
err = call_under_limit(lambda: kept.append(M.to_directed()), extra_kib)
try:
    ok = picture(M) == before
    want = build().to_directed()
    if not err:
        ok = ok and picture(kept[0]) == picture(want)
    # The source's maps change on their own afterwards, and a new copy is whole.
    M.add_edge(0, 1, key=0, w=-1.0)
    again = M.to_directed()
    W = build()
    W.add_edge(0, 1, key=0, w=-1.0)
    ok = ok and picture(again) == picture(W.to_directed()) and picture(M) == picture(W)
    print(err, ok)
except BaseException as e:
    print(err, type(e).__name__)
"""


@pytest.mark.parametrize("seed, kind", [(1, "weighted"), (2, "weighted"), (1, "bare")])
def test_a_copy_that_runs_out_of_memory_leaves_the_source_whole(seed, kind, tmp_path):
    from memory_limit_children import skip_under_sanitizer, sweep_runs

    skip_under_sanitizer()
    script = tmp_path / "to_directed_oom.py"
    script.write_text(OOM_CHILD)
    # The sweep reaches allowances where the copy completes, both the weighted and the bare one.
    runs = sweep_runs(script, range(0, 8192, 128), seed, kind, timeout=120, what="copy")
    assert any(r[1] == "None" for r in runs), runs
    assert [r for r in runs if r[2] != "True"] == [], [" ".join(map(str, r)) for r in runs]


def _stored_maps_source():
    """Stored maps only (no dict handed out): parallel edges of different weights, a lone edge under
    key 5 (an inline cell whose key is not 0), keys that no longer count up, a self-loop, bare edges."""
    M = q.MultiGraph()
    M.add_nodes_from(range(8))
    for i in range(7):
        M.add_edge(i, i + 1, w=float(i))
        M.add_edge(i, i + 1, w=10.0 + i)  # a parallel edge, key 1
    M.add_edge(0, 5, key=5, w=0.5)
    M.add_edge(2, 6, w=1.0)
    M.add_edge(2, 6, w=2.0)
    M.remove_edge(2, 6, key=0)  # one key left, 1: the cell no longer counts up
    M.add_edge(3, 3, w=3.0)
    M.add_edge(4, 7)
    M.add_edge(1, 7, key=0)
    return M


@pytest.mark.parametrize("order", list(itertools.permutations(["source", "copy", "second"])))
def test_shared_maps_stay_whole_whatever_order_their_holders_go(order):
    """Both arcs of an edge and the source hold one map: each holder written and dropped in turn
    leaves the others' data as they were."""
    graphs = {"source": _stored_maps_source()}
    graphs["copy"] = graphs["source"].to_directed()
    graphs["second"] = graphs["source"].to_directed()
    def seen(G):
        return [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    expected = {name: seen(G) for name, G in graphs.items()}
    for name in order:
        G = graphs.pop(name)
        for u, v, k, d in list(G.edges(keys=True, data=True)):
            d["w"] = "gone"
        del G
        gc.collect()
        for other, H in graphs.items():
            assert seen(H) == expected[other], (name, other)
