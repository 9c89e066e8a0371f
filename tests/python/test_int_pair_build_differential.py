"""Seeded differential of whole-list int-pair builds (the constructor and add_edges_from, given a list
or a tuple) against the per-item path (add_edges_from over an iterator) for all four classes: dense
and sparse ints in random first-appearance order, negatives, bools and int subclasses mixed in, ints
past 2**63, repeated pairs, self-loops, graphs with nodes or edges already, and items that raise
part-way. Lists long enough to reach the batches' lookahead of scattered integers are included."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


class Sub(int):
    """An int subclass: equal to its int, but never its own int's node object."""


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def picture(G):
    nodes = list(G)
    multi = G.is_multigraph()
    return {
        "nodes": nodes,
        "types": [type(n) for n in nodes],
        # The node shown is the object of its first appearance (the lists hold the same objects).
        "ids": [id(n) for n in nodes],
        "edges": list(G.edges(keys=True, data=True) if multi else G.edges(data=True)),
        "rows": [(n, list(G[n].items())) for n in nodes],
        "counts": (G.number_of_nodes(), G.number_of_edges()),
        "lookups": [(n, n in G, G.degree(n), type(next(iter(m for m in G if m == n)))) for n in nodes],
        "counters": (G.nodes_seq, G.edges_seq),
    }


def revision(G):
    # Where the class shows it; a batch steps it once per new item, the per-item path per call.
    return G._qvx_revision() if hasattr(G, "_qvx_revision") else None


def summary_counts(new_records):
    """The counts the batch summary records report, by signal."""
    out = {}
    for r in new_records:
        for e in r["evidence"]:
            if e["signal"] in ("batch_edge_count", "batch_node_count"):
                out[e["signal"]] = out.get(e["signal"], 0) + int(e["observed_value"])
    return out


