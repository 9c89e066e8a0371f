"""MultiGraph edge data: the keyed get_edge_data (live dicts, the edge slot cache), the keyless one
(registered key dictionaries, the same for both orientations), and the two methods a key
dictionary forwards item assignment and deletion to, with the emptied key dictionary kept."""

import collections.abc
import os
import subprocess
import sys
import textwrap

import pytest

from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


def interpreter_error(action):
    try:
        action()
    except Exception as e:  # noqa: BLE001 - the error itself is the answer
        return e
    raise AssertionError("the action did not raise")


@pytest.fixture
def pair():
    G = MultiGraph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 1, w=2)
    G.add_edge("a", "b", key="x", c=3)
    return G


class TestGetEdgeData:
    def test_keyless_is_one_registered_keydict_of_the_live_dicts(self, pair):
        kd = pair.get_edge_data(1, 2)
        assert pair.get_edge_data(2, 1) is kd and list(kd) == [0, 1]
        assert kd[0] is pair.get_edge_data(1, 2, 0) and kd[1] is pair.get_edge_data(2, 1, 1)
        assert kd == {0: {"w": 1}, 1: {"w": 2}}
        assert pair.has_live_edge_key_view("2", "1") and pair.has_live_edge_key_view("1", "2")

    def test_keyed_returns_the_same_live_dict_and_writes_stay(self, pair):
        d = pair.get_edge_data(1, 2, 1)
        d["w"] = 9
        assert pair.get_edge_data(2, 1, 1) is d and pair.get_edge_data(1, 2)[1] == {"w": 9}
        assert pair.size("w") == 9.0 + 1.0 + 1.0  # the edge without "w" counts 1
        assert pair.get_edge_data("b", "a", "x") == {"c": 3}

    @pytest.mark.parametrize(
        "u, v, key",
        [(1, 3, None), (1, 9, None), (9, 8, None), (1, 2, 5), (1, 2, "0"), (1, 2, -1), (1, 2, 2**70), ("a", "b", 0)],
    )
    def test_absent_answers_default(self, pair, u, v, key):
        marker = object()
        pair.add_node(3)
        assert pair.get_edge_data(u, v, key) is None
        assert pair.get_edge_data(u, v, key, marker) is marker
        assert pair.get_edge_data(u, v, key=key, default=marker) is marker

    @pytest.mark.parametrize("args", [([1], 2), (2, [1]), ([1], 9), (1, 2, [0])])
    def test_unhashable_raises_the_interpreters_error(self, pair, args):
        bad = next(a for a in args if isinstance(a, list))
        expected = interpreter_error(lambda: {}[bad])
        with pytest.raises(TypeError) as e:
            pair.get_edge_data(*args)
        assert str(e.value) == str(expected)

    def test_slot_cache_never_outlives_the_edge(self, pair, hooks):
        d = pair.get_edge_data(1, 2, 0)
        assert pair.get_edge_data(1, 2, 0) is d
        assert hooks.multigraph_state(pair)["slot_cache"] == 1
        pair.remove_edge(1, 2, 0)
        pair.add_edge(1, 2, key=0)
        fresh = pair.get_edge_data(1, 2, 0)
        assert fresh is not d and fresh == {}

    def test_slot_cache_follows_node_renumbering(self):
        G = MultiGraph()
        G.add_edge(0, 1, w="a")
        G.add_edge(1, 2, w="b")
        assert G.get_edge_data(1, 2, 0) == {"w": "b"}
        G.remove_node(0)  # dense indices move down
        G.add_edge(2, 3, w="c")
        assert G.get_edge_data(1, 2, 0) == {"w": "b"} and G.get_edge_data(2, 3, 0) == {"w": "c"}

    def test_remapped_keys_skip_the_fast_path(self):
        G = MultiGraph()
        G.add_edge(1, 2, key="x", w=1)
        G.add_edge(1, 2, key=0, w=2)  # display key 0 on internal key 1
        assert G.get_edge_data(1, 2, 0) == {"w": 2} and G.get_edge_data(1, 2, 0) == {"w": 2}
        assert G.get_edge_data(1, 2, "x") == {"w": 1}

    def test_a_key_hash_that_mutates_the_graph_runs_before_the_lookup(self):
        """The key is hashed before the graph is borrowed: its mutation stands and the lookup answers
        by the graph after it."""
        G = MultiGraph()
        G.add_edge(1, 2, key="k")

        class Key:
            def __hash__(self):
                G.remove_edge(1, 2, "k")
                return 1

        assert G.get_edge_data(1, 2, Key()) is None
        assert not G.has_edge(1, 2) and G.number_of_edges() == 0


