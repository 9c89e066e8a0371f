"""Random calls on one Graph with hostile objects (raising __hash__, __eq__ or __repr__, equal but
distinct names, values that hold themselves, iterators that fail midway), with the graph's
invariants checked after every call.

Each pool of node objects runs ROUNDS rounds of STEPS calls from a fixed seed, the same every time.
To run other rounds, and each pool for at least that many seconds:
    QVX_FUZZ_SEED=123 QVX_FUZZ_SECONDS=60 make test-python
A failure names the seed of its round and the calls before it.
"""

import copy
import pickle
import random

import pytest

from quorvex import _qvx

from fuzz_helpers import (  # noqa: F401  (BadRepr and Boom are used by other tests)
    MOOD, VALUE_SPECS, BadEq, BadRepr, Boom, Draws, hashes, logged_round, make, run_rounds, safe_repr, seed_from_env, show,
)

Graph = _qvx.Graph

SEED = seed_from_env(20261215)
ROUNDS = 240  # of the default run
STEPS = 120  # calls per round


# ---- object specs: each call is logged by the specs it used, so a failure reads as a repro ----


# Nodes named by their canonical keys alone: hostile objects here are refused whole or never compared.
KEYED = [
    ("int", 0), ("int", 1), ("int", 2), ("int", 3), ("int", 5), ("int", 2**70),
    ("float", 1.0), ("float", 2.5), ("float", -0.0), ("float", float(2**70)), ("bool", True), ("bool", False),
    ("str", "a"), ("str", "b"), ("str", "\ud800"),
    ("tuple", (1, 2)), ("tuple", (True, 2)), ("tuple", (0, True)), ("tuple", ()),
    ("nan",), ("bad_hash", 1), ("bad_repr",), ("unhashable",), ("none",),
]
# Distinct nodes that Python calls equal to others: 0 and ZeroTwin(), (1, 2) and (1.0, 2).
TWINS = [("zero_twin",), ("tuple", (1.0, 2))]
# Nodes whose __eq__ raises next to a node of the same hash, or whose hashing breaks later.
RAISING = [("bad_eq", 1), ("bad_eq", 2), ("moody", 1), ("moody", 2)]

# ---- invariants ----


def check_invariants(G):
    nodes = list(G)
    assert len(G) == G.number_of_nodes() == len(nodes) == len(list(G.nodes)) == len(set(map(id, nodes)))
    for n in nodes:
        if hashes(n):
            assert G.has_node(n) and n in G
    edges = list(G.edges)
    assert G.number_of_edges() == len(edges)
    for u, v in edges:
        if hashes(u) and hashes(v):
            assert G.has_edge(u, v) and G.has_edge(v, u)
            assert v in G[u] and u in G[v]
    degrees = list(G.degree)
    assert [id(n) for n, _ in degrees] == [id(n) for n in nodes]
    assert sum(d for _, d in degrees) == 2 * G.number_of_edges()
    for n, d in degrees:
        if hashes(n):
            row = G[n]
            assert d == len(row) + (1 if n in row else 0)
            assert [id(x) for x in G.adj[n]] == [id(x) for x in row]
            assert [id(x) for x in row] == [id(x) for x in G.neighbors(n)] and len(list(row)) == len(row)


# ---- the calls ----


class Box:
    """What the calls act on: the graph, and the graphs the last call made with their sources."""

    def __init__(self):
        self.G = Graph()
        self.made = []


