"""Keyed edits of both multigraph classes at their edges: explicit keys on a fresh pair, removals
that meet an item they cannot handle, clearing the edges under live dicts the store cannot hold,
and attributes merged into an existing keyed edge."""

import copy

import pytest

from quorvex import _qvx

MultiGraph = _qvx.MultiGraph
MultiDiGraph = _qvx.MultiDiGraph
CLASSES = [MultiGraph, MultiDiGraph]


def counters(G):
    return G.nodes_seq, G.edges_seq


def keyed_state(hooks, G):
    return hooks.multigraph_state(G) if type(G) is MultiGraph else hooks.multidigraph_state(G)


def stored_keys(hooks, G):
    return [(u, v, k) for u, v, k, _ in keyed_state(hooks, G)["stored"]]


def typed_items(d):
    return [((type(k), k), v) for k, v in d.items()]


# ---- explicit integer keys of a MultiDiGraph ----


@pytest.mark.parametrize(
    "key, remapped",
    [(0, False), (1, True), (5, True), (True, True), (2**70, True), (-1, True), ("a", True)],
)
def test_directed_explicit_key_on_a_fresh_pair_gets_the_stores_choice(hooks, key, remapped):
    """A user key never becomes the internal key of a new directed edge: the fresh pair's first
    edge is key 0, shown as the user's key, and the display key is remembered as remapped unless it
    is that 0. The edge goes through the store's own add_edge, with its decision record."""
    D = MultiDiGraph()
    records = len(D.decision_records())
    assert D.add_edge(1, 2, key=key) is key
    assert stored_keys(hooks, D) == [("1", "2", 0)]
    assert [r["operation"] for r in D.decision_records()[records:]] == ["add_edge"]
    assert D.has_edge(1, 2, key) and (key == 0) == D.has_edge(1, 2, 0)
    # A plain batch may key its edges by number only while no display key was remapped.
    before = counters(D), D.number_of_edges()
    batch = D._try_add_edges_from_batch([(i, i + 1) for i in range(10, 18)])
    if remapped:
        assert batch is None and (counters(D), D.number_of_edges()) == before
    else:
        assert batch == [0] * 8 and D.number_of_edges() == 9
    assert list(D.get_edge_data(1, 2)) == [key]


# ---- remove_edges_from goes on past an item whose removal fails ----


class BadRepr:
    def __repr__(self):
        raise ValueError("no repr")


class BreakableHash:
    """A key whose hash raises once it is broken (after it was stored)."""

    broken = False

    def __hash__(self):
        if self.broken:
            raise RuntimeError("no hash")
        return 7

    def __repr__(self):
        return "BreakableHash()"


@pytest.mark.parametrize("cls", CLASSES)
def test_remove_edges_from_discards_a_key_whose_text_fails(cls):
    G = cls()
    G.add_edge(1, 2)
    G.add_edge(1, 3)
    before = G.edges_seq
    G.remove_edges_from([(1, 2, BadRepr()), (1, 3), (1, 2, BadRepr(), {})])
    assert G.has_edge(1, 2) and not G.has_edge(1, 3)
    assert G.number_of_edges() == 1
    assert G.edges_seq == before + 2  # the removal, then the call's own step


@pytest.mark.parametrize("cls", CLASSES)
def test_remove_edges_from_discards_a_failing_key_dict_update(cls):
    """The pair keeps another key, so the removed key must leave the pair's handed-out key dict
    first, and that lookup hashes the key object again: its error refuses that item's removal (the
    store, the key dict and the counts stay together) and is dropped; the next item goes."""
    G = cls()
    k = BreakableHash()
    G.add_edge(1, 2)
    G.add_edge(1, 2, key=k)
    G.add_edge(3, 4)
    kd = G.get_edge_data(1, 2)
    k.broken = True
    G.remove_edges_from([(1, 2, k), (3, 4)])
    k.broken = False
    assert G.has_edge(1, 2, k) and G.has_edge(1, 2, 0) and list(kd) == [0, k]
    assert not G.has_edge(3, 4) and G.number_of_edges() == 2
    G.remove_edge(1, 2, k)  # once the key hashes again it goes, from the dict too
    assert list(kd) == [0] and G.number_of_edges() == 1


# ---- MultiGraph's explicit-key methods refuse an unhashable key ----

