"""The views of DiGraph: nodes, edges, the three degree views, adj/succ/pred, D[u], their comparisons,
the set algebra of the node view and the guarded iterators; node views and set algebra are checked
against Graph too where one body serves both."""

import gc

import pytest
import rodozezu.exception as rexc

from quorvex import _qvx
from view_helpers import CHANGED_KEYS, CHANGED_SIZE

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph
needs_removal = pytest.mark.skipif(not hasattr(DiGraph, "remove_node"), reason="DiGraph removal is not built yet")


def digraph(edges=(), nodes=()):
    """The nodes added first, in order, then the edges (u, v) or (u, v, attrs)."""
    D = DiGraph()
    for n in nodes:
        D.add_node(n)
    for e in edges:
        D.add_edge(e[0], e[1], **(e[2] if len(e) > 2 else {}))
    return D


@pytest.fixture
def tri():
    """Nodes 1, 2, 3, then the edges (3, 1), (1, 3), (1, 2)."""
    return digraph([(3, 1), (1, 3), (1, 2)], nodes=[1, 2, 3])


class Hostile:
    """Hashable like 7 and equal to it until told to raise from __hash__ or __eq__."""

    def __init__(self):
        self.fail = None

    def __hash__(self):
        if self.fail == "hash":
            raise ValueError("hash refused")
        return hash(7)

    def __eq__(self, other):
        if self.fail == "eq":
            raise ValueError("eq refused")
        return other == 7


# ---- getters ----


def test_getters_make_new_views_of_their_classes(tri):
    for name, cls in [("nodes", "DiNodeView"), ("edges", "DiEdgeView"), ("degree", "DiDegreeView"),
                      ("in_degree", "DiDegreeView"), ("out_degree", "DiDegreeView"), ("adj", "DiAdjacencyView"),
                      ("succ", "DiAdjacencyView"), ("pred", "DiAdjacencyView")]:
        a, b = getattr(tri, name), getattr(tri, name)
        assert type(a).__name__ == cls and a is not b
    assert type(tri[1]).__name__ == "DiAtlasView"
    assert list(tri.nodes) == list(tri.nodes) == [1, 2, 3]


def test_item_access_of_the_graph(tri):
    assert list(tri[1]) == [3, 2] and list(tri[2]) == []
    with pytest.raises(KeyError) as e:
        tri["x"]
    assert e.value.args == ("x",)
    with pytest.raises(KeyError) as e:
        tri[(1, 9)]
    assert e.value.args == ((1, 9),)


# ---- node views (one body with Graph) ----


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_node_view_members(cls):
    G = cls()
    G.add_node(1)
    G.add_node("a", color=1)
    nv = G.nodes
    assert len(nv) == 2 and bool(nv) and not cls().nodes and list(nv) == [1, "a"]
    assert 1 in nv and 1.0 in nv and "a" in nv and 5 not in nv and None not in nv
    assert nv["a"] == {"color": 1} and nv["a"] is G.nodes["a"] and nv[1.0] is nv[True] is nv[1]
    assert nv.get("zz", 5) == 5 and nv.get("zz") is None and nv.get("a") is nv["a"]
    assert nv.keys() == [1, "a"] and nv.values() == [{}, {"color": 1}] and nv.values()[1] is nv["a"]
    with pytest.raises(KeyError) as e:
        nv["zz"]
    assert e.value.args == ("zz",)
    with pytest.raises(TypeError):
        [1] in nv
    with pytest.raises(TypeError):
        nv[[1]]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_node_data_forms(cls):
    G = cls()
    G.add_node(1, w=3)
    G.add_node(2)
    assert list(G.nodes(data=True)) == list(G.nodes.data()) == list(G.nodes.data(False)) == [(1, {"w": 3}), (2, {})]
    assert list(G.nodes(data=False)) == [1, 2]
    assert list(G.nodes(data="w")) == [(1, 3), (2, None)]
    assert list(G.nodes(data="w", default=0)) == [(1, 3), (2, 0)]
    assert list(G.nodes(data=True, default=0)) == [(1, {"w": 3}), (2, {})]
    assert list(G.nodes.data("")) == [(1, {"w": 3}), (2, {})]
    with pytest.raises(TypeError, match="data must be True, False, or a string attribute name"):
        G.nodes(data=1)
    # The pairs carry the live dicts.
    d = dict(G.nodes(data=True))[2]
    d["x"] = 1
    assert G.nodes[2] == {"x": 1} and G.nodes[2] is d
    # items() serves one dict while the nodes stand still.
    a, b = G.nodes.items(), G.nodes.items()
    assert a == b and dict(a) == {1: {"w": 3}, 2: {"x": 1}}
    G.add_node(3)
    assert len(G.nodes.items()) == 3 and len(a) == 2


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_node_data_iteration_is_guarded(cls):
    G = cls()
    G.add_node(1)
    G.add_node(2)
    it = iter(G.nodes(data=True))
    G.add_node(3)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    plain = iter(G.nodes)
    next(plain)
    G.add_node(4)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(plain)


