"""The Python-side mirrors of Graph (live edge dicts, row dicts, display objects) against a small
dict-of-dicts model, over random runs of additions, removals and writes through the live dicts,
and through the copies, pickles and subgraphs made from the result."""

import copy
import pickle
import random

import pytest
import rodozezu.exception as rx

from quorvex import _qvx

Graph = _qvx.Graph


# ---- node names as the graph keys them ----


def _inner_key(x):
    # Inside a tuple a bool counts as its int, a float keeps its own spelling.
    if isinstance(x, bool):
        return ("n", int(x))
    if isinstance(x, int):
        return ("n", x)
    if isinstance(x, float):
        return ("f", repr(x))
    if isinstance(x, str):
        return ("s", x)
    if isinstance(x, tuple):
        return ("t", tuple(_inner_key(e) for e in x))
    raise AssertionError("no key for %r" % (x,))


def nkey(x):
    """The node an object names: 1, 1.0 and True are one node; (1, 2) and (True, 2) are one node,
    (1.0, 2) is another."""
    if isinstance(x, float) and x.is_integer():
        return ("n", int(x))
    return _inner_key(x)


def differs(shown, given):
    """Whether a row cell keeps the object it was given instead of the node's own."""
    if shown is given:
        return False
    if type(shown) is not type(given):
        return True
    return shown != given


def typed(x):
    return (type(x).__name__, repr(x))


def sig(d):
    return [(k, typed(v)) for k, v in d.items()]


# ---- the model ----


class Model:
    """Nodes in insertion order with their display object and attribute dict; rows in the order
    edges reached them, each cell holding the object the row shows; one attribute dict per edge."""

    def __init__(self):
        self.nodes = {}  # key -> [display, attrs]
        self.adj = {}  # key -> {key: cell display}
        self.edata = {}  # frozenset of the endpoint keys -> attrs
        self.live = {}  # the same keys -> the graph's live dict once handed out

    @staticmethod
    def ekey(a, b):
        return frozenset((a, b))

    def _ensure(self, obj):
        k = nkey(obj)
        if k not in self.nodes:
            self.nodes[k] = [obj, {}]
            self.adj[k] = {}
        return k

    def add_node(self, obj, attrs):
        k = self._ensure(obj)
        self.nodes[k][1].update(attrs)

    def add_edge(self, u, v, attrs):
        ku = self._ensure(u)
        kv = self._ensure(v)
        e = self.ekey(ku, kv)
        if e not in self.edata:
            self.edata[e] = {}
            shown_v, shown_u = self.nodes[kv][0], self.nodes[ku][0]
            self.adj[ku][kv] = v if differs(shown_v, v) else shown_v
            if kv != ku:
                self.adj[kv][ku] = u if differs(shown_u, u) else shown_u
        self.edata[e].update(attrs)

    def has_node(self, obj):
        return nkey(obj) in self.nodes

    def has_edge(self, u, v):
        return self.ekey(nkey(u), nkey(v)) in self.edata

    def remove_edge(self, u, v):
        ku, kv = nkey(u), nkey(v)
        e = self.ekey(ku, kv)
        del self.edata[e]
        self.live.pop(e, None)
        del self.adj[ku][kv]
        if kv != ku:
            del self.adj[kv][ku]

    def remove_node(self, obj):
        k = nkey(obj)
        for m in list(self.adj[k]):
            self.remove_edge(self.nodes[k][0], self.nodes[m][0])
        del self.adj[k]
        del self.nodes[k]

    def display(self, k):
        return self.nodes[k][0]

    def edges(self):
        """(u shown, v shown, attrs, edge key) in the graph's canonical order."""
        seen = set()
        for ku in self.nodes:
            for kv, cell in self.adj[ku].items():
                if kv not in seen:
                    e = self.ekey(ku, kv)
                    yield self.display(ku), cell, self.edata[e], e
            seen.add(ku)

    def degree(self, k):
        return len(self.adj[k]) + (1 if k in self.adj[k] else 0)

    # -- derived models --

    def rebuilt(self, keep=None, attrs=copy.copy):
        """A new model as the full copy or a subgraph builds it: the kept nodes in node order, then
        the kept edges in canonical order, each row cell showing what it showed here."""
        out = Model()
        for k, (shown, a) in self.nodes.items():
            if keep is None or k in keep:
                out.nodes[k] = [shown, attrs(a)]
                out.adj[k] = {}
        for ku in out.nodes:
            for kv in self.adj[ku]:
                if kv not in out.nodes:
                    continue
                e = self.ekey(ku, kv)
                if e in out.edata:
                    continue
                out.edata[e] = attrs(self.edata[e])
                out.adj[ku][kv] = self.adj[ku][kv]
                if kv != ku:
                    out.adj[kv][ku] = self.adj[kv][ku]
        return out

    def verbatim(self, attrs=copy.copy):
        """A new model with the same rows in the same orders."""
        out = Model()
        for k, (shown, a) in self.nodes.items():
            out.nodes[k] = [shown, attrs(a)]
            out.adj[k] = dict(self.adj[k])
        for e, d in self.edata.items():
            out.edata[e] = attrs(d)
        return out


