"""add_weighted_edges_from given a list or a tuple takes a batch on the simple classes; given an
iterator it goes item by item. Both must leave the same graph: nodes and display objects, edges in
order with their data, rows, counters, the structural revision, the decision log with the posterior
(records apart from their clock) and the state of the edge-data mirror, also where an item fails
halfway."""

import json
import random

import pytest

from graph_pictures import picture
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def full_picture(G, hooks):
    p = picture(G)
    policy = json.loads(G.__getstate__()["runtime_policy"])
    for r in policy["decision_log"]["records"]:
        del r["ts_unix_ms"]
    p["policy"] = policy
    p["mirror"] = G._qvx_edge_dirty_state()
    if not G.is_multigraph():
        p["revision"] = hooks.store_revision(G)
    if G.is_directed():
        p["pred"] = [(n, list(G.pred[n])) for n in G]
    return p


def weight_value(rnd):
    return rnd.choice([rnd.random(), rnd.randrange(-5, 50), "w%d" % rnd.randrange(4), True, rnd.random()])


def start_graph(cls, rnd):
    """A graph the batch may meet: range nodes (shown lazily) or shuffled int nodes (each shown by
    its own object), sometimes edges with data already, sometimes a removed node."""
    n = rnd.randrange(1, 14)
    G = cls()
    if rnd.random() < 0.5:
        G.add_nodes_from(range(n))
    else:
        nodes = list(range(n))
        rnd.shuffle(nodes)
        G.add_nodes_from([int(str(x)) for x in nodes])
    if rnd.random() < 0.4:
        for _ in range(rnd.randrange(1, 6)):
            u, v = rnd.randrange(n), rnd.randrange(n)
            G.add_edge(u, v, weight=rnd.random(), c="x")
    if rnd.random() < 0.1 and n > 2:
        G.remove_node(n - 1)
    return G, n


def triples(rnd, n):
    m = rnd.randrange(1, 30)
    span = max(1, rnd.choice([n, 3]))  # a few nodes: repeated pairs and parallel edges
    out = []
    for _ in range(m):
        u, v = rnd.randrange(span), rnd.randrange(span)
        if rnd.random() < 0.1:
            v = u
        out.append((u, v, weight_value(rnd)))
    if rnd.random() < 0.1:
        out.append((n + 3, 0, 1.0))  # a new node among the pairs
    if rnd.random() < 0.05:
        out.append(("s", 0, 2.0))  # a node that is no int
    return out


def build_both(cls, seed, hooks, wrap=list, **kw):
    rnd = random.Random(seed)
    fast, n = start_graph(cls, rnd)
    rnd = random.Random(seed)
    slow, _ = start_graph(cls, rnd)
    items = triples(rnd, n)
    fast.add_weighted_edges_from(wrap(items), **kw)
    slow.add_weighted_edges_from(iter(items), **kw)
    return fast, slow


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("wrap", [list, tuple])
def test_seeded_batches_match_the_per_item_path(cls, wrap, hooks):
    for seed in range(150):
        kw = {"weight": "cost"} if seed % 5 == 0 else {}
        fast, slow = build_both(cls, seed, hooks, wrap, **kw)
        assert full_picture(fast, hooks) == full_picture(slow, hooks), seed


@pytest.mark.parametrize("cls", CLASSES)
def test_large_batch_with_repeats_and_loops_matches(cls, hooks):
    # Long enough for the record runs and the counting pass over the pairs.
    rnd = random.Random(7)
    items = [(rnd.randrange(300), rnd.randrange(300), rnd.random()) for _ in range(5000)]
    items += [(5, 5, 1.5), (5, 5, 2.5), (9, 4, 3.0), (4, 9, 4.0)]
    graphs = []
    for feed in (list, iter):
        G = cls()
        G.add_nodes_from(range(300))
        G.add_edge(1, 2, weight=0.5, other=1)
        G.add_weighted_edges_from(feed(items))
        graphs.append(full_picture(G, hooks))
    assert graphs[0] == graphs[1]


