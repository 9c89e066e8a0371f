"""The keyed classes' edge walks with live dicts (G.edges(data=True), with and without keys), made
fresh on every call here (the counters move between calls), against a definition read from the
rows: each tuple's ends, key and dict are the very objects the rows show, in the rows' order; the
dicts are the live ones (an edit shows in the graph); a walk made afterwards from what the first
one kept agrees; and a walk is guarded while the graph changes under it."""

import random

import pytest

import quorvex._qvx as q

KEYED = [q.MultiGraph, q.MultiDiGraph]
NODE_KINDS = [lambda r: r.randrange(10), lambda r: f"s{r.randrange(5)}", lambda r: (r.randrange(3), "t"),
              lambda r: r.randrange(4) + 0.5]
KEY_KINDS = [None, lambda r: r.randrange(5), lambda r: f"k{r.randrange(4)}", lambda r: (r.randrange(2), "k"),
             lambda r: r.randrange(300, 303), lambda r: -r.randrange(1, 3)]


def random_graph(cls, seed):
    """Parallel edges of different weights, user keys of every kind beside automatic ones, self
    loops, holes left by removed nodes and edges, some edges without data, dicts handed out before
    the walk: some, all in another order, or all in walk order with one taken out."""
    r = random.Random(seed)
    G = cls()
    for _ in range(r.randrange(0, 35)):
        u, v = r.choice(NODE_KINDS)(r), r.choice(NODE_KINDS)(r)
        if r.random() < 0.1:
            v = u
        kind = r.choice(KEY_KINDS)
        key = kind(r) if kind else None
        attrs = {} if r.random() < 0.2 else {"weight": r.random()}
        if r.random() < 0.2:
            attrs["tags"] = [r.randrange(3)]
        G.add_edge(u, v, key=key, **attrs)
        if r.random() < 0.3:
            G.add_edge(u, v, weight=-r.random())
    nodes = list(G)
    for _ in range(r.randrange(0, 3)):
        if nodes:
            G.remove_node(nodes.pop(r.randrange(len(nodes))))
    edges = list(G.edges(keys=True))
    if edges and r.random() < 0.4:
        G.remove_edge(*edges[r.randrange(len(edges))])
    if r.random() < 0.3:
        G.add_node(("lone", seed))
    edges = list(G.edges(keys=True))
    p = r.random()
    if p < 0.3:
        for u, v, k in edges[::3]:
            G[u][v][k]  # some dicts handed out before the walk
    elif p < 0.5:
        for u, v, k in r.sample(edges, len(edges)):
            G[u][v][k]  # every dict handed out, in another order than the walk's
    elif p < 0.7 and edges:
        for _ in G.edges(data=True):
            pass
        G.remove_edge(*edges[0])  # the mirror's last dict moves into the removed one's place
    return G


def rows_definition(G, keys):
    """(u, v[, k], d) as the rows list them: nodes in order, members in row order, keys in key order,
    an undirected edge once from the end walked first; every item the object the rows hold."""
    out, walked = [], set()
    for u in G:
        for v, cell in G.adj[u].items():
            if not G.is_directed() and v in walked:
                continue
            for k, d in cell.items():
                out.append((u, v, k, d) if keys else (u, v, d))
        walked.add(u)
    return out


def fresh(G):
    """Moves the counters without changing the graph, so that the next walk is a first one."""
    G.add_node("_fresh")
    G.remove_node("_fresh")


def check_walk(G, keys, got):
    want = rows_definition(G, keys)
    assert len(got) == len(want)
    for g, w in zip(got, want):
        if not G.is_directed() and (g[0], g[1]) != (w[0], w[1]):
            # An undirected edge may show its ends the other way round; the rest is the same.
            assert (g[1], g[0]) == (w[0], w[1]), (g, w)
            w = (w[1], w[0]) + w[2:]
        assert len(g) == len(w)
        for x, y in zip(g, w):
            assert x is y or (type(x) is type(y) and x == y and isinstance(x, int)), (g, w)
        assert g[-1] is w[-1]  # the live dict, not a copy


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_first_walks_follow_the_rows(cls):
    for seed in range(300):
        G = random_graph(cls, seed)
        for keys in (True, False, True):
            fresh(G)
            first = list(G.edges(keys=keys, data=True))
            check_walk(G, keys, first)
            # The next walk comes from what the first kept: the same tuples' items.
            again = list(G.edges(keys=keys, data=True))
            assert len(again) == len(first)
            assert all(all(x is y for x, y in zip(a, b)) for a, b in zip(again, first)), seed


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_dicts_of_a_first_walk_are_live(cls):
    G = cls()
    G.add_edge(1, 2, weight=1.0)
    G.add_edge(1, 2, weight=2.0)
    G.add_edge(2, 2, key="x", weight=3.0)
    fresh(G)
    it = iter(G.edges(keys=True, data=True))
    assert it.__length_hint__() == 3
    u, v, k, d = next(it)
    assert it.__length_hint__() == 2
    d["weight"] = 10.0
    rest = list(it)
    assert [e[2] for e in rest] == [1, "x"]
    rest[-1][3]["weight"] = 30.0
    # The edits reach the graph's own readers, native ones included.
    assert G[u][v][k]["weight"] == 10.0
    assert G.size(weight="weight") == 10.0 + 2.0 + 30.0
    assert G.get_edge_data(2, 2, "x") == {"weight": 30.0}
    fresh(G)
    assert [e[3]["weight"] for e in G.edges(keys=True, data=True)] == [10.0, 2.0, 30.0]


GUARD_CASES = [
    ("edge added", lambda G: G.add_edge(0, 3), False),
    ("edge removed", lambda G: G.remove_edge(1, 2), False),
    ("node added", lambda G: G.add_node("new"), True),
    ("node removed", lambda G: G.remove_node(3), True),
    ("cleared", lambda G: G.clear(), True),
]


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
@pytest.mark.parametrize("keys", [False, True])
@pytest.mark.parametrize("label,change,raises", GUARD_CASES, ids=[c[0] for c in GUARD_CASES])
def test_changes_under_a_first_walk(cls, keys, label, change, raises):
    G = cls([(0, 1), (1, 2), (1, 2), (2, 3), (3, 0), (1, 1)])
    fresh(G)
    before = list(G.edges(keys=keys, data=True))
    fresh(G)
    it = iter(G.edges(keys=keys, data=True))
    assert next(it) == before[0]
    change(G)
    if not raises:
        assert list(it) == before[1:]  # the walk taken when it began
        return
    for _ in range(2):  # and it stays failed
        with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
            next(it)


@pytest.mark.parametrize("cls", KEYED, ids=lambda c: c.__name__)
def test_first_walk_while_graph_is_borrowed_by_a_mutator(cls):
    G = cls([(0, 1), (1, 2)])
    fresh(G)
    it = iter(G.edges(keys=True, data=True))
    seen = []

    class Sly:
        def __hash__(self):
            return hash("sly")

        def __eq__(self, other):
            try:
                seen.append(next(it)[:3])
            except (RuntimeError, StopIteration) as e:
                seen.append(type(e))
            return False

    G.add_node(Sly())
    G.add_node(Sly())
    with pytest.raises(RuntimeError):
        next(it)
    assert all(s in ((0, 1, 0), (1, 2, 0), RuntimeError, StopIteration) for s in seen)
