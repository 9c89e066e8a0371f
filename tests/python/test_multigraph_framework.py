"""A MultiGraph as the graph argument of the algorithm framework: its reference variant, node
lookups, edge data of a pair and the rebuild of path steps from its rows."""

import pytest

from quorvex import _qvx

MultiGraph = _qvx.MultiGraph


@pytest.fixture
def keyed():
    """1 -- 2 twice (keys "a" with w=5, then "b" with w=1), 2 -- 3 once without data."""
    g = MultiGraph()
    g.add_edge(1, 2, key="a", w=5, tags=["x"])
    g.add_edge(2, 1, key="b", w=1)
    g.add_edge(2, 3)
    return g


def test_node_display_and_edge_data(hooks, keyed):
    assert hooks.graph_ref_kind(keyed) == 2
    shown = hooks.graph_ref_query(keyed, "display", "2")
    assert shown == 2 and type(shown) is int
    # A pair's data is its first key's, live or stored, either way round.
    assert hooks.graph_ref_query(keyed, "edge_attrs", "2", "1") == {"w": 5, "tags": ["x"]}
    assert hooks.graph_ref_query(keyed, "edge_attrs", "3", "2") is None
    assert hooks.graph_ref_query(keyed, "edge_attrs", "1", "3") is None
    assert hooks.graph_ref_check(keyed, "ref", 3, "Node") is None


def test_spanning_edge_data_is_the_first_key(hooks, keyed):
    items = hooks.spanning_edges(keyed, [("2", "1"), ("3", "2")], True)
    assert items == [(2, 1, {"w": 5, "tags": ["x"]}), (3, 2, {})]
    items[0][2]["w"] = 0  # a copy: the graph keeps its value
    assert keyed.size("w") == 5 + 1 + 1


def test_bidirectional_path_uses_row_objects(hooks):
    g = MultiGraph()
    g.add_edge(0, 1)
    g.add_edge(1.0, 2)  # 1.0 stands for node 1 in the row of 2
    steps = [(False, 0, 0, False), (True, 0, 1, False), (True, 2, 1, True), (False, 0, 2, True)]
    path = hooks.bidirectional_path(g, steps, "S", "T")
    assert path == ["S", 1, 1.0, "T"]
    assert type(path[1]) is int and type(path[2]) is float


def test_absent_node_is_refused_by_its_own_object(hooks, keyed):
    from rodozezu.exception import NodeNotFound

    with pytest.raises(NodeNotFound) as info:
        hooks.graph_ref_check(keyed, "ref", (9, 1), "Node")
    assert "(9, 1)" in str(info.value)


def test_guarded_edge_iter_follows_the_multigraphs_counters(keyed):
    seqs = (keyed.nodes_seq, keyed.edges_seq)
    assert list(_qvx._guarded_edge_iter(keyed, [(1, 2, "a"), (1, 2, "b")], *seqs)) == [(1, 2, "a"), (1, 2, "b")]
    it = _qvx._guarded_edge_iter(keyed, [(1, 2, "a"), (1, 2, "b")], *seqs)
    assert next(it) == (1, 2, "a")
    keyed.add_edge(1, 2)  # a parallel edge moves the edge counter
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        next(it)
    # A subclass instance keeps its own guard.
    sub = type("Sub", (MultiGraph,), {})()
    assert _qvx._guarded_edge_iter(sub, [], 0, 0) is None


@pytest.fixture
def hardened_multigraph():
    _qvx.set_thread_compatibility_mode("hardened")
    try:
        g = MultiGraph()
        g.add_edge(1, 2)
    finally:
        _qvx.set_thread_compatibility_mode(None)
    return g


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph"])
def test_constructors_take_a_multigraph_inputs_mode(hardened_multigraph, name):
    assert hardened_multigraph.mode == "hardened" and MultiGraph().mode == "strict"
    # A graph input is read by the package's Python layer; the native constructor takes its mode.
    built = getattr(_qvx, name)(hardened_multigraph)
    assert built.mode == "hardened" and len(built) == 0


def test_multigraph_constructor_takes_other_graphs_modes():
    _qvx.set_thread_compatibility_mode("hardened")
    try:
        g = _qvx.Graph()
    finally:
        _qvx.set_thread_compatibility_mode(None)
    assert MultiGraph(g).mode == "hardened"
