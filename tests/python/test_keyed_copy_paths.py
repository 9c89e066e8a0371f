"""The keyed classes' copy and subgraph shortcuts against what they stand in for, item by item, on a
table of graphs (attributes, self-loops, parallel edges, non-int keys, holes after removals, long
rows, string nodes): the copy's predecessor rows (sorted by source instead of reordered by the
successor walk's lists), the sync that leaves out live dicts already saying what their stored maps
say, the induced subgraph that walks only the kept nodes' rows, and the store's replay of that
subgraph by index against the adds by name (a test hook keeps that general path)."""

import json
import random

import pytest

from quorvex import _qvx

KEYED = [_qvx.MultiGraph, _qvx.MultiDiGraph]


def _shapes(cls):
    out = {}
    G = cls()
    G.add_edges_from([(0, 1), (0, 1), (1, 1), (1, 1), (2, 1), (3, 3), (1, 0), (2, 0)])
    G.add_edge(0, 2, w=1.5, tag="a")
    G.add_node(9, x=1)
    out["parallel and loops"] = G
    G = cls()
    G.add_edges_from([(i, (i * 7) % 23, {"w": i}) for i in range(23)] + [(i + 1, i) for i in range(22)])
    G.remove_node(3)
    G.remove_edge(4, 5)
    G.add_edges_from([(30, 0), (31, 31), (0, 30, {"w": 3})])  # freed slots taken again
    out["holes and reuse"] = G
    G = cls()
    G.add_nodes_from(range(41))
    G.add_edges_from([(40 - i, 0) for i in range(40)] + [(0, 40 - i) for i in range(0, 40, 3)])
    G.add_edges_from([(i, 7) for i in range(39, 0, -2)])  # rows long enough to be indexed
    out["long rows"] = G
    G = cls()
    G.add_edge("b", "a", key="x", w=1)
    G.add_edge("b", "a", key=("t", 1), w=2)
    G.add_edge("a", "b", key=7)
    G.add_edge((1, 2), "b")
    G.add_edge("b", "b", key="loop")
    G.add_edge(1.5, "a", flag=True)
    out["named nodes and keys"] = G
    return out


def _cases(classes):
    return [pytest.param(cls, name, id=f"{cls.__name__}-{name}") for cls in classes for name in _shapes(cls)]


def _picture(G):
    """Node order, rows with their key orders, the keyed edge walk with data, predecessor rows."""
    out = {
        "nodes": list(G.nodes(data=True)),
        "rows": [(u, [(v, list(kd)) for v, kd in G[u].items()]) for u in G],
        "edges": [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)],
    }
    if G.is_directed():
        out["pred"] = [(v, [(u, list(kd)) for u, kd in G.pred[v].items()]) for v in G]
    return out


def _records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


# ---- copies: predecessor rows in the successor walk's order ----


def _walk_pred_rows(G):
    """Each node's predecessors in the order the successor walk meets them (sources in node order),
    each with the key order of the source's own predecessor row."""
    rows = {v: [] for v in G}
    for u in G:
        for v in G.succ[u]:
            rows[v].append((u, list(G.pred[v][u])))
    return [(v, rows[v]) for v in G]


@pytest.mark.parametrize("copy", ["copy", "deepcopy"])
@pytest.mark.parametrize("cls,name", _cases([_qvx.MultiDiGraph]))
def test_copy_puts_predecessor_rows_in_walk_order(cls, name, copy):
    import copy as copymod

    G = _shapes(cls)[name]
    want = _walk_pred_rows(G)
    if name == "long rows":  # the source's rows are out of that order: the copy has work to do
        assert [(v, list(G.pred[v])) for v in G] != [(v, [u for u, _ in r]) for v, r in want]
    H = G.copy() if copy == "copy" else copymod.deepcopy(G)
    assert [(v, [(u, list(kd)) for u, kd in H.pred[v].items()]) for v in H] == want
    picture, source = _picture(H), _picture(G)
    picture.pop("pred"), source.pop("pred")
    assert picture == source
    # The rows keep working: removals and additions through the copy touch the right entries.
    u, v, k = next(iter(H.edges(keys=True)))
    H.remove_edge(u, v, k)
    H.add_edge(v, u, key="late")
    assert "late" in H.pred[u][v] and list(H.succ[v][u]) == list(H.pred[u][v])
    assert list(H.pred[v].get(u, {})) == list(H.succ[u].get(v, {}))


