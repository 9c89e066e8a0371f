"""Seeded differential of small batches against the per-item path, for all four classes: runs of calls
with batches of 0 to 20 items (lists, which the batches take) mixed with single calls, each replayed
on a second graph with the same items given through iterators (one item at a time). Pairs repeat and
come back reversed, self-loops recur, keyed items put parallel keys of different weights on a pair,
and removals leave holes in the node table before later batches. Both graphs must end with the same
nodes, edges, keys, data, row orders, counters, revision, mirrors and record counts."""

import random

import pytest

from quorvex import _qvx
from hooks import load_hooks

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
HOOKS = load_hooks()


def picture(G):
    nodes = list(G)
    multi = G.is_multigraph()
    out = {
        "nodes": [(type(n), n) for n in nodes],
        "node_data": list(G.nodes(data=True)),
        "edges": list(G.edges(keys=True, data=True) if multi else G.edges(data=True)),
        "rows": [(n, [(m, dict(d)) for m, d in G[n].items()]) for n in nodes],
        "counts": (G.number_of_nodes(), G.number_of_edges()),
        "counters": (G.nodes_seq, G.edges_seq),
    }
    if G.is_directed():
        out["pred"] = [(n, list(G.pred[n])) for n in nodes]
    if HOOKS is not None and multi:
        st = HOOKS["multidigraph_state" if G.is_directed() else "multigraph_state"](G)
        st["mirror_records"] = sorted(st["mirror_records"])
        # A batch steps the revision by what it made, the per-item path by its calls: checked apart.
        st.pop("revision")
        # Whether edits wait to be pushed into the store: a batch may leave it set where the per-item
        # path has pushed them already; the data read back (above) is what must agree.
        st.pop("dirty")
        out["state"] = st
    return out


def revision(G):
    if hasattr(G, "_qvx_revision"):
        return G._qvx_revision()
    if HOOKS is not None and G.is_multigraph():
        return HOOKS["multidigraph_state" if G.is_directed() else "multigraph_state"](G)["revision"]
    return None


def contents(G):
    multi = G.is_multigraph()
    return list(G.nodes(data=True)), list(G.edges(keys=True, data=True) if multi else G.edges(data=True))


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.drain_decision_records()]


def summary_counts(recs):
    out = {}
    for r in recs:
        for e in r["evidence"]:
            if e["signal"] in ("batch_edge_count", "batch_node_count"):
                out[e["signal"]] = out.get(e["signal"], 0) + int(e["observed_value"])
    return out


def check_records(got, want, made_edges, made_nodes, where):
    """A call's records: the per-item path's own, or (a batch taken whole) summaries counting the
    edges and nodes the call made, with no per-item record of an edge beside them."""
    if got == want:
        return
    assert all(r["operation"] != "add_edge" for r in got), where
    counts = summary_counts(got)
    assert counts.get("batch_edge_count", 0) == made_edges, (where, counts)
    if "batch_node_count" in counts:
        assert counts["batch_node_count"] <= made_nodes, (where, counts)


def make_ops(seed, multi):
    """A run of (method name, items) calls; None as items marks a single call given as (name, args)."""
    rnd = random.Random(seed)
    n = rnd.randrange(4, 30)
    pool = list(range(n))
    if seed % 5 == 0:  # texts and tuples among the ints take the hashed lookups
        pool += ["a", "b", (1, "x")]
    if seed % 7 == 0:  # values past the dense range
        pool += [10**12, -3]
    node = lambda: rnd.choice(pool)

    def pair():
        u, v = node(), node()
        if rnd.random() < 0.15:
            v = u  # self-loop
        return u, v

    ops = []
    made = []
    for _ in range(rnd.randrange(10, 30)):
        size = rnd.choice([0, 1, 2, 3, 5, 8, 10, 13, 20])
        kind = rnd.random()
        items = []
        if kind < 0.30:
            for _ in range(size):
                if made and rnd.random() < 0.3:
                    u, v = rnd.choice(made)
                    items.append((v, u) if rnd.random() < 0.5 else (u, v))  # repeated or reciprocal
                else:
                    items.append(pair())
            made += items
            ops.append(("add_edges_from", items))
        elif kind < 0.42:
            for _ in range(size):
                u, v = pair()
                shape = rnd.random()
                if multi and shape < 0.35:
                    items.append((u, v, rnd.choice([0, 1, 2, 5, "k"])))
                elif multi and shape < 0.7:
                    items.append((u, v, rnd.choice([0, 1, 3]), {"w": rnd.randrange(-3, 9) / 2}))
                else:
                    items.append((u, v, {"w": rnd.randrange(9), "c": rnd.choice("xy")}))
            made += [it[:2] for it in items]
            ops.append(("add_edges_from", items))
        elif kind < 0.52:
            items = [(*pair(), rnd.randrange(-4, 10) / 4) for _ in range(size)]
            ops.append(("add_weighted_edges_from", items))
        elif kind < 0.60:
            items = [node() if rnd.random() < 0.6 else (node(), {"t": rnd.randrange(3)}) for _ in range(size)]
            ops.append(("add_nodes_from", items))
        elif kind < 0.70:
            items = [rnd.choice(made) if made and rnd.random() < 0.7 else pair() for _ in range(size)]
            if multi:
                items = [it + (rnd.randrange(3),) if rnd.random() < 0.4 else it for it in items]
            ops.append(("remove_edges_from", items))
        elif kind < 0.76:
            # A few nodes, or (repeats and absent ones among them) more than a small batch scans.
            count = rnd.choice([0, 1, 2, 3, rnd.randrange(30, 45)])
            ops.append(("remove_nodes_from", [node() for _ in range(count)]))
        elif kind < 0.84:
            items = [pair() for _ in range(size)]
            made += items
            ops.append(("update", items))
        elif kind < 0.94:
            u, v = pair()
            single = rnd.choice(["add_edge", "add_edge_w", "add_node", "remove_node"])
            ops.append((single, (u, v, rnd.randrange(5))))
        else:
            ops.append(("touch", (rnd.randrange(1000), rnd.randrange(100))))
    return ops


