"""The weighted all-pairs Dijkstra entries: all_pairs_dijkstra, all_pairs_dijkstra_path and
all_pairs_dijkstra_path_length (orders, node objects, the two rules for int lengths, the weight
rule, multigraphs, witnesses, and agreement with the single-source entries on larger graphs)."""

import random
import sys

import pytest

from quorvex import _qvx

from weighted_graphs import Touchy, build, typed

Graph, DiGraph, MultiGraph, MultiDiGraph = _qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph
ALL = [Graph, DiGraph, MultiGraph, MultiDiGraph]

apd = _qvx.all_pairs_dijkstra
app = _qvx.all_pairs_dijkstra_path
apl = _qvx.all_pairs_dijkstra_path_length
cgse = _qvx.cgse


# The three answers in one shape: {source: (lengths, paths)}.
def combined(G):
    return apd(G)


def split(G):
    lengths, paths = apl(G), app(G)
    assert list(lengths) == list(paths)
    return {s: (lengths[s], paths[s]) for s in lengths}


SHAPES = [pytest.param(combined, id="all_pairs_dijkstra"), pytest.param(split, id="path+path_length")]


@pytest.mark.parametrize("answer", SHAPES)
@pytest.mark.parametrize("cls", ALL)
def test_empty_and_isolated(cls, answer):
    assert answer(cls()) == {}
    G = build(cls, [], nodes=["v"])
    r = answer(G)
    assert r == {"v": ({"v": 0}, {"v": ["v"]})}
    assert typed(r["v"][0]) == [("v", "int", 0)]


@pytest.mark.parametrize("answer", SHAPES)
@pytest.mark.parametrize("cls", [DiGraph, MultiDiGraph])
def test_directed_sources_in_node_order_reach_what_their_arcs_reach(cls, answer):
    G = build(cls, [("a", "b", 1), ("b", "c", 2)], nodes=["s", "c", "b"])
    r = answer(G)
    assert list(r) == ["s", "c", "b", "a"]
    assert r["s"] == ({"s": 0}, {"s": ["s"]})
    assert r["c"] == ({"c": 0}, {"c": ["c"]})
    assert r["a"] == ({"a": 0, "b": 1, "c": 3}, {"a": ["a"], "b": ["a", "b"], "c": ["a", "b", "c"]})


@pytest.mark.parametrize("cls", ALL)
def test_the_two_rules_for_int_lengths(cls):
    # all_pairs_dijkstra types by one whole-graph flag, the other entries per path
    G = build(cls, [("a", "b", 1), ("b", "c", 2), ("c", "d", 1.5)])
    whole = apd(G)["a"][0]
    assert typed(whole) == [("a", "int", 0), ("b", "float", 1.0), ("c", "float", 3.0), ("d", "float", 4.5)]
    assert typed(apl(G)["a"]) == [("a", "int", 0), ("b", "int", 1), ("c", "int", 3), ("d", "float", 4.5)]
    # a boolean weight anywhere makes every non-zero length of all_pairs_dijkstra a float
    B = build(cls, [("a", "b", 1), ("b", "c", 2), ("x", "y", True)])
    assert typed(apd(B)["a"][0]) == [("a", "int", 0), ("b", "float", 1.0), ("c", "float", 3.0)]
    assert typed(apl(B)["x"]) == [("x", "int", 0), ("y", "int", 1)]
    # a zero length stays the int 0 under a float flag
    Z = build(cls, [("a", "b", 0.0), ("b", "c", 0)])
    assert typed(apd(Z)["a"][0]) == [("a", "int", 0), ("b", "int", 0), ("c", "int", 0)]
    assert typed(apl(Z)["a"]) == [("a", "int", 0), ("b", "float", 0.0), ("c", "float", 0.0)]


@pytest.mark.parametrize("cls", ALL)
def test_float_weights_give_float_lengths(cls):
    G = build(cls, [("a", "b", 2.0), ("b", "c", 2.0)])
    assert typed(apl(G)["a"]) == [("a", "int", 0), ("b", "float", 2.0), ("c", "float", 4.0)]
    assert app(G)["a"]["c"] == ["a", "b", "c"]
    assert typed(apd(G)["a"][0]) == typed(apl(G)["a"])


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("entry", [apd, apl], ids=["all_pairs_dijkstra", "path_length"])
def test_integer_lengths_are_exact_sums(cls, entry):
    G = build(cls, [(0, 1, 2 ** 53), (1, 2, 1), (2, 3, 2 ** 62), (3, 4, 2 ** 62)])
    r = entry(G)
    first = r[0][0] if entry is apd else r[0]
    assert typed(first) == [(0, "int", 0), (1, "int", 2 ** 53), (2, "int", 2 ** 53 + 1),
                            (3, "int", 2 ** 53 + 1 + 2 ** 62), (4, "int", 2 ** 53 + 1 + 2 ** 63)]


@pytest.mark.parametrize("entry", [apd, app, apl], ids=["all_pairs_dijkstra", "path", "path_length"])
@pytest.mark.parametrize("cls", ALL)
def test_weight_rule(cls, entry):
    for bad in (-5, -0.5, float("nan"), float("-inf"), "abc"):
        G = build(cls, [("a", "b", 1), ("b", "c", bad)], nodes=["z"])
        with pytest.raises(ValueError, match=r"^edge \('b', 'c'\) has an unusable weight: "):
            entry(G)
    # +inf is no edge
    G = build(cls, [("a", "b", float("inf")), ("a", "c", 1), ("c", "b", 1)])
    paths = app(G)
    assert paths["a"]["b"] == ["a", "c", "b"]
    assert apl(G)["a"]["b"] == 2
    with pytest.raises(TypeError, match=r"^argument 'weight': "):
        entry(G, weight=None)
    # another weight name reads every edge as 1
    assert apl(G, weight="cost")["a"] == {"a": 0, "b": 1, "c": 1}


