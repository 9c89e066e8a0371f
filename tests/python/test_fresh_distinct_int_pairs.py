"""Seeded differential of whole-list int-pair builds into a graph without edges against the per-item
path (add_edges_from over an iterator), for the four classes. The batches are the common shape of
such builds, pairs that repeat none (long rows among them, self-loops, nodes held beforehand), and
the same batches with one pair repeated somewhere, which the keyed stores must number apart after
having written their rows. The graphs are then edited alike, so rows written in place are also
grown, searched and shrunk."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def picture(G):
    return picture_of(G, with_pred=True)


def picture_of(G, with_pred):
    nodes = list(G)
    multi = G.is_multigraph()
    out = {
        "nodes": nodes,
        "ids": [id(n) for n in nodes],
        "edges": list(G.edges(keys=True, data=True) if multi else G.edges(data=True)),
        "rows": [(n, [(v, dict(d)) for v, d in G[n].items()]) for n in nodes],
        "degrees": list(G.degree()),
        "counts": (G.number_of_nodes(), G.number_of_edges()),
    }
    if G.is_directed():
        if with_pred:
            out["pred"] = [(n, [(v, dict(d)) for v, d in G.pred[n].items()]) for n in nodes]
        out["in_degrees"] = list(G.in_degree())
    return out


def distinct_pairs(rnd, vals, m, directed, loops):
    seen, out = set(), []
    tries = 0
    while len(out) < m and tries < 20 * m:
        tries += 1
        u, v = rnd.choice(vals), rnd.choice(vals)
        if u == v and not loops:
            continue
        k = (u, v) if directed else frozenset((u, v))
        if k in seen:
            continue
        seen.add(k)
        out.append((u, v))
    return out


def case_for(seed, directed):
    """(nodes held beforehand, the batch) for a seed: random, hub-heavy (rows past the length at
    which a row is indexed) or ordered by first end, half of them with one pair repeated."""
    rnd = random.Random(seed)
    n = rnd.randrange(2, 70)
    shape = seed % 3
    scale = 1 if seed % 4 else 10**9 + 7
    vals = [i * scale for i in range(n)]
    rnd.shuffle(vals)
    m = rnd.randrange(8, 4 * n + 9)
    loops = rnd.random() < 0.4
    if shape == 1:  # a hub in most pairs, in either end
        hub = vals[0]
        items = [(hub, v) if rnd.random() < 0.5 else (v, hub) for v in vals[1:]]
        items += distinct_pairs(rnd, vals[1:], m // 3, directed, loops)
        if loops:
            items.append((hub, hub))
        rnd.shuffle(items)
    else:
        items = distinct_pairs(rnd, vals, m, directed, loops)
        if shape == 2:
            items.sort()
    if len(items) < 8:
        items += [(vals[0] + 10**6 + i, vals[0] + 2 * 10**6 + i) for i in range(8)]
    if seed % 2:  # one pair again, at any place after its first item, maybe turned round
        i = rnd.randrange(len(items))
        u, v = items[i]
        again = (v, u) if rnd.random() < 0.5 else (u, v)
        items.insert(rnd.randrange(i + 1, len(items) + 1), again)
    held = sorted(rnd.sample(vals, rnd.randrange(0, n + 1))) if seed % 5 == 0 else []
    return held, items


def build(cls, held, items, how):
    if how == "ctor":
        return cls(items), None
    G = cls()
    if held:
        G.add_nodes_from(held)
    got = G.add_edges_from({"per item": iter, "list": list, "tuple": tuple}[how](items))
    return G, got


def edit(G, items, rnd):
    """The same edits on each graph: a parallel edge on a held pair, a new pair at a long row's node,
    the last edge of a pair taken out, lookups, and a node removed."""
    u, v = items[rnd.randrange(len(items))]
    G.add_edge(u, v)
    hub = max(G, key=lambda x: (G.degree(x), repr(x)))
    G.add_edge(hub, "new")
    a, b = items[rnd.randrange(len(items))]
    G.remove_edge(a, b)
    found = [G.has_edge(x, y) for x, y in items] + [G.has_edge(y, x) for x, y in items[:20]]
    G.remove_node(items[rnd.randrange(len(items))][0])
    return found


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_fresh_int_batches_of_distinct_pairs_match_the_per_item_path(cls):
    directed = cls().is_directed()
    for seed in range(300):
        held, items = case_for(seed, directed)
        want, want_keys = build(cls, held, items, "per item")
        want_picture = picture(want)
        forms = ["list"] + ([] if held else ["ctor"])
        for how in forms:
            got, got_keys = build(cls, held, items, how)
            assert picture(got) == want_picture, (cls.__name__, seed, how)
            if how == "list":
                assert got_keys == want_keys, (cls.__name__, seed)
                assert got.edges_seq == want.edges_seq, (cls.__name__, seed)
                assert got.nodes_seq == want.nodes_seq, (cls.__name__, seed)
            again = build(cls, held, items, "per item")[0]
            rnd_a, rnd_b = random.Random(seed), random.Random(seed)
            assert edit(got, items, rnd_a) == edit(again, items, rnd_b), (cls.__name__, seed, how)
            assert picture(got) == picture(again), (cls.__name__, seed, how)


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
@pytest.mark.parametrize("repeat", [False, True], ids=["distinct", "one repeat"])
def test_a_row_longer_than_a_shared_chunk(cls, repeat):
    # A star whose centre's row is past what one shared chunk of rows holds, among short rows.
    rnd = random.Random(7)
    leaves = list(range(1, 270_001))
    rnd.shuffle(leaves)
    items = [(0, v) if i % 3 else (v, 0) for i, v in enumerate(leaves)]
    items += [(leaves[i], leaves[i + 1]) for i in range(0, 2000, 2)]
    if repeat:
        items.append(items[len(items) // 2])
    want, want_keys = build(cls, [], items, "per item")
    got, got_keys = build(cls, [], items, "list")
    assert got_keys == want_keys
    assert [(v, list(kd)) for v, kd in got[0].items()] == [(v, list(kd)) for v, kd in want[0].items()]
    assert list(got) == list(want)
    assert [got.degree(x) for x in got] == [want.degree(x) for x in want]
    if got.is_directed():
        assert list(got.pred[0]) == list(want.pred[0])
        assert list(got.in_degree()) == list(want.in_degree())
    rnd_a, rnd_b = random.Random(1), random.Random(1)
    assert edit(got, items, rnd_a) == edit(want, items, rnd_b)
    assert list(got.edges(keys=True)) == list(want.edges(keys=True))


def early_repeat_case(seed, directed):
    """A batch long enough that the build looks for a repeat among its first items before carving
    rows (some 32 sqrt(m) of them): distinct pairs with one pair given again early (among those
    items), late (past them) or not at all, maybe turned round, or a self-loop given twice."""
    rnd = random.Random(seed)
    n = rnd.randrange(60, 400)
    scale = 1 if seed % 3 else 10**9 + 7
    vals = [i * scale for i in range(n)]
    rnd.shuffle(vals)
    m = rnd.randrange(1024, 3000)
    items = distinct_pairs(rnd, vals, m, directed, loops=seed % 4 == 0)
    where = seed % 4
    if where != 3:
        look = int(32 * len(items) ** 0.5)
        i = rnd.randrange(min(look, len(items)) // 2)
        if seed % 8 == 0 and (vals[0], vals[0]) not in items:
            items.insert(i, (vals[0], vals[0]))
        u, v = items[i]
        again = (v, u) if rnd.random() < 0.5 else (u, v)
        if where == 2:  # past the first items
            items.insert(rnd.randrange(max(i + 1, look + 1), len(items) + 1), again)
        else:
            items.insert(rnd.randrange(i + 1, min(look, len(items))), again)
    return items


def long_picture(G):
    """picture() with the predecessor rows of a few nodes only (a keyed directed graph's predecessor
    rows take long to read one by one), the in-degrees of all of them."""
    out = picture_of(G, with_pred=False)
    if G.is_directed():
        nodes = list(G)
        few = nodes[:6] + [max(nodes, key=lambda x: (G.in_degree(x), repr(x)))]
        out["pred"] = [(n, [(v, dict(d)) for v, d in G.pred[n].items()]) for n in few]
    return out


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_long_fresh_int_batches_with_a_repeat_among_the_first_items(cls):
    directed = cls().is_directed()
    for seed in range(48):
        items = early_repeat_case(seed, directed)
        want, want_keys = build(cls, [], items, "per item")
        want_picture = long_picture(want)
        for how in ("list", "ctor"):
            got, got_keys = build(cls, [], items, how)
            assert long_picture(got) == want_picture, (cls.__name__, seed, how)
            if how == "list":
                assert got_keys == want_keys, (cls.__name__, seed)
                assert (got.edges_seq, got.nodes_seq) == (want.edges_seq, want.nodes_seq), (cls.__name__, seed)
            again = build(cls, [], items, "per item")[0]
            rnd_a, rnd_b = random.Random(seed), random.Random(seed)
            assert edit(got, items, rnd_a) == edit(again, items, rnd_b), (cls.__name__, seed, how)
            assert long_picture(got) == long_picture(again), (cls.__name__, seed, how)