def items_for(seed):
    rnd = random.Random(seed)
    kind = seed % 8
    n = rnd.randrange(3, 40)
    m = rnd.randrange(8, 120)
    if kind == 0:  # dense, random first appearance
        vals = list(range(n))
    elif kind == 1:  # sparse
        vals = [i * (10**9 + 7) for i in range(n)]
    elif kind == 2:  # negatives and zero
        vals = list(range(-n // 2, n - n // 2))
    elif kind == 3:  # past 2**63 (and past 2**64)
        vals = [2**63 - 2, 2**63 - 1, 2**63, 2**64 + 5, -(2**63), -(2**63) - 1] + list(range(n))
    elif kind == 4:  # a bool or an int subclass among dense ints
        vals = list(range(n))
    else:  # dense with a wide value or two
        vals = list(range(n)) + [rnd.randrange(10**6), -rnd.randrange(10**6)]
    rnd.shuffle(vals)
    loops = rnd.random() < 0.5
    out = []
    while len(out) < m:
        u, v = rnd.choice(vals), rnd.choice(vals)
        if u == v and not loops:
            continue
        out.append((u, v))
        if rnd.random() < 0.1:  # repeated pair, maybe reversed
            out.append((v, u) if rnd.random() < 0.5 else (u, v))
    if kind == 4:
        i = rnd.randrange(len(out))
        u, v = out[i]
        odd = rnd.choice([True, False, Sub(u), Sub(3)])
        out[i] = (odd, v)
    return out


def setup_for(seed):
    """Nothing, some nodes, or some edges already in the graph."""
    mode = (seed // 8) % 3
    if mode == 0:
        return None
    if mode == 1:
        return lambda G: G.add_nodes_from([5, 2, 7, "x"])
    return lambda G: G.add_edges_from(iter([(1, 2), (9, 1), (2, 2)]))


def build(cls, setup, how, items):
    if how == "ctor":
        G = cls(items)
        return G
    G = cls()
    if setup is not None:
        setup(G)
    if how == "per item":
        G.add_edges_from(iter(items))
    elif how == "list":
        G.add_edges_from(list(items))
    else:
        G.add_edges_from(tuple(items))
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_int_pair_batches_match_the_per_item_path(cls):
    for seed in range(300):
        items = items_for(seed)
        setup = setup_for(seed)
        want = build(cls, setup, "per item", items)
        want_picture = picture(want)
        before = len(records(build(cls, setup, "per item", []))) if setup else 0
        forms = ["list", "tuple"] + (["ctor"] if setup is None else [])
        revisions = {}
        for how in forms:
            got = build(cls, setup, how, items)
            revisions[how] = revision(got)
            got_picture = picture(got)
            if how == "ctor":
                # A new graph's fill takes no step for the call itself.
                got_picture.pop("counters")
                want_c = dict(want_picture)
                want_c.pop("counters")
                assert got_picture == want_c, (cls.__name__, seed, how)
            else:
                assert got_picture == want_picture, (cls.__name__, seed, how)
            got_rec, want_rec = records(got)[before:], records(want)[before:]
            if got_rec != want_rec:
                # A batch's one summary per kind counts what the per-item path recorded one by one.
                counts = summary_counts(got_rec)
                new_edges = want.number_of_edges() - (3 if setup and (seed // 8) % 3 == 2 else 0)
                assert counts.get("batch_edge_count", 0) in (new_edges, 0), (cls.__name__, seed, how, counts)
                assert len(got_rec) <= 2, (cls.__name__, seed, how)
            # Every node is found again by an equal int.
            for node in got:
                if type(node) is int:
                    assert int(str(node)) in got
        assert revisions["list"] == revisions["tuple"], (cls.__name__, seed)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("scale", [1, 10**9 + 7, -3], ids=["dense", "sparse", "negative"])
def test_long_shuffled_int_lists_match_the_per_item_path(cls, scale):
    # Long enough for the batches' lookahead over scattered items and hashed integers.
    rnd = random.Random(scale)
    n, m = 3000, 20000
    items = [(rnd.randrange(n) * scale, rnd.randrange(n) * scale) for _ in range(m)]
    want = build(cls, None, "per item", items)
    for how in ("list", "ctor"):
        got = build(cls, None, how, items)
        a, b = picture(got), picture(want)
        if how == "ctor":
            a.pop("counters")
            b.pop("counters")
        assert a == b, (cls.__name__, how)


class Boom(Exception):
    pass


class Hostile(int):
    """Equal to an int; its hash raises once armed."""

    armed = False

    def __hash__(self):
        if Hostile.armed:
            raise Boom("hash")
        return int.__hash__(self)

    def __eq__(self, other):
        if Hostile.armed:
            raise Boom("eq")
        return int.__eq__(self, other)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("at", [0, 7, 50, 59])
def test_hostile_item_part_way_leaves_the_per_item_outcome(cls, at):
    rnd = random.Random(at)
    items = [(rnd.randrange(30), rnd.randrange(30) * (10**9 + 7)) for _ in range(60)]
    items[at] = (Hostile(4), items[at][1])
    outcomes = []
    for how in ("per item", "list"):
        G = cls()
        Hostile.armed = True
        try:
            with pytest.raises(Boom):
                G.add_edges_from(iter(items) if how == "per item" else items)
        finally:
            Hostile.armed = False
        outcomes.append(picture(G))
        # The store and its mirrors agree afterwards: every node is found and a new edge goes in.
        for node in list(G):
            assert node in G
        G.add_edge(10**12, 1)
        assert G.has_edge(10**12, 1)
    assert outcomes[0] == outcomes[1]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
def test_lists_past_the_cache_with_hashed_ends_match_the_per_item_path(cls):
    # Past the length where the multigraph batch looks ahead over hashed integer ends, with the last
    # items near the list's end (where the lookahead stops) repeating earlier pairs.
    rnd = random.Random(7)
    n, m = 5000, (1 << 18) + 40
    items = [(rnd.randrange(n) * (10**9 + 7), rnd.randrange(n) - n // 2) for _ in range(m - 40)]
    items += items[:20] + [(v, u) for u, v in items[20:40]]
    want = build(cls, None, "per item", items)
    got = build(cls, None, "list", items)
    assert picture(got) == picture(want)


def fresh_case(name, seed):
    """Items for one case of the fresh-graph table: plain int pairs, the odd item (if any) last, where
    a batch that reads the whole list first meets it after staging everything before it."""
    rnd = random.Random(seed)
    if name == "parallel and loops":
        # Few nodes, so pairs recur many times (both ways) and self-loops repeat.
        vals = rnd.sample(range(-5, 10**6), 4)
        return [(rnd.choice(vals), rnd.choice(vals)) for _ in range(rnd.randrange(8, 90))]
    if name == "hub past the row index":
        # A row long enough to be indexed, then parallel edges into it found through that index.
        spokes = [(0, j) if j % 2 else (j, 0) for j in rnd.sample(range(1, 500), 45)]
        return spokes + [rnd.choice(spokes)[::-1] for _ in range(30)] + spokes[:5]
    base = [(rnd.randrange(40) * 7, rnd.randrange(40) * 7) for _ in range(rnd.randrange(8, 60))]
    odd = {
        "plain": [],
        "late bool": [(True, 7)],
        "late int subclass": [(Sub(7), 14)],
        "late wide int": [(2**64, 7)],
        "late triple": [(7, 14, {"w": 1})],
        "late str node": [("x", 7)],
    }[name]
    return base + odd


FRESH_CASES = ["plain", "parallel and loops", "hub past the row index", "late bool", "late int subclass",
               "late wide int", "late triple", "late str node"]

# Targets with no node or edge: new, never used, or emptied (freed node slots) or cleared.
TARGETS = {
    "new": None,
    "emptied": lambda G: (G.add_nodes_from([5, 2, 9]), G.remove_nodes_from([5, 2, 9])),
    "cleared": lambda G: (G.add_edges_from(iter([(1, 2), (2, 2)])), G.clear()),
    "viewed": lambda G: (list(G.nodes), list(G.adj), len(G.edges)),
}


def store_state(hooks, G):
    if G.is_multigraph():
        st = (hooks.multidigraph_state if G.is_directed() else hooks.multigraph_state)(G)
        return {k: v for k, v in st.items() if k not in ("revision", "nodes_seq", "edges_seq")}, st["revision"]
    return None, hooks.store_revision(G)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("target", list(TARGETS))
def test_int_pair_lists_into_graphs_without_nodes_match_the_per_item_path(cls, target, hooks):
    # Lists into a graph holding nothing may be built aside in one store call; the stored pairs (their
    # orientation and key lists), the rows, keys, records and mirrors must be those of the per-item
    # path, and a list with one item no such build takes (last) must come out the same too.
    setup = TARGETS[target]
    for name in FRESH_CASES:
        for seed in range(12):
            items = fresh_case(name, seed)
            want = cls()
            if setup:
                setup(want)
            rev0 = store_state(hooks, want)[1]
            rec0 = len(records(want))
            want_keys = [want.add_edge(*it) if len(it) == 2 else want.add_edge(*it[:2], **it[2]) for it in items]
            want_state = store_state(hooks, want)[0]
            forms = ["list", "tuple", "try"] + (["ctor"] if setup is None else [])
            revs = set()
            for how in forms:
                got = cls() if how != "ctor" else cls(items)
                if setup and how != "ctor":
                    setup(got)
                keys = None
                if how == "list":
                    got.add_edges_from(list(items))
                elif how == "tuple":
                    got.add_edges_from(tuple(items))
                elif how == "try":
                    keys = got._try_add_edges_from_batch(list(items))
                    if keys is None or keys is False:  # declined, graph untouched: the caller goes item by item
                        assert got.number_of_nodes() == 0 and got.number_of_edges() == 0, (name, seed)
                        got.add_edges_from(iter(items))
                # The store and its mirrors before anything reads the graph (reads make mirrors).
                state, rev = store_state(hooks, got)
                assert state == want_state, (cls.__name__, target, name, seed, how)
                a, b = picture(got), picture(want)
                a.pop("counters")
                b.pop("counters")
                assert a == b, (cls.__name__, target, name, seed, how)
                if isinstance(keys, list):
                    assert keys == want_keys, (cls.__name__, target, name, seed)
                new = records(got)[rec0 if how != "ctor" else 0:]
                if cls is _qvx.MultiDiGraph and how != "ctor":  # its batches step the revision as the items do
                    assert rev == store_state(hooks, want)[1], (cls.__name__, target, name, seed, how)
                if how in ("list", "tuple") or (how == "try" and keys not in (None, False)):
                    revs.add(rev - rev0)
                    if len(new) == 1 and "batch_edge_count" in str(new[0]):
                        # One summary for the batch, counting every edge the per-item path recorded.
                        counts = summary_counts(new)
                        assert counts["batch_edge_count"] == want.number_of_edges(), (cls.__name__, name, seed, how)
                        if cls is _qvx.MultiGraph:
                            # The batch steps the revision once per edge; the nodes come with them.
                            assert rev - (rev0 if how != "ctor" else 0) == len(items), (cls.__name__, name, seed, how)
            # Every batch form of add_edges_from takes the same revision steps.
            assert len(revs) <= 1, (cls.__name__, target, name, seed, revs)


def held_case(name, seed):
    """Items for a graph that holds nodes: a fresh-graph case, or pairs over 0 ... 59 that reach the
    held nodes and new ones alike (with parallel pairs both ways and self-loops)."""
    if name != "over held and new":
        return fresh_case(name, seed)
    rnd = random.Random(seed)
    return [(rnd.randrange(60), rnd.randrange(60)) for _ in range(rnd.randrange(8, 150))]


def shuffled(k, seed):
    out = list(range(k))
    random.Random(seed).shuffle(out)
    return out


# Held node objects shared by the graphs compared (node identity is compared).
SUB7 = Sub(7)
HOSTILE4 = Hostile(4)

# Targets that hold nodes but no edge: nodes in their own slots (ints as a range, shuffled, with
# attributes, with a str node whose name the table indexes, a node dict held by Python, a slot
# freed and taken again in order), and ones the general staging must own (freed slots, node order
# apart from the slots, a node shown by a bool or an int subclass, a display entry left for a node
# removed, a node with no display of its own).
HELD = {
    "range": lambda G, s: G.add_nodes_from(range(20 + s % 30)),
    "shuffled": lambda G, s: G.add_nodes_from(shuffled(20 + s % 30, s)),
    "attributes": lambda G, s: G.add_nodes_from((i, {"x": float(i)}) for i in shuffled(30, s)),
    "str among ints": lambda G, s: G.add_nodes_from([3, "x", 0, 2**40, -1, 14]),
    "node dict viewed": lambda G, s: (G.add_nodes_from(range(25)), G.nodes[3].update(y=1), G.nodes[7]),
    "refilled in order": lambda G, s: (G.add_nodes_from(range(25)), G.remove_node(24), G.add_node(24)),
    "holes": lambda G, s: (G.add_nodes_from(range(30)), G.remove_nodes_from([0, 7, 13])),
    "slots out of order": lambda G, s: (G.add_nodes_from([1, 2, 3]), G.remove_nodes_from([1, 2]),
                                        G.add_nodes_from([14, 0])),
    "bool node": lambda G, s: G.add_nodes_from([True, 0, 2, 7]),
    "int subclass node": lambda G, s: G.add_nodes_from([SUB7, 0, 14]),
    "edge removed": lambda G, s: (G.add_edges_from(iter([(0, 7), (7, 14)])), G.remove_edges_from([(0, 7), (7, 14)])),
}


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("target", list(HELD))
def test_int_pair_lists_into_graphs_with_nodes_match_the_per_item_path(cls, target, hooks):
    # Held nodes keep their places and display objects, new ones follow in first-appearance order;
    # stored pairs, rows, keys, node maps, records, revisions and mirrors are the per-item path's.
    setup = HELD[target]
    for name in FRESH_CASES + ["over held and new"]:
        for seed in range(10):
            items = held_case(name, seed)
            want = cls()
            setup(want, seed)
            rev0, rec0 = store_state(hooks, want)[1], len(records(want))
            want_keys = [want.add_edge(*it) if len(it) == 2 else want.add_edge(*it[:2], **it[2]) for it in items]
            want_state, want_rev = store_state(hooks, want)
            b = picture(want)
            b["node data"] = list(want.nodes(data=True))
            revs = set()
            for how in ("list", "tuple", "try"):
                got = cls()
                setup(got, seed)
                keys = None
                if how == "list":
                    got.add_edges_from(list(items))
                elif how == "tuple":
                    got.add_edges_from(tuple(items))
                else:
                    n0 = got.number_of_nodes()
                    keys = got._try_add_edges_from_batch(list(items))
                    if keys is None or keys is False:  # declined, graph untouched
                        assert got.number_of_nodes() == n0 and got.number_of_edges() == 0, (name, seed)
                        got.add_edges_from(iter(items))
                state, rev = store_state(hooks, got)
                where = (cls.__name__, target, name, seed, how)
                assert state == want_state, where
                a = picture(got)
                a["node data"] = list(got.nodes(data=True))
                a.pop("counters")
                bb = dict(b)
                bb.pop("counters")
                assert a == bb, where
                if isinstance(keys, list):
                    assert keys == want_keys, where
                new = records(got)[rec0:]
                if len(new) == 1 and "batch_edge_count" in str(new[0]):
                    assert summary_counts(new)["batch_edge_count"] == want.number_of_edges(), where
                    if cls is _qvx.MultiGraph:
                        assert rev - rev0 == len(items), where
                if how in ("list", "tuple") or keys not in (None, False):
                    revs.add(rev - rev0)
                if cls is _qvx.MultiDiGraph:  # its batches step the revision as the items do
                    assert rev == want_rev, where
                # The graph goes on as the per-item one does.
                again = cls()
                setup(again, seed)
                again.add_edges_from(iter(items))
                for G in (got, again):
                    G.add_edge(0, 10**12)
                    G.remove_node(items[0][0])
                    G.add_edge(items[-1][1], 10**12)
                a, b2 = picture(got), picture(again)
                if how == "try":  # the private batch takes no step for the call itself
                    a.pop("counters")
                    b2.pop("counters")
                assert a == b2, where
            assert len(revs) <= 1, (cls.__name__, target, name, seed, revs)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_held_node_with_raising_eq_keeps_the_per_item_outcome(cls):
    # A held node shown by an int subclass whose == and hash raise: a batch that compares it with
    # the exact int in an item must neither raise from it nor take a different path.
    rnd = random.Random(5)
    items = [(rnd.randrange(20), rnd.randrange(20)) for _ in range(60)] + [(4, 9)]
    outcomes = []
    for how in ("per item", "list"):
        G = cls()
        G.add_nodes_from([0, 1, HOSTILE4, 2])
        Hostile.armed = True
        try:
            err = None
            try:
                G.add_edges_from(iter(items) if how == "per item" else items)
            except Boom as e:
                err = str(e)
        finally:
            Hostile.armed = False
        outcomes.append((err, picture(G)))
        for node in list(G):
            assert node in G
    assert outcomes[0] == outcomes[1]


def distinct_case(seed):
    """Int pairs into a graph without edges where most lists repeat no pair (the builds that write
    each row once at its length), some with one repeat only at the end (seen once the rows are
    written, so the build goes back to numbering the pairs); values of each kind in random
    first-appearance order, self-loops, and ints mixed with a str node or an int look-alike."""
    rnd = random.Random(seed)
    n = rnd.randrange(2, 60)
    kind = seed % 6
    if kind == 0:
        vals = list(range(n))
    elif kind == 1:
        vals = [i * (10**9 + 7) for i in range(n)]
    elif kind == 2:
        vals = list(range(-n // 2, n - n // 2))
    elif kind == 3:
        vals = [2**63 - 1, 2**63, 2**64 + 5, -(2**63) - 1] + list(range(n))
    elif kind == 4:
        vals = list(range(n)) + [rnd.choice([True, False, Sub(n + 1), Sub(2)])]
    else:
        vals = list(range(n)) + ["x", (1, 2)]
    rnd.shuffle(vals)
    loops = rnd.random() < 0.5
    seen, out = set(), []
    for _ in range(rnd.randrange(1, 4 * n)):
        u, v = rnd.choice(vals), rnd.choice(vals)
        if u == v and not loops:
            continue
        if (u, v) in seen or (v, u) in seen:
            continue
        seen.add((u, v))
        out.append((u, v))
    repeat = (seed // 6) % 3
    if repeat == 1 and out:  # one repeat, last: the same pair
        out.append(rnd.choice(out))
    elif repeat == 2 and out:  # one repeat, last: the pair reversed (a new arc for a directed graph)
        out.append(rnd.choice(out)[::-1])
    return out


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph], ids=lambda c: c.__name__)
def test_distinct_int_pairs_into_graphs_without_edges_match_the_per_item_path(cls, hooks):
    for seed in range(300):
        items = distinct_case(seed)
        nodes_first = seed % 4 == 3
        first = [v for it in items for v in it][::3]

        def fill(G, how):
            if nodes_first:
                G.add_nodes_from(first)
            if how == "per item":
                G.add_edges_from(iter(items))
            else:
                G.add_edges_from(list(items))
            return G

        want = fill(cls(), "per item")
        want_picture = picture(want)
        want_edges = want.number_of_edges()
        got = fill(cls(), "list")
        assert picture(got) == want_picture, (seed, items)
        # One summary counts the new edges (a batch small enough to record item by item has none).
        assert summary_counts(records(got)).get("batch_edge_count", 0) in (want_edges, 0), seed
        if not nodes_first:
            built = cls(items)
            a, b = picture(built), dict(want_picture)
            a.pop("counters")
            b.pop("counters")
            assert a == b, (seed, items)
        # Edits after the build look the new edges up and grow the carved rows.
        extra = [("new", k) for k in range(7)]
        first_edges = list(want.edges())[:3]
        for G in (got, want):
            for u, v in first_edges:
                G.remove_edge(u, v)
            for u, v in items[-3:]:
                G.add_edge(v, u, w=1)
            if items:
                G.add_edges_from([(items[0][0], x) for x in extra])
        assert picture(got) == picture(want), seed
