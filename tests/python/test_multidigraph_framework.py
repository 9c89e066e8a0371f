"""A MultiDiGraph as the graph argument of the algorithm framework: its reference variant, node
lookups, edge data of a pair, the rebuild of path steps from its rows, the guarded edge iterator
and the constructor's reading of graph inputs."""

import pytest
from rodozezu.exception import NodeNotFound

from quorvex import _qvx

MultiDiGraph = _qvx.MultiDiGraph


@pytest.fixture
def keyed():
    """1 -> 2 twice (keys "a" with w=5, then "b" with w=1), 2 -> 3 once without data."""
    g = MultiDiGraph()
    g.add_edge(1, 2, key="a", w=5, tags=["x"])
    g.add_edge(1, 2, key="b", w=1)
    g.add_edge(2, 3)
    return g


def test_node_display_and_edge_data(hooks, keyed):
    assert hooks.graph_ref_kind(keyed) == 3
    shown = hooks.graph_ref_query(keyed, "display", "2")
    assert shown == 2 and type(shown) is int
    # A pair's data is its first key's, live or stored; named the other way round it is found too.
    assert hooks.graph_ref_query(keyed, "edge_attrs_found", "1", "2") == {"w": 5, "tags": ["x"]}
    assert hooks.graph_ref_query(keyed, "edge_attrs_found", "2", "1") is None
    assert hooks.graph_ref_query(keyed, "edge_attrs", "2", "1") == {"w": 5, "tags": ["x"]}
    assert hooks.graph_ref_query(keyed, "edge_attrs", "3", "2") is None
    keyed.get_edge_data(1, 2, "a")["w"] = 6  # the live dict answers before the store
    assert hooks.graph_ref_query(keyed, "edge_attrs_found", "1", "2")["w"] == 6
    assert hooks.graph_ref_check(keyed, "ref", 3, "Node") is None
    with pytest.raises(NodeNotFound) as info:
        hooks.graph_ref_check(keyed, "ref", (9, 1), "Node")
    assert "(9, 1)" in str(info.value)


def test_bidirectional_path_uses_each_sides_row_objects(hooks):
    g = MultiDiGraph()
    g.add_edge(0, 1)
    g.add_edge(2, 1.0)  # 2's successor row shows 1.0 for node 1
    g.add_edge(True, 3)  # 3's predecessor row shows True for node 1
    # Forward steps read the parent's successor row, backward steps its predecessor row.
    steps = [(False, 0, 0, False), (True, 0, 1, False), (True, 3, 1, True), (True, 2, 1, False)]
    path = hooks.bidirectional_path(g, steps, "S", "T")
    assert path == ["S", 1, True, 1.0]
    assert [type(x) for x in path[1:]] == [int, bool, float]


def test_guarded_edge_iter_follows_the_counters(keyed):
    seqs = (keyed.nodes_seq, keyed.edges_seq)
    items = [(1, 2, "a"), (1, 2, "b")]
    assert list(_qvx._guarded_edge_iter(keyed, items, *seqs)) == items
    it = _qvx._guarded_edge_iter(keyed, items, *seqs)
    assert next(it) == (1, 2, "a")
    keyed.add_edge(1, 2)  # a parallel edge moves the edge counter
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    sub = type("Sub", (MultiDiGraph,), {})()
    assert _qvx._guarded_edge_iter(sub, [], 0, 0) is None


@pytest.fixture
def hardened():
    _qvx.set_thread_compatibility_mode("hardened")
    try:
        g = MultiDiGraph()
        g.add_edge(1, 2)
    finally:
        _qvx.set_thread_compatibility_mode(None)
    return g


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_constructors_take_a_multidigraph_inputs_mode(hardened, name):
    assert hardened.mode == "hardened" and MultiDiGraph().mode == "strict"
    built = getattr(_qvx, name)(hardened)
    assert built.mode == "hardened" and len(built) == 0


def test_multidigraph_constructor_takes_other_graphs_modes():
    _qvx.set_thread_compatibility_mode("hardened")
    try:
        g = _qvx.DiGraph()
    finally:
        _qvx.set_thread_compatibility_mode(None)
    assert MultiDiGraph(g).mode == "hardened"


def test_traversal_walks_successor_rows_once_per_neighbour():
    g = MultiDiGraph()
    g.add_edges_from([(0, 1), (0, 1), (1, 2), (2, 0), (3, 0)])
    assert list(_qvx.bfs_edges(g, 0)) == [(0, 1), (1, 2)]
    assert list(_qvx.bfs_edges(g, 0, reverse=True)) == [(0, 2), (0, 3), (2, 1)]
