"""The coordinate-list exports of simple graphs: node-list positions (first or last occurrence), node
order, entry orientation and order, the plain, typed and numeric weight rules, the absence proof over
live dicts and stored maps, and None for what a member does not serve."""

import math
import os
import subprocess
import sys

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
NAN, INF = math.nan, math.inf


def graph(cls, edges, nodes=()):
    G = cls()
    G.add_nodes_from(nodes)
    for e in edges:
        if len(e) == 2:
            G.add_edge(*e)
        else:
            G.add_edge(e[0], e[1], weight=e[2])
    return G


def arrays(G, nodes, w="weight", d=1.0):
    return _qvx.adjacency_arrays(G, nodes, w, d)


def index_arrays(G, nodes, absent=None):
    return _qvx.adjacency_index_arrays(G, nodes, absent)


def typed(G, nodes, w="weight", d=1.0):
    return _qvx.adjacency_nodelist_typed_arrays(G, nodes, w, d)


def do_arrays(G, w="weight", d=1.0):
    return _qvx.adjacency_default_order_arrays(G, w, d)


def do_index(G, absent=None):
    return _qvx.adjacency_default_order_index_arrays(G, absent)


def do_typed(G, w="weight", d=1.0):
    return _qvx.adjacency_default_order_typed_arrays(G, w, d)


@pytest.fixture
def ab_loop():
    """Edge a-b, then a self-loop at b."""
    return graph(Graph, [("a", "b"), ("b", "b")])


def test_node_list_positions_and_walk_order(ab_loop):
    assert arrays(ab_loop, ["b", "a"], None) == ([1, 0, 0], [0, 1, 0], [1.0, 1.0, 1.0])
    assert index_arrays(ab_loop, ["b", "a"]) == ([1, 0, 0], [0, 1, 0])


def test_a_repeated_node_keeps_its_first_position_or_its_last_in_the_typed_member():
    G = graph(Graph, [("a", "b", 2)])
    assert arrays(G, ["a", "b", "a"]) == ([0, 1], [1, 0], [2.0, 2.0])
    assert index_arrays(G, ["a", "b", "a"]) == ([0, 1], [1, 0])
    assert typed(G, ["a", "b", "a"]) == ([2, 1], [1, 2], [2.0, 2.0], False)


def test_equal_keys_denote_one_node_and_unknown_items_take_a_position():
    G = graph(Graph, [(1, 2, 3)])
    assert arrays(G, ["zz", True, 2.0]) == ([1, 2], [2, 1], [3.0, 3.0])


@pytest.mark.parametrize("member", [arrays, typed])
def test_an_empty_node_list_gives_empty_lists(member):
    G = graph(Graph, [("a", "b", 2)])
    got = member(G, [], "weight", 2.5)
    assert got[:3] == ([], [], [])
    if member is typed:
        assert got[3] is True


def test_nine_and_ten_orient_by_key_bytes_in_the_typed_members_and_by_rows_in_the_index_member():
    G = graph(Graph, [(9, 10, 4)])
    assert do_typed(G) == ([1, 0], [0, 1], [4.0, 4.0], False)
    assert typed(G, [9, 10]) == ([1, 0], [0, 1], [4.0, 4.0], False)
    assert do_index(G) == ([0, 1], [1, 0])


@pytest.mark.parametrize("value, expected", [
    (9007199254740993, None),
    (-9007199254740993, None),
    (9007199254740992, ([0, 1], [1, 0], [9007199254740992.0, 9007199254740992.0], False)),
    (2.0, ([0, 1], [1, 0], [2.0, 2.0], True)),
    (True, None),
    ("2", None),
    ({"x": 1}, None),
])
@pytest.mark.parametrize("member", [do_typed, lambda G: typed(G, [9, 10])])
def test_typed_rule(member, value, expected):
    G = graph(Graph, [(10, 9, value)], nodes=[9, 10])
    got = member(G)
    if expected is None:
        assert got is None
    else:
        rows, cols, data, flag = got
        assert (sorted(zip(rows, cols)), data, flag) == (sorted(zip(expected[0], expected[1])), expected[2], expected[3])


def test_typed_float_needed_follows_the_default_alone_before_any_edge():
    G = graph(Graph, [("a", "b", 3)])
    assert do_typed(G, "weight", 2.5)[3] is True
    assert do_typed(G, "weight", NAN)[3] is True
    assert do_typed(Graph(), "weight", 2.5) == ([], [], [], True)
    assert do_typed(G, "missing", 4)[2] == [4.0, 4.0]


