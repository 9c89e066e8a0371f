"""G.nodes[n] by an exact int: the node's own live dict whichever way it is reached, through the view's
cache or the node's slot, across removals, re-additions and equal keys of other types."""

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph]


def int_graph(cls, n=6):
    G = cls()
    G.add_nodes_from((i, {"x": float(i)}) for i in range(n))
    return G


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_every_way_to_a_node_gives_its_one_live_dict(cls):
    G = int_graph(cls)
    N = G.nodes
    first = N[3]
    assert first == {"x": 3.0}
    # Through this view, a new view, equal keys of other types, the graph's own rows of data.
    assert N[3] is first and G.nodes[3] is first
    assert N[3.0] is first and G.nodes[3.0] is first
    assert dict(G.nodes(data=True))[3] is first
    first["y"] = 1
    assert G.nodes[3]["y"] == 1 and N[3]["y"] == 1


# (name, mutation, nodes after it, nodes whose live dicts survive it)
MUTATIONS = [
    ("remove a lower node", lambda G: G.remove_node(1), [0, 2, 3, 4, 5], [0, 2, 3, 4, 5]),
    ("remove a node and add it back", lambda G: (G.remove_node(3), G.add_node(3)), [0, 1, 2, 4, 5, 3], [0, 1, 2, 4, 5]),
    ("add a node beyond the range", lambda G: G.add_node(17), [0, 1, 2, 3, 4, 5, 17], [0, 1, 2, 3, 4, 5]),
    ("add a str node", lambda G: G.add_node("7"), [0, 1, 2, 3, 4, 5, "7"], [0, 1, 2, 3, 4, 5]),
    ("clear", lambda G: (G.clear(), G.add_nodes_from([5, 3])), [5, 3], []),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("name,mutate,nodes,kept", MUTATIONS, ids=[m[0] for m in MUTATIONS])
def test_reads_after_node_mutations(cls, name, mutate, nodes, kept):
    G = int_graph(cls)
    N = G.nodes
    before = {n: N[n] for n in range(6)}  # every node has its live dict
    mutate(G)
    assert list(G) == nodes
    for n in nodes:
        d = N[n]
        assert d is G.nodes[n] is G.nodes[n]
        assert d is dict(G.nodes(data=True))[n]
        assert (d is before.get(n)) == (n in kept)
    for n in set(range(6)) - set(nodes):
        with pytest.raises(KeyError) as info:
            N[n]
        assert info.value.args == (n,)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("key", [-1, 6, 2**64, 2**63 - 1])
def test_ints_outside_the_nodes(cls, key):
    G = int_graph(cls)
    N = G.nodes
    [N[n] for n in range(6)]
    with pytest.raises(KeyError) as info:
        N[key]
    assert info.value.args[0] is key


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_int_nodes_added_out_of_order_and_negative(cls):
    G = cls()
    G.add_nodes_from([(2, {"x": 2}), (-4, {"x": -4}), (0, {"x": 0}), (1, {"x": 1})])
    N = G.nodes
    for n in (2, -4, 0, 1):
        assert N[n] == {"x": n}
        assert N[n] is G.nodes[n] is dict(G.nodes(data=True))[n]
