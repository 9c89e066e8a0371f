"""Bulk attribute writes: one value on every node or edge, or a dict of values keyed by node or by
edge. They write the live attribute dicts (made from the store where missing); node dicts are the
authority for their nodes, and edge writes reach the store through the sync, which the native
readers run first."""

import pytest
from test_graph_fuzz import BadEq, BadRepr, Boom, check_invariants
from watched_dicts import run_with_watched_dicts

from quorvex import _qvx

Graph = _qvx.Graph


def path():
    G = Graph()
    G.add_edge(1, 2, w=1)
    G.add_edge(2, 3, w=1)
    G.add_node(4)
    return G


def data(G):
    return (
        [(n, sorted(d.items())) for n, d in G.nodes(data=True)],
        [(u, v, sorted(d.items())) for u, v, d in G.edges(data=True)],
    )


def interpreter_error(mutate):
    """The RuntimeError text the interpreter's own dict iteration gives for this mutation."""
    d = {1: 0, 2: 0}
    with pytest.raises(RuntimeError) as e:
        for k in d:
            mutate(d, k)
    return str(e.value)


# ---- broadcasts ----


def test_node_broadcast_stores_the_one_object_everywhere():
    G = path()
    value = []
    assert G._native_broadcast_node_attribute("c", value) is None
    value.append(1)
    assert all(d["c"] is value for _, d in G.nodes(data=True))
    H = G.copy()
    assert [d["c"] for _, d in H.nodes(data=True)] == [[1]] * 4


def test_node_broadcast_keeps_stored_attributes_and_key_order():
    G = Graph()
    assert G._try_add_nodes_from_batch([(i, {"a": i, "c": 0}) for i in range(8)])
    G._native_broadcast_node_attribute(name="c", value="x")  # made from the store, then written
    assert list(G.nodes[3].items()) == [("a", 3), ("c", "x")]
    G._native_broadcast_node_attribute("z", 1)
    assert list(G.nodes[3]) == ["a", "c", "z"]
    G._qvx_sync_attrs_to_inner()
    assert Graph.copy(G).nodes[3] == {"a": 3, "c": "x", "z": 1}


def test_edge_broadcast_reaches_the_native_readers(hooks):
    G = path()
    held = G.get_edge_data(1, 2)
    G._native_broadcast_edge_attribute("w", 2.5)
    assert held["w"] == 2.5 and G[3][2]["w"] == 2.5
    assert G._qvx_edge_dirty_state() == "whole"
    assert G.size("w") == 5.0
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 2, 3) == {"w": 2.5}


def test_edge_broadcast_with_every_dict_made():
    G = path()
    ds = [d for _, _, d in G.edges(data=True)]
    G._qvx_sync_edge_attrs_to_inner()
    G._native_broadcast_edge_attribute("k", "v")
    assert [d["k"] for d in ds] == ["v", "v"] and G.size("w") == 2.0


def test_edge_broadcast_without_edges_marks_the_mirror():
    G = Graph()
    G.add_node(1)
    assert G._qvx_edge_dirty_state() == "clean"
    G._native_broadcast_edge_attribute("w", 1)
    assert G._qvx_edge_dirty_state() == "whole" and G.nodes_seq == 1 and G.edges_seq == 0


# ---- dict-keyed scalar writes ----


def test_edge_scalar_by_either_orientation(hooks):
    G = path()
    G._qvx_sync_edge_attrs_to_inner()
    seq = (G.nodes_seq, G.edges_seq)
    assert G._native_set_edge_attribute_scalar({(2, 1): 5}, "w") is None
    assert G.size("w") == 6.0
    G._qvx_sync_edge_attrs_to_inner()
    assert hooks.stored_edge_attrs(G, 1, 2) == {"w": 5} and G[1][2] == {"w": 5}
    assert (G.nodes_seq, G.edges_seq) == seq


@pytest.mark.parametrize("key", [(1, 9), (1, 3), (1, 2, 3), 7, "ab", (4, 4), ()],
                         ids=["missing node", "no edge", "three items", "no length", "two chars", "no self-loop", "empty"])