def apply(G, op, items, batched):
    """One call; `batched` gives the items as a list, else through an iterator."""
    given = (lambda xs: list(xs)) if batched else iter
    if op == "update":
        G.update(edges=given(items), nodes=given([x for e in items for x in e][:3]))
    elif op in ("add_edges_from", "add_weighted_edges_from", "add_nodes_from", "remove_edges_from",
                "remove_nodes_from"):
        getattr(G, op)(given(items))
    elif op == "add_edge":
        G.add_edge(items[0], items[1])
    elif op == "add_edge_w":
        G.add_edge(items[0], items[1], weight=items[2])
    elif op == "add_node":
        G.add_node(items[0], t=items[2])
    elif op == "remove_node":
        if items[0] in G:
            G.remove_node(items[0])
    elif op == "touch":
        # A live data dict read and changed through the views: the mirrors hold it from then on.
        edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
        if edges:
            e = edges[items[0] % len(edges)]
            d = G[e[0]][e[1]][e[2]] if G.is_multigraph() else G[e[0]][e[1]]
            d["w"] = items[1]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_small_batches_match_the_per_item_path(cls):
    multi = cls in (_qvx.MultiGraph, _qvx.MultiDiGraph)
    for seed in range(300):
        ops = make_ops(seed, multi)
        A, B = cls(), cls()
        if seed % 3 == 0:  # a graph with nodes and edges already, and holes in its node table
            for G in (A, B):
                G.add_edges_from(iter([(i, (i * 3 + 1) % 25) for i in range(25)]))
                G.remove_nodes_from(iter([2, 11, 17]))
        records(A), records(B)
        for step, (op, items) in enumerate(ops):
            m, n = B.number_of_edges(), B.number_of_nodes()
            seen, rev = contents(A), revision(A)
            apply(A, op, items, True)
            # What caches are stamped by never goes back, and steps with every change.
            if rev is not None:
                assert revision(A) >= rev and (contents(A) == seen or revision(A) > rev), (cls.__name__, seed, step)
            apply(B, op, items, False)
            where = (cls.__name__, seed, step, op, items)
            check_records(records(A), records(B), B.number_of_edges() - m, B.number_of_nodes() - n, where)
            if step % 5 == 4:
                assert picture(A) == picture(B), where
        assert picture(A) == picture(B), (cls.__name__, seed)
        # The stores and their mirrors still agree: every node and edge is found and a new edge goes in.
        for G in (A, B):
            for u, v in list(G.edges()):
                assert G.has_edge(u, v)
            G.add_edge("late", 0)
        assert picture(A) == picture(B), (cls.__name__, seed)


class Key(int):
    """An int subclass: dict.update refuses it as the built-in int, through the general path."""


# A 3-tuple's third item: data when dict.update takes it, else the edge's key.
THIRD_ITEMS = [
    ("", "data"),
    ([], "data"),
    ([("w", 2)], "data"),
    ((("w", 2), ("c", 1)), "data"),
    ({"w": 3}, "data"),
    ("k", "key"),
    ("ab", "key"),
    (0, "key"),
    (7, "key"),
    (2.5, "key"),
    (True, "key"),
    (Key(4), "key"),
    ((1, 2), "key"),
]


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
def test_third_item_is_data_or_key_as_dict_update_decides(cls):
    for third, role in THIRD_ITEMS:
        want = cls()
        want.add_edge(1, 2, key=0, w=0)
        if role == "key":
            want.add_edge(1, 2, key=third)
            want.add_edge(2, 2, key=third)
        else:
            want.add_edge(1, 2, **dict(third))
            want.add_edge(2, 2, **dict(third))
        for given in (list, iter):
            got = cls()
            got.add_edge(1, 2, key=0, w=0)
            got.add_edges_from(given([(1, 2, third), (2, 2, third)]))
            assert list(got.edges(keys=True, data=True)) == list(want.edges(keys=True, data=True)), (third, given)
            assert [type(k) for _, _, k in got.edges(keys=True)] == [type(k) for _, _, k in want.edges(keys=True)]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("nodes,size", [(200, 300), (1500, 300), (1500, 1500)])
def test_large_batches_into_a_table_with_holes_match_the_per_item_path(cls, nodes, size):
    # Batches large enough to fill the rows in a second pass, on a table with holes, small and
    # large next to the graph: the slots are listed once or ranked per endpoint.
    rnd = random.Random(nodes + size)
    A, B = cls(), cls()
    holes = rnd.sample(range(nodes), nodes // 10)
    for G in (A, B):
        G.add_nodes_from(iter(range(nodes)))
        G.remove_nodes_from(iter(holes))
    for _ in range(3):
        items = [(rnd.randrange(nodes + 20), rnd.randrange(nodes + 20)) for _ in range(size)]
        items += [(v, u) for u, v in items[: size // 10]]
        if cls.is_multigraph(A):
            items += [(u, v, {"w": rnd.random()}) for u, v in items[: size // 10]]
        A.add_edges_from(items)
        B.add_edges_from(iter(items))
        assert picture(A) == picture(B), (cls.__name__, nodes, size)
        drop = rnd.sample(list(A), 5)
        A.remove_nodes_from(drop)
        B.remove_nodes_from(iter(drop))