@needs_removal
def test_node_data_iteration_same_count_other_nodes():
    D = digraph(nodes=[1, 2])
    it = iter(D.nodes(data=True))
    D.remove_node(1)
    D.add_node(3)
    with pytest.raises(RuntimeError, match=CHANGED_KEYS):
        next(it)


def test_node_view_text_forms():
    # NodeView has its own text; DiNodeView the interpreter's default one.
    assert repr(Graph().nodes) == "NodeView(())"
    assert repr(DiGraph().nodes).startswith("<quorvex.DiNodeView object at ")


# ---- set algebra of the node views ----


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("op, other", [
    ("-", [2, 5]), ("&", [3.0]), ("|", [3.0, 4]), ("^", [3, 4]), ("-", []), ("&", iter([1, 1, 9])),
])
def test_node_set_algebra_matches_the_interpreters_sets(cls, op, other):
    G = cls()
    for n in (1, 2, 3):
        G.add_node(n)
    other = list(other)
    ops = {"-": lambda a, b: a - b, "&": lambda a, b: a & b, "|": lambda a, b: a | b, "^": lambda a, b: a ^ b}
    got = ops[op](G.nodes, other)
    want = ops[op]({1, 2, 3}, set(other))
    assert type(got) is set and got == want
    # The view's own objects win over equal ones of the other operand.
    assert [type(x) for x in sorted(got, key=float) if x in (1, 2, 3)] == [int] * len(got & {1, 2, 3})
    # Reflected forms serve both classes.
    assert ops[op](set(other), G.nodes) == ops[op](set(other), {1, 2, 3})


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_node_set_algebra_errors_and_borrow(cls):
    G = cls()
    G.add_node(1)
    for bad in (lambda: G.nodes - None, lambda: G.nodes | 5, lambda: G.nodes & [[1]], lambda: G.nodes | [[1]]):
        with pytest.raises(TypeError):
            bad()

    def gen():
        G.add_node(9)
        yield 9

    # The graph is held while the other operand is read: a mutation from it is refused.
    with pytest.raises(RuntimeError, match="Already borrowed"):
        G.nodes - gen()
    assert 9 not in G.nodes


# ---- edge view ----


def test_edge_view_order_membership_and_items(tri):
    assert list(tri.edges) == [(1, 3), (1, 2), (3, 1)] and len(tri.edges) == 3 and tri.edges
    assert (1, 2) in tri.edges and (2, 1) not in tri.edges and (1,) not in tri.edges and (1, 2, 5) in tri.edges
    assert (1.0, 2) in tri.edges and (9, 1) not in tri.edges
    assert not DiGraph().edges and list(DiGraph().edges) == []
    for bad in ([1, 2], "12", None):
        with pytest.raises(TypeError, match=r"edge must be a \(u, v\) tuple"):
            bad in tri.edges
    with pytest.raises(TypeError, match="unhashable"):
        ([1], 2) in tri.edges
    with pytest.raises(TypeError, match="unhashable"):
        (1, [2]) in tri.edges


