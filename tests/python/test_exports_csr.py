"""The compressed sparse row exports: offsets and columns as native int64 bytearrays, sorted rows of
simple graphs, parallel edges summed (exactly in int64 while the weights are integers), the value
column's int/float choice, live weights, and None for what a member does not serve."""

import math
import sys
from array import array

import pytest

from quorvex import _qvx

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
NAN, INF = math.nan, math.inf


def words(buf, code="q"):
    assert isinstance(buf, bytearray)
    a = array(code)
    a.frombytes(bytes(buf))
    return list(a)


def unweighted(G, absent=None):
    got = _qvx.adjacency_csr_bytes_default_order_unweighted(G, absent)
    return got if got is None else (words(got[0]), words(got[1]))


def mg_bytes(G, w="weight", d=1.0):
    got = _qvx.adjacency_csr_bytes_multigraph_default_order_live_finite_checked(G, w, d)
    return got if got is None else decode(got)


def mdg_bytes(G, w="weight", d=1.0):
    got = _qvx.adjacency_csr_bytes_multidigraph_default_order_live_finite_checked(G, w, d)
    return got if got is None else decode(got)


def mdg_lists(G, w="weight", d=1.0):
    return _qvx.adjacency_csr_multidigraph_default_order_live_finite_checked(G, w, d)


def decode(got):
    offsets, cols, values, is_int = got
    return words(offsets), words(cols), words(values, "q" if is_int else "d"), is_int


def test_buffers_are_native_int64_words():
    G = Graph()
    G.add_edge(0, 1)
    offsets, cols = _qvx.adjacency_csr_bytes_default_order_unweighted(G)
    assert len(offsets) == 3 * 8 and len(cols) == 2 * 8
    assert bytes(offsets[8:16]) == (1).to_bytes(8, sys.byteorder, signed=True)


@pytest.mark.parametrize("cls, edges, nodes, expected", [
    (Graph, [(0, 1), (1, 1)], (), ([0, 1, 3], [1, 0, 1])),
    (Graph, [(0, 2), (0, 1)], (), ([0, 2, 3, 4], [1, 2, 0, 0])),
    (DiGraph, [(0, 2), (0, 1), (2, 0)], (), ([0, 2, 3, 3], [1, 2, 0])),  # node order 0, 2, 1
    (Graph, [], (), ([0], [])),
    (Graph, [], (0, 1, 2), ([0, 0, 0, 0], [])),
])
def test_unweighted_rows_are_sorted(cls, edges, nodes, expected):
    G = cls()
    G.add_nodes_from(nodes)
    G.add_edges_from(edges)
    assert unweighted(G) == expected


def test_unweighted_rows_skip_removed_nodes():
    G = Graph()
    G.add_edges_from([("a", "b"), ("b", "c"), ("c", "a")])
    G.remove_node("a")
    assert unweighted(G) == ([0, 1, 2], [1, 0])


def test_unweighted_absence_proof():
    G = Graph()
    G.add_edges_from([(0, 1), (1, 2)])
    assert unweighted(G, "weight") is not None
    G[1][2]["weight"] = 3
    assert unweighted(G, "weight") is None
    assert unweighted(G) is not None
    assert unweighted(MultiGraph()) is None


@pytest.fixture
def parallel():
    """A MultiGraph with two parallel edges 0-1."""
    def make(w1, w2, cls=MultiGraph):
        G = cls()
        G.add_edge(0, 1, weight=w1)
        G.add_edge(0, 1, weight=w2)
        return G
    return make


def test_parallel_integer_weights_sum_in_an_int_column(parallel):
    assert mg_bytes(parallel(1, 2)) == ([0, 1, 2], [1, 0], [3, 3], True)
    assert mdg_bytes(parallel(1, 2, MultiDiGraph)) == ([0, 1, 1], [1], [3], True)
    assert mdg_lists(parallel(1, 2, MultiDiGraph)) == ([0, 1, 1], [1], [3.0])


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_an_int64_overflow_turns_the_column_float(parallel, cls):
    got = (mg_bytes if cls is MultiGraph else mdg_bytes)(parallel(2 ** 62, 2 ** 62, cls))
    assert got[2][0] == 9223372036854775808.0 and got[3] is False


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_integer_sums_beyond_two_to_the_fifty_three_stay_exact(parallel, cls):
    got = (mg_bytes if cls is MultiGraph else mdg_bytes)(parallel(2 ** 53, 1, cls))
    assert got[2][0] == 2 ** 53 + 1 and got[3] is True


