"""Edge data of a MultiDiGraph: live edge dicts by key, the live key dict of a pair, the dirty
tracking of what Python writes into them and the sync that brings it into the store."""

import pytest

from quorvex import _qvx
from watched_dicts import run_with_watched_dicts

MultiDiGraph = _qvx.MultiDiGraph


def self_containing():
    d = {}
    d["me"] = d
    return d


@pytest.fixture
def G():
    """1 -> 2 under 0 (w=1) and "a" (w=2), 2 -> 1 under 0 without data."""
    g = MultiDiGraph()
    g.add_edge(1, 2, w=1)
    g.add_edge(1, 2, key="a", w=2)
    g.add_edge(2, 1)
    return g


# ---- by key ----


def test_edge_dict_by_key_is_live_and_stable(G):
    d = G.get_edge_data(1, 2, 0)
    assert d == {"w": 1} and G.get_edge_data(1, 2, 0) is d is G.get_edge_data(1.0, 2, 0)
    assert G.get_edge_data(1, 2, "a") == {"w": 2} and G.get_edge_data(1, 2, key="a") is G.get_edge_data(1, 2, "a")
    G.add_edge(1, 2, key=0, c=3)  # add_edge updates the same dict
    assert d == {"w": 1, "c": 3}
    G.add_node(9)  # a node mutation leaves the dict the edge's
    assert G.get_edge_data(1, 2, 0) is d


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((1, 2, 1), {}, None),  # "a" took internal key 1, but 1 is no display key of the pair
        ((2, 1, "a"), {}, None),
        ((1, 2, 7), {"default": 5}, 5),
        ((3, 1, 0), {"default": 5}, 5),
        ((1, 3, None), {"default": 5}, 5),
        ((2, 1, None), {}, {0: {}}),
    ],
)
def test_lookups_that_miss_or_hit(G, args, kwargs, expected):
    assert G.get_edge_data(*args, **kwargs) == expected


def test_key_given_as_text_is_not_its_internal_key():
    G = MultiDiGraph()
    G.add_edge("u", "v", key="a", w=1)
    assert G.get_edge_data("u", "v", "a") == {"w": 1}
    assert G.get_edge_data("u", "v", 0) is None
    assert G.get_edge_data("v", "u", "a") is None


def test_unhashable_arguments_raise_before_any_lookup(G):
    with pytest.raises(TypeError, match="unhashable"):
        G.get_edge_data(5, [1])
    with pytest.raises(TypeError, match="unhashable"):
        G.get_edge_data(1, 2, [0])


def test_int_key_cache_follows_remapped_keys():
    G = MultiDiGraph()
    G.add_edge(0, 1, w=0)
    d0 = G.get_edge_data(0, 1, 0)
    assert G.get_edge_data(0, 1, 0) is d0
    G.add_edge(0, 1, key=5, w=5)  # internal key 1, shown as 5: int keys are display keys now
    assert G.get_edge_data(0, 1, 0) is d0
    assert G.get_edge_data(0, 1, 5) == {"w": 5} and G.get_edge_data(0, 1, 1) is None


# ---- key dicts ----


def test_key_dict_of_a_pair_is_live(G):
    kd = G.get_edge_data(1, 2)
    assert kd == {0: {"w": 1}, "a": {"w": 2}} and list(kd) == [0, "a"]
    assert G.get_edge_data(1, 2) is kd and kd[0] is G.get_edge_data(1, 2, 0)
    k = G.add_edge(1, 2, w=3)
    assert k == 2 and kd[2] == {"w": 3} and kd[2] is G.get_edge_data(1, 2, 2)
    assert G.get_edge_data(2, 1) == {0: {}} and G.get_edge_data(2, 1) is not kd


def test_fast_explicit_key_path_shows_in_a_registered_key_dict():
    G = MultiDiGraph()
    G.add_node(0)
    G.add_node(1)
    G.add_edge(0, 1)
    kd = G.get_edge_data(0, 1)
    G.add_edge(1, 0, key=3)
    G.add_edge(0, 1, key="z")
    assert list(kd) == [0, "z"] and G.get_edge_data(1, 0) == {3: {}}


# ---- dirty tracking and sync ----


def test_plain_dicts_keep_the_graph_dirty_and_are_synced(hooks, G):
    assert G._qvx_edge_dirty_state() == "clean"
    d = G.get_edge_data(1, 2, 0)
    assert G._qvx_edge_dirty_state() == "partly"
    d["w"] = 10
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {0: {"w": 10}, 1: {"w": 2}}
    # An unwatched dict can be written unseen: the graph stays dirty and syncs again next time.
    assert G._qvx_edge_dirty_state() != "clean"
    d["w"] = 11
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2)[0] == {"w": 11}


def test_key_dict_marks_the_whole_mirror(hooks, G):
    kd = G.get_edge_data(1, 2)
    assert G._qvx_edge_dirty_state() == "whole"
    kd["a"]["w"] = 20
    G._qvx_sync_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {0: {"w": 1}, 1: {"w": 20}}
    assert G.size("w") == 1 + 20 + 1