EXPLICIT = ["_fast_add_explicit_int_edge", "_fast_add_explicit_str_edge", "fast_add_explicit_fresh_int_endpoint_edge"]


@pytest.mark.parametrize("method", EXPLICIT)
@pytest.mark.parametrize("key", [[5], {"k": 1}, {5}])
def test_explicit_key_methods_refuse_an_unhashable_key(hooks, method, key):
    G = MultiGraph()
    G.add_edge(1, 2)
    before = (list(G), counters(G), len(G.decision_records()), stored_keys(hooks, G))
    with pytest.raises(TypeError, match="unhashable type"):
        getattr(G, method)(1, 3, key)
    assert (list(G), counters(G), len(G.decision_records()), stored_keys(hooks, G)) == before
    assert keyed_state(hooks, G)["edge_py_keys"] == 0
    assert G.get_edge_data(1, 3) is None
    assert getattr(G, method)(1, 3, 5) == 5 and G.get_edge_data(1, 3, 5) == {}


# ---- clear_edges lets the live dicts of the removed edges go ----


def self_containing(d):
    d["me"] = d


def lone_surrogate(d):
    d["x"] = "\ud800"


def method_copy(G):
    return G.copy()


def to_directed(G):
    return G.to_directed()


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("poison", [self_containing, lone_surrogate])
@pytest.mark.parametrize("read", [method_copy, copy.deepcopy, copy.copy, to_directed])
def test_clear_edges_drops_the_live_dicts_at_once(hooks, cls, poison, read):
    G = cls()
    G.add_edge(1, 2, key="k", w=1)
    G.add_edge(2, 3)
    poison(G.get_edge_data(1, 2, "k"))
    G.get_edge_data(2, 3, 0)["w"] = 2
    G.clear_edges()
    H = read(G)
    assert list(H) == [1, 2, 3] and H.number_of_edges() == 0
    state = keyed_state(hooks, G)
    assert (state["edge_py_attrs"], state["edge_py_keys"]) == (0, 0)
    # New edges of the pair start afresh: no old dict or display key comes back.
    assert G.add_edge(1, 2) == 0 and G.get_edge_data(1, 2, 0) == {}
    assert list(G.get_edge_data(1, 2)) == [0]


# ---- attributes merged into an existing keyed edge keep the user's key objects ----

DATA = {None: 1, 2: "two"}


def by_add_edges_from(cls):
    G = cls()
    G.add_edge(1, 2)
    G.add_edges_from([(1, 2, 0, dict(DATA))])
    return G, (1, 2, 0), dict(DATA)


def by_update(cls):
    G = cls()
    G.add_edge(1, 2, a=1)
    G.update(edges=[(1, 2, 0, dict(DATA))])
    return G, (1, 2, 0), {"a": 1, **DATA}


def with_common_attributes(cls):
    G = cls()
    G.add_edge(1, 2)
    G.add_edges_from([(1, 2, 0, dict(DATA))], w=3)
    return G, (1, 2, 0), {"w": 3, **DATA}


def by_a_str_key(cls):
    G = cls()
    G.add_edge(1, 2, key="k", a=1)
    G.add_edges_from([(1, 2, "k", dict(DATA))])
    return G, (1, 2, "k"), {"a": 1, **DATA}


def by_constructor_rows(cls):
    G = cls([(1, 2, 0, {"a": 1}), (1, 2, 0, dict(DATA))])
    return G, (1, 2, 0), {"a": 1, **DATA}


def after_a_batch(cls):
    G = cls()
    G.add_edges_from([(i, i + 1) for i in range(8)])  # taken whole: no live dict anywhere
    G.add_edges_from([(0, 1, 0, {"a": 1})])
    G.add_edges_from([(0, 1, 0, dict(DATA))])
    return G, (0, 1, 0), {"a": 1, **DATA}


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize(
    "build", [by_add_edges_from, by_update, with_common_attributes, by_a_str_key, by_constructor_rows, after_a_batch]
)
def test_merged_attribute_keys_are_the_users_objects(cls, build):
    G, (u, v, key), expected = build(cls)
    d = G.get_edge_data(u, v, key)
    assert typed_items(d) == typed_items(expected)
    assert G.get_edge_data(u, v)[key] is d
    # A second merge over the handed-out dict keeps the same keys.
    G.add_edges_from([(u, v, key, {None: 5})])
    assert typed_items(d) == typed_items({**expected, None: 5})
