"""Full, verbatim and deep copies of Graph, subgraphs and edge subgraphs."""

import copy

import pytest

from quorvex import _qvx

Graph = _qvx.Graph


@pytest.fixture
def tri():
    G = Graph()
    G.add_edge(2, 3)
    G.add_edge(1, 3)
    G.add_edge(1, 2)
    return G


def test_row_orders_and_ledgers(tri):
    assert tri.neighbors(1) == [3, 2]
    assert tri.copy().neighbors(1) == [2, 3]
    assert copy.copy(tri).neighbors(1) == [3, 2]
    assert _qvx.decision_records(tri) != []
    for c in (tri.copy(), copy.copy(tri), copy.deepcopy(tri)):
        assert _qvx.decision_records(c) == []
        assert c == tri and list(c) == list(tri)


def test_sharing_rules():
    G = Graph(name="g")
    v = [1, 2]
    G.add_node(1, tag=v)
    G.add_edge(1, 2, payload=v)
    for make, shares_graph in ((Graph.copy, False), (copy.copy, True), (copy.deepcopy, False)):
        C = make(G)
        assert type(C) is Graph
        assert (C.graph is G.graph) == shares_graph and C.graph == G.graph
        d, cd = G.get_edge_data(1, 2), C.get_edge_data(1, 2)
        assert cd == d and cd is not d and cd["payload"] is v
        assert C.nodes[1] == G.nodes[1] and C.nodes[1] is not G.nodes[1] and C.nodes[1]["tag"] is v
        C.add_edge(1, 2, extra=1)
        assert "extra" not in G.get_edge_data(1, 2)


def test_deepcopy_matches_copy(tri):
    a, b = tri.copy(), copy.deepcopy(tri, {})
    assert list(a) == list(b) and [a.neighbors(n) for n in a] == [b.neighbors(n) for n in b]


def test_subclass_copies_are_plain_graphs():
    class Sub(Graph):
        pass

    S = Sub()
    S.add_edge(1, 2)
    assert type(S.copy()) is Graph and type(copy.copy(S)) is Graph
    assert type(S.subgraph([1])) is Graph and type(S.edge_subgraph([(1, 2)])) is Graph


def test_row_display_override_survives_copies():
    G = Graph()
    G.add_node(1)
    G.add_edge(1.0, 2)
    for C in (G.copy(), copy.copy(G)):
        [x] = C.neighbors(2)
        assert type(x) is float
        assert all(type(n) is int for n in C)


def test_copy_of_edited_dicts_carries_edits():
    G = Graph()
    G.add_edge(1, 2, w=1)
    G.get_edge_data(1, 2)["w"] = 5
    C = G.copy()
    assert C.get_edge_data(1, 2) == {"w": 5}
    assert C.size(weight="w") == 5.0
    S = C.subgraph([1, 2])
    assert S.get_edge_data(1, 2) == {"w": 5}


def test_verbatim_copy_counts_its_plain_dicts_dirty():
    G = Graph()
    G.add_edge(1, 2, w=1)
    G.get_edge_data(1, 2)
    C = copy.copy(G)
    assert C._qvx_edge_dirty_state() == "whole"
    C.get_edge_data(1, 2)["w"] = 7
    C._qvx_sync_edge_attrs_to_inner()
    assert C.get_edge_data(1, 2) == {"w": 7} and G.get_edge_data(1, 2) == {"w": 1}


# ---- subgraph ----


def test_subgraph_keeps_source_node_order_and_skips_strangers(tri):
    tri.add_edge(3, 3, k=1)
    S = tri.subgraph([1, 3, 99, [1], 3, 2.0])
    assert list(S) == [2, 3, 1]
    assert sorted(map(sorted, S.edges)) == sorted(map(sorted, tri.edges))
    assert S.get_edge_data(3, 3) == {"k": 1} and S.get_edge_data(3, 3) is not tri.get_edge_data(3, 3)


def test_subgraph_of_nothing():
    G = Graph(name="x")
    G.add_edge(1, 2)
    S = G.subgraph([])
    assert len(S) == 0 and S.graph == G.graph and S.graph is not G.graph


def test_subgraph_order_is_stable_across_hash_seeds():
    G = Graph()
    names = ["n%d" % i for i in range(40)]
    for a, b in zip(names, names[1:]):
        G.add_edge(a, b)
    S = G.subgraph(reversed(names))
    assert list(S) == names


def test_subgraphs_carry_source_ledger(tri):
    n = len(_qvx.decision_records(tri))
    S = tri.subgraph([1, 2])
    assert len(_qvx.decision_records(S)) == n + 2 + 1
    E = tri.edge_subgraph([(1, 2), (1, 2)])
    assert len(_qvx.decision_records(E)) == n + 2 + 2


def store_only_graph():
    # The batch constructor keeps attributes in the store without live dicts.
    G = Graph([(i, i + 1, {"w": i}) for i in range(10)])
    G.add_nodes_from([(0, {"c": "red"})])
    return G


def test_store_only_attributes_survive():
    G = store_only_graph()
    S = G.subgraph([0, 1, 2])
    E = G.edge_subgraph([(0, 1)])
    for H in (S, E):
        assert H.get_edge_data(0, 1) == {"w": 0}
        assert H.nodes[0] == G.nodes[0]
    assert S.get_edge_data(1, 2) == {"w": 1}


EDGE_ITEMS = [
    ("list item", [[1, 2]], TypeError, "each edge must be a \\(u, v\\) tuple"),
    ("one-item tuple", [(1,)], IndexError, None),
]


@pytest.mark.parametrize("name,edges,exc,msg", EDGE_ITEMS, ids=[e[0] for e in EDGE_ITEMS])
def test_edge_subgraph_refuses(tri, name, edges, exc, msg):
    with pytest.raises(exc, match=msg):
        tri.edge_subgraph(edges)


def test_edge_subgraph_selection(tri):
    tri.add_node(7)
    E = tri.edge_subgraph([(1, 2, "key"), (3, 7), (2, 9)])
    assert sorted(E) == [1, 2] and E.number_of_edges() == 1
    E2 = tri.edge_subgraph([(1, 2, {"d": 1})])
    assert E2.has_edge(1, 2)


WATCHED_COPY = """
    import copy
    C = G.copy()
    print(G._qvx_edge_dirty_state(), C._qvx_edge_dirty_state(), type(C.get_edge_data(1, 2)).__name__)
    V = copy.copy(G)
    print(V._qvx_edge_dirty_state(), type(V.get_edge_data(1, 2)).__name__)
"""


def test_copy_syncs_pending_edits_first():
    from watched_dicts import PENDING_EDGE_WRITE, run_with_watched_dicts

    # The source was synced before cloning (clean); the verbatim copy's plain dicts are unwatched.
    assert run_with_watched_dicts(PENDING_EDGE_WRITE, WATCHED_COPY) == ["clean clean EdgeDict", "whole dict"]


def test_integer_fast_path_nodes_keep_their_type():
    import pickle

    G = Graph()
    G.add_nodes_from(range(5))
    G.add_edges_from([(0, 1), (3, 4)])
    for C in (G.copy(), copy.copy(G), pickle.loads(pickle.dumps(G)), G.subgraph(range(5))):
        assert list(C) == [0, 1, 2, 3, 4] and all(type(n) is int for n in C)
        assert C.neighbors(4) == [3] and type(C.neighbors(4)[0]) is int
