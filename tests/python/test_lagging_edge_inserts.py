"""Inserting onto an edge whose live dict holds writes the store has not taken yet (a dict edited
after a data pass, keys deleted, a dict handed in by a per-item build): every insert path brings the
stored map up to the dict before its merge, so the edge's record counts what the user sees and the
store agrees with the dict after the call, as if the graph had been synced just before."""
import json
import random

import pytest

import quorvex._qvx as q

SIMPLE = [q.Graph, q.DiGraph]


def records(G):
    log = json.loads(G.__getstate__()["runtime_policy"])["decision_log"]["records"]
    for r in log:
        del r["ts_unix_ms"]
    return log


def evidence(r, signal):
    return next(e["observed_value"] for e in r["evidence"] if e["signal"] == signal)


def lagging_graph(cls, rng):
    """A graph whose edge dicts were handed out by a data pass and then edited behind the store."""
    G = cls()
    n = rng.choice([2, 4, 7])
    names = [rng.choice([i, f"s{i}", (i, "t")]) for i in range(n)]
    for _ in range(rng.randrange(1, 3 * n)):
        u, v = rng.choice(names), rng.choice(names)
        G.add_edge(u, v, **({"w": rng.randrange(4)} if rng.random() < 0.6 else {}))
    for u, v, d in G.edges(data=True):
        r = rng.random()
        if r < 0.3:
            d["extra"] = repr(u)
        elif r < 0.45:
            d.clear()
        elif r < 0.6:
            d.update(a=1, b=2.5)
        elif r < 0.7 and "w" in d:
            del d["w"]
    return G, names


def insert_calls(rng, G, names):
    """One insert through a randomly chosen path: its label, the call, and what it inserts item by
    item as (u, v, attributes)."""
    edges = list(G.edges())
    u, v = rng.choice(edges) if edges and rng.random() < 0.85 else (rng.choice(names), rng.choice(names))
    x = rng.choice([None, 0, 3, -1.5])
    kw = {} if x is None else {"w": x}
    kind = rng.randrange(6)
    if kind == 0:
        return "add_edge", lambda: G.add_edge(u, v, **kw), [(u, v, kw)]
    # Lists of eight items or more reach the batches; shorter ones go item by item.
    others = [(a, b, rng.choice([{}, {"o": 1}])) for a, b in rng.sample(edges, min(len(edges), 6))]
    if kind == 1:
        items = [(u, v, dict(kw)), (u, v), (u, v, {"late": 1})] + others
        items += [(u, v, {})] * (8 - len(items))
        if rng.random() < 0.5:
            items = items[:3]
        rng.shuffle(items)
        return "add_edges_from", lambda: G.add_edges_from(items), [(*it[:2], it[2] if len(it) == 3 else {}) for it in items]
    if kind == 2:
        return "add_edges_from common", lambda: G.add_edges_from([(u, v)], c=7), [(u, v, {"c": 7})]
    if kind == 3:
        return "update", lambda: G.update(edges=[(u, v, dict(kw))]), [(u, v, kw)]
    if kind == 4:
        return ("add_weighted_edges_from", lambda: G.add_weighted_edges_from([(u, v, 0.25)], weight="w"),
                [(u, v, {"w": 0.25})])
    a, b = rng.choice(names), rng.choice(names)
    items = [(a, b, {"p": 1}), (u, v, {})] + others
    items += [(u, v, {})] * (8 - len(items))
    return "add_edges_from pair", lambda: G.add_edges_from(items), items