# ---- node objects by kind ----


def fresh_str(i):
    # A new string object on every call, so that identity says which object the graph kept.
    return "".join(["v", str(i)])


def int_node(rng, n):
    return rng.randrange(n)


def str_node(rng, n):
    return fresh_str(rng.randrange(n))


def mixed_node(rng, n):
    """Ints, floats, bools, strings and tuples, several objects naming one node."""
    i = rng.randrange(n)
    return rng.choice([
        lambda: i,
        lambda: float(i),
        lambda: i + 0.5,
        lambda: bool(i % 2),
        lambda: fresh_str(i),
        lambda: (i % 3, i),
        lambda: (bool(i % 3 == 1), i) if i % 3 < 2 else (i % 3, i),  # the same node as (i % 3, i)
        lambda: ("t", (i % 2, "x")),
        lambda: ("t", (bool(i % 2), "x")),
    ])()


def twin_node(rng, n):
    """As mixed_node, with nodes that are distinct though Python calls them equal."""
    i = rng.randrange(n)
    if rng.random() < 0.25:
        return rng.choice([(float(i % 3), i), ("t", (float(i % 2), "x"))])
    return mixed_node(rng, n)


NODE_KINDS = {"int": int_node, "str": str_node, "mixed": mixed_node, "twins": twin_node}


def _alias_inner(x):
    if type(x) is bool:
        return int(x)
    if type(x) is int and x in (0, 1):
        return bool(x)
    if type(x) is tuple:
        return tuple(_alias_inner(e) for e in x)
    return x


def mixed_alias(rng, x):
    """Another object naming the same node as x."""
    if type(x) is bool:
        return int(x)
    if type(x) is int:
        return rng.choice([float(x), bool(x)] if x in (0, 1) else [float(x)])
    if type(x) is float and x.is_integer():
        return int(x)
    if type(x) is str:
        return "".join(list(x))
    if type(x) is tuple:
        return _alias_inner(x)
    return x


ALIASES = {
    int_node: lambda rng, x: x,
    str_node: lambda rng, x: "".join(list(x)),
    mixed_node: mixed_alias,
    twin_node: mixed_alias,
}


# ---- random runs ----