class Fuzz(Draws):
    """Draws calls. Each is a text and a function of a Box, so that a run can be replayed."""

    def draw(self, G):
        self.nodes = list(G)
        ops = [
            (8, self.add_edge), (4, self.add_node), (3, self.add_nodes_from), (4, self.add_edges_from),
            (3, self.remove_node), (3, self.remove_edge), (2, self.remove_nodes_from), (2, self.remove_edges_from),
            (4, self.write), (2, self.queries), (1, self.derive), (1, self.subgraph), (1, self.nbunch),
            (1, self.mood), (0.3, self.clear_edges),
        ]
        op = self.rng.choices([o for _, o in ops], weights=[w for w, _ in ops])[0]
        return op(G)

    # -- the calls: each returns (text, act) --

    def add_edge(self, G):
        (tu, u), (tv, v) = self.graph_node(), self.graph_node()
        a, at = self.attrs()
        return "G.add_edge(%s, %s, %s)" % (tu, tv, at), lambda b: b.G.add_edge(u, v, **a)

    def add_node(self, G):
        t, n = self.node()
        a, at = self.attrs()
        return "G.add_node(%s, %s)" % (t, at), lambda b: b.G.add_node(n, **a)

    def add_nodes_from(self, G):
        arg, text = self.nodes_arg(self.rng.randrange(1, 5))
        a, at = self.attrs()
        return "G.add_nodes_from(%s, %s)" % (text, at), lambda b: b.G.add_nodes_from(arg(), **a)

    def add_edges_from(self, G):
        arg, text = self.edges_arg(self.rng.randrange(1, 5), True)
        return "G.add_edges_from(%s)" % text, lambda b: b.G.add_edges_from(arg())

    def remove_node(self, G):
        t, n = self.graph_node()
        return "G.remove_node(%s)" % t, lambda b: b.G.remove_node(n)

    def remove_edge(self, G):
        edges = list(G.edges)
        if edges and self.rng.random() < 0.7:
            u, v = self.rng.choice(edges)
            tu, tv = "node:" + safe_repr(u), "node:" + safe_repr(v)
        else:
            (tu, u), (tv, v) = self.graph_node(), self.graph_node()
        return "G.remove_edge(%s, %s)" % (tu, tv), lambda b: b.G.remove_edge(u, v)

    def remove_nodes_from(self, G):
        arg, text = self.nodes_arg(self.rng.randrange(1, 4))
        return "G.remove_nodes_from(%s)" % text, lambda b: b.G.remove_nodes_from(arg())

    def remove_edges_from(self, G):
        arg, text = self.edges_arg(self.rng.randrange(1, 4), False)
        return "G.remove_edges_from(%s)" % text, lambda b: b.G.remove_edges_from(arg())

    def write(self, G):
        rng = self.rng
        edges = list(G.edges)
        spec = rng.choice(VALUE_SPECS)
        r = rng.random()
        if edges and r < 0.4:
            u, v = rng.choice(edges)
            text = "G[%s][%s]['w'] = %s" % (safe_repr(u), safe_repr(v), show(spec))

            def act(b):
                b.G[u][v]["w"] = make(spec)
        elif edges and r < 0.6:
            u, v = rng.choice(edges)
            text = "G.edges[%s, %s]['c'] = %s" % (safe_repr(v), safe_repr(u), show(spec))

            def act(b):
                b.G.edges[v, u]["c"] = make(spec)
        elif r < 0.75:
            text = "for u, v, d in G.edges(data=True): d['k'] = %s" % show(spec)

            def act(b):
                for _, _, d in b.G.edges(data=True):
                    d["k"] = make(spec)
        else:
            t, n = self.graph_node()
            text = "G.nodes[%s]['x'] = %s" % (t, show(spec))

            def act(b):
                b.G.nodes[n]["x"] = make(spec)
        return text, act

    def queries(self, G):
        (tu, u), (tv, v) = self.graph_node(), self.graph_node()

        def act(b):
            G = b.G
            for q in (lambda: G.has_node(u), lambda: u in G, lambda: G.has_edge(u, v), lambda: G.nodes[u],
                      lambda: dict(G.adj[u]), lambda: G.degree[u], lambda: list(G.neighbors(u)),
                      lambda: G.get_edge_data(u, v), lambda: G.size(weight="w"),
                      lambda: G.number_of_edges_between(u, v)):
                try:
                    q()
                except Exception:
                    pass

        return "queries(%s, %s)" % (tu, tv), act

    def derive(self, G):
        name, make_copy = self.rng.choice(DERIVED)
        go_on = self.rng.random() < 0.5

        def act(b):
            H = make_copy(b.G)
            b.made.append((H, b.G))
            if go_on:
                b.G = H

        return "H = %s%s" % (name, "; G = H" if go_on else ""), act

    def subgraph(self, G):
        arg, text = self.nodes_arg(self.rng.randrange(0, 6))

        def act(b):
            b.made.append((b.G.subgraph(arg()), None))

        return "G.subgraph(%s)" % text, act

    def nbunch(self, G):
        arg, text = self.nodes_arg(self.rng.randrange(0, 4))
        which = self.rng.randrange(3)

        def act(b):
            if which == 0:
                b.G.edges(nbunch=arg())
            elif which == 1:
                list(b.G.degree(arg()))
            else:
                b.made.append((b.G.edge_subgraph(b.G.edges(nbunch=arg())), None))

        return ["G.edges(nbunch=%s)", "list(G.degree(%s))", "G.edge_subgraph(G.edges(nbunch=%s))"][which] % text, act

    def mood(self, G):
        broken = not MOOD["broken"]
        MOOD["broken"] = broken  # drawing later calls sees the new mood too

        def act(b):
            MOOD["broken"] = broken

        return "Moody objects %s" % ("break" if broken else "mend"), act

    def clear_edges(self, G):
        return "G.clear_edges()", lambda b: b.G.clear_edges()