def test_edge_item_access():
    D = digraph([(1, 2, {"w": 3})], nodes=[1, 2, "a", "b"])
    d = D.edges[1, 2]
    assert d == {"w": 3} and d is D[1][2] is D.edges[1, 2]
    d["w"] = 4
    assert D[1][2]["w"] == 4
    with pytest.raises(KeyError) as e:
        D.edges[2, 1]
    assert e.value.args == ("(2, 1)",)
    with pytest.raises(KeyError) as e:
        D.edges["a", "b"]
    assert e.value.args == ("(str:1:a, str:1:b)",)
    with pytest.raises(TypeError, match=r"edge key must be a \(u, v\) tuple"):
        D.edges[[1, 2]]
    with pytest.raises(IndexError):
        D.edges[(1,)]
    with pytest.raises(TypeError, match="unhashable"):
        D.edges[1, [2]]
    assert D.edges[1, 2, "ignored"] is d


def test_edge_data_forms(tri):
    tri[1][3]["w"] = 5
    assert list(tri.edges(data=True)) == [(1, 3, {"w": 5}), (1, 2, {}), (3, 1, {})]
    assert list(tri.edges(data="w")) == [(1, 3, 5), (1, 2, None), (3, 1, None)]
    assert list(tri.edges(data="w", default=0)) == [(1, 3, 5), (1, 2, 0), (3, 1, 0)]
    assert list(tri.edges(data=True, default=0)) == list(tri.edges(data=True))
    assert list(tri.edges(data=None)) == list(tri.edges(data=False)) == list(tri.edges)
    assert type(tri.edges(data=True)).__name__ == "DiEdgeView"
    with pytest.raises(TypeError, match="data must be True, False, or a string attribute name"):
        tri.edges(data=1)
    # The dicts handed out are the live ones, made on the way where missing.
    for u, v, d in tri.edges(data=True):
        assert d is tri[u][v] is tri.edges[u, v]
        d["seen"] = True
    assert all(d["seen"] for _, _, d in tri.edges(data=True))


def test_edge_values_held_only_in_the_store():
    D = DiGraph([(1, 2, {"w": 3}), (2, 3)])
    assert list(D.edges(data="w", default=-1)) == [(1, 2, 3), (2, 3, -1)]
    assert list(D.edges(data=True)) == [(1, 2, {"w": 3}), (2, 3, {})]


def test_edge_nbunch_form(tri):
    assert tri.edges(nbunch=[1]) == [(1, 3), (1, 2)]
    assert tri.edges(nbunch=[3, 1]) == [(1, 3), (1, 2), (3, 1)]
    assert tri.edges(nbunch=[]) == [] and tri.edges(nbunch=[99, "zz"]) == []
    assert tri.edges(nbunch=[2]) == []
    assert tri.edges(data="w", nbunch=[3], default=0) == [(3, 1, 0)]
    (u, v, d), = tri.edges(data=True, nbunch=[3])
    assert d is tri[3][1]
    with pytest.raises(TypeError):
        tri.edges(nbunch=5)
    with pytest.raises(TypeError, match="unhashable"):
        tri.edges(nbunch=[1, [7]])
    with pytest.raises(TypeError, match="data must be True"):
        tri.edges(data=1, nbunch=[1])
    with pytest.raises(ValueError, match="boom"):
        tri.edges(nbunch=gen_raising())


def gen_raising():
    yield 1
    raise ValueError("boom")


def test_edge_iteration_guards_nodes_not_edges(tri):
    it = iter(tri.edges(data="w"))
    assert next(it) == (1, 3, None)
    tri.add_edge(2, 3)  # an edge between existing nodes is not watched
    assert next(it) == (1, 2, None)
    tri.add_node(7)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []  # the failing step took the last item


