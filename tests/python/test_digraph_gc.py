"""Collector support of DiGraph: cycles through every kind of object it holds are collected, its
traverse reports each held reference once (also for subclasses), and the registrations of the
Python layer."""

import gc
import weakref

import pytest

from digraph_helpers import DiGraph, build
from state_helpers import Holder

from quorvex import _qvx


class Sub(DiGraph):
    pass


class One(float):
    """Equal to the node 1 but of another type: rows show it through an override."""


def registered_cycle(cls, hooks):
    G = cls()
    G._qvx_register_gc_dict(G.__dict__)
    G.me = G
    return G


def instance_dict_cycle(cls, hooks):
    G = cls()
    G.me = G
    return G


def node_cycle(cls, hooks):
    G = cls()
    G.add_node(Holder(G))
    return G


def graph_dict_cycle(cls, hooks):
    G = cls()
    G.graph["self"] = G
    return G


def edge_dict_cycle(cls, hooks):
    G = build([(1, 2)], cls=cls)
    G.get_edge_data(1, 2)["g"] = G
    return G


def row_dict_cycle(cls, hooks):
    G = build([(1, 2)], cls=cls)
    hooks.digraph_row_dict(G, 2, True)[1]["g"] = G
    return G


def node_dict_cycle(cls, hooks):
    G = build([(1, 2)], cls=cls)
    hooks.digraph_node_dict(G, 1)["g"] = G
    return G


def override_cycle(cls, hooks):
    G = build(nodes=[1], cls=cls)
    o = One(1.0)
    o.g = G
    G.add_edge(2, o)
    assert hooks.digraph_overrides(G)[0] == {("2", "1"): o}
    return G


MAKERS = [registered_cycle, instance_dict_cycle, node_cycle, graph_dict_cycle, edge_dict_cycle, row_dict_cycle,
          node_dict_cycle, override_cycle]


@pytest.mark.parametrize("cls", [DiGraph, Sub])
@pytest.mark.parametrize("make", MAKERS, ids=[m.__name__ for m in MAKERS])
def test_cycles_are_collected(cls, make, hooks):
    gc.collect()
    r = weakref.ref(make(cls, hooks))
    gc.collect()
    assert r() is None


@pytest.mark.parametrize("derive", [lambda g: g.copy(), lambda g: g.reverse(), lambda g: g.subgraph([1]),
                                    lambda g: g.__copy__(), lambda g: g.to_undirected()])
def test_derived_graphs_of_a_cycle_are_collected(derive):
    G = build([(1, 2)])
    G.graph["self"] = G
    H = derive(G)
    refs = weakref.ref(G), weakref.ref(H)
    del G, H
    gc.collect()
    assert [r() for r in refs] == [None, None]


@pytest.mark.parametrize("cls", [DiGraph, Sub])
def test_traverse_reports_each_held_reference(cls, hooks):
    G = cls(name="g")
    G.x = 1
    node = Holder(None)
    G.add_node(node)
    G.add_edge(1, 2)
    row = hooks.digraph_row_dict(G, 1, False)
    refs = gc.get_referents(G)  # a subclass's traverse must not re-enter itself
    ids = [id(r) for r in refs]
    assert ids.count(id(type(G))) == 1 and ids.count(id(G.__dict__)) == 1
    assert id(G.graph) in ids and id(node) in ids and id(row) in ids
    G._qvx_register_gc_dict(G.__dict__)
    assert [id(r) for r in gc.get_referents(G)].count(id(G.__dict__)) == 2


def test_first_registration_wins_and_the_flags_outlive_clear():
    G = build([(1, 2)])
    first = {"_qvx_private_node_override": ["a"]}
    assert G._qvx_register_gc_dict(first) is None
    assert G._qvx_register_gc_dict({"_qvx_private_node_override": ["a", "b", "c"]}) is None
    assert len(G) == 2  # no switch yet: the store answers
    for _ in range(2):
        assert G._qvx_set_private_node_override() is None
    assert len(G) == 1 and list(G) == ["a"] and "a" in G
    G.clear()
    assert len(G) == 1  # clear keeps the switch and the registration
    with pytest.raises(TypeError, match="dict"):
        G._qvx_register_gc_dict([])


@pytest.mark.parametrize("setter,flag", [("_qvx_set_private_node_override", 0), ("_qvx_set_private_adj_override", 1),
                                         ("_qvx_set_private_dir_override", 2)])
def test_override_setters_raise_one_flag_for_good(setter, flag, hooks):
    G = build([(1, 2, {"w": 1})])
    before = G.__getstate__(), G.nodes_seq, G.edges_seq
    assert hooks.digraph_override_flags(G) == (False, False, False)
    assert getattr(G, setter)() is None and getattr(G, setter)() is None
    expected = tuple(i == flag for i in range(3))
    assert hooks.digraph_override_flags(G) == expected
    assert (G.__getstate__(), G.nodes_seq, G.edges_seq) == before
    G.clear()
    assert hooks.digraph_override_flags(G) == expected
    G.__setstate__(before[0])
    assert hooks.digraph_override_flags(G) == expected and hooks.digraph_override_flags(G.copy()) == (False,) * 3
    with pytest.raises(TypeError):
        getattr(_qvx.DiGraph, setter)(_qvx.Graph())


def test_traverse_of_a_graph_held_by_a_mutator_reports_only_its_type():
    seen = []

    class Peek:
        def __hash__(self):
            seen.append(gc.get_referents(G))  # runs inside add_node, which holds G exclusively
            return 5

        def __eq__(self, other):
            return self is other

    G = DiGraph()
    G.x = 1
    G.add_node(Peek())
    assert seen == [[DiGraph]]
    assert G.__dict__ in gc.get_referents(G)