def counts_item_by_item(G, items):
    """The attribute count each item's edge shows once that item is in, from the dicts as they are."""
    held, out = {}, []
    for u, v, attrs in items:
        key = (u, v) if G.is_directed() else frozenset((u, v))
        if key not in held:
            held[key] = set(G[u][v]) if G.has_edge(u, v) else set()
        held[key] |= set(attrs)
        out.append(str(len(held[key])))
    return out


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed", range(150))
def test_inserts_onto_lagging_edges_count_and_store_what_the_user_sees(cls, seed, hooks):
    rng = random.Random(seed)
    G, names = lagging_graph(cls, rng)
    for _ in range(4):
        label, call, items = insert_calls(rng, G, names)
        expected = counts_item_by_item(G, items)
        before = len(records(G))
        call()
        for u, v, _ in items:
            assert hooks.stored_edge_attrs(G, u, v) == dict(G[u][v]), (label, u, v)
        # A per-item path writes one record per item, a batch none of this kind.
        made = [evidence(r, "edge_attr_count") for r in records(G)[before:] if r["operation"] == "add_edge"]
        assert made in ([], expected) and (made or label != "add_edge"), (label, made, expected)
        # A dict edited again between calls: the next insert must catch up once more.
        if rng.random() < 0.5:
            u, v = rng.choice(list(G.edges()))
            G[u][v]["again"] = rng.randrange(3)


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
def test_lagging_edge_fixture(cls, hooks):
    G = cls()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3)
    d12, d23 = (d for _, _, d in G.edges(data=True))
    d12["x"] = "x"  # written behind the store
    del d12["w"]
    d23["y"] = 0
    assert hooks.stored_edge_attrs(G, 1, 2) == {"w": 1}  # the store lags until a native read
    rev = hooks.store_revision(G)
    G.add_edge(1, 2)
    last = records(G)[-1]
    assert last["operation"] == "add_edge" and evidence(last, "edge_attr_count") == "1"
    assert hooks.stored_edge_attrs(G, 1, 2) == {"x": "x"}  # the deleted key is gone from the store too
    assert hooks.store_revision(G) == rev + 1  # one step: the map changed
    G.add_edge(1, 2)
    assert hooks.store_revision(G) == rev + 1  # caught up: nothing changes, no step
    assert evidence(records(G)[-1], "edge_attr_count") == "1"
    # A batch (eight items or more) makes no record for items that change nothing the user sees;
    # the store's catch-up takes its one step.
    n = len(records(G))
    G.add_edges_from([(2, 3, {"y": 0}), (2, 3)] + [(2, 3, {})] * 6)
    assert len(records(G)) == n
    assert hooks.store_revision(G) == rev + 2
    assert hooks.stored_edge_attrs(G, 2, 3) == {"y": 0}
    # The mirror still reports itself dirty: a dict may be written again at any time.
    assert G._qvx_edge_dirty_state() != "clean"


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
def test_refused_insert_onto_lagging_edge_changes_nothing(cls, hooks):
    from rodozezu.exception import RodozezUError

    G = cls()
    G.add_edge("a", "b", w=1)
    for _, _, d in G.edges(data=True):
        d["x"] = 2
    rev = hooks.store_revision(G)
    with pytest.raises(RodozezUError, match="incompatible edge metadata"):
        G.add_edge("a", "b", __qvx_incompatible_k=1)
    assert hooks.store_revision(G) == rev
    assert hooks.stored_edge_attrs(G, "a", "b") == {"w": 1}
    assert dict(G["a"]["b"]) == {"w": 1, "x": 2}


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
def test_insert_onto_a_dict_the_store_cannot_hold_still_succeeds(cls, hooks):
    G = cls()
    G.add_edge(1, 2, w=1)
    (d,) = (d for _, _, d in G.edges(data=True))
    d["self"] = d  # a value that contains itself: no stored map can say it
    G.add_edge(1, 2, x=2)
    G.add_edges_from([(1, 2, {"y": 3})] * 8)
    assert d["x"] == 2 and d["y"] == 3 and d["self"] is d
    assert G._qvx_edge_dirty_state() != "clean"


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed", range(60))
def test_merges_into_held_dicts_read_as_dict_update_does(cls, seed, hooks):
    from rodozezu.exception import RodozezUError

    # Merges of one to a few dozen items (overwriting, adding, both) into edges whose dicts the
    # caller holds, against plain dicts updated alike: the same items in the same order, the
    # caller's own value objects, one dict per edge, and the store agreeing after each call; a merge
    # the store refuses leaves the dict as it was, order included.
    rng = random.Random(seed)
    G, names = lagging_graph(cls, rng)
    held = {(u, v): d for u, v, d in G.edges(data=True)}
    model = {e: dict(d) for e, d in held.items()}
    for _ in range(6):
        (u, v), d = rng.choice(list(held.items()))
        size = rng.choice([1, 2, 4, 5, 9, 40])
        # Values made here, so that the dict must keep these very objects.
        kw = {rng.choice(["w", "a", "b", "extra", f"k{rng.randrange(50)}"]) + str(i % 3):
              int("1000%d" % i) if i % 3 else ("t%d" % i) * 3 if i % 2 else float(i) + 0.5 for i in range(size)}
        refused = rng.random() < 0.3
        if refused:
            # A name the store refuses, anywhere in the merge: the dict takes the items back, the
            # ones it replaced and the ones it added.
            items = list(kw.items())
            items.insert(rng.randrange(len(items) + 1), ("__qvx_incompatible_k", 1))
            kw = dict(items)
        try:
            if rng.random() < 0.5:
                G.add_edge(u, v, **kw)
            else:
                G.add_edges_from([(u, v, kw)])
        except RodozezUError:
            assert refused
        else:
            assert not refused
            model[(u, v)].update(kw)
        assert G[u][v] is d
        got = list(d.items())
        assert [k for k, _ in got] == list(model[(u, v)]), (u, v)
        assert all(x is y for (_, x), y in zip(got, model[(u, v)].values())), (u, v)
        for (a, b), m in model.items():
            assert dict(G[a][b]) == m
        if not refused:  # (a refused merge leaves a store that lagged behind its dict lagging)
            assert hooks.stored_edge_attrs(G, u, v) == model[(u, v)], (u, v)


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
@pytest.mark.parametrize("grow", [3, 40])
def test_key_growing_the_merge_while_it_is_read_is_refused_whole(cls, grow, hooks):
    # A key whose __eq__ writes more items into the very dict being merged, while the merge reads
    # what it will replace: refused before anything changes, never read past what was counted.
    import gc

    G = cls()
    G.add_edge("a", "b", w=1, z=2)
    d = G["a"]["b"]
    rev = hooks.store_revision(G)

    class GrowingKey(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            for ref in gc.get_referrers(self):
                if type(ref) is dict and ref is not d and any(k is self for k in ref):
                    ref.update({"g%d" % i: i for i in range(grow)})
            return str.__eq__(self, other)

    with pytest.raises(RuntimeError, match="changed size"):
        G.add_edge("a", "b", **{GrowingKey("w"): 5})
    assert G["a"]["b"] is d and d == {"w": 1, "z": 2}
    assert hooks.stored_edge_attrs(G, "a", "b") == {"w": 1, "z": 2}
    assert hooks.store_revision(G) == rev
    G.add_edge("a", "b", w=3)
    assert dict(G["a"]["b"]) == {"w": 3, "z": 2} == hooks.stored_edge_attrs(G, "a", "b")


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
@pytest.mark.parametrize("size, at", [(3, 1), (5, 0), (5, 2), (5, 4), (12, 7)])
def test_key_raising_while_the_merge_reads_it_leaves_the_held_dict(cls, size, at, hooks):
    # A key of the update whose comparison with a key of the held dict raises, `at` keys into an
    # update of `size` items (a large update keeps what it read apart from the small ones' room):
    # the keys read before it are let go, nothing is written, and the graph takes merges after.
    class Raising:
        def __hash__(self):
            return hash("a")

        def __eq__(self, other):
            if other == "a":
                raise ValueError("compared")
            return self is other

    G = cls()
    G.add_edge(1, 2, a=0)
    d = G[1][2]
    rev = hooks.store_revision(G)
    update = {f"k{i}": i for i in range(size - 1)}
    keys = list(update)
    keys.insert(at, Raising())
    update = {k: update.get(k, "r") for k in keys}
    with pytest.raises(ValueError, match="compared"):
        G.add_edges_from([(1, 2, update)])
    assert G[1][2] is d and d == {"a": 0} == hooks.stored_edge_attrs(G, 1, 2)
    assert hooks.store_revision(G) == rev
    G.add_edges_from([(1, 2, {"k0": 9})])
    assert dict(G[1][2]) == {"a": 0, "k0": 9} == hooks.stored_edge_attrs(G, 1, 2)


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
@pytest.mark.parametrize("seed", range(40))
def test_merges_giving_back_the_held_values_read_as_dict_update_does(cls, seed, hooks):
    from rodozezu.exception import RodozezUError

    # Merges over keys the held dict has, whose values are partly the very objects it holds
    # already and partly new ones, against plain dicts updated alike; some the store refuses.
    rng = random.Random(seed)
    G, names = lagging_graph(cls, rng)
    held = {(u, v): d for u, v, d in G.edges(data=True)}
    for d in held.values():
        d.update({"p%d" % i: "v%d" % rng.randrange(9) if i % 2 else rng.randrange(10**6, 10**7) for i in range(rng.randrange(1, 7))})
    model = {e: dict(d) for e, d in held.items()}
    for _ in range(8):
        (u, v), d = rng.choice(list(held.items()))
        if not d:
            continue
        keys = rng.sample(list(d), rng.randrange(1, len(d) + 1))
        # Fresh objects equal to the held ones or not: the dict must keep the very objects given.
        kw = {k: d[k] if rng.random() < 0.7 else "n%d" % rng.randrange(3) for k in keys}
        refused = rng.random() < 0.25
        if refused:
            kw["__qvx_incompatible_k"] = 1
        before = list(d.items())
        try:
            G.add_edge(u, v, **kw)
        except RodozezUError:
            assert refused
            assert list(d.items()) == before and all(x is y for (_, x), (_, y) in zip(d.items(), before))
        else:
            assert not refused
            model[(u, v)].update(kw)
            assert hooks.stored_edge_attrs(G, u, v) == model[(u, v)]
        assert G[u][v] is d
        assert list(d) == list(model[(u, v)])
        assert all(x is y for x, y in zip(d.values(), model[(u, v)].values()))


@pytest.mark.parametrize("cls", SIMPLE, ids=lambda c: c.__name__)
@pytest.mark.parametrize("order", ["writer_last", "writer_first"])
def test_key_writing_the_held_dict_while_read_leaves_what_a_read_then_update_leaves(cls, order, hooks):
    # A key of the update whose comparison with the held dict's writes a new value under another key
    # each time it runs, in an update whose other value is the one the dict held when the merge
    # began. The merge reads the values it replaces, then updates: the dict ends as a plain dict does
    # after the same reads and dict.update, so the value read is written although it was there.
    A = "".join(["v", "A"])
    calls = []

    class Writer(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            calls.append(1)
            target["a"] = "w%d" % len(calls)
            return str.__eq__(self, other)

    def update():
        items = [("a", A), (Writer("b"), 1)]
        return dict(items if order == "writer_last" else items[::-1])

    target = model = {"a": A, "b": 1}
    kw = update()
    for k in kw:
        model.get(k)
    model.update(kw)
    expected, calls[:] = dict(model), []
    G = cls()
    G.add_edge("x", "y", a=A, b=1)
    G.add_edge("x", "y", a=A)
    for _ in G.edges(data=True):  # the dicts handed out by a data pass
        pass
    d = target = G["x"]["y"]
    G.add_edge("x", "y", **update())
    target = {}
    assert G["x"]["y"] is d and list(d.items()) == list(expected.items())
    # (a write made by the comparison during the merge is one made behind the store: it lags)