def test_repeated_pairs_merge_in_item_order():
    # The last weight wins, the other keys stay where they were; a reversed pair is the same edge.
    G = _qvx.Graph()
    G.add_nodes_from(range(4))
    G.add_edge(0, 1, c=1, weight=9.0)
    G.add_weighted_edges_from([(0, 1, 1.0), (2, 3, 2.0), (1, 0, 3.0), (3, 2, "z"), (2, 2, 4.0)])
    assert list(G.edges(data=True)) == [(0, 1, {"c": 1, "weight": 3.0}), (2, 3, {"weight": "z"}), (2, 2, {"weight": 4.0})]
    D = _qvx.DiGraph()
    D.add_nodes_from(range(3))
    D.add_weighted_edges_from([(0, 1, 1.0), (1, 0, 2.0), (0, 1, 5)], weight="w")
    assert list(D.edges(data=True)) == [(0, 1, {"w": 5}), (1, 0, {"w": 2.0})]


class RaisingHash:
    def __hash__(self):
        raise RuntimeError("no hash")


class RaisingEq(float):
    def __eq__(self, other):
        raise RuntimeError("no eq")

    __hash__ = float.__hash__


def hostile_lists():
    good = [(0, 1, 1.0), (1, 2, 2.0), (0, 1, 3.0)]
    return {
        "short triple": good + [(2, 3)] + [(3, 0, 1.0)],
        "long triple": good + [(2, 3, 1.0, 4)] + [(3, 0, 1.0)],
        "unhashable node": good + [([1], 2, 1.0)] + [(3, 0, 1.0)],
        "raising hash": good + [(RaisingHash(), 2, 1.0)],
        "raising eq weight": good + [(2, 3, RaisingEq(1.5))] + [(0, 1, 2.0)],
        "None node": good + [(None, 1, 1.0)],
        "not a tuple": good + [7],
        "huge int weight": good + [(2, 3, 10**30)],
    }


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("case", list(hostile_lists()))
def test_hostile_items_end_as_the_per_item_path(cls, case, hooks):
    items = hostile_lists()[case]
    out = []
    for feed in (list, iter):
        G = cls()
        G.add_nodes_from(range(4))
        try:
            G.add_weighted_edges_from(feed(items))
            err = None
        except Exception as e:  # the same class and text from both
            err = (type(e), str(e))
        out.append((err, full_picture(G, hooks)))
    assert out[0] == out[1]


@pytest.mark.parametrize("cls", CLASSES)
def test_iterator_raising_halfway_keeps_the_edges_before(cls):
    def gen():
        yield (0, 1, 1.0)
        yield (1, 2, 2.0)
        raise ValueError("halfway")

    G = cls()
    G.add_nodes_from(range(3))
    seq = G.edges_seq
    with pytest.raises(ValueError, match="halfway"):
        G.add_weighted_edges_from(gen())
    assert sorted((u, v) for u, v in G.edges()) == [(0, 1), (1, 2)]
    assert G.edges_seq == seq + 2


@pytest.mark.parametrize("cls", CLASSES)
def test_held_rows_and_edge_dicts_follow(cls, hooks):
    # Rows and edge dicts handed out before the call see the new edges and the merged weights.
    out = []
    for feed in (list, iter):
        G = cls()
        G.add_nodes_from(range(5))
        G.add_edge(0, 1, weight=1.0)
        row = G[0]
        data = G.get_edge_data(0, 1)
        G.add_weighted_edges_from(feed([(0, 2, 2.0), (0, 1, 5.0), (3, 4, 1.0)]))
        out.append((sorted(row), repr(data), full_picture(G, hooks)))
    assert out[0] == out[1]


def dict_triples(rnd, nodes):
    out = []
    for _ in range(rnd.randrange(8, 40)):
        u, v = rnd.choice(nodes), rnd.choice(nodes)
        d = rnd.choice([{}, {"w": rnd.randrange(3)}, {"w": rnd.random(), "c": "x"}, {"c": rnd.choice("ab")}])
        out.append((u, v, d))
    return out