@pytest.mark.parametrize("default, weights, expected_int", [
    (2.5, (1, 2), False), (1.0, (2.0, 1), False), (1.0, (True, 2), True), (NAN, (1, 2), False),
])
def test_the_value_column_kind(parallel, default, weights, expected_int):
    for member, cls in ((mg_bytes, MultiGraph), (mdg_bytes, MultiDiGraph)):
        assert member(parallel(*weights, cls), "weight", default)[3] is expected_int


def test_a_self_loop_counts_once():
    G = MultiGraph()
    G.add_edge(0, 0, weight=5)
    assert mg_bytes(G) == ([0, 1], [0], [5], True)


def test_multigraph_rows_sort_and_multidigraph_rows_keep_successor_order():
    G = MultiGraph()
    G.add_nodes_from([0, 1, 2])
    G.add_edge(0, 2, weight=1)
    G.add_edge(0, 1, weight=1)
    assert mg_bytes(G)[:2] == ([0, 2, 3, 4], [1, 2, 0, 0])
    D = MultiDiGraph()
    D.add_nodes_from([0, 1, 2])
    D.add_edge(0, 2, weight=1)
    D.add_edge(0, 1, weight=1)
    assert mdg_bytes(D)[:2] == ([0, 2, 2, 2], [2, 1])
    assert mdg_lists(D)[:2] == ([0, 2, 2, 2], [2, 1])


def test_float_sums_come_out_the_same_every_time():
    G = MultiGraph()
    for w in (1e16, 1.0, -1e16, 1.0):
        G.add_edge(0, 1, weight=w)
    first = mg_bytes(G)
    assert first[2][0] == (((1e16 + 1.0) + -1e16) + 1.0)
    assert all(mg_bytes(G) == first for _ in range(5))


@pytest.mark.parametrize("graph", [lambda: Graph(), lambda: MultiGraph(), lambda: Graph()])
def test_empty_and_unserved(graph):
    assert mg_bytes(MultiGraph()) == ([0], [], [], False)
    assert mdg_bytes(MultiDiGraph()) == ([0], [], [], False)
    assert mdg_lists(MultiDiGraph()) == ([0], [], [])
    G = MultiGraph()
    G.add_nodes_from([0, 1, 2])
    assert mg_bytes(G) == ([0, 0, 0, 0], [], [], False)
    assert mg_bytes(DiGraph()) is None and mg_bytes(MultiDiGraph()) is None
    assert mdg_bytes(MultiGraph()) is None and mdg_lists(Graph()) is None


@pytest.mark.parametrize("bad", [NAN, INF, "2", {"m": 1}])
@pytest.mark.parametrize("member, cls", [(mg_bytes, MultiGraph), (mdg_bytes, MultiDiGraph), (mdg_lists, MultiDiGraph)])
def test_refused_weights_answer_none(member, cls, bad):
    G = cls()
    G.add_edge(0, 1, weight=bad)
    assert member(G) is None


def test_a_missing_weight_with_a_nan_default_is_exported():
    G = MultiGraph()
    G.add_edge(0, 1)
    got = mg_bytes(G, "weight", NAN)
    assert got[3] is False and all(math.isnan(x) for x in got[2])


@pytest.mark.parametrize("member, cls", [(mg_bytes, MultiGraph), (mdg_bytes, MultiDiGraph), (mdg_lists, MultiDiGraph)])
def test_live_edits_are_read(member, cls):
    G = cls()
    G.add_edge(0, 1, weight=1)
    G[0][1][0]["weight"] = 5
    got = member(G)
    assert got[2][0] == 5


@pytest.mark.parametrize("call, param", [
    (lambda: _qvx.adjacency_csr_bytes_default_order_unweighted(Graph(), 5), "absent_weight_attr"),
    (lambda: mg_bytes(MultiGraph(), None), "weight_attr"),
    (lambda: mdg_lists(Graph(), "w", "x"), "default_weight"),
])
def test_argument_errors_come_before_the_graph_kind(call, param):
    with pytest.raises(TypeError, match=param):
        call()


@pytest.mark.parametrize("member", [mdg_bytes, mdg_lists, lambda G: _qvx.adjacency_arrays_multigraph_default_order_live_finite_checked(G, "weight", 1.0)])
def test_a_multidigraph_noting_its_written_edges_reads_those_live(member):
    D = MultiDiGraph()
    D.add_edge(0, 1, weight=1)
    D.add_edge(1, 2, weight=2)
    D.add_edge(2, 0, weight=3)
    assert D._qvx_edge_dirty_state() == "clean"
    D[0][1][0]["weight"] = 7
    D[1][2][0]  # handed out, not written
    assert D._qvx_edge_dirty_state() == "partly"
    assert list(member(D)[2]) == [7, 2, 3]
    D[1][2][0]["weight"] = 4
    assert list(member(D)[2]) == [7, 4, 3]
    assert D._qvx_edge_dirty_state() == "partly"
