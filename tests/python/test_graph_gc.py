"""Collector support of Graph (cycles through the instance dict, node objects and subclasses) and the
private overrides the Python layer installs."""

import gc
import weakref

import pytest

from quorvex import _qvx

Graph = _qvx.Graph


class Sub(Graph):
    pass


class Holder:
    """A node object that refers back to its graph."""

    def __init__(self, g):
        self.g = g

    def __hash__(self):
        return 7

    def __eq__(self, other):
        return self is other

    def __repr__(self):
        return "Holder()"


def registered_cycle(cls):
    G = cls()
    G._qvx_register_gc_dict(G.__dict__)
    G.me = G
    return G


def unregistered_cycle(cls):
    G = cls()
    G.me = G
    return G


def node_cycle(cls):
    G = cls()
    G.add_node(Holder(G))
    return G


def attr_cycle(cls):
    G = cls()
    G.graph["self"] = G
    return G


def edge_dict_cycle(cls):
    G = cls()
    G.add_edge(1, 2)
    G.get_edge_data(1, 2)["g"] = G
    return G


@pytest.mark.parametrize("cls", [Graph, Sub])
@pytest.mark.parametrize("make", [registered_cycle, unregistered_cycle, node_cycle, attr_cycle, edge_dict_cycle])
def test_cycles_are_collected(cls, make):
    gc.collect()
    r = weakref.ref(make(cls))
    gc.collect()
    assert r() is None


def test_first_registration_wins_and_overrides():
    G = Graph()
    G.add_node("native")
    d1, d2 = {}, {"_qvx_private_node_override": {"other": 1}}
    G._qvx_register_gc_dict(d1)
    G._qvx_register_gc_dict(d2)
    G._qvx_set_private_node_override()
    assert len(G) == 1 and list(G) == ["native"]  # d1 holds no override yet
    d1["_qvx_private_node_override"] = {"a": 1, "b": 2}
    assert len(G) == 2 and list(G) == ["a", "b"]
    assert "a" in G and "native" not in G
    assert ([1] in G) is False  # the TypeError of the dict test gives False
    assert bool(G) is True and G.number_of_nodes() == 1  # the store still answers these
    assert list(G._qvx_native_node_iter()) == ["native"]
    del d1["_qvx_private_node_override"]
    assert len(G) == 1 and list(G) == ["native"]
    with pytest.raises(TypeError, match="dict"):
        G._qvx_register_gc_dict([])


def test_override_switch_without_dict():
    G = Graph()
    G.add_node(1)
    G._qvx_set_private_node_override()
    G._qvx_set_private_adj_override()
    assert (len(G), list(G), 1 in G) == (1, [1], True)


def test_override_errors_propagate():
    class Broken:
        def __len__(self):
            raise KeyError("len")

        def __contains__(self, n):
            raise ValueError("contains")

    G = Graph()
    G._qvx_register_gc_dict({"_qvx_private_node_override": Broken()})
    G._qvx_set_private_node_override()
    with pytest.raises(KeyError):
        len(G)
    with pytest.raises(ValueError):
        1 in G


@pytest.mark.parametrize("cls", [Graph, Sub])
def test_traverse_reports_each_held_reference(cls):
    G = cls(name="g")
    G.x = 1
    node = Holder(None)
    G.add_node(node)
    refs = gc.get_referents(G)  # a subclass's traverse must not re-enter itself
    ids = [id(r) for r in refs]
    assert ids.count(id(type(G))) == 1 and ids.count(id(G.__dict__)) == 1
    assert id(G.graph) in ids and id(node) in ids
    G._qvx_register_gc_dict(G.__dict__)
    # Registered and held in the instance-dict slot: two references, both reported.
    assert [id(r) for r in gc.get_referents(G)].count(id(G.__dict__)) == 2