def expected_summary(items):
    """The one record and the revision steps of an attributed batch by definition: one step per new
    edge, one more when a repeat changed a stored map (a new key, or a value of another type or
    value), and the count of new edges."""
    stored, changed = {}, False
    for u, v, d in items:
        key = frozenset((u, v))
        if key not in stored:
            stored[key] = dict(d)
            continue
        old = stored[key]
        changed = changed or any(k not in old or (type(old[k]), old[k]) != (type(x), x) for k, x in d.items())
        old.update(d)
    return len(stored), changed


@pytest.mark.parametrize("seed", range(0, 200, 25))
def test_int_dict_triples_with_repeats_match_the_per_item_graph(seed, hooks):
    # A Graph of int nodes takes (int, int, dict) lists by index also when pairs repeat: the same
    # contents and counters as the per-item path, with one summary record and the revision steps of
    # the batch.
    for s in range(seed, seed + 25):
        rnd = random.Random(s)
        k = rnd.randrange(2, 12)
        base = rnd.choice([0, 10**6])
        nodes = [base + i for i in range(k)]
        items = dict_triples(rnd, nodes[: rnd.randrange(1, k + 1)])
        graphs = []
        for feed in (list, iter):
            G = _qvx.Graph()
            G.add_nodes_from(range(k) if base == 0 else [int(str(x)) for x in nodes])
            G.drain_decision_records()
            before = hooks.store_revision(G)
            G.add_edges_from(feed(items))
            graphs.append((full_picture(G, hooks), hooks.store_revision(G) - before))
        (batch, steps), (item, _) = graphs
        for key in ("nodes", "types", "node data", "edges", "rows", "edge data", "counters"):
            assert batch[key] == item[key], (s, key)
        created, changed = expected_summary(items)
        assert steps == created + changed, s
        assert [(r["operation"], r["evidence"][0]["observed_value"]) for r in batch["records"]] == [
            ("extend_edges_unrecorded", str(created))
        ], s


def expected_directed_summary(items):
    """A DiGraph's attributed batch by name, by definition: one step per new edge (one in all when
    only a repeat changed a stored map), and one record with the count of new edges unless nothing
    changed."""
    stored, changed = {}, False
    for u, v, d in items:
        if (u, v) not in stored:
            stored[(u, v)] = dict(d)
            continue
        old = stored[(u, v)]
        changed = changed or any(k not in old or (type(old[k]), old[k]) != (type(x), x) for k, x in d.items())
        old.update(d)
    created = len(stored)
    return (created or int(changed)), ([("extend_edges_unrecorded", str(created))] if created or changed else [])


def distinct_or_repeated_triples(rnd, nodes):
    if rnd.random() < 0.5:
        return dict_triples(rnd, nodes)
    pairs = rnd.sample([(u, v) for u in nodes for v in nodes], rnd.randrange(8, min(40, len(nodes) ** 2) + 1))
    return [(u, v, rnd.choice([{}, {"w": rnd.random()}, {"c": "x"}])) for u, v in pairs]


@pytest.mark.parametrize("spare", [0, 400], ids=["few nodes", "many nodes"])
def test_directed_int_dict_triples_leave_the_named_batch_record(spare, hooks):
    # A DiGraph takes (int, int, dict) lists by index where its nodes are few next to the batch and
    # by name otherwise: both leave the named batch's revision steps and its one summary record.
    for s in range(150):
        rnd = random.Random(s)
        k = rnd.randrange(3, 12)
        nodes = list(range(k))
        items = distinct_or_repeated_triples(rnd, nodes)
        graphs = []
        for feed in (list, iter):
            G = _qvx.DiGraph()
            G.add_nodes_from(range(k + spare))
            G.drain_decision_records()
            before = hooks.store_revision(G)
            G.add_edges_from(feed(items))
            graphs.append((full_picture(G, hooks), hooks.store_revision(G) - before))
        (batch, steps), (item, _) = graphs
        for key in ("nodes", "types", "node data", "edges", "rows", "edge data", "counters", "pred"):
            assert batch[key] == item[key], (s, key)
        want_steps, want_records = expected_directed_summary(items)
        assert steps == want_steps, s
        assert [(r["operation"], r["evidence"][0]["observed_value"]) for r in batch["records"]] == want_records, s


