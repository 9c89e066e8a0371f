"""The four class conversions of sources whose ledgers sit near, at or past the 8192-record capacity
(restored with `full_validate` / `fail_closed` records among them, which retention keeps), so that
the conversion's own records take the copy's ring across the capacity and through its full-size
blocks. Held to a model of the ledger (the source's records, then the per-item build's, appended
one by one under the retention rule) for the records without clocks, the retired count and the
capacity, and to the per-item conversion for everything else; pickles of the results read back
as the per-item results' do, and later edits on either side leave the other as it was."""
import json
import pickle
import random

import pytest

import quorvex._qvx as q
from test_bare_conversions import _source
from test_conversion_batches import keyed_picture, picture

KEEPERS = ["full_validate", "fail_closed"]


def _log(G):
    return json.loads(G.__getstate__()["runtime_policy"])["decision_log"]


def _restored(G, records, capacity, retired):
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    policy["decision_log"].update(records=records, retained_capacity=capacity, retired_records=retired)
    state["runtime_policy"] = json.dumps(policy)
    H = type(G)()
    H.__setstate__(state)
    return H


def _loaded(G, rng, span=40):
    """G restored with a ledger of copies of its own records, some made keepers, whose count ends
    (the restore's own records included) well below the capacity or a few records short of it, at
    the default capacity or at one of the restored ledger's own; its retired count arbitrary."""
    base = _log(G)["records"]
    if not base:
        return G
    made = len(_log(_restored(G, [], 1 << 30, 0))["records"])  # what the restore adds
    near = rng.random() < 0.75
    capacity = 8192 if rng.random() < 0.6 else rng.randrange(made + 40, 12000)
    count = capacity - made - rng.randrange(0, span) if near else rng.randrange(0, 200)
    count = max(count, 0)
    records = [dict(base[i % len(base)]) for i in range(count)]
    for i in rng.sample(range(count), min(count, rng.randrange(0, 12))):
        records[i]["action"] = rng.choice(KEEPERS)
    return _restored(G, records, capacity, rng.randrange(0, 1 << 40))


def _model(log, new):
    """The ledger `log` after `new` records are pushed one by one: at the capacity the older half's
    `allow` records go (or, where none of them is `allow`, the capacity doubles)."""
    records, retired, cap = list(log["records"]), log["retired_records"], log["retained_capacity"]
    for r in new:
        if len(records) >= cap:
            half = len(records) // 2
            kept = [x for x in records[:half] if x["action"] != "allow"]
            removed = half - len(kept)
            if removed == 0:
                cap = min(cap * 2, (1 << 64) - 1)
            else:
                records = kept + records[half:]
                retired = min(retired + removed, (1 << 64) - 1)
                cap = max(8192, 2 * len(records))
        records.append(r)
    return records, retired, cap


def _clockless(records):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in records]


def _graph_by_items(G):
    D = q.DiGraph()
    D.graph.update(G.graph)
    for x, d in G.nodes(data=True):
        D.add_node(x, **d)
    arcs, seen = [], set()
    for u in G:
        for v in G[u]:
            if v not in seen:
                arcs.append((u, v))
                if v != u:
                    arcs.append((v, u))
        seen.add(u)
    for u, v in arcs:
        D.add_edge(u, v, **G[u][v])
    return D


# (source class, conversion, per-item conversion or None for the Python build, twists)
CASES = [
    ("Graph", lambda G: G.to_directed(), None, ["bare", "one_weighted"]),
    ("DiGraph", lambda G: G.to_undirected(), "DiGraph.to_undirected", ["bare", "one_weighted", "emptied_dict"]),
    ("MultiGraph", lambda G: G.to_directed(), "MultiGraph.to_directed", ["bare", "parallel", "keys_gapped"]),
    ("MultiDiGraph", lambda G: G.to_undirected(), "MultiDiGraph.to_undirected", ["bare", "parallel", "user_key"]),
]


@pytest.mark.parametrize("chunk", range(2))
@pytest.mark.parametrize("cls, convert, per_item, twists", CASES, ids=[c[0] for c in CASES])
def test_conversions_of_loaded_ledgers(cls, convert, per_item, twists, chunk, hooks):
    """50 seeded sources a chunk, 100 a conversion."""
    show = keyed_picture if cls.startswith("Multi") else picture
    crossed = 0
    for seed in range(50 * chunk, 50 * chunk + 50):
        rng = random.Random(seed)
        twist = twists[seed % len(twists)]
        # A MultiDiGraph's undirected conversion records two decisions only: its ledgers sit closer.
        span = 3 if cls == "MultiDiGraph" else 40
        G = _loaded(_source(cls, seed, twist), rng, span)
        T = convert(G)
        log = _log(T)
        got = show(T, hooks)
        if per_item is None:
            # The Python build starts from an empty ledger: its records are the conversion's own.
            item = _graph_by_items(G)
            want, retired, cap = _model(_log(G), _log(item)["records"])
            assert _clockless(log["records"]) == _clockless(want), seed
            assert (log["retired_records"], log["retained_capacity"]) == (retired, cap), seed
            assert {k: got[k] for k in ("nodes", "edges", "rows", "graph")} == \
                {k: v for k, v in show(item, hooks).items() if k in ("nodes", "edges", "rows", "graph")}, seed
        else:
            # The per-item conversion starts from a copy of the source's policy: the whole policy,
            # posterior included, is compared.
            item = hooks.per_item_conversion(G, per_item)
            assert got == show(item, hooks), seed
        # The conversion's records (the last ones, as many as the nodes at least) carry clocks that
        # never run backwards.
        stamps = [r["ts_unix_ms"] for r in log["records"][-G.number_of_nodes():]] if len(G) else []
        assert stamps == sorted(stamps), seed
        crossed += log["retired_records"] > _log(G)["retired_records"]
        # The source as it was (a picture hands out the dicts it reads: held to a twin's).
        assert show(G, hooks) == show(_loaded(_source(cls, seed, twist), random.Random(seed), span), hooks), seed
        # A pickle reads back the same graph; its restore records alike on both sides.
        back = pickle.loads(pickle.dumps(T))
        seen_back = show(back, hooks)
        content = ("nodes", "edges", "succ", "graph") if cls.startswith("Multi") else ("nodes", "edges", "rows", "graph")
        assert {k: seen_back[k] for k in content} == {k: got[k] for k in content}, seed
        if per_item is not None:
            assert seen_back == show(pickle.loads(pickle.dumps(item)), hooks), seed
        # Later edits on each side: the results stay alike, the source and the pickle untouched.
        nodes = list(T)
        if nodes:
            u, v = rng.choice(nodes), rng.choice(nodes)
            for X in (T, item):
                X.add_edge(u, v, w=seed)
                X.add_node(("late", seed))
            if per_item is not None:
                assert show(T, hooks) == show(item, hooks), seed
            assert _clockless(_log(T)["records"][-2:]) == _clockless(_log(item)["records"][-2:]), seed
        G.add_node(("src", seed))
        again = show(back, hooks)
        assert {k: again[k] for k in content} == {k: seen_back[k] for k in content}, seed
    assert crossed > 15, crossed  # most cross the capacity