def test_a_failing_conversion_writes_nothing(hooks, G):
    kd = G.get_edge_data(1, 2)
    n = hooks.edge_flush_count(G)
    kd[0]["w"] = 100
    kd["a"]["bad"] = self_containing()
    with pytest.raises(ValueError, match="contains itself"):
        G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {0: {"w": 1}, 1: {"w": 2}}
    assert hooks.edge_flush_count(G) == n and G._qvx_edge_dirty_state() == "whole"
    del kd["a"]["bad"]
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {0: {"w": 100}, 1: {"w": 2}}


WATCHED = """
G = q.MultiDiGraph()
G.add_edge(1, 2, w=1)
G.add_edge(1, 2, w=2)
d = G.get_edge_data(1, 2, 0)
G._qvx_sync_edge_attrs_to_inner()
print(G._qvx_edge_dirty_state())
d["w"] = 5                                   # noted by the watch
print(G._qvx_edge_dirty_state())             # the drain finds it
G._qvx_sync_edge_attrs_to_inner()
print(G._qvx_edge_dirty_state(), G.size("w"))
G.get_edge_data(1, 2, 0)                     # handed out again (from the index cache): noted again
print(G._qvx_edge_dirty_state())
G.get_edge_data(1, 2, 0)["w"] = 8
G._qvx_sync_edge_attrs_to_inner()
print(G._qvx_edge_dirty_state(), G.size("w"))
H = q.MultiDiGraph()
H.add_edge(1, 2, w=1)
kd = H.get_edge_data(1, 2)                   # a key dict can take a dict unseen
H._qvx_sync_edge_attrs_to_inner()
print(H._qvx_edge_dirty_state())
"""


def test_watched_dicts_let_the_graph_become_clean():
    assert run_with_watched_dicts(WATCHED) == ["clean", "partly", "clean 7.0", "partly", "clean 10.0", "whole"]


def test_int_keys_resolve_by_display_once_keys_were_remapped():
    G = MultiDiGraph()
    G.add_edge(0, 1, key="a", w="a")  # internal 0, shown "a"
    G.add_edge(0, 1, key=0, w="zero")  # 0 names no edge yet: internal 1, shown 0
    assert G.add_edge(0, 1, w="third") == 2  # internal 2, shown as itself
    for _ in range(2):  # the second round answers int keys from the index cache
        found = {k: (G.get_edge_data(0, 1, k) or {}).get("w") for k in ("a", 0, 1, 2, 3)}
        assert found == {"a": "a", 0: "zero", 1: None, 2: "third", 3: None}
    assert G.get_edge_data(0, 1, 0) is G.get_edge_data(0, 1, 0) is G.get_edge_data(0, 1)[0]
    assert [G.has_edge(0, 1, k) for k in ("a", 0, 1, 2)] == [True, True, False, True]
    assert list(G.get_edge_data(0, 1)) == ["a", 0, 2]
    G.add_edge(0, 1, key=2, w="again")  # the edge shown 2 is updated, no new edge
    assert G.number_of_edges(0, 1) == 3 and G.get_edge_data(0, 1, 2)["w"] == "again"
    assert G.add_edge(0, 1, key=1) == 1  # 1 names no edge: a fourth one, shown 1
    assert G.get_edge_data(0, 1, 1) == {} and G.get_edge_data(0, 1, 0)["w"] == "zero"


KEYDICT_CYCLE = """
import gc, weakref

class KeyDict(dict):
    pass

q._set_multigraph_keydict_class(KeyDict)
G = q.MultiDiGraph()
G.add_edge("a", "b", key="k", w=1)
kd = G.get_edge_data("a", "b")
print(type(kd).__name__, kd._qvx_graph is G, kd._qvx_u.endswith(":a"), kd._qvx_v.endswith(":b"))  # the ordered pair
G.add_edge("a", "b", w=2)                    # the registered key dict takes the new key
print(sorted(map(str, kd)))
ref = weakref.ref(G)
del G, kd                                    # graph -> registry -> key dict -> graph
gc.collect()
print(ref() is None)
"""


def test_registered_key_dicts_refer_back_and_are_collected():
    assert run_with_watched_dicts(KEYDICT_CYCLE) == ["KeyDict True True True", "['1', 'k']", "True"]


def test_a_failing_conversion_in_either_kind_writes_neither(hooks, G):
    changed = [1]
    G.add_node(1, c=changed)  # the live node dict holds this very list
    nested = {}
    G.add_edge(1, 2, key=0, n=nested)  # and the live edge dict this very dict
    G.get_edge_data(1, 2, 0)["w"] = 50
    changed.append(2)  # a node change the store can take
    nested["me"] = nested  # an edge value it can no longer take
    before = G._qvx_revision()
    with pytest.raises(ValueError, match="contains itself"):
        G._qvx_sync_attrs_to_inner()
    assert G._qvx_revision() == before  # the node was not written either
    assert hooks.stored_edge_attrs(G, 1, 2)[0]["w"] == 1
    del nested["me"]
    G._qvx_sync_attrs_to_inner()
    assert G._qvx_revision() > before and hooks.stored_edge_attrs(G, 1, 2)[0]["w"] == 50