@needs_removal
def test_edge_iteration_fails_after_a_node_removal(tri):
    it = iter(tri.edges(data="w"))
    next(it)
    tri.remove_node(2)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)


def test_edge_view_with_hostile_endpoints(tri):
    h = Hostile()
    tri.add_edge(h, 1)
    assert (h, 1) in tri.edges and tri.edges[h, 1] == {} and (7, 1) not in tri.edges
    h.fail = "eq"
    with pytest.raises(ValueError, match="eq refused"):
        tri.nodes - [7]
    assert tri.nodes - [7.5] == {1, 2, 3, h}
    h.fail = "hash"
    with pytest.raises(ValueError, match="hash refused"):
        (h, 1) in tri.edges
    with pytest.raises(ValueError, match="hash refused"):
        tri.edges[h, 1]
    with pytest.raises(ValueError, match="hash refused"):
        tri.edges(nbunch=[h])
    h.fail = None
    assert list(tri.edges)[-1] == (h, 1) and len(tri.edges) == 4


# ---- degree views ----


def test_degree_views_count_by_kind():
    D = digraph([("a", "a"), ("a", "b"), ("c", "a")])
    assert (D.degree["a"], D.in_degree["a"], D.out_degree["a"]) == (4, 2, 2)
    assert dict(D.degree) == {"a": 4, "b": 1, "c": 1}
    assert dict(D.in_degree) == {"a": 2, "b": 1, "c": 0}
    assert dict(D.out_degree) == {"a": 2, "b": 0, "c": 1}
    loop = digraph([("a", "a")])
    assert (loop.degree["a"], loop.in_degree["a"], loop.out_degree["a"]) == (2, 1, 1)
    assert len(D.degree) == 3 and D.degree and not DiGraph().in_degree


@pytest.mark.parametrize("name, text", [("degree", "DiDegreeView"), ("in_degree", "InDegreeView"),
                                        ("out_degree", "OutDegreeView")])
def test_degree_view_text(name, text):
    assert repr(getattr(DiGraph(), name)) == text + "({})"
    D = digraph([(1, 2)])
    want = {"degree": {1: 1, 2: 1}, "in_degree": {1: 0, 2: 1}, "out_degree": {1: 1, 2: 0}}[name]
    assert repr(getattr(D, name)) == text + "(" + repr(want) + ")"


def test_degree_call_forms():
    D = digraph([("a", "b", {"w": 5}), ("b", "a")], nodes=[(1, 2)])
    deg = D.out_degree
    assert deg() is deg and deg(None) is deg and deg(weight="w") is deg
    assert deg("a") == 1 and deg("a", weight="w") == 1 and D.degree((1, 2)) == 0
    assert D.in_degree(["a", "a", "b"]) == [("a", 1), ("a", 1), ("b", 1)]
    with pytest.raises(rexc.NodeNotFound, match=r"The node 'x' is not in the graph\."):
        D.degree(["a", "x"])
    with pytest.raises(rexc.NodeNotFound, match=r"The node 5 is not in the graph\."):
        D.degree(5)
    with pytest.raises(rexc.NodeNotFound, match=r"The node 'x' is not in the graph\."):
        D.degree["x"]
    # An unhashable object's key names no node.
    with pytest.raises(rexc.NodeNotFound, match=r"The node \[1\] is not in the graph\."):
        D.degree[[1]]
    with pytest.raises(rexc.NodeNotFound, match=r"The node \[1\] is not in the graph\."):
        D.degree(["a", [1]])


def test_degree_iteration_is_a_snapshot():
    D = digraph([(1, 2)])
    it = iter(D.degree)
    D.add_node(3)
    D.add_edge(2, 1)
    assert list(it) == [(1, 1), (2, 1)]
    assert (1, 2) in D.degree and (3, 0) in D.degree


# ---- adjacency and row views ----


