"""degree_assortativity_coefficient on a MultiDiGraph whose shown keys are not its internal ones: a
first call joins a pair's arcs of the two directions by the keys the graph shows (their key texts:
1, 1.0 and True one key, 2 and "2" two), read from the store's own rows; later calls read the
undirected form kept for the revision. Both must give the bits of the definition's exact sums."""

import math
import random

import pytest

import quorvex._qvx as q
from multigraph_helpers import Shy, copies
from test_degree_assortativity_exact import defined_coefficient, same_bits

# (keys of u -> v, keys of v -> u): which of them are one edge follows the shown keys alone.
KEY_CASES = [
    ([1], [1]),
    ([1], [True]),
    ([1.0], [1]),
    ([2], ["2"]),
    (["a"], ["a"]),
    (["a", "b"], ["b", 7]),
    ([0], ["x"]),  # internal key 0 both ways, but v -> u shows "x"
    ([5], [5, 6]),
    ([2**70], [2**70]),  # past a machine int
    ([(1, 2)], [(1, 2)]),
    ([(1, True)], [(1, 1)]),
    ([None], [None]),
]


def keyed_pairs(case, rng):
    """A few nodes around one pair whose two directions carry the case's keys, entered in a random
    order so the store numbers the two directions' keys apart; a remapped key elsewhere."""
    ab, ba = case
    G = q.MultiDiGraph()
    G.add_nodes_from(range(6))
    arcs = [(0, 1, k) for k in ab] + [(1, 0, k) for k in ba]
    arcs += [(rng.randrange(6), rng.randrange(6), rng.choice([3, "z", 1023])) for _ in range(rng.randrange(8))]
    rng.shuffle(arcs)
    for u, v, k in arcs:
        G.add_edge(u, v, key=k)
    G.add_edge(4, 5, key="shown")
    return G


@pytest.mark.parametrize("case", KEY_CASES, ids=repr)
def test_reverse_arcs_join_by_their_shown_keys(case):
    rng = random.Random(repr(case))
    for run in range(20):
        G = keyed_pairs(case, rng)
        want = defined_coefficient(G)
        for tag, H in copies(G, rng):
            for call in range(3):
                assert same_bits(q.degree_assortativity_coefficient(H), want), (run, tag, call)


def test_seeded_keyed_graphs_with_edits_between_calls():
    """Seeded keyed graphs (parallel arcs, self-loops, reverse arcs under a shared or another shown
    key), an edit between calls, removed nodes: every first call after a change reads own rows."""
    rng = random.Random("degree-shown-keys")
    keys = [0, 1, 2, 1023, "a", "b", 1.0, True, (0, 1)]
    for run in range(200):
        G = q.MultiDiGraph()
        G.add_nodes_from(rng.sample(range(30), rng.randint(2, 9)))
        nodes = list(G)
        for _ in range(rng.randint(0, 18)):
            u, v = rng.choice(nodes), rng.choice(nodes)
            G.add_edge(u, v, key=rng.choice(keys), w=rng.random())
            if u != v and rng.random() < 0.6:
                G.add_edge(v, u, key=rng.choice(keys), w=rng.random())
        G.add_edge(nodes[0], nodes[-1], key="shown")
        assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), run
        if len(nodes) > 3 and rng.random() < 0.3:
            G.remove_node(nodes[1])  # holes: slots no longer dense
        else:
            u, v = rng.choice(nodes), rng.choice(nodes)
            G.add_edge(v, u, key=rng.choice(keys))
        for call in range(3):
            assert same_bits(q.degree_assortativity_coefficient(G), defined_coefficient(G)), (run, call)


def test_a_key_whose_text_raises_leaves_the_graph_as_it_was():
    G = q.MultiDiGraph()
    G.add_edge(0, 1, key=Shy("k"))
    G.add_edge(1, 0, key=Shy("k"))
    G.add_edge(1, 2, key="x")
    want = defined_coefficient(G)
    edges = list(G.edges(keys=True))
    Shy.shy = True
    try:
        with pytest.raises(RuntimeError, match="no repr now"):
            q.degree_assortativity_coefficient(G)
    finally:
        Shy.shy = False
    assert list(G.edges(keys=True)) == edges
    for call in range(3):
        assert same_bits(q.degree_assortativity_coefficient(G), want), call
    assert not math.isnan(want)
