"""MultiGraph.to_directed makes the copy's node table from the source's names in one run and reads
each node's map by slot: held to the item-by-item build (nodes and their order, stored maps and live
dicts, edges with keys and data, rows both sides, display keys, records without clocks, revision) on
seeded multigraphs whose names mix types, with holes, reused slots, isolated nodes, node dicts
handed out and written, nodes of many attributes, and parallel edges of different weights; then
every node looked up and edited on both sides. Memory running out part-way leaves no part."""
import random

import pytest

import quorvex._qvx as q
from test_conversion_batches import keyed_picture

# Names whose texts collide across types ("1" the str beside 1 the int), ints that count up from 0
# (the table's own decimal slots), negative and big ints, tuples and floats.
NAME_KINDS = {
    "ints in order": lambda i: i,
    "strs of ints": lambda i: str(i) if i % 2 else i,
    "mixed": lambda i: [i, str(i), ("t", i), -i - 1, 10**20 + i, i + 0.5][i % 6],
}


def _node_attrs(rng):
    r = rng.random()
    if r < 0.4:
        return {}
    if r < 0.9:
        return {"c": rng.randrange(3), "w": rng.random()}
    # Past the records' static labels: those nodes' records are written one by one.
    return {f"a{j}": j for j in range(40)}


def _source(rng, name):
    M = q.MultiGraph()
    n = rng.choice([0, 1, 4, 12, 30])
    order = list(range(n))
    if rng.random() < 0.5:
        rng.shuffle(order)
    for i in order:
        M.add_node(name(i), **_node_attrs(rng))
    for _ in range(rng.randrange(3 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        key = rng.choice([None, None, None, "k", 7, (1, 2)])
        for j in range(rng.choice([1, 1, 2, 3])):  # parallel edges, the first the heaviest
            M.add_edge(name(u), name(v), key=None if j else key, weight=9.5 if j == 0 else rng.random())
    nodes = list(M)
    if len(nodes) > 3 and rng.random() < 0.5:  # holes, some slots taken again
        for x in rng.sample(nodes, 2):
            M.remove_node(x)
        M.add_node(("new", 1), z=1)
        if rng.random() < 0.5:
            M.add_edge(("new", 2), rng.choice(list(M)), weight=0.25)
    edges = list(M.edges(keys=True))
    if edges and rng.random() < 0.3:
        M.remove_edge(*rng.choice(edges))
    for x in list(M):  # node dicts handed out, some written
        r = rng.random()
        if r < 0.2:
            M.nodes[x]["live"] = rng.randrange(5)
        elif r < 0.3:
            M.nodes[x].clear()
        elif r < 0.4:
            M.nodes[x]
    if rng.random() < 0.3:  # edge dicts handed out: the copy converts them
        for *_, d in M.edges(keys=True, data=True):
            if rng.random() < 0.3:
                d["weight"] = -1.0
    return M


def _views(G):
    return ([(x, dict(d)) for x, d in G.nodes(data=True)],
            [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)])


def _edit_nodes(G, rng, name):
    """Every node looked up, its dict written; names added again, new ones, removals."""
    seen = []
    for x in list(G):
        seen.append((G.has_node(x), sorted(G.nodes[x], key=repr), list(G.succ[x]), list(G.pred[x])))
        G.nodes[x]["after"] = 1
    for x in list(G)[:3]:
        G.add_node(x, again=True)
    for i in range(3):
        G.add_node(name(100 + i))
    G.add_edge(name(100), name(101), weight=2.0)
    if len(G) > 4:
        x = list(G)[1]
        G.remove_node(x)
        G.add_node(x, back=1)
    seen.append([G.has_node(name(i)) for i in range(-2, 40)])
    return seen


@pytest.mark.parametrize("seed", range(100))
@pytest.mark.parametrize("kind", NAME_KINDS)
def test_nodes_of_the_copy_match_per_item(kind, seed, hooks):
    name = NAME_KINDS[kind]
    M = _source(random.Random(seed), name)
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert hooks.store_revision(batch) == hooks.store_revision(item)
    # A live node dict of the source is not the copy's: each side's writes are its own.
    before = _views(M)
    assert _edit_nodes(batch, random.Random(seed), name) == _edit_nodes(item, random.Random(seed), name)
    assert keyed_picture(batch, hooks) == keyed_picture(item, hooks)
    assert _views(M) == before
    for x in list(M)[:2]:
        M.nodes[x]["source"] = 1
        assert "source" not in batch.nodes.get(x, {})


def _records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def test_many_nodes_are_found_by_name(hooks):
    """Enough nodes that the name index is filled band by band: every name is found, and the
    slots and records are those of the nodes added in turn."""
    rng = random.Random(3)
    M = q.MultiGraph()
    names = [rng.choice([i, str(i), ("p", i, 0)]) for i in range(5000)]
    names = list(dict.fromkeys(names))
    rng.shuffle(names)
    M.add_nodes_from(names)
    for _ in range(8000):
        M.add_edge(rng.choice(names), rng.choice(names), weight=rng.random())
    batch = M.to_directed()
    item = hooks.per_item_conversion(M, "MultiGraph.to_directed")
    assert list(batch) == list(item) == list(M)
    assert all(batch.has_node(x) for x in names)
    assert not batch.has_node("absent") and not batch.has_node(10**6)
    assert _records(batch) == _records(item)
    assert hooks.store_revision(batch) == hooks.store_revision(item)


OOM_CHILD = r"""
import sys
from memory_limit_children import call_under_limit
import quorvex._qvx as q

extra_kib, live = int(sys.argv[1]), sys.argv[2] == "live"

def start():
    M = q.MultiGraph()
    for i in range(3000):
        M.add_node(i if i % 3 else ("t", i), c=i % 5)
    for i in range(6000):
        u, v = (i * 7) % 3000, (i * 13 + 1) % 3000
        M.add_edge(u if u % 3 else ("t", u), v if v % 3 else ("t", v), weight=i * 0.5)
    if live:
        for *_, d in M.edges(keys=True, data=True):
            d
    return M

def picture(G):
    es = [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    recs = [(r["operation"], r["action"], repr(r["evidence"])) for r in G.decision_records()]
    return [list(G.nodes(data=True)), es, G.nodes_seq, G.edges_seq, recs]

G = start()
before = picture(G)
got = []
err = call_under_limit(lambda: got.append(G.to_directed()), extra_kib)
try:
    want = start().to_directed()
    same_source = picture(G) == before
    made = None if err else picture(got[0]) == picture(want)
    # The source takes edits as a graph that never ran short.
    G.add_edge(1, 2, weight=3.0)
    R = start()
    R.add_edge(1, 2, weight=3.0)
    print(err, same_source, made, picture(G) == picture(R))
except BaseException as e:  # a broken invariant is no Exception
    print(err, type(e).__name__, "-", "-")
"""


@pytest.mark.parametrize("live", ["stored", "live"])
def test_running_out_part_way_leaves_the_source_whole(live, tmp_path):
    from memory_limit_children import skip_under_sanitizer, sweep_runs

    skip_under_sanitizer()
    script = tmp_path / "to_directed_nodes.py"
    script.write_text(OOM_CHILD)
    runs = sweep_runs(script, range(0, 4096, 256), live, timeout=120, what="to_directed")
    bad = [r for r in runs if r[2] != "True" or r[3] != ("None" if r[1] == "MemoryError" else "True")
           or r[4] != "True"]
    assert bad == [], [" ".join(map(str, r)) for r in runs]
