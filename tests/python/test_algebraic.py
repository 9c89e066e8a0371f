"""Dense eigenvalue solvers, subgraph centrality, the Laplacian spectrum and the Fiedler vector:
values on small graphs against closed forms, the class table and the declines (None), argument
errors, node identity, the weight test over live dicts and the store, and the memory refusal."""

import math
import os
import subprocess
import sys
import textwrap

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
NAN, INF = float("nan"), float("inf")


def build(name, edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def path(n):
    return [(i, i + 1) for i in range(n - 1)]


# ---- symmetric and general eigenvalues ----

@pytest.mark.parametrize("matrix, n, want", [
    ([2, 1, 1, 2], 2, [1.0, 3.0]),
    ([2, 99, 1, 2], 2, [1.0, 3.0]),  # only the lower triangle is read
    ((3.0, 0, 0, 0, -1, 0, 0, 0, 2), 3, [-1.0, 2.0, 3.0]),
    ([4, 1, 0, 1, 4, 1, 0, 1, 4], 3, [4 - math.sqrt(2), 4.0, 4 + math.sqrt(2)]),
])
def test_symmetric_eigvals_values(matrix, n, want):
    assert _qvx.symmetric_eigvals_rust(matrix, n) == pytest.approx(want, abs=1e-14)


def test_symmetric_eigvals_exact_cases_and_declines():
    assert _qvx.symmetric_eigvals_rust([2, 99, 1, 2], 2) == _qvx.symmetric_eigvals_rust([2, 1, 1, 2], 2)
    assert _qvx.symmetric_eigvals_rust([5.0], 1) == [5.0]
    assert math.isnan(_qvx.symmetric_eigvals_rust([NAN], 1)[0])
    assert _qvx.symmetric_eigvals_rust([], 0) == []
    assert _qvx.symmetric_eigvals_rust(matrix=[1, 2, 3], n=2) is None
    assert _qvx.symmetric_eigvals_rust([1, 2, 3], 0) is None
    assert _qvx.symmetric_eigvals_rust([2, 0, NAN, 2], 2) is None
    assert _qvx.symmetric_eigvals_rust([1.0] * 4, 2**32) is None  # n * n overflows


@pytest.mark.parametrize("matrix, n, want", [
    ([0, 1, -1, 0], 2, [(0.0, 1.0), (0.0, -1.0)]),
    ([7.0], 1, [(7.0, 0.0)]),
    ([0.0], 1, [(0.0, 0.0)]),
    ([], 0, []),
])
def test_real_general_eigvals_exact(matrix, n, want):
    got = _qvx.real_general_eigvals_rust(matrix, n)
    assert got == want and all(type(p) is tuple for p in got)


def test_real_general_eigvals_by_position_and_triangular():
    root = math.sqrt(33) / 2
    got = _qvx.real_general_eigvals_rust([1, 2, 3, 4], 2)
    assert got == [pytest.approx((2.5 - root, 0.0)), pytest.approx((2.5 + root, 0.0))]
    tri = _qvx.real_general_eigvals_rust([1, 5, 7, 0, 2, 9, 0, 0, 3], 3)
    assert sorted(tri) == [pytest.approx((v, 0.0)) for v in (1, 2, 3)]


@pytest.mark.parametrize("bad", [NAN, INF, -INF])
@pytest.mark.parametrize("at", [0, 1, 3])
def test_real_general_eigvals_non_finite_anywhere_is_none(bad, at):
    m = [1.0, 0.0, 0.0, 1.0]
    m[at] = bad
    assert _qvx.real_general_eigvals_rust(m, 2) is None


@pytest.mark.parametrize("fn", [_qvx.symmetric_eigvals_rust, _qvx.real_general_eigvals_rust])
@pytest.mark.parametrize("args, exc, match", [
    (("1234", 2), TypeError, "argument 'matrix'"),
    ((5, 1), TypeError, "argument 'matrix'"),
    (([1, "2", 3, 4], 2), TypeError, "argument 'matrix'"),
    (([1, 2, 3, 4], 1.5), TypeError, "argument 'n'"),
    (([1, 2, 3, 4], -1), OverflowError, "negative"),
    (("1234", -1), TypeError, "argument 'matrix'"),  # matrix is converted first
])
def test_eigvals_argument_errors(fn, args, exc, match):
    with pytest.raises(exc, match=match):
        fn(*args)


def test_eigvals_items_use_the_float_conversion_and_its_errors():
    class F:
        def __float__(self):
            return 2.0

    class Boom:
        def __float__(self):
            raise ZeroDivisionError("no float")

    assert _qvx.symmetric_eigvals_rust([F(), 1, True, F()], 2) == pytest.approx([1.0, 3.0])
    with pytest.raises(ZeroDivisionError, match="no float"):
        _qvx.real_general_eigvals_rust([1, Boom(), 0, 1], 2)


# ---- subgraph centrality ----

@pytest.mark.parametrize("cls", CLASSES)
def test_subgraph_centrality_of_one_edge_and_a_loop(cls):
    got = _qvx.subgraph_centrality_expdiag_rust(build(cls, [("u", "v")]))
    assert list(got) == ["u", "v"]
    assert got["u"] == pytest.approx(1.5430806348152437, abs=1e-15) and got["u"] == got["v"]
    loop = _qvx.subgraph_centrality_expdiag_rust(build(cls, [("x", "x")]))
    assert loop == {"x": pytest.approx(2.718281828459045, abs=1e-15)}


def test_subgraph_centrality_projections_and_small_cases():
    one = _qvx.subgraph_centrality_expdiag_rust(build("Graph", [("a", "b")]))
    assert _qvx.subgraph_centrality_expdiag_rust(build("DiGraph", [("a", "b"), ("b", "a")])) == one
    # Two parallel edges carry twice the walks: exp([[0, 2], [2, 0]]) has cosh(2) on its diagonal.
    doubled = _qvx.subgraph_centrality_expdiag_rust(build("MultiGraph", [("a", "b"), ("a", "b")]))
    assert doubled == pytest.approx({"a": math.cosh(2), "b": math.cosh(2)}, rel=1e-14)
    assert _qvx.subgraph_centrality_expdiag_rust(build("MultiDiGraph", [("b", "a"), ("a", "b")])) == one
    assert _qvx.subgraph_centrality_expdiag_rust(_qvx.Graph()) == {}
    assert _qvx.subgraph_centrality_expdiag_rust(build("Graph", nodes=["s"])) == {"s": 1.0}


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize(
    "edges, alone",
    [
        ([], ["s"]),
        ([], ["s", "t", "u"]),
        ([("a", "b")], ["s"]),
        ([("a", "b"), ("b", "c"), ("c", "a"), ("c", "c")], ["s", "t"]),
        ([("a", "a")], ["s"]),  # a loop alone is a diagonal entry: exactly e
    ],
)
def test_subgraph_centrality_of_a_node_without_edges_is_exactly_one(cls, edges, alone):
    G = build(cls, edges, nodes=alone)
    got = _qvx.subgraph_centrality_expdiag_rust(G)
    assert [got[s] for s in alone] == [1.0] * len(alone)
    # The other nodes are what the graph without the lone nodes gives them, to the bit.
    rest = _qvx.subgraph_centrality_expdiag_rust(build(cls, edges))
    assert {k: v for k, v in got.items() if k not in alone} == rest
    if edges == [("a", "a")]:
        assert got["a"] == math.exp(1.0)


def test_subgraph_centrality_of_a_path_and_its_node_objects():
    # exp(A) of the path a - b - c: the ends get (cosh(sqrt 2) + 1) / 2, the middle cosh(sqrt 2).
    a, b, c = (1, "x"), 2.5, frozenset([3])
    G = build("Graph", [(a, b), (b, c)], ["iso"])
    got = _qvx.subgraph_centrality_expdiag_rust(G)
    assert [k for k in got] == ["iso", a, b, c] and all(k is o for k, o in zip(got, ["iso", a, b, c]))
    ch = math.cosh(math.sqrt(2))
    assert list(got.values()) == pytest.approx([1.0, (ch + 1) / 2, ch, (ch + 1) / 2], rel=1e-14)


@pytest.fixture(scope="module")
def million_nodes():
    G = _qvx.Graph()
    G.add_nodes_from(range(1_100_000))
    return G


@pytest.mark.parametrize("call", [
    _qvx.subgraph_centrality_expdiag_rust,
    lambda G: _qvx.unweighted_laplacian_spectrum_rust(G, max_n=2**64 - 1),
])
def test_dense_matrices_beyond_memory_are_refused(million_nodes, call):
    with pytest.raises(MemoryError, match="too large"):
        call(million_nodes)
    assert len(million_nodes) == 1_100_000


def test_subgraph_centrality_argument_errors():
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        _qvx.subgraph_centrality_expdiag_rust([1, 2])
    with pytest.raises(TypeError):
        _qvx.subgraph_centrality_expdiag_rust()


# ---- Laplacian spectrum ----

def test_laplacian_spectrum_values():
    assert _qvx.unweighted_laplacian_spectrum_rust(build("Graph", path(3))) == pytest.approx([0.0, 1.0, 3.0], abs=1e-14)
    assert _qvx.unweighted_laplacian_spectrum_rust(build("Graph", [("a", "b")])) == pytest.approx([0.0, 2.0], abs=1e-14)
    assert _qvx.unweighted_laplacian_spectrum_rust(build("Graph", nodes=["s"])) == [0.0]
    looped = build("Graph", path(3) + [(1, 1)])
    assert _qvx.unweighted_laplacian_spectrum_rust(looped) == _qvx.unweighted_laplacian_spectrum_rust(build("Graph", path(3)))


def test_laplacian_spectrum_size_limit():
    G = build("Graph", path(65))
    assert _qvx.unweighted_laplacian_spectrum_rust(G) is None
    got = _qvx.unweighted_laplacian_spectrum_rust(G, max_n=65)
    want = sorted(2 - 2 * math.cos(math.pi * k / 65) for k in range(65))
    assert got == pytest.approx(want, abs=1e-12)
    assert _qvx.unweighted_laplacian_spectrum_rust(build("Graph", path(64))) is not None
    assert _qvx.unweighted_laplacian_spectrum_rust(build("Graph", nodes=[1]), max_n=0) is None
    assert _qvx.unweighted_laplacian_spectrum_rust(_qvx.Graph()) is None


@pytest.mark.parametrize("cls", CLASSES[1:])
def test_laplacian_spectrum_and_fiedler_decline_other_classes(cls):
    g = build(cls, path(4) + [(3, 5), (5, 6)])
    assert _qvx.unweighted_laplacian_spectrum_rust(g) is None
    assert _qvx.fiedler_vector_unweighted_lanczos_rust(g) is None


@pytest.fixture
def weighted_edge_graph():
    G = build("Graph", path(4))
    G.add_edge(3, 4, weight=None)
    return G


def test_laplacian_spectrum_weight_key_in_the_store(weighted_edge_graph):
    G = weighted_edge_graph
    assert _qvx.unweighted_laplacian_spectrum_rust(G, weight_attr="weight") is None
    plain = _qvx.unweighted_laplacian_spectrum_rust(G)
    assert plain == pytest.approx(sorted(2 - 2 * math.cos(math.pi * k / 5) for k in range(5)), abs=1e-12)
    assert _qvx.unweighted_laplacian_spectrum_rust(G, "cost") == plain


def test_laplacian_spectrum_weight_key_only_in_a_live_dict():
    G = build("Graph", path(4))
    G.get_edge_data(1, 2)["weight"] = 1
    assert _qvx.unweighted_laplacian_spectrum_rust(G, "weight") is None
    assert _qvx.unweighted_laplacian_spectrum_rust(G) is not None


def test_laplacian_spectrum_a_weight_removed_through_its_live_dict_is_gone(weighted_edge_graph):
    # The live dict no longer holds the key; the store did until the call pushed the edit.
    G = weighted_edge_graph
    del G.get_edge_data(3, 4)["weight"]
    assert _qvx.unweighted_laplacian_spectrum_rust(G, "weight") == _qvx.unweighted_laplacian_spectrum_rust(G)
    assert _qvx.unweighted_laplacian_spectrum_rust(G, "weight") is not None


RAISING_CONTAINS = """
import quorvex._qvx as q

class EdgeDict(dict):
    def __contains__(self, key):
        raise LookupError("contains refused " + key)

q._set_edge_attr_dict_class(EdgeDict)
G = q.Graph()
G.add_edges_from([(0, 1), (1, 2)])
G.get_edge_data(0, 1)
print(q.unweighted_laplacian_spectrum_rust(G) is not None)
try:
    q.unweighted_laplacian_spectrum_rust(G, "weight")
except LookupError as e:
    print(e)
"""


def test_laplacian_spectrum_a_raising_membership_test_propagates():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(RAISING_CONTAINS)], env=env, capture_output=True,
                       text=True)
    assert r.stdout.splitlines() == ["True", "contains refused weight"], r.stderr