def test_edge_keys_naming_no_edge_are_skipped(key):
    G = path()
    before = data(G)
    assert G._native_set_edge_attribute_scalar({key: 0}, "w") is None
    assert G._native_set_edge_attributes_dict({key: {"w": 0}}) is None
    assert data(G) == before


def test_edge_keys_read_by_item_access():
    G = Graph()
    G.add_edge("a", "b")
    G.add_edge(0, 1)

    class Pair:
        """A key of length 2 that only item access reads."""

        def __len__(self):
            return 2

        def __getitem__(self, i):
            return (1, 0)[i]

    G._native_set_edge_attribute_scalar({"ab": 1, Pair(): 2}, "w")
    G._native_set_edge_attributes_dict({"ba": {"v": 3}})
    assert G["a"]["b"] == {"w": 1, "v": 3} and G[0][1] == {"w": 2}


def test_integer_endpoints_found_with_and_without_holes():
    G = Graph()
    G._native_fill_weighted_int_edges(5, [0, 1, 2, 3], [1, 2, 3, 4], [1, 1, 1, 1], "w")
    G._native_set_edge_attribute_scalar({(True, 0): 5, (2.0, 3): 6, (-1, 0): 0, (2**70, 1): 0}, "w")
    assert list(G.edges(data="w")) == [(0, 1, 5), (1, 2, 1), (2, 3, 6), (3, 4, 1)]
    G.remove_node(0)  # a hole: the slots are no longer the integers
    G.add_edge("x", 4)
    G._native_set_edge_attribute_scalar({(2, 1): 7, (4, 3): 8, (4, "x"): 9}, "w")
    assert list(G.edges(data="w")) == [(1, 2, 7), (2, 3, 6), (3, 4, 8), (4, "x", 9)]


def test_edge_scalar_error_keeps_what_was_written():
    G = path()
    G._qvx_sync_edge_attrs_to_inner()
    with pytest.raises(TypeError, match="not subscriptable"):
        G._native_set_edge_attribute_scalar({(3, 2): 7, frozenset({1, 2}): 5}, "w")
    assert G[2][3] == {"w": 7} and G[1][2] == {"w": 1}
    assert G._qvx_edge_dirty_state() == "whole" and G.size("w") == 8.0


def test_edge_error_before_any_write_leaves_the_mirror_clean():
    G = path()
    G._qvx_sync_edge_attrs_to_inner()
    assert G._qvx_edge_dirty_state() == "clean"
    with pytest.raises(TypeError):
        G._native_set_edge_attribute_scalar({frozenset({1, 2}): 5}, "w")
    with pytest.raises(Boom):
        G._native_set_edge_attributes_dict({(BadRepr(), 2): {}})
    assert G._qvx_edge_dirty_state() == "clean"


def test_node_scalar_skips_strangers_and_raises_conversion_errors():
    G = path()
    held = G.nodes[1]
    G._native_set_node_attribute_scalar({1: "a", 9: "b", (1, 2): "c"}, "x")
    assert held == {"x": "a"} and G.nodes[1] is held and 9 not in G and (1, 2) not in G
    with pytest.raises(Boom):
        G._native_set_node_attribute_scalar({2: 1, BadRepr(): 2, 3: 3}, "x")
    assert G.nodes[2] == {"x": 1} and G.nodes[3] == {}


def test_node_dict_form_updates_until_an_update_fails():
    G = path()
    with pytest.raises(TypeError, match="not iterable"):
        G._native_set_node_attributes_dict({1: {"a": 1}, 2: 5, 3: {"b": 2}})
    assert G.nodes[1] == {"a": 1} and G.nodes[2] == {} and G.nodes[3] == {}


def test_dict_forms_take_any_update_argument():
    G = path()
    G._native_set_node_attributes_dict({1: [("a", 1)], 2: (("b", 2),), 3: {"c": 3}.items()})
    G._native_set_edge_attributes_dict({(1, 2): [("p", 1)], (3, 2): (("q", 2),)})
    assert [G.nodes[n] for n in (1, 2, 3)] == [{"a": 1}, {"b": 2}, {"c": 3}]
    assert G[1][2] == {"w": 1, "p": 1} and G[2][3] == {"w": 1, "q": 2}


