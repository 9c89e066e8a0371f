"""Live edge attribute dicts of Graph, the clean / partly dirty / wholly dirty states of the edge
mirror, the watch the dicts report to, and the attribute syncs."""

import pytest
from watched_dicts import run_with_watched_dicts

from quorvex import _qvx

Graph = _qvx.Graph


def triangle():
    G = Graph()
    for e in [(1, 2), (2, 3), (3, 1)]:
        G.add_edge(*e, w=1)
    return G


def test_live_dicts_are_stable_objects():
    G = triangle()
    d = G.get_edge_data(1, 2)
    assert d == {"w": 1} and G.get_edge_data(2, 1) is d and G.get_edge_data(2.0, True) is d
    assert G.get_edge_data(1, 9) is None and G.get_edge_data(1, 9, default=0) == 0
    with pytest.raises(TypeError):
        G.get_edge_data([1], 2)
    G.add_edge(1, 2, c="x")  # merges into the same live dict
    assert d == {"w": 1, "c": "x"}


TRANSITIONS = [
    ("hand out one edge", lambda G: G.get_edge_data(1, 2), "partly"),
    ("hand out two edges", lambda G: (G.get_edge_data(1, 2), G.get_edge_data(2, 3)), "partly"),
    ("then a node mutation", lambda G: (G.get_edge_data(1, 2), G.add_node(9)), "whole"),
    ("then an edge mutation", lambda G: (G.get_edge_data(1, 2), G.add_edge(3, 4)), "whole"),
    ("an edge mutation while clean", lambda G: G.add_edge(3, 4), "clean"),
    ("plain dicts never return to clean", lambda G: (G.get_edge_data(1, 2), G._qvx_sync_edge_attrs_to_inner()), "partly"),
]


@pytest.mark.parametrize("name,act,state", TRANSITIONS, ids=[t[0] for t in TRANSITIONS])
def test_dirty_states(name, act, state):
    G = triangle()
    assert G._qvx_edge_dirty_state() == "clean"
    act(G)
    assert G._qvx_edge_dirty_state() == state


def test_sync_errors_write_nothing_and_stay_dirty():
    class Unprintable:
        def __str__(self):
            raise ValueError("no text")

    G = triangle()
    G.get_edge_data(1, 2)["bad"] = Unprintable()
    with pytest.raises(ValueError, match="no text"):
        G._qvx_sync_edge_attrs_to_inner()
    with pytest.raises(ValueError, match="no text"):
        G._qvx_sync_attrs_to_inner()
    assert G._qvx_edge_dirty_state() != "clean"


def test_dict_changed_during_sync_is_a_runtime_error():
    G = triangle()
    d = G.get_edge_data(1, 2)

    class Remover:
        def __str__(self):
            d.pop("z", None)
            return "r"

    d["a"] = Remover()
    d["z"] = 1
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration") as info:
        G._qvx_sync_edge_attrs_to_inner()
    assert type(info.value) is RuntimeError


def test_node_sync_converts_live_node_dicts():
    G = Graph()
    G.add_node(1, color="red")
    G._qvx_sync_attrs_to_inner()
    H = Graph()
    H.add_node(1, color="red")
    assert G == H


WATCHED = """
    G = q.Graph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3, w=1)
    d = G.get_edge_data(1, 2)
    print(type(d).__name__, G._qvx_edge_dirty_state())
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state())
    d["w"] = 5          # reported through the watch
    print(G._qvx_edge_dirty_state())
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state(), G.size("w"))
    G.add_edge(3, 4, w=[1])  # a live dict made at insertion, of the registered class
    print(G._qvx_edge_dirty_state())
"""


def test_watched_dicts_return_to_clean():
    assert run_with_watched_dicts(WATCHED) == ["EdgeDict partly", "clean", "partly", "clean 6.0", "clean"]


def test_flush_count_and_what_a_flush_writes(hooks):
    G = triangle()
    n = hooks.edge_flush_count(G)
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.edge_flush_count(G) == n  # clean: nothing to flush
    G.get_edge_data(1, 2)["w"] = 4
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {"w": 4}
    # plain dicts could be written unseen: every sync flushes again
    G._qvx_sync_edge_attrs_to_inner()
    G._qvx_sync_attrs_to_inner()
    assert hooks.edge_flush_count(G) == n + 3


def test_failed_flush_applies_nothing_and_is_not_counted(hooks):
    class Unprintable:
        def __str__(self):
            raise ValueError("no text")

    G = triangle()
    G.get_edge_data(2, 3)["w"] = 8
    G._qvx_sync_edge_attrs_to_inner()
    n = hooks.edge_flush_count(G)
    G.get_edge_data(1, 2)["w"] = 5
    G.get_edge_data(3, 1)["bad"] = Unprintable()
    G.get_edge_data(2, 3)["w"] = 9
    with pytest.raises(ValueError, match="no text"):
        G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {"w": 1}
    assert hooks.stored_edge_attrs(G, 2, 3) == {"w": 8}
    assert hooks.edge_flush_count(G) == n
    del G.get_edge_data(3, 1)["bad"]
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {"w": 5} and hooks.stored_edge_attrs(G, 2, 3) == {"w": 9}
    assert hooks.edge_flush_count(G) == n + 1


def test_flush_with_no_live_dicts_left_clears_the_flag():
    G = triangle()
    G.get_edge_data(1, 2)
    G.remove_edge(1, 2)
    assert G._qvx_edge_dirty_state() != "clean"
    G._qvx_sync_edge_attrs_to_inner()
    assert G._qvx_edge_dirty_state() == "clean"


FOREIGN_WATCH = """
    G, H = q.Graph(), q.Graph()
    G.add_edge(1, 2, w=1)
    H.add_edge(1, 2, w=1)
    d, other = G.get_edge_data(1, 2), H.get_edge_data(1, 2)
    own = d._qvx_watch
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state())
    d["w"] = 3                        # reported to G
    d._qvx_watch = other._qvx_watch   # later writes would reach another graph
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state() != "clean")
    del d._qvx_watch                  # no watch at all
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state() != "clean")
    d._qvx_watch = own
    G._qvx_sync_edge_attrs_to_inner()
    print(G._qvx_edge_dirty_state())
"""


def test_dicts_watched_by_another_graph_keep_the_graph_flushing():
    assert run_with_watched_dicts(FOREIGN_WATCH) == ["clean", "True", "True", "clean"]
