"""One-call emitters of Graph: self-loop edges, degrees of a node bunch, the present part of a bunch,
the body lines of the adjacency-list format and the two shortcut tests."""

import random

import pytest

from view_helpers import build as graph

from quorvex import _qvx

Graph = _qvx.Graph


def lazy_path(n=20):
    G = Graph()
    G.add_edges_from(tuple((i, i + 1) for i in range(n - 1)))  # a batch: nodes 0 ... n-1 as lazy ints
    assert G._native_adjlist_canonical_body_safe()
    return G


def with_row_override():
    G = graph([(1, 0)], [2, 1])
    G.add_edge(2, 1.0)  # the row of 2 shows 1.0 for the node 1
    return G


# ---- self-loop edges ----


@pytest.mark.parametrize("data", ["weight", 1, 0, None])
def test_selfloop_edges_leave_attribute_names_to_python(data):
    G = graph([(1, 1), (1, 2)])
    assert G._native_selfloop_edges(data) is None
    assert G._qvx_edge_dirty_state() == "clean"


@pytest.mark.parametrize("data,state", [(True, "whole"), (False, "clean")])
def test_selfloop_edges_without_loops(data, state):
    G = graph([(1, 2), (2, 3)])
    assert list(G._native_selfloop_edges(data)) == []
    assert G._qvx_edge_dirty_state() == state
    assert graph(nodes=[1])._native_selfloop_edges(True) is not None


def test_selfloop_edges_items():
    a = ("a", 1)
    G = graph([(3, 3), (a, a), (1, 2), (2, 2)], [2])
    G.add_edge(3, 3, w=7)
    G.add_node("gone")
    G.remove_node("gone")
    pairs = list(G._native_selfloop_edges(False))
    assert pairs == [(2, 2), (3, 3), (a, a)]  # node order
    assert pairs[2][0] is a and pairs[2][1] is a
    triples = list(G._native_selfloop_edges(data=True, default=0))
    assert [t[:2] for t in triples] == pairs
    assert triples[1][2] == {"w": 7}
    d = triples[1][2]
    assert G.get_edge_data(3, 3) is d  # the live dict: changes through it persist
    d["w"] = 8
    G._qvx_sync_edge_attrs_to_inner()
    assert G.get_edge_data(3, 3) == {"w": 8}


def test_selfloop_edges_iterator_is_a_snapshot():
    G = graph([(1, 1), (2, 2)])
    it = G._native_selfloop_edges(False)
    assert type(it).__name__ == "NodeIterator"
    G.remove_node(1)
    G.add_edge(5, 5)
    assert list(it) == [(1, 1), (2, 2)]


# ---- degrees of a node bunch ----


def test_degree_pairs_subset():
    G = graph([(2, 2), (2, 1), (1, 3)], ["x"])
    G.add_node("gone")
    G.remove_node("gone")
    assert G._native_degree_pairs_subset([2, 2, 99, 1, "x", 3]) == [(2, 3), (2, 3), (1, 2), ("x", 0), (3, 1)]
    got = G._native_degree_pairs_subset(iter([2.0, True]))
    assert got == [(2, 3), (1, 2)]
    assert type(got[0][0]) is float and got[1][0] is True  # the elements themselves
    assert G._native_degree_pairs_subset(nbunch=()) == []


def test_degree_pairs_subset_unhashable_elements():
    G = graph([(1, 2)])
    with pytest.raises(TypeError, match=r"^Node \[1, 2\] in sequence nbunch is not a valid node\.$"):
        G._native_degree_pairs_subset([1, [1, 2]])

    class Opaque:
        __hash__ = None

        def __str__(self):
            raise ValueError("no text")

    with pytest.raises(TypeError, match=r"^Node \? in sequence nbunch is not a valid node\.$"):
        G._native_degree_pairs_subset([Opaque()])


def failing_iterator():
    yield 1
    raise KeyError("stop here")


