"""edges_nbunch_data against a per-item definition written from G's own rows: seeded graphs of mixed
node kinds with loops, removed nodes and edges (holes), nbunch lists with missing, repeated and
equal-but-other-typed items; the three data forms; the dicts handed out reach native readers."""

import random

import pytest

from quorvex import _qvx

MARK = object()


def per_item(g, nbunch, data, default=None):
    """Each item naming a node, in order: its row entries to nodes not walked yet; the node counts as
    walked after its own row (its loop comes once per naming)."""
    stored = {n: n for n in g}
    walked, out = set(), []
    for item in nbunch:
        try:
            if item not in stored:
                continue
        except TypeError:
            continue
        u = stored[item]
        for v, d in g[u].items():
            if v in walked:
                continue
            third = d if data is True else None if data is False else d.get(data, default)
            out.append((u, v, third))
        walked.add(u)
    return out


def seeded_graph(seed):
    r = random.Random(seed)
    kinds = [lambda i: i, lambda i: f"n{i}", lambda i: (i, "t")]
    n = r.randint(1, 30)
    names = [kinds[r.randrange(3)](i) if r.random() < 0.4 else i for i in range(n)]
    g = _qvx.Graph()
    if r.random() < 0.5:
        g.add_nodes_from(names)
    for _ in range(r.randint(0, 3 * n)):
        u, v = r.choice(names), r.choice(names)
        if r.random() < 0.1:
            v = u
        if r.random() < 0.7:
            g.add_edge(u, v, w=r.randint(0, 9))
        else:
            g.add_edge(u, v)
    for _ in range(r.randint(0, 3)):
        if len(g) > 1 and r.random() < 0.5:
            g.remove_node(r.choice(list(g)))
    edges = list(g.edges())
    if edges and r.random() < 0.3:
        g.remove_edge(*r.choice(edges))
    if r.random() < 0.3:
        g.add_edge(names[0], "late", w=1)
    nbunch = []
    live = list(g)
    for _ in range(r.randint(0, 2 * n)):
        x = r.random()
        if live and x < 0.6:
            nbunch.append(r.choice(live))
        elif x < 0.7:
            nbunch.append(("missing", r.randrange(5)))
        elif x < 0.8:
            nbunch.append(float(r.randrange(n)))  # equal to an int node, if there is one
        elif x < 0.9:
            nbunch.append([1, 2])  # unhashable: names no node
        else:
            nbunch.append(r.randrange(n, n + 5))
    if r.random() < 0.2:
        nbunch = live  # every node: every edge handed out at once
    return g, nbunch


def same(got, want, data):
    assert len(got) == len(want)
    for (gu, gv, gd), (wu, wv, wd) in zip(got, want):
        assert (gu, gv) == (wu, wv) and type(gu) is type(wu) and type(gv) is type(wv)
        if data is True:
            assert gd is wd
        else:
            assert gd is wd or (gd == wd and type(gd) is type(wd))


@pytest.mark.parametrize("data,default", [(False, None), (True, None), ("w", None), ("w", MARK)])
def test_nbunch_triples_match_the_per_item_walk(data, default):
    for seed in range(300):
        g, nbunch = seeded_graph(seed)
        want = per_item(g, nbunch, data, default)
        got = _qvx.edges_nbunch_data(g, nbunch, data, default)
        same(got, want, data)
        assert _qvx.edges_nbunch_count(g, nbunch) == len(want)


@pytest.mark.parametrize("whole", [True, False])
def test_every_dict_handed_out_reaches_native_readers(whole):
    # The values are lists changed in place: no dict write, so only the hand-out marks tell the
    # store that the dicts may say more than it does.
    for seed in range(60):
        r = random.Random(seed)
        g = _qvx.Graph()
        n = 12
        for _ in range(30):
            g.add_edge(r.randrange(n), r.randrange(n), w=[r.randint(1, 5)])
        list(_qvx.generate_edgelist_rust(g))  # a clean store first
        nbunch = list(g) if whole else [r.randrange(n) for _ in range(4)] * 2
        out = _qvx.edges_nbunch_data(g, nbunch, True)
        for _, _, d in out[:: max(1, len(out) // 3)]:
            d["w"].append(0)
        got = list(_qvx.generate_edgelist_rust(g))  # before any other read hands dicts out
        assert got == [f"{u} {v} w={d['w']}" for u, v, d in g.edges(data=True)], seed


@pytest.mark.parametrize("cls", [_qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph])
def test_other_classes_answer_none_and_keep_their_dicts(cls):
    g = cls()
    g.add_edge(1, 2, w=1)
    g.add_edge(1, 2, w=2)
    g.add_edge(2, 2, w=3)
    before = list(g.edges(data=True))
    for data in (False, True, "w"):
        assert _qvx.edges_nbunch_data(g, [1, 2, 9], data) is None
    assert list(g.edges(data=True)) == before