@pytest.mark.parametrize("value, expected", [
    (True, [1.0, 1.0]), (3, [3.0, 3.0]), (2.5, [2.5, 2.5]), ("2", None), ({"x": 1}, None),
])
@pytest.mark.parametrize("member", [lambda G: arrays(G, ["a", "b"]), do_arrays])
def test_plain_rule(member, value, expected):
    got = member(graph(Graph, [("a", "b", value)]))
    assert (got if got is None else got[2]) == expected


def test_plain_rule_keeps_nan():
    data = arrays(graph(Graph, [("a", "b", NAN)]), ["a", "b"])[2]
    assert all(math.isnan(x) for x in data) and len(data) == 2


def test_a_refused_weight_outside_the_node_list_is_never_read():
    G = graph(Graph, [("a", "b", 1), ("b", "c", "text")])
    assert arrays(G, ["a", "b"]) == ([0, 1], [1, 0], [1.0, 1.0])
    assert typed(G, ["a", "b"]) == ([0, 1], [1, 0], [1.0, 1.0], False)
    assert arrays(G, ["c", "b"]) is None


def test_default_order_walks():
    G = graph(Graph, [("a", "b", 1), ("b", "c", 2)])
    assert do_index(G) == ([0, 1, 1, 2], [1, 0, 2, 1])
    assert do_typed(G) == ([0, 1, 1, 2], [1, 0, 2, 1], [1.0, 1.0, 2.0, 2.0], False)
    assert do_arrays(G) == ([0, 1, 1, 2], [1, 0, 2, 1], [1.0, 1.0, 2.0, 2.0])
    G.remove_node("a")
    assert do_index(G) == ([0, 1], [1, 0])
    assert do_arrays(G, None, 3) == ([0, 1], [1, 0], [3.0, 3.0])
    assert do_arrays(G) == ([0, 1], [1, 0], [2.0, 2.0])
    assert do_typed(G) == ([0, 1], [1, 0], [2.0, 2.0], False)


def test_digraph_default_order_edge_map_against_rows():
    D = graph(DiGraph, [("b", "a", 1), ("a", "b", 2)], nodes=["a", "b"])
    assert do_arrays(D) == ([1, 0], [0, 1], [1.0, 2.0])
    assert do_index(D) == ([0, 1], [1, 0])
    assert do_typed(D) == ([1, 0], [0, 1], [1.0, 2.0], False)
    assert arrays(D, ["a", "b"]) == ([0, 1], [1, 0], [2.0, 1.0])


def test_a_self_loop_gives_one_entry_everywhere(ab_loop):
    G = graph(Graph, [("x", "x", 2)])
    assert do_index(G) == ([0], [0])
    assert do_arrays(G) == ([0], [0], [2.0])
    assert do_typed(G) == ([0], [0], [2.0], False)
    assert typed(G, ["x"]) == ([0], [0], [2.0], False)


@pytest.mark.parametrize("where", ["live", "stored"])
@pytest.mark.parametrize("member", [lambda G, a: index_arrays(G, ["a"], a), do_index])
def test_the_absence_proof_looks_at_live_dicts_and_stored_maps(member, where):
    G = graph(Graph, [("a", "b"), ("c", "d")])
    assert member(G, "weight") is not None
    if where == "live":
        G["c"]["d"]["weight"] = 1
    else:
        G.add_edge("c", "d", weight=1)
    assert member(G, "weight") is None
    assert member(G, None) is not None


RAISING_CONTAINS = """
import quorvex._qvx as q

class Boom(dict):
    def __contains__(self, key):
        raise LookupError("contains refused " + key)

q._set_edge_attr_dict_class(Boom)
G = q.Graph()
G.add_edge("a", "b")
G.get_edge_data("a", "b")
for call in (lambda: q.adjacency_index_arrays(G, ["a"], "weight"),
             lambda: q.adjacency_default_order_index_arrays(G, "weight"),
             lambda: q.adjacency_csr_bytes_default_order_unweighted(G, "weight")):
    try:
        call()
    except LookupError as e:
        print(e)
"""


def test_the_absence_proof_propagates_a_raising_containment_test():
    # The dict class stays registered for the process, so the case runs in its own interpreter.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", RAISING_CONTAINS], env=env, capture_output=True, text=True)
    assert r.stdout.splitlines() == ["contains refused weight"] * 3, r.stderr


def test_weighted_members_see_a_live_edit():
    G = graph(Graph, [("a", "b", 1)])
    G["a"]["b"]["weight"] = 5
    assert arrays(G, ["a", "b"])[2] == [5.0, 5.0]
    assert do_arrays(G)[2] == [5.0, 5.0]
    assert do_typed(G)[2] == [5.0, 5.0]
    assert typed(G, ["a", "b"])[2] == [5.0, 5.0]
    assert _qvx.biadjacency_coo(G, ["a"], ["b"], "weight") == ([0], [0], [5.0], True)