@pytest.mark.parametrize("method", ["_native_degree_pairs_subset", "_nbunch_present"])
def test_iteration_errors_propagate(method):
    G = graph([(1, 2)])
    with pytest.raises(TypeError):
        getattr(G, method)(5)
    with pytest.raises(KeyError, match="stop here"):
        getattr(G, method)(failing_iterator())


# ---- the present part of a node bunch ----


def test_nbunch_present_keeps_the_given_objects():
    G = graph(nodes=[1, "a", 2**70, -5, (1, 2)])
    bunch = [1.0, True, 2, "a", "b", 2**70, 2**70 + 1, -5, -6, (1, 2), (True, 2), 1]
    got = G._nbunch_present(bunch)
    assert got == [1.0, True, "a", 2**70, -5, (1, 2), (True, 2), 1] == [x for x in bunch if x in G]
    assert all(any(x is y for y in bunch) for x in got)
    assert type(got[0]) is float and got[1] is True


def test_nbunch_present_refuses_unhashable_elements():
    G = graph(nodes=[1, 2, 3])
    assert G._nbunch_present([1, [2], 3]) is None
    assert G._nbunch_present([{}]) is None


def test_nbunch_present_with_integers_off_their_positions():
    G = graph(nodes=[5, 0, 1, 2])
    G.remove_node(0)  # dense positions: 5, 1, 2
    assert G._nbunch_present([0, 1, 2, 5, 3]) == [1, 2, 5]
    S = graph(nodes=["1", "0"])
    assert S._nbunch_present([0, 1, "0"]) == ["0"]
    L = lazy_path()
    assert L._nbunch_present(range(-1, 30)) == list(range(20))


# ---- adjacency-list lines ----


def reference_lines(G, delimiter):
    """The adjacency-list body as a Python generator writes it from G's rows."""
    seen = set()
    out = []
    for s, nbrs in G.adjacency():
        line = str(s) + delimiter
        for t in nbrs:
            if t not in seen:
                line += str(t) + delimiter
        seen.add(s)
        out.append(line[: -len(delimiter)])
    return out


LINE_CASES = [
    ("triangle", graph([(1, 2), (2, 3), (3, 1)], [1, 2, 3]), " ", ["1 2 3", "2 3", "3"]),
    ("self-loop only", graph([(5, 5)]), " ", ["5 5"]),
    ("empty", Graph(), ",", []),
    ("isolated and loops", graph([("b", "a"), ("a", "a"), ("c", "b")], ["z"]), "::", ["z", "b::a::c", "a::a", "c"]),
    ("row override", with_row_override(), " ", ["2 1.0", "1 0", "0"]),
    ("text", graph([("é", ("t", 1)), ("é", 2.5)]), "\t", ["é\t('t', 1)\t2.5", "('t', 1)", "2.5"]),
]


@pytest.mark.parametrize("name,G,delimiter,expected", LINE_CASES, ids=[c[0] for c in LINE_CASES])
def test_generate_adjlist_lines(name, G, delimiter, expected):
    assert G._native_generate_adjlist_lines(delimiter) == expected
    assert G._native_generate_adjlist_lines(delimiter=delimiter) == reference_lines(G, delimiter)


def test_generate_adjlist_lines_random_graphs():
    rng = random.Random(11)
    for _ in range(200):
        pool = list(range(12)) + ["s%d" % i for i in range(4)]
        G = Graph()
        for x in rng.sample(pool, 5):
            G.add_node(x)
        G.add_edges_from([tuple(rng.sample(pool, 2)) for _ in range(rng.randint(0, 25))])
        for x in rng.sample(pool, 3):
            if x in G and rng.random() < 0.5:
                G.remove_node(x)
        if rng.random() < 0.3:
            G.add_edge(rng.choice(pool), rng.choice(pool))
        assert G._native_generate_adjlist_lines(" ") == reference_lines(G, " ")