def test_adjacency_views(tri):
    for view in (tri.adj, tri.succ, tri.pred):
        assert len(view) == 3 and view and list(view) == [1, 2, 3]
        assert 1 in view and 9 not in view and None not in view
    assert list(tri.succ[1]) == [3, 2] and list(tri.adj[1]) == [3, 2] and list(tri.pred[1]) == [3]
    assert list(tri.pred[2]) == [1] and len(tri.pred[2]) == 1 and len(tri.succ[2]) == 0
    with pytest.raises(KeyError) as e:
        tri.pred["z"]
    assert e.value.args == ("z",)
    assert type(_qvx.DiAdjacencyView(tri)).__name__ == "DiAdjacencyView"
    assert list(_qvx.DiAdjacencyView(tri)[1]) == [3, 2]
    with pytest.raises(TypeError):
        _qvx.DiAdjacencyView(Graph())
    with pytest.raises(TypeError):
        _qvx.DiAtlasView()

    class Sub(_qvx.DiAdjacencyView):
        pass

    assert len(Sub(tri)) == 3


def test_one_live_dict_per_edge_through_every_view():
    D = digraph([(1, 2, {"w": 3}), (2, 2)])
    d = D.succ[1][2]
    assert d is D.pred[2][1] is D[1][2] is D.adj[1][2] is D.edges[1, 2]
    assert D.succ[2][2] is D.pred[2][2]
    D.pred[2][1]["w"] = 9
    assert D[1][2] == {"w": 9} and dict(D.pred[2].items())[1] is d
    assert [x is d for x in D.succ[1].values()] == [True]


def test_row_view_members():
    D = digraph([(1, 2, {"w": 1}), (1, 3)], nodes=[1, 2, 3, 4])
    row = D[1]
    assert len(row) == 2 and row and not D.pred[1] and not D[4]
    assert 2 in row and 4 not in row and 9 not in row and 1 in D.pred[2] and 2 not in D.pred[1]
    assert row.get(2) is D[1][2] and row.get(4) is None and row.get(4, 0) == 0
    with pytest.raises(KeyError) as e:
        row[4]
    assert e.value.args == (4,)
    assert list(row.keys()) == [2, 3] and list(row.items()) == [(2, {"w": 1}), (3, {})]
    assert list(row.values()) == [{"w": 1}, {}]
    copy = row.copy()
    assert copy == {2: {"w": 1}, 3: {}} and type(copy) is dict and copy[2] is not D[1][2]
    copy[2]["w"] = 99
    assert D[1][2]["w"] == 1
    assert str(D.pred[1]) == "{}" and repr(D.pred[1]) == "AtlasView({})" and list(D.pred[1].items()) == []
    assert repr(D[1]) == "AtlasView(" + repr({2: {"w": 1}, 3: {}}) + ")" and str(D[1]) == str({2: {"w": 1}, 3: {}})
    with pytest.raises(TypeError):
        row[2] = {}
    with pytest.raises(TypeError, match="unhashable"):
        [2] in row
    with pytest.raises(TypeError, match="unhashable"):
        row[[2]]


def test_row_views_follow_the_graph():
    D = digraph(nodes=[1, 2])
    row, back = D[1], D.pred[2]
    it = iter(row)
    D.add_edge(1, 2)
    assert len(row) == 1 and list(row) == [2] and list(back) == [1]
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)  # the row dict's own iterator


@needs_removal
def test_row_view_of_a_removed_and_readded_node():
    D = digraph([(1, 2)])
    row = D[1]
    D.remove_node(1)
    assert len(row) == 0 and list(row.items()) == []
    with pytest.raises(KeyError):
        row[2]
    D.add_node(1)
    assert len(row) == 0
    D.add_edge(1, 3)
    assert len(row) == 1 and list(row.items()) == [(3, {})]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_row_comparisons(cls):
    G = cls()
    G.add_edge(1, 2, weight=3)
    G.add_node(5)
    assert G[1] == {2: {"weight": 3}} and not (G[1] != {2: {"weight": 3}})
    assert G[5] == {} and not (G[5] != {}) and G[1] != 5 and not (G[1] == 5)
    assert G[1] == G[1] and G[1] != G[5]
    for op in ("<", "<=", ">", ">="):
        with pytest.raises(TypeError):
            eval("G[1] " + op + " G[1]", {"G": G})


