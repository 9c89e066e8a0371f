"""The Graph object: construction of an empty graph, protocol slots, membership, comparison, accessors
and the private protocol."""

import threading
import weakref

import pytest

import quorvex
from quorvex import _qvx

Graph = _qvx.Graph


def path_graph(*edges, **attr):
    G = Graph(**attr)
    for u, v in edges:
        G.add_edge(u, v)
    return G


def test_class_identity_and_empty_graph():
    assert quorvex.Graph is Graph
    assert Graph.__module__ == "quorvex" and Graph.__qualname__ == "Graph"
    assert Graph.__text_signature__ == "(incoming_graph_data=None, **attr)"
    G = Graph(name="g", color="red", backend="ignored")
    assert G.graph == {"name": "g", "color": "red"}
    assert G.graph is G.graph
    assert (len(G), bool(G), list(G), G.nodes_seq, G.edges_seq) == (0, False, [], 0, 0)
    assert G.number_of_nodes() == G.order() == 0 and G.number_of_edges() == 0


def test_str_repr():
    G = path_graph((1, 2), (2, 3))
    assert str(G) == "Graph with 3 nodes and 2 edges"
    assert repr(G) == "Graph(nodes=3, edges=2)"
    G.name = "it's"
    assert str(G) == "Graph with 3 nodes and 2 edges"
    assert repr(G) == "Graph(name='it's', nodes=3, edges=2)"
    G.graph["name"] = ""
    assert repr(G) == "Graph(nodes=3, edges=2)"
    G.graph["name"] = 5
    with pytest.raises(TypeError):
        repr(G)
    with pytest.raises(TypeError):
        G.name


def test_name_accessor():
    G = Graph()
    assert G.name == "" and "name" not in G.graph
    G.name = "x"
    assert G.graph["name"] == "x"
    with pytest.raises(TypeError, match="value"):
        G.name = 5


def test_iteration_is_live_and_in_node_order():
    G = Graph()
    for n in ["b", 3, (1, 2)]:
        G.add_node(n)
    assert list(G) == ["b", 3, (1, 2)]
    it = iter(G)
    next(it)
    G.add_node("late")
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        next(it)


def test_user_objects_come_back():
    key = ("a", 1)
    G = Graph()
    G.add_node(key)
    G.add_edge(True, 2)  # node 1 displayed by the first object given: True
    nodes = list(G)
    assert nodes[0] is key and nodes[1] is True


MEMBERSHIP = [
    (1.0, True), (True, True), (1, True), ((1, 2), True), ((True, 2), True),
    ("1", False), ((1.0, 2), False), ([1], False), (2**70, False), (None, False),
]


@pytest.mark.parametrize("obj,expected", MEMBERSHIP)
def test_membership_follows_canonical_keys(obj, expected):
    G = Graph()
    G.add_node(1)
    G.add_node((True, 2))
    # Twice: the second answer comes from the membership cache and must agree.
    assert [G.has_node(obj), G.has_node(obj)] == [expected, expected]
    assert [obj in G, obj in G] == [expected, expected]


def test_cache_does_not_confuse_equal_objects_with_different_keys():
    # (1, 2) == (1.0, 2) in Python, but they name different nodes.
    G = Graph()
    G.add_node((1, 2))
    assert (1, 2) in G and G.has_node((1, 2))
    assert (1.0, 2) not in G and not G.has_node((1.0, 2))
    G.add_node((1.0, 2))
    assert len(G) == 2 and (1.0, 2) in G


def test_membership_cache_follows_node_mutations():
    G = Graph()
    assert not G.has_node(5) and 5 not in G
    G.add_node(5)
    assert G.has_node(5) and 5 in G
    G.remove_node(5)
    assert not G.has_node(5) and 5 not in G
    G.add_node("s")
    assert "s" in G and G.has_node("s")


def test_int_index_fast_path_after_removal():
    G = Graph()
    for i in range(4):
        G.add_node(i)
    G.remove_node(0)
    assert [i in G for i in range(5)] == [False, True, True, True, False]