def test_generate_adjlist_lines_errors():
    with pytest.raises(TypeError, match="delimiter"):
        graph([(1, 2)])._native_generate_adjlist_lines(b" ")

    class Unprintable:
        def __str__(self):
            raise ValueError("no text")

    G = graph([(1, Unprintable())])
    with pytest.raises(ValueError, match="no text"):
        G._native_generate_adjlist_lines(" ")
    with pytest.raises(UnicodeEncodeError):
        graph([(1, "\ud800")])._native_generate_adjlist_lines(" ")


# ---- shortcut tests ----

SHAPES = [
    ("empty", Graph(), True, False),
    ("lazy integer nodes", lazy_path(), True, False),
    ("nodes given by the user", graph([(1, 2)]), False, False),
    ("row override", with_row_override(), False, True),
]


@pytest.mark.parametrize("name,G,safe,overrides", SHAPES, ids=[s[0] for s in SHAPES])
def test_shortcut_tests(name, G, safe, overrides):
    assert G._native_adjlist_canonical_body_safe() is safe
    assert G._native_has_adj_py_keys() is overrides


def test_override_ends_the_canonical_shortcut():
    G = lazy_path()
    G.add_edge(5, 1.0)
    assert G._native_has_adj_py_keys() and not G._native_adjlist_canonical_body_safe()


def test_caller_code_cannot_change_the_graph_mid_call():
    G = graph([(1, 2), (2, 3)])

    def meddling():
        yield 1
        G.add_node(9)

    for method in ("_native_degree_pairs_subset", "_nbunch_present"):
        with pytest.raises(RuntimeError, match="Already borrowed"):
            getattr(G, method)(meddling())

    class Meddler:
        def __str__(self):
            G.add_edge(1, 3)
            return "m"

    G.add_edge(3, Meddler())
    before = (G.number_of_edges(), G.edges_seq)
    with pytest.raises(RuntimeError, match="Already borrowed"):
        G._native_generate_adjlist_lines(" ")
    assert (G.number_of_edges(), G.edges_seq) == before
    assert 9 not in G


def test_no_reference_leaks():
    import gc
    import sys
    import tracemalloc

    from rodozezu.exception import RodozezUError

    node, other = ("leak", "probe"), ("other", 1)
    colliding = [k * 8 + 1 for k in range(6)]

    def churn():
        G = graph([(node, x) for x in colliding + [other]] + [(other, x) for x in colliding] + [(node, node)])
        G._native_common_neighbors(node, other)
        G._native_common_neighbors(other, node)
        for u in (node, "absent"):
            try:
                G._native_common_neighbors(u, "absent")
            except RodozezUError:
                pass
        try:
            G._native_bipartite_color()
        except RodozezUError:
            pass
        graph([(node, 1)])._native_bipartite_color()
        G._native_is_complete_unweighted_graph("w")
        G._native_complete_bipartite_unweighted_parts("w")
        G._native_complete_bipartite_certificate_parts("w", G.nodes_seq, G.edges_seq, 1, 2)
        list(G._native_selfloop_edges(True)), list(G._native_selfloop_edges(False))
        G._native_degree_pairs_subset([node, other, 99])
        try:
            G._native_degree_pairs_subset([node, [1]])
        except TypeError:
            pass
        G._nbunch_present([node, other, 99]), G._nbunch_present([node, [1]])
        G._native_generate_adjlist_lines(", ")
        G._native_adjlist_canonical_body_safe(), G._native_has_adj_py_keys()

    churn()
    gc.collect()
    before = (sys.getrefcount(node), sys.getrefcount(other))
    tracemalloc.start()
    churn()
    gc.collect()
    start = tracemalloc.get_traced_memory()[0]
    for _ in range(1000):
        churn()
    gc.collect()
    grown = tracemalloc.get_traced_memory()[0] - start
    tracemalloc.stop()
    assert (sys.getrefcount(node), sys.getrefcount(other)) == before
    assert grown < 64 * 1024