# ---- the sync that leaves out dicts matching their stored maps ----

EDITS = {
    "none": lambda ds: None,
    "a value changed": lambda ds: ds[0].update(w=99),
    "int to bool, equal values": lambda ds: ds[0].update(w=True) if ds[0] else ds[0].update(z=1),
    "a dict cleared": lambda ds: next((d.clear() for d in ds if d), None),
    "a key added, another removed": lambda ds: (ds[-1].update(late="l"), next((d.popitem() for d in ds[1:] if d), None)),
    "every dict written": lambda ds: [d.update(i=i) for i, d in enumerate(ds)],
}


@pytest.mark.parametrize("edit", list(EDITS.values()), ids=list(EDITS))
@pytest.mark.parametrize("cls,name", _cases(KEYED))
def test_copy_after_data_pass_writes_exactly_the_changed_dicts(cls, name, edit, hooks):
    G = _shapes(cls)[name]
    G._qvx_sync_attrs_to_inner()
    handed = [d for *_, d in G.edges(keys=True, data=True)]  # plain dicts: the whole mirror counts as written
    assert G._qvx_edge_dirty_state() == "whole"
    before = [(d, dict(d)) for d in handed]
    edit(handed)
    changed = sum(1 for d, old in before if d != old or [type(x) for x in d.values()] != [type(x) for x in old.values()])
    want = [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    revision = G._qvx_revision()
    H = G.copy()
    state = hooks.multidigraph_state(G) if G.is_directed() else hooks.multigraph_state(G)
    stored = [m for *_, m in state["stored"]]
    assert sorted(map(repr, stored)) == sorted(repr(m) for *_, m in want)
    # Values kept bit for bit: True stays a bool, 1 an int, in the store and in the copy.
    typed = lambda rows: sorted(repr([(key, type(x).__name__, x) for key, x in m.items()]) for m in rows)  # noqa: E731
    assert typed(stored) == typed(m for *_, m in want)
    assert G._qvx_revision() == revision + changed
    got = [(u, v, k, dict(d)) for u, v, k, d in H.edges(keys=True, data=True)]
    assert got == want and typed(m for *_, m in got) == typed(m for *_, m in want)
    # The source's dicts keep their identity, the copy's are new.
    assert [d for *_, d in G.edges(keys=True, data=True)] == handed
    assert all(a is b for a, b in zip((d for *_, d in G.edges(keys=True, data=True)), handed))
    assert not any(a is b for a, b in zip((d for *_, d in H.edges(keys=True, data=True)), handed))
    # Still written as a whole: a later edit reaches the next copy.
    if handed:
        handed[0]["after"] = 1
        assert [dict(d) for *_, d in G.copy().edges(keys=True, data=True)][0]["after"] == 1


# ---- induced subgraphs: only the kept nodes' rows walked ----


def _replayed(G, keep):
    """The general path: the kept nodes added one by one in node order, then every keyed edge among
    them in the edge walk's order under its key."""
    H = G.__class__()
    for n, d in G.nodes(data=True):
        if n in keep:
            H.add_node(n, **d)
    for u, v, k, d in G.edges(keys=True, data=True):
        if u in keep and v in keep:
            H.add_edge(u, v, key=k, **d)
    return H


def _keeps(G):
    nodes = list(G)
    return {
        "every other node": nodes[::2],
        "all but the first": nodes[1:] + ["absent"],
        "one node": nodes[:1],
        "reversed half": nodes[len(nodes) // 2 :][::-1],
    }


@pytest.mark.parametrize("pending", [False, True], ids=["stored", "pending edits"])
@pytest.mark.parametrize("cls,name", _cases(KEYED))
def test_subgraph_matches_the_replay(cls, name, pending):
    G = _shapes(cls)[name]
    if pending:
        for i, (*_, d) in enumerate(G.edges(keys=True, data=True)):
            if i % 3 == 0:
                d["p"] = i
    for label, keep in _keeps(G).items():
        sub, want = G.subgraph(keep), _replayed(G, set(keep))
        assert _picture(sub) == _picture(want), label
        assert (sub.number_of_nodes(), sub.number_of_edges()) == (want.number_of_nodes(), want.number_of_edges())
        assert sub._qvx_revision() == want._qvx_revision(), label
        # The source's records, then one per node added and one per edge added, as the replay
        # through the store's single adds writes them.
        mine = _records(sub)
        assert mine[: len(_records(G))] == _records(G)
        mine = mine[len(_records(G)) :]
        kept = [n for n in G if n in set(keep)]
        assert [r["operation"] for r in mine] == ["add_node"] * len(kept) + ["add_edge"] * sub.number_of_edges()
        assert [r["evidence"][1]["observed_value"] for r in mine[: len(kept)]] == [str(len(G.nodes[n])) for n in kept]
        if name != "named nodes and keys":  # the internal keys are the keys shown
            seen, evidence = {}, []
            for u, v, k in sub.edges(keys=True):
                pair = (u, v) if sub.is_directed() else frozenset((u, v))
                seen[pair] = seen.get(pair, 0) + 1
                evidence.append([str(k), str(seen[pair]), "false", "false"])
            assert [[t["observed_value"] for t in r["evidence"]] for r in mine[len(kept) :]] == evidence, label
        # New dicts, the source's left alone; edits to the subgraph stay in it.
        for u, v, k, d in sub.edges(keys=True, data=True):
            assert d is not G[u][v][k]
            d["sub"] = 1
        assert not any("sub" in d for *_, d in G.edges(keys=True, data=True))
        assert all(d["sub"] == 1 for *_, d in sub.copy().edges(keys=True, data=True))


# ---- induced subgraphs: the store's replay by index against the adds by name ----


def _replay_shapes(cls):
    out = dict(_shapes(cls))
    G = cls()
    G.add_nodes_from(range(12))
    for i in range(40):  # keys and key counts past the labels kept as static texts
        G.add_edge(0, 1, key=i * 5)
    G.add_edges_from([(i, (i * 5) % 12) for i in range(12)] + [(2, 2), (2, 2), (3, 4, 100)])
    out["many parallel edges, large keys"] = G
    G = cls()
    G.add_nodes_from([("n%d" % i, {"x": i}) for i in range(20)])
    G.add_edges_from([("n%d" % i, "n%d" % ((i * 3) % 20), "k%d" % (i % 3), {"w": i}) for i in range(20)])
    G.add_edges_from([("n%d" % i, "n%d" % ((i * 7) % 20)) for i in range(20)])
    G.remove_nodes_from(["n4", "n9"])
    G.add_node("n4", late=True)  # a slot freed, then taken again
    G.add_edge("n4", "n0", key=-3)
    G.nodes["n1"]["live"] = [1, 2]  # a live node dict the store lags behind
    for i, (*_, d) in enumerate(G.edges(keys=True, data=True)):
        if i % 4 == 1:
            d["edited"] = i  # live edge dicts the store lags behind
    out["str nodes and keys, removals, live dicts"] = G
    return out


def _replay_keeps(G):
    nodes = list(G)
    return {
        "none": [],
        "every node": nodes,
        "every node, unknown ones, repeats": nodes[::-1] + ["absent", (9, 9)] + nodes[:3],
        "every third node": nodes[::3],
        "one node": nodes[-1:],
    }


def _everything(G, hooks):
    state = hooks.multidigraph_state(G) if G.is_directed() else hooks.multigraph_state(G)
    return {
        "picture": _picture(G),
        "records": _records(G),
        "revision": G._qvx_revision(),
        "sizes": (G.number_of_nodes(), G.number_of_edges(), G.number_of_selfloops() if hasattr(G, "number_of_selfloops") else None),
        "state": {k: v for k, v in state.items()},
        "graph attrs": dict(G.graph),
    }


def _after_use(G):
    """What later adds and removals make of the graph: keys chosen, rows, revisions."""
    nodes = list(G)
    steps = []
    if nodes:
        u, v = nodes[0], nodes[-1]
        steps.append(G.add_edge(u, v))
        steps.append(G.add_edge(v, u, w=2))
        steps.append(G.add_edge(u, u))
        G.remove_edge(u, v)
        steps.append(G.add_edge(u, v))
    G.add_node("late")
    steps.append(G._qvx_revision())
    return steps, _picture(G), _records(G)[-6:]


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_subgraph_replay_matches_the_adds_by_name(cls, hooks):
    for name, G in _replay_shapes(cls).items():
        G.graph["title"] = name
        _picture(G)  # reading the data makes the source's live dicts: made before it is watched
        for label, keep in _replay_keeps(G).items():
            source = _everything(G, hooks)
            sub, ref = G.subgraph(keep), hooks.keyed_subgraph_by_name(G, keep)
            assert _everything(G, hooks) == source, (name, label)  # the source is left as it was
            assert type(sub) is type(ref) is cls
            got, want = _everything(sub, hooks), _everything(ref, hooks)
            for part in want:
                assert got[part] == want[part], (name, label, part)
            # The node objects are the source's where it keeps them, the dicts new.
            assert [type(n) for n in sub] == [type(n) for n in ref]
            kept = set(keep) & set(G)
            assert all(a is b for a, b in zip(sub, (n for n in G if n in kept)) if not isinstance(a, int))
            for n, d in sub.nodes(data=True):
                assert d is not G.nodes[n] and d == ref.nodes[n]
            for u, v, k, d in sub.edges(keys=True, data=True):
                assert d is not G[u][v][k] and d is not ref[u][v][k]
            assert _after_use(sub) == _after_use(ref), (name, label)


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_subgraph_replay_fails_where_the_adds_fail(cls, hooks):
    def graph():
        G = cls()
        G.add_edges_from([(0, 1), (1, 2), (2, 3), (3, 4)])
        return G

    def refused(G, u, v):
        next(iter(G[u][v].values()))["__qvx_incompatible_x"] = 1

    def self_holding(G, u, v):
        d = next(iter(G[u][v].values()))
        d["me"] = d

    cases = {
        "refused edge": [(refused, 2, 3)],
        "refused edge, then an unconvertible one": [(refused, 1, 2), (self_holding, 3, 4)],
        "unconvertible edge, then a refused one": [(self_holding, 1, 2), (refused, 3, 4)],
        "two refused edges": [(refused, 0, 1), (refused, 3, 4)],
    }
    for label, edits in cases.items():
        G = graph()
        for edit, u, v in edits:
            edit(G, u, v)
        before = (_picture_safe(G), _records(G), G._qvx_revision())
        errors = []
        for build in (G.subgraph, lambda keep: hooks.keyed_subgraph_by_name(G, keep)):
            with pytest.raises(Exception) as info:
                build(list(G))
            errors.append((type(info.value), str(info.value)))
        assert errors[0] == errors[1], label
        assert (_picture_safe(G), _records(G), G._qvx_revision()) == before, label
        # Without the offending edges' ends the rest is built alike.
        keep = [0, 1] if label != "two refused edges" else [1, 2, 3]
        if label == "refused edge":
            keep = [0, 1, 2]
        got, want = G.subgraph(keep), hooks.keyed_subgraph_by_name(G, keep)
        assert _everything(got, hooks) == _everything(want, hooks), label


def test_subgraph_replay_meets_the_policy_gate_where_the_adds_do(hooks):
    """A policy whose losses refuse self-loops (and admit other edges): a MultiGraph state holding a
    self-loop is refused by the restore as add_edge refuses it, leaving the graph as it was, so no
    graph under that policy can bring a self-loop to the subgraph's gate. Restored without it, an
    unconvertible edge fails the subgraph as it fails the adds by name, an edge before it converted
    first; without it the rest is built alike."""
    cls = _qvx.MultiGraph
    G = cls()
    G.add_edges_from([(0, 1), (1, 2), (2, 2), (2, 3), (0, 1)])
    state = dict(G.__reduce_ex__(4)[2])
    assert '"validate_cost":25.0' in state["runtime_policy"]
    state["runtime_policy"] = state["runtime_policy"].replace('"validate_cost":25.0', '"validate_cost":20.0')
    H, probe = cls.__new__(cls), cls.__new__(cls)
    probe.__setstate__(dict(state, edges=[]))
    with pytest.raises(Exception) as direct:
        probe.add_edge(4, 4)
    with pytest.raises(Exception) as restored:
        H.__setstate__(state)
    assert (type(restored.value), str(restored.value)) == (type(direct.value), str(direct.value))
    assert len(H) == 0 and H.number_of_edges() == 0
    H.__setstate__(dict(state, edges=[e for e in state["edges"] if e[0] != e[1]]))
    d = H[1][2][0]
    d["me"] = d
    cases = {"an unconvertible edge": ([1, 2, 3], ValueError, "attribute value contains itself")}
    for label, (keep, kind, text) in cases.items():
        before = (_picture_safe(H), _records(H), H._qvx_revision())
        errors = []
        for build in (H.subgraph, lambda keep: hooks.keyed_subgraph_by_name(H, keep)):
            with pytest.raises(Exception) as info:
                build(keep)
            errors.append((type(info.value), str(info.value)))
        assert errors == [(kind, text)] * 2, label
        assert (_picture_safe(H), _records(H), H._qvx_revision()) == before, label
    for keep in ([0, 1], [0, 1, 3], [3]):
        got, want = H.subgraph(keep), hooks.keyed_subgraph_by_name(H, keep)
        assert _everything(got, hooks) == _everything(want, hooks), keep


def _picture_safe(G):
    """The picture with self-holding dicts shown by their keys."""
    return [(u, v, k, sorted(d)) for u, v, k, d in G.edges(keys=True, data=True)]


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_subgraph_replay_records_past_the_ledgers_retention(cls, hooks):
    """More records than the ledger keeps before its first retention: the runs drop what the single
    records would drop. Self-loops and large keys break the runs now and then."""
    G = cls()
    G.add_nodes_from(range(2500))
    G.add_edges_from([(i % 2500, (i * 37 + 11) % 2500) for i in range(9000)] + [(i, i) for i in range(0, 2500, 7)])
    G.add_edges_from([(5, 6, 40 + i) for i in range(30)])

    def light(H):
        state = hooks.multidigraph_state(H) if H.is_directed() else hooks.multigraph_state(H)
        return {
            "nodes": list(H.nodes(data=True)),
            "succ rows": [(u, [(v, list(kd)) for v, kd in H[u].items()]) for u in H],
            "edges": list(H.edges(keys=True, data=True)),
            "records": _records(H),
            "revision": H._qvx_revision(),
            "stored": state["stored"],
        }

    for keep in (list(G), list(G)[::2]):
        sub, ref = G.subgraph(keep), hooks.keyed_subgraph_by_name(G, keep)
        got, want = light(sub), light(ref)
        if keep == list(G):  # more records made than kept: the ledger has dropped some
            assert len(want["records"]) < sub.number_of_nodes() + sub.number_of_edges()
        for part in want:
            assert got[part] == want[part], part


def _ledger_counts(G):
    log = json.loads(G.__getstate__()["runtime_policy"])["decision_log"]
    return log["retired_records"], log["retained_capacity"]


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_subgraph_of_a_full_ledger_with_kept_records_follows_the_adds(cls, hooks):
    """Sources whose ledgers are near or past a retention and hold refused edges' records (which
    retention keeps) among their `allow` ones: the subgraph's ledger (records, retired count,
    capacity) is the one adding the kept items one by one to a copy of the source's ledger gives,
    whether the new records drop all, some or none of the source's."""
    for seed in range(12):
        rnd = random.Random(seed)
        n = rnd.choice([300, 2000, 4000])
        G = cls()
        G.add_nodes_from(range(n))
        for _ in range(rnd.choice([2, 40, 400])):
            for _ in range(rnd.randrange(1, 60)):
                G.add_edge(rnd.randrange(n), rnd.randrange(n), weight=rnd.choice([1.0, 2.5]))
            try:
                G.add_edge(rnd.randrange(n), rnd.randrange(n), __qvx_incompatible_x=1)
            except Exception:
                pass
        for _ in range(rnd.randrange(0, 3)):
            u = rnd.randrange(n)
            G.add_edge(u, u, key=rnd.randrange(3))
        keep = rnd.sample(range(n), rnd.choice([3, n // 10, n // 2, n]))
        got, want = G.subgraph(keep), hooks.keyed_subgraph_by_name(G, keep)
        label = (seed, n, len(keep))
        assert _records(got) == _records(want), label
        assert _ledger_counts(got) == _ledger_counts(want), label
        assert got._qvx_revision() == want._qvx_revision(), label
        assert list(got.edges(keys=True, data=True)) == list(want.edges(keys=True, data=True)), label
