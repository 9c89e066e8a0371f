"""Graph.to_directed held to the same copy built arc by arc from Python (add_node for each node,
then add_edge for each edge's two arcs in turn), over seeded sources: edge dicts handed out and
written from Python (new keys, removed keys, emptied dicts), attributes only stored, keys the edge
gate refuses (stored by the batch constructor or written into a handed-out dict), self-loops,
removed nodes and reused slots, nodes of a user class. Nodes, edges with data, node and row orders
on both row sides, the records (without clocks), the revision, and the same edits made afterwards
on both; and a copy that runs out of memory part-way leaves nothing behind."""

import random

import pytest
import rodozezu.exception as rx

from quorvex import _qvx


class Key:
    """A node of the user's own class: equal by value."""

    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return isinstance(other, Key) and other.v == self.v

    def __hash__(self):
        return hash(("Key", self.v))

    def __repr__(self):
        return f"Key({self.v})"


RESERVED = ["__qvx_incompatible", "__qvx_incompatible_x"]


def _source(seed):
    """A seeded Graph; some seeds hold a key the gate refuses (in about one source in six)."""
    rng = random.Random(seed)
    bare = seed % 4 == 1  # no edge attributes anywhere (dicts handed out, none written)
    n = rng.randrange(0, 24)
    pool = list(range(n)) + [f"s{i}" for i in range(n)] + [Key(i) for i in range(n)] + [(i, "t") for i in range(n)]
    names = rng.sample(pool, n)
    edges = []
    for _ in range(rng.randrange(0, 3 * n + 1)):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.1:
            v = u
        r = rng.random()
        data = {} if r < 0.3 or bare else {"w": rng.random()} if r < 0.8 else {"w": rng.randrange(9), "c": [seed], "s": "t"}
        edges.append((u, v, data))
    reserved_stored = seed % 11 == 5 and edges
    if reserved_stored:
        # The batch constructor stores the name the single adders refuse.
        u, v, d = rng.choice(edges)
        edges.append((u, v, {**d, rng.choice(RESERVED): 1}))
    G = _qvx.Graph(edges) if reserved_stored else _qvx.Graph()
    for x in names:
        G.add_node(x)
    if not reserved_stored:
        G.add_edges_from(edges)
    for x in rng.sample(names, min(3, n)):
        G.nodes[x]["colour"] = rng.random()
    G.graph["name"] = f"g{seed}"
    if seed % 3 == 0 and n > 3:
        for x in rng.sample(names, 2):
            G.remove_node(x)
        left = list(G)
        for i in range(3):
            G.add_edge(f"new{i}", rng.choice(left) if left else f"new{i}", **({} if bare else {"w": float(i)}))
    pairs = list(G.edges())
    for u, v in rng.sample(pairs, min(len(pairs), rng.randrange(0, 5))):
        d = G[u][v]  # handed out, then written
        pick = 1.0 if bare else rng.random()
        if pick < 0.3:
            d["h"] = seed
        elif pick < 0.5:
            d.pop("w", None)
        elif pick < 0.65:
            d.clear()
        elif pick < 0.85:
            d.update(z=[1], w=-1.0)
    if seed % 13 == 7 and pairs and not bare:
        u, v = rng.choice(pairs)
        G[u][v][rng.choice(RESERVED)] = 2  # written into a handed-out dict
    return G


def _edge_major(G):
    """The arcs a directed copy adds, in order: each edge of the walk over the rows as (u, v) then
    (v, u), a self-loop once."""
    arcs, seen = [], set()
    for u in G:
        for v in G[u]:
            if v not in seen:
                arcs.append((u, v))
                if v != u:
                    arcs.append((v, u))
        seen.add(u)
    return arcs


def _by_items(G):
    D = _qvx.DiGraph()
    D.graph.update(G.graph)
    for x, d in G.nodes(data=True):
        D.add_node(x, **d)
    for u, v in _edge_major(G):
        D.add_edge(u, v, **G[u][v])
    return D