@pytest.mark.parametrize("kwargs, exc, match", [
    (dict(weight_attr=1), TypeError, "argument 'weight_attr'"),
    (dict(max_n=-1), OverflowError, "negative"),
    (dict(max_n="x"), TypeError, "argument 'max_n'"),
    (dict(max_n=1.0), TypeError, "argument 'max_n'"),
])
def test_laplacian_spectrum_argument_errors(kwargs, exc, match):
    with pytest.raises(exc, match=match):
        _qvx.unweighted_laplacian_spectrum_rust(_qvx.Graph(), **kwargs)
    with pytest.raises(exc, match=match):  # converted before the graph is looked at
        _qvx.unweighted_laplacian_spectrum_rust("not a graph", **kwargs)


# ---- Fiedler vector ----

def test_fiedler_vector_of_the_path():
    v = _qvx.fiedler_vector_unweighted_lanczos_rust(build("Graph", path(4)))
    assert len(v) == 4
    assert sum(x * x for x in v) == pytest.approx(1.0, abs=1e-12)
    assert sum(v) == pytest.approx(0.0, abs=1e-12)
    assert v == sorted(v) or v == sorted(v, reverse=True)
    assert max(v, key=abs) > 0
    want = [-math.cos(math.pi * (i + 0.5) / 4) for i in range(4)]
    norm = math.sqrt(sum(x * x for x in want))
    sign = 1 if v[-1] > 0 else -1
    assert v == pytest.approx([sign * x / norm for x in want], abs=1e-6)


