"""MultiDiGraph.to_undirected on sources whose arcs carry data: parallel arcs both ways with
different weights, self-loops, holes and reused slots, int keys given and made, keys of mixed types,
dicts handed out and written. Each result is held to the item-by-item build (every order, map,
record without clocks, revision and mirror state), then edited on both sides alike; the reciprocal
form is held to its definition; a conversion that runs out of memory leaves no part."""
import json
import os
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture

POOL = [i for i in range(12)] + [f"s{i}" for i in range(6)] + [(i, "t") for i in range(4)]
MIXED_KEYS = ["k", ("t", 1), 2.5, "0"]


def _source(seed):
    """Seeds of 0 mod 4 give keys of mixed types; the others int keys alone (given or made)."""
    rng = random.Random(seed)
    mixed = seed % 4 == 0
    G = q.MultiDiGraph()
    names = rng.sample(POOL, rng.randrange(1, 14))
    for x in names:
        G.add_node(x, **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    G.graph["g"] = seed
    for _ in range(rng.randrange(0, 5 * len(names))):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.1:
            v = u
        r = rng.random()
        key = rng.choice(MIXED_KEYS) if mixed and r < 0.2 else rng.randrange(4) if r < 0.4 else None
        data = {"w": rng.random()} if rng.random() < 0.85 else {}
        if rng.random() < 0.2:
            data["side"] = (u, v)
        k = G.add_edge(u, v, key=key, **data)
        if rng.random() < 0.4:
            # The arc back, under the same key or another, with a weight of its own.
            G.add_edge(v, u, key=k if rng.random() < 0.6 else None, w=-rng.random())
    if seed % 3 == 0 and len(names) > 3:
        for x in rng.sample(names, 2):
            G.remove_node(x)
        left = list(G)
        for i in range(2):
            G.add_edge(f"new{i}", rng.choice(left), w=float(i))
    edges = list(G.edges(keys=True))
    for u, v, k in rng.sample(edges, min(2, len(edges))):
        G.remove_edge(u, v, key=k)  # keys that no longer count up
    return G


def _hand_out_and_write(G, rng):
    edges = list(G.edges(keys=True))
    for u, v, k in rng.sample(edges, min(3, len(edges))):
        d = G[u][v][k]
        if "w" in d and rng.random() < 0.3:
            del d["w"]
        else:
            d["w"] = rng.random()
            d["live"] = True
    for n in rng.sample(list(G), min(2, len(G))):
        G.nodes[n]["seen"] = 1


def _edit(T, rng_seed):
    rng = random.Random(rng_seed)
    names = list(T)
    edges = list(T.edges(keys=True))
    if edges:
        u, v, k = rng.choice(edges)
        T[u][v][k]["later"] = 1
        u, v, k = rng.choice(edges)
        T.remove_edge(u, v, key=k)
    if names:
        T.add_edge(rng.choice(names), rng.choice(names), w=9.0)
        T.add_edge(names[0], "fresh", key=3, w=1.0)
        T.remove_node(rng.choice(names))


def _check(T, G, hooks, seed):
    item = hooks.per_item_conversion(G, "MultiDiGraph.to_undirected")
    assert keyed_picture(T, hooks) == keyed_picture(item, hooks), seed
    assert hooks.store_revision(T) == hooks.store_revision(item), seed
    _edit(T, seed)
    _edit(item, seed)
    assert keyed_picture(T, hooks) == keyed_picture(item, hooks), seed
    assert hooks.store_revision(T) == hooks.store_revision(item), seed


def test_seeded_joins_match_the_per_item_build(hooks):
    for seed in range(400):
        G = _source(seed)
        # First while the source has handed out no dict: the join reads the store alone.
        T = G.to_undirected()
        _check(T, G, hooks, seed)
        assert keyed_picture(G, hooks) == keyed_picture(_source(seed), hooks), seed
        assert all("later" not in d for *_, d in G.edges(data=True)), seed
        # Then with dicts handed out and written (the store lags behind some of them).
        _hand_out_and_write(G, random.Random(seed))
        T = G.to_undirected()
        _check(T, G, hooks, seed)


def _bare_source(seed):
    """Arcs without data under key 0 alone (every cell bare) around two hubs whose rows pass the
    length from which rows are indexed: arcs back, self-loops, holes from removed nodes and removed
    arcs. Odd seeds then break the bareness once (a weight, a parallel arc or a key other than 0),
    so the same shapes also go through the join that reads the cells."""
    rng = random.Random(seed)
    G = q.MultiDiGraph()
    n = rng.randrange(2, 60)
    names = list(range(n))
    rng.shuffle(names)
    G.add_nodes_from(names)
    hubs = rng.sample(names, min(2, n))
    for _ in range(rng.randrange(0, 4 * n)):
        u = rng.choice(hubs) if rng.random() < 0.4 else rng.choice(names)
        v = rng.choice(names) if rng.random() < 0.9 else u
        if rng.random() < 0.5:
            u, v = v, u
        if not G.has_edge(u, v):
            G.add_edge(u, v)
        if rng.random() < 0.3 and not G.has_edge(v, u):
            G.add_edge(v, u)  # the arc back
    if n > 4 and rng.random() < 0.5:
        G.remove_nodes_from(rng.sample([x for x in names if x not in hubs], 2))  # holes
    arcs = list(G.edges(keys=True))
    for u, v, k in rng.sample(arcs, min(len(arcs), rng.randrange(0, 4))):
        G.remove_edge(u, v, key=k)  # the store's order no longer follows the rows'
    arcs = list(G.edges(keys=True))
    if seed % 2 and arcs:
        u, v, _ = rng.choice(arcs)
        change = seed % 6
        if change == 1:
            G.add_edge(u, v, key=0, w=1.5)  # a weight in the store, no dict handed out
        elif change == 3:
            G.add_edge(u, v, w=2.0)  # a parallel arc, key 1
        else:
            G.add_edge(v, u, key=7)
    return G


def test_seeded_bare_joins_match_the_per_item_build(hooks):
    for seed in range(300):
        G = _bare_source(seed)
        T = G.to_undirected()
        _check(T, G, hooks, seed)
        assert keyed_picture(G, hooks) == keyed_picture(_bare_source(seed), hooks), seed
        # A dict of the result written shows on its edge alone, and never on the source.
        edges = list(T.edges(keys=True))
        if edges:
            u, v, k = edges[seed % len(edges)]
            T[u][v][k]["mine"] = seed
            assert [e[:3] for e in T.edges(keys=True, data=True) if "mine" in e[3]] == [(u, v, k)], seed
            assert all("mine" not in d for *_, d in G.edges(data=True)), seed


def _reciprocal_by_definition(G):
    """The arcs whose arc back exists under the same key (self-loops always), joined in walk order."""
    H = q.MultiGraph()
    H.graph.update(G.graph)
    for n, d in G.nodes(data=True):
        H.add_node(n, **d)
    for u, v, k, d in G.edges(keys=True, data=True):
        if u != v and not G.has_edge(v, u, k):
            continue
        if H.has_edge(u, v, k):
            H[u][v][k].update(d)
        else:
            H.add_edge(u, v, key=k, **d)
    return H


def _views(T):
    return ([(n, dict(d)) for n, d in T.nodes(data=True)],
            [(u, v, k, type(k), dict(d)) for u, v, k, d in T.edges(keys=True, data=True)],
            [(n, [(v, list(kd)) for v, kd in T[n].items()]) for n in T], dict(T.graph))


def test_seeded_reciprocal_joins_match_their_definition():
    """The deep, reciprocal form (the one the Python layer's to_undirected(reciprocal=True) calls)."""
    for seed in range(300):
        G = _source(seed)
        if seed % 2:
            _hand_out_and_write(G, random.Random(seed))
        T = G._native_to_undirected_deepcopy(reciprocal=True)
        assert _views(T) == _views(_reciprocal_by_definition(G)), seed
        for *_, d in T.edges(data=True):
            d["mine"] = 1
        assert all("mine" not in d for *_, d in G.edges(data=True)), seed


JOIN_OUT_OF_MEMORY = r"""
import ctypes, json, random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
rng = random.Random(5)
n = 40000
G = q.MultiDiGraph()
G.add_nodes_from(range(n))
arcs = [(rng.randrange(n), rng.randrange(n), {"w": rng.random()}) for _ in range(150000)]
arcs += [(v, u, {"w": -d["w"]}) for u, v, d in arcs[:30000]]
arcs += [(u, v, {"w": 2.0}) for u, v, _ in arcs[:20000]]
G.add_edges_from(arcs)
def seen(X):
    return [(u, v, k, d.get("w")) for u, v, k, d in X.edges(keys=True, data=True)], [(u, list(X[u])) for u in X]
# Every result is kept to the end: a conversion could otherwise live on the blocks one just dropped.
kept = [G.to_undirected()]
source, whole = seen(G), seen(kept[0])
def vm():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
trim = ctypes.CDLL(None).malloc_trim
out = []
for extra_mib in (2, 6, 12, 24, 48, 96, 192):
    T = err = None
    trim(0)
    resource.setrlimit(resource.RLIMIT_AS, (vm() + (extra_mib << 20), hard))
    try:
        T = G.to_undirected()
    except MemoryError:
        err = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    out.append([extra_mib, err, T is None or seen(T) == whole, seen(G) == source])
    kept.append(T)
print(json.dumps({"runs": out, "after": seen(G.to_undirected()) == whole}))
"""


def test_memory_running_out_mid_join_leaves_no_part(tmp_path):
    """A join of weighted arcs (parallel ones and arcs back among them) that runs out of memory
    raises MemoryError with the source as it was; one that gets through is whole."""
    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "join_oom.py"
    script.write_text(JOIN_OUT_OF_MEMORY)
    run = run_child(script, os.path.dirname(os.path.abspath(__file__)), timeout=240)
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout)
    if not any(r[1] == "MemoryError" for r in got["runs"]):
        pytest.skip("no limit stopped the join")
    assert any(r[1] is None for r in got["runs"]), got
    for extra_mib, err, whole, source_kept in got["runs"]:
        assert whole and source_kept, (extra_mib, err)
    assert got["after"]
