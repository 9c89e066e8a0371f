"""Edge- and node-disjoint paths, average and all-pairs node connectivity, and the approximate local
node connectivity: listed cases, failures and their messages, multigraph parallel edges as edges of
their own, the exact per-pair counts, and checks of the paths' disjointness and number on random
graphs."""

import itertools
import random

import pytest
from rodozezu.exception import NodeNotFound, RodozezUError, RodozezUNotImplemented

from quorvex import _qvx


def build(name, edges, nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def cycle(n):
    return [(i, (i + 1) % n) for i in range(n)]


@pytest.fixture
def through_c():
    """Two routes from s to t that both pass c."""
    return build(
        "Graph",
        [("s", "a"), ("s", "b"), ("a", "c"), ("b", "c"), ("c", "d"), ("c", "e"), ("d", "t"), ("e", "t")],
        nodes="sabcdet",
    )


@pytest.fixture
def greedy_trap():
    """s-t has two node-disjoint paths, but the first shortest path found blocks both."""
    return build("Graph", [("s", "a"), ("s", "d"), ("a", "b"), ("a", "c"), ("d", "b"), ("b", "t"), ("c", "t")])


# ---- disjoint paths ----


def test_listed_paths(through_c):
    assert _qvx.edge_disjoint_paths_rust(through_c, "s", "t") == [["s", "a", "c", "e", "t"], ["s", "b", "c", "d", "t"]]
    paths = _qvx.node_disjoint_paths_rust(through_c, source="s", target="t")
    assert len(paths) == 1 and paths[0][0] == "s" and paths[0][-1] == "t" and "c" in paths[0]


@pytest.mark.parametrize("fn", [_qvx.edge_disjoint_paths_rust, _qvx.node_disjoint_paths_rust])
@pytest.mark.parametrize(
    "name, edges, nodes, s, t",
    [
        ("Graph", [("a", "b")], ("z",), "z", "a"),
        ("Graph", [("a", "b")], ("z",), "a", "z"),
        ("Graph", [("a", "b")], ("z",), "z", "z"),
        ("Graph", [("a", "b"), ("c", "d")], (), "a", "d"),
        ("DiGraph", [("b", "a")], (), "a", "b"),
        ("MultiDiGraph", [("b", "a"), ("b", "a")], (), "a", "b"),
    ],
)
def test_no_path_is_none(fn, name, edges, nodes, s, t):
    assert fn(build(name, edges, nodes), s, t) is None


@pytest.mark.parametrize("fn", [_qvx.edge_disjoint_paths_rust, _qvx.node_disjoint_paths_rust])
@pytest.mark.parametrize(
    "name, edges, node",
    [("Graph", [("a", "b")], "a"), ("Graph", [("a", "a")], "a"), ("DiGraph", [("a", "b"), ("b", "a")], "a"),
     ("DiGraph", [("a", "a")], "a")],
)
def test_same_node(fn, name, edges, node):
    with pytest.raises(RodozezUError, match="^source and sink are the same node$"):
        fn(build(name, edges), node, node)


@pytest.mark.parametrize("fn", [_qvx.edge_disjoint_paths_rust, _qvx.node_disjoint_paths_rust])
def test_directed_same_node_needs_both_directions(fn):
    assert fn(build("DiGraph", [("a", "b")]), "a", "a") is None


@pytest.mark.parametrize("fn", [_qvx.edge_disjoint_paths_rust, _qvx.node_disjoint_paths_rust])
@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_missing_node_named_by_str(fn, name):
    g = build(name, [(1, 2)])
    with pytest.raises(RodozezUError, match="^node a not in graph$"):
        fn(g, "a", 2)
    with pytest.raises(RodozezUError, match="^node 7 not in graph$"):
        fn(g, 1, 7)
    with pytest.raises(RodozezUError, match="^node x not in graph$"):
        fn(g, "x", "y")


class Unprintable:
    def __str__(self):
        raise RuntimeError("no text")


class Unhashable:
    __hash__ = None

    def __eq__(self, other):
        raise RuntimeError("no comparison")


@pytest.mark.parametrize("fn", [_qvx.edge_disjoint_paths_rust, _qvx.node_disjoint_paths_rust])
def test_hostile_node_objects(fn):
    # The missing node is named by str(), whose own error passes on; nothing is left half done.
    g = build("Graph", [("a", "b")])
    with pytest.raises(RuntimeError, match="^no text$"):
        fn(g, Unprintable(), "a")
    with pytest.raises(RodozezUError, match="^node <.*Unhashable object at .*> not in graph$"):
        fn(g, "a", Unhashable())
    assert fn(g, "a", "b") == [["a", "b"]]
    with pytest.raises(NodeNotFound, match="^Node <.*Unhashable object at .*> is not in G$"):
        _qvx.all_pairs_node_connectivity_rust(g, ["a", Unhashable()])
    with pytest.raises(RodozezUError, match="^node <.*Unprintable object at .*> not in graph$"):
        _qvx.edge_connectivity(g, "a", Unprintable())
    assert _qvx.edge_connectivity(g) == 1.0


def test_direct_edge_and_self_loops():
    g = build("Graph", [("s", "t"), ("s", "a"), ("a", "t"), ("s", "s"), ("t", "t")])
    assert _qvx.edge_disjoint_paths_rust(g, "s", "t") == [["s", "t"], ["s", "a", "t"]]
    assert sorted(_qvx.node_disjoint_paths_rust(g, "s", "t")) == [["s", "a", "t"], ["s", "t"]]


@pytest.mark.parametrize("name", ["MultiGraph", "MultiDiGraph"])
def test_parallel_edges_are_edges_of_their_own(name):
    m = build(name, [("a", "b"), ("a", "b")])
    assert _qvx.edge_disjoint_paths_rust(m, "a", "b") == [["a", "b"], ["a", "b"]]
    assert _qvx.node_disjoint_paths_rust(m, "a", "b") == [["a", "b"]]
    m.add_edge("b", "c")
    m.add_edge("b", "c")
    m.add_edge("b", "c")
    assert _qvx.edge_disjoint_paths_rust(m, "a", "c") == [["a", "b", "c"], ["a", "b", "c"]]


def test_paths_show_the_users_node_objects():
    g = build("MultiGraph", [((1, 2), "x"), ("x", 3.5)])
    paths = _qvx.edge_disjoint_paths_rust(g, (1, 2), 3.5)
    assert paths == [[(1, 2), "x", 3.5]] and type(paths[0][2]) is float


def check_paths(paths, s, t, edges, directed, node_disjoint):
    used = []
    for p in paths:
        assert p[0] == s and p[-1] == t
        for u, v in zip(p, p[1:]):
            used.append((u, v) if directed else frozenset((u, v)))
    # Every step is an edge, and no edge is used more often than it exists.
    for e in set(used):
        assert used.count(e) <= edges.count(e)
    if node_disjoint:
        inner = [x for p in paths for x in p[1:-1]]
        assert len(inner) == len(set(inner))


@pytest.mark.parametrize("name", ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"])
def test_random_paths_are_disjoint_and_maximum(name):
    rng = random.Random(1081)
    directed = name in ("DiGraph", "MultiDiGraph")
    multi = name.startswith("Multi")
    for _ in range(40):
        n = rng.randint(2, 8)
        g = getattr(_qvx, name)()
        g.add_node("gone")
        g.add_nodes_from(range(n))
        g.remove_node("gone")
        edges = []
        for u, v in itertools.product(range(n), repeat=2):
            if u == v or (not directed and u > v) or rng.random() > 0.4:
                continue
            for _ in range(rng.randint(1, 2) if multi else 1):
                g.add_edge(u, v)
                edges.append((u, v) if directed else frozenset((u, v)))
        s, t = rng.sample(range(n), 2)
        ep = _qvx.edge_disjoint_paths_rust(g, s, t) or []
        check_paths(ep, s, t, edges, directed, False)
        assert len(ep) == _qvx.edge_connectivity(g, s, t)
        np_ = _qvx.node_disjoint_paths_rust(g, s, t) or []
        check_paths(np_, s, t, edges, directed, True)
        assert len(np_) == _qvx.node_connectivity(g, s, t)


# ---- average and all pairs ----


@pytest.mark.parametrize(
    "name, edges, nodes, expected",
    [
        ("Graph", [], (), 0.0),
        ("Graph", [], ("a",), 0.0),
        ("Graph", [], ("a", "b", "c"), 0.0),
        ("Graph", [("a", "b")], (), 1.0),
        ("DiGraph", [("a", "b")], (), 0.5),
        ("MultiGraph", [("a", "b"), ("a", "b")], (), 1.0),
        ("Graph", list(itertools.combinations(range(4), 2)), (), 3.0),
        ("DiGraph", cycle(3), (), 1.0),
    ],
)
def test_average_values(name, edges, nodes, expected):
    value = _qvx.average_node_connectivity(build(name, edges, nodes))
    assert type(value) is float and value == expected


def test_exact_pair_count(greedy_trap):
    table = _qvx.all_pairs_node_connectivity_rust(greedy_trap)
    assert table[("s", "t")] == table[("t", "s")] == 2
    nodes = list(greedy_trap.nodes())
    pairs = list(itertools.combinations(nodes, 2))
    assert len(table) == len(nodes) * (len(nodes) - 1)
    for u, v in pairs:
        assert table[(u, v)] == table[(v, u)] == _qvx.node_connectivity(greedy_trap, u, v)
    expected = sum(table[p] for p in pairs) / len(pairs)
    assert _qvx.average_node_connectivity(greedy_trap) == pytest.approx(expected)


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_random_average_is_the_mean_of_pair_connectivities(name):
    rng = random.Random(81)
    for _ in range(15):
        n = rng.randint(2, 7)
        g = getattr(_qvx, name)()
        g.add_nodes_from(range(n))
        g.add_edges_from(e for e in itertools.permutations(range(n), 2) if rng.random() < 0.4)
        g.remove_node(rng.randrange(n))
        nodes = list(g.nodes())
        pairs = list(itertools.permutations(nodes, 2) if name == "DiGraph" else itertools.combinations(nodes, 2))
        values = [_qvx.node_connectivity(g, u, v) for u, v in pairs]
        expected = sum(values) / len(values) if values else 0.0
        assert _qvx.average_node_connectivity(g) == pytest.approx(expected)
        table = _qvx.all_pairs_node_connectivity_rust(g)
        undirected = build("Graph", [])
        undirected.add_nodes_from(nodes)
        undirected.add_edges_from(g.edges())
        assert table == {(u, v): _qvx.node_connectivity(undirected, u, v) for u, v in itertools.permutations(nodes, 2)}


def test_all_pairs_of_a_digraph_is_undirected():
    assert _qvx.all_pairs_node_connectivity_rust(build("DiGraph", [("a", "b")])) == {("a", "b"): 1, ("b", "a"): 1}


@pytest.mark.parametrize(
    "nbunch, expected",
    [
        ([], {}),
        (["s"], {}),
        (["s", "s"], {("s", "s"): 0}),
        (("s", "t"), {("s", "t"): 1, ("t", "s"): 1}),
        (["a", "t", "d"], {("a", "t"): 2, ("t", "a"): 2, ("a", "d"): 2, ("d", "a"): 2, ("t", "d"): 2, ("d", "t"): 2}),
    ],
)
def test_subset_uses_the_approximate_count(greedy_trap, nbunch, expected):
    assert _qvx.all_pairs_node_connectivity_rust(greedy_trap, nbunch=nbunch) == expected


@pytest.mark.parametrize(
    "nbunch, error, message",
    [
        (["s", "zz"], NodeNotFound, "^Node str:2:zz is not in G$"),
        ([7, "s"], NodeNotFound, "^Node 7 is not in G$"),
        ("st", TypeError, "^argument 'nbunch': Can't extract `str` to `Vec`$"),
        ({"s", "t"}, TypeError, "^argument 'nbunch': "),
    ],
)
def test_subset_errors(greedy_trap, nbunch, error, message):
    with pytest.raises(error, match=message):
        _qvx.all_pairs_node_connectivity_rust(greedy_trap, nbunch)


# ---- approximate local node connectivity ----


@pytest.mark.parametrize(
    "edges, nodes, s, t, cutoff, expected",
    [
        ([("a", "x"), ("x", "b")], (), "a", "b", None, 1),
        (cycle(4), (), 0, 2, None, 2),
        (cycle(4), (), 0, 2, 1, 1),
        (cycle(4), (), 0, 2, 0, 0),
        ([("a", "b")], (), "a", "b", None, 1),
        ([("a", "b"), ("a", "x"), ("x", "b")], (), "a", "b", None, 2),
        ([("a", "b")], ("z",), "z", "a", None, 0),
        ([("a", "b"), ("c", "d")], (), "a", "d", None, 0),
        ([("a", "a"), ("a", "x"), ("x", "b"), ("b", "y")], (), "a", "b", None, 1),
    ],
)
def test_approx_values(edges, nodes, s, t, cutoff, expected):
    g = build("Graph", edges, nodes)
    assert _qvx.approx_local_node_connectivity_undirected_rust(g, s, t, cutoff=cutoff) == expected


def test_approx_is_a_lower_bound_on_random_graphs():
    rng = random.Random(110)
    for _ in range(30):
        n = rng.randint(2, 8)
        g = build("Graph", [e for e in itertools.combinations(range(n), 2) if rng.random() < 0.5], range(n))
        s, t = rng.sample(range(n), 2)
        approx = _qvx.approx_local_node_connectivity_undirected_rust(g, s, t)
        assert 0 <= approx <= _qvx.node_connectivity(g, s, t)
        if g.has_edge(s, t) or approx == 0:
            continue
        assert approx >= 1


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: _qvx.approx_local_node_connectivity_undirected_rust(build("DiGraph", [("a", "b")]), "a", "b"),
         RodozezUNotImplemented, "^not implemented for directed or multigraph type$"),
        (lambda: _qvx.approx_local_node_connectivity_undirected_rust(build("MultiGraph", [("a", "b")]), "a", "b"),
         RodozezUNotImplemented, "^not implemented for directed or multigraph type$"),
        (lambda: _qvx.approx_local_node_connectivity_undirected_rust(build("Graph", [(1, 2)]), "a", 2),
         RodozezUError, "^Node str:1:a is not in the graph\\.$"),
        (lambda: _qvx.approx_local_node_connectivity_undirected_rust(build("Graph", [(1, 2)]), 1, 9),
         RodozezUError, "^Node 9 is not in the graph\\.$"),
        (lambda: _qvx.approx_local_node_connectivity_undirected_rust(build("Graph", [(1, 2)]), 1, 1),
         RodozezUError, "^source and target have to be different nodes\\.$"),
        (lambda: _qvx.approx_local_node_connectivity_undirected_rust(None, 1, 2, cutoff=-1), OverflowError, None),
    ],
)
def test_approx_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()