class Run:
    """One graph and its model driven by one random generator."""

    def __init__(self, G, model, rng, make_node, n):
        self.G, self.M, self.rng, self.make_node, self.n = G, model, rng, make_node, n
        self.tick = 0
        self.stale = []  # live dicts of edges that were removed since
        self.row_views = True  # whether rows are also read through the G[u] and G.adj[u] views

    def node(self):
        return self.make_node(self.rng, self.n)

    def existing_node(self):
        # An existing node, often by another object naming it where the kind has one.
        return self.alias(self.M.display(self.rng.choice(list(self.M.nodes))))

    def alias(self, x):
        if self.rng.random() < 0.4:
            return x
        return ALIASES[self.make_node](self.rng, x)

    def attrs(self):
        self.tick += 1
        r = self.rng.random()
        if r < 0.3:
            return {}
        if r < 0.6:
            return {"w": self.tick}
        if r < 0.8:
            return {"w": self.tick + 0.5, "c": fresh_str(self.tick)}
        return {"p": [self.tick], "w": self.tick}  # a mutable value the graph must hand back as is

    # -- one random step --

    def step(self):
        G, M, rng = self.G, self.M, self.rng
        r = rng.random()
        if r < 0.22 or not M.edata:
            u, v, a = self.node(), self.node(), self.attrs()
            G.add_edge(u, v, **a)
            M.add_edge(u, v, a)
        elif r < 0.32:
            kw = self.attrs() if rng.random() < 0.3 else {}
            items = []
            for _ in range(rng.randrange(1, 8)):
                u, v = self.node(), self.node()
                items.append((u, v, self.attrs()) if rng.random() < 0.6 else (u, v))
            G.add_edges_from(items, **kw)
            for it in items:
                d = dict(kw)
                d.update(it[2] if len(it) == 3 else {})
                M.add_edge(it[0], it[1], d)
            for it in items:
                if len(it) == 3:
                    it[2]["after"] = 1  # the graph copied the item's dict
        elif r < 0.38:
            kw = {"x": self.tick} if rng.random() < 0.5 else {}
            items = []
            for _ in range(rng.randrange(1, 5)):
                n = self.node()
                # A bare pair is read as (node, attrs): tuple nodes of two go with a dict.
                bare = not (isinstance(n, tuple) and len(n) == 2) and rng.random() < 0.5
                items.append(n if bare else (n, {"y": fresh_str(self.tick)} if rng.random() < 0.7 else {}))
            G.add_nodes_from(items, **kw)
            for it in items:
                if isinstance(it, tuple) and len(it) == 2 and isinstance(it[1], dict):
                    d = dict(kw)
                    d.update(it[1])
                    M.add_node(it[0], d)
                else:
                    M.add_node(it, dict(kw))
            for it in items:
                if isinstance(it, tuple) and len(it) == 2 and isinstance(it[1], dict):
                    it[1]["after"] = 1
        elif r < 0.46:
            n = self.existing_node() if rng.random() < 0.8 else self.node()
            if M.has_node(n):
                self.drop_live_of_node(nkey(n))
                G.remove_node(n)
                M.remove_node(n)
            else:
                with pytest.raises(rx.RodozezUError):
                    G.remove_node(n)
        elif r < 0.54:
            u, v, _, _ = rng.choice(list(M.edges()))
            u, v = self.alias(u), self.alias(v)
            if rng.random() < 0.5:
                u, v = v, u
            if M.has_edge(u, v):
                self.drop_live(M.ekey(nkey(u), nkey(v)))
                G.remove_edge(u, v)
                M.remove_edge(u, v)
        elif r < 0.6:
            items = []
            for _ in range(rng.randrange(1, 5)):
                if rng.random() < 0.7:
                    u, v, _, _ = rng.choice(list(M.edges()))
                    u, v = self.alias(u), self.alias(v)
                else:
                    u, v = self.node(), self.node()
                items.append((u, v) if rng.random() < 0.7 else (v, u, {"ignored": 1}))
            G.remove_edges_from(items)
            for it in items:
                if M.has_edge(it[0], it[1]):
                    self.drop_live(M.ekey(nkey(it[0]), nkey(it[1])))
                    M.remove_edge(it[0], it[1])
        elif r < 0.64:
            items = [self.existing_node() if rng.random() < 0.7 else self.node() for _ in range(rng.randrange(1, 4))]
            G.remove_nodes_from(items)
            for n in items:
                if M.has_node(n):
                    self.drop_live_of_node(nkey(n))
                    M.remove_node(n)
        else:
            self.write()

    def drop_live(self, e):
        if e in self.M.live:
            self.stale.append(self.M.live[e])

    def drop_live_of_node(self, k):
        for m in self.M.adj[k]:
            self.drop_live(self.M.ekey(k, m))

    def write(self):
        """A write through one of the ways the graph hands out its live dicts."""
        G, M, rng = self.G, self.M, self.rng
        self.tick += 1
        r = rng.random()
        if r < 0.25:
            u, v, md, e = rng.choice(list(M.edges()))
            d = G[self.alias(u)][self.alias(v)]
            d["w"] = self.tick
            md["w"] = self.tick
            self.note_live(e, d)
        elif r < 0.45:
            u, v, md, e = rng.choice(list(M.edges()))
            d = G.edges[self.alias(v), self.alias(u)]
            d["w"] = self.tick * 2
            md["w"] = self.tick * 2
            self.note_live(e, d)
        elif r < 0.6:
            model_edges = list(M.edges())
            for (u, v, d), (_, _, md, e) in zip(G.edges(data=True), model_edges):
                if rng.random() < 0.5:
                    d["k"] = (u, v)
                    md["k"] = (u, v)
                self.note_live(e, d)
        elif r < 0.75:
            k = rng.choice(list(M.nodes))
            G.nodes[self.alias(M.display(k))]["x"] = self.tick
            M.nodes[k][1]["x"] = self.tick
        elif r < 0.85 and self.stale:
            # A dict whose edge has gone is the graph's no longer.
            rng.choice(self.stale)["w"] = -1
        else:
            # A native reader in between: the writes so far reach the store.
            expect = sum(d.get("w", 1) for _, _, d, _ in M.edges())
            assert G.size(weight="w") == pytest.approx(float(expect))

    def note_live(self, e, d):
        held = self.M.live.setdefault(e, d)
        assert held is d, "the edge's live dict was replaced by another object"