def _records(G):
    out = []
    for r in G.decision_records():
        r = dict(r)
        r.pop("ts_unix_ms", None)
        out.append(r)
    return out


def _seen(D, hooks):
    return {
        "nodes": [(x, type(x), dict(d)) for x, d in D.nodes(data=True)],
        "edges": [(u, v, dict(d)) for u, v, d in D.edges(data=True)],
        "succ": [(x, list(D.succ[x])) for x in D],
        "pred": [(x, list(D.pred[x])) for x in D],
        "graph": dict(D.graph),
        "revision": hooks.store_revision(D),
    }


def _seqs(D):
    return D.nodes_seq, D.edges_seq


def _source_seen(G):
    """The source as Python sees it (its store's revision aside: a copy first writes the pending
    dict writes through)."""
    return ([(x, dict(d)) for x, d in G.nodes(data=True)], [(u, v, dict(d)) for u, v, d in G.edges(data=True)],
            [(x, list(G[x])) for x in G], _records(G), dict(G.graph))


def _edit(D, rng):
    """The same edits on either copy: arcs new and old (with data), a dict written, a node removed."""
    nodes = list(D)
    if not nodes:
        D.add_edge("x", "y", w=1)
        return
    for _ in range(3):
        D.add_edge(rng.choice(nodes), rng.choice(nodes), w=rng.random())
    arcs = list(D.edges())
    if arcs:
        u, v = rng.choice(arcs)
        D[u][v]["later"] = 1
        D.add_edge(v, u, extra=2)
    D.remove_node(rng.choice(nodes))
    D.add_node(Key(99), k=1)


def test_to_directed_matches_the_per_item_copy(hooks):
    """400 seeded sources. The copy is made first, while only the dicts the source handed out are
    live (the reads that follow hand out the rest); then again with every dict handed out."""
    refused = 0
    for seed in range(400):
        G = _source(seed)
        try:
            T = G.to_directed()
        except rx.RodozezUError as e:
            refused += 1
            with pytest.raises(rx.RodozezUError) as got:
                _by_items(G)
            assert str(got.value) == str(e), seed
            assert _source_seen(G) == _source_seen(_source(seed)), seed
            with pytest.raises(rx.RodozezUError):
                G.to_directed()  # every dict now handed out
            continue
        before = _source_seen(G)
        assert before == _source_seen(_source(seed)), seed
        item = _by_items(G)
        assert _seen(T, hooks) == _seen(item, hooks), seed
        # The copy's ledger is the source's, then what the per-item build records.
        recs = _records(T)
        assert recs[: len(before[3])] == before[3], seed
        assert recs[len(before[3]):] == _records(item), seed
        again = G.to_directed()
        assert _seen(again, hooks) == _seen(item, hooks), seed
        assert _records(again)[len(before[3]):] == _records(item), seed
        # The arcs' dicts are their own: a write to one shows on no other arc, nor on the source.
        for X in (T, item):
            for u, v in list(X.edges())[:2]:
                X[u][v]["mark"] = seed
        assert all("mark" not in d for *_, d in G.edges(data=True)), seed
        assert all("mark" not in d for *_, d in again.edges(data=True)), seed
        # The same edits then step the counters alike (a copy's start from nought, the per-item
        # build's from its adds).
        seqs = _seqs(T), _seqs(item)
        _edit(T, random.Random(seed))
        _edit(item, random.Random(seed))
        assert _seen(T, hooks) == _seen(item, hooks), seed
        steps = [tuple(b - a for a, b in zip(was, _seqs(X))) for was, X in zip(seqs, (T, item))]
        assert steps[0] == steps[1], seed
        assert _records(T)[len(before[3]):] == _records(item), seed
    assert 20 < refused < 100, refused  # both kinds of source were met


