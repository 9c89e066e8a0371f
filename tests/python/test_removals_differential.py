"""Removals of the four classes against their definition, over 300 seeded runs: a graph is an
insertion-ordered dict of rows (for multigraphs a row entry is an ordered dict of keyed data, a
new edge without a key taking the count of the pair's keys, or the next free key past it), and
removals take entries out of it in place. Each run mixes removals (single nodes, few and many
nodes at once, keyed and unkeyed edges, edge lists, clearing the edges) with adds between them, on
graphs with str, tuple and int nodes, self-loops, parallel keys of different weights, holes in the
node table and slots reused by re-added nodes. After every step the graph shows its definition's
nodes, data, rows both ways, edges and their orders, as does a twin given the same calls but node
batches one node at a time; the store's revision steps once per removed node and per removed edge
(a simple store's compaction one more); and a held attribute dict stays its edge's."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


class Model:
    def __init__(self, directed, multi):
        self.directed, self.multi = directed, multi
        self.nodes = {}  # node -> data
        self.succ = {}  # node -> {nbr: data} or {nbr: {key: data}}
        self.pred = {}

    def add_node(self, n, **d):
        if n not in self.nodes:
            self.nodes[n] = {}
            self.succ[n] = {}
            self.pred[n] = {} if self.directed else self.succ[n]
        self.nodes[n].update(d)

    def add_edge(self, u, v, key=None, **d):
        self.add_node(u)
        self.add_node(v)
        if not self.multi:
            data = self.succ[u].get(v, {})
            data.update(d)
            self.succ[u][v] = data
            self.pred[v][u] = data
            return None
        keys = self.succ[u].get(v)
        if keys is None:
            keys = {}
            self.succ[u][v] = keys
            self.pred[v][u] = keys
        if key is None:
            key = len(keys)
            while key in keys:
                key += 1
        keys.setdefault(key, {}).update(d)
        return key

    def remove_node(self, n):
        for v in list(self.succ[n]):
            del self.pred[v][n]
        if self.directed:
            for w in list(self.pred[n]):
                del self.succ[w][n]
        del self.succ[n], self.pred[n], self.nodes[n]

    def has_edge(self, u, v, key=None):
        if u not in self.succ or v not in self.succ[u]:
            return False
        return key is None or not self.multi or key in self.succ[u][v]

    def remove_edge(self, u, v, key=None):
        if self.multi:
            keys = self.succ[u][v]
            del keys[key if key is not None else list(keys)[-1]]
            if keys:
                return
        del self.succ[u][v]
        if u != v or self.directed:
            del self.pred[v][u]

    def clear_edges(self):
        for n in self.succ:
            self.succ[n].clear()
            self.pred[n].clear()

    def edges(self):
        out, seen = [], set()
        for u in self.succ:
            for v, x in self.succ[u].items():
                if self.directed or v not in seen:
                    if self.multi:
                        out.extend((u, v, k, d) for k, d in x.items())
                    else:
                        out.append((u, v, x))
            seen.add(u)
        return out

    def edge_count(self):
        return len(self.edges())


def unoriented(edges, multi, directed):
    # A MultiGraph names each pair in the order of its endpoints' key texts, not of the walk: the
    # pair is compared without its orientation (its place in the order still counts).
    if not multi or directed:
        return edges
    return [tuple(sorted(e[:2], key=repr)) + e[2:] for e in edges]


def shown(G):
    edges = G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)
    rows = {n: list(G.adj[n]) for n in G}
    back = {n: list(G.pred[n]) for n in G} if G.is_directed() else None
    keyed = {n: {v: list(ks) for v, ks in G.adj[n].items()} for n in G} if G.is_multigraph() else None
    edges = unoriented([e[:-1] + (dict(e[-1]),) for e in edges], G.is_multigraph(), G.is_directed())
    return (list(G.nodes(data=True)), edges, rows, back, keyed, dict(G.degree()), G.number_of_edges())


def defined(m):
    rows = {n: list(m.succ[n]) for n in m.succ}
    back = {n: list(m.pred[n]) for n in m.succ} if m.directed else None
    keyed = {n: {v: list(ks) for v, ks in m.succ[n].items()} for n in m.succ} if m.multi else None

    def degree(n):
        if m.multi:
            c = sum(len(ks) for ks in m.succ[n].values())
            c += sum(len(ks) for ks in m.pred[n].values()) if m.directed else len(m.succ[n].get(n, ()))
        else:
            c = len(m.succ[n]) + (len(m.pred[n]) if m.directed else (n in m.succ[n]))
        return c

    edges = unoriented([e[:-1] + (dict(e[-1]),) for e in m.edges()], m.multi, m.directed)
    return (list(m.nodes.items()), edges, rows, back, keyed, {n: degree(n) for n in m.succ}, m.edge_count())


def node_name(rng, n):
    i = rng.randrange(n)
    return (i, "t") if i % 5 == 0 else ("s%d" % i if i % 3 == 0 else i)


def some_edge(m, rng):
    edges = m.edges()
    if not edges:
        return None
    e = edges[rng.randrange(len(edges))]
    if m.directed or rng.random() < 0.5:
        return e
    return (e[1], e[0]) + e[2:]  # an undirected edge named the other way round


class Both:
    """The graph under test and its twin, given the same calls (but for node batches, which the
    twin takes one node at a time)."""

    def __init__(self, cls):
        self.G, self.T = cls(), cls()

    def __getattr__(self, name):
        def call(*a, **k):
            got = getattr(self.G, name)(*a, **k)
            assert getattr(self.T, name)(*a, **k) == got
            return got

        return call


def run(cls, seed, hooks):
    rng = random.Random(seed)
    B = Both(cls)
    G = B.G
    m = Model(G.is_directed(), G.is_multigraph())
    n = rng.choice([4, 9, 30, 80])
    # Holes and reused slots: some nodes go before the edges come, some of them come back later.
    for i in range(n):
        x = node_name(rng, n)
        B.add_node(x, c=i)
        m.add_node(x, c=i)
    for x in [node_name(rng, n) for _ in range(n // 3)]:
        if x in m.nodes:
            B.remove_node(x)
            m.remove_node(x)

    def add_some(count):
        for _ in range(count):
            u = node_name(rng, n)
            v = u if rng.random() < 0.1 else node_name(rng, n)
            w = rng.choice([-2.5, 0.5, 1.0, 3.0])
            if m.multi and rng.random() < 0.3:
                key = rng.choice([0, 1, "k", ("t", 1), 7])
                B.add_edge(u, v, key=key, w=w)
                m.add_edge(u, v, key=key, w=w)
            else:
                got = B.add_edge(u, v, w=w)
                want = m.add_edge(u, v, w=w)
                assert got == want, (seed, u, v)

    add_some(rng.randrange(n, 4 * n))
    held = None
    for step in range(12):
        kind = rng.choice(["node", "few", "many", "edge", "edges", "clear_edges", "add"])
        live = list(m.nodes)
        rev = hooks.store_revision(G)
        steps = 0
        if kind == "node" and live:
            x = rng.choice(live)
            B.remove_node(x)
            m.remove_node(x)
            steps = 1
        elif kind in ("few", "many") and live:
            k = rng.randrange(1, 4) if kind == "few" else max(1, len(live) * rng.randrange(30, 90) // 100)
            doomed = [rng.choice(live) for _ in range(k)] + ["absent"]
            G.remove_nodes_from(doomed)
            for x in dict.fromkeys(doomed):
                if x in m.nodes:
                    m.remove_node(x)
                    steps += 1
            # The batch leaves what its items one by one leave.
            for x in doomed:
                if x in B.T:
                    B.T.remove_node(x)
        elif kind == "edge":
            e = some_edge(m, rng)
            if e is None:
                continue
            if m.multi and rng.random() < 0.7:
                B.remove_edge(e[0], e[1], e[2])
                m.remove_edge(e[0], e[1], e[2])
            else:
                B.remove_edge(e[0], e[1])
                m.remove_edge(e[0], e[1])
            steps = 1
        elif kind == "edges":
            batch = [e for e in (some_edge(m, rng) for _ in range(rng.randrange(1, 6))) if e]
            items = [e[:3] if m.multi and rng.random() < 0.6 else e[:2] for e in batch] + [("absent", "nowhere")]
            B.remove_edges_from(items)
            for it in items:
                if m.has_edge(*it[:2]) and (len(it) < 3 or m.has_edge(*it)):
                    m.remove_edge(*it[:2], *(it[2:] if len(it) == 3 else ()))
                    steps += 1
        elif kind == "clear_edges":
            had = m.edge_count() > 0
            B.clear_edges()
            m.clear_edges()
            steps = 1 if had else 0
        else:
            add_some(rng.randrange(1, n))
            steps = None
        assert shown(G) == defined(m), (seed, step, kind)
        assert shown(B.T) == shown(G), (seed, step, kind)
        if steps is not None:
            # A simple store's compaction (when holes outnumber nodes) takes one step more.
            extra = hooks.store_revision(G) - rev - steps
            assert extra == 0 or (extra == 1 and not m.multi and kind in ("node", "few", "many")), (seed, step, kind)
        # A held attribute dict writes through while its edge stays, and leaves with it.
        if held is not None:
            e, d = held
            if m.has_edge(*e):
                d["seen"] = step
                (B.T.adj[e[0]][e[1]][e[2]] if m.multi else B.T.adj[e[0]][e[1]])["seen"] = step
                assert (G.adj[e[0]][e[1]][e[2]] if m.multi else G.adj[e[0]][e[1]])["seen"] == step, (seed, step)
                (m.succ[e[0]][e[1]][e[2]] if m.multi else m.succ[e[0]][e[1]])["seen"] = step
            else:
                held = None
        if held is None:
            e = some_edge(m, rng)
            if e is not None:
                e = e[:3] if m.multi else e[:2]
                held = (e, G.adj[e[0]][e[1]][e[2]] if m.multi else G.adj[e[0]][e[1]])


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_removals_follow_their_definition(cls, hooks):
    for seed in range(300):
        run(cls, seed, hooks)


def keyed_state(hooks, G):
    st = hooks.multigraph_state(G) if not G.is_directed() else hooks.multidigraph_state(G)
    held = sum(st.get(k, 0) for k in ("edge_py_attrs", "edge_py_keys", "adj_py_keys", "succ_py_keys",
                                        "pred_py_keys", "keydict_pairs"))
    return {k: st[k] for k in ("stored", "store_pairs", "nodes_seq", "edges_seq", "revision")}, held


def watch_some(W, rng):
    """Hands out an attribute dict and a key dictionary of edges of W, so that its removals keep
    mirrors and key dictionaries in step; returns what must stay alive for that."""
    edges = list(W.edges(keys=True))
    out = []
    for u, v, k in rng.sample(edges, min(2, len(edges))):
        out.append(W.adj[u][v][k])
        out.append(W.get_edge_data(u, v))
    return out


def keyed_run(cls, seed, hooks):
    # The same int-keyed multigraph twice, given the same removals: the bare one holds no mirror,
    # key dictionary or override (the store alone knows its edges), the watched one holds some.
    rng = random.Random(seed)
    n = rng.choice([3, 6, 20])
    B, W = cls(), cls()
    for _ in range(rng.randrange(n, 5 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        w = rng.choice([0.5, 1.0, 7.0])  # parallel edges of different weights, keys the store's own
        assert B.add_edge(u, v, w=w) == W.add_edge(u, v, w=w)
    for step in range(10):
        alive = watch_some(W, rng)
        edges = list(W.edges(keys=True))
        kind = rng.choice(["edge", "edges", "edges", "node", "nodes"])
        label = (seed, step, kind)
        pick = (lambda: edges[rng.randrange(len(edges))]) if edges else (lambda: (0, n, 0))
        if kind == "edge":
            e = pick()
            item = e if rng.random() < 0.5 else e[:2]
            outcomes = []
            for G in (B, W):
                try:
                    G.remove_edge(*item)
                    outcomes.append(None)
                except Exception as err:  # an edge named the other way round in a MultiDiGraph
                    outcomes.append((type(err), str(err)))
            assert outcomes[0] == outcomes[1], label
        elif kind == "edges":
            items = []
            for _ in range(rng.randrange(1, 8)):
                e = pick()
                r = rng.random()
                items.append(e[:2] if r < 0.3 else (e[1], e[0], e[2]) if r < 0.45 else
                             (e[0], e[1], rng.choice([e[2], 5, None])) if r < 0.7 else
                             e + ({"w": 2.0},) if r < 0.85 else (e[0], n + 1))
            B.remove_edges_from(items)
            W.remove_edges_from(items)
        elif kind == "node":
            x = rng.randrange(n)
            if x in B:
                B.remove_node(x)
                W.remove_node(x)
        else:
            doomed = [rng.randrange(n) for _ in range(rng.randrange(1, n))]
            B.remove_nodes_from(doomed)
            W.remove_nodes_from(doomed)
        bare, held = keyed_state(hooks, B)
        watched, watched_held = keyed_state(hooks, W)
        assert bare == watched and held == 0, label
        assert watched_held > 0 or not alive or W.number_of_edges() == 0 or kind in ("node", "nodes"), label
        del alive
    assert shown(B) == shown(W), seed


@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph], ids=lambda c: c.__name__)
def test_bare_keyed_removals_match_watched_ones(cls, hooks):
    for seed in range(300):
        keyed_run(cls, seed, hooks)
