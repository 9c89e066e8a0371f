"""Loads of keyed graphs whose nodes are shown by texts: the restore adds the edges one by one with
each endpoint found by the identity of its node's display object. Held against the general restore
of the same state (every mirror and store count the hooks show, the decision records without their
clocks, the row orders and keys) and against the source graph, for seeded graphs of every node kind,
with later edits; states that leave that reading part-way, crafted ones and truncated pickles restore
or fail as the general restore does, never leaving the target changed."""

import pickle
import random
import re

import pytest

from node_helpers import typed
from quorvex import _qvx
from state_helpers import sharing

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]
KEYED = [_qvx.MultiGraph, _qvx.MultiDiGraph]


class Name(str):
    """A node of a str subclass: equal to its text, shown by itself."""


class Box:
    """A node of a user class."""

    def __init__(self, x):
        self.x = x

    def __hash__(self):
        return hash(("box", self.x))

    def __eq__(self, other):
        return isinstance(other, Box) and other.x == self.x

    def __repr__(self):
        return f"Box({self.x!r})"


def picture(G):
    keyed = G.is_multigraph()
    edges = G.edges(keys=True, data=True) if keyed else G.edges(data=True)
    rows = [(typed(n), [(typed(x), [typed(k) for k in G.adj[n][x]] if keyed else None) for x in G.adj[n]])
            for n in G]
    pred = [(typed(n), [typed(x) for x in G.pred[n]]) for n in G] if G.is_directed() else None
    return (
        [(typed(n), d) for n, d in G.nodes(data=True)],
        [tuple(typed(x) for x in e[:-1]) + (e[-1],) for e in edges],
        rows,
        pred,
        dict(G.graph),
        sharing(e[-1] for e in edges),
    )


def records(G):
    return re.sub(r'"ts_unix_ms":\d+', "", G.__getstate__()["runtime_policy"])


def inner(hooks, G):
    st = dict((hooks.multidigraph_state if G.is_directed() else hooks.multigraph_state)(G))
    st["mirror_records"] = sorted(st["mirror_records"])
    return st


def general(hooks, cls, state):
    H = cls.__new__(cls)
    hooks.keyed_restore_general(H, state)
    return H


def restored(cls, state):
    H = cls.__new__(cls)
    H.__setstate__(state)
    return H


def names_of(kind, r, n):
    if kind == "str":
        return [f"t{i}" for i in range(n)] + ["", "5", "ü"]
    if kind == "int":
        return list(range(n))
    if kind == "mixed":
        return [f"t{i}" for i in range(n)] + list(range(r.randrange(1, 5))) + [(1, "p"), 2.5]
    return [f"t{i}" for i in range(n)] + [Name("sub"), Box(1), Box("b")]  # user classes among texts


def seeded(cls, seed):
    r = random.Random(seed)
    kind = ["str", "int", "mixed", "user"][seed % 4]
    names = names_of(kind, r, r.randrange(3, 24))
    G = cls()
    for n in r.sample(names, len(names)):
        G.add_node(n)
    for i, n in enumerate(r.sample(names, min(3, len(names)))):
        G.nodes[n]["c"] = i
    keyed = G.is_multigraph()
    for _ in range(r.randrange(10, 80)):
        u, v = r.choice(names), r.choice(names)
        x = r.random()
        if keyed and x < 0.15:
            G.add_edge(u, v, key=r.choice(["k", (2, "b"), -3, 7, 1 << 21]), weight=r.random())
        elif x < 0.7:
            G.add_edge(u, v, weight=round(r.random(), 3))
        elif x < 0.8:
            G.add_edge(u, v, tags=[r.randrange(5)])  # a value only a live dict keeps
        else:
            G.add_edge(u, v)
        if keyed and r.random() < 0.25:
            G.add_edge(u, v, weight=r.random())  # a parallel edge of another weight
    G.add_edge(names[0], names[0], weight=0.5)  # a self-loop
    if seed % 3 == 0 and len(G) > 3:
        G.remove_node(r.choice(list(G)))  # a hole in the node table
    if keyed and G.number_of_edges() > 2 and seed % 5 == 0:
        u, v, k = r.choice(list(G.edges(keys=True)))
        G.remove_edge(u, v, key=k)
    G.graph["seed"] = seed
    return G, names


def edit(G, names):
    live = [n for n in names if n in G]
    G.add_edge(live[0], live[-1], weight=2)
    G.add_edges_from([(live[1 % len(live)], live[2 % len(live)], {"weight": 1})] * 3)
    G.add_edge(live[-1], "fresh")
    if G.number_of_edges() > 1:
        G.remove_edge(*next(iter(G.edges())))


@pytest.mark.parametrize("cls", CLASSES, ids=[c.__name__ for c in CLASSES])
def test_seeded_loads_match_the_source_and_the_general_restore(cls, hooks):
    for seed in range(240):
        G, names = seeded(cls, seed)
        protocol = [2, 3, 4, 5][seed % 4]
        H = pickle.loads(pickle.dumps(G, protocol))
        assert picture(H) == picture(G), seed
        if cls not in KEYED:
            continue
        state = pickle.loads(pickle.dumps(G.__getstate__(), protocol))
        fast, slow = restored(cls, state), general(hooks, cls, state)
        for X in (H, fast):
            assert picture(X) == picture(slow), seed
            assert inner(hooks, X) == inner(hooks, slow), seed
            assert records(X) == records(slow), seed
        for X in (fast, slow):
            edit(X, names)
        assert picture(fast) == picture(slow), seed
        assert inner(hooks, fast) == inner(hooks, slow), seed
        assert records(fast) == records(slow), seed


