"""Edge batches of Graph and DiGraph whose text endpoints repeat as the same objects: the batch knows a
text object it has staged by identity, and must build exactly what it builds when every occurrence
is an equal text of its own (each staged by key), and what the per-item path builds. Seeded graphs:
nodes present before with display objects of their own, int and text endpoints mixed, str subclass
endpoints, equal texts of different objects, repeated and reversed pairs, self-loops, dicts of
different weights, live dicts handed out before the batch, later edits."""

import pickle
import random

import pytest

from hooks import load_hooks
from quorvex import _qvx

HOOKS = load_hooks()
CLASSES = [_qvx.Graph, _qvx.DiGraph]


class Tag(str):
    """A text subclass: equal to its text, never known by identity."""


def fresh(t):
    """An equal text that is another object (a subclass instance keeps its class)."""
    if type(t) is Tag:
        return Tag(str(t))
    out = (t + "\x00")[:-1]
    assert out == t and (out is not t or len(t) <= 1)  # one-character texts are shared
    return out


def typed(x):
    return (type(x).__name__, x)


def picture(G):
    nodes = list(G)
    out = {
        "nodes": [typed(n) for n in nodes],
        "node_data": [(typed(n), sorted(d.items())) for n, d in G.nodes(data=True)],
        "edges": [(typed(u), typed(v), sorted(d.items())) for u, v, d in G.edges(data=True)],
        "rows": [(typed(n), [(typed(m), sorted(d.items())) for m, d in G[n].items()]) for n in nodes],
        "counters": (G.nodes_seq, G.edges_seq),
    }
    if G.is_directed():
        out["pred"] = [(typed(n), [typed(m) for m in G.pred[n]]) for n in nodes]
        if HOOKS is not None:  # the rows and row-cell overrides the binding keeps
            out["state"] = HOOKS["digraph_state"](G)
    return out


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def revision(G):
    return G._qvx_revision() if hasattr(G, "_qvx_revision") else None


def plan(seed):
    """The calls of one graph: nodes added before, edges added before (some dicts handed out), the
    batch, and the edits after it; every text as a pool object, to be copied or not."""
    r = random.Random(seed)
    pool = [f"n{i}" for i in range(r.randrange(3, 30))] + ["", "1", "é", "\U0001f600"]
    if seed % 5 == 0:  # a subclass endpoint: the batch may leave the list to the per-item path
        pool += [Tag(f"t{i}") for i in range(r.randrange(1, 3))]
    ints = list(range(r.randrange(0, 6)))

    def end():
        return r.choice(pool) if not ints or r.random() < 0.8 else r.choice(ints)

    before_nodes = [end() for _ in range(r.randrange(0, 6))]
    before_edges = [(end(), end(), {"weight": r.random()}) for _ in range(r.randrange(0, 5))]
    if seed % 3 == 0:  # every endpoint a node already, no edge yet (as a restore's edges meet them)
        before_nodes = r.sample(pool, len(pool)) + ints
        before_edges = []
    items = []
    for _ in range(r.randrange(8, 80)):
        u, v = end(), end()
        if items and r.random() < 0.15:  # a pair again, maybe reversed
            u, v = items[r.randrange(len(items))][:2]
            if r.random() < 0.5:
                u, v = v, u
        if r.random() < 0.05:
            v = u
        kind = r.random()
        if kind < 0.3:
            items.append((u, v))
        elif kind < 0.5:
            items.append((u, v, {}))
        else:
            items.append((u, v, {"weight": r.choice([1, 2.5, -0.0, r.random()]), "c": r.choice(["a", 3])}))
    if r.random() < 0.5:  # all bare: the plain batch
        items = [it[:2] for it in items]
    later = [(end(), end()) for _ in range(r.randrange(0, 4))]
    drop = end() if r.random() < 0.5 else None
    return before_nodes, before_edges, items, later, drop


def run(cls, steps, copy_texts, per_item):
    """The graph the plan builds; with `copy_texts` every text occurrence is an object of its own.
    Returns the graph and the first object given for each node (by key)."""
    before_nodes, before_edges, items, later, drop = steps
    first = {}

    def obj(x):
        x = fresh(x) if copy_texts and isinstance(x, str) else x
        first.setdefault((type(x) is int, str(x)), x)
        return x

    G = cls()
    for n in before_nodes:
        G.add_node(obj(n))
    for u, v, d in before_edges:
        G.add_edge(obj(u), obj(v), **d)
    for u, v, _ in before_edges[::2]:
        G[u][v]  # a live dict handed out
    batch = [tuple(obj(x) for x in it[:2]) + it[2:] for it in items]
    G.add_edges_from(iter(batch) if per_item else batch)
    for u, v in later:
        G.add_edge(obj(u), obj(v))
    if drop is not None and drop in G:
        G.remove_node(drop)
    return G, first


def shown_first(G, first):
    """Whether each node shows the first object given for it."""
    return all(n is first[(type(n) is int, str(n))] for n in G)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_repeated_text_objects_build_what_equal_texts_build(cls):
    batched = 0
    for seed in range(200):
        steps = plan(seed)
        shared, first_shared = run(cls, steps, False, False)
        copied, first_copied = run(cls, steps, True, False)
        item, _ = run(cls, steps, False, True)
        where = (cls.__name__, seed)
        assert picture(shared) == picture(copied) == picture(item), where
        assert records(shared) == records(copied), where
        # A batch steps the revision by what it made, the per-item path by its calls.
        assert revision(shared) == revision(copied), where
        batched += any(r["operation"] == "extend_edges_unrecorded" for r in records(shared))
        assert shown_first(shared, first_shared) and shown_first(copied, first_copied), where
        # Row cells show the objects the rows were given, as the per-item path shows them.
        for n in shared:
            assert [typed(m) for m in shared[n]] == [typed(m) for m in item[n]], where
        loaded = pickle.loads(pickle.dumps(shared, 5))
        assert picture(loaded)["edges"] == picture(shared)["edges"], where
        assert picture(loaded)["rows"] == picture(shared)["rows"], where
    assert batched > 150  # the batches took the lists, not the per-item path


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_an_equal_text_after_the_first_does_not_change_what_a_node_shows(cls):
    a = "node"
    b = fresh(a)
    G = cls()
    G.add_edges_from([(a, "x", {"w": 1}), (b, "y"), (a, "y", {"w": 2}), (b, a)])
    assert next(iter(G)) is a
    assert sorted(G["y"]) == ["node"] if not G.is_directed() else list(G.pred["y"]) == ["node"]
    assert G[a]["x"] == {"w": 1} and G[b]["y"] == {"w": 2}
    assert G.has_edge(a, a)
