"""add_edge of both multigraph classes on the roads its endpoints can take: an int node found in its
own slot (nodes added as range(n)) against the same graph whose slots are shifted or hold holes (the
node table searched by name), both against a plain-Python multigraph of the keyed rules, with the
returned keys, the edges, rows, key orders, attribute dicts, counters and decision records compared
item by item."""

import pytest

from quorvex import _qvx

N = 8  # nodes 0 .. N-1 before the table of calls runs

CLASSES = [_qvx.MultiGraph, _qvx.MultiDiGraph]


class RaisingHash:
    def __hash__(self):
        raise RuntimeError("no hash")


class RaisingEq:
    """Hashable, with an equality that raises: the key is resolved by its text, never compared."""

    def __hash__(self):
        return 7

    def __eq__(self, other):
        raise RuntimeError("no eq")

    def __repr__(self):
        return "RaisingEq()"


HOSTILE_EQ = RaisingEq()
TAGS = ["t"]

# (operation, args, kwargs): "add" is add_edge(*args, **kwargs); the rest as named.
CALLS = [
    ("add", (0, 1), {}),  # a new pair of existing nodes
    ("add", (0, 1), {}),  # a parallel edge: the next key
    ("add", (1, 0), {}),  # the other orientation
    ("add", (0, 1, 5), {}),  # an explicit int key
    ("add", (0, 1), {}),  # keyless after it: the key count, stepped past taken keys
    ("add", (2, 3, "x"), {}),  # a non-int key on a new pair
    ("add", (2, 3), {}),
    ("add", (2, 3, -3), {}),  # negative, beyond 64 bits, at the edge of 64 bits
    ("add", (2, 3, 2**70), {}),
    ("add", (2, 3, 2**64 - 1), {}),
    ("add", (2, 3), {}),
    ("add", (4, 5), {"weight": 2.5, "color": "red"}),  # attributes on a new edge
    ("add", (4, 5, 0), {"weight": 3}),  # and on the existing keyed edge
    ("add", (1, 7), {"weight": 1.5}),
    ("add", (1, 7, "k"), {"weight": 2}),
    ("add", (N + 1, 2), {"c": "x"}),
    ("add", (4, 5), {"tags": ["a"]}),  # a value kept only in a live dict
    ("add", (2, 5), {"tags": TAGS}),
    ("add", (0, N + 5), {}),  # an existing and a new node
    ("add", (N + 6, N + 7), {}),  # two new nodes
    ("add", (3, 3), {}),  # self-loops, on an existing and a new node
    ("add", (3, 3), {}),
    ("add", (N + 9, N + 9), {}),
    ("add", ("a", "b"), {}),  # string nodes
    ("add", ("a", 2), {}),
    ("add", (True, 6), {}),  # a bool for the existing node 1
    ("add", (6, 7), {}),
    ("add", (6, 7), {}),
    ("add", (6, 7), {}),
    ("remove_edge", (6, 7, 1), {}),  # a key in the middle: the count steps past the last one
    ("add", (6, 7), {}),
    ("remove_edge", (6, 7, 3), {}),  # the last key: reused
    ("add", (6, 7), {}),
    ("remove_edge", (6, 7, 0), {}),
    ("add", (6, 7), {}),
    ("add", (5, 6, HOSTILE_EQ), {}),  # a key with a raising equality
    ("add", (5, 6), {}),
    ("add", (5, 6, HOSTILE_EQ), {"w": 1}),
    ("add", (5, 7, RaisingHash()), {}),  # an unhashable key: both nodes stay, then TypeError
    ("add", (N + 11, N + 12, RaisingHash()), {}),
    ("remove_node", (4,), {}),  # a freed slot, then a new name in it
    ("add_node", ("z",), {}),
    ("add", (4, 5), {}),  # 4 is new again: never the node now in its old slot
    ("add", (5, 4), {}),
    ("add", ("z", 0), {}),
]


def run_calls(G, calls):
    """The result (key or exception type and text) of each call, in order."""
    out = []
    for op, args, kw in calls:
        try:
            if op == "add":
                out.append(("key", G.add_edge(*args, **kw)))
            else:
                getattr(G, op)(*args, **kw)
                out.append(("ok", None))
        except Exception as e:  # noqa: BLE001 - the exception is the result compared
            out.append(("raised", type(e), str(e)))
    return out