class TestKeydictStore:
    def test_existing_key_keeps_its_dict_and_takes_the_new_items(self, pair):
        live = pair.get_edge_data(1, 2, 0)
        before = pair.edges_seq
        pair._qvx_keydict_store("1", "2", 0, {"z": 1})
        assert pair.get_edge_data(1, 2, 0) is live and live == {"z": 1}
        pair._qvx_keydict_store("1", "2", 0, live)  # its own dict: unchanged
        assert live == {"z": 1} and pair.edges_seq == before

    def test_mapping_is_copied_and_non_mappings_refused(self, pair):
        class M(collections.abc.Mapping):
            def __getitem__(self, k):
                return {"m": 1}[k]

            def __iter__(self):
                return iter(["m"])

            def __len__(self):
                return 1

        pair._qvx_keydict_store("1", "2", 1, M())
        assert pair.get_edge_data(1, 2, 1) == {"m": 1}
        with pytest.raises(TypeError) as e:
            pair._qvx_keydict_store("1", "2", 1, 5)
        assert str(e.value).endswith("got int")
        assert pair.get_edge_data(1, 2, 1) == {"m": 1}

    def test_a_mapping_failing_while_read_leaves_the_live_dict(self, pair):
        """Read first, then replace: the attributes are not lost to a failing mapping."""

        class Failing(dict):
            def __iter__(self):
                raise OSError("unreadable")

            def keys(self):
                raise OSError("unreadable")

        live = pair.get_edge_data(1, 2, 0)
        with pytest.raises(OSError):
            pair._qvx_keydict_store("1", "2", 0, Failing(q=1))
        assert live == {"w": 1}

    def test_new_key_adds_an_edge_shown_in_the_keydict(self, pair):
        kd = pair.get_edge_data(1, 2)
        before = pair.edges_seq
        pair._qvx_keydict_store("1", "2", "new", {"n": 1})
        assert pair.has_edge(1, 2, "new") and kd["new"] == {"n": 1} and pair.edges_seq == before + 1

    def test_source_and_target_must_be_str(self, pair):
        with pytest.raises(TypeError, match="source"):
            pair._qvx_keydict_store(1, "2", 0, {})


class TestKeydictRemove:
    def test_last_key_leaves_the_emptied_keydict_registered(self, pair):
        kd = pair.get_edge_data(1, 2)
        pair._qvx_keydict_remove(kd, "1", "2", 1)
        assert list(kd) == [0]
        pair._qvx_keydict_remove(kd, "1", "2", 0)
        assert kd == {} and pair.has_live_edge_key_view("1", "2")
        assert pair.get_edge_data(1, 2) is kd and pair.get_edge_data(2, 1, default=5) is kd
        assert not pair.has_edge(1, 2) and pair.number_of_edges(1, 2) == 0
        assert pair.neighbors(1) == []
        pair.add_edge(2, 1, w=7)
        assert pair.get_edge_data(1, 2) is kd and kd == {0: {"w": 7}}

    def test_missing_key_raises_key_error_with_the_key(self, pair):
        kd = pair.get_edge_data(1, 2)
        before = (pair.edges_seq, dict(kd))
        for key in (5, (1, 9)):
            with pytest.raises(KeyError) as e:
                pair._qvx_keydict_remove(kd, "1", "2", key)
            assert e.value.args == (key,)
        assert (pair.edges_seq, dict(kd)) == before

    def test_row_must_be_a_dict(self, pair):
        with pytest.raises(TypeError, match="row"):
            pair._qvx_keydict_remove([], "1", "2", 0)

    def test_removing_a_node_drops_the_emptied_keydict(self, pair):
        kd = pair.get_edge_data(1, 2)
        for k in (1, 0):
            pair._qvx_keydict_remove(kd, "1", "2", k)
        pair.remove_node(2)
        assert not pair.has_live_edge_key_view("1", "2")
        pair.add_edge(1, 2)
        assert pair.get_edge_data(1, 2) is not kd