@pytest.mark.parametrize("cls", [MultiGraph, MultiDiGraph])
def test_multigraphs_use_their_lightest_parallel_edge(cls):
    G = build(cls, [(1, 2, 3), (1, 2, 1), (2, 3, 5), (1, 3, 7)])
    assert apl(G)[1] == {1: 0, 2: 1, 3: 6}
    assert app(G)[1] == {1: [1], 2: [1, 2], 3: [1, 2, 3]}
    assert apd(G)[1] == (apl(G)[1], app(G)[1])
    G.add_edge(1, 2, weight=-5)
    for entry in (apd, app, apl):
        with pytest.raises(ValueError, match=r"^edge \(1, 2\) has an unusable weight: -5$"):
            entry(G)


@pytest.mark.parametrize("cls", ALL)
def test_nodes_are_shown_by_the_objects_their_rows_hold(cls):
    G = cls()
    G.add_node(2)
    G.add_edge(1, 2.0, weight=1)
    for r in (apd(G)[1], split(G)[1]):
        lengths, paths = r
        [k1, k2] = list(lengths)
        assert type(k1) is int and type(k2) is float
        assert [type(x) for x in paths[2]] == [int, float]
        assert list(paths)[1] is paths[2][1]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_edits_through_the_edge_dict_are_seen(cls):
    G = build(cls, [("a", "b", 1), ("b", "c", 1), ("a", "c", 5)])
    G["a"]["c"]["weight"] = 1
    assert apl(G)["a"]["c"] == 1
    assert app(G)["a"]["c"] == ["a", "c"]
    assert apd(G)["a"][1]["c"] == ["a", "c"]


def random_graph(cls, n, m, seed):
    rng = random.Random(seed)
    G = cls()
    for i in range(n):
        G.add_node(i)
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        w = rng.choice([rng.randrange(1, 6), rng.randrange(1, 20) / 4, None])
        G.add_edge(u, v, **({} if w is None else {"weight": w}))
    return G


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("n,removed", [(127, 0), (130, 0), (150, 20)])
def test_every_source_agrees_with_the_single_source_entries(cls, n, removed):
    """From 128 nodes the length searches run on the pool; every source's dicts, in their order
    and with their types, are those of the single-source entries, also after nodes were removed
    (dense positions then differ from slots)."""
    G = random_graph(cls, n, 3 * n, n)
    G.remove_nodes_from(range(0, 7 * removed, 7))
    lengths, paths, both = apl(G), app(G), apd(G)
    assert list(lengths) == list(paths) == list(both) == list(G)
    for s in G:
        assert typed(lengths[s]) == typed(_qvx.single_source_dijkstra_path_length(G, s))
        assert list(paths[s].items()) == list(_qvx.single_source_dijkstra_path(G, s).items())
        pred, dist = _qvx.dijkstra_predecessor_and_distance(G, s)
        assert typed(dist) == typed(lengths[s])
        assert set(pred) == set(dist) and all(pred[t] for t in pred if t != s)
        d, p = both[s]
        assert set(d) == set(lengths[s])
        for t, x in d.items():
            assert x == pytest.approx(lengths[s][t], abs=1e-9)
            path = p[t]
            assert path[0] == s and path[-1] == t


@pytest.mark.parametrize("cls", [MultiGraph, Graph])
def test_witnesses(cls):
    """The undirected path searches record one witness per source; the sweep over a Graph's own
    rows and the length searches record none."""
    G = build(cls, [("a", "b", 1), ("b", "c", 2)])
    _, ws = cgse.collect_witnesses(lambda: app(G))
    assert len(ws) == 3
    _, ws = cgse.collect_witnesses(lambda: apd(G))
    assert len(ws) == (3 if cls is MultiGraph else 0)
    _, ws = cgse.collect_witnesses(lambda: apl(G))
    assert ws == []


ENTRIES = [
    pytest.param(apd, id="all_pairs_dijkstra"),
    pytest.param(app, id="path"),
    pytest.param(apl, id="path_length"),
    pytest.param(lambda G: _qvx.dijkstra_predecessor_and_distance(G, next(iter(G))), id="predecessors"),
]


@pytest.mark.parametrize("cls", [Graph, MultiGraph])
@pytest.mark.parametrize("entry", ENTRIES)
def test_a_raising_comparison_while_results_are_built_propagates(cls, entry):
    G = cls()
    a, b, c = Touchy(1), Touchy(2), Touchy(3)
    G.add_edge(a, b, weight=1)
    G.add_edge(b, c, weight=2)
    with pytest.raises(LookupError, match="compared"):
        entry(G)
    assert G.number_of_nodes() == 3 and G.number_of_edges() == 2
    assert list(_qvx.all_pairs_dijkstra_path_length(build(cls, [(1, 2, 1)]))) == [1, 2]


@pytest.mark.parametrize("cls", ALL)
@pytest.mark.parametrize("entry", ENTRIES)
def test_repeated_calls_keep_reference_counts(cls, entry):
    nodes = [object() for _ in range(4)]
    G = cls()
    for u, v in zip(nodes, nodes[1:]):
        G.add_edge(u, v, weight=1.5)
    entry(G)
    before = [sys.getrefcount(x) for x in nodes]
    for _ in range(30):
        entry(G)
    assert [sys.getrefcount(x) for x in nodes] == before