# ---- the checks ----


def check_rows(H, M, identity=True, row_views=True):
    """Nodes, rows, the adjacency, degrees and node data of H against M; the rows as neighbour lists
    and, with row_views, as the G[u] and G.adj[u] views."""
    nodes = list(H)
    assert [typed(n) for n in nodes] == [typed(M.display(k)) for k in M.nodes]
    if identity:
        for n, k in zip(nodes, M.nodes):
            if type(n) is not int:
                assert n is M.display(k)
    assert [(typed(n), sig(d)) for n, d in H.nodes(data=True)] == [
        (typed(M.display(k)), sig(a)) for k, (_, a) in M.nodes.items()
    ]
    expect_rows = [[(typed(c), sig(M.edata[M.ekey(k, m)])) for m, c in M.adj[k].items()] for k in M.nodes]
    assert [[(typed(v), sig(H[n][v])) for v in H.neighbors(n)] for n in nodes] == expect_rows
    if row_views:
        assert [[(typed(v), sig(d)) for v, d in H[n].items()] for n in nodes] == expect_rows
        assert [[(typed(v), sig(H.adj[n][v])) for v in H.adj[n]] for n in H.adj] == expect_rows
    if identity:
        for n, k in zip(nodes, M.nodes):
            for v, c in zip(H[n] if row_views else H.neighbors(n), M.adj[k].values()):
                if type(c) is not int:
                    assert v is c
    assert [(typed(n), d) for n, d in H.degree] == [(typed(M.display(k)), M.degree(k)) for k in M.nodes]