def text_graph(cls, n=30, m=120, seed=0):
    r = random.Random(seed)
    names = [f"n{i}" for i in range(n)]
    G = cls()
    G.add_nodes_from(names)
    G.add_edges_from((r.choice(names), r.choice(names), {"weight": r.random()}) for _ in range(m))
    G.add_edges_from([("n1", "n2", {"weight": 1.0}), ("n1", "n2", {"weight": 2.0}), ("n3", "n3", {})])
    return G


def at(edges, i, item):
    out = list(edges)
    out.insert(i, item)
    return out


# Each change puts one item into the state's edge list (at `i`) or alters one: the reading by identity
# must leave the rest to the general adds exactly where the general restore does its own thing.
CHANGES = {
    "equal text, another object": lambda e, i: at(e, i, ("".join(["n", "4"]), "n5", 0, {"weight": 3.0})),
    "str subclass endpoint": lambda e, i: at(e, i, (Name("n4"), "n6", 0, {"weight": 3.0})),
    "new endpoint": lambda e, i: at(e, i, ("n4", "new", 0, {"weight": 3.0})),
    "live value": lambda e, i: at(e, i, ("n4", "n7", 0, {"tags": [1]})),
    "text key": lambda e, i: at(e, i, ("n4", "n7", "k", {"weight": 1.0})),
    "large key": lambda e, i: at(e, i, ("n4", "n7", 1 << 40, {})),
    "repeated keyed edge": lambda e, i: at(e, i, e[i][:3] + ({"weight": 9.0},)),
    "repeated from the other end": lambda e, i: at(e, i, (e[i][1], e[i][0], e[i][2], {"weight": 8.0})),
    "a triple": lambda e, i: at(e, i, ("n4", "n7", {"weight": 1.0})),
    "a dict subclass": lambda e, i: at(e, i, ("n4", "n7", 0, type("D", (dict,), {})(weight=1.0))),
    "no dict": lambda e, i: at(e, i, ("n4", "n7", 0, 5)),
    "None endpoint": lambda e, i: at(e, i, ("n4", None, 0, {})),
    "unhashable key": lambda e, i: at(e, i, ("n4", "n7", [1], {})),
    "unhashable endpoint": lambda e, i: at(e, i, ("n4", [1], 0, {})),
    "a list item": lambda e, i: at(e, i, ["n4", "n7", 0, {}]),
}


class RaisingKey:
    def __hash__(self):
        raise RuntimeError("no hash")


class Unequal:
    def __hash__(self):
        return 1

    def __eq__(self, other):
        raise RuntimeError("no eq")


CHANGES["key whose hash raises"] = lambda e, i: at(e, i, ("n4", "n7", RaisingKey(), {}))
CHANGES["keys whose equality raises"] = lambda e, i: at(at(e, i, ("n4", "n7", Unequal(), {})), i,
                                                     ("n4", "n7", Unequal(), {}))


def outcome(restore, cls):
    H = cls()
    H.add_edge("x", "y", key="q")
    try:
        restore(H)
    except Exception as exc:  # noqa: BLE001 - the two restores must fail alike
        assert list(H.edges(keys=True)) == [("x", "y", "q")]  # a failed state leaves the graph as it was
        return type(exc), str(exc)
    return H


@pytest.mark.parametrize("change", sorted(CHANGES))
@pytest.mark.parametrize("cls", KEYED, ids=[c.__name__ for c in KEYED])
def test_states_leaving_the_reading_part_way_restore_as_the_general_path(cls, change, hooks):
    G = text_graph(cls)
    for i in (0, 40, 121):
        state = pickle.loads(pickle.dumps(G.__getstate__(), 5))
        state["edges"] = CHANGES[change](state["edges"], i)
        fast = outcome(lambda H: H.__setstate__(state), cls)
        slow = outcome(lambda H: hooks.keyed_restore_general(H, state), cls)
        if isinstance(slow, tuple):
            assert fast == slow, (change, i)
            continue
        if change != "keys whose equality raises":  # its rows cannot be read back
            assert picture(fast) == picture(slow), (change, i)
        assert [(u, v, type(k)) for u, v, k in fast.edges(keys=True)] == [
            (u, v, type(k)) for u, v, k in slow.edges(keys=True)], (change, i)
        assert inner(hooks, fast) == inner(hooks, slow), (change, i)
        assert records(fast) == records(slow), (change, i)


@pytest.mark.parametrize("cls", KEYED, ids=[c.__name__ for c in KEYED])
def test_truncated_pickles_raise_and_leave_no_graph_changed(cls):
    G = text_graph(cls, n=12, m=40)
    for protocol in (2, 5):
        data = pickle.dumps(G, protocol)
        for cut in sorted({*range(0, len(data), max(1, len(data) // 97)), len(data) - 1}):
            with pytest.raises(Exception):
                pickle.loads(data[:cut])
        assert picture(pickle.loads(data)) == picture(G)


@pytest.mark.parametrize("cls", KEYED, ids=[c.__name__ for c in KEYED])
def test_a_restore_over_a_graph_with_text_nodes_replaces_it(cls, hooks):
    """The reading by identity knows the nodes of the graph being built, never those of the target."""
    G = text_graph(cls, seed=3)
    state = pickle.loads(pickle.dumps(G.__getstate__(), 5))
    target = text_graph(cls, seed=4)
    other = text_graph(cls, seed=4)
    target.__setstate__(state)
    hooks.keyed_restore_general(other, state)
    assert picture(target) == picture(other) == picture(G)
    assert inner(hooks, target) == inner(hooks, other)
    assert records(target) == records(other)
