"""A weighted entry called while its graph is borrowed elsewhere (a search on another thread, or an
enclosing search on this one whose Python callback makes the call) cannot push the edits made
through live dicts into the store. It answers only when the store already holds them, and raises
the borrow conflict otherwise: never an answer from weights the caller has changed."""

import threading

import pytest

from quorvex import _qvx as q

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]


def weighted_path(cls):
    G = cls()
    G.add_edge(0, 1, weight=2)
    G.add_edge(1, 2, weight=1)
    return G


def live_dict(G):
    return G[0][1][0] if G.is_multigraph() else G[0][1]


ENTRIES = [
    ("path_weight", lambda G: q.path_weight(G, [0, 1, 2])),
    ("dijkstra_path_length", lambda G: q.dijkstra_path_length(G, 0, 2)),
    ("bellman_ford_path_length", lambda G: q.bellman_ford_path_length(G, 0, 2)[0]),
]

# (edit of the live dict of 0-1, whether the store then lags)
EDITS = [
    ("no edit", lambda d: None, False),
    ("weight changed", lambda d: d.__setitem__("weight", 9), True),
    ("weight written as it was", lambda d: d.__setitem__("weight", 2), False),
    ("another attribute added", lambda d: d.__setitem__("colour", "red"), True),
    ("weight removed", lambda d: d.pop("weight"), True),
]


def answer(entry, G):
    try:
        return entry(G)
    except RuntimeError as e:
        return str(e)


def edited(cls, edit):
    """The answer to compare with: the same edit made while nothing holds the graph."""
    G = weighted_path(cls)
    edit(live_dict(G))
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("edit, lags", [e[1:] for e in EDITS], ids=[e[0] for e in EDITS])
@pytest.mark.parametrize("entry", [e[1] for e in ENTRIES], ids=[e[0] for e in ENTRIES])
def test_entry_inside_a_callback_of_a_search_on_the_same_graph(cls, entry, edit, lags):
    G = weighted_path(cls)
    d = live_dict(G)
    before = entry(G)
    seen = []

    def heuristic(u, v):  # runs while astar_path holds the graph
        if not seen:
            edit(d)
            seen.append(answer(entry, G))
        return 0

    assert q.astar_path(G, 0, 2, heuristic, "weight") == [0, 1, 2]
    assert seen == ["Already borrowed" if lags else before]
    assert entry(G) == entry(edited(cls, edit))  # synced once the search let go


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("edit, lags", [e[1:] for e in EDITS], ids=[e[0] for e in EDITS])
def test_entry_while_another_thread_searches_the_graph(hooks, cls, edit, lags):
    G = weighted_path(cls)
    held, release = threading.Event(), threading.Event()

    def hold():
        hooks.graph_ref_hold(G, lambda: (held.set(), release.wait(10)))

    d = live_dict(G)
    t = threading.Thread(target=hold)
    t.start()
    try:
        assert held.wait(10)
        edit(d)
        got = answer(lambda H: q.path_weight(H, [0, 1, 2]), G)
    finally:
        release.set()
        t.join(10)
    assert not t.is_alive()
    assert got == ("Already borrowed" if lags else 3.0)
    assert q.path_weight(G, [0, 1, 2]) == q.path_weight(edited(cls, edit), [0, 1, 2])
