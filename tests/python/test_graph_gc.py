"""Collector support of Graph (cycles through the instance dict, node objects and subclasses) and the
private overrides the Python layer installs."""

import gc
import weakref

import pytest

from state_helpers import Holder

from quorvex import _qvx

Graph = _qvx.Graph


class Sub(Graph):
    pass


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


def set_node_override(G, obj):
    G._qvx_register_gc_dict({"_qvx_private_node_override": obj})
    G._qvx_set_private_node_override()


class AsksTheGraph:
    """An override whose answers consult the graph it overrides."""

    def __init__(self, G):
        self.G = G

    def __len__(self):
        return len(self.G) + 10

    def __iter__(self):
        return iter(list(self.G) + ["extra"])

    def __contains__(self, n):
        return n == "extra" or n in self.G


def ring_of_two(G):
    H = Graph()
    H.add_node("h")
    set_node_override(G, H)
    set_node_override(H, G)
    return H


@pytest.mark.parametrize(
    "install, expected",
    [
        (lambda G: set_node_override(G, G), (2, [1, 2], True, False)),
        (ring_of_two, (2, [1, 2], True, False)),
        (lambda G: set_node_override(G, AsksTheGraph(G)), (12, [1, 2, "extra"], True, True)),
    ],
    ids=["itself", "ring", "object_asking_the_graph"],
)
def test_override_leading_back_to_its_graph_is_answered_from_the_store(install, expected):
    G = Graph()
    G.add_nodes_from([1, 2])
    install(G)
    assert (len(G), list(G), 1 in G, "extra" in G) == expected
    assert G.number_of_nodes() == 2


def test_deep_override_chain_is_a_recursion_error():
    import threading

    graphs = [Graph() for _ in range(12000)]
    graphs[-1].add_node("end")
    for a, b in zip(graphs, graphs[1:]):
        set_node_override(a, b)

    def outcome(call):
        try:
            call(graphs[0])
        except RecursionError:
            return "RecursionError"
        return "answered"

    # On a small thread stack the chain would outrun the stack long before it ends; the recursion limit
    # cuts it first.
    outcomes = []
    old = threading.stack_size(2 << 20)
    try:
        t = threading.Thread(target=lambda: outcomes.extend(outcome(c) for c in (len, iter, lambda G: "end" in G)))
        t.start()
        t.join()
    finally:
        threading.stack_size(old)
    assert outcomes == ["RecursionError"] * 3
    assert list(graphs[-3]) == ["end"] and len(graphs[-3]) == 1 and "end" in graphs[-3]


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
