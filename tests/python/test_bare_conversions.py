"""The directed and undirected conversions of sources whose edges carry no attributes skip every
pass over the edge maps (and, where no pair's position is asked for, the positions too): held to
the item-by-item build on seeded sources, bare and with the twists that make a source not bare (a
live dict emptied in place, one weighted edge, parallel edges of different weights, keys that no
longer count up, keys of the user's), with holes and reused slots, self-loops, reciprocal arcs,
str/tuple/int nodes, node and graph attributes."""
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture, picture

TWISTS = ["bare", "emptied_dict", "one_weighted", "parallel", "keys_gapped", "user_key"]


def _names(rng, n):
    pool = [i * 3 for i in range(n)] + [f"s{i}" for i in range(n)] + [(i, "t") for i in range(n)]
    return rng.sample(pool, n)


def _source(cls, seed, twist):
    rng = random.Random(seed)
    G = getattr(q, cls)()
    multi, directed = G.is_multigraph(), G.is_directed()
    n = rng.randrange(1, 30)
    names = _names(rng, n)
    for x in names:
        G.add_node(x)
    for x in rng.sample(names, min(3, n)):
        G.nodes[x]["colour"] = rng.random()
    G.graph["name"] = f"g{seed}"
    arcs = []
    for _ in range(rng.randrange(0, 4 * n)):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.08:
            v = u
        arcs.append((u, v))
        if directed and rng.random() < 0.3:
            arcs.append((v, u))  # a reciprocal arc, somewhere later
    rng.shuffle(arcs)
    G.add_edges_from(arcs)
    if seed % 3 == 0 and n > 3:
        # Holes, then new nodes in the freed slots.
        for x in rng.sample(names, 2):
            G.remove_node(x)
        left = list(G)
        for i in range(3):
            G.add_edge(f"new{i}", rng.choice(left) if left else f"new{i}")
    edges = list(G.edges(keys=True)) if multi else list(G.edges())
    if edges:
        e = rng.choice(edges)
        if twist == "emptied_dict":
            d = G[e[0]][e[1]][e[2]] if multi else G[e[0]][e[1]]
            d["w"] = 1.0
            del d["w"]
        elif twist == "one_weighted":
            G.add_edge(*e[:2], w=2.5) if not multi else G.add_edge(e[0], e[1], key=e[2], w=2.5)
        elif twist == "parallel" and multi:
            for u, v, _ in rng.sample(edges, min(4, len(edges))):
                G.add_edge(u, v, w=rng.random())
                G.add_edge(u, v, w=-rng.random())
        elif twist == "keys_gapped" and multi:
            u, v, _ = e
            G.add_edge(u, v)
            G.remove_edge(u, v, key=0)
        elif twist == "user_key" and multi:
            # A pair whose one edge shows a key of the user's, and a parallel pair keyed alike.
            G.remove_edges_from([(e[0], e[1], k) for k in list(G[e[0]][e[1]])])
            G.add_edge(e[0], e[1], key="k")
            f = rng.choice(edges)
            if G.has_edge(f[0], f[1]) and (f[0], f[1]) != (e[0], e[1]):
                G.add_edge(f[0], f[1], key=("t", 1))
    return G


def _per_item_name(G):
    return {"DiGraph": "DiGraph.to_undirected", "MultiGraph": "MultiGraph.to_directed",
            "MultiDiGraph": "MultiDiGraph.to_undirected"}[type(G).__name__]


def _convert(G):
    return G.to_directed() if not G.is_directed() else G.to_undirected()


def _by_definition(G):
    """The conversion as its definition reads: the nodes with their data in node order, then every
    edge of G (both arcs of an undirected one) added in turn with a copy of its data."""
    T = (q.MultiGraph if G.is_directed() else q.MultiDiGraph)() if G.is_multigraph() else q.Graph()
    T.graph.update(G.graph)
    for n, d in G.nodes(data=True):
        T.add_node(n, **d)
    if G.is_multigraph():
        for u, v, k, d in G.edges(keys=True, data=True):
            T.add_edge(u, v, key=k, **d)
            if not G.is_directed():
                T.add_edge(v, u, key=k, **d)
        return T
    for u, v, d in G.edges(data=True):
        if T.has_edge(u, v):
            T[u][v].update(d)
        else:
            T.add_edge(u, v, **d)
    return T


def _content(T):
    if T.is_multigraph():
        edges = sorted(repr((u, v, k, dict(d))) for u, v, k, d in T.edges(keys=True, data=True))
    else:
        edges = sorted(repr((frozenset((u, v)), dict(d))) for u, v, d in T.edges(data=True))
    return [(n, type(n), dict(d)) for n, d in T.nodes(data=True)], edges, dict(T.graph)


def _views(T):
    edges = list(T.edges(keys=True, data=True)) if T.is_multigraph() else list(T.edges(data=True))
    return [(n, dict(d)) for n, d in T.nodes(data=True)], edges, [(n, list(T[n])) for n in T], dict(T.graph)


