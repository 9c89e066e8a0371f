"""Seeded differential of copy() of Graph and DiGraph whose edges have live dicts handed out (some or
all, as a data pass leaves them) and then written, cleared, popped, refilled or given values of a
user class, lists and keys whose __eq__ raises: against the source read item by item, the copy holds
the same items with the very same key and value objects (a copy is shallow on values) in new dicts,
the same nodes, node data, edge order and rows as a copy taken before any dict was handed out, the
same revision for a second copy, a fresh decision log, and neither side sees the other's later edits."""

import os
import random
import subprocess
import sys
import textwrap

import pytest

from graph_pictures import records
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


class Payload:
    """A value of a user class: the copy must hand out this very object."""

    def __init__(self, i):
        self.i = i


class HostileKey:
    """A key whose comparison raises: the copy must carry it without comparing it to anything."""

    def __hash__(self):
        return 7

    def __eq__(self, other):
        raise RuntimeError("compared")


def random_graph(cls, rnd):
    n = rnd.randrange(1, 40)
    G = cls()
    names = list(range(n)) if rnd.random() < 0.6 else [f"v{i}" for i in range(n)]
    rnd.shuffle(names)
    G.add_nodes_from(names)
    hubs = names[: 1 + n // 10]
    for _ in range(rnd.randrange(0, 5 * n + 1)):
        u = rnd.choice(hubs) if rnd.random() < 0.3 else rnd.choice(names)
        v = u if rnd.random() < 0.05 else rnd.choice(names)
        kind = rnd.random()
        if kind < 0.5:
            G.add_edge(u, v, weight=rnd.random())
        elif kind < 0.7:
            G.add_edge(u, v, weight=rnd.randrange(-5, 5), label=rnd.choice("abc"))
        else:
            G.add_edge(u, v)
    if rnd.random() < 0.3 and G.number_of_edges():
        for e in rnd.sample(list(G.edges), G.number_of_edges() // 6):
            G.remove_edge(*e)
    if rnd.random() < 0.2 and n > 2:
        G.remove_node(rnd.choice(names))
    return G


def hand_out_and_edit(G, rnd):
    """Hands out the dicts of all edges or of some, then edits some of them in place."""
    if rnd.random() < 0.5:
        held = [d for _, _, d in G.edges(data=True)]
    else:
        held = [G[u][v] for u, v in G.edges if rnd.random() < 0.5]
    for i, d in enumerate(held):
        r = rnd.random()
        if r < 0.1:
            d["weight"] = rnd.random() * 10
        elif r < 0.15:
            d.clear()
        elif r < 0.2:
            d.pop("weight", None)
        elif r < 0.25:
            d["obj"] = Payload(i)
        elif r < 0.3:
            d["list"] = [i, [i]]
        elif r < 0.33:
            d[HostileKey()] = i
        elif r < 0.36:
            d.update(weight=float(i), extra=str(i))
    return held


def rows(G):
    return [(u, list(G.adj[u])) for u in G] + ([(u, list(G.pred[u])) for u in G] if G.is_directed() else [])


def structure(G):
    return {"nodes": [(x, type(x)) for x in G], "node data": list(G.nodes(data=True)),
            "edges": list(G.edges), "rows": rows(G)}


def items_of(G):
    return [(u, v, d, list(d.items())) for u, v, d in G.edges(data=True)]


def assert_same_items(got, want, what):
    assert [(u, v) for u, v, _, _ in got] == [(u, v) for u, v, _, _ in want], what
    for (u, v, gd, gi), (_, _, wd, wi) in zip(got, want):
        assert gd is not wd, (what, u, v)
        assert len(gi) == len(wi), (what, u, v)
        for (gk, gv), (wk, wv) in zip(gi, wi):
            assert gk is wk and gv is wv, (what, u, v, gk)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_after_handed_out_and_edited_dicts_matches_item_by_item(hooks, cls):
    fresh = records(cls())
    for seed in range(300):
        rnd = random.Random(seed)
        G = random_graph(cls, rnd)
        before = G.copy()  # taken before any dict is out: the store's own copy
        want_structure = structure(before)
        hand_out_and_edit(G, rnd)
        want = items_of(G)
        source_structure = structure(G)
        H = G.copy()
        revisions = hooks.store_revision(H), hooks.store_revision(G)
        what = f"{cls.__name__} seed {seed}"
        assert structure(H) == want_structure, what
        # The copy's store is the synced source's, one step on (the canonical clone's own step).
        # Once synced, a copy writes nothing more: a second copy finds the same revision and
        # leaves the source's as it was.
        assert (hooks.store_revision(G.copy()), hooks.store_revision(G)) == revisions, what
        assert records(H) == fresh, what
        assert_same_items(items_of(H), want, what)
        # Copies after a sync that found every dict as it was (each dict known by its tag alone),
        # the deep copy's too (shallow on values here as well).
        for again in (G.copy(), G.__deepcopy__({})):
            assert structure(again) == want_structure, what
            assert_same_items(items_of(again), want, what)
        # The store of the copy says what its dicts say: a second copy, from the store alone where
        # no dict of the copy was handed out, holds the same items.
        assert_same_items(items_of(H.copy()), items_of(H), what)
        # The source is as it was, and later edits stay on their own side.
        assert structure(G) == source_structure, what
        assert all(a is b for (*_, d, _), (*_, e, _) in zip(items_of(G), want) for a, b in [(d, e)]), what
        assert [list(d.items()) for _, _, d, _ in items_of(G)] == [i for _, _, _, i in want], what
        for _, _, d in H.edges(data=True):
            d["copy only"] = 1
        for _, _, d in G.edges(data=True):
            d["source only"] = 2
        assert all("source only" not in d for _, _, d in H.edges(data=True)), what
        assert all("copy only" not in d for _, _, d in G.edges(data=True)), what
        if H.number_of_edges():
            u, v = next(iter(H.edges))
            H.remove_edge(u, v)
            assert G.has_edge(u, v), what


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_of_a_large_graph_after_a_data_pass_keeps_every_dict(cls):
    # Past the size where the dicts are copied in the order they lie in memory (a radix sort of
    # their addresses), with dicts handed out in row order and written in another.
    rnd = random.Random(5)
    n, m = 3000, 20000
    G = cls()
    G.add_nodes_from(range(n))
    G.add_edges_from((rnd.randrange(n), rnd.randrange(n), {"weight": rnd.random()}) for _ in range(m))
    held = [d for _, _, d in G.edges(data=True)]
    for i in rnd.sample(range(len(held)), len(held) // 3):
        held[i]["weight"] = Payload(i) if i % 2 else -float(i)
    for i in rnd.sample(range(len(held)), len(held) // 10):
        held[i].clear()
    want = items_of(G)
    H = G.copy()
    assert list(H.edges) == list(G.edges)
    assert_same_items(items_of(H), want, cls.__name__)


EDITS = [
    ("written", lambda d, i, rnd: d.__setitem__("weight", rnd.random() * 10)),
    ("cleared", lambda d, i, rnd: d.clear()),
    ("popped", lambda d, i, rnd: d.pop("weight", None)),
    ("user-class value", lambda d, i, rnd: d.__setitem__("weight", Payload(i))),
    ("filled", lambda d, i, rnd: d.update(weight=float(i), extra=str(i))),
    ("hostile key", lambda d, i, rnd: any(isinstance(k, HostileKey) for k in d) or d.__setitem__(HostileKey(), i)),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("edit", EDITS, ids=lambda e: e[0])
def test_rounds_of_copies_and_edits_past_the_long_order(cls, edit):
    # More dicts than the short address sort takes, handed out in an order of their own (a data pass
    # in row order, or one by one in shuffled edge order), then copied round after round: right
    # after the handing out, after some dicts were edited, and again with nothing edited in between
    # (the sync then knows every dict by its tag). Every copy holds the source's items item by item.
    _, change = edit
    for seed in range(2):
        rnd = random.Random(seed)
        n, m = 2000, 8000
        G = cls()
        G.add_nodes_from(range(n))
        G.add_edges_from((rnd.randrange(n), rnd.randrange(n), {"weight": rnd.random()} if rnd.random() < 0.9 else {})
                         for _ in range(m))
        if seed % 2:
            edges = list(G.edges)
            rnd.shuffle(edges)
            held = [G[u][v] for u, v in edges]
        else:
            held = [d for _, _, d in G.edges(data=True)]
        what = f"{cls.__name__} seed {seed}"
        for round_ in range(3):
            if round_ == 1:
                for i in rnd.sample(range(len(held)), len(held) // 5):
                    change(held[i], i, rnd)
            want = items_of(G)
            H = G.copy()
            assert list(H.edges) == list(G.edges), (what, round_)
            assert_same_items(items_of(H), want, (what, round_))
            assert_same_items(items_of(H.copy()), items_of(H), (what, round_))
        H = G.copy()
        for d in held[::7]:
            d["source only"] = 1
        assert not any("source only" in d for _, _, d in H.edges(data=True)), what


HOSTILE_MID_COPY = """
import quorvex._qvx as q

held, log = [], []

def meddle():
    # Fills the empty dicts, empties the full ones, and tries to change the graph.
    for d in held[:: 5]:
        if len(d):
            dict.clear(d)
        else:
            dict.__setitem__(d, "late", 1)
    try:
        G.add_edge("x", "y")
        log.append("added")
    except Exception as e:
        log.append(type(e).__name__)

class EdgeDict(dict):
    def __getattribute__(self, name):
        if name == "_qvx_watch" and held and not log:
            meddle()
        return dict.__getattribute__(self, name)

class LoudKey:
    def __hash__(self):
        return 3
    def __eq__(self, other):
        return self is other
    def __str__(self):
        if held and not log:
            meddle()
        return "loud"

def items(H):
    return [(u, v, sorted(map(repr, d.items()))) for u, v, d in H.edges(data=True)]

for registered in (False, True):
    if registered:
        q._set_edge_attr_dict_class(EdgeDict)
    for cls in (q.Graph, q.DiGraph):
        G = cls()
        G.add_edges_from((i, (i * 7 + 3) % 900, {"weight": float(i)} if i % 3 else {}) for i in range(5000))
        held[:] = [d for _, _, d in G.edges(data=True)]
        del log[:]
        if not registered:
            held[1][LoudKey()] = 1  # converted by the sync before the copy
        edges = list(G.edges)
        H = G.copy()
        assert list(H.edges) == edges and list(G.edges) == edges, cls
        # The copy's store says what its dicts say; the graph stayed borrowed throughout.
        assert items(H.copy()) == items(H), cls
        assert log and "added" not in log, (cls, log)
        print(cls.__name__, registered, log[0])
"""


def test_copy_stays_whole_when_dict_code_edits_other_dicts_mid_copy():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(HOSTILE_MID_COPY)], env=env, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.split("\n")
    assert [ln.split()[:2] for ln in lines if ln] == [["Graph", "False"], ["DiGraph", "False"],
                                                     ["Graph", "True"], ["DiGraph", "True"]], r.stderr


EDGE_CLASS_COPY = """
import quorvex._qvx as q

class EdgeDict(dict):
    # Its own keys(): a copy of it runs Python code per dict.
    def keys(self):
        return list(super().keys())

q._set_edge_attr_dict_class(EdgeDict)
for cls in (q.Graph, q.DiGraph):
    G = cls()
    G.add_edges_from((i, (i * 7 + 3) % 500, {"weight": float(i)}) for i in range(2000))
    held = [d for _, _, d in G.edges(data=True)]
    assert all(type(d) is EdgeDict for d in held)
    for i, d in enumerate(held[::3]):
        d["tag"] = [i]  # a value the store keeps only as a stand-in: the copy must hold this object
    H = G.copy()
    got = [(u, v, dict(d)) for u, v, d in H.edges(data=True)]
    assert got == [(u, v, dict(d)) for u, v, d in G.edges(data=True)], cls
    assert all(type(d) is EdgeDict for _, _, d in H.edges(data=True))
    pairs = list(zip(H.edges(data=True), G.edges(data=True)))
    assert all(a.get("tag") is b.get("tag") for (_, _, a), (_, _, b) in pairs), cls
    assert not any(a is b for (_, _, a), (_, _, b) in zip(H.edges(data=True), G.edges(data=True)))
    print(cls.__name__, len(got) == G.number_of_edges())
"""


def test_copy_of_dicts_of_the_registered_class_runs_its_code_and_keeps_every_item():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(EDGE_CLASS_COPY)], env=env, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["Graph", "True", "DiGraph", "True"], r.stderr