def check_edges(H, M, identity=True):
    """The edge walks of H against M: with data (one pass, the live dicts), by attribute name."""
    expect = list(M.edges())
    got = list(H.edges(data=True))
    assert [(typed(u), typed(v), sig(d)) for u, v, d in got] == [(typed(u), typed(v), sig(d)) for u, v, d, _ in expect]
    for (u, v, d), (mu, mv, md, e) in zip(got, expect):
        assert d is H[u][v] and d is H[v][u] and d is H.edges[u, v]
        if identity:
            held = M.live.setdefault(e, d)
            assert held is d, "the edge's live dict was replaced by another object"
            for name, value in md.items():
                if isinstance(value, list):
                    assert d[name] is value
    assert [(typed(u), typed(v), typed(x)) for u, v, x in H.edges(data="w", default="none")] == [
        (typed(u), typed(v), typed(d.get("w", "none"))) for u, v, d, _ in expect
    ]
    assert H.number_of_edges() == len(expect)
    assert H.size(weight="w") == pytest.approx(float(sum(d.get("w", 1) for _, _, d, _ in expect)))


def check(H, M, identity=True, row_views=True):
    check_rows(H, M, identity, row_views)
    check_edges(H, M, identity)


def adopt(H, M):
    """Once H matched M by value: M takes H's own objects, so that identity is checked from now on."""
    for n, k in zip(list(H), list(M.nodes)):
        M.nodes[k] = [n, dict(H.nodes[n])]
        for v, m in zip(H.neighbors(n), list(M.adj[k])):
            M.adj[k][m] = v
    for u, v, d, e in list(M.edges()):
        M.edata[e] = dict(H[u][v])


# (name, make, the model of what it makes, whether attribute values are shared)
DERIVED = [
    ("copy", lambda G: G.copy(), lambda M: M.rebuilt(), True),
    ("copy.copy", copy.copy, lambda M: M.verbatim(), True),
    ("deepcopy", copy.deepcopy, lambda M: M.rebuilt(), True),
    ("pickle 2", lambda G: pickle.loads(pickle.dumps(G, 2)), lambda M: M.verbatim(copy.deepcopy), False),
    ("pickle 5", lambda G: pickle.loads(pickle.dumps(G, 5)), lambda M: M.verbatim(copy.deepcopy), False),
]


def check_independent(G, M, H, HM, row_views):
    """Writes to either graph's live dicts stay in that graph."""
    if HM.edata:
        u, v, hd, _ = next(HM.edges())
        H[u][v]["only_here"] = 1
        hd["only_here"] = 1
        assert "only_here" not in G[u][v]
    if M.edata:
        u, v, md, _ = next(M.edges())
        G[u][v]["only_there"] = 2
        md["only_there"] = 2
    k = next(iter(HM.nodes), None)
    if k is not None:
        H.nodes[HM.display(k)]["only_here"] = 3
        HM.nodes[k][1]["only_here"] = 3
        assert "only_here" not in G.nodes[HM.display(k)]
    check(G, M, row_views=row_views)
    check(H, HM, identity=False, row_views=row_views)


# ---- the scenarios ----


SCENARIOS = [
    # (seed, node kind, node range, edges of the first batch, steps)
    (1, "int", 12, 6, 60),
    (2, "int", 150, 320, 250),
    (3, "str", 15, 8, 80),
    (4, "str", 120, 250, 300),
    (5, "mixed", 10, 5, 80),
    (6, "mixed", 40, 20, 300),
    (7, "mixed", 200, 300, 300),
    (8, "twins", 10, 5, 80),
    (9, "twins", 60, 60, 300),
]
IDS = ["%s-%d" % (s[1], s[0]) for s in SCENARIOS]


def run_scenario(seed, kind, n, first, steps):
    rng = random.Random(seed)
    run = Run(Graph(), Model(), rng, NODE_KINDS[kind], n)
    # Rows holding twins are read through neighbour lists only (see test_row_views_keep_twins_apart).
    run.row_views = kind != "twins"
    # The integer batch paths on a fresh graph, then the general ones.
    batch = [(run.node(), run.node()) for _ in range(first)]
    run.G.add_edges_from(batch)
    for u, v in batch:
        run.M.add_edge(u, v, {})
    for i in range(steps):
        run.step()
        if i % 50 == 49:
            check(run.G, run.M, row_views=run.row_views)
    return run


