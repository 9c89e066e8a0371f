"""Isolates, degree summaries, the graph description, the edge-attribute write epoch, the
degree-sequence tests and the partition refusal's text."""

import pytest
from rodozezu.algorithms.community.quality import NotAPartition
from rodozezu.exception import NodeNotFound

from quorvex import _qvx

from watched_dicts import run_with_watched_dicts

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def build(name, edges=(), nodes=()):
    g = getattr(_qvx, name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


# ---- isolates ----

@pytest.mark.parametrize("name", CLASSES)
def test_isolates(name):
    g = build(name, [(1, 2), (3, 3)], nodes=[9, 10, 1, 5])
    assert _qvx.isolates(g) == [9, 10, 5]  # node order; a self-loop node is no isolate
    assert _qvx.number_of_isolates(g) == 3
    assert _qvx.is_isolate(g, 9) and not _qvx.is_isolate(g, 3) and not _qvx.is_isolate(g, 2)
    g.remove_node(10)  # a hole in the node table
    assert _qvx.isolates(g) == [9, 5]
    assert _qvx.number_of_isolates(g) == 2
    with pytest.raises(NodeNotFound, match="^Node 7 is not in G$"):
        _qvx.is_isolate(g, 7)


@pytest.mark.parametrize("name", ["DiGraph", "MultiDiGraph"])
def test_directed_isolates_need_neither_direction(name):
    g = build(name, [(1, 2)], nodes=[3])
    assert _qvx.isolates(g) == [3]
    assert not _qvx.is_isolate(g, 2)


# ---- degree summaries ----

@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
@pytest.mark.parametrize("edges, nodes, want", [
    ([], [], 0.0),
    ([(1, 2)], [], 1.0),
    ([(1, 2), (1, 1)], [], 12.0),
    ([(0, 1), (0, 2), (0, 3)], [], 9.0),
    ([(1, 1)], [], 4.0),
])
def test_s_metric(name, edges, nodes, want):
    assert _qvx.s_metric(build(name, edges, nodes)) == want


@pytest.mark.parametrize("name", ["Graph", "MultiGraph"])
@pytest.mark.parametrize("edges, nodes, want", [
    ([], [], {}),
    ([], [1, 2], {}),
    ([(1, 1), (2, 2)], [], {}),
    ([(1, 2)], [], {0: 1.0}),
    ([(1, 2), (2, 3), (3, 1)], [], {0: 1.0, 1: 1.0}),
    ([(0, 1), (0, 2), (0, 3)], [], {0: 0.5}),
    ([("a", "b"), ("a", "a")], [], {0: 1.0}),
])
def test_rich_club_coefficient(name, edges, nodes, want):
    got = _qvx.rich_club_coefficient(build(name, edges, nodes))
    assert got == want and list(got) == sorted(got)


def test_rich_club_coefficient_against_its_definition():
    import itertools
    import random
    rng = random.Random(3)
    edges = [(u, v) for u, v in itertools.combinations(range(30), 2) if rng.random() < 0.2]
    g = build("Graph", edges)
    deg = {v: d for v, d in g.degree}
    want = {}
    for k in range(max(deg.values()) + 1):
        rich = [v for v in deg if deg[v] > k]
        if len(rich) < 2:
            break
        e = sum(1 for u, v in edges if u in rich and v in rich)
        want[k] = 2 * e / (len(rich) * (len(rich) - 1))
    assert _qvx.rich_club_coefficient(g) == want


@pytest.mark.parametrize("edges, nodes, want", [
    ([], [], []),
    ([], [1], [1]),
    ([], [1, 2], [2]),
    ([(1, 1)], [], [0, 0, 1]),
    ([(1, 2), (2, 3)], [], [0, 2, 1]),
])
def test_degree_histogram(edges, nodes, want):
    assert _qvx.degree_histogram(build("Graph", edges, nodes)) == want


@pytest.mark.parametrize("g", [build("DiGraph", [(1, 2)]), build("MultiGraph", [(1, 2)]), {1: 2}, None])
def test_degree_histogram_declines_other_objects(g):
    assert _qvx.degree_histogram(g) is None


def test_degree_histogram_of_a_graph_in_mutation_is_the_borrow_conflict():
    g = build("Graph", [(1, 2)])
    seen = []

    def nodes():
        try:
            seen.append(_qvx.degree_histogram(g))
        except RuntimeError as e:
            seen.append(str(e))
        yield 10

    g.add_nodes_from(nodes())
    assert seen == ["Already mutably borrowed"]


# ---- description and epoch ----

@pytest.mark.parametrize("name, edges, nodes, want", [
    ("Graph", [], [], "Type: Graph\nNumber of nodes: 0\nNumber of edges: 0\nAverage degree: 0.0000"),
    ("Graph", [(1, 2), (2, 3)], [],
     "Type: Graph\nNumber of nodes: 3\nNumber of edges: 2\nAverage degree: 1.3333"),
    ("MultiGraph", [(1, 2), (1, 2)], [],
     "Type: Graph\nNumber of nodes: 2\nNumber of edges: 1\nAverage degree: 1.0000"),
    ("DiGraph", [(1, 2), (2, 1), (2, 3)], [],
     "Type: DiGraph\nNumber of nodes: 3\nNumber of edges: 3\nAverage in degree: 1.0000\n"
     "Average out degree: 1.0000"),
    ("MultiDiGraph", [(1, 2), (1, 2)], [3],
     "Type: DiGraph\nNumber of nodes: 3\nNumber of edges: 1\nAverage in degree: 0.3333\n"
     "Average out degree: 0.3333"),
])
def test_graph_info(name, edges, nodes, want):
    assert _qvx.graph_info_rust(build(name, edges, nodes)) == want


@pytest.mark.parametrize("name", ["Graph", "DiGraph"])
def test_edge_attr_epoch_moves_on_native_edge_attribute_writes(name):
    g = build(name, [(1, 2)])
    start = _qvx.edge_attr_epoch(g)
    g.add_edge(2, 3)
    g.add_node(5, x=1)
    assert _qvx.edge_attr_epoch(g) == start
    g._native_broadcast_edge_attribute("w", 3)
    once = _qvx.edge_attr_epoch(g)
    assert once > start
    assert _qvx.edge_attr_epoch(g) == once


def test_edge_attr_epoch_counts_writes_through_watched_dicts():
    out = run_with_watched_dicts("""
        G = q.Graph()
        G.add_edge(1, 2)
        a = q.edge_attr_epoch(G)
        G.nodes[1]["x"] = 0
        b = q.edge_attr_epoch(G)
        G.get_edge_data(1, 2)["w"] = 5
        c = q.edge_attr_epoch(G)
        G.get_edge_data(1, 2)["w"] = 6
        d = q.edge_attr_epoch(G)
        print(a == b, c > b, d > c)
    """)
    assert out == ["True True True"]


@pytest.mark.parametrize("name", CLASSES)
def test_edge_attr_epoch_of_every_class(name):
    assert _qvx.edge_attr_epoch(build(name, [(1, 2)])) >= 0


# ---- degree sequences ----

BIG = 2**63 + 1


@pytest.mark.parametrize("fn, seq, want", [
    (_qvx.is_graphical, [], True),
    (_qvx.is_graphical, [3, 3, 3, 3], True),
    (_qvx.is_graphical, [3, 3, 1, 1], False),
    (_qvx.is_graphical, [1, 1, 1], False),          # odd sum
    (_qvx.is_graphical, [4, 1, 1, 1, 1], True),
    (_qvx.is_graphical, [3, 1, 1], False),          # a degree of n or more
    (_qvx.is_graphical, (2, 2, 2, 2, 2, 2), True),
    (_qvx.is_graphical, [4, 4, 4, 1, 1, 1, 1], False),
    (_qvx.is_graphical, range(0), True),
    (_qvx.is_digraphical, [], True),
    (_qvx.is_digraphical, [(2, 0), (0, 1), (0, 1)], True),
    (_qvx.is_digraphical, [(1, 0), (0, 1)], True),
    (_qvx.is_digraphical, [(1, 1)], False),
    (_qvx.is_digraphical, [(1, 1), (1, 1)], True),
    (_qvx.is_digraphical, [(1, 0), (0, 0)], False),
    (_qvx.is_digraphical, [(2, 2), (2, 2), (0, 0), (0, 0)], False),
    (_qvx.is_multigraphical, [], True),
    (_qvx.is_multigraphical, [4, 2, 2], True),
    (_qvx.is_multigraphical, [4, 1, 1], False),
    (_qvx.is_multigraphical, [3, 1], False),
    (_qvx.is_multigraphical, [BIG, BIG, BIG, 1], True),  # summed without wrapping
    (_qvx.is_pseudographical, [], True),
    (_qvx.is_pseudographical, [5, 1], True),
    (_qvx.is_pseudographical, [5], False),
    (_qvx.is_pseudographical, [2**64 - 1, 1], True),
])
def test_degree_sequences(fn, seq, want):
    assert fn(seq) is want


def havel_hakimi(seq):
    seq = sorted(seq, reverse=True)
    while seq and seq[0] > 0:
        d = seq.pop(0)
        if d > len(seq):
            return False
        for i in range(d):
            seq[i] -= 1
            if seq[i] < 0:
                return False
        seq.sort(reverse=True)
    return True


def test_is_graphical_against_havel_hakimi():
    import random
    rng = random.Random(11)
    for _ in range(300):
        n = rng.randrange(1, 9)
        seq = [rng.randrange(0, n + 1) for _ in range(n)]
        assert _qvx.is_graphical(seq) is (sum(seq) % 2 == 0 and havel_hakimi(seq)), seq


def test_is_digraphical_against_exhaustive_search():
    import itertools
    import random
    rng = random.Random(2)
    for _ in range(150):
        n = rng.randrange(1, 5)
        pairs = [(u, v) for u in range(n) for v in range(n) if u != v]
        arcs = [p for p in pairs if rng.random() < 0.5]
        seq = [(sum(1 for a in arcs if a[0] == x), sum(1 for a in arcs if a[1] == x)) for x in range(n)]
        assert _qvx.is_digraphical(seq) is True
        bumped = list(seq)
        bumped[0] = (bumped[0][0] + 1, bumped[0][1])
        bumped[-1] = (bumped[-1][0], bumped[-1][1] + 1)
        realisable = any(
            [(sum(1 for a in sub if a[0] == x), sum(1 for a in sub if a[1] == x)) for x in range(n)] == bumped
            for r in range(len(pairs) + 1) for sub in itertools.combinations(pairs, r))
        assert _qvx.is_digraphical(bumped) is realisable, bumped


@pytest.mark.parametrize("fn", [_qvx.is_graphical, _qvx.is_multigraphical, _qvx.is_pseudographical])
@pytest.mark.parametrize("seq, error", [
    ("33", TypeError), ({1, 2}, TypeError), (iter([1]), TypeError), (5, TypeError),
    ([1, "2"], TypeError), ([1.0], TypeError), ([-1], OverflowError), ([2**64], OverflowError),
])
def test_degree_sequence_argument_errors(fn, seq, error):
    with pytest.raises(error):
        fn(seq)
    with pytest.raises(TypeError, match="sequence"):
        fn()


@pytest.mark.parametrize("seq", [[[1, 0], [0, 1]], [(1, 0, 0)], [(1,)], [1, 2], "ab"])
def test_is_digraphical_argument_errors(seq):
    with pytest.raises(TypeError, match="sequence"):
        _qvx.is_digraphical(seq)


# ---- the partition refusal ----

@pytest.mark.parametrize("name, edges, nodes, want", [
    ("Graph", [(1, 2), (2, 3)], [], "Graph with 3 nodes and 2 edges"),
    ("MultiGraph", [(1, 2), (1, 2)], [], "MultiGraph with 2 nodes and 2 edges"),
    ("MultiDiGraph", [(1, 2), (1, 2), (2, 1)], [], "MultiDiGraph with 2 nodes and 3 edges"),
    ("DiGraph", [], [1], "DiGraph with 1 nodes and 0 edges"),
])
def test_graph_ref_summary(hooks, name, edges, nodes, want):
    assert hooks.graph_ref_summary(build(name, edges, nodes)) == want


def test_not_a_partition_text(hooks):
    g = build("Graph", [(1, 2), (2, 3)])
    with pytest.raises(NotAPartition) as info:
        hooks.raise_not_a_partition([{1}, {2}], g)
    assert str(info.value) == "[{1}, {2}] is not a valid partition of the graph Graph with 3 nodes and 2 edges"


def test_not_a_partition_passes_on_the_error_of_str(hooks):
    class Loud(list):
        def __str__(self):
            raise ZeroDivisionError("no text")

    with pytest.raises(ZeroDivisionError, match="no text"):
        hooks.raise_not_a_partition(Loud([{1}]), build("Graph", [(1, 2)]))