@pytest.mark.parametrize(
    "name, signature, doc",
    [
        ("has_node", "($self, n)", "Return True if graph has node n."),
        ("has_edge", "($self, u, v)", "Return True if graph has edge (u, v)."),
        ("neighbors", "($self, n)", "Return a list of neighbors of node n."),
        ("get_edge_data", "($self, u, v, default=None)", "Return attributes of the edge (u, v)."),
    ],
)
def test_query_methods_signature_and_doc(name, signature, doc):
    import inspect

    method = getattr(Graph, name)
    assert method.__text_signature__ == signature
    assert method.__doc__ == doc
    # The names the signature shows are the keywords the method takes.
    G = path_graph((1, 2))
    values = {"n": 1, "u": 1, "v": 2, "default": None}
    params = inspect.signature(getattr(G, name)).parameters
    getattr(G, name)(**{p: values[p] for p in params})


def test_equality():
    a = path_graph((1, 2), (2, 3))
    b = path_graph((1, 2), (2, 3))
    assert a == b and not (a != b)
    c = Graph()
    for n in (2, 1, 3):
        c.add_node(n)
    c.add_edge(1, 2)
    c.add_edge(2, 3)
    assert a != c  # node order differs
    assert (a == 5) is False and a != "x"
    with pytest.raises(TypeError):
        a < b
    b.graph["k"] = 1
    assert a != b


def test_equality_of_attributes_is_consistent():
    # Stored {'w': 1} against stored {'w': 1.0}: equal by ==, whichever dicts were handed out.
    a, b = Graph(), Graph()
    a.add_edge(1, 2, w=1)
    b.add_edge(1, 2, w=1.0)
    assert a == b
    a.get_edge_data(1, 2)  # a live dict on one side only
    assert a == b
    b.get_edge_data(1, 2)["w"] = 2
    assert a != b
    a.add_node(1, color="red")
    b.get_edge_data(1, 2)["w"] = 1
    assert a != b
    b.add_node(1, color="red")
    assert a == b


def test_accessors():
    G = path_graph((1, 2), (1, 3))
    G.add_node(4)
    assert G.adjacency() == [(1, [2, 3]), (2, [1]), (3, [1]), (4, [])]
    assert G.is_directed() is False and G.is_multigraph() is False
    assert G.mode == G.compatibility_mode in ("strict", "hardened")
    assert G.size() == 2.0 and isinstance(G.size(), float)
    assert Graph().size() == 0.0


def test_size_weighted():
    G = Graph()
    G.add_edge(1, 2, w=2)
    G.add_edge(2, 3, w=0.5)
    G.add_edge(3, 4)
    assert G.size("w") == 3.5
    G.get_edge_data(1, 2).pop("w")  # the live dict decides, the stored 2 is not consulted
    assert G.size("w") == 2.5
    G.add_edge(4, 5, w="3")
    with pytest.raises(TypeError):
        G.size("w")
    with pytest.raises(TypeError, match="weight"):
        G.size(5)
    loop = Graph()
    loop.add_edge(1, 1, w=4)
    assert loop.size("w") == 4.0


def test_counters():
    G = Graph()
    G.add_node(1)
    assert (G.nodes_seq, G.edges_seq) == (1, 0)
    G.add_edge(1, 2)
    assert (G.nodes_seq, G.edges_seq) == (2, 1)
    G.add_edge(1, 2)
    assert (G.nodes_seq, G.edges_seq) == (2, 2)


def test_subclass_dict_and_weakref():
    class Sub(Graph):
        def __init__(self, *a, **k):
            self.extra = "init ran"

    s = Sub(name="s")
    assert type(s) is Sub and s.extra == "init ran" and s.__dict__ == {"extra": "init ran"}
    assert s.graph == {"name": "s"}
    s.add_edge(1, 2)
    assert list(s) == [1, 2] and len(s) == 2
    r = weakref.ref(s)
    assert r() is s
    del s
    assert r() is None


def test_node_key_dict_is_the_live_mirror():
    G = path_graph((1, 2))
    d = G._qvx_node_key_dict()
    assert d is G._qvx_node_key_dict() and list(d) == [1, 2]
    G.add_node("x")
    assert "x" in d
    G.remove_node(1)
    assert list(d) == [2, "x"]
    assert list(G._qvx_native_node_iter()) == [2, "x"]


def test_record_recovery_and_decision_records():
    G = Graph()
    G.drain_decision_records()
    G._qvx_record_recovery("read_edgelist", "skipped a line")
    records = G.decision_records()
    assert [(r["operation"], r["action"], r["rationale"]) for r in records] == [
        ("read_edgelist", "full_validate", "skipped a line")]
    assert _qvx.decision_records(G) == records
    assert G.drain_decision_records() == records and G.decision_records() == []
    G.add_node(1)
    assert len(G.decision_records()) == 1
    with pytest.raises(TypeError, match="operation"):
        G._qvx_record_recovery(1, "x")