@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_mirrors_follow_the_model(seed, kind, n, first, steps):
    run = run_scenario(seed, kind, n, first, steps)
    check(run.G, run.M, row_views=run.row_views)
    # A second pass hands out the same live dicts.
    check_edges(run.G, run.M)


@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_derived_graphs_follow_the_model(seed, kind, n, first, steps):
    run = run_scenario(seed, kind, n, first, steps)
    G, M = run.G, run.M
    for name, derive, expect, shares_values in DERIVED:
        try:
            H = derive(G)
            HM = expect(M)
            check(H, HM, identity=False, row_views=run.row_views)
            if shares_values:
                for (_, _, d), (_, _, md, _) in zip(H.edges(data=True), HM.edges()):
                    for attr, value in md.items():
                        if isinstance(value, list):
                            assert d[attr] is value
            check_independent(G, M, H, HM, run.row_views)
        except AssertionError as e:
            e.add_note("made by " + name)
            raise


@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS, ids=IDS)
def test_subgraph_follows_the_model(seed, kind, n, first, steps):
    run = run_scenario(seed, kind, n, first, steps)
    G, M = run.G, run.M
    rng = random.Random(seed * 31)
    keys = [k for k in M.nodes if rng.random() < 0.5]
    rng.shuffle(keys)
    # Each kept node by its display object or another object naming it; strangers are skipped.
    given = [run.alias(M.display(k)) for k in keys] + [fresh_str(-1), (-1, "absent")]
    S = G.subgraph(given)
    SM = M.rebuilt(keep=set(keys))
    check(S, SM, identity=False, row_views=run.row_views)
    for n, k in zip(S, SM.nodes):
        if type(n) is not int:
            assert n is M.display(k)
    check_independent(G, M, S, SM, run.row_views)


@pytest.mark.parametrize("protocol", [2, 5])
@pytest.mark.parametrize("seed,kind,n,first,steps", SCENARIOS[::2], ids=IDS[::2])
def test_restored_graph_goes_on_like_the_model(seed, kind, n, first, steps, protocol):
    run = run_scenario(seed, kind, n, first, steps)
    rv = run.row_views
    H = pickle.loads(pickle.dumps(run.G, protocol))
    HM = run.M.verbatim(copy.deepcopy)
    check(H, HM, identity=False, row_views=rv)
    # The restored graph's own objects are the ones it hands back from now on.
    adopt(H, HM)
    check(H, HM, row_views=rv)
    on = Run(H, HM, random.Random(seed + 1000), run.make_node, n)
    for i in range(steps // 2):
        on.step()
        if i % 40 == 39:
            check(H, HM, row_views=rv)
    check(H, HM, row_views=rv)


class ZeroLike:
    """Equal to 0 and hashed like it, yet keyed by its repr: a node of its own."""

    def __hash__(self):
        return hash(0)

    def __eq__(self, other):
        return other == 0 or isinstance(other, ZeroLike)

    def __repr__(self):
        return "ZeroLike()"


@pytest.mark.xfail(
    strict=True,
    reason="G[u] and G.adj[u] key their row by display objects: two neighbours that Python calls equal "
    "(distinct nodes such as (0, 6) and (0.0, 6)) come out as one, paired with the later one's dict",
)
@pytest.mark.parametrize("a, b", [((0, 6), (0.0, 6)), (("t", (0, "x")), ("t", (0.0, "x"))), (0, ZeroLike())],
                         ids=["tuples", "nested", "custom-eq"])
def test_row_views_keep_twins_apart(a, b):
    G = Graph()
    G.add_edge("u", a, w=1)
    G.add_edge("u", b, w=2)
    assert G.neighbors("u") == [a, b] and G["u"][a] == {"w": 1} and G["u"][b] == {"w": 2}
    row = G["u"]
    assert len(row) == 2
    assert [(typed(v), d) for v, d in row.items()] == [(typed(a), {"w": 1}), (typed(b), {"w": 2})]
    assert [typed(v) for v in row] == [typed(v) for v in G.adj["u"]] == [typed(a), typed(b)]