KEYDICT_SCRIPT = """
import quorvex._qvx as q

class KeyDict(dict):
    def __setitem__(self, key, value):
        self._qvx_graph._qvx_keydict_store(self._qvx_u, self._qvx_v, key, value)

    def __delitem__(self, key):
        self._qvx_graph._qvx_keydict_remove(self, self._qvx_u, self._qvx_v, key)

q._set_multigraph_keydict_class(KeyDict)
G = q.MultiGraph()
G.add_edge("b", "a", w=1)
kd = G.get_edge_data("a", "b")
print(type(kd).__name__, kd._qvx_u < kd._qvx_v, G.has_live_edge_key_view(kd._qvx_v, kd._qvx_u), kd._qvx_graph is G)
kd["new"] = {"n": 2}
print(G.has_edge("a", "b", "new"), list(kd))
del kd["new"]; del kd[0]
print(kd, kd._qvx_graph is G, G.get_edge_data("b", "a") is kd, G.has_edge("a", "b"))
G.add_edge("a", "b", w=3)
print(kd, kd._qvx_graph is G)
G.remove_edge("a", "b")
print(kd, kd._qvx_graph)
G.add_edge("a", "b", key="p"); G.add_edge("a", "b", key="q")
kd = G.get_edge_data("a", "b")
G.remove_edge("a", "b", "p")          # the keydict's own __delitem__ is not called
print(list(kd), kd._qvx_graph is G)
G.remove_edges_from([("a", "b")])
print(kd, kd._qvx_graph)
G.add_edge("a", "c")
k2 = G.get_edge_data("a", "c")
G.clear_edges()
print(k2._qvx_graph, G.has_live_edge_key_view("a", "c"))
G.add_edge("a", "c")
k3 = G.get_edge_data("a", "c")
G.clear()
print(k3._qvx_graph, G.has_live_edge_key_view("a", "c"))
"""


def test_registered_keydict_class_round_trip():
    r = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(KEYDICT_SCRIPT)],
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
        capture_output=True,
        text=True,
    )
    assert r.stdout.splitlines() == [
        "KeyDict True True True",
        "True [0, 'new']",
        "{} True True False",
        "{0: {'w': 3}} True",
        "{} None",
        "['q'] True",
        "{} None",
        "None False",
        "None False",
    ], r.stderr


HOSTILE_KEYDICT_SCRIPT = """
import quorvex._qvx as q

class KeyDict(dict):
    refuse = False
    def __setattr__(self, name, value):
        if KeyDict.refuse:
            raise PermissionError(name)
        super().__setattr__(name, value)

q._set_multigraph_keydict_class(KeyDict)
G = q.MultiGraph()
G.add_edge(1, 2); G.add_edge(1, 3)
kd, k3 = G.get_edge_data(1, 2), G.get_edge_data(1, 3)
KeyDict.refuse = True
G.remove_node(3)                      # the failing detach is dropped: the removal stands
print(G.number_of_nodes(), G.has_live_edge_key_view("1", "3"), k3._qvx_graph is G)
seq = G.edges_seq
try:
    G._qvx_keydict_remove(kd, kd._qvx_u, kd._qvx_v, 0)
except PermissionError as e:
    print("PermissionError", e)
print(G.has_edge(1, 2), G.has_live_edge_key_view("1", "2"), G.get_edge_data(1, 2) is kd, G.edges_seq - seq)
KeyDict.refuse = False
G.add_edge(1, 2, w=1)
print(kd, G.number_of_edges())
"""


def test_a_key_dictionary_refusing_its_attributes_leaves_the_graph_consistent():
    r = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(HOSTILE_KEYDICT_SCRIPT)],
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
        capture_output=True,
        text=True,
    )
    out = r.stdout.splitlines()
    assert out[:3] == ["2 False True", "PermissionError _qvx_graph", "False True True 1"], r.stderr
    assert out[3:] == ["{0: {'w': 1}} 1"], r.stderr


class _CollidingKey:
    """Edge keys that hash alike and compare by identity until armed; armed, comparing raises."""

    armed = False

    def __init__(self, k):
        self.k = k

    def __hash__(self):
        return 5

    def __eq__(self, other):
        if _CollidingKey.armed and self is not other:
            raise ValueError("eq")
        return self is other

    def __repr__(self):
        return f"K({self.k})"


@pytest.fixture
def colliding_key():
    yield _CollidingKey
    _CollidingKey.armed = False


# The new key goes into the pair's handed-out key dictionary after the store took the edge: a key
# dictionary that cannot take it is let go (the pair gets a new one), and the edge is whole.
@pytest.mark.parametrize("cls", [_qvx.MultiGraph, _qvx.MultiDiGraph])
def test_a_key_dictionary_that_refuses_a_new_key_is_let_go(colliding_key, cls):
    a, b = _CollidingKey("a"), _CollidingKey("b")
    G = cls()
    G.add_edge(1, 2, key=a, w=1)
    held = G.get_edge_data(1, 2)
    seq = G.edges_seq
    colliding_key.armed = True
    assert G.add_edge(1, 2, key=b, w=2) is b
    colliding_key.armed = False
    assert G.number_of_edges(1, 2) == 2 and G.has_edge(1, 2, key=b)
    assert list(G.edges(keys=True, data=True)) == [(1, 2, a, {"w": 1}), (1, 2, b, {"w": 2})] and G.edges_seq > seq
    now = G.get_edge_data(1, 2)
    assert now is not held and list(now) == [a, b] and now[b] is G.get_edge_data(1, 2, b)
    assert list(held) == [a] and getattr(held, "_qvx_graph", None) is None
