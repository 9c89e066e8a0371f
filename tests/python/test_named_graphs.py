"""The named graphs: node names and edge insertion orders of the parameterised families, their
refusals and argument errors, text-named nodes that the strs they show find, sizes beyond 64 bits or
memory, and the strict, log-free graphs every one returns."""

import itertools
import random
import threading

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx
from quorvex._qvx import Graph


def rows(G):
    return {u: list(G[u]) for u in G}


def inserted(nodes, pairs):
    """The graph that inserting `pairs` in order after `nodes` gives: its rows fix the order."""
    R = Graph()
    R.add_nodes_from(nodes)
    R.add_edges_from(pairs)
    return R


def same_build(G, nodes, pairs):
    R = inserted(nodes, pairs)
    assert list(G.nodes) == list(R.nodes)
    assert rows(G) == rows(R)
    assert list(G.edges) == list(R.edges)


def pairs_of(text):
    return [tuple(int(x) for x in p.split("-")) for p in text.split()]


GRID_23 = ["0,0", "0,1", "0,2", "1,0", "1,1", "1,2"]

# (call, nodes, the edge list in insertion order)
ORDERS = [
    (lambda: _qvx.grid_graph([2, 3]), GRID_23,
     [("0,0", "1,0"), ("0,0", "0,1"), ("0,1", "1,1"), ("0,1", "0,2"), ("0,2", "1,2"), ("1,0", "1,1"), ("1,1", "1,2")]),
    (lambda: _qvx.grid_graph((5,)), range(5), pairs_of("0-1 1-2 2-3 3-4")),
    (lambda: _qvx.grid_2d_graph(2, 3), GRID_23,
     [("0,0", "0,1"), ("0,0", "1,0"), ("0,1", "0,2"), ("0,1", "1,1"), ("0,2", "1,2"), ("1,0", "1,1"), ("1,1", "1,2")]),
    # Large enough for the display map and the edge index to be built in bulk.
    (lambda: _qvx.grid_2d_graph(150, 160), [f"{i},{j}" for i in range(150) for j in range(160)],
     [p for i in range(150) for j in range(160)
      for p in ([(f"{i},{j}", f"{i},{j + 1}")] if j + 1 < 160 else []) + ([(f"{i},{j}", f"{i + 1},{j}")] if i + 1 < 150 else [])]),
    (lambda: _qvx.ladder_graph(1), range(2), [(0, 1)]),
    (lambda: _qvx.ladder_graph(3), range(6), pairs_of("0-1 3-4 1-2 4-5 0-3 1-4 2-5")),
    (lambda: _qvx.circular_ladder_graph(3), range(6), pairs_of("0-1 3-4 0-3 1-2 4-5 1-4 2-0 5-3 2-5")),
    (lambda: _qvx.hypercube_graph(3), range(8), pairs_of("0-1 0-2 0-4 1-3 1-5 2-3 2-6 3-7 4-5 4-6 5-7 6-7")),
    (lambda: _qvx.hypercube_graph(0), [0], []),
    (lambda: _qvx.balanced_tree(2, 2), range(7), pairs_of("0-1 0-2 1-3 1-4 2-5 2-6")),
    (lambda: _qvx.balanced_tree(1, 3), range(4), pairs_of("0-1 1-2 2-3")),
    (lambda: _qvx.balanced_tree(0, 5), [0], []),
    (lambda: _qvx.balanced_tree(7, 0), [0], []),
    (lambda: _qvx.binomial_tree(3), range(8), pairs_of("0-1 0-2 1-3 0-4 1-5 2-6 3-7")),
    (lambda: _qvx.binomial_tree(0), [0], []),
    (lambda: _qvx.full_rary_tree(3, 7), range(7), pairs_of("0-1 0-2 0-3 1-4 1-5 1-6")),
    (lambda: _qvx.full_rary_tree(0, 4), range(4), []),
    (lambda: _qvx.full_rary_tree(2**63, 5), range(5), pairs_of("0-1 0-2 0-3 0-4")),
    # Trees large enough for their edges to be placed in one batch with the bulk index.
    (lambda: _qvx.full_rary_tree(3, 20000), range(20000), [((c - 1) // 3, c) for c in range(1, 20000)]),
    (lambda: _qvx.binomial_tree(15), range(2**15), [(i & ~(1 << (i.bit_length() - 1)), i) for i in range(1, 2**15)]),
    (lambda: _qvx.balanced_tree(2, 15), range(2**16 - 1), [((c - 1) // 2, c) for c in range(1, 2**16 - 1)]),
    (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(0), range(2), [(0, 1)]),
    (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(2), range(6), pairs_of("0-1 0-2 1-2 0-3 1-3 0-4 2-4 1-5 2-5")),
    (lambda: _qvx.barbell_graph(3, 2), range(8), pairs_of("0-1 0-2 1-2 3-4 5-6 5-7 6-7 2-3 4-5")),
    (lambda: _qvx.barbell_graph(2, 0), range(4), pairs_of("0-1 2-3 1-2")),
    (lambda: _qvx.lollipop_graph(3, 2), range(5), pairs_of("0-1 0-2 1-2 2-3 3-4")),
    (lambda: _qvx.lollipop_graph(3, 0), range(3), pairs_of("0-1 0-2 1-2")),
    (lambda: _qvx.tadpole_graph(3, 2), range(5), pairs_of("0-1 1-2 2-0 2-3 3-4")),
    (lambda: _qvx.windmill_graph(3, 2), range(5), pairs_of("0-1 0-2 1-2 0-3 0-4 3-4")),
    (lambda: _qvx.windmill_graph(4, 0), [0], []),
    (lambda: _qvx.ring_of_cliques(3, 2), ["0_0", "0_1", "1_0", "1_1", "2_0", "2_1"],
     [("0_0", "0_1"), ("1_0", "1_1"), ("2_0", "2_1"), ("0_1", "1_0"), ("1_1", "2_0"), ("2_1", "0_0")]),
    (lambda: _qvx.wheel_graph(3), range(3), pairs_of("0-1 0-2 1-2")),
    (lambda: _qvx.wheel_graph(4), range(4), pairs_of("0-1 0-2 0-3 1-2 2-3 3-1")),
    (lambda: _qvx.wheel_graph(2), range(2), [(0, 1)]),
    (lambda: _qvx.turan_graph(5, 2), range(5), pairs_of("0-1 0-3 1-2 1-4 2-3 3-4")),
    (lambda: _qvx.turan_graph(3, 1), range(3), []),
    (lambda: _qvx.complete_bipartite_graph(2, 3), range(5), pairs_of("0-2 0-3 0-4 1-2 1-3 1-4")),
    (lambda: _qvx.complete_bipartite_graph(0, 3), range(3), []),
    (lambda: _qvx.complete_multipartite_graph([1, 2, 2]), range(5), pairs_of("0-1 0-2 0-3 0-4 1-3 1-4 2-3 2-4")),
    (lambda: _qvx.complete_multipartite_graph((2, 0, 1)), range(3), pairs_of("0-2 1-2")),
    (lambda: _qvx.paley_graph(1), [0], []),
    (lambda: _qvx.paley_graph(3), range(3), pairs_of("0-1 1-2")),
    (lambda: _qvx.paley_graph(5), range(5), pairs_of("0-1 0-4 1-2 2-3 3-4")),
    (lambda: _qvx.kneser_graph(4, 2), ["0,1", "0,2", "0,3", "1,2", "1,3", "2,3"],
     [("0,1", "2,3"), ("0,2", "1,3"), ("0,3", "1,2")]),
    (lambda: _qvx.kneser_graph(3, 1), range(3), pairs_of("0-1 0-2 1-2")),
    (lambda: _qvx.circulant_graph(4, [1, 3]), range(4), pairs_of("0-1 0-3 1-2 2-3")),
    (lambda: _qvx.circulant_graph(6, [3]), range(6), pairs_of("0-3 1-4 2-5")),
    (lambda: _qvx.circulant_graph(4, [0, 4]), range(4), []),
    # 2^64 - 1 is 1 modulo 7: the sum is taken without wrapping at 64 bits.
    (lambda: _qvx.circulant_graph(7, [2**64 - 1]), range(7), [(c, (c + 1) % 7) for c in range(7)]),
    (lambda: _qvx.generalized_petersen_graph(5, 2), range(10),
     pairs_of("0-1 1-2 2-3 3-4 4-0 5-7 6-8 7-9 8-5 9-6 0-5 1-6 2-7 3-8 4-9")),
    (lambda: _qvx.chordal_cycle_graph(1), [0], [(0, 0)]),
    (lambda: _qvx.chordal_cycle_graph(2), range(2), [(0, 1)]),
    (lambda: _qvx.chordal_cycle_graph(4), range(4), pairs_of("0-1 0-2 1-2 1-3 2-3 3-0")),
    (lambda: _qvx.sudoku_graph(1), [0], []),
]


@pytest.mark.parametrize("call, nodes, pairs", ORDERS)
def test_nodes_and_edge_insertion_order(call, nodes, pairs):
    G = call()
    same_build(G, list(nodes), pairs)
    # Each node is found by its own object, and a neighbour's row names it.
    assert all(u in G for u in nodes)
    assert all(G.has_edge(v, u) for u, v in pairs)


@pytest.mark.parametrize(
    "call",
    [lambda: _qvx.grid_graph([]), lambda: _qvx.grid_graph([3, 0, 2]), lambda: _qvx.grid_2d_graph(0, 4),
     lambda: _qvx.grid_2d_graph(4, 0), lambda: _qvx.full_rary_tree(3, 0), lambda: _qvx.wheel_graph(0),
     lambda: _qvx.complete_multipartite_graph([]), lambda: _qvx.kneser_graph(2, 3), lambda: _qvx.sudoku_graph(0)],
)
def test_degenerate_sizes_have_no_nodes(call):
    G = call()
    assert G.number_of_nodes() == 0 and G.number_of_edges() == 0


@pytest.mark.parametrize(
    "call, nodes, edges, some_rows",
    [
        (lambda: _qvx.sudoku_graph(), 81, 810, {}),
        # Row 0 first, then the columns, then the box pairs not yet present.
        (lambda: _qvx.sudoku_graph(2), 16, 56, {0: [1, 2, 3, 4, 8, 12, 5], 1: [0, 2, 3, 5, 9, 13, 4]}),
        (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(3), 15, 27, {}),
        (lambda: _qvx.paley_graph(7), 7, 14, {0: [1, 2, 4], 1: [0, 2, 3, 5]}),
        (lambda: _qvx.kneser_graph(5, 2), 10, 15, {}),
        (lambda: _qvx.circulant_graph(5, [1, 2]), 5, 10, {0: [1, 2, 3, 4], 4: [2, 3, 0, 1]}),
        (lambda: _qvx.wheel_graph(1), 1, 0, {}),
        (lambda: _qvx.chordal_cycle_graph(5), 5, 10, {}),
        (lambda: _qvx.chordal_cycle_graph(9), 9, 18, {0: [1, 2, 7, 8]}),
    ],
)
def test_sizes_and_rows(call, nodes, edges, some_rows):
    G = call()
    assert (G.number_of_nodes(), G.number_of_edges()) == (nodes, edges)
    assert {u: list(G[u]) for u in some_rows} == some_rows


def test_sudoku_degrees_and_houses():
    G = _qvx.sudoku_graph(3)
    assert {d for _, d in G.degree} == {20}
    # Cell 10 (row 1, column 1) sees its row, its column and its box, and nothing else.
    seen = {c for c in range(81) if c != 10 and (c // 9 == 1 or c % 9 == 1 or (c // 27 == 0 and c % 9 // 3 == 0))}
    assert set(G[10]) == seen


def test_kneser_names_and_disjointness():
    G = _qvx.kneser_graph(5, 2)
    subsets = list(itertools.combinations(range(5), 2))
    assert list(G.nodes) == [f"{a},{b}" for a, b in subsets]
    assert list(G.edges)[:4] == [("0,1", "2,3"), ("0,1", "2,4"), ("0,1", "3,4"), ("0,2", "1,3")]
    expected = [(",".join(map(str, s)), ",".join(map(str, t)))
                for s, t in itertools.combinations(subsets, 2) if not set(s) & set(t)]
    assert sorted(G.edges) == sorted(expected)


def test_kneser_with_k_equal_to_n_is_one_node_at_once():
    G = _qvx.kneser_graph(64, 64)
    assert list(G.nodes) == [",".join(str(i) for i in range(64))]


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: _qvx.ladder_graph(0), "n must be >= 1"),
        (lambda: _qvx.circular_ladder_graph(2), "n must be >= 3"),
        (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(41), "edge count overflow for generation n=41"),
        (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(2**64 - 1), f"edge count overflow for generation n={2**64 - 1}"),
        (lambda: _qvx.barbell_graph(1, 5), "n1 must be >= 2"),
        (lambda: _qvx.lollipop_graph(1, 1), "m must be >= 2"),
        (lambda: _qvx.tadpole_graph(2, 1), "m must be >= 3"),
        (lambda: _qvx.windmill_graph(1, 3), "k must be >= 2"),
        (lambda: _qvx.ring_of_cliques(1, 1), "num_cliques must be >= 2"),
        (lambda: _qvx.ring_of_cliques(2, 1), "clique_size must be >= 2"),
        (lambda: _qvx.turan_graph(0, 0), "r must be > 0"),
        (lambda: _qvx.turan_graph(0, 1), "r must be <= n"),
        (lambda: _qvx.paley_graph(0), "q must be >= 1"),
        (lambda: _qvx.kneser_graph(0, 2), "n and k must be >= 1"),
        (lambda: _qvx.kneser_graph(3, 0), "n and k must be >= 1"),
        (lambda: _qvx.circulant_graph(0, [1]), "n must be >= 1"),
        (lambda: _qvx.generalized_petersen_graph(4, 2), "k must be 1 <= k < n/2"),
        (lambda: _qvx.generalized_petersen_graph(7, 0), "k must be 1 <= k < n/2"),
        (lambda: _qvx.generalized_petersen_graph(2, 5), "n must be >= 3"),
        (lambda: _qvx.chordal_cycle_graph(0), "n must be >= 1"),
    ],
)
def test_refused_parameters(call, text):
    with pytest.raises(RodozezUError) as e:
        call()
    assert str(e.value) == text
    assert type(e.value) is RodozezUError


@pytest.mark.parametrize(
    "call, exc, match",
    [
        (lambda: _qvx.ladder_graph(-1), OverflowError, None),
        (lambda: _qvx.ladder_graph(2**64), OverflowError, None),
        (lambda: _qvx.ladder_graph(2.0), TypeError, "argument 'n'"),
        (lambda: _qvx.ladder_graph("3"), TypeError, "argument 'n'"),
        (lambda: _qvx.grid_graph("23"), TypeError, "argument 'dim'"),
        (lambda: _qvx.grid_graph(5), TypeError, "argument 'dim'"),
        (lambda: _qvx.grid_graph([2, -1]), OverflowError, None),
        (lambda: _qvx.complete_multipartite_graph([1, 2.5]), TypeError, "argument 'block_sizes'"),
        (lambda: _qvx.circulant_graph(4, "1"), TypeError, "argument 'offsets'"),
        # The first parameter's failure is the one reported.
        (lambda: _qvx.circulant_graph(-1, "1"), OverflowError, None),
        (lambda: _qvx.turan_graph(1.5, -1), TypeError, "argument 'n'"),
        (lambda: _qvx.ladder_graph(), TypeError, "ladder_graph"),
        (lambda: _qvx.ladder_graph(3, 4), TypeError, "ladder_graph"),
        (lambda: _qvx.ladder_graph(m=3), TypeError, "ladder_graph"),
        (lambda: _qvx.sudoku_graph(2, 3), TypeError, "sudoku_graph"),
        (lambda: _qvx.petersen_graph(1), TypeError, "petersen_graph"),
        (lambda: _qvx.null_graph(x=1), TypeError, "null_graph"),
    ],
)
def test_argument_errors(call, exc, match):
    with pytest.raises(exc, match=match):
        call()


def test_parameters_by_keyword_and_integer_index():
    class Index:
        def __index__(self):
            return 3

    assert rows(_qvx.ring_of_cliques(clique_size=2, num_cliques=Index())) == rows(_qvx.ring_of_cliques(3, 2))
    assert rows(_qvx.circulant_graph(offsets=(1,), n=True)) == {0: []}
    assert rows(_qvx.sudoku_graph(n=2)) == rows(_qvx.sudoku_graph(2))
    assert rows(_qvx.grid_graph(dim=(2, 2))) == rows(_qvx.grid_graph([2, 2]))


# ---- text-named nodes are found by the strs they show ----

@pytest.fixture(params=[
    (lambda: _qvx.grid_graph([2, 3]), "1,1"),
    (lambda: _qvx.grid_graph([2, 2, 2]), "1,0,1"),
    (lambda: _qvx.grid_2d_graph(3, 4), "2,3"),
    (lambda: _qvx.ring_of_cliques(3, 3), "1_2"),
    (lambda: _qvx.kneser_graph(6, 2), "2,5"),
])
def text_graph(request):
    call, name = request.param
    return call(), name


def test_text_nodes_are_members_under_their_strs(text_graph):
    G, name = text_graph
    assert all(type(u) is str for u in G)
    assert name in G and G.has_node(name)
    assert G.degree(name) == len(list(G.neighbors(name))) > 0
    neighbour = next(iter(G[name]))
    assert G.has_edge(name, neighbour) and name in G[neighbour]


def test_text_nodes_take_mutations_by_their_strs(text_graph):
    G, name = text_graph
    n, m, d = G.number_of_nodes(), G.number_of_edges(), G.degree(name)
    G.nodes[name]["mark"] = 1
    assert G.nodes(data=True)[name] == {"mark": 1}
    G.add_edge(name, "new")
    assert G.number_of_nodes() == n + 1 and G.degree(name) == d + 1
    G.remove_node(name)
    assert name not in G and G.number_of_nodes() == n and G.number_of_edges() == m - d


def test_one_dimensional_grid_and_singleton_kneser_have_int_nodes():
    for G in (_qvx.grid_graph([3]), _qvx.kneser_graph(3, 1)):
        assert list(G.nodes) == [0, 1, 2] and all(type(u) is int for u in G)
        assert 1 in G and "1" not in G


# ---- sizes beyond 64 bits or memory ----

@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda: _qvx.hypercube_graph(64), RodozezUError, "node count overflow for n=64"),
        (lambda: _qvx.hypercube_graph(2**64 - 1), RodozezUError, "node count overflow for n=18446744073709551615"),
        (lambda: _qvx.binomial_tree(64), RodozezUError, "node count overflow for n=64"),
        (lambda: _qvx.balanced_tree(2, 63), RodozezUError, "node count overflow for r=2, h=63"),
        (lambda: _qvx.balanced_tree(1, 2**64 - 1), RodozezUError,
         "node count overflow for r=1, h=18446744073709551615"),
        (lambda: _qvx.grid_graph([2**32, 2**32]), RodozezUError,
         "node count overflow for dim=[4294967296, 4294967296]"),
        (lambda: _qvx.grid_2d_graph(2**33, 2**31), RodozezUError, "node count overflow for m=8589934592, n=2147483648"),
        (lambda: _qvx.sudoku_graph(2**16), RodozezUError, "node count overflow for n=65536"),
        (lambda: _qvx.ladder_graph(2**63), RodozezUError, "node count overflow for n=9223372036854775808"),
        (lambda: _qvx.complete_bipartite_graph(2**32, 2**32), RodozezUError,
         "edge count overflow for n1=4294967296, n2=4294967296"),
        (lambda: _qvx.kneser_graph(200, 100), RodozezUError, "node count overflow for n=200, k=100"),
        (lambda: _qvx.complete_multipartite_graph([2**40, 2**40]), RodozezUError,
         "node or edge count overflow for block_sizes"),
        (lambda: _qvx.ring_of_cliques(2, 2**63), RodozezUError,
         "node count overflow for num_cliques=2, clique_size=9223372036854775808"),
        (lambda: _qvx.hypercube_graph(63), RodozezUError, "edge count overflow for n=63"),
        (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(38), MemoryError, None),
        (lambda: _qvx.dorogovtsev_goltsev_mendes_graph(40), MemoryError, None),
        (lambda: _qvx.hypercube_graph(58), MemoryError, None),
        (lambda: _qvx.grid_2d_graph(2**31, 2**31), MemoryError, None),
        (lambda: _qvx.full_rary_tree(2, 2**62), MemoryError, None),
        (lambda: _qvx.wheel_graph(2**62), MemoryError, None),
        (lambda: _qvx.paley_graph(2**33), RodozezUError, "edge count overflow for q=8589934592"),
        (lambda: _qvx.chordal_cycle_graph(2**63), RodozezUError, "edge count overflow for n=9223372036854775808"),
        (lambda: _qvx.chordal_cycle_graph(2**62), MemoryError, None),
    ],
)
def test_sizes_beyond_the_machine_are_refused(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    if text is not None:
        assert str(e.value) == text


# ---- fixed graphs ----

# (name, nodes, edges, the degrees that occur)
FIXED = [
    ("null_graph", 0, 0, set()), ("trivial_graph", 1, 0, {0}), ("bull_graph", 5, 5, {1, 2, 3}),
    ("diamond_graph", 4, 5, {2, 3}), ("tetrahedral_graph", 4, 6, {3}), ("house_graph", 5, 6, {2, 3}),
    ("house_x_graph", 5, 8, {2, 3, 4}), ("octahedral_graph", 6, 12, {4}), ("cubical_graph", 8, 12, {3}),
    ("sedgewick_maze_graph", 8, 10, {1, 2, 3, 4}), ("petersen_graph", 10, 15, {3}),
    ("krackhardt_kite_graph", 10, 18, {1, 2, 3, 4, 5, 6}), ("frucht_graph", 12, 18, {3}),
    ("chvatal_graph", 12, 24, {4}), ("icosahedral_graph", 12, 30, {5}),
    ("truncated_tetrahedron_graph", 12, 18, {3}), ("heawood_graph", 14, 21, {3}),
    ("moebius_kantor_graph", 16, 24, {3}), ("pappus_graph", 18, 27, {3}), ("desargues_graph", 20, 30, {3}),
    ("dodecahedral_graph", 20, 30, {3}), ("truncated_cube_graph", 24, 36, {3}), ("tutte_graph", 46, 69, {3}),
    ("hoffman_singleton_graph", 50, 175, {7}),
]


def test_icosahedral_graph_is_the_icosahedron():
    # Twelve nodes of degree 5 whose neighbours form a 5-cycle around each: that is the icosahedron.
    G = _qvx.icosahedral_graph()
    for v in G:
        ring = set(G[v])
        assert len(ring) == 5 and all(len(set(G[u]) & ring) == 2 for u in ring)
        seen, stack = {min(ring)}, [min(ring)]
        while stack:
            for w in set(G[stack.pop()]) & ring - seen:
                seen.add(w)
                stack.append(w)
        assert seen == ring


def girth(G):
    best = None
    for s in G:
        dist, parent, frontier = {s: 0}, {s: None}, [s]
        while frontier:
            nxt = []
            for u in frontier:
                for v in G[u]:
                    if v not in dist:
                        dist[v], parent[v] = dist[u] + 1, u
                        nxt.append(v)
                    elif parent[u] != v:
                        c = dist[u] + dist[v] + 1
                        best = c if best is None else min(best, c)
            frontier = nxt
    return best


@pytest.mark.parametrize("name, nodes, edges, degrees", FIXED)
def test_fixed_graph_shape(name, nodes, edges, degrees):
    G = getattr(_qvx, name)()
    assert type(G) is Graph
    assert list(G.nodes) == list(range(nodes)) and all(type(u) is int for u in G)
    assert G.number_of_edges() == edges
    assert {d for _, d in G.degree} == degrees
    assert G.graph == {} and all(d == {} for _, d in G.nodes(data=True))
    assert all(d == {} for *_, d in G.edges(data=True))


@pytest.mark.parametrize(
    "name, girth_",
    [("petersen_graph", 5), ("heawood_graph", 6), ("moebius_kantor_graph", 6), ("pappus_graph", 6),
     ("desargues_graph", 6), ("dodecahedral_graph", 5), ("hoffman_singleton_graph", 5), ("chvatal_graph", 4),
     ("cubical_graph", 4), ("tutte_graph", 4), ("frucht_graph", 3)],
)
def test_fixed_graph_girth(name, girth_):
    assert girth(getattr(_qvx, name)()) == girth_


@pytest.mark.parametrize(
    "name, node, row",
    [("petersen_graph", 1, [0, 2, 6]), ("petersen_graph", 4, [0, 3, 9]), ("dodecahedral_graph", 3, [2, 4, 19]),
     ("dodecahedral_graph", 19, [18, 0, 3]), ("bull_graph", 1, [0, 2, 3]), ("bull_graph", 2, [1, 0, 4]),
     ("heawood_graph", 1, [0, 2, 10]), ("hoffman_singleton_graph", 0, [1, 4, 25, 30, 35, 40, 45])],
)
def test_fixed_graph_rows(name, node, row):
    assert list(getattr(_qvx, name)()[node]) == row


def test_fixed_graph_edge_orders():
    assert list(_qvx.petersen_graph().edges) == pairs_of("0-1 0-4 0-5 1-2 1-6 2-3 2-7 3-4 3-8 4-9 5-7 5-8 6-8 6-9 7-9")
    chords = pairs_of("0-10 1-8 2-6 3-19 4-17 5-15 7-14 9-13 11-18 12-16")
    same_build(_qvx.dodecahedral_graph(), range(20), [(i, (i + 1) % 20) for i in range(20)] + chords)
    gp = [(i, (i + 1) % 10) for i in range(10)] + [(10 + j, 10 + (j + 3) % 10) for j in range(10)]
    same_build(_qvx.desargues_graph(), range(20), gp + [(i, 10 + i) for i in range(10)])
    assert rows(_qvx.moebius_kantor_graph()) == rows(_qvx.generalized_petersen_graph(8, 3))


def test_fixed_graphs_are_fresh_and_int_named():
    a, b = _qvx.tutte_graph(), _qvx.tutte_graph()
    assert a is not b and rows(a) == rows(b)
    a.add_edge(0, 45)
    assert not b.has_edge(0, 45)
    assert 0 in b and "0" not in b


ALL_CALLS = [lambda n=name: getattr(_qvx, n)() for name, *_ in FIXED] + [c for c, *_ in ORDERS]


@pytest.mark.parametrize("call", ALL_CALLS)
def test_strict_with_empty_log_while_the_thread_is_hardened(call):
    _qvx.set_thread_compatibility_mode("hardened")
    G = call()
    assert G.compatibility_mode == "strict"
    assert G.decision_records() == []


def test_calls_from_several_threads_agree():
    results, errors = [], []

    def work():
        try:
            results.append(rows(_qvx.grid_2d_graph(30, 30)))
        except BaseException as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors and len(results) == 4 and all(r == results[0] for r in results)


class RaisingIndex:
    def __index__(self):
        raise ValueError("no index")


class RaisingSequence:
    def __len__(self):
        return 2

    def __getitem__(self, i):
        raise LookupError("no item")


@pytest.mark.parametrize(
    "call, exc, match",
    [
        (lambda: _qvx.ladder_graph(RaisingIndex()), ValueError, "no index"),
        (lambda: _qvx.grid_graph([2, RaisingIndex()]), ValueError, "no index"),
        (lambda: _qvx.grid_graph(RaisingSequence()), LookupError, "no item"),
        (lambda: _qvx.circulant_graph(3, RaisingSequence()), LookupError, "no item"),
    ],
)
def test_errors_raised_while_reading_arguments_propagate(call, exc, match):
    with pytest.raises(exc, match=match):
        call()


@pytest.mark.parametrize(
    "call",
    [lambda: _qvx.grid_2d_graph(3, 4), lambda: _qvx.ring_of_cliques(3, 2), lambda: _qvx.balanced_tree(2, 3),
     lambda: _qvx.petersen_graph(), lambda: _qvx.kneser_graph(5, 2), lambda: _qvx.trivial_graph()],
)
def test_copies_and_pickles_keep_nodes_and_edges(call):
    import pickle

    G = call()
    for H in (G.copy(), pickle.loads(pickle.dumps(G))):
        assert list(H.nodes) == list(G.nodes) and all(u in H for u in G)
        assert {u: set(G[u]) for u in G} == {u: set(H[u]) for u in H}


# ---- grid keys across decimal carries ----

def grid_definition(dim, dims_in_order=True):
    """The grid's str nodes (last coordinate fastest) and its edges in insertion order: each point
    to its successor along every dimension, in dimension order (grid_graph) or reversed (grid_2d_graph)."""
    points = list(itertools.product(*(range(s) for s in dim)))
    name = {p: ",".join(map(str, p)) for p in points}
    order = range(len(dim)) if dims_in_order else range(len(dim) - 1, -1, -1)
    pairs = [(name[p], name[p[:k] + (p[k] + 1,) + p[k + 1:]]) for p in points for k in order if p[k] + 1 < dim[k]]
    return [name[p] for p in points], pairs


def test_grid_keys_across_decimal_carries_are_the_inserted_graphs():
    rng = random.Random(1423)
    shapes = [[1, 1], [9, 11], [10, 10], [1, 101], [100, 3], [2, 9, 11], [11, 1, 10], [1, 1, 12], [3, 2, 1, 10]]
    shapes += [[rng.choice([1, 2, 3, 9, 10, 11, 12]) for _ in range(rng.randrange(2, 5))] for _ in range(120)]
    for dim in shapes:
        nodes, pairs = grid_definition(dim)
        G = _qvx.grid_graph(dim)
        same_build(G, nodes, pairs)
        assert all(u in G for u in nodes), dim
        if len(dim) == 2:
            nodes, pairs = grid_definition(dim, dims_in_order=False)
            same_build(_qvx.grid_2d_graph(*dim), nodes, pairs)
