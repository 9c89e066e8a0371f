"""Lowest common ancestors over the directed simple form: all_pairs_lca_rust by ancestor sets and
tree_all_pairs_lca_rust by Tarjan's offline method below a root."""

import random

import pytest
from rodozezu.exception import RodozezUError

from quorvex import _qvx


def build(cls, edges, nodes=()):
    g = getattr(_qvx, cls)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


class Unkeyable:
    """A node whose canonical key cannot be made."""

    def __hash__(self):
        raise ValueError("no key")

    def __eq__(self, other):
        raise ValueError("no key")

    def __repr__(self):
        raise ValueError("no key")


# r -> a -> c, r -> b -> c (two parents), b -> d; x alone
DAG = [("r", "a"), ("r", "b"), ("a", "c"), ("b", "c"), ("b", "d")]

ALL_PAIRS_CASES = [
    ([("c", "d")], [(("c", "d"), "b")]),
    ([("a", "a"), ("r", "d")], [(("a", "a"), "a"), (("r", "d"), "r")]),
    ([("a", "d")], [(("a", "d"), "r")]),
    # missing nodes and pairs without a common ancestor are left out, the rest keep their order
    ([("d", "c"), ("zz", "a"), ("x", "a"), ("a", "b")], [(("d", "c"), "b"), (("a", "b"), "r")]),
    ([], []),
]


@pytest.mark.parametrize("pairs,expected", ALL_PAIRS_CASES)
def test_all_pairs_lca(pairs, expected):
    assert _qvx.all_pairs_lca_rust(build("DiGraph", DAG, ["x"]), pairs) == expected


def test_all_pairs_lca_prefers_more_ancestors_then_node_order():
    # c and d are both lowest common ancestors of (e, f); d has more ancestors and wins.
    g = build("DiGraph", [("r", "c"), ("r", "q"), ("q", "d"), ("c", "e"), ("c", "f"), ("d", "e"), ("d", "f")])
    assert _qvx.all_pairs_lca_rust(g, [("e", "f")]) == [(("e", "f"), "d")]
    # equally large ancestor sets: the first of them in node order
    for order in (["p", "q"], ["q", "p"]):
        g = build("DiGraph", [("p", "u"), ("p", "v"), ("q", "u"), ("q", "v")], order)
        assert _qvx.all_pairs_lca_rust(g, [("u", "v")]) == [(("u", "v"), order[0])]


def test_all_pairs_lca_on_empty_and_multi_graphs():
    assert _qvx.all_pairs_lca_rust(_qvx.DiGraph(), [("a", "b")]) == []
    g = build("MultiDiGraph", [("r", "a"), ("r", "a"), ("r", "b")])
    assert _qvx.all_pairs_lca_rust(g, [("a", "b")]) == [(("a", "b"), "r")]


def test_results_are_the_graphs_node_objects():
    g = build("DiGraph", [((1, 2), (3, 4)), ((1, 2), 5)])
    [((u, v), lca)] = _qvx.all_pairs_lca_rust(g, [((3, 4), 5)])
    assert (u, v, lca) == ((3, 4), 5, (1, 2))
    assert lca is next(iter(g.nodes))


TREE = [("r", "a"), ("r", "b")]


@pytest.mark.parametrize(
    "pairs,expected",
    [
        (None, [(("a", "a"), "a"), (("a", "b"), "r"), (("b", "b"), "b"), (("r", "r"), "r"), (("a", "r"), "r"), (("b", "r"), "r")]),
        ([("b", "a")], [(("b", "a"), "r")]),
        ([("a", "b"), ("b", "a")], [(("b", "a"), "r"), (("a", "b"), "r")]),
        ([("a", "b"), ("a", "b")], [(("a", "b"), "r")]),
        ([("a", "a")], [(("a", "a"), "a"), (("a", "a"), "a")]),
        ([("a", "zz"), ("r", "b")], [(("r", "b"), "r")]),
        ([], []),
    ],
)
def test_tree_lca(pairs, expected):
    g = build("DiGraph", TREE, ["r"])
    args = (g, "r") if pairs is None else (g, "r", pairs)
    assert _qvx.tree_all_pairs_lca_rust(*args) == expected


def test_tree_lca_root_and_reachability():
    g = build("DiGraph", [("r", "a"), ("x", "y")])
    assert _qvx.tree_all_pairs_lca_rust(g, None) == []
    assert _qvx.tree_all_pairs_lca_rust(g, "nope", pairs=None) == []
    assert _qvx.tree_all_pairs_lca_rust(_qvx.DiGraph(), "r") == []
    seen = {n for (pair, lca) in _qvx.tree_all_pairs_lca_rust(g, "r") for n in (*pair, lca)}
    assert seen == {"r", "a"}


@pytest.mark.parametrize("seed", range(4))
def test_tree_lca_matches_parent_chains(seed):
    rng = random.Random(seed)
    n = rng.randrange(2, 40)
    parent = {i: rng.randrange(i) for i in range(1, n)}
    g = build("DiGraph", [(p, c) for c, p in parent.items()], [0])

    def chain(v):
        out = [v]
        while v in parent:
            v = parent[v]
            out.append(v)
        return out

    def lca(u, v):
        up = set(chain(u))
        return next(x for x in chain(v) if x in up)

    every = _qvx.tree_all_pairs_lca_rust(g, 0)
    assert len(every) == n * (n + 1) // 2
    assert {frozenset(p) for p, _ in every} == {frozenset((u, v)) for u in range(n) for v in range(u, n)}
    assert all(l == lca(u, v) for (u, v), l in every)
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(30)]
    got = _qvx.tree_all_pairs_lca_rust(g, 0, pairs)
    assert {p for p, _ in got} == set(pairs)
    assert all(l == lca(u, v) for (u, v), l in got)
    assert _qvx.all_pairs_lca_rust(g, pairs) == [(p, lca(*p)) for p in pairs]


def test_tree_lca_on_a_deep_path():
    n = 1_000_000
    g = _qvx.DiGraph()
    g.add_edges_from(zip(range(n - 1), range(1, n)))
    assert _qvx.tree_all_pairs_lca_rust(g, 0, [(n - 1, n // 2), (3, n - 2)]) == [((n - 1, n // 2), n // 2), ((3, n - 2), 3)]


@pytest.mark.parametrize("cls", ["Graph", "MultiGraph"])
def test_undirected_graphs_are_refused_before_any_node_is_converted(cls):
    g = build(cls, TREE)
    with pytest.raises(RodozezUError, match="^LCA requires DiGraph$"):
        _qvx.all_pairs_lca_rust(g, [(Unkeyable(), "a")])
    with pytest.raises(RodozezUError, match="^Tree LCA requires DiGraph$"):
        _qvx.tree_all_pairs_lca_rust(g, Unkeyable(), [(Unkeyable(), "a")])


def test_key_conversion_errors_pass_unchanged():
    g = build("DiGraph", TREE)
    with pytest.raises(ValueError, match="no key"):
        _qvx.all_pairs_lca_rust(g, [("a", Unkeyable())])
    with pytest.raises(ValueError, match="no key"):
        _qvx.tree_all_pairs_lca_rust(g, Unkeyable())


@pytest.mark.parametrize("pairs", ["ab", 7, [("a", "b", "c")], [["a", "b"]]])
def test_pairs_argument_errors_come_before_the_graph(pairs):
    for call in (lambda: _qvx.all_pairs_lca_rust(None, pairs), lambda: _qvx.tree_all_pairs_lca_rust(None, "r", pairs)):
        with pytest.raises(TypeError, match="pairs"):
            call()