@pytest.mark.parametrize("call", [
    lambda G: arrays(G, ["a"]), lambda G: index_arrays(G, ["a"]), lambda G: typed(G, ["a"]),
    do_arrays, do_index, do_typed, lambda G: _qvx.biadjacency_coo(G, ["a"], ["b"]),
])
@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraphs_answer_none(cls, call):
    assert call(graph(cls, [("a", "b", 1)])) is None


def test_node_lists_are_consumed_before_the_graph_is_extracted_except_in_the_typed_member():
    for member in (arrays, index_arrays):
        it = iter(["a"])
        with pytest.raises(TypeError, match="expected Graph"):
            member(5, it)
        assert list(it) == []
        it = iter(["a"])
        assert member(MultiGraph(), it) is None and list(it) == []
    it = iter(["a"])
    with pytest.raises(TypeError, match="expected Graph"):
        typed(5, it)
    assert list(it) == ["a"]
    with pytest.raises(TypeError):
        arrays(MultiGraph(), None)


@pytest.mark.parametrize("call, param", [
    (lambda: _qvx.adjacency_nodelist_typed_arrays(Graph(), [], None), "weight_attr"),
    (lambda: _qvx.adjacency_default_order_typed_arrays(Graph(), None), "weight_attr"),
    (lambda: _qvx.adjacency_arrays(Graph(), [], 5), "weight_attr"),
    (lambda: _qvx.adjacency_arrays(Graph(), [], "w", "x"), "default_weight"),
    (lambda: _qvx.adjacency_index_arrays(Graph(), [], 5), "absent_weight_attr"),
    (lambda: _qvx.biadjacency_coo(Graph(), [], [], 5), "weight"),
])
def test_argument_errors_name_the_parameter(call, param):
    with pytest.raises(TypeError, match=param):
        call()


def test_a_raising_node_list_propagates():
    def gen():
        yield "a"
        raise RuntimeError("mid")
    with pytest.raises(RuntimeError, match="mid"):
        arrays(Graph(), gen())


# ---- biadjacency ----

def bi(G, rows, cols, w=None):
    return _qvx.biadjacency_coo(G, rows, cols, w)


def test_biadjacency_orientation():
    assert bi(graph(Graph, [("a", "b")]), ["a"], ["b"]) == ([0], [0], [1.0], True)
    assert bi(graph(Graph, [("b", "a")], nodes=["a", "b"]), ["a"], ["b"]) == ([0], [0], [1.0], True)
    assert bi(graph(Graph, [("a", "b")]), ["b"], ["a"]) == ([0], [0], [1.0], True)
    assert bi(graph(Graph, [("a", "b")]), ["a", "b"], []) == ([], [], [], True)
    both = graph(Graph, [("y", "x")], nodes=["x", "y"])
    assert bi(both, ["y", "x"], ["x", "y"]) == ([1], [1], [1.0], True)
    assert bi(graph(Graph, [("s", "s")]), ["s"], ["s"]) == ([0], [0], [1.0], True)


@pytest.mark.parametrize("values, data, all_int", [
    ([2, 3], [2.0, 3.0], True),
    ([2.0, 3], [2.0, 3.0], False),
    ([True, 3], [1.0, 3.0], False),
    (["2.5", 3], [2.5, 3.0], False),
    ([None, 3], [1.0, 3.0], True),
])
def test_biadjacency_numeric_rule(values, data, all_int):
    G = Graph()
    for v, w in zip(["b", "c"], values):
        if w is None:
            G.add_edge("a", v)
        else:
            G.add_edge("a", v, weight=w)
    assert bi(G, ["a"], ["b", "c"], "weight") == ([0, 0], [0, 1], data, all_int)


def test_biadjacency_refusals_and_kinds():
    G = graph(Graph, [("a", "b", "abc"), ("a", "c", {"m": 1})])
    assert bi(G, ["a"], ["b"], "weight") is None
    assert bi(G, ["a"], ["c"], "weight") is None
    assert bi(G, ["b"], ["c"], "weight") == ([], [], [], True)
    rows = iter(["a"])
    assert bi(graph(DiGraph, [("a", "b")]), rows, ["b"]) is None
    assert list(rows) == []


def test_shared_weight_objects_keep_every_value_and_sign():
    D = DiGraph()
    weights = [0.0, -0.0, -0.0, 3, 3, 2.5, INF, -INF, 255, 256, 1e300]
    for i, w in enumerate(weights):
        D.add_edge(i, i + 1, weight=w)
    data = do_arrays(D)[2]
    assert [(x, math.copysign(1.0, x)) for x in data] == [(float(w), math.copysign(1.0, w)) for w in weights]