@pytest.mark.parametrize("twist", TWISTS)
@pytest.mark.parametrize("cls", ["DiGraph", "MultiGraph", "MultiDiGraph"])
def test_conversion_matches_per_item_build(cls, twist, hooks):
    """300 seeded sources per conversion and twist: the batch result is the item-by-item build's in
    every order, map, record (without clocks), revision and mirror state, holds what the definition
    adds, and its dicts are its own."""
    if twist in ("parallel", "keys_gapped", "user_key") and cls == "DiGraph":
        pytest.skip("a simple graph has one key per pair")
    show = keyed_picture if cls.startswith("Multi") else picture
    for seed in range(300):
        G = _source(cls, seed, twist)
        T = _convert(G)
        item = hooks.per_item_conversion(G, _per_item_name(G))
        assert show(T, hooks) == show(item, hooks), (seed, twist)
        # The source as it was, mirrors and all (a picture hands out the dicts it reads: taken once
        # on each side).
        assert show(G, hooks) == show(_source(cls, seed, twist), hooks), seed
        got, want = _content(T), _content(_by_definition(G))
        assert got[0] == want[0] and got[2] == want[2], seed
        # Undirected results keep one edge per pair (the definition's data of a reciprocal pair
        # merges both arcs), directed ones every arc.
        assert got[1] == want[1], seed
        # The result's dicts are copies: an edit on either side shows only there.
        if T.number_of_edges():
            e = next(iter(T.edges(keys=True) if T.is_multigraph() else T.edges()))
            (T[e[0]][e[1]][e[2]] if T.is_multigraph() else T[e[0]][e[1]])["mark"] = seed
            assert all("mark" not in d for *_, d in G.edges(data=True)), seed
            T.graph["touched"] = True
            assert "touched" not in G.graph
            # Converted again, now with the source's dicts handed out (no longer bare).
            again, item = _convert(G), hooks.per_item_conversion(G, _per_item_name(G))
            assert _views(again) == _views(item), seed


@pytest.mark.parametrize("cls", ["DiGraph", "MultiGraph", "MultiDiGraph"])
def test_large_bare_conversion_matches_per_item_build(cls, hooks):
    """Past the sizes where the walk starts loading its stamps ahead (a few megabytes of them):
    a bare source of 300000 nodes, then the same source with one weighted edge."""
    rng = random.Random(7)
    G = getattr(q, cls)()
    n = 300000
    G.add_nodes_from(range(n))
    arcs = [(rng.randrange(n), rng.randrange(n)) for _ in range(400000)]
    arcs += [(v, u) for u, v in arcs[:40000]]
    G.add_edges_from(arcs)

    def seen(X):
        if X.is_multigraph():
            edges = list(X.edges(keys=True, data=True))
        else:
            edges = list(X.edges(data=True))
        rows = [list(X[x]) for x in X]
        return edges, rows, hooks.store_revision(X), X._qvx_edge_dirty_state() if not X.is_multigraph() else None

    for step in range(2):
        T = _convert(G)
        item = hooks.per_item_conversion(G, _per_item_name(G))
        assert seen(T) == seen(item), step
        u, v = arcs[5]
        G.add_edge(u, v, w=1.0)


CONVERT_OUT_OF_MEMORY = r"""
import json, random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
cls = sys.argv[2]
rng = random.Random(3)
n = 60000
G = getattr(q, cls)()
G.add_nodes_from(range(n))
G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(200000))
G.graph["g"] = 1
def seen(X):
    edges = list(X.edges(keys=True)) if X.is_multigraph() else list(X.edges())
    return edges, [(u, list(X[u])) for u in X], dict(X.graph)
convert = (lambda: G.to_undirected()) if G.is_directed() else (lambda: G.to_directed())
# Every result is kept to the end: a conversion could otherwise live on the blocks a result just
# dropped, within any limit.
kept = [convert()]
source, whole = seen(G), seen(kept[0])
def vm():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
# The heap hands back what earlier results freed before each limit is set: a conversion must then
# map what it needs, where it could otherwise live on the freed blocks.
import ctypes
trim = ctypes.CDLL(None).malloc_trim
out = []
for extra_mib in (2, 6, 12, 24, 48, 96, 192):
    T = err = None
    trim(0)
    resource.setrlimit(resource.RLIMIT_AS, (vm() + (extra_mib << 20), hard))
    try:
        T = convert()
    except MemoryError:
        err = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    out.append([extra_mib, err, T is None or seen(T) == whole, seen(G) == source])
    kept.append(T)
print(json.dumps({"runs": out, "after": seen(convert()) == whole}))
"""


@pytest.mark.parametrize("cls", ["DiGraph", "MultiGraph", "MultiDiGraph"])
def test_memory_running_out_mid_conversion_leaves_no_part(cls, tmp_path):
    """A bare conversion that runs out of memory raises MemoryError with the source as it was; one
    that gets through is the whole result; with memory back the conversion is whole again."""
    import json
    import os

    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "convert_oom.py"
    script.write_text(CONVERT_OUT_OF_MEMORY)
    run = run_child(script, os.path.dirname(os.path.abspath(__file__)), cls, timeout=240)
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout)
    assert any(r[1] == "MemoryError" for r in got["runs"]), got  # some limit was too tight
    assert any(r[1] is None for r in got["runs"]), got  # and some was not
    for extra_mib, err, whole, source_kept in got["runs"]:
        assert whole and source_kept, (extra_mib, err)
    assert got["after"]