def test_directed_row_comparisons_cross_sides_and_classes():
    D = digraph([(1, 2, {"weight": 3})])
    assert D.pred[2] == {1: {"weight": 3}} and D[1] == D.succ[1] and D[1] != D.pred[2]
    G = Graph()
    G.add_edge(1, 2, weight=3)
    assert G[1] == D[1] and D[1] == G[1] and G[2] != D[1]


def test_row_comparison_errors_propagate():
    class Loud(dict):
        def __eq__(self, other):
            raise ValueError("no comparing")

    D = digraph([(1, 2)])
    with pytest.raises(ValueError, match="no comparing"):
        D[1] == Loud()


def test_views_keep_their_graph_alive():
    D = digraph([(1, 2)])
    views = [D.nodes, D.edges, D.degree, D.succ, D.pred, D[1]]
    del D
    gc.collect()
    assert list(views[0]) == [1, 2] and list(views[1]) == [(1, 2)] and dict(views[2]) == {1: 1, 2: 1}
    assert list(views[3][1]) == [2] and list(views[4][2]) == [1] and list(views[5]) == [2]


# ---- guarded edge iterators of the Python layer ----


def test_guarded_edge_list_iter(tri):
    items = [(1, 3), (1, 2), (3, 1)]
    it = tri._native_guarded_edge_list_iter(items)
    assert type(it).__name__ == "DiGraphGuardedEdgeListIter" and iter(it) is it
    assert next(it) == (1, 3)
    tri[1][3]["x"] = 1  # attribute edits are no change
    assert next(it) == (1, 2)
    tri.add_edge(2, 1)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []  # exhausted for good
    assert list(tri._native_guarded_edge_list_iter([])) == []
    with pytest.raises(TypeError):
        tri._native_guarded_edge_list_iter(5)


def test_guarded_edge_list_iter_indexes_lazily(tri):
    class Seq:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i == 1:
                raise IndexError("short")
            return "first"

    it = tri._native_guarded_edge_list_iter(Seq())
    assert next(it) == "first"
    with pytest.raises(IndexError, match="short"):
        next(it)


def test_guarded_edge_stream_iter(tri):
    it = tri._native_guarded_edge_stream_iter()
    assert type(it).__name__ == "DiGraphGuardedEdgeStreamIter"
    assert list(it) == list(tri.edges) == [(1, 3), (1, 2), (3, 1)]
    assert list(DiGraph()._native_guarded_edge_stream_iter()) == []
    assert list(digraph(nodes=[1, 2])._native_guarded_edge_stream_iter()) == []
    it = tri._native_guarded_edge_stream_iter()
    next(it)
    tri.add_node(8)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)
    assert list(it) == []


def test_guarded_edge_stream_skips_nodes_without_successors():
    D = digraph([(4, 1), (2, 3)], nodes=[1, 2, 3, 4])
    assert list(D._native_guarded_edge_stream_iter()) == [(2, 3), (4, 1)] == list(D.edges)


@needs_removal
def test_guarded_edge_stream_over_a_table_with_holes():
    D = digraph([(1, 2), (2, 3), (3, 1)], nodes=[0])
    D.remove_node(0)
    assert list(D._native_guarded_edge_stream_iter()) == list(D.edges)


def test_guarded_edge_stream_declines_rows_with_their_own_objects():
    D = DiGraph()
    D.add_node(1)
    D.add_edge(2, 1.0)  # the row shows 1.0 for the node 1
    assert D._native_guarded_edge_stream_iter() is None


def test_module_guarded_edge_iter_serves_digraphs(tri):
    it = _qvx._guarded_edge_iter(tri, list(tri.edges), tri.nodes_seq, tri.edges_seq)
    assert next(it) == (1, 3)
    tri.add_edge(2, 2)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)

    class Sub(DiGraph):
        pass

    assert _qvx._guarded_edge_iter(Sub(), [], 0, 0) is None


