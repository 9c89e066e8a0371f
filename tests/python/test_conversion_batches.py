"""Class conversions built in one batch must give what the item-by-item build gives (the `per_item_conversion`
hook): nodes in order with their data and their display objects, edges in order with their data, every
row's order, the structural revision, the decision log (records apart from their clock) with the
posterior, the graph dict, the edge mirror's state, and which values are shared with the source's dicts.
The graphs: int, str and tuple nodes, holes, self-loops, reciprocal arcs with different attributes,
node and edge dicts handed out and edited after the data pass."""
import json
import os
import random
import subprocess
import sys

import pytest

import quorvex._qvx as q


def picture(G, hooks):
    state = G.__getstate__()
    policy = json.loads(state["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return {
        "nodes": [(n, type(n), dict(d)) for n, d in G.nodes(data=True)],
        "edges": [(*e[:-1], dict(e[-1])) for e in G.edges(data=True)],
        "rows": [(n, list(G[n])) for n in G],
        "revision": hooks.store_revision(G),
        "policy": policy,
        "graph": dict(G.graph),
        "dirty": G._qvx_edge_dirty_state(),
    }


def shared_values(src, out):
    """For every edge of `out` and every key, whether its value is the very object of the source's
    dict of the arc (u, v) (or (v, u)): the per-item build shares the values of live dicts."""
    seen = []
    for u, v, d in out.edges(data=True):
        for k, x in d.items():
            hits = []
            for a, b in ((u, v), (v, u)):
                if src.has_edge(a, b) and k in src[a][b]:
                    hits.append(src[a][b][k] is x)
            seen.append((u, v, k, tuple(hits)))
    return seen


def random_digraph(rng):
    D = q.DiGraph()
    kind = rng.choice(["int", "str", "tuple"])
    n = rng.choice([1, 3, 8, 20])

    def name(i):
        return {"int": i, "str": f"n{i}", "tuple": (i % 3, f"t{i}")}[kind]

    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        if rng.random() < 0.3:
            D.add_node(name(i), color=rng.choice(["red", "blue"]), size=rng.randrange(5))
        else:
            D.add_node(name(i))
    for _ in range(rng.randrange(3 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        attrs = {}
        r = rng.random()
        if r < 0.4:
            attrs["weight"] = rng.choice([rng.random(), rng.randrange(-5, 5)])
        if r < 0.2:
            attrs["label"] = rng.choice(["a", "b"])
        D.add_edge(name(u), name(v), **attrs)
        if rng.random() < 0.3:
            D.add_edge(name(v), name(u), weight=rng.random(), other=rng.randrange(9))
    if n > 2 and rng.random() < 0.3:
        D.remove_node(name(rng.randrange(n)))
    if rng.random() < 0.5:
        # A data pass hands out every edge dict; then some are edited, some emptied.
        for u, v, d in D.edges(data=True):
            r = rng.random()
            if r < 0.2:
                d["weight"] = [1, 2]
            elif r < 0.3:
                d.clear()
            elif r < 0.4:
                d["extra"] = "x"
    if rng.random() < 0.4:
        for nd, d in D.nodes(data=True):
            if rng.random() < 0.3:
                d["mark"] = rng.randrange(3)
    if rng.random() < 0.3:
        D.graph["name"] = "g"
    return D


@pytest.mark.parametrize("seed", range(300))
def test_digraph_to_undirected_matches_per_item(seed, hooks):
    rng = random.Random(seed)
    D = random_digraph(rng)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert picture(batch, hooks) == picture(item, hooks)
    assert shared_values(D, batch) == shared_values(D, item)
    # The copy is independent: writes to it do not reach the source, and the other way round.
    for u, v, d in batch.edges(data=True):
        d["fresh"] = 1
        assert "fresh" not in D[u][v] if D.has_edge(u, v) else "fresh" not in D[v][u]
        break


@pytest.mark.parametrize("seed", range(150))
def test_digraph_to_undirected_mirror_state_and_later_writes_match_per_item(seed, hooks):
    """Pairs without live dicts keep their maps in the store and make their dicts on first use: the
    mirror state right after the conversion, a write through a dict made later, and the native
    weighted read that follows are those of the per-item build."""
    rng = random.Random(seed)
    D = random_digraph(rng)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert batch._qvx_edge_dirty_state() == item._qvx_edge_dirty_state()
    edges = list(item.edges())
    if edges:
        u, v = edges[rng.randrange(len(edges))]
        for G in (batch, item):
            G[u][v]["span"] = 2.5
    assert batch.size(weight="span") == item.size(weight="span")
    assert picture(batch, hooks) == picture(item, hooks)


def _stored_incompatible(where):
    """A DiGraph whose stored maps hold the incompatible prefix with no live dict (the reverse of the
    reverse of a graph whose dict was written): on the first arc of a reciprocal pair, on its second
    arc, or on a lone arc."""
    D = q.DiGraph()
    D.add_edge(1, 2, w=3)
    D.add_edge(2, 1, w=5)
    D.add_edge(2, 3, w=1)
    D.add_edge(4, 3, w=2)
    u, v = {"first": (1, 2), "second": (2, 1), "lone": (2, 3)}[where]
    D[u][v]["__qvx_incompatible"] = 1
    D._qvx_sync_edge_attrs_to_inner()
    return D.reverse().reverse()


@pytest.mark.parametrize("where", ["first", "second", "lone"])
def test_digraph_to_undirected_of_stored_incompatible_maps_matches_per_item(where, hooks):
    D = _stored_incompatible(where)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert batch._qvx_edge_dirty_state() == item._qvx_edge_dirty_state()
    assert picture(batch, hooks) == picture(item, hooks)
    assert any("__qvx_incompatible" in d for *_, d in batch.edges(data=True))


# A registered dict class whose update runs Python code: the merge of a reciprocal arc calls it as the
# per-item build does, once per repeat arc, and the results agree.
COUNTED_UPDATES = """
import json
import quorvex._qvx as q
from hooks import load_hooks

class CountingDict(dict):
    calls = 0
    def update(self, *a, **k):
        CountingDict.calls += 1
        super().update(*a, **k)
        self._qvx_watch.note(self)

q._set_edge_attr_dict_class(CountingDict)
hooks = load_hooks()
D = q.DiGraph()
D.add_edge(1, 2, w=1)
D.add_edge(2, 1, v=2)
D.add_edge(3, 2)
D.add_edge(2, 3)
D.add_edge(4, 4, w=4)
seen = []
for make in (lambda: D.to_undirected(), lambda: hooks["per_item_conversion"](D, "DiGraph.to_undirected")):
    CountingDict.calls = 0
    G = make()
    calls = CountingDict.calls
    seen.append([calls, G._qvx_edge_dirty_state(), [(u, v, dict(d)) for u, v, d in G.edges(data=True)]])
print(json.dumps(seen[0]))
print(json.dumps(seen[1]))
"""


def test_digraph_to_undirected_runs_a_registered_update_as_per_item():
    # The dict class is registered once per process: a fresh interpreter of its own.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", COUNTED_UPDATES], env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    batch, item = r.stdout.splitlines()
    assert batch == item
    assert json.loads(batch)[0] == 2


# Reciprocal arcs whose maps merge in every way: (first arc's data, second arc's data).
MERGE_SHAPES = [
    ("same_keys", {"w": 1.0, "c": "x"}, {"w": 2.0, "c": "y"}),
    ("same_keys_equal_values", {"w": 1.0}, {"w": 1.0}),
    ("same_keys_other_order", {"w": 1.0, "c": 2}, {"c": 3, "w": 4.0}),
    ("other_keys_same_count", {"w": 1.0}, {"c": 2.0}),
    ("second_adds_a_key", {"w": 1.0}, {"w": 2.0, "c": 3}),
    ("first_has_more", {"w": 1.0, "c": 2}, {"w": 3.0}),
    ("first_empty", {}, {"w": 5.0}),
    ("second_empty", {"w": 5.0}, {}),
    ("indexed_maps", {f"k{i}": i for i in range(18)}, {f"k{i}": -i for i in range(18)}),
    ("nan_values", {"w": float("nan")}, {"w": float("nan")}),
]


def _merge_shape_digraph(first, second):
    """Pairs (i, i + 1) whose arc i -> i + 1 holds `first` and whose later reverse arc holds `second`,
    with lone arcs between them; no dict handed out."""
    D = q.DiGraph()
    D.add_nodes_from(range(8))
    for i in range(0, 6, 2):
        D.add_edge(i, i + 1, **first)
        D.add_edge(i + 1, i + 2, lone=i)
    for i in range(0, 6, 2):
        D.add_edge(i + 1, i, **second)
    return D


UNDIRECTED_COPIES = [
    ("to_undirected", lambda D: D.to_undirected(), "DiGraph.to_undirected"),
    ("absorb", lambda D: _absorbed(D), "graph_absorb_digraph former"),
]


@pytest.mark.parametrize("convert,former", [c[1:] for c in UNDIRECTED_COPIES], ids=[c[0] for c in UNDIRECTED_COPIES])
@pytest.mark.parametrize("first,second", [s[1:] for s in MERGE_SHAPES], ids=[s[0] for s in MERGE_SHAPES])
def test_undirected_copies_merge_reciprocal_maps_as_per_item(first, second, convert, former, hooks):
    """Whatever the keys of the two arcs, the merged pair is the per-item build's (data, key order,
    revision, records, mirror state; NaN values compared by their text); a merged map shared with the
    source's arc stays apart from it: writes on either side after the copy show on that side only."""
    D = _merge_shape_digraph(first, second)
    G = convert(D)
    item = hooks.per_item_conversion(D, former)
    assert repr(picture(G, hooks)) == repr(picture(item, hooks))
    merged = {**first, **second}
    assert repr(dict(G[0][1])) == repr(merged)
    # A write to the copy, pushed to its store, leaves the source's arcs as they were.
    D, twin = _merge_shape_digraph(first, second), _merge_shape_digraph(first, second)
    G = convert(D)
    G[2][3]["w"] = 99
    G._qvx_sync_edge_attrs_to_inner()
    assert repr(list(D.edges(data=True))) == repr(list(twin.edges(data=True)))
    # A write to the source's second arc, pushed to its store, leaves the copy's merged map alone.
    D = _merge_shape_digraph(first, second)
    G = convert(D)
    D[3][2]["w"] = 77
    D._qvx_sync_edge_attrs_to_inner()
    assert repr(dict(G[2][3])) == repr(merged)
    item = hooks.per_item_conversion(_merge_shape_digraph(first, second), former)
    assert repr(G.size(weight="w")) == repr(item.size(weight="w"))


def test_digraph_to_undirected_large_reciprocal_batch(hooks):
    rng = random.Random(7)
    D = q.DiGraph()
    D.add_nodes_from(range(3000))
    for _ in range(20000):
        u, v = rng.randrange(3000), rng.randrange(3000)
        D.add_edge(u, v, weight=rng.random())
    for u, v in list(D.edges())[:5000]:
        D.add_edge(v, u, back=1)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert picture(batch, hooks) == picture(item, hooks)


def _ints_in_order(D, n, rng):
    D.add_nodes_from(range(n))


def _ints_then_strings(D, n, rng):
    D.add_nodes_from(range(n // 2))
    D.add_nodes_from(f"s{i}" for i in range(n // 2, n))


def _ints_with_a_hole(D, n, rng):
    D.add_nodes_from(range(n))
    D.remove_node(rng.randrange(n))
    D.add_node(n + 7)


@pytest.mark.parametrize("layout", [_ints_in_order, _ints_then_strings, _ints_with_a_hole],
                         ids=["ints_in_order", "ints_then_strings", "ints_with_a_hole"])
@pytest.mark.parametrize("seed", range(40))
def test_digraph_to_undirected_orients_edges_by_name_as_per_item(layout, seed, hooks):
    """Each edge keeps the orientation adding it gives (its ends in name order: "10" before "9"),
    which the store-order edge list (and so a GML file) shows, also for integer names in their own
    slots next to other names."""
    rng = random.Random(seed)
    D = q.DiGraph()
    layout(D, rng.choice([12, 25, 130]), rng)
    nodes = list(D)
    for _ in range(3 * len(nodes)):
        u, v = rng.choice(nodes), rng.choice(nodes)
        D.add_edge(u, v, w=rng.random())
        if rng.random() < 0.2:
            D.add_edge(v, u)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    # The store as it stands (the per-item build's maps may still sit in its dicts): the ends only.
    def store_order(G):
        how, (names, edges) = hooks.graph_ref_projection(G, "undirected")
        return how, names, [(u, v) for u, v, _ in edges]

    assert store_order(batch) == store_order(item)
    assert picture(batch, hooks) == picture(item, hooks)


def _loops_then_repeats(D, n, rng):
    """Reciprocal pairs among the first nodes, self-loops on the last ones (walked after the repeats)."""
    for u in range(0, n // 2, 2):
        D.add_edge(u, u + 1, weight=rng.random())
        D.add_edge(u + 1, u, back=1)
    for u in range(n // 2, n):
        D.add_edge(u, u, loop=u)


def _loops_among_repeats(D, n, rng):
    """Every node with a self-loop and a reciprocal pair to a random node: the loop flags alternate."""
    for u in range(n):
        D.add_edge(u, u)
        v = rng.randrange(n)
        D.add_edge(u, v, weight=rng.random())
        D.add_edge(v, u)


def _loops_before_repeats(D, n, rng):
    """Self-loops only on the first nodes, reciprocal pairs after them."""
    for u in range(n // 4):
        D.add_edge(u, u, w=1)
    for u in range(n // 4, n - 1):
        D.add_edge(u + 1, u, weight=rng.random())
        D.add_edge(u, u + 1)


@pytest.mark.parametrize("layout", [_loops_then_repeats, _loops_among_repeats, _loops_before_repeats])
@pytest.mark.parametrize("data_pass", [False, True])
def test_digraph_to_undirected_self_loops_around_reciprocal_arcs(layout, data_pass, hooks):
    # Each arc's add_edge record lies where the walk meets the arc: a self-loop's (weighing more)
    # between the repeats' decides the records' order and the posterior's bits.
    rng = random.Random(11)
    n = 2000
    D = q.DiGraph()
    D.add_nodes_from(range(n))
    layout(D, n, rng)
    if data_pass:
        for _, _, d in D.edges(data=True):
            d.setdefault("seen", 1)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert picture(batch, hooks) == picture(item, hooks)
    assert shared_values(D, batch) == shared_values(D, item)


def random_graph(rng, data_pass=True):
    G = q.Graph()
    n = rng.choice([1, 3, 8, 20])
    name = (lambda i: i) if rng.random() < 0.5 else (lambda i: f"n{i}")
    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        G.add_node(name(i), **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    for _ in range(rng.randrange(3 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        a = {}
        if rng.random() < 0.5:
            a["w"] = rng.random()
        if rng.random() < 0.1:
            a.update({f"k{j}": j for j in range(40)})  # a count past the static labels
        G.add_edge(name(u), name(v), **a)
    if n > 2 and rng.random() < 0.3:
        G.remove_node(name(rng.randrange(n)))
    if data_pass and rng.random() < 0.4:
        for u, v, d in G.edges(data=True):
            if rng.random() < 0.3:
                d["e"] = 1
    return G


def _absorbed_bidirected(G):
    D = q.DiGraph()
    assert q.digraph_absorb_graph_bidirected(D, G)
    return D


@pytest.mark.parametrize("convert", [q.Graph.to_directed, _absorbed_bidirected], ids=["to_directed", "absorb"])
def test_directed_copies_walked_from_the_rows_match_those_of_listed_arcs(convert, hooks):
    """A Graph without live edge dicts is copied from its rows; one edge dict handed out (unedited)
    makes the copy list its arcs first. Both copies agree on everything, also after the same edits."""
    for seed in range(250):
        rng = random.Random(seed)
        G = random_graph(rng, data_pass=False)
        walked = convert(G)
        if G.number_of_edges():
            u, v = rng.choice(list(G.edges()))
            G[u][v]  # the dict handed out, nothing written
        listed = convert(G)
        assert picture(walked, hooks) == picture(listed, hooks), seed
        nodes = list(G)
        if not nodes:
            continue
        a, b = nodes[seed % len(nodes)], nodes[-1]
        for D in (walked, listed):
            D.add_edge(a, b, w=-1.0)
            D.add_edge(b, a, x=2)
            D.remove_node(nodes[0])
            D.add_edge(nodes[0], a)
        assert picture(walked, hooks) == picture(listed, hooks), seed


def _directed_by_arcs(G, edge_major):
    """The directed copy built arc by arc: `to_directed` walks each edge once from its earlier end in
    node order and adds both arcs together; the bidirected absorb adds every row entry as an arc."""
    D = q.DiGraph()
    for n, d in G.nodes(data=True):
        D.add_node(n, **d)
    at = {n: i for i, n in enumerate(G)}
    for s in G:
        for t, d in G[s].items():
            if not edge_major:
                D.add_edge(s, t, **d)
            elif at[t] >= at[s]:
                D.add_edge(s, t, **d)
                if t != s:
                    D.add_edge(t, s, **d)
    return D


def _directed_rows(D):
    return {
        "nodes": [(n, dict(d)) for n, d in D.nodes(data=True)],
        "edges": [(u, v, dict(d)) for u, v, d in D.edges(data=True)],
        "succ": [(n, list(D.succ[n])) for n in D],
        "pred": [(n, list(D.pred[n])) for n in D],
    }


def _hub_graph(rng):
    """Enough long rows that their copies are carved from shared chunks (short totals take blocks of
    their own): a few hubs, many rows past the inline room, self-loops, a hole, names out of order."""
    G = q.Graph()
    n = rng.choice([300, 500])
    G.add_nodes_from(rng.sample(range(n), n))
    for _ in range(rng.choice([4000, 7000])):
        u = rng.randrange(8) if rng.random() < 0.2 else rng.randrange(n)
        v = u if rng.random() < 0.02 else rng.randrange(n)
        G.add_edge(u, v, w=rng.random())
    G.remove_node(rng.randrange(n))
    return G


@pytest.mark.parametrize("convert,edge_major", [(q.Graph.to_directed, True), (_absorbed_bidirected, False)],
                         ids=["to_directed", "absorb"])
@pytest.mark.parametrize("seed", range(4))
def test_directed_copies_of_long_rows_match_arc_by_arc_and_stay_editable(convert, edge_major, seed):
    """The copy's rows, built whole, are those adding the arcs one by one gives; then, with the
    source gone, the same edits (rows grown far past their length, shrunk, nodes removed and
    re-added) leave both alike, and a copy of the copy and its undirected form agree too."""
    rng = random.Random(seed)
    G = _hub_graph(rng)
    batch, item = convert(G), _directed_by_arcs(G, edge_major)
    assert _directed_rows(batch) == _directed_rows(item)
    nodes = list(G)
    del G
    script = []
    for u in rng.sample(nodes, 30):
        script += [("add", u, 10_000 + j) for j in range(rng.choice([3, 40]))]
        script += [("add", 10_000 + j, u) for j in range(rng.choice([1, 25]))]
    for u in rng.sample(nodes, 20):
        row = list(item.succ[u])
        if row:
            script.append(("cut", u, rng.choice(row)))
    script += [("drop", u, None) for u in rng.sample(nodes, 5)]
    script += [("add", nodes[0], nodes[1]), ("add", nodes[1], nodes[1])]
    for D in (batch, item):
        for op, u, v in script:
            if op == "add":
                D.add_edge(u, v, w=-1.0)
            elif op == "cut" and D.has_edge(u, v):
                D.remove_edge(u, v)
            elif op == "drop" and u in D:
                D.remove_node(u)
    assert _directed_rows(batch) == _directed_rows(item)
    assert _directed_rows(batch.copy()) == _directed_rows(item.copy())
    U, V = batch.to_undirected(), item.to_undirected()
    assert [(n, list(U[n])) for n in U] == [(n, list(V[n])) for n in V]


def evidence(r):
    return [(e["signal"], e["observed_value"]) for e in r["evidence"]]


@pytest.mark.parametrize("seed", range(200))
def test_to_directed_records_each_node_then_each_arc(seed, hooks):
    """The records the directed copy appends to the source's ledger: one add_node per node in node order,
    then one add_edge per arc, the two arcs of an edge next to each other in the order of G.edges(),
    each with the edge's attribute count; the arcs' maps are the edges' own."""
    G = random_graph(random.Random(seed))
    before = len(json.loads(G.__getstate__()["runtime_policy"])["decision_log"]["records"])
    D = G.to_directed()
    records = json.loads(D.__getstate__()["runtime_policy"])["decision_log"]["records"]
    made = records[before:] if before < 8192 else None
    expected = [("add_node", 0.0, [("node_preexisting", "false"), ("attrs_count", str(len(d)))])
                for _, d in G.nodes(data=True)]
    for u, v, d in G.edges(data=True):
        rec = ("add_edge", 0.22 if u == v else 0.08,
               [("self_loop", "true" if u == v else "false"), ("edge_attr_count", str(len(d))),
                ("source_autocreated", "false"), ("target_autocreated", "false")])
        expected += [rec] if u == v else [rec, rec]
    if made is not None:
        assert [(r["operation"], r["incompatibility_probability"], evidence(r)) for r in made] == expected
    assert hooks.store_revision(D) == len(G) + sum(1 if u == v else 2 for u, v in G.edges())
    assert sorted((u, v, sorted(d.items())) for u, v, d in D.edges(data=True)) == sorted(
        [(u, v, sorted(d.items())) for u, v, d in G.edges(data=True)]
        + [(v, u, sorted(d.items())) for u, v, d in G.edges(data=True) if u != v])



def _retained(records, retired, capacity, made):
    """The ledger after appending `made` to `records` one by one under the retention rule: at the
    capacity the older half's `allow` records go; none gone doubles the capacity, else it becomes twice
    what is left (at least 8192)."""
    records = list(records)
    for r in made:
        if len(records) >= capacity:
            half = len(records) // 2
            kept = [x for i, x in enumerate(records) if i >= half or x[1] != "allow"]
            removed = len(records) - len(kept)
            if removed == 0:
                capacity *= 2
            else:
                records, retired = kept, retired + removed
                capacity = max(8192, 2 * len(records))
        records.append(r)
    return records, retired, capacity


def _ledger(G):
    log = json.loads(G.__getstate__()["runtime_policy"])["decision_log"]
    rows = [(r["operation"], r["action"], r["incompatibility_probability"], tuple(evidence(r))) for r in log["records"]]
    return rows, log["retired_records"], log["retained_capacity"]


@pytest.mark.parametrize("nodes, edges, loops", [(40, 30, 3), (200, 4000, 0), (3000, 6000, 50), (5, 9, 5)])
def test_to_directed_ledger_past_its_capacity_follows_the_retention_rule(nodes, edges, loops):
    """A copy whose ledger takes more records than its capacity holds retires them as one record at a
    time would: the source's records, then one per node and one per arc, under the retention rule."""
    rng = random.Random(nodes + edges)
    G = q.Graph()
    G.add_nodes_from(range(nodes))
    for _ in range(edges):
        G.add_edge(rng.randrange(nodes), rng.randrange(nodes), w=rng.random())
    for u in range(loops):
        G.add_edge(u, u)
    before = _ledger(G)
    made = [("add_node", "allow", 0.0, (("node_preexisting", "false"), ("attrs_count", "0")))] * len(G)
    for u, v, d in G.edges(data=True):
        rec = ("add_edge", "allow", 0.22 if u == v else 0.08,
               (("self_loop", "true" if u == v else "false"), ("edge_attr_count", str(len(d))),
                ("source_autocreated", "false"), ("target_autocreated", "false")))
        made += [rec] if u == v else [rec, rec]
    assert _ledger(G.to_directed()) == _retained(*before, made)
    assert _ledger(G) == before


def multi_picture(M):
    return {
        "nodes": [(n, type(n), dict(d)) for n, d in M.nodes(data=True)],
        "edges": [(u, v, k, dict(d)) for u, v, k, d in M.edges(keys=True, data=True)],
        "succ": [(n, list(M.succ[n])) for n in M],
        "pred": [(n, list(M.pred[n])) for n in M],
        "graph": dict(M.graph),
        "ops": [r["operation"] for r in json.loads(M.__getstate__()["runtime_policy"])["decision_log"]["records"]],
    }


def expected_keyed(src, arcs):
    """What the keyed directed copy of `src` holds, by definition: every node with its data in node
    order; every arc (u, v) of `arcs` (each node's arcs in row order) as (u, v, 0) with the arc's data;
    predecessor rows in the order the arcs come."""
    pred = {n: [] for n in src}
    for u, v in arcs:
        pred[v].append(u)
    return {
        "nodes": [(n, type(n), dict(d)) for n, d in src.nodes(data=True)],
        "edges": [(u, v, 0, dict(src[u][v])) for u, v in arcs],
        "succ": [(n, [v for a, v in arcs if a == n]) for n in src],
        "pred": [(n, pred[n]) for n in src],
        "graph": dict(src.graph),
        "ops": ["extend_nodes_with_attrs_unrecorded"] * (len(src) > 0)
        + ["extend_keyed_edges_with_attrs_unrecorded"] * (len(arcs) > 0),
    }


@pytest.mark.parametrize("seed", range(150))
@pytest.mark.parametrize("source", ["Graph", "DiGraph"])
def test_keyed_directed_absorbs_match_their_definition(seed, source):
    rng = random.Random(seed)
    if source == "Graph":
        S = random_graph(rng)
        arcs = [(u, v) for u in S for v in S[u]]
        M = q.MultiDiGraph()
        assert M._qvx_absorb_graph_bidirected(S) is True
    else:
        S = random_digraph(rng)
        arcs = [(u, v) for u in S for v in S.succ[u]]
        M = q.MultiDiGraph()
        assert M._qvx_absorb_digraph_keyed(S) is True
    assert multi_picture(M) == expected_keyed(S, arcs)
    # Each arc has a dict of its own, apart from the source's.
    for u, v in arcs:
        M[u][v][0]["fresh"] = (u, v)
    for u, v in arcs:
        assert M[u][v][0]["fresh"] == (u, v)
        assert "fresh" not in S[u][v]


@pytest.mark.parametrize("seed", range(200))
def test_multigraph_absorb_graph_records_each_edge(seed):
    """MultiGraph from a Graph: the nodes as one batch, then each edge of G.edges() in turn under key 0
    with the record add_edge writes, the rows and data as adding them one by one gives."""
    G = random_graph(random.Random(seed))
    M = q.MultiGraph()
    if not q.multigraph_absorb_graph(M, G):
        pytest.skip("declined")
    edges = list(G.edges(data=True))
    records = json.loads(M.__getstate__()["runtime_policy"])["decision_log"]["records"]
    expected = ["extend_nodes_with_attrs_unrecorded"] * (len(G) > 0)
    assert [r["operation"] for r in records[: len(expected)]] == expected
    made = records[len(expected):]
    assert [(r["operation"], r["incompatibility_probability"], evidence(r)) for r in made] == [
        ("add_edge", 0.22 if u == v else 0.08,
         [("edge_key", "0"), ("edge_attr_count", "1"), ("left_autocreated", "false"), ("right_autocreated", "false")])
        for u, v, _ in edges]
    assert [(frozenset((u, v)), k, dict(d)) for u, v, k, d in M.edges(keys=True, data=True)] == [
        (frozenset((u, v)), 0, dict(d)) for u, v, d in edges]
    rows = {n: [] for n in G}
    for u, v, _ in edges:
        rows[u].append(v)
        if u != v:
            rows[v].append(u)
    assert [(n, list(M[n])) for n in M] == list(rows.items())
    assert [(n, dict(d)) for n, d in M.nodes(data=True)] == [(n, dict(d)) for n, d in G.nodes(data=True)]


def random_multigraph(rng, cls=q.MultiGraph):
    M = cls()
    n = rng.choice([1, 3, 8, 15])
    name = (lambda i: i) if rng.random() < 0.5 else (lambda i: ("t", i))
    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        M.add_node(name(i), **({"c": rng.randrange(3)} if rng.random() < 0.3 else {}))
    for _ in range(rng.randrange(3 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        key = rng.choice([None, None, "k", 7, 10**20, (1, 2), 0])
        # Parallel edges of different weights, the first one the heaviest.
        M.add_edge(name(u), name(v), key=key, weight=rng.choice([9.5, rng.random()]))
    if n > 2 and rng.random() < 0.3:
        M.remove_node(name(rng.randrange(n)))
    edges = list(M.edges(keys=True))
    if edges and rng.random() < 0.3:
        M.remove_edge(*rng.choice(edges))
    if rng.random() < 0.5:
        for *_, d in M.edges(keys=True, data=True):
            r = rng.random()
            if r < 0.2:
                d["weight"] = [1]
            elif r < 0.3:
                d.clear()
    if rng.random() < 0.3:
        M.graph["g"] = 1
    return M


def keyed_picture(M, hooks):
    state = M.__getstate__()
    policy = json.loads(state["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    # What the store and the mirrors hold beyond the views: the edge store's pair order (sums over
    # the store and later removals follow it), the stored maps and the mirrors' records.
    kept = hooks.multidigraph_state(M) if M.is_directed() else hooks.multigraph_state(M)
    # A multigraph's pred is a new snapshot of every row on each read: read it once.
    pred = M.pred if M.is_directed() else None
    return {
        "store": {k: kept[k] for k in ("store_pairs", "stored", "node_attrs", "edge_py_attrs", "edge_py_keys",
                                       "mirror_records")},
        "nodes": [(n, type(n), dict(d)) for n, d in M.nodes(data=True)],
        "edges": [(u, v, k, type(k), dict(d)) for u, v, k, d in M.edges(keys=True, data=True)],
        "succ": [(n, [(v, list(kd)) for v, kd in M[n].items()]) for n in M],
        "pred": [(n, [(v, list(kd)) for v, kd in pred[n].items()]) for n in M] if pred is not None else None,
        "policy": policy,
        "graph": dict(M.graph),
        "state": {k: repr(v) for k, v in state.items() if k != "runtime_policy"},
    }


@pytest.mark.parametrize("seed", range(250))
def test_multigraph_to_directed_matches_per_item(seed, hooks):
    M = random_multigraph(random.Random(seed))
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    # Both arcs of an edge with a live dict share it, as the per-item build makes them.
    for u, v, k in batch.edges(keys=True):
        if u != v and batch.has_edge(v, u, k):
            assert (batch[u][v][k] is batch[v][u][k]) == (item[u][v][k] is item[v][u][k])


def _reused_slots(rng):
    """Nodes removed, then new ones taking their slots: slot order is no longer node order."""
    M = q.MultiGraph()
    M.add_nodes_from(range(40))
    for _ in range(160):
        M.add_edge(rng.randrange(40), rng.randrange(40), weight=rng.random())
    for n in rng.sample(range(40), 8):
        M.remove_node(n)
    for i in range(8):
        M.add_edge(f"new{i}", rng.randrange(40) if rng.random() < 0.5 else f"new{rng.randrange(8)}", weight=rng.random())
    return M


def _names_against_node_order(rng):
    """String names added in shuffled order: for about half the edges the walked endpoint has the
    greater name, so the other arc goes in first."""
    M = q.MultiGraph()
    names = [f"n{i:03d}" for i in range(50)]
    rng.shuffle(names)
    M.add_nodes_from(names)
    for _ in range(200):
        u, v = rng.choice(names), rng.choice(names)
        for _ in range(rng.choice([1, 1, 2, 3])):  # parallel edges of different weights, the first the heaviest
            M.add_edge(u, v, weight=9.5 if not M.has_edge(u, v) else rng.random())
    return M


def _long_rows(rng):
    """Hubs whose rows pass the length where a row is indexed, with parallel self-loops."""
    M = q.MultiGraph()
    M.add_nodes_from(range(120))
    for hub in (0, 7, 119):
        for v in rng.sample(range(120), 70):
            M.add_edge(v, hub, weight=rng.random())
        M.add_edge(hub, hub, weight=1.5)
        M.add_edge(hub, hub, weight=0.5)
    return M


def _live_dicts_and_display_keys(rng):
    """Edge dicts handed out and edited, and display keys that are not the internal ones."""
    M = q.MultiGraph()
    for _ in range(120):
        u, v = rng.randrange(30), rng.randrange(30)
        M.add_edge(u, v, key=rng.choice([None, None, "k", 5, (1, 2)]), weight=rng.random())
    for u, v, k, d in M.edges(keys=True, data=True):
        if rng.random() < 0.3:
            d["c"] = [u]
    return M


TO_DIRECTED_SHAPES = [_reused_slots, _names_against_node_order, _long_rows, _live_dicts_and_display_keys]


@pytest.mark.parametrize("seed", range(12))
@pytest.mark.parametrize("make", TO_DIRECTED_SHAPES, ids=[f.__name__.strip("_") for f in TO_DIRECTED_SHAPES])
def test_multigraph_to_directed_shapes_match_per_item(make, seed, hooks):
    M = make(random.Random(seed))
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    # The weighted size sums over the store in its order: equal to the bit.
    assert repr(batch.size(weight="weight")) == repr(item.size(weight="weight"))
    # Edits land alike afterwards, rows and keys included.
    u, v = list(item)[seed % len(item)], list(item)[-1]
    for G in (batch, item):
        G.add_edge(u, v, weight=-1.0)
        G.add_edge(v, u)
        G.remove_edge(u, v)
        G.remove_node(list(G)[0])
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)


@pytest.mark.parametrize("seed", range(250))
def test_multidigraph_to_undirected_matches_the_join_by_name(seed, hooks):
    """The join by dense index (int display keys) gives what the join by names and display keys gives:
    reciprocal arcs under the same key merged (the later one's values winning), parallel arcs apart."""
    rng = random.Random(seed)
    M = random_multigraph(rng, q.MultiDiGraph) if rng.random() < 0.3 else q.MultiDiGraph()
    if len(M) == 0:
        n = rng.choice([2, 6, 12])
        M.add_nodes_from(range(n))
        for _ in range(rng.randrange(4 * n)):
            u, v = rng.randrange(n), rng.randrange(n)
            M.add_edge(u, v, weight=rng.choice([9.5, rng.random()]))
            if rng.random() < 0.4:
                M.add_edge(v, u, weight=rng.random(), back=1)
        if rng.random() < 0.5:
            for *_, d in M.edges(keys=True, data=True):
                if rng.random() < 0.3:
                    d["weight"] = [2]
        if rng.random() < 0.3:
            M.remove_node(rng.randrange(n))
    batch = M.to_undirected()
    item = hooks.per_item_conversion(M, "MultiDiGraph.to_undirected")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)


def _hostile_graph(cls, rng, moody_values):
    from fuzz_helpers import BadEq, BadHash, Moody

    G = cls()
    nodes = [Moody(i) for i in range(8)]
    for i, n in enumerate(nodes):
        G.add_node(n, tag=BadEq(i) if i % 3 == 0 else i)
    for _ in range(20):
        u, v = rng.choice(nodes), rng.choice(nodes)
        G.add_edge(u, v, w=rng.random(), odd=rng.choice([BadEq(1), BadHash(2), Moody(99) if moody_values else 4, 3]))
        if G.is_directed() and rng.random() < 0.4:
            G.add_edge(v, u, w=rng.random(), back=BadHash(5))
    for e in list(G.edges(data=True)):
        if rng.random() < 0.5:
            e[-1]["late"] = BadEq(7)
    return G, nodes


CONVERSIONS = [
    ("Graph", lambda g: g.to_directed()),
    ("Graph", lambda g: (lambda t: t if q.digraph_absorb_graph_bidirected(t, g) else None)(q.DiGraph())),
    ("Graph", lambda g: (lambda t: t if q.multigraph_absorb_graph(t, g) else None)(q.MultiGraph())),
    ("Graph", lambda g: (lambda t: t if t._qvx_absorb_graph_bidirected(g) else None)(q.MultiDiGraph())),
    ("DiGraph", lambda g: g.to_undirected()),
    ("DiGraph", lambda g: (lambda t: t if t._qvx_absorb_digraph_keyed(g) else None)(q.MultiDiGraph())),
    ("DiGraph", lambda g: (lambda t: t if q.graph_absorb_digraph(t, g) else None)(q.Graph())),
    ("MultiGraph", lambda g: g.to_directed()),
    ("MultiDiGraph", lambda g: g.to_undirected()),
]


def _data(G):
    if G.is_multigraph():
        return [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    return [(u, v, dict(d)) for u, v, d in G.edges(data=True)]


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("case", range(len(CONVERSIONS)))
def test_conversions_of_hostile_nodes_and_values(case, seed):
    """Node objects whose hash, comparison and repr raise during the conversion, attribute values that
    raise when compared or hashed: the conversion either raises that error cleanly (a value's text is
    taken where the store keeps a stand-in) or never touches them; the new graph shows the source's own
    node and value objects, and the source keeps its data with its store in step."""
    from fuzz_helpers import MOOD, Boom

    cls_name, convert = CONVERSIONS[case]
    G, nodes = _hostile_graph(getattr(q, cls_name), random.Random(seed), seed % 2 == 1)
    before = _data(G)
    MOOD["broken"] = True
    try:
        H = convert(G)
    except Boom:
        # Only a value's text can be asked for, and only of a value whose repr raises.
        assert seed % 2 == 1
        H = None
    finally:
        MOOD["broken"] = False
    assert _data(G) == before
    G._qvx_sync_edge_attrs_to_inner()
    assert _data(G) == before
    if H is None:  # raised, or declined (the caller then takes its general path)
        return
    assert all(any(n is m for m in nodes) for n in H)
    assert [id(n) for n in H] == [id(n) for n in G]
    values = {id(x) for *_, d in before for x in d.values()}
    for *_, d in _data(H):
        for k, x in d.items():
            if k in ("odd", "late", "back"):
                assert id(x) in values
    H._qvx_sync_edge_attrs_to_inner()
    assert H.size(weight="w") == pytest.approx(sum(d.get("w", 1) for *_, d in _data(H)))


@pytest.mark.parametrize("seed", range(200))
def test_graph_absorb_digraph_is_adding_each_arc(seed):
    """The undirected copy the Graph constructor takes from a DiGraph (with and without holes, reciprocal
    arcs of different weights): nodes, edges with data and rows as adding each node and then each arc of
    D.edges() in turn, the later arc's values winning."""
    D = random_digraph(random.Random(seed))
    G = q.Graph()
    if not q.graph_absorb_digraph(G, D):
        pytest.skip("declined")
    H = q.Graph()
    for n, d in D.nodes(data=True):
        H.add_node(n, **d)
    for u, v, d in D.edges(data=True):
        H.add_edge(u, v, **d)
    assert [(n, dict(d)) for n, d in G.nodes(data=True)] == [(n, dict(d)) for n, d in H.nodes(data=True)]
    assert [(u, v, dict(d)) for u, v, d in G.edges(data=True)] == [(u, v, dict(d)) for u, v, d in H.edges(data=True)]
    assert [(n, list(G[n])) for n in G] == [(n, list(H[n])) for n in H]


def _arc_shapes():
    """Directed multigraphs whose arcs the undirected join meets in every way, as (name, build(rng, M)):
    int nodes 0..n-1 already in M; weights differ between parallel and reverse arcs."""

    def parallel(rng, M, n):
        for _ in range(4 * n):
            u, v = rng.randrange(n), rng.randrange(n)
            for _ in range(rng.choice([1, 1, 2, 3])):
                M.add_edge(u, v, w=rng.random())

    def reciprocal(rng, M, n):
        # Both ways under key 0 (one edge, the later arc's values winning), and more keys one way.
        for _ in range(3 * n):
            u, v = rng.randrange(n), rng.randrange(n)
            M.add_edge(u, v, w=rng.random(), a=1)
            M.add_edge(v, u, w=rng.random(), b=2)
            if rng.random() < 0.4:
                M.add_edge(u, v, w=-1.0)

    def partial_keys(rng, M, n):
        # Given keys: the reverse arc shares some keys of the pair only.
        for _ in range(3 * n):
            u, v = rng.randrange(n), rng.randrange(n)
            for k in rng.sample(range(5), rng.randrange(1, 4)):
                M.add_edge(u, v, key=k, w=rng.random(), side="uv")
            for k in rng.sample(range(5), rng.randrange(0, 3)):
                M.add_edge(v, u, key=k, w=rng.random(), side="vu")

    def loops(rng, M, n):
        for _ in range(2 * n):
            u = rng.randrange(n)
            M.add_edge(u, u, w=rng.random())
            M.add_edge(u, rng.randrange(n), w=rng.random())

    def churned(rng, M, n):
        # Removals move pairs within the edge store (the last one into the gap) and keys out of rows;
        # arcs added again land at the ends of rows and store, so store order is not walk order.
        parallel(rng, M, n)
        reciprocal(rng, M, n)
        for u, v, k in rng.sample(list(M.edges(keys=True)), M.number_of_edges() // 3):
            M.remove_edge(u, v, k)
        for _ in range(n):
            u, v = rng.randrange(n), rng.randrange(n)
            M.add_edge(u, v, w=rng.random(), again=True)

    def holes(rng, M, n):
        reciprocal(rng, M, n)
        parallel(rng, M, n)
        for x in rng.sample(range(n), n // 4):
            M.remove_node(x)

    def heavy(rng, M, n):
        # Pairs with dozens of parallel arcs both ways, most keys shared, in shuffled key order.
        for _ in range(2):
            u = rng.randrange(n)
            v = (u + 1 + rng.randrange(n - 1)) % n
            for _ in range(40):
                M.add_edge(u, v, w=rng.random())
            for i in range(30):
                M.add_edge(v, u, w=rng.random(), back=i)
            # Keys taken out and chosen again: the cells' key order is no longer sorted.
            for k in rng.sample(range(30), 10):
                for a, b in ((u, v), (v, u)):
                    if M.has_edge(a, b, k):
                        M.remove_edge(a, b, k)
            for _ in range(12):
                M.add_edge(u, v, w=rng.random(), again=1)
                M.add_edge(v, u, w=rng.random(), again=2)
        parallel(rng, M, n)

    return [("parallel", parallel), ("reciprocal", reciprocal), ("partial keys", partial_keys),
            ("self-loops", loops), ("churned", churned), ("holes", holes), ("heavy pairs", heavy)]


ARC_SHAPES = _arc_shapes()


def _undirected_by_definition(M):
    """The join by its definition: each node with its data in node order, then each arc of
    M.edges(keys=True, data=True) added in turn under its key (an arc whose reverse arc came first
    under the same key updates that edge's data)."""
    H = q.MultiGraph()
    for x, d in M.nodes(data=True):
        H.add_node(x, **d)
    for u, v, k, d in M.edges(keys=True, data=True):
        H.add_edge(u, v, key=k, **d)
    return H


@pytest.mark.parametrize("live", [False, True], ids=["untouched", "data pass"])
@pytest.mark.parametrize("shape", range(len(ARC_SHAPES)), ids=[s[0] for s in ARC_SHAPES])
@pytest.mark.parametrize("seed", range(25))
def test_multidigraph_to_undirected_shapes_match_the_join_by_name_and_the_definition(seed, shape, live, hooks):
    def source():
        rng = random.Random(seed * 31 + shape)
        n = rng.choice([2, 5, 12, 40])
        M = q.MultiDiGraph()
        M.add_nodes_from(rng.sample(range(n), n))
        for x in rng.sample(range(n), n // 3):
            M.add_node(x, c=x)
        ARC_SHAPES[shape][1](rng, M, n)
        if live:
            for *_, d in M.edges(keys=True, data=True):
                if rng.random() < 0.3:
                    d["w"] = [rng.randrange(3)]
        return M

    # Reading a graph's data hands out its dicts: the untouched source is converted before anything
    # reads it, and its twin tells what it held.
    M, twin = source(), source()
    batch = M.to_undirected()
    item = hooks.per_item_conversion(M, "MultiDiGraph.to_undirected")
    before = [(u, v, k, dict(d)) for u, v, k, d in twin.edges(keys=True, data=True)]
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    want = _undirected_by_definition(twin)
    assert [(x, dict(d)) for x, d in batch.nodes(data=True)] == [(x, dict(d)) for x, d in want.nodes(data=True)]
    assert ([(u, v, k, dict(d)) for u, v, k, d in batch.edges(keys=True, data=True)]
            == [(u, v, k, dict(d)) for u, v, k, d in want.edges(keys=True, data=True)])
    assert ([(x, [(y, list(kd)) for y, kd in batch[x].items()]) for x in batch]
            == [(x, [(y, list(kd)) for y, kd in want[x].items()]) for x in want])
    # The edge store's pair order (internal keys are the store's own business).
    assert ([p[:2] for p in hooks.multigraph_state(batch)["store_pairs"]]
            == [p[:2] for p in hooks.multigraph_state(want)["store_pairs"]])
    if not live:
        assert batch.size(weight="w") == want.size(weight="w")
    # The source is left as it was, and the two graphs share no data from here on: edits of either
    # side, merged edges included, stay on that side (the store's maps as well as the dicts).
    assert [(u, v, k, dict(d)) for u, v, k, d in M.edges(keys=True, data=True)] == before
    for u, v, k, d in list(batch.edges(keys=True, data=True)):
        d["w"] = 100.0
    batch._qvx_sync_edge_attrs_to_inner()
    assert [(u, v, k, dict(d)) for u, v, k, d in M.edges(keys=True, data=True)] == before
    M._qvx_sync_edge_attrs_to_inner()
    if not live:
        assert M.size(weight="w") == sum(d.get("w", 1) for *_, d in before)
    for u, v, k, d in list(M.edges(keys=True, data=True)):
        d["w"] = -5.0
    M._qvx_sync_edge_attrs_to_inner()
    assert batch.size(weight="w") == 100.0 * batch.number_of_edges()


def _edit_alike(pair, rng):
    """The same edits on both graphs of `pair`: a keyless edge on a joined pair (its key chosen
    against the cell the join left), a removal, a data change, a node removal."""
    edges = list(pair[0].edges(keys=True))
    nodes = list(pair[0])
    picks = (rng.choice(edges) if edges else None, rng.random(), rng.choice(nodes) if nodes else None)
    for H in pair:
        e, r, x = picks
        if e is not None:
            H.add_edge(e[0], e[1], late=r)
            H.remove_edge(*e)
        for *_, d in H.edges(keys=True, data=True):
            d["w"] = r
            break
        if x is not None and r < 0.3:
            H.remove_node(x)


@pytest.mark.parametrize("seed", range(300))
def test_multidigraph_to_undirected_matches_the_former_batch(seed, hooks):
    """The store's join writes what the walk's items through the indexed batch wrote: the edge
    store's pairs and cells, rows, keys, revision and records; edits afterwards on either side land
    alike, and the source is left as it was."""
    def source(rng):
        if seed % 3 == 0:
            return random_multigraph(rng, q.MultiDiGraph)
        n = rng.choice([2, 5, 12, 40])
        M = q.MultiDiGraph()
        M.add_nodes_from(rng.sample(range(n), n))
        ARC_SHAPES[seed % len(ARC_SHAPES)][1](rng, M, n)
        if rng.random() < 0.3 and len(M) > 1:
            M.remove_node(rng.choice(list(M)))
        return M

    # A picture hands out the graph's dicts: the source is converted untouched, its twin pictured.
    rng = random.Random(seed)
    M, twin = source(rng), source(random.Random(seed))
    batch = M.to_undirected()
    former = hooks.per_item_conversion(M, "MultiDiGraph.to_undirected former")
    assert keyed_picture(batch, hooks) == keyed_picture(former, hooks)
    assert keyed_picture(M, hooks) == keyed_picture(twin, hooks)
    for _ in range(3):
        _edit_alike((batch, former), rng)
        assert keyed_picture(batch, hooks) == keyed_picture(former, hooks)


def _change_rows(D, rng):
    """Arcs removed, added (reciprocal ones too, parallel to none) and a node removed: the rows change
    after a conversion has walked them."""
    nodes = list(D)
    arcs = list(D.edges())
    for u, v in rng.sample(arcs, min(len(arcs), rng.randrange(3))):
        D.remove_edge(u, v)
    for _ in range(rng.randrange(4)):
        if nodes:
            u, v = rng.choice(nodes), rng.choice(nodes)
            D.add_edge(u, v, weight=rng.random())
            if u != v and rng.random() < 0.5:
                D.add_edge(v, u, weight=rng.randrange(9))
    if len(nodes) > 2 and rng.random() < 0.3:
        D.remove_node(rng.choice(nodes))


@pytest.mark.parametrize("seed", range(200))
def test_undirected_conversions_follow_rows_changed_after_an_earlier_one(seed, hooks):
    """A conversion keeps the walk's row positions on the source; after the rows change, the next
    conversions (to_undirected and the Graph constructor's absorb) see the changed rows."""
    rng = random.Random(seed)
    D = random_digraph(rng)
    for _ in range(3):
        batch = D.to_undirected()
        assert picture(batch, hooks) == picture(hooks.per_item_conversion(D, "DiGraph.to_undirected"), hooks)
        G = q.Graph()
        if q.graph_absorb_digraph(G, D):
            H = q.Graph()
            H.add_nodes_from(D.nodes(data=True))
            for u, v, d in D.edges(data=True):
                H.add_edge(u, v, **d)
            assert [(u, v, dict(d)) for u, v, d in G.edges(data=True)] == [
                (u, v, dict(d)) for u, v, d in H.edges(data=True)]
            assert [(n, list(G[n])) for n in G] == [(n, list(H[n])) for n in H]
        _change_rows(D, rng)


def _hubs_both_ways(rng):
    """Hubs with more predecessors than a short row sort takes, many of them reciprocal with other
    data, and self-loops at the hubs: every undirected row mixes earlier tails, own arcs and later tails."""
    D = q.DiGraph()
    nodes = list(range(90))
    rng.shuffle(nodes)
    D.add_nodes_from(nodes)
    for hub in (0, 44, 89):
        for v in rng.sample(range(90), 60):
            D.add_edge(v, hub, w=rng.random())
            if rng.random() < 0.4:
                D.add_edge(hub, v, w=-rng.random(), back=True)
        D.add_edge(hub, hub, w=2.5)
    return D


def _holes_and_reused_slots(rng):
    """Removed nodes, then new ones in their slots, with reciprocal arcs on both sides of the holes."""
    D = q.DiGraph()
    D.add_nodes_from(f"n{i}" for i in range(40))
    for _ in range(150):
        u, v = f"n{rng.randrange(40)}", f"n{rng.randrange(40)}"
        D.add_edge(u, v, w=rng.random())
        if rng.random() < 0.3:
            D.add_edge(v, u, w=rng.random(), other=1)
    for i in rng.sample(range(40), 7):
        D.remove_node(f"n{i}")
    for i in range(7):
        D.add_edge(f"m{i}", f"n{rng.choice([j for j in range(40) if D.has_node(f'n{j}')])}", w=float(i))
        D.add_edge(f"n{rng.choice([j for j in range(40) if D.has_node(f'n{j}')])}", f"m{i}", w=-float(i))
    return D


def _churned_arcs(rng):
    """Arcs removed and added again: store order is not walk order, and successor rows are not in
    the order their arcs were first added."""
    D = q.DiGraph()
    D.add_nodes_from(range(30))
    for _ in range(120):
        D.add_edge(rng.randrange(30), rng.randrange(30), w=rng.random())
    for u, v in rng.sample(list(D.edges()), D.number_of_edges() // 3):
        D.remove_edge(u, v)
    for _ in range(40):
        u, v = rng.randrange(30), rng.randrange(30)
        D.add_edge(u, v, w=rng.random(), again=True)
        D.add_edge(v, u)
    return D


def _handed_out_rows_and_dicts(rng):
    """Adjacency rows and edge dicts handed out and edited before the conversion."""
    D = _churned_arcs(rng)
    held = [D[n] for n in list(D)[::3]]
    for row in held:
        for v, d in row.items():
            if rng.random() < 0.4:
                d["seen"] = [v]
    for n, d in D.nodes(data=True):
        if rng.random() < 0.2:
            d["c"] = n
    return D


TO_UNDIRECTED_SHAPES = [_hubs_both_ways, _holes_and_reused_slots, _churned_arcs, _handed_out_rows_and_dicts]


@pytest.mark.parametrize("seed", range(10))
@pytest.mark.parametrize("make", TO_UNDIRECTED_SHAPES, ids=[f.__name__.strip("_") for f in TO_UNDIRECTED_SHAPES])
def test_digraph_to_undirected_shapes_match_per_item(make, seed, hooks):
    D = make(random.Random(seed))
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert picture(batch, hooks) == picture(item, hooks)
    assert shared_values(D, batch) == shared_values(D, item)
    # Edits afterwards land alike on both copies, and none reaches the source.
    before = [(u, v, dict(d)) for u, v, d in D.edges(data=True)]
    nodes = list(item)
    u, v = nodes[seed % len(nodes)], nodes[-1]
    for G in (batch, item):
        G.add_edge(u, v, w=-1.0)
        G.add_edge(v, "fresh")
        G.remove_edge(v, "fresh")
        G.remove_node(nodes[0])
        G.add_edge(nodes[0], u, w=0.25)
    assert without_attr_counts(picture(batch, hooks)) == without_attr_counts(picture(item, hooks))
    assert repr(batch.size(weight="w")) == repr(item.size(weight="w"))
    assert [(u, v, dict(d)) for u, v, d in D.edges(data=True)] == before
    # And edits of the source after the conversion do not reach the copies.
    D.add_edge(u, v, w=99.0)
    D.remove_node(nodes[-1])
    assert without_attr_counts(picture(batch, hooks)) == without_attr_counts(picture(item, hooks))


def without_attr_counts(p):
    """The picture with the attribute count of every record's evidence blanked (see the next test)."""
    for r in p["policy"]["decision_log"]["records"]:
        for e in r["evidence"]:
            if e["signal"] == "edge_attr_count":
                e["observed_value"] = "-"
    return p


def test_digraph_to_undirected_later_add_edge_counts_attributes_as_per_item(hooks):
    D = _churned_arcs(random.Random(9))
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    for G in (batch, item):
        G.add_edge(9, 29, w=-1.0)
    assert picture(batch, hooks)["policy"] == picture(item, hooks)["policy"]


def records_without_clocks(G):
    policy = json.loads(G.__getstate__()["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    return policy


def later_edits(rng, graphs, keyed):
    """The same random inserts onto both conversions (their nodes and edges agree): onto pairs they
    hold, with and without attributes, values equal to or other than the held ones, a dict edited
    between calls; through add_edge, add_edges_from (repeats, plain pairs, a common dict), update and
    add_weighted_edges_from. Yields after each call."""
    first = graphs[0]
    nodes = list(first)
    for _ in range(6):
        held = list(first.edges(keys=True)) if keyed else list(first.edges())
        if held and rng.random() < 0.85:
            u, v, *k = rng.choice(held)
        else:
            u, v, k = rng.choice(nodes), rng.choice(nodes), []
        kw = rng.choice([{}, {"w": -1.0}, {"weight": 9.5}, {"other": 3}])
        padding = [(*e[:2], rng.choice([{}, {"w": -1.0}])) for e in held[:6]] + [(u, v, {})] * 4
        if keyed:
            ke = k[0] if k else None
            kind = rng.randrange(3)
            for G in graphs:
                if kind == 0:
                    G.add_edge(u, v, key=ke, **kw)
                elif kind == 1:
                    G.add_edges_from([(u, v, ke, dict(kw)), (u, v, dict(kw)), (u, v)] + padding)
                else:
                    G.update(edges=[(u, v, ke, dict(kw))])
        else:
            kind = rng.randrange(5)
            for G in graphs:
                if kind == 0:
                    G.add_edge(u, v, **kw)
                elif kind == 1:  # eight items or more: the batch's own path
                    G.add_edges_from([(u, v, dict(kw)), (u, v), (u, v, {"late": 1}), (v, "new", {})] + padding)
                elif kind == 2:
                    G.add_edges_from([(u, v)], c=1)
                elif kind == 3:
                    G.update(edges=[(u, v, dict(kw))])
                else:
                    G.add_weighted_edges_from([(u, v, 0.5)], weight="w")
        if held and rng.random() < 0.4:
            e = rng.choice(held)
            for G in graphs:
                d = G.get_edge_data(*e)
                d["between"] = len(d)
        yield


CONVERTED_FOR_EDITS = [
    ("DiGraph.to_undirected", lambda rng: random_digraph(rng), lambda D: D.to_undirected(), False),
    ("MultiGraph.to_directed", lambda rng: random_multigraph(rng), lambda M: M.to_directed(), True),
    ("MultiDiGraph.to_undirected", lambda rng: random_multigraph(rng, q.MultiDiGraph), lambda M: M.to_undirected(),
     True),
]


@pytest.mark.parametrize("seed", range(120))
@pytest.mark.parametrize("name,make,convert,keyed", CONVERTED_FOR_EDITS, ids=[c[0] for c in CONVERTED_FOR_EDITS])
def test_inserts_after_a_conversion_record_as_after_the_per_item_one(name, make, convert, keyed, seed, hooks):
    rng = random.Random(seed)
    src = make(rng)
    batch = convert(src)
    item = hooks.per_item_conversion(src, name)
    for _ in later_edits(rng, (batch, item), keyed):
        assert records_without_clocks(batch) == records_without_clocks(item)
    if keyed:
        assert keyed_picture(batch, hooks)["edges"] == keyed_picture(item, hooks)["edges"]
    else:
        assert [(u, v, dict(d)) for u, v, d in batch.edges(data=True)] == [
            (u, v, dict(d)) for u, v, d in item.edges(data=True)]



def _not_plain_second_arcs(rng):
    """Reciprocal pairs whose second arc's live dict holds a list (its pair's dict is seeded from the
    first arc), whose first arc's does, or both; lone arcs and self-loops with lists; an emptied dict."""
    D = q.DiGraph()
    D.add_nodes_from(range(12))
    for u in range(12):
        for v in rng.sample(range(12), 4):
            D.add_edge(u, v, w=rng.random())
    for u, v, d in D.edges(data=True):
        r = rng.random()
        if r < 0.25:
            d["l"] = [u, v]
        elif r < 0.35:
            d.clear()
        elif r < 0.5:
            d["w"] = rng.randrange(3)
    return D


def _absorbed(D):
    G = q.Graph()
    return G if q.graph_absorb_digraph(G, D) else None


ABSORB_SOURCES = [
    ("random", random_digraph), ("not_plain_second_arcs", _not_plain_second_arcs),
    *((f.__name__.strip("_"), f) for f in TO_UNDIRECTED_SHAPES),
]


@pytest.mark.parametrize("seed", range(60))
@pytest.mark.parametrize("make", [m for _, m in ABSORB_SOURCES], ids=[n for n, _ in ABSORB_SOURCES])
def test_graph_absorb_digraph_matches_the_walk_staging(make, seed, hooks):
    """The Graph constructor's absorb of a DiGraph against the former staging (arcs walked by tail,
    maps in walk order): everything the picture holds, which values are the source's, declines alike,
    and later inserts and edits record and land alike."""
    rng = random.Random(seed)
    D = make(rng)
    former = hooks.per_item_conversion(D, "graph_absorb_digraph former")
    G = _absorbed(D)
    assert (G is None) == (former is None)
    if G is None:
        return
    assert picture(G, hooks) == picture(former, hooks)
    assert shared_values(D, G) == shared_values(D, former)
    for _ in later_edits(rng, (G, former), False):
        assert records_without_clocks(G) == records_without_clocks(former)
    assert picture(G, hooks) == picture(former, hooks)
    assert [(u, v, dict(d)) for u, v, d in G.edges(data=True)] == [(u, v, dict(d)) for u, v, d in former.edges(data=True)]


@pytest.mark.parametrize("where", ["first", "second", "lone"])
def test_graph_absorb_digraph_of_stored_incompatible_maps_matches_the_walk_staging(where, hooks):
    D = _stored_incompatible(where)
    former = hooks.per_item_conversion(D, "graph_absorb_digraph former")
    G = _absorbed(D)
    assert (G is None) == (former is None)
    if G is not None:
        assert picture(G, hooks) == picture(former, hooks)


def _mixed_name_kinds(rng):
    """Names of several kinds in one graph: ints in their own slots (whose decimal texts sort apart
    from their values), ints past a string, negative ints, the string "1" beside the int 1, floats
    and tuples; a removed int slot refilled; reciprocal pairs with other data and self-loops."""
    D = q.DiGraph()
    D.add_nodes_from(range(12))
    names = list(range(12)) + ["1", "10", 25, -3, 2.5, (1, "a"), ("b",), 100, "z"]
    D.add_nodes_from(names[12:])
    D.remove_node(4)
    D.add_node(4, c=1)
    for _ in range(70):
        u, v = rng.choice(names), rng.choice(names)
        if rng.random() < 0.1:
            v = u
        D.add_edge(u, v, w=rng.randrange(5))
        if rng.random() < 0.35:
            D.add_edge(v, u, w=rng.random(), l=[u] if rng.random() < 0.3 else 0)
    return D


def _wide(n, arcs, hubs):
    """`n` nodes, `arcs` random arcs (a third of them reciprocal with other data) and `hubs` nodes
    with rows far past any inline room."""
    def make(rng):
        D = q.DiGraph()
        order = list(range(n))
        rng.shuffle(order)
        D.add_nodes_from(order)
        for _ in range(arcs):
            u, v = rng.randrange(n), rng.randrange(n)
            D.add_edge(u, v, w=rng.random())
            if rng.random() < 0.3:
                D.add_edge(v, u, back=rng.randrange(3))
        for h in rng.sample(range(n), hubs):
            for v in rng.sample(range(n), 40):
                D.add_edge(v, h) if rng.random() < 0.5 else D.add_edge(h, v, hub=True)
        return D
    return make


WIDER_ABSORB_SOURCES = [
    ("mixed_name_kinds", _mixed_name_kinds),
    ("sparse", _wide(6000, 700, 2)),  # far fewer edges than a quarter of the rows
    ("dense", _wide(1500, 5000, 12)),  # more: rows grown to their lengths at once
]


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("make", [m for _, m in WIDER_ABSORB_SOURCES], ids=[n for n, _ in WIDER_ABSORB_SOURCES])
def test_graph_absorb_digraph_of_mixed_names_and_wide_stores_is_adding_each_arc(make, seed, hooks):
    """The absorb against the former staging and against adding each node, then each arc in turn, to
    a Graph: orientation and data of every edge, every row's order; later edits land alike."""
    rng = random.Random(seed)
    D = make(rng)
    former = hooks.per_item_conversion(D, "graph_absorb_digraph former")
    G = _absorbed(D)
    assert G is not None and former is not None
    H = q.Graph()
    H.add_nodes_from(D.nodes(data=True))
    for u, v, d in D.edges(data=True):
        H.add_edge(u, v, **d)
    assert picture(G, hooks) == picture(former, hooks)
    for built in (G, former):
        assert [(n, type(n)) for n in built] == [(n, type(n)) for n in H]
        assert [(u, v, dict(d)) for u, v, d in built.edges(data=True)] == [
            (u, v, dict(d)) for u, v, d in H.edges(data=True)]
        assert [(n, list(built[n])) for n in built] == [(n, list(H[n])) for n in H]
    for _ in later_edits(rng, (G, former, H), False):
        assert records_without_clocks(G) == records_without_clocks(former)
    assert [(u, v, dict(d)) for u, v, d in G.edges(data=True)] == [(u, v, dict(d)) for u, v, d in H.edges(data=True)]
    assert [(n, list(G[n])) for n in G] == [(n, list(H[n])) for n in H]


ABSORB_OUT_OF_MEMORY = r"""
import json, random, resource, sys
sys.path.insert(0, sys.argv[1])
from quorvex import _qvx as q
from hooks import load_hooks
hooks = load_hooks()
rng = random.Random(7)
n = 50000
D = q.DiGraph()
D.add_nodes_from(range(n))
D.add_edges_from((rng.randrange(n), rng.randrange(n), {"w": float(i)}) for i in range(150000))
D.add_edges_from([(v, u, {"back": [u]}) for u, v in list(D.edges())[::3]])
def rows(X):
    return [(u, list(X[u])) for u in X]
def edges(X):
    return [(u, v, dict(d)) for u, v, d in X.edges(data=True)]
d_edges, d_rows = edges(D), rows(D)
def vm():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
out = []
for extra_mib in (4, 12, 24, 48, 96):
    G = q.Graph()
    G.add_edge("a", "b", x=[1])
    G.graph["g"] = 1
    g_picture = (edges(G), rows(G), dict(G.graph), hooks["store_revision"](G))
    resource.setrlimit(resource.RLIMIT_AS, (vm() + (extra_mib << 20), hard))
    try:
        err = None if q.graph_absorb_digraph(G, D) else "declined"
    except MemoryError:
        err = "MemoryError"
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    untouched = (edges(G), rows(G), dict(G.graph), hooks["store_revision"](G)) == g_picture
    source_kept = edges(D) == d_edges and rows(D) == d_rows
    out.append([extra_mib, err, untouched, source_kept])
# Once memory is back, the absorb of the same source is the former staging's.
G = q.Graph()
assert q.graph_absorb_digraph(G, D)
former = hooks["per_item_conversion"](D, "graph_absorb_digraph former")
print(json.dumps({"runs": out, "after": edges(G) == edges(former) and rows(G) == rows(former)}))
"""


def test_graph_absorb_digraph_out_of_memory_leaves_target_and_source_as_they_were(hooks, tmp_path):
    """Memory running out while a large DiGraph is absorbed raises MemoryError with the target
    Graph still what it was (edges, rows, graph dict, revision) and the source unchanged; the
    absorb afterwards gives the former staging's graph."""
    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "absorb_oom.py"
    script.write_text(ABSORB_OUT_OF_MEMORY)
    run = run_child(script, os.path.dirname(os.path.abspath(__file__)), timeout=240)
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout)
    failed = [r for r in got["runs"] if r[1] == "MemoryError"]
    if not failed:
        pytest.skip("no address-space limit stopped the absorb here")
    assert all(untouched and kept for _, _, untouched, kept in failed), got["runs"]
    assert all(kept for *_, kept in got["runs"]), got["runs"]
    assert got["after"]


def _mixed_digraph(rng, n, arcs, back, live, incompatible):
    """A DiGraph of `arcs` random arcs over n int nodes (a tenth of them self-loops), a share `back`
    of them followed later by their reverse arc with other data; afterwards a share `live` of the
    arcs has its dict handed out and written, and a share `incompatible` holds the incompatible prefix
    in its stored map with no dict handed out (through a double reverse)."""
    D = q.DiGraph()
    D.add_nodes_from(range(n))
    for _ in range(arcs):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        D.add_edge(u, v, w=rng.random(), c=rng.choice("ab"))
    for u, v in rng.sample(list(D.edges()), int(back * D.number_of_edges())):
        D.add_edge(v, u, back=rng.randrange(5), w=-1.0)
    marked = rng.sample(list(D.edges()), int(incompatible * D.number_of_edges()))
    for u, v in marked:
        D[u][v]["__qvx_incompatible"] = 1
    if marked:
        D._qvx_sync_edge_attrs_to_inner()
        D = D.reverse().reverse()
    for u, v in rng.sample(list(D.edges()), int(live * D.number_of_edges())):
        D[u][v]["seen"] = [u, v]
    return D


# (reciprocal share, live dict share, stored incompatible share)
MIXED_SHAPES = [
    (0.0, 0.0, 0.0),
    (0.3, 0.0, 0.0),
    (0.3, 0.05, 0.0),
    (0.5, 0.0, 0.02),
    (0.3, 0.2, 0.02),
    (0.9, 0.5, 0.0),
]


@pytest.mark.parametrize("back,live,incompatible", MIXED_SHAPES)
@pytest.mark.parametrize("seed", range(3))
def test_digraph_to_undirected_mixed_pairs_past_the_cache_lines_match_per_item(back, live, incompatible, seed, hooks):
    """Graphs large enough that a pair's edge lies far from its arcs' source positions, with stored
    maps, merged reciprocal maps, pairs whose dict is made now (a live dict on either arc, a stored
    incompatible map) and self-loops mixed: everything the per-item build gives, and the values of
    live dicts shared as it shares them."""
    rng = random.Random(seed)
    D = _mixed_digraph(rng, 400, 3000, back, live, incompatible)
    batch = D.to_undirected()
    item = hooks.per_item_conversion(D, "DiGraph.to_undirected")
    assert picture(batch, hooks) == picture(item, hooks)
    assert shared_values(D, batch) == shared_values(D, item)


# A registered dict class whose update raises while the reciprocal arcs are merged: the conversion
# raises that error, leaves the source as it was and converts it afterwards as the per-item build.
RAISING_UPDATES = """
import json
import quorvex._qvx as q
from hooks import load_hooks

class RaisingDict(dict):
    armed = False
    def update(self, *a, **k):
        if RaisingDict.armed:
            raise ValueError("update refused")
        super().update(*a, **k)
        self._qvx_watch.note(self)

q._set_edge_attr_dict_class(RaisingDict)
hooks = load_hooks()
D = q.DiGraph()
for i in range(200):
    D.add_edge(i, i + 1, w=i)
for i in range(0, 200, 3):
    D.add_edge(i + 1, i, v=-i)
D.add_edge(7, 7, w=1)

def picture(G):
    return [[u, v, sorted(d.items())] for u, v, d in G.edges(data=True)], [[n, list(G[n])] for n in G], \\
        hooks["store_revision"](G), G._qvx_edge_dirty_state()

before = picture(D)
out = {}
for name, make in (("batch", lambda: D.to_undirected()),
                   ("item", lambda: hooks["per_item_conversion"](D, "DiGraph.to_undirected"))):
    RaisingDict.armed = True
    try:
        make()
        out[name] = "no error"
    except ValueError as e:
        out[name] = str(e)
    RaisingDict.armed = False
    out[name + "_source_kept"] = picture(D) == before
out["after"] = picture(D.to_undirected()) == picture(hooks["per_item_conversion"](D, "DiGraph.to_undirected"))
print(json.dumps(out))
"""


def test_digraph_to_undirected_raising_update_leaves_the_source_as_it_was():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", RAISING_UPDATES], env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    got = json.loads(r.stdout)
    assert got == {"batch": "update refused", "batch_source_kept": True, "item": "update refused",
                   "item_source_kept": True, "after": True}, got