class Key:
    """A node of the user's own class: equal by value, shown by identity."""

    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return isinstance(other, Key) and other.v == self.v

    def __hash__(self):
        return hash(("Key", self.v))

    def __repr__(self):
        return f"Key({self.v})"


def _display_source(cls, case):
    G = getattr(q, cls)()
    if case == "lazy ints":
        G.add_nodes_from(range(12))
    elif case == "lazy ints, holes refilled":
        G.add_nodes_from(range(12))
        G.remove_nodes_from([3, 7])
        G.add_nodes_from([7, 40, "7x"])
    elif case == "mixed":
        G.add_nodes_from([5, "5", (5, "t"), Key(5), 10 ** 20, -3, "s"])
    elif case == "user objects only":
        G.add_nodes_from(Key(i) for i in range(9))
        G.remove_node(Key(4))
    elif case == "edgeless lazy ints":
        G.add_nodes_from(range(20))
        return G
    nodes = list(G)
    rng = random.Random(len(nodes))
    for _ in range(3 * len(nodes)):
        u, v = rng.choice(nodes), rng.choice(nodes)
        G.add_edge(u, v)
        G.add_edge(u, v, w=rng.random())
    return G


DISPLAY_CASES = ["lazy ints", "lazy ints, holes refilled", "mixed", "user objects only", "edgeless lazy ints"]


def _graph_to_directed_by_items(G):
    D = q.DiGraph()
    D.graph.update(G.graph)
    for n, d in G.nodes(data=True):
        D.add_node(n, **d)
    for u, v, d in G.edges(data=True):
        D.add_edge(u, v, **d)
        D.add_edge(v, u, **d)
    return D


@pytest.mark.parametrize("case", DISPLAY_CASES)
@pytest.mark.parametrize("cls", ["Graph", "MultiGraph", "MultiDiGraph"])
def test_conversion_shows_the_sources_node_objects(cls, case, hooks):
    """A conversion shows every node as the source does (the user's own objects, the lazy ints as
    ints), and goes on as the item-by-item result does when nodes and edges are added after it: ints
    past the source's, texts alike an int's, a batch of edges into an edgeless one."""
    G = _display_source(cls, case)
    T = _convert(G)
    item = _graph_to_directed_by_items(G) if cls == "Graph" else hooks.per_item_conversion(G, _per_item_name(G))
    assert [type(n) for n in T] == [type(n) for n in G]
    for a, b in zip(T, G):
        assert a == b
        if isinstance(b, (Key, tuple, str)) or (isinstance(b, int) and abs(b) > 256):
            assert a is b, (a, b)
    for X in (T, item):
        X.add_nodes_from([11, 12, 40, "12", -1])
        X.add_edges_from((i, i + 1) for i in range(30))
        X.add_edge("s", 5)
    assert _views(T) == _views(item)
    assert [type(n) for n in T] == [type(n) for n in item]
    if cls != "Graph":
        assert hooks.store_revision(T) == hooks.store_revision(item)


@pytest.mark.parametrize("twist", ["bare", "one_weighted"])
def test_undirected_form_of_a_fresh_copy_matches_its_source(twist, hooks):
    """A DiGraph's copy (its predecessor rows still to be made) converted before anything reads
    them: the result is the source's own conversion and the per-item build's, and the copy's
    predecessors, read only afterwards, are those a copy read first shows; then the same after one
    more arc on the copy (a change that makes them first). 300 seeds, holes among them (a copy of a source with
    holes makes its rows at once)."""
    for seed in range(300):
        G = _source("DiGraph", seed, twist)
        C = G.copy()
        T = C.to_undirected()
        # The copy's ledger is not the source's: the per-item build of the copy holds its records.
        assert picture(T, hooks) == picture(hooks.per_item_conversion(C, "DiGraph.to_undirected"), hooks), seed
        assert _views(T) == _views(G.to_undirected()), seed
        # A copy's predecessors list the tails in node order: read first on a second copy.
        first = G.copy()
        assert [(x, list(C.pred[x])) for x in C] == [(x, list(first.pred[x])) for x in first], seed
        nodes = list(C)
        if nodes:
            u, v = nodes[seed % len(nodes)], nodes[-1]
            D, E = G.copy(), G.copy()
            E.pred[u]  # E's rows made before the arc goes in
            D.add_edge(u, v)
            E.add_edge(u, v)
            G.add_edge(u, v)
            U = D.to_undirected()
            assert picture(U, hooks) == picture(hooks.per_item_conversion(D, "DiGraph.to_undirected"), hooks), seed
            assert _views(U) == _views(G.to_undirected()), seed
            assert [(x, list(D.pred[x])) for x in D] == [(x, list(E.pred[x])) for x in E], seed