def test_view_iterator_classes(tri):
    assert type(iter(tri.edges)).__name__ == "DiViewIterator"
    assert type(iter(tri.degree)).__name__ == "DiViewIterator"
    assert type(iter(tri.nodes(data=True))).__name__ == "DiViewIterator"
    for it in (iter(tri.edges), tri._native_guarded_edge_list_iter([]), tri._native_guarded_edge_stream_iter()):
        with pytest.raises(TypeError):
            type(it)()


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_node_iteration_lists_nodes_whose_objects_compare_equal(cls):
    G = cls()
    G.add_node((1, 2))
    G.add_node((1.0, 2))
    assert [type(n[0]) for n in G.nodes] == [int, float] and len(G.nodes) == 2
    assert [type(n[0]) for n in G] == [int, float]
    it = iter(G.nodes)
    next(it)
    G.add_node(3)
    with pytest.raises(RuntimeError, match=CHANGED_SIZE):
        next(it)


def test_adjacency_iteration_is_a_snapshot(tri):
    it = iter(tri.pred)
    assert type(it).__name__ == "NodeIterator"
    tri.add_node(9)
    assert list(it) == [1, 2, 3]


@pytest.mark.parametrize("read, hands_out_dicts", [
    (lambda D: list(D.edges), False),
    (lambda D: list(D.edges(data="w")), False),
    (lambda D: D.edges(nbunch=[1], data="w"), False),
    (lambda D: (1, 2) in D.edges and 2 in D[1] and len(D.pred[2]), False),
    (lambda D: list(D.edges(data=True)), True),
    (lambda D: D.edges(nbunch=[2], data=True), True),
    (lambda D: D.edges[1, 2], True),
    (lambda D: D.succ[1][2], True),
    (lambda D: D.pred[2][1], True),
    (lambda D: list(D.pred[3].items()), True),
    (lambda D: list(D[1]), True),
])
def test_views_mark_the_edge_mirror_when_live_dicts_leave(read, hands_out_dicts):
    D = DiGraph([(1, 2, {"w": 1}), (2, 3)])
    assert D._qvx_edge_dirty_state() == "clean"
    read(D)
    assert (D._qvx_edge_dirty_state() != "clean") == hands_out_dicts


def test_view_operations_leave_reference_counts_flat():
    import sys

    class Node:
        def __hash__(self):
            return 5

        def __eq__(self, other):
            return self is other

    n = Node()
    D = DiGraph()
    D.add_edge(n, 2, w=1)
    D.add_edge(2, n)
    D.add_edge(2, 3)

    def ops():
        list(D.nodes), list(D.nodes(data=True)), list(D.nodes(data="w", default=0)), D.nodes[n], D.nodes.items()
        D.nodes - [2], {2} & D.nodes, list(D.edges), list(D.edges(data=True)), list(D.edges(data="w", default=0))
        D.edges(nbunch=[n, 2]), D.edges[n, 2], (n, 2) in D.edges, list(D.degree), D.in_degree[n], D.out_degree([n, 2])
        repr(D.degree), list(D.succ), D.succ[n][2], D.pred[2][n], list(D[n].items()), D[n].copy(), repr(D[n])
        D[n] == {2: {"w": 1}}, D[n].get(7), list(D._native_guarded_edge_list_iter([1, 2]))
        list(D._native_guarded_edge_stream_iter()), list(D)
        for bad in (lambda: D.edges[3, 2], lambda: D.degree["zz"], lambda: D.pred[2][3], lambda: D["zz"]):
            with pytest.raises((KeyError, rexc.NodeNotFound)):
                bad()

    ops()
    gc.collect()
    before = [sys.getrefcount(x) for x in (n, D, D[n][2], D.nodes[n])]
    for _ in range(300):
        ops()
    gc.collect()
    assert [sys.getrefcount(x) for x in (n, D, D[n][2], D.nodes[n])] == before
