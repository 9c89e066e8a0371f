"""The keyed absorbs of a simple graph, multigraph_absorb_graph and MultiDiGraph._qvx_absorb_digraph_keyed,
against the same absorb staged as before their one-go builds (the `per_item_conversion` hook: edge by edge
under key 0 for the MultiGraph, the indexed batch of every arc for the MultiDiGraph): the store's pairs and
maps, nodes, keyed edges with data, rows, records without their clocks, posterior, mirrors and state.
Sources: int, str and tuple nodes, self-loops, reciprocal arcs with different data, holes after
removals, dicts handed out and edited (emptied, given new keys), sizes on both sides of the grouped
batch. Then edits on both sides after the conversion, and a second conversion once the source's rows
changed (the row positions it keeps must follow them)."""
import json
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture


def _source(rng, cls):
    G = cls()
    kind = rng.choice(["int", "str", "tuple"])
    n = rng.choice([1, 3, 8, 20, 60])

    def name(i):
        return {"int": i, "str": f"n{i}", "tuple": (i % 3, f"t{i}")}[kind]

    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        G.add_node(name(i), **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    for _ in range(rng.randrange(6 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        a = {}
        if rng.random() < 0.7:
            a["w"] = rng.choice([rng.random(), rng.randrange(-5, 5)])
        if rng.random() < 0.05:
            a.update({f"k{j}": j for j in range(40)})  # a count past the static labels
        G.add_edge(name(u), name(v), **a)
        if G.is_directed() and rng.random() < 0.3:
            G.add_edge(name(v), name(u), w=rng.random(), back=1)  # the reverse arc, other data
    if n > 2 and rng.random() < 0.3:
        G.remove_node(name(rng.randrange(n)))
        G.add_node(name(n))  # takes the freed slot, last in node order
        if n > 4:
            G.add_edge(name(n), name(0), w=0.5)
    if rng.random() < 0.4:
        for *_, d in G.edges(data=True):
            r = rng.random()
            if r < 0.15:
                d.clear()
            elif r < 0.3:
                d["e"] = rng.randrange(3)
    if rng.random() < 0.3:
        for _, d in G.nodes(data=True):
            if rng.random() < 0.3:
                d["mark"] = 1
    if rng.random() < 0.2:
        G.graph["name"] = "g"
    return G


def _mg(G):
    M = q.MultiGraph()
    return M if q.multigraph_absorb_graph(M, G) else None


def _mdg(G):
    M = q.MultiDiGraph()
    return M if M._qvx_absorb_digraph_keyed(G) else None


# (conversion name for the hook, source class, the absorb into a new target: None when declined)
ABSORBS = [("multigraph_absorb_graph", q.Graph, _mg), ("MultiDiGraph._qvx_absorb_digraph_keyed", q.DiGraph, _mdg)]
IDS = [a[0] for a in ABSORBS]


def _edit(G, rng):
    nodes = list(G)
    u, v = rng.choice(nodes), rng.choice(nodes)
    G.add_edge(u, v, w=-1.0)
    if G.has_edge(v, u):
        G.remove_edge(v, u)
    G.add_edge(nodes[-1], ("late", 1), w=2.0)
    if len(nodes) > 2:
        G.remove_node(nodes[1])


@pytest.mark.parametrize("seed", range(200))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_match_the_former_staging(name, cls, absorb, seed, hooks):
    rng = random.Random(seed)
    G = _source(rng, cls)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert (got is None) == (want is None)
    if got is None:
        return
    early = got.copy()  # before any lookup on the result
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    for u, v, k, d in want.edges(keys=True, data=True):
        for H in (got, early):
            assert H[u][v][k] == d
    # Each keyed edge has a dict of its own, apart from the source's.
    for u, v, k in list(got.edges(keys=True))[:5]:
        got[u][v][k]["fresh"] = 1
        assert "fresh" not in G[u][v]
    for u, v, k in list(want.edges(keys=True))[:5]:
        want[u][v][k]["fresh"] = 1
    # Edits on the target land as on the former's result; edits on the source show on neither.
    for H in (got, want):
        _edit(H, random.Random(seed))
    _edit(G, random.Random(seed + 1))
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)


@pytest.mark.parametrize("seed", range(60))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_follow_the_source_after_it_changes(name, cls, absorb, seed, hooks):
    """A second absorb of a source whose rows changed after the first (edges added, removed, a node
    removed, edge data edited) holds the source as it is then."""
    rng = random.Random(seed)
    G = _source(rng, cls)
    first = absorb(G)
    for _ in range(3):
        nodes = list(G)
        u, v = rng.choice(nodes), rng.choice(nodes)
        G.add_edge(u, v, w=rng.random())
        edges = list(G.edges())
        G.remove_edge(*rng.choice(edges))
        for *_, d in G.edges(data=True):
            if rng.random() < 0.2:
                d["w"] = -2
        if len(G) > 3 and rng.random() < 0.5:
            G.remove_node(rng.choice(list(G)))
        got = absorb(G)
        want = hooks.per_item_conversion(G, name)
        assert (got is None) == (want is None) == (first is None)
        if got is not None:
            assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
            assert got.number_of_edges() == G.number_of_edges()
            for a, b, d in G.edges(data=True):
                assert got[a][b][0] == d


@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_a_large_source_find_every_edge(name, cls, absorb, hooks):
    """Thousands of edges (the grouped paths on both sides), a hub whose rows pass the indexed length."""
    rng = random.Random(7)
    G = cls()
    G.add_nodes_from(range(400))
    for _ in range(5000):
        u = 0 if rng.random() < 0.1 else rng.randrange(400)
        G.add_edge(u, rng.randrange(400), w=rng.random())
    G.remove_node(3)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    for u, v, d in G.edges(data=True):
        assert got[u][v][0] == d
        assert got.has_edge(v, u) == G.has_edge(v, u)
    assert not got.has_edge(0, 3)


@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_decline_what_the_target_refuses(name, cls, absorb, hooks):
    """A live dict holding a name the keyed stores refuse, or a value they cannot hold: declined, the
    target left empty, as the former staging declines."""
    for value in (1, [1, 2]):
        G = cls()
        G.add_edge(1, 2, w=1.0)
        G.add_edge(2, 3)
        if value == 1:
            G[2][3]["__qvx_incompatible_x"] = value
        else:
            G[2][3]["w"] = value
        target = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
        done = q.multigraph_absorb_graph(target, G) if cls is q.Graph else target._qvx_absorb_digraph_keyed(G)
        want = hooks.per_item_conversion(G, name)
        assert done == (want is not None)
        if not done:
            assert len(target) == 0 and target.number_of_edges() == 0


@pytest.mark.parametrize("where", ["first", "middle", "last"])
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_a_large_source_decline_a_refused_map_anywhere(name, cls, absorb, where, hooks):
    """The maps are read in the source's store order straight into the new cells: a map refused at the
    first, a middle or the last store position declines the whole absorb, the target left empty and
    the source as it was, and the next absorb of the mended source is whole."""
    rng = random.Random(11)
    G = cls()
    G.add_nodes_from(range(300))
    added = []  # the edges in store order (no removals: the order they came in)
    while G.number_of_edges() < 4000:
        u, v = rng.randrange(300), rng.randrange(300)
        if not G.has_edge(u, v):
            added.append((u, v))
        G.add_edge(u, v, w=rng.random())
    u, v = {"first": added[0], "middle": added[len(added) // 2], "last": added[-1]}[where]
    G[u][v]["__qvx_incompatible_x"] = 1
    before = sorted(G.edges(data="w"), key=repr)
    target = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
    done = q.multigraph_absorb_graph(target, G) if cls is q.Graph else target._qvx_absorb_digraph_keyed(G)
    assert done is False
    assert len(target) == 0 and target.number_of_edges() == 0
    assert sorted(G.edges(data="w"), key=repr) == before
    del G[u][v]["__qvx_incompatible_x"]
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)


def _table_source(rng, cls):
    """A source whose node table is the point: int names in their own slots then out of them (added
    out of order, removed and added again into reused slots), int names after str or tuple ones, a
    hub whose rows pass the indexed length, arcs added in shuffled order (predecessor rows out of node
    order), self-loops, reciprocal arcs with other data, node data, and now and then a refused map."""
    G = cls()
    n = rng.choice([1, 2, 5, 12, 40])
    shape = rng.choice(["own", "own_then_str", "str_then_int", "shuffled", "tuple"])
    names = {
        "own": list(range(n)),
        "own_then_str": list(range(n // 2)) + [f"s{i}" for i in range(n - n // 2)],
        "str_then_int": ["a"] + list(range(1, n)),
        "shuffled": rng.sample(range(n), n),
        "tuple": [(i, "t") if i % 2 else i for i in range(n)],
    }[shape]
    for x in names:
        G.add_node(x, **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    ends = [(a, b) for a in names for b in names if rng.random() < (0.08 if a == b else 0.2)]
    if n >= 40 and rng.random() < 0.5:
        ends += [(names[0], b) for b in names[1:]] + [(b, names[0]) for b in names[1:]]
    rng.shuffle(ends)
    for a, b in ends:
        G.add_edge(a, b, w=rng.randrange(9))
        if G.is_directed() and rng.random() < 0.2:
            G.add_edge(b, a, w=rng.random(), back=1)
    for _ in range(rng.randrange(3) if n > 2 else 0):
        x = rng.choice(list(G))
        G.remove_node(x)
        if rng.random() < 0.6:
            G.add_node(x, again=1)  # the same name, into a reused slot or last
            others = [y for y in G if y != x]
            if others:
                G.add_edge(x, rng.choice(others), w=-1)
    if rng.random() < 0.05 and G.number_of_edges():
        u, v = next(iter(G.edges()))
        G[u][v]["__qvx_incompatible_x"] = 1
    return G


@pytest.mark.parametrize("seed", range(300))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_node_table_shapes_match_the_former_staging(name, cls, absorb, seed, hooks):
    """The target's node table is made from the source's names in one run: its nodes, their order,
    data and lookups (names in and out of their own slots), and what the target holds after adds of
    old and new names, match the former staging's."""
    rng = random.Random(seed)
    G = _table_source(rng, cls)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert (got is None) == (want is None)
    if got is None:
        return
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    for x in G:
        assert x in got and got.has_node(x)
        assert got.nodes[x] == G.nodes[x]
    for missing in (-1, len(G) + 5, str(len(G)), "zz", (9, 9)):
        assert (missing in got) == (missing in G)
    for H in (got, want):
        H.add_node(len(G) + 1)
        H.add_node(0)
        H.add_edge("late", 0, w=3)
        if len(H) > 3:
            H.remove_node(next(iter(H)))
            H.add_node(100)
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)


def _sparse_source(rng, cls):
    """Mostly bare edges, a few weighted ones at random store positions, maps emptied in place after
    they were stored (a body kept without entries), hubs whose lower neighbours come in descending and
    shuffled order (rows out of node order on both sides), self-loops, holes, now and then a live
    dict handed out and left bare."""
    G = cls()
    n = rng.choice([2, 7, 30, 120])
    order = list(range(n))
    rng.shuffle(order)
    G.add_nodes_from(order)
    ends = [(rng.randrange(n), rng.randrange(n)) for _ in range(rng.randrange(4 * n + 1))]
    hub = rng.randrange(n)
    ends += [(hub, b) for b in sorted(range(n), reverse=True) if rng.random() < 0.5]
    ends += [(b, hub) for b in range(n) if rng.random() < 0.3]
    for a, b in ends:
        if rng.random() < 0.05:
            b = a
        if rng.random() < 0.15:
            G.add_edge(a, b, w=rng.choice([rng.random(), rng.randrange(-3, 3)]))
        else:
            G.add_edge(a, b)
    edges = list(G.edges())
    for u, v in rng.sample(edges, min(len(edges), rng.randrange(4))):
        G[u][v]["w"] = 1.5
        G.size(weight="w")  # the store holds the map: emptying the dict then empties it in place
        G[u][v].clear()
    for u, v in rng.sample(edges, min(len(edges), rng.randrange(3))):
        G[u][v]  # a live dict of a bare edge
    if n > 3 and rng.random() < 0.4:
        G.remove_node(order[0])
        G.add_node("back")
        G.add_edge("back", order[1])
    return G


@pytest.mark.parametrize("seed", range(300))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_sparse_attributes_match_the_former_staging(name, cls, absorb, seed, hooks):
    """Edges without attributes leave the new cells as placed, and the rows are read off the source's
    rows: the result, its copy made before any lookup, and both after edits on either side (a bare
    edge given data, a weighted one changed, on the target and on the source) match the former
    staging's, and no edit shows on the other graph."""
    rng = random.Random(seed)
    G = _sparse_source(rng, cls)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert (got is None) == (want is None)
    if got is None:
        return
    early = got.copy()  # before any lookup on either
    assert _contents(early) == _contents(hooks.per_item_conversion(G, name))
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    before = {(u, v): dict(d) for u, v, d in G.edges(data=True)}
    edges = list(G.edges())
    picks = rng.sample(edges, min(len(edges), 4))
    for H in (got, want):
        for u, v in picks:
            H[u][v][0]["t"] = 7
            H[u][v][0]["w"] = -9
        H.size(weight="w")
    assert {(u, v): dict(d) for u, v, d in G.edges(data=True)} == before
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    for u, v in picks:
        G[u][v]["s"] = 1
    G.size(weight="w")
    for H in (got, early):
        for u, v in picks:
            assert "s" not in H[u][v][0]
    fresh = hooks.per_item_conversion(_undo(G, picks), name)
    assert _contents(early) == _contents(fresh)
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)


def _contents(H):
    """Nodes, rows and keyed edges with data, in their orders."""
    return list(H.nodes(data=True)), [(u, list(H[u])) for u in H], list(H.edges(keys=True, data=True))


def _undo(G, picks):
    for u, v in picks:
        del G[u][v]["s"]
    return G


def _bare_source(rng, cls):
    """Edges without attributes (the absorbs then place them alone): int names in and out of their
    own slots, str, tuple and mixed names, holes and reused slots, self-loops, reciprocal arcs, a hub
    whose rows pass the indexed length, node data. Now and then one edge breaks the bareness where the
    scan must find it (a weighted edge last in store order, a map emptied in place, a live dict
    handed out and left empty or given data), so both paths meet the same shapes."""
    G = cls()
    n = rng.choice([1, 2, 6, 25, 70])
    shape = rng.choice(["own", "shuffled", "str", "tuple", "mixed"])
    names = {
        "own": list(range(n)),
        "shuffled": rng.sample(range(n), n),
        "str": [f"s{i}" for i in range(n)],
        "tuple": [(i, "t") for i in range(n)],
        "mixed": [(i, "t") if i % 3 == 0 else (f"s{i}" if i % 3 == 1 else i) for i in range(n)],
    }[shape]
    for x in names:
        G.add_node(x, **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    ends = [(a, b) for a in names for b in names if rng.random() < (0.1 if a == b else 0.15)]
    if n >= 25 and rng.random() < 0.5:
        ends += [(names[0], b) for b in names[1:]]
    rng.shuffle(ends)
    for a, b in ends:
        G.add_edge(a, b)
    for _ in range(rng.randrange(3) if n > 2 else 0):
        x = rng.choice(list(G))
        G.remove_node(x)
        if rng.random() < 0.6:
            G.add_node(x)  # into a reused slot
            others = [y for y in G if y != x]
            for y in rng.sample(others, min(len(others), 3)):
                G.add_edge(x, y)
    twist = rng.random()
    edges = list(G.edges())
    if edges and twist < 0.1:
        G.add_edge("late", edges[0][0], w=1.5)  # the store's last edge
    elif edges and twist < 0.2:
        u, v = rng.choice(edges)
        G[u][v]["w"] = 2.0
        G.size(weight="w")  # the store holds the map; emptied, it keeps its body
        G[u][v].clear()
    elif edges and twist < 0.3:
        G[rng.choice(edges)[0]]  # live dicts of bare edges
    elif edges and twist < 0.4:
        u, v = rng.choice(edges)
        G[u][v]["w"] = 3  # data in a live dict alone, the store's map still empty
    return G


@pytest.mark.parametrize("seed", range(300))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_bare_sources_match_the_per_item_build(name, cls, absorb, seed, hooks):
    """A source without edge attributes: the result, its copy made before any lookup, and both after
    edits (an edge given data on the target, the source changed) match the per-item build's edges,
    rows, keys, records, posterior and mirrors, and each keyed edge has a dict of its own."""
    rng = random.Random(seed)
    G = _bare_source(rng, cls)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert (got is None) == (want is None)
    if got is None:
        return
    early = got.copy()
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    assert _contents(early) == _contents(want)
    T = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
    T.add_nodes_from(G.nodes(data=True))
    for u, v, d in G.edges(data=True):
        T.add_edge(u, v, **d)
    assert _contents(got) == _contents(T)
    assert got.graph == G.graph
    edges = list(G.edges())
    picks = rng.sample(edges, min(len(edges), 3))
    for H in (got, want):
        for u, v in picks:
            H[u][v][0]["t"] = 1
        H.add_edge(*(picks[0] if picks else (0, 0)))  # a second key beside key 0
        H.size(weight="t")
    for u, v in picks:
        assert "t" not in G[u][v]
        assert "t" not in early[u][v][0]
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)


@pytest.mark.parametrize("seed", range(150))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_one_source_turning_bare_and_back_match_the_per_item_build(name, cls, absorb, seed, hooks):
    """One Graph or DiGraph absorbed again and again while it changes: bare (its rows read straight,
    the positions of its rows not made), given data on a few edges (the positions made then, from the
    rows as they are by now), rows changed, then bare again. Each result matches the per-item build."""
    rng = random.Random(seed)
    G = _bare_source(rng, cls)
    steps = ["bare", "weigh", "rows", "strip", "rows", "weigh"]
    for step in steps:
        edges = list(G.edges())
        if step == "weigh" and edges:
            for u, v in rng.sample(edges, min(len(edges), 4)):
                G[u][v]["w"] = rng.random()
        elif step == "rows":
            nodes = list(G)
            if nodes:
                x = rng.choice(nodes)
                G.remove_node(x)
                G.add_node(x)  # into the freed slot
                for y in rng.sample(nodes, min(len(nodes), 3)):
                    G.add_edge(y, x) if rng.random() < 0.5 else G.add_edge(x, y)
        elif step == "strip":
            for *_, d in G.edges(data=True):
                d.clear()
        got = absorb(G)
        want = hooks.per_item_conversion(G, name)
        assert (got is None) == (want is None), step
        if got is not None:
            assert keyed_picture(got, hooks) == keyed_picture(want, hooks), step
            assert _contents(got) == _contents(want), step


@pytest.mark.parametrize("loops", ["none", "scattered", "runs"])
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_large_bare_sources_keep_the_posterior_of_records_one_by_one(name, cls, absorb, loops, hooks):
    """Thousands of bare edges make one long run of records, its posterior folded at once:
    the mean, count and confidence (in the policy's text, to the last digit) and the live records
    match the per-item build's, whose records fold one by one; self-loops none, scattered, or in runs
    (stretches of the other observation), with holes and a reused slot."""
    rng = random.Random({"none": 1, "scattered": 2, "runs": 3}[loops])
    G = cls()
    n = 400
    G.add_nodes_from(range(n))
    for i in range(4000):
        u, v = rng.randrange(n), rng.randrange(n)
        if loops == "scattered" and rng.random() < 0.02:
            v = u
        elif loops == "runs" and (i // 100) % 7 == 3:
            v = u
        elif u == v:
            continue
        G.add_edge(u, v)
    G.remove_node(5)
    G.add_node(5)
    G.add_edge(5, 9)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert keyed_picture(got, hooks) == keyed_picture(want, hooks)
    loops_in = [sum(u == v for u, v, *_ in H.edges()) for H in (got, want, G)]
    assert loops_in[0] == loops_in[1] == loops_in[2]
    assert (loops_in[2] > 0) == (loops != "none")


KEYED_OUT_OF_MEMORY = r"""
import json, random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
from hooks import load_hooks
hooks = load_hooks()
rng = random.Random(5)
n = 40000
sources = {}
for cls in (q.Graph, q.DiGraph):
    for weighted in (False, True):
        G = cls()
        G.add_nodes_from(range(n))
        if weighted:
            G.add_edges_from((rng.randrange(n), rng.randrange(n), {"w": rng.random()}) for _ in range(200000))
        else:
            G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(200000))
        sources[cls.__name__ + (" weighted" if weighted else "")] = G
def contents(X):
    return [(u, list(X[u])) for u in X], list(X.edges(data=True))
kept = {k: contents(G) for k, G in sources.items()}
# What a whole absorb gives: the per-item build's edges with keys and rows.
def keyed(X):
    return [(u, list(X[u])) for u in X], list(X.edges(keys=True, data=True))
names = {"Graph": "multigraph_absorb_graph", "DiGraph": "MultiDiGraph._qvx_absorb_digraph_keyed"}
want = {k: keyed(hooks["per_item_conversion"](G, names[k.split()[0]])) for k, G in sources.items()}
def vm():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
out = []
# Every target is kept: an absorb must not live on the blocks a dropped earlier result left behind.
held = []
for name, G in sources.items():
    for extra_mib in (2, 6, 12, 24, 48):
        undirected = name.split()[0] == "Graph"
        T = q.MultiGraph() if undirected else q.MultiDiGraph()
        held.append(T)
        T.add_edge("a", "b", x=[1])
        T.graph["g"] = 1
        before = (contents(T), list(T.edges(keys=True)), dict(T.graph), hooks["store_revision"](T))
        resource.setrlimit(resource.RLIMIT_AS, (vm() + (extra_mib << 20), hard))
        try:
            done = q.multigraph_absorb_graph(T, G) if undirected else T._qvx_absorb_digraph_keyed(G)
            err = None if done else "declined"
        except MemoryError:
            err = "MemoryError"
        resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
        now = (contents(T), list(T.edges(keys=True)), dict(T.graph), hooks["store_revision"](T))
        whole = err is None and keyed(T) == want[name]
        out.append([name, extra_mib, err, now == before, whole, contents(G) == kept[name]])
print(json.dumps(out))
"""


def test_keyed_absorbs_of_bare_and_weighted_sources_out_of_memory_leave_the_target_whole(hooks, tmp_path):
    """Memory running out while a large bare or weighted source is absorbed: MemoryError with the target as it was
    (edges, keys, graph dict, revision), or the whole result; the source unchanged either way."""
    import json
    import os

    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "keyed_oom.py"
    script.write_text(KEYED_OUT_OF_MEMORY)
    run = run_child(script, os.path.dirname(os.path.abspath(__file__)), timeout=240)
    assert run.returncode == 0, run.stderr
    runs = json.loads(run.stdout)
    for name, mib, err, untouched, whole, source_kept in runs:
        assert source_kept, (name, mib)
        assert (err == "MemoryError" and untouched) or whole, (name, mib, err)
    if not any(r[2] == "MemoryError" for r in runs):
        pytest.skip("no address-space limit stopped the absorb here")


def _first_touches():
    from test_multidigraph_copy_pred_first_need import FIRST_TOUCHES

    import pickle

    return FIRST_TOUCHES + [
        ("pickle", lambda G, k: keyed_shown(pickle.loads(pickle.dumps(G)))),
        ("has_edge keyed", lambda G, k: [G.has_edge(some(G, k + i), some(G, k // 3 + i), 0) for i in range(5)]),
        ("number_of_edges of pairs", lambda G, k: [G.number_of_edges(some(G, k + i), some(G, k // 3 + i)) for i in range(5)]),
        ("edge_subgraph", lambda G, k: keyed_shown(G.edge_subgraph(list(G.edges(keys=True))[::3]).copy())),
        ("to_directed", lambda G, k: keyed_shown(G.to_directed())),
    ]


def some(G, k):
    nodes = list(G)
    return nodes[k % len(nodes)] if nodes else 0


def keyed_shown(G):
    nodes = list(G)
    return (
        list(G.nodes(data=True)),
        [(x, [(y, list(G.succ[x][y].items())) for y in G.succ[x]]) for x in nodes],
        [(x, [(y, list(G.pred[x][y].items())) for y in G.pred[x]]) for x in nodes],
        list(G.edges(keys=True, data=True)),
    )


FIRST_TOUCHES = _first_touches()


@pytest.mark.parametrize("touch_name,touch", FIRST_TOUCHES, ids=[t[0] for t in FIRST_TOUCHES])
def test_first_touch_of_a_fresh_keyed_absorb_matches_the_per_item_build(touch_name, touch, hooks):
    """A MultiDiGraph absorbed from a DiGraph makes its predecessor rows on first need: each reader or
    writer of the table, first on the fresh result (and on a copy of it made before anything was read),
    returns what it returns on the per-item build, and afterwards the two hold the same store, rows on
    both sides, records, revisions and mirrors. Bare and weighted sources, holes, self-loops,
    reciprocal arcs."""
    import zlib

    name = "MultiDiGraph._qvx_absorb_digraph_keyed"
    for seed in range(16):
        rng = random.Random(zlib.crc32(touch_name.encode()) % 1000 * 100 + seed)
        G = (_bare_source if seed % 2 else _table_source)(rng, q.DiGraph)
        got = _mdg(G)
        want = hooks.per_item_conversion(G, name)
        assert (got is None) == (want is None)
        if got is None:
            continue
        early = got.copy()
        early_want = want.copy()
        k = rng.randrange(1 << 20)
        for X, R in ((got, want), (early, early_want)):
            seq = (X.nodes_seq, X.edges_seq, R.nodes_seq, R.edges_seq)
            assert touch(X, k) == touch(R, k), (touch_name, seed)
            assert (X.nodes_seq - seq[0], X.edges_seq - seq[1]) == (R.nodes_seq - seq[2], R.edges_seq - seq[3])
            assert keyed_picture(X, hooks) == keyed_picture(R, hooks), (touch_name, seed)
            assert hooks.store_revision(X) == hooks.store_revision(R), (touch_name, seed)


def test_readers_on_many_threads_of_one_fresh_keyed_absorb_agree(hooks):
    """Algorithms that walk predecessors run on one fresh absorb from several threads at once (their
    kernels release the interpreter lock): each gets what the per-item build gives, and the rows made
    on the way are the per-item build's."""
    import threading

    from test_multidigraph_copy_pred_first_need import PARALLEL_READERS

    for seed in range(4):
        rng = random.Random(seed)
        G = q.DiGraph()
        n = 3000
        G.add_nodes_from(range(n))
        G.add_edges_from((rng.randrange(n), rng.randrange(n) if rng.random() < 0.8 else rng.randrange(8)) for _ in range(30000))
        if seed % 2:
            for u, v in list(G.edges())[::7]:
                G[u][v]["w"] = rng.random()
        R = hooks.per_item_conversion(G, "MultiDiGraph._qvx_absorb_digraph_keyed")
        want = [f(R) for f in PARALLEL_READERS]
        H = _mdg(G)
        got = [None] * (2 * len(PARALLEL_READERS))
        start = threading.Barrier(len(got))

        def run(i):
            start.wait()
            got[i] = PARALLEL_READERS[i % len(PARALLEL_READERS)](H)

        threads = [threading.Thread(target=run, args=(i,)) for i in range(len(got))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert got == want + want, seed
        nodes = list(R)
        hp, rp = H.pred, R.pred  # each view made once: a view per node would cost a walk each
        assert [list(hp[x].items()) for x in nodes] == [list(rp[x].items()) for x in nodes], seed
        assert list(H.edges(keys=True, data=True)) == list(R.edges(keys=True, data=True)), seed
        assert hooks.store_revision(H) == hooks.store_revision(R), seed


FIRST_NEED_OUT_OF_MEMORY = r"""
import random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
op = sys.argv[3]
rng = random.Random(11)
n, m = 20000, 100000
G = q.DiGraph()
G.add_nodes_from(range(n))
G.add_edges_from((rng.randrange(n), rng.randrange(n)) for _ in range(m))
u, v = list(G.edges())[m // 2]
def touch(X):
    if op == "in_degree":
        return sum(d for _, d in X.in_degree())
    if op == "pred":
        P = X.pred
        return [list(P[x]) for x in (u, v, 0)]
    if op == "ancestors":
        return len(q.ancestors(X, u))
    if op == "add_edge":
        X.add_edge(u, "new")
    elif op == "remove_edge":
        X.remove_edge(u, v, key=0)
    elif op == "copy":
        return len(list(X.copy().pred[v]))
    return None
def picture(X):
    return (X.number_of_nodes(), X.number_of_edges(), list(X.edges(keys=True))[:40], list(X.edges(keys=True))[-40:],
            [list(X.succ[x]) for x in (u, v, 0)])
def full(X):
    P = X.pred
    return picture(X) + ([list(P[x]) for x in (u, v, 0)], list(X.in_degree())[::101])
def fresh():
    H = q.MultiDiGraph()
    assert H._qvx_absorb_digraph_keyed(G)
    return H
H = fresh()
R = fresh()
want = full(R)
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (int(sys.argv[2]) << 20), hard))
try:
    got = touch(H)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
r_got = touch(R)
after = full(R)
if err:
    # Whole: as it was, but for the new node an edge to it may have added before memory ran out.
    ok = picture(H)[1:] == want[1:5] and set(H) - set(G) <= {"new"}
    ok = ok and touch(H) == r_got and full(H) == after
else:
    ok = got == r_got and full(H) == after
print(err, ok)
"""


@pytest.mark.parametrize("op", ["in_degree", "pred", "ancestors", "add_edge", "remove_edge", "copy"])
def test_memory_running_out_on_the_first_need_after_a_keyed_absorb_leaves_it_whole(op, tmp_path):
    import os

    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "absorb_first_need.py"
    script.write_text(FIRST_NEED_OUT_OF_MEMORY)
    refused = 0
    for extra_mib in (0, 1, 2, 4, 8):
        run = run_child(script, os.path.dirname(os.path.abspath(__file__)), extra_mib, op, timeout=120)
        assert run.returncode == 0, (extra_mib, run.stderr[-2000:])
        err, ok = run.stdout.split()
        assert ok == "True", (extra_mib, run.stdout)
        refused += err == "MemoryError"
    if not refused:
        pytest.skip("no address-space limit stopped the first need here")


def _with_losses(M, losses):
    state = M.__getstate__()
    policy = json.loads(state["runtime_policy"])
    policy["loss_matrix"] = losses
    state["runtime_policy"] = json.dumps(policy)
    M.__setstate__(state)
    return M


# Losses whose gate refuses self-loops and passes every other edge.
REFUSE_LOOPS = {"allow_false_negative": 1.0, "validate_cost": 0.1, "reject_false_positive": 1.0}


@pytest.mark.parametrize("seed", range(150))
@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph], ids=lambda c: c.__name__)
def test_keyed_conversions_under_losses_that_refuse_self_loops_record_as_under_the_default(cls, seed, hooks):
    """A multigraph whose losses refuse self-loops (so it holds none: parallel edges of their own
    weights) turns into the other direction as under the default losses: the same store, rows,
    records and posterior; only the losses differ."""
    def source(losses):
        G = _source(random.Random(seed), cls)
        G.remove_edges_from([e for e in G.edges(keys=True) if e[0] == e[1]])
        return _with_losses(G, losses)

    turn = (lambda M: M.to_undirected()) if cls is q.MultiDiGraph else (lambda M: M.to_directed())
    default = json.loads(cls().__getstate__()["runtime_policy"])["loss_matrix"]
    got, want = keyed_picture(turn(source(REFUSE_LOOPS)), hooks), keyed_picture(turn(source(default)), hooks)
    assert got["policy"].pop("loss_matrix") == REFUSE_LOOPS
    want["policy"].pop("loss_matrix")
    assert got == want


class _Named:
    """A node of a user class, equal by its label."""

    def __init__(self, label):
        self.label = label

    def __eq__(self, other):
        return isinstance(other, _Named) and other.label == self.label

    def __hash__(self):
        return hash(("named", self.label))

    def __repr__(self):
        return f"_Named({self.label!r})"


@pytest.mark.parametrize("kind", ["int", "str", "mixed", "user"])
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_find_one_stored_map_at_any_store_position(name, cls, absorb, kind, hooks):
    """Stores of sizes around the steps of the scan for a map (one, a step of eight, a line ahead),
    every edge bare but the one at store position p, which has a map (kept by the store, or emptied
    in place and so still holding a body), or an empty live dict handed out: each result matches the
    per-item build, the one map where it belongs."""
    label = {
        "int": lambda i: i,
        "str": lambda i: f"v{i}",
        "mixed": lambda i: i if i % 2 else f"v{i}",
        "user": lambda i: _Named(i) if i % 3 else i,
    }[kind]
    for size in (1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 71, 72, 73, 80):
        nodes = [label(i) for i in range(size // 3 + 3)]
        ends = [(nodes[i % len(nodes)], nodes[(i * 5 + 1) % len(nodes)]) for i in range(size * 2)]
        seen, pairs = set(), []
        for u, v in ends:
            key = (u, v) if cls is q.DiGraph else frozenset((u, v))
            if key not in seen:
                seen.add(key)
                pairs.append((u, v))
        pairs = pairs[:size]
        for p in range(len(pairs)):
            for how in ("stored", "emptied", "live"):
                G = cls()
                G.add_nodes_from(nodes)
                for i, (u, v) in enumerate(pairs):
                    G.add_edge(u, v, **({"w": i} if i == p and how != "live" else {}))
                u, v = pairs[p]
                if how == "emptied":
                    G.size(weight="w")  # the store holds the map
                    G[u][v].clear()
                elif how == "live":
                    G[u][v]  # a live dict, empty
                got = absorb(G)
                want = hooks.per_item_conversion(G, name)
                case = (size, p, how)
                assert got is not None and want is not None, case
                assert keyed_picture(got, hooks) == keyed_picture(want, hooks), case
                assert _contents(got) == _contents(want), case
                T = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
                T.add_nodes_from(G.nodes(data=True))
                for a, b, d in G.edges(data=True):
                    T.add_edge(a, b, **d)
                assert _contents(got) == _contents(T), case
                if how == "stored":
                    assert got[u][v][0] == {"w": p}, case


def _simple_contents(G):
    return list(G.nodes(data=True)), [(u, list(G[u])) for u in G], list(G.edges(data=True))


def _weighted_source(rng, cls):
    """Edges with maps (the absorbs place the cells straight from the rows and write each map into
    the cell its store position gives): _bare_source's shapes (holes, reused slots, self-loops,
    reciprocal arcs, a long hub row, mixed names), then weights on every edge, on most or on a few,
    a second attribute now and then, live dicts handed out and written (one emptied), and removals
    after the weights, which move the store's last edge into the hole."""
    G = _bare_source(rng, cls)
    edges = list(G.edges())
    share = rng.choice([1.0, 0.9, 0.2])
    for u, v in edges:
        if rng.random() < share:
            G.add_edge(u, v, w=rng.choice([rng.random(), rng.randrange(-4, 4)]), **({"s": "x"} if rng.random() < 0.1 else {}))
    for u, v in rng.sample(edges, min(len(edges), rng.randrange(4))):
        d = G[u][v]  # a live dict, written after it was handed out
        if rng.random() < 0.3:
            d.clear()
        else:
            d["live"] = rng.randrange(5)
    for u, v in rng.sample(edges, min(len(edges), rng.randrange(3))):
        if G.has_edge(u, v):
            G.remove_edge(u, v)
    if len(G) > 3 and rng.random() < 0.3:
        G.remove_node(rng.choice(list(G)))
    return G


def _touches(directed):
    import pickle

    comps = q.weakly_connected_components if directed else q.connected_components

    def first(G, k):
        return some(G, k)

    def weight(G):
        # The weights where none is negative, else every edge of weight 1.
        return "w" if all(d.get("w", 1) >= 0 for *_, d in G.edges(data=True)) else "absent"

    return [
        ("rows", lambda G, k: [(u, [(v, dict(kd)) for v, kd in G[u].items()]) for u in list(G)[k % 3 :: 2]]),
        ("degree weighted", lambda G, k: list(G.degree(weight="w"))),
        ("copy", lambda G, k: keyed_shown(G.copy()) if directed else _contents(G.copy())),
        ("pickle", lambda G, k: _contents(pickle.loads(pickle.dumps(G)))),
        ("subgraph copy", lambda G, k: _contents(G.subgraph(list(G)[::2]).copy())),
        ("components", lambda G, k: sorted(sorted(map(repr, c)) for c in comps(G))),
        ("dijkstra", lambda G, k: sorted(map(repr, q.single_source_dijkstra_path_length(G, first(G, k), weight=weight(G)).items()))),
        ("add_edge parallel", lambda G, k: (G.add_edge(first(G, k), first(G, k // 3), w=9.0), G.add_edge(first(G, k), first(G, k // 3)))),
        ("remove_edge", lambda G, k: G.remove_edge(*list(G.edges(keys=True))[k % G.number_of_edges()]) if G.number_of_edges() else None),
        ("remove_node", lambda G, k: G.remove_node(first(G, k))),
        ("edge data written", lambda G, k: [d.update(t=1) for *_, d in list(G.edges(keys=True, data=True))[k % 2 :: 3]]),
    ]


@pytest.mark.parametrize("seed", range(300))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_weighted_sources_match_the_per_item_build(name, cls, absorb, seed, hooks):
    """A source with edge maps: the result and its copy made before anything was read match the
    per-item build (and add_edge one by one into a new multigraph) in nodes, rows, keyed edges with
    data and their orders, the store's pairs and maps, records without clocks, posterior, revision and
    mirrors; then one first touch of the pending rows (a reader, a writer, a copy, a pickle, a
    subgraph, an algorithm) returns the same on both and leaves the same state; edits on the target
    leave the source as it was and edits on the source show on neither."""
    rng = random.Random(seed)
    G = _weighted_source(rng, cls)
    got = absorb(G)
    want = hooks.per_item_conversion(G, name)
    assert (got is None) == (want is None)
    if got is None:
        return
    early, early_want = got.copy(), want.copy()
    T = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
    T.add_nodes_from(G.nodes(data=True))
    for u, v, d in G.edges(data=True):
        T.add_edge(u, v, **d)
    touch_name, touch = rng.choice(_touches(cls is q.DiGraph))
    k = rng.randrange(1 << 20)
    for X, R in ((got, want), (early, early_want)):
        assert touch(X, k) == touch(R, k), touch_name
        assert keyed_picture(X, hooks) == keyed_picture(R, hooks), touch_name
        assert hooks.store_revision(X) == hooks.store_revision(R), touch_name
    source = _simple_contents(G)
    fresh = absorb(G)
    assert keyed_picture(fresh, hooks) == keyed_picture(hooks.per_item_conversion(G, name), hooks)
    assert _contents(fresh) == _contents(T)
    for H in (fresh, T):
        _edit(H, random.Random(seed))
    assert _contents(fresh) == _contents(T)
    assert _simple_contents(G) == source
    _edit(G, random.Random(seed + 1))
    assert _contents(early) == _contents(early_want)


@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_weighted_sources_into_full_targets_and_past_the_ledger_capacity(name, cls, absorb, hooks):
    """Large weighted sources (their records take the ledger past its capacity), some edges without
    maps and some with live dicts, absorbed into a target that already holds nodes, edges and graph
    data: the target ends as the per-item build, the former contents gone, its revision moved on."""
    for seed in range(3):
        rng = random.Random(seed)
        G = cls()
        n = 1500
        G.add_nodes_from(range(n))
        for _ in range(9000):
            u, v = rng.randrange(n), rng.randrange(n)
            G.add_edge(u, v, **({"w": rng.random()} if rng.random() < 0.8 else {}))
        for _ in range(40):
            G.remove_edge(*rng.choice(list(G.edges())))
        G.remove_node(rng.randrange(n))
        for u, v in rng.sample(list(G.edges()), 5):
            G[u][v]["live"] = 1
        T = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
        T.add_edge("a", "b", key="k", x=1)
        T.add_node("c", y=2)
        T.graph["old"] = 1
        revision = hooks.store_revision(T)
        done = q.multigraph_absorb_graph(T, G) if cls is q.Graph else T._qvx_absorb_digraph_keyed(G)
        assert done
        want = hooks.per_item_conversion(G, name)
        assert _contents(T) == _contents(want)
        assert T.graph == G.graph
        assert hooks.store_revision(T) > revision
        got_log = keyed_picture(T, hooks)["policy"]["decision_log"]
        want_log = keyed_picture(want, hooks)["policy"]["decision_log"]
        assert got_log == want_log
        if cls is q.Graph:  # a record per edge; a MultiDiGraph records the batch once
            assert got_log["retired_records"] > 0
        assert keyed_picture(absorb(G), hooks) == keyed_picture(hooks.per_item_conversion(G, name), hooks)


@pytest.mark.parametrize("edges", [8191, 8192, 8193, 9500])
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_of_bare_sources_near_the_ledger_capacity_into_full_targets(name, cls, absorb, edges, hooks):
    """A bare source whose records fill the ledger to just below, at and past its capacity, with
    self-loops scattered, in a run and first of all (where the retention cuts past the capacity),
    a hole and a reused slot, absorbed into a target that already holds nodes, keyed edges and graph data: the target ends as
    the per-item build (nodes, keyed edges, rows, live records without clocks, posterior), its former
    contents gone and its revision moved on; edits afterwards keep the two alike."""
    rng = random.Random(edges)
    n = 900
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edge(0, 0)  # the first record a self-loop's
    while G.number_of_edges() < edges - 1:
        u = rng.randrange(n)
        v = u if rng.random() < 0.03 or 4000 <= G.number_of_edges() < 4040 else rng.randrange(n)
        G.add_edge(u, v)
    G.remove_node(7)  # a hole, the freed slot taken last in node order
    G.add_node(7)
    G.add_edge(7, 3)
    while G.number_of_edges() < edges:
        G.add_edge(rng.randrange(n), rng.randrange(n))
    assert G.number_of_edges() == edges
    T = q.MultiGraph() if cls is q.Graph else q.MultiDiGraph()
    T.add_edge("a", "b", key="k", x=1)
    T.add_node("c", y=2)
    T.graph["old"] = 1
    revision = hooks.store_revision(T)
    assert (q.multigraph_absorb_graph(T, G) if cls is q.Graph else T._qvx_absorb_digraph_keyed(G))
    want = hooks.per_item_conversion(G, name)
    assert "a" not in T and "c" not in T and "old" not in T.graph
    assert hooks.store_revision(T) > revision
    assert keyed_picture(T, hooks) == keyed_picture(want, hooks)
    assert _contents(T) == _contents(want)
    for H in (T, want):
        _edit(H, random.Random(edges))
        H.add_edge(0, 0)  # a second key on the first self-loop
    assert keyed_picture(T, hooks) == keyed_picture(want, hooks)


def _ledger_source(rng, cls, m):
    """A source of m edges over m // 6 + 8 nodes: weights on all, most or few edges, self-loops,
    a hole and a reused slot, live dicts handed out and written."""
    n = m // 6 + 8
    G = cls()
    G.add_nodes_from(range(n))
    share = rng.choice([1.0, 0.8, 0.1, 0.0])
    while G.number_of_edges() < m:
        u = rng.randrange(n)
        v = u if rng.random() < 0.02 else rng.randrange(n)
        G.add_edge(u, v, **({"w": rng.random()} if rng.random() < share else {}))
    if n > 3 and rng.random() < 0.5:
        G.remove_node(1)  # a hole, the freed slot taken last in node order
        G.add_node(1)
        G.add_edge(1, 2, w=0.5)
    if rng.random() < 0.3 and G.number_of_edges():
        u, v = rng.choice(list(G.edges()))
        G[u][v]["live"] = 2  # a live dict handed out and written
    if rng.random() < 0.2:
        G.nodes[0]["mark"] = 1
    return G


def _ledger_edits(H, rng, count):
    """Later records on the absorbed graph: added keys and pairs, removals, a node, in one seeded order."""
    nodes = list(H)
    for i in range(count):
        r = rng.random()
        u, v = rng.choice(nodes), rng.choice(nodes)
        if r < 0.7:
            H.add_edge(u, v, w=i)
        elif r < 0.85 and H.has_edge(u, v):
            H.remove_edge(u, v)
        else:
            H.add_node(("late", i))


@pytest.mark.parametrize("seed", range(12))
@pytest.mark.parametrize("name,cls,absorb", ABSORBS, ids=IDS)
def test_keyed_absorbs_write_their_record_runs_as_the_per_item_build(name, cls, absorb, seed, hooks):
    """The records of an absorb go into the target's ledger after its one summary record, as a run
    written into the ring: sources whose records stay below the capacity, reach it and pass it (one
    retention or several) match the per-item build, records without clocks and posterior included,
    and so do both after the same run of later records, which grows the ring and retains again; a
    copy and a second absorb of the same source agree too."""
    rng = random.Random(seed)
    m = rng.choice([1, 15, 17, 700, 4096, 8191, 8192, 8193, 12289])
    G = _ledger_source(rng, cls, m)
    T = absorb(G)
    assert T is not None  # plain weights and marks: nothing for the target to refuse
    want = hooks.per_item_conversion(G, name)
    assert keyed_picture(T, hooks) == keyed_picture(want, hooks)
    later = rng.choice([1, 300, 9000])
    for H in (T, want):
        _ledger_edits(H, random.Random(seed), later)
    assert keyed_picture(T, hooks) == keyed_picture(want, hooks)
    # A copy reads the same records, and a second absorb of the same source is the first one's equal.
    assert keyed_picture(T.copy(), hooks) == keyed_picture(want.copy(), hooks)
    again = absorb(G)
    assert keyed_picture(again, hooks) == keyed_picture(hooks.per_item_conversion(G, name), hooks)