def test_row_orders():
    G = path_graph((1, 2), (1, 3))
    seq = G.edges_seq
    assert G._qvx_set_row_orders([[2, 3], [1], [1]]) is True and G.edges_seq == seq
    assert G._qvx_set_row_orders([[3, 2], [1], [1]]) is True and G.edges_seq == seq + 1
    assert G.adjacency()[0] == (1, [3, 2])
    assert G._qvx_set_row_orders([[9], [1], [1]]) is False
    assert G._qvx_set_row_orders([[3], [1], [1]]) is False  # not a permutation

    class BadRepr:
        def __repr__(self):
            raise ValueError("no text")

    # A stranger ends the call with False before anything after it is read; a key error before it raises.
    assert G._qvx_set_row_orders([[9, BadRepr()], [1], [1]]) is False
    with pytest.raises(ValueError, match="no text"):
        G._qvx_set_row_orders([[BadRepr(), 9]])
    assert G.adjacency()[0] == (1, [3, 2])
    H = path_graph((1, 2), (1, 3))
    assert H._qvx_reorder_rows_like(G) is True and H.adjacency()[0] == (1, [3, 2])
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        H._qvx_reorder_rows_like(H)
    with pytest.raises(TypeError, match="source"):
        H._qvx_reorder_rows_like(5)


def test_borrow_conflicts_are_runtime_errors():
    G = Graph()
    seen = []

    class Reentrant:
        def __repr__(self):
            for call in (lambda: G._qvx_register_gc_dict({}), lambda: len(G), lambda: G.add_node(0)):
                try:
                    call()
                except BaseException as e:  # noqa: BLE001 - the class is what is checked
                    seen.append((type(e), str(e)))
            return "R"

    with pytest.raises(Exception):
        G.remove_node(Reentrant())
    # repr runs for the key and again for the not-found message.
    assert seen[:3] == [(RuntimeError, "Already borrowed"), (RuntimeError, "Already mutably borrowed"),
                    (RuntimeError, "Already borrowed")]


def test_slots_refuse_foreign_self():
    with pytest.raises(TypeError):
        Graph.__len__(5)
    with pytest.raises(TypeError):
        Graph.add_node(5, 1)


def test_concurrent_readers():
    G = Graph()
    for i in range(200):
        G.add_edge(i, i + 1)
    errors = []

    def read():
        try:
            for i in range(200):
                assert i in G and G.has_node(i)
        except Exception as e:  # noqa: BLE001
            errors.append(e)

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_no_reference_leaks():
    import gc
    import sys
    import tracemalloc

    node, attr = ("leak", "probe"), object()

    def churn():
        G = Graph(name="x")
        G.add_node(node, a=attr)
        G.add_edge(node, 2, w=attr)
        G.get_edge_data(node, 2)
        assert node in G and G.has_node(node) and G.has_node((1.0, 2)) is False
        list(G), len(G), repr(G), G.adjacency(), G.size(), G == G
        G.remove_edge(node, 2)
        G.remove_node(node)
        G.add_edge(node, 3)
        G.remove_nodes_from([node, 3])
        G.clear()

    churn()
    gc.collect()
    before = (sys.getrefcount(node), sys.getrefcount(attr))
    tracemalloc.start()
    churn()
    gc.collect()
    start = tracemalloc.get_traced_memory()[0]
    for _ in range(2000):
        churn()
    gc.collect()
    grown = tracemalloc.get_traced_memory()[0] - start
    tracemalloc.stop()
    assert (sys.getrefcount(node), sys.getrefcount(attr)) == before
    assert grown < 64 * 1024


def test_add_node_writes_a_debug_record(caplog):
    import logging

    import quorvex

    g = quorvex.Graph()
    with caplog.at_level(logging.DEBUG, logger="_qvx"):
        g.add_node("a")
        g.add_node(7)
    msgs = [r.getMessage() for r in caplog.records if r.name == "_qvx"]
    assert msgs == ["add_node: str:1:a", "add_node: 7"]
    caplog.clear()
    logging.getLogger("_qvx").setLevel(logging.INFO)
    g.add_node("b")
    assert [r for r in caplog.records if r.name == "_qvx"] == []
    logging.getLogger("_qvx").setLevel(logging.NOTSET)