def hostile_dict_lists():
    good = [(0, 1, {"w": 1}), (1, 2, {}), (0, 1, {"w": 2.5, "c": "x"}), (2, 2, {"w": 3})] * 3
    return {
        "repeats alone": good + [(3, 1, {"w": 4})],
        "short triple": good + [(2, 3)] + [(3, 0, {"w": 1})],
        "long triple": good + [(2, 3, {}, 4)],
        "raising hash": good + [(RaisingHash(), 2, {"w": 1})],
        "raising eq value": good + [(2, 3, {"w": RaisingEq(1.5)})] + [(2, 3, {"w": 2.0})],
        "not a dict": good + [(2, 3, 7)],
        "unhashable node": good + [([1], 2, {})],
        "str node": good + [("s", 2, {"w": 1})],
    }


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph])
@pytest.mark.parametrize("case", list(hostile_dict_lists()))
def test_hostile_dict_triples_with_repeats_end_as_the_per_item_path(cls, case, hooks):
    # Repeated pairs take the int-node batch by index; an item it cannot take sends the whole list
    # to the general path, the batch by index having changed nothing. Either ends with the per-item path's contents (the records are the batch's).
    items = hostile_dict_lists()[case]
    keys = ("nodes", "types", "node data", "edges", "rows", "edge data", "counters", "mirror", "pred")
    out = []
    for feed in (list, iter):
        G = cls()
        G.add_nodes_from(range(4))
        try:
            G.add_edges_from(feed(items))
            err = None
        except Exception as e:  # the same class and text from both
            err = (type(e), str(e))
        p = full_picture(G, hooks)
        out.append((err, [p.get(k) for k in keys]))
    assert out[0] == out[1]


MIXED_WEIGHTS = [float("nan"), True, False, 0, 1, -0.0, 2.5, 10**18, "w", 0.1]


def strict_picture(G, hooks):
    """full_picture with the mirror read before anything is handed out, and every value told apart
    by its repr (True from 1, -0.0 from 0.0, a NaN equal to itself)."""
    mirror = G._qvx_edge_dirty_state()
    p = full_picture(G, hooks)
    p["mirror"] = mirror
    p["edge data"] = repr(p["edge data"])
    p["policy"] = repr(p["policy"])
    return p


def stretchy_triples(rnd, n, m):
    """m triples in stretches: runs of self-loops, of new pairs and of repeats, weights of mixed types."""
    out = []
    while len(out) < m:
        kind = rnd.randrange(3)
        for _ in range(rnd.randrange(1, 12)):
            u = rnd.randrange(n)
            v = u if kind == 0 else (rnd.randrange(n) if kind == 1 else rnd.randrange(min(n, 3)))
            out.append((u, v, rnd.choice(MIXED_WEIGHTS)))
    return out[:m]


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph])
def test_record_runs_match_the_per_item_path_on_mixed_stretches(cls, hooks):
    # Long batches whose new edges alternate between self-loops and other edges, meeting edges
    # there already (with a handed-out dict, one whose stored map lags its dict, and one never
    # handed out): the same records (in order, with the posterior), revision, data and mirror.
    for seed in range(40):
        rnd = random.Random(seed)
        n = rnd.choice([3, 12, 40, 200])
        m = rnd.choice([5, 60, 700, 3000])
        items = stretchy_triples(rnd, n, m)
        name = rnd.choice(["weight", "cost"])
        pictures = []
        for feed in (list, iter):
            G = cls()
            G.add_nodes_from(range(n))
            G.add_edge(0, n - 1, c=1)
            G.add_edge(1 % n, 1 % n, weight=9)
            held = G[0][n - 1]
            lagging = G[1 % n][1 % n]
            lagging["weight"] = "edited"
            G.add_edge(2 % n, 0)
            G.add_weighted_edges_from(feed(items), weight=name)
            pictures.append((repr(held), repr(lagging), strict_picture(G, hooks)))
        assert pictures[0] == pictures[1], seed