def test_values_walked_in_storage_order_without_its_methods():
    class Odd(dict):
        def items(self):
            raise AssertionError("not used")

        def __iter__(self):
            raise AssertionError("not used")

    order = []

    class Tracking:
        def __init__(self, tag):
            self.tag = tag

        def keys(self):
            order.append(self.tag)
            return []

    G = path()
    G._native_set_node_attributes_dict(Odd([(3, Tracking(3)), (1, Tracking(1)), (2, Tracking(2))]))
    assert order == [3, 1, 2]


def test_name_subclass_is_written_as_a_plain_str():
    G = path()

    class Name(str):
        def __hash__(self):
            raise AssertionError("the name is written as a plain str")

    G._native_set_node_attribute_scalar({1: 2}, Name("w"))
    assert [type(k) for k in G.nodes[1]] == [str]


# ---- arguments ----


@pytest.mark.parametrize(
    "call",
    [lambda G: G._native_set_node_attribute_scalar([(1, 2)], "w"),
     lambda G: G._native_set_edge_attribute_scalar([((1, 2), 2)], 3),
     lambda G: G._native_set_node_attributes_dict([(1, {})]),
     lambda G: G._native_set_edge_attributes_dict(None)],
    ids=["node scalar", "edge scalar, both wrong", "node dict", "edge dict"],
)
def test_values_must_be_a_dict(call):
    G = path()
    G._qvx_sync_edge_attrs_to_inner()
    with pytest.raises(TypeError, match="argument 'values'"):
        call(G)
    assert G._qvx_edge_dirty_state() == "clean" and data(G) == data(path())


@pytest.mark.parametrize(
    "call",
    [lambda G: G._native_set_node_attribute_scalar({1: 2}, 1),
     lambda G: G._native_set_edge_attribute_scalar({(1, 2): 2}, name=b"w"),
     lambda G: G._native_broadcast_node_attribute(None, 1),
     lambda G: G._native_broadcast_edge_attribute(1, 1)],
    ids=["node scalar", "edge scalar", "node broadcast", "edge broadcast"],
)
def test_name_must_be_a_str(call):
    G = path()
    before = data(G)
    with pytest.raises(TypeError, match="argument 'name'"):
        call(G)
    assert data(G) == before


# ---- values changed while walked ----


def test_values_emptied_by_an_update():
    expected = interpreter_error(lambda d, k: d.clear())
    G = path()
    values = {}

    class Clearing:
        def keys(self):
            values.clear()
            return []

    values.update({(1, 2): Clearing(), (2, 3): {"w": 9}})
    with pytest.raises(RuntimeError) as e:
        G._native_set_edge_attributes_dict(values)
    assert str(e.value) == expected == "dictionary changed size during iteration"
    assert G[2][3] == {"w": 1} and G._qvx_edge_dirty_state() == "whole"


def test_values_keys_replaced_by_a_conversion():
    def replace(d, k):
        del d[k]
        d[k + 10] = 0

    expected = interpreter_error(replace)
    G = path()
    values = {}

    class Renaming:
        def __init__(self, n):
            self.n = n

        def __hash__(self):
            return hash(self.n)

        def __eq__(self, other):
            return isinstance(other, Renaming) and other.n == self.n

        def __str__(self):
            if self.n < 10:
                del values[self]
                values[Renaming(self.n + 10)] = 0
            return "r%d" % self.n

        __repr__ = __str__

    values.update({Renaming(1): 0, Renaming(2): 0})
    with pytest.raises(RuntimeError) as e:
        G._native_set_node_attribute_scalar(values, "w")
    assert str(e.value) == expected == "dictionary keys changed during iteration"
    check_invariants(G)