def test_large_copies_match_the_per_item_copy(hooks):
    """Past the passes' chunks and load-ahead windows, each source copied before its dicts are
    handed out: without edge attributes, with one stored map late in the store, with one handed-out
    dict written."""
    for step in range(3):
        rng = random.Random(11)
        n = 40000
        G = _qvx.Graph()
        G.add_nodes_from(range(n))
        G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(60000))
        G.add_edges_from((i, i) for i in range(0, n, 101))
        if step == 1:
            G.add_edge(5, 7, w=1.5)
        elif step == 2:
            G.add_edge(5, 7)
            G[5][7]["h"] = [step]
        T = G.to_directed()
        item = _by_items(G)
        assert _seen(T, hooks) == _seen(item, hooks), step
        # The ledgers keep their latest records.
        assert _records(T)[-50:] == _records(item)[-50:], step


def test_reserved_key_removed_again_is_copied():
    """A refused key written into a handed-out dict and removed again, or replaced by a near miss:
    the copy goes through with the rest of the dict."""
    for rest in ({}, {"w": 1.0}, {"__qvx_incompatibl": 1}, {"x__qvx_incompatible": 2}):
        G = _qvx.Graph([(1, 2), (2, 3, {"w": 0.5})])
        d = G[1][2]
        d["__qvx_incompatible_x"] = 1
        with pytest.raises(rx.RodozezUError):
            G.to_directed()
        del d["__qvx_incompatible_x"]
        d.update(rest)
        D = G.to_directed()
        assert list(D.edges(data=True)) == [(1, 2, rest), (2, 1, rest), (2, 3, {"w": 0.5}), (3, 2, {"w": 0.5})]


TO_DIRECTED_OUT_OF_MEMORY = r"""
import ctypes, json, random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
rng = random.Random(5)
n = 50000
G = q.Graph()
G.add_nodes_from(range(n))
G.add_edges_from((rng.randrange(n), rng.randrange(n), {"w": rng.random()}) for _ in range(150000))
G.add_edges_from((i, i) for i in range(0, n, 97))
for u, v in list(G.edges())[::500]:
    G[u][v]["h"] = [u]  # handed-out dicts among stored maps
G.graph["g"] = 1
def seen(X):
    return list(X.edges(data=True)), [(u, list(X[u])) for u in X], dict(X.graph), X.nodes_seq, X.edges_seq
# Every result is kept to the end: a copy could otherwise live on the blocks a result just dropped.
kept = [G.to_directed()]
source, whole = seen(G), seen(kept[0])
def vm():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
trim = ctypes.CDLL(None).malloc_trim
out = []
for extra_mib in (2, 8, 24, 40, 48, 56, 64, 72, 80, 88, 96, 112, 144, 192, 256):
    T = err = None
    trim(0)
    resource.setrlimit(resource.RLIMIT_AS, (vm() + (extra_mib << 20), hard))
    try:
        T = G.to_directed()
    except MemoryError:
        err = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    out.append([extra_mib, err, T is None or seen(T) == whole, seen(G) == source])
    kept.append(T)
print(json.dumps({"runs": out, "after": seen(G.to_directed()) == whole}))
"""


def test_memory_running_out_mid_copy_leaves_no_part(tmp_path):
    """A weighted source with handed-out dicts: a copy that runs out of memory raises MemoryError
    with the source as it was; one that gets through is whole; with memory back it is whole again."""
    import json
    import os

    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "to_directed_oom.py"
    script.write_text(TO_DIRECTED_OUT_OF_MEMORY)
    run = run_child(script, os.path.dirname(os.path.abspath(__file__)), timeout=240)
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout)
    if not any(r[1] == "MemoryError" for r in got["runs"]):
        pytest.skip("no address-space limit stopped the copy here")
    assert any(r[1] is None for r in got["runs"]), got
    for extra_mib, err, whole, source_kept in got["runs"]:
        assert whole and source_kept, (extra_mib, err)
    assert got["after"]