def identity_graph(cls):
    """Nodes 0 .. N-1 in slots 0 .. N-1: an int endpoint is found in its own slot."""
    G = cls()
    G.add_nodes_from(range(N))
    return G


def shifted_graph(cls):
    """The same node order, with every int's slot holding another name or a hole: the table is
    searched by name."""
    G = cls()
    G.add_nodes_from(["tmp0", "tmp1", "tmp2"])
    G.add_nodes_from(range(N))
    G.remove_node("tmp1")
    G.remove_node("tmp0")
    G.remove_node("tmp2")
    return G


def shown(x):
    return (type(x).__name__, repr(x))


def contents(G):
    """Everything a caller can read of the graph's nodes and keyed edges, with the objects' types."""
    nodes = [(shown(n), dict(d)) for n, d in G.nodes(data=True)]
    edges = [(shown(u), shown(v), shown(k), dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
    rows = [
        (shown(u), [(shown(v), [(shown(k), dict(d)) for k, d in kd.items()]) for v, kd in G[u].items()])
        for u in G
    ]
    extra = []
    if G.is_directed():
        extra = [(shown(u), [shown(v) for v in G.predecessors(u)]) for u in G]
    return nodes, edges, rows, extra, G.number_of_edges()


def progress(G):
    return G.nodes_seq, G.edges_seq, G._qvx_revision()


def records(G, start):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()[start:]]


class ModelMulti:
    """The keyed rules in plain Python: a keyless edge takes the pair's key count, stepped past
    the keys in use; an explicit key names its edge; rows list neighbours in first-edge order."""

    def __init__(self, directed, nodes):
        self.directed = directed
        self.succ = {}
        self.pred = {}
        for n in nodes:
            self.add_node(n)

    def add_node(self, n):
        if n not in self.succ:
            self.succ[n] = {}
            self.pred[n] = {}

    def add_edge(self, u, v, key=None, **attr):
        try:
            hash(key)
        except Exception:  # noqa: BLE001 - both nodes stay, the hash's own error propagates
            self.add_node(u)
            self.add_node(v)
            raise
        self.add_node(u)
        self.add_node(v)
        kd = self.succ[u].get(v)
        if kd is None:
            kd = {}
            self.succ[u][v] = kd
            if self.directed:
                self.pred[v][u] = kd
            else:
                self.succ[v][u] = kd
        if key is None:
            key = len(kd)
            while key in kd:
                key += 1
        else:
            key = next((k for k in kd if repr(k) == repr(key)), key)
        kd.setdefault(key, {}).update(attr)
        return key

    def remove_edge(self, u, v, key):
        kd = self.succ[u][v]
        del kd[key]
        if not kd:
            del self.succ[u][v]
            if self.directed:
                del self.pred[v][u]
            elif u != v:
                del self.succ[v][u]

    def remove_node(self, n):
        for v in list(self.succ[n]):
            if self.directed:
                del self.pred[v][n]
            elif v != n:
                del self.succ[v][n]
        for w in list(self.pred[n]):
            del self.succ[w][n]
        del self.succ[n]
        del self.pred[n]

    def edges(self):
        """Directed: by source in node order, targets in row order, keys in key order. Undirected:
        each edge once."""
        if self.directed:
            return [(u, v, k) for u, row in self.succ.items() for v, kd in row.items() for k in kd]
        seen, out = set(), []
        for u, row in self.succ.items():
            for v, kd in row.items():
                if v not in seen:
                    out.extend((u, v, k) for k in kd)
            seen.add(u)
        return out


def model_results(cls, calls):
    M = ModelMulti(cls is _qvx.MultiDiGraph, range(N))
    out = []
    for op, args, kw in calls:
        try:
            r = getattr(M, op)(*args, **kw)
            out.append(("key", r) if op == "add_edge" else ("ok", None))
        except Exception as e:  # noqa: BLE001
            out.append(("raised", type(e)))
    return M, out


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_add_edge_table_is_the_same_on_every_road(cls):
    A, B = identity_graph(cls), shifted_graph(cls)
    ra, rb = len(A.decision_records()), len(B.decision_records())
    pa, pb = progress(A), progress(B)
    got_a, got_b = run_calls(A, CALLS), run_calls(B, CALLS)
    assert [(r[0], shown(r[1])) if r[0] != "raised" else r for r in got_a] == [
        (r[0], shown(r[1])) if r[0] != "raised" else r for r in got_b
    ]
    assert contents(A) == contents(B)
    assert [a - b for a, b in zip(progress(A), pa)] == [a - b for a, b in zip(progress(B), pb)]
    assert records(A, ra) == records(B, rb)
    # A value kept by identity is the caller's own object in both.
    assert A.get_edge_data(2, 5)[0]["tags"] is TAGS and B.get_edge_data(2, 5)[0]["tags"] is TAGS


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_add_edge_table_follows_the_keyed_rules(cls):
    calls = [("add_edge" if op == "add" else op, args, kw) for op, args, kw in CALLS]
    M, expected = model_results(cls, calls)
    for G in (identity_graph(cls), shifted_graph(cls)):
        got = run_calls(G, CALLS)
        assert [(r[0], shown(r[1])) if r[0] != "raised" else r[:2] for r in got] == [
            (r[0], shown(r[1])) if r[0] != "raised" else r for r in expected
        ]
        got_edges = [(shown(u), shown(v), shown(k)) for u, v, k in G.edges(keys=True)]
        want_edges = [(shown(u), shown(v), shown(k)) for u, v, k in M.edges()]
        if not G.is_directed():  # the edge walk's order is the store's own; the rows' order is checked below
            got_edges = sorted((tuple(sorted((u, v))), k) for u, v, k in got_edges)
            want_edges = sorted((tuple(sorted((u, v))), k) for u, v, k in want_edges)
        assert got_edges == want_edges
        assert [shown(n) for n in G] == [shown(n) for n in M.succ]
        for u in M.succ:
            assert [shown(v) for v in G[u]] == [shown(v) for v in M.succ[u]]
            for v in M.succ[u]:
                assert [(shown(k), d) for k, d in G[u][v].items()] == [(shown(k), d) for k, d in M.succ[u][v].items()]


# Keyless calls and a key the pair has: the internal key a record names is the key add_edge returns.
PLAIN_CALLS = [
    ((0, 1), {}),
    ((0, 1), {}),
    ((0, 1), {"w": 1}),
    ((0, 1), {}),
    ((2, N + 1), {}),
    ((N + 2, 3), {}),
    ((N + 3, N + 4), {}),
    ((5, 5), {}),
    ((N + 5, N + 5), {}),
    ((1, 0, 0), {"w": 2, "c": 3}),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_add_edge_records_name_key_count_and_new_nodes(cls):
    first, second = ("source", "target") if cls is _qvx.MultiDiGraph else ("left", "right")
    for G in (identity_graph(cls), shifted_graph(cls)):
        known = set(G)
        M = ModelMulti(cls is _qvx.MultiDiGraph, G)
        for args, kw in PLAIN_CALLS:
            key = G.add_edge(*args, **kw)
            assert key == M.add_edge(*args, **kw)
            u, v = args[:2]
            r = G.decision_records()[-1]
            assert r["operation"] == "add_edge" and r["action"] == "allow"
            assert r["incompatibility_probability"] == pytest.approx(0.22 if u == v else 0.08)
            assert [(e["signal"], e["observed_value"], e["log_likelihood_ratio"]) for e in r["evidence"]] == [
                ("edge_key", str(key), -2.0),
                ("edge_attr_count", str(len(M.succ[u][v])), -2.0),
                (f"{first}_autocreated", str(u not in known).lower(), -1.25),
                (f"{second}_autocreated", str(v not in known).lower(), -1.25),
            ]
            known.update((u, v))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_reused_slot_of_a_removed_int_node_is_not_taken_for_it(cls):
    """A name that took a freed slot (or a compacted table) never answers for the int whose number
    the slot is: the int is a new node."""
    G = identity_graph(cls)
    for n in range(N // 2 + 1):
        G.remove_node(n)  # enough holes for a table that compacts
    G.add_node("late")
    G.add_edge(0, N - 1)
    G.add_edge(1, 2)
    G.add_edge(4, N // 2 + 1)
    assert [shown(n) for n in G] == [shown(n) for n in list(range(N // 2 + 1, N)) + ["late", 0, 1, 2, 4]]
    assert G.number_of_edges() == 3
    assert list(G["late"]) == []
    assert [G.degree(n) for n in (0, 1, 2, 4, N // 2 + 1, N - 1)] == [1] * 6