def test_update_calling_the_graph_is_refused():
    G = path()

    class Sneaky:
        def keys(self):
            G.add_node(99)
            return []

    with pytest.raises(RuntimeError, match="borrowed"):
        G._native_set_node_attributes_dict({1: Sneaky()})
    assert 99 not in G


def test_hostile_keys_never_break_the_graph():
    G = path()
    # Distinct hashes: building the dicts compares nothing; the graph's lookups may.
    for values in ({BadEq(7): 1, 1: 2}, {(BadEq(7), 2): 1, (1, 2): 2}, {(1, 2): 3, (BadEq(8), 1): 4}):
        for call in (G._native_set_node_attribute_scalar, G._native_set_edge_attribute_scalar):
            try:
                call(values, "h")
            except Exception:
                pass
            check_invariants(G)
    assert G.nodes[1]["h"] == 2 and G[1][2]["h"] == 3


# ---- agreement with writes through the views ----


CASES = {
    "nodes": ({1: 10, 3: 30, 9: 90, 2.0: 20}, {}),
    "edges": ({}, {(1, 2): "a", (3, 2): "b", (2, 1): "c", (1, 4): "d"}),
    "both": ({4: None, 1: [1]}, {(2, 3): 0.5}),
}


@pytest.mark.parametrize("name", list(CASES))
def test_setters_write_what_the_views_write(name):
    node_values, edge_values = CASES[name]
    fast, slow = path(), path()
    fast._native_set_node_attribute_scalar(node_values, "k")
    fast._native_set_edge_attribute_scalar(edge_values, "k")
    fast._native_set_node_attributes_dict({n: {"d": v} for n, v in node_values.items()})
    fast._native_set_edge_attributes_dict({e: {"d": v} for e, v in edge_values.items()})
    for n, v in node_values.items():
        if n in slow:
            slow.nodes[n]["k"] = v
    for (u, v), x in edge_values.items():
        if slow.has_edge(u, v):
            slow.edges[u, v]["k"] = x
    for n, v in node_values.items():
        if n in slow:
            slow.nodes[n].update({"d": v})
    for (u, v), x in edge_values.items():
        if slow.has_edge(u, v):
            slow.edges[u, v].update({"d": x})
    assert data(fast) == data(slow)
    # The copies read the store (after the sync) or the live dicts: the same either way.
    assert data(fast.copy()) == data(slow.copy())


def test_watched_dicts_are_written_and_synced():
    out = run_with_watched_dicts(
        """
        G = q.Graph()
        G.add_edge(1, 2, w=1)
        G.add_edge(2, 3, w=1)
        d = G[1][2]
        G._qvx_sync_edge_attrs_to_inner()
        print(type(d).__name__, G._qvx_edge_dirty_state())
        G._native_set_edge_attribute_scalar({(2, 1): 4}, "w")
        print(G._qvx_edge_dirty_state(), G.size("w"), d["w"])
        G._native_broadcast_edge_attribute("w", 3)
        print(G.size("w"), type(G[2][3]).__name__)
        G._native_set_edge_attributes_dict({(3, 2): {"w": 0.5}})
        print(G.size("w"), G.copy().size("w"))
        """
    )
    assert out == ["EdgeDict clean", "whole 5.0 4", "6.0 EdgeDict", "3.5 3.5"]


def test_failing_writes_hold_no_references():
    import sys

    value, mapping = [], {"a": 1}
    G = path()
    G._native_set_edge_attribute_scalar({(1, 2): value}, "w")  # held once by the edge dict
    G._native_set_node_attribute_scalar({1: value}, "w")  # and once by node 1's
    before = [sys.getrefcount(value), sys.getrefcount(mapping)]
    for _ in range(200):
        with pytest.raises(TypeError):
            G._native_set_edge_attribute_scalar({(1, 2): value, frozenset({1, 2}): value}, "w")
        with pytest.raises(TypeError):
            G._native_set_node_attributes_dict({1: mapping, 2: 5})
        with pytest.raises(TypeError):
            G._native_broadcast_node_attribute(3, value)
    assert [sys.getrefcount(value), sys.getrefcount(mapping)] == before