def test_fiedler_vector_follows_node_order():
    G = build("Graph", [(2, 0), (0, 3), (3, 1)], nodes=[0, 1, 2, 3])  # the path 2 - 0 - 3 - 1
    v = _qvx.fiedler_vector_unweighted_lanczos_rust(G)
    along = [v[2], v[0], v[3], v[1]]
    assert along == sorted(along) or along == sorted(along, reverse=True)


@pytest.mark.parametrize("edges, nodes", [
    ([(0, 1), (0, 2), (0, 3)], ()),            # star: its leaves are twins
    ([(0, 1), (1, 2), (2, 3), (3, 0)], ()),    # 4-cycle: opposite corners
    (path(3), ()),                             # fewer than four nodes
    ((), (0, 1, 2, 3)),                        # no edges
    (path(5) + [(2, 2)], ()),                  # a self-loop
    (path(4), (0, 1, 2, 3, "x", "y")),         # two isolated nodes
])
def test_fiedler_vector_declines(edges, nodes):
    assert _qvx.fiedler_vector_unweighted_lanczos_rust(build("Graph", edges, nodes)) is None


def test_fiedler_vector_parameters():
    G = build("Graph", path(6))
    assert _qvx.fiedler_vector_unweighted_lanczos_rust(G, 0, 0.0) == _qvx.fiedler_vector_unweighted_lanczos_rust(G, 2, 0.0)
    assert _qvx.fiedler_vector_unweighted_lanczos_rust(G, max_iter=96, tolerance=NAN) is not None
    with pytest.raises(TypeError, match="argument 'tolerance'"):
        _qvx.fiedler_vector_unweighted_lanczos_rust(G, tolerance="x")
    with pytest.raises(OverflowError):
        _qvx.fiedler_vector_unweighted_lanczos_rust(G, max_iter=-1)
    with pytest.raises(TypeError, match="argument 'max_iter'"):
        _qvx.fiedler_vector_unweighted_lanczos_rust("not a graph", max_iter="x")