DERIVED = [
    ("G.copy()", Graph.copy),
    ("copy.copy(G)", copy.copy),
    ("copy.deepcopy(G)", copy.deepcopy),
    ("pickle.loads(pickle.dumps(G, 2))", lambda g: pickle.loads(pickle.dumps(g, 2))),
    ("pickle.loads(pickle.dumps(G, 5))", lambda g: pickle.loads(pickle.dumps(g, 5))),
]


def apply(box, act):
    """One call: it may raise any ordinary exception, never anything else."""
    box.made.clear()
    try:
        act(box)
    except Exception:
        pass
    if len(box.G) > 40:
        box.G.clear()


def check_box(box):
    check_invariants(box.G)
    for H, source in box.made:
        check_invariants(H)
        if source is not None:  # a copy or a restored pickle
            assert (len(H), H.number_of_edges()) == (len(source), source.number_of_edges())


def run_round(seed, specs, steps=STEPS):
    """Runs one round; returns its calls as (text, act) pairs."""
    f = Fuzz(random.Random(seed), specs)
    box = Box()
    calls = []
    with logged_round(seed) as texts:
        for _ in range(steps):
            calls.append(f.draw(box.G))
            texts.append(calls[-1][0])
            apply(box, calls[-1][1])
            check_box(box)
    return calls


POOLS = [
    pytest.param(KEYED, id="keyed"),
    pytest.param(KEYED + TWINS, id="twins", marks=pytest.mark.xfail(
        strict=True,
        reason="G[u] and G.adj[u] merge neighbours that Python calls equal but the graph keeps apart "
        "((1, 2) and (1.0, 2), 0 and ZeroTwin()): list(G[u]) is shorter than len(G[u])")),
    pytest.param(KEYED + RAISING, id="raising", marks=pytest.mark.xfail(
        strict=True,
        reason="list(G) and list(G.nodes) build the node-key mirror from the node objects, so they raise the "
        "node's own error: an __eq__ that raises next to a node of the same hash (add_edge(BadEq(1), True)), "
        "or a __hash__ that raises by the time the graph or a copy of it is first iterated")),
]


@pytest.mark.parametrize("specs", POOLS)
def test_invariants_hold_under_hostile_calls(specs):
    run_rounds(run_round, specs, SEED, ROUNDS)


@pytest.mark.xfail(
    strict=True,
    reason="list(G) builds the node-key mirror, a dict keyed by the node objects, so a node's __eq__ runs "
    "against any node of the same hash and its error escapes from the iteration",
)
@pytest.mark.parametrize("first, second", [(True, BadEq(1)), (BadEq(1), True), (2, BadEq(2))],
                         ids=["node-first", "bad-first", "two"])
def test_iteration_never_compares_node_objects(first, second):
    G = Graph()
    G.add_edge(first, second)  # two nodes: one keyed by its value, the other by its repr
    assert len(G) == 2 and G.has_node(first) and G.has_node(second)
    assert [id(n) for n in G] == [id(first), id(second)]