class TaggedDict(dict):
    pass


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph])
@pytest.mark.parametrize("where", [0, 5, 39])
@pytest.mark.parametrize("odd", ["nan", "list", "subclass", "none"])
def test_int_dict_triples_keep_the_objects_of_a_dict_that_is_not_plain(cls, where, odd, hooks):
    # One data dict among plain ones holds a value the store cannot hold as given (a NaN, a list, a
    # None: the edge keeps the user's own object, as item by item) or is a dict subclass, wherever
    # that dict stands in the list: the same graph as item by item.
    nan = float("nan")
    value = {"nan": nan, "list": [1, 2], "subclass": 3.5, "none": None}[odd]
    rnd = random.Random(where)
    items = [(rnd.randrange(6), rnd.randrange(6), {"w": rnd.random()}) for _ in range(40)]
    u, v = 6, 7 if where % 2 else 6  # a pair of its own, a self-loop or not
    items[where] = (u, v, TaggedDict(w=value) if odd == "subclass" else {"w": value, "c": "x"})
    out = []
    for feed in (list, tuple, iter):
        G = cls()
        G.add_nodes_from(range(8))
        G.add_edges_from(feed(items))
        if odd != "subclass":
            assert G[u][v]["w"] is value, feed
        p = strict_picture(G, hooks)
        # A batch that takes the list writes its own summary record and revision steps.
        out.append([p.get(k) for k in ("nodes", "types", "node data", "edges", "rows", "edge data", "counters", "mirror", "pred")])
    assert out[0] == out[2] and out[1] == out[2]


OUT_OF_MEMORY_HALFWAY = r"""
import resource, sys
sys.path.insert(0, sys.argv[3])
from quorvex import _qvx
from hooks import load_hooks
revision = load_hooks()["store_revision"]
n = 100000
G = getattr(_qvx, sys.argv[4])()
G.add_nodes_from(range(n))
seen, items = set(), []
for i in range(600000):
    u, v = i % n, (i * 7 + 1 + i // n) % n
    if u != v and (min(u, v), max(u, v)) not in seen:
        seen.add((min(u, v), max(u, v)))
        items.append((u, v, 1.0))
G.drain_decision_records()
rev, seq = revision(G), G.edges_seq
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (int(sys.argv[1]) << 20), hard))
try:
    G.add_weighted_edges_from(items if sys.argv[2] == "list" else iter(items))
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
records = [r for r in G.drain_decision_records() if r["operation"] == "add_edge"]
# Every edge the graph counts is listed in its rows, and the rows list no other.
directed = G.is_directed()
adj = G.adj
listed = {(u, v) if directed else frozenset((u, v)) for u in G for v in adj[u]}
stored = {(u, v) if directed else frozenset((u, v)) for u, v in G.edges()}
whole = listed == stored and len(stored) == G.number_of_edges()
if directed:
    pred = G.pred
    whole = whole and {(u, v) for v in G for u in pred[v]} == stored
print(err, G.number_of_edges(), revision(G) - rev, G.edges_seq - seq, len(records), whole)
"""


@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
@pytest.mark.parametrize("feed", ["list", "iter"])
def test_running_out_of_memory_halfway_counts_the_edges_that_went_in(cls, feed, hooks, tmp_path):
    # Memory running out partway through a long batch of new edges raises MemoryError; the edges
    # that went in before it stay, listed in the rows (the edge it ran out on is in neither), and
    # each counts as item by item: one revision step and one edges_seq step each, and add_edge
    # records (which are lost, as item by item, where the memory ran out writing them).
    import os

    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "halfway.py"
    script.write_text(OUT_OF_MEMORY_HALFWAY)
    here = os.path.dirname(os.path.abspath(__file__))
    partial = []
    for extra_mib in (40, 60, 80, 100):
        run = run_child(script, extra_mib, feed, here, cls, timeout=120)
        assert run.returncode == 0, run.stderr
        err, edges, steps, seq, records, whole = run.stdout.split()
        assert whole == "True", (extra_mib, run.stdout)
        if err == "MemoryError" and int(edges) > 0:
            partial.append((extra_mib, int(edges), int(steps), int(seq), int(records)))
    if not partial:
        pytest.skip("no address-space limit stopped the batch partway here")
    assert [(x, e, e, e) for x, e, _, _, _ in partial] == [p[:4] for p in partial]
    assert any(r > 0 for *_, r in partial), partial


