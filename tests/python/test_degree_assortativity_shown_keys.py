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


@pytest.mark.parametrize("doubled", [0, 500, 4], ids=["no parallel arcs", "few parallel arcs", "many parallel arcs"])
def test_sums_read_with_the_pairs_give_the_former_paths_bits(doubled, hooks):
    """Keyed graphs on and past the pool's threshold, reverse arcs under a shown key of the user's
    own, under one shared with the arc they reverse and under the store's, parallel arcs (few or
    many nodes whose degree is not their entry count), self-loops and a hole: the sums read with
    the pairs against the former path (degrees joined first, rows walked again) and the form that
    to_undirected builds, with an edit between calls."""
    rng = random.Random(f"sums-with-pairs-{doubled}")
    try:
        for n, m in [(40, 90), (3000, 40_000)]:
            G = q.MultiDiGraph()
            G.add_nodes_from(range(n))
            arcs = [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]
            G.add_edges_from((u, v, i % 3) for i, (u, v) in enumerate(arcs))
            # Every 40th reversed arc shares its shown key with the arc it reverses: one edge.
            G.add_edges_from((v, u, (4 * i) % 3 if i % 40 == 1 else ("back", "x")[i % 2], {"w": 0.5})
                             for i, (u, v) in enumerate(arcs[::4]))
            if doubled:
                G.add_edges_from((u, v, {"w": 2.5}) for u, v in arcs[::doubled])
            G.add_edges_from((u, u, "loop") for u in range(0, n, 97))
            G.remove_node(n - 1)
            for edit in range(3):
                hooks.shown_degree_ends(False)
                G.remove_edge(0, 1, key=G.add_edge(0, 1))
                former = q.degree_assortativity_coefficient(G)
                hooks.shown_degree_ends(True)
                G.remove_edge(0, 1, key=G.add_edge(0, 1))
                got = q.degree_assortativity_coefficient(G)
                assert same_bits(got, former), (n, edit, got, former)
                assert same_bits(got, q.degree_assortativity_coefficient(G.to_undirected())), (n, edit)
                if n < 100:
                    assert same_bits(got, defined_coefficient(G)), (n, edit)
                u, v = rng.randrange(n - 1), rng.randrange(n - 1)
                G.add_edge(u, v, key=edit)
                G.add_edge(v, u, key=edit)  # one edge with the arc before it
                G.add_edge(u, u, key="loop")
    finally:
        hooks.shown_degree_ends(True)