KEYED_STAR_OUT_OF_MEMORY = r"""
import resource, sys
from quorvex import _qvx
n = 1 << 20
G = getattr(_qvx, sys.argv[2])()
G.add_nodes_from(range(n + 1))
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size + (int(sys.argv[1]) << 20), hard))
add = G.add_edge
try:
    for i in range(1, n + 1):
        add(0, i)
    err = None
except MemoryError:
    err = "MemoryError"
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
try:
    stored = sorted(v for _, v, _ in G.edges(keys=True))
    whole = stored == sorted(G.adj[0]) and len(stored) == G.number_of_edges()
    if G.is_directed():
        whole = whole and sum(d for _, d in G.in_degree()) == len(stored) and all(0 in pred[v] for pred in [G.pred] for v in stored[:1000])
    print(err, G.number_of_edges(), whole)
except BaseException as e:  # a broken invariant is no Exception
    print(err, G.number_of_edges(), type(e).__name__)
"""


@pytest.mark.parametrize("cls", ["MultiGraph", "MultiDiGraph"])
def test_keyed_add_edge_running_out_of_memory_leaves_rows_and_edges_agreeing(cls, tmp_path):
    # Edge by edge into one growing row: memory running out as the centre's row grows must not
    # leave the new pair stored and counted without its row entries (the count was one past the
    # rows, and the edge walk then failed as a broken invariant).
    from memory_limit_children import run_child, skip_under_sanitizer

    skip_under_sanitizer()
    script = tmp_path / "keyed_star.py"
    script.write_text(KEYED_STAR_OUT_OF_MEMORY)
    runs, stopped = [], 0
    for extra_mib in (30, 50, 100):
        run = run_child(script, extra_mib, cls, timeout=240)
        assert run.returncode == 0, run.stderr
        err, edges, whole = run.stdout.split()
        stopped += err == "MemoryError"
        runs.append((extra_mib, err, int(edges), whole))
    if not stopped:
        pytest.skip("no address-space limit stopped the adds here")
    assert [r for r in runs if r[3] != "True"] == [], runs


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_multigraph_batches_record_as_the_per_item_path_whatever_the_ledger_holds(cls, hooks):
    # The batch onto range nodes without edges writes its records as one run into a ledger that may
    # be near or at its ring's end or its capacity, holding refusals (records retention keeps)
    # among the others: parallel edges past the static key labels, self-loops between them. The
    # same records (kept and dropped alike, with the posterior and the retired count) as item by item.
    leads = [0, 15, 16, 17, 4095, 4096, 8191, 8192, 12000]
    for seed in range(60):
        rnd = random.Random(seed)
        n = rnd.choice([1, 2, 5, 40])
        m = rnd.choice([1, 30, 40, 700, 5000, 9000])
        lead = leads[seed % len(leads)] if seed < 2 * len(leads) else rnd.randrange(13000)
        refusals = rnd.choice([0, 0, 3, 400])
        span = min(n, rnd.choice([1, 2, 3, n]))
        items = []
        for i in range(m):
            u = rnd.randrange(span)
            v = u if rnd.random() < 0.2 else rnd.randrange(span)
            items.append((u, v, rnd.choice([0.5, i, "w"])))
        pictures = []
        for feed in (list, iter):
            G = cls()
            G.add_nodes_from(range(n))
            r = random.Random(seed)
            marks = set(sorted(r.sample(range(lead), min(refusals, lead)))) if lead else set()
            for i in range(lead):
                if i in marks:
                    with pytest.raises(Exception):
                        G.add_edge(0, 0, __qvx_incompatible=1)
                else:
                    G.add_node(i % n)
            G.add_weighted_edges_from(feed(items))
            pictures.append(full_picture(G, hooks))
        assert pictures[0] == pictures[1], seed
