"""DAG functions: the acyclicity test, topological orders and generations (with their state object),
longest paths, transitive closure and reduction, and the multidigraph closure: orders, node
objects, refusals, weights, and agreement with simple searches over the graph's own rows."""

import itertools
import random
import sys

import pytest
from rodozezu.exception import HasACycle, RodozezUError, RodozezUNotImplemented

from quorvex import _qvx

from node_helpers import typed

cgse = _qvx.cgse
DIRECTED = ["DiGraph", "MultiDiGraph"]
UNDIRECTED = ["Graph", "MultiGraph"]


def build(cls_name, edges=(), nodes=()):
    g = getattr(_qvx, cls_name)()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def random_dag(rng, cls_name, n, p, back_edge=False):
    order = list(range(n))
    rng.shuffle(order)  # node order is not the topological rank
    edges = [(i, j) for i in range(n) for j in range(i + 1, n) if rng.random() < p]
    rng.shuffle(edges)
    if back_edge and edges:
        edges.append(edges[0][::-1])
    return build(cls_name, edges, order)


def reach(G):
    out = {}
    for s in G:
        seen, stack = set(), [s]
        while stack:
            for v in G.successors(stack.pop()):
                if v not in seen:
                    seen.add(v)
                    stack.append(v)
        out[s] = seen
    return out


def is_topological(G, order):
    at = {n: i for i, n in enumerate(order)}
    return len(at) == len(G) and all(at[u] < at[v] for u, v in G.edges())


# ---- refusals of the undirected classes ----

REFUSALS = [
    (lambda g: _qvx.lexicographic_topological_sort(g), RodozezUError,
     "Lexicographic topological sort not defined on undirected graphs."),
    (lambda g: _qvx.all_topological_sorts_rust(g), RodozezUError, "all_topological_sorts requires a DiGraph"),
    (lambda g: _qvx.topological_generations_state(g), RodozezUError, "Topological sort not defined on undirected graphs."),
    (lambda g: _qvx.dag_longest_path(g), RodozezUError, "dag_longest_path not defined on undirected graphs."),
    (lambda g: _qvx.dag_longest_path_length(g, weight="w"), RodozezUError,
     "dag_longest_path_length not defined on undirected graphs."),
    (lambda g: _qvx.transitive_closure(g), RodozezUNotImplemented,
     "transitive_closure is not defined for undirected graphs."),
    (lambda g: _qvx.transitive_reduction(g), RodozezUNotImplemented,
     "transitive_reduction is not defined for undirected graphs."),
]


@pytest.mark.parametrize("name", UNDIRECTED)
@pytest.mark.parametrize("call,exc,message", REFUSALS)
def test_undirected_classes_are_refused(name, call, exc, message):
    for g in (build(name), build(name, [(1, 2)])):
        with pytest.raises(exc) as info:
            call(g)
        assert type(info.value) is exc and str(info.value) == message


@pytest.mark.parametrize("name", UNDIRECTED + ["DiGraph"])
def test_multidigraph_closure_is_none_for_other_classes(name):
    assert _qvx.multidigraph_transitive_closure(build(name, [(1, 2), (2, 3)])) is None


@pytest.mark.parametrize("call", [
    _qvx.is_directed_acyclic_graph, _qvx.lexicographic_topological_sort, _qvx.all_topological_sorts_rust,
    _qvx.topological_generations_state, _qvx.dag_longest_path, _qvx.transitive_closure,
    _qvx.transitive_reduction, _qvx.multidigraph_transitive_closure])
def test_a_non_graph_is_a_type_error(call):
    with pytest.raises(TypeError, match="expected Graph, DiGraph, MultiGraph, or MultiDiGraph"):
        call([1, 2])


# ---- the acyclicity test ----

@pytest.mark.parametrize("name,edges,want", [
    ("DiGraph", [], True), ("MultiDiGraph", [], True), ("Graph", [(1, 2)], False), ("MultiGraph", [], False),
    ("DiGraph", [(1, 1)], False), ("MultiDiGraph", [(1, 2), (1, 2)], True), ("MultiDiGraph", [(1, 2), (2, 1)], False),
    ("DiGraph", [(1, 2), (3, 4), (4, 3)], False),
])
def test_is_directed_acyclic_graph(name, edges, want):
    assert _qvx.is_directed_acyclic_graph(build(name, edges)) is want


# ---- topological orders ----

@pytest.mark.parametrize("name", DIRECTED)
@pytest.mark.parametrize("nodes,edges,want", [
    ([9, 10], [], [10, 9]),  # integers compare as their key texts
    (["z", "ab"], [], ["z", "ab"]),  # string keys put the shorter first
    (["a", "b", "c"], [("b", "a")], ["b", "a", "c"]),
])
def test_lexicographic_sort_orders_by_node_keys(name, nodes, edges, want):
    assert _qvx.lexicographic_topological_sort(build(name, edges, nodes)) == want


@pytest.mark.parametrize("name", DIRECTED)
def test_lexicographic_sort_of_a_cycle(name):
    with pytest.raises(HasACycle, match="^Graph contains a cycle, topological sort is not possible.$"):
        _qvx.lexicographic_topological_sort(build(name, [(1, 2), (3, 4), (4, 3)]))


@pytest.mark.parametrize("name", DIRECTED)
@pytest.mark.parametrize("nodes,edges,want", [
    (["b", "a"], [], [["b", "a"], ["a", "b"]]),  # position order, not value order
    ([], [], [[]]),
    ([1, 2], [(1, 2), (2, 1)], []),
])
def test_all_topological_sorts(name, nodes, edges, want):
    assert _qvx.all_topological_sorts_rust(build(name, edges, nodes)) == want


@pytest.mark.parametrize("seed", range(8))
def test_orders_agree_with_permutations(seed):
    rng = random.Random(seed)
    G = random_dag(rng, "DiGraph", rng.randrange(1, 7), 0.4, back_edge=seed % 4 == 3)
    nodes = list(G)
    want = [list(p) for p in itertools.permutations(nodes) if is_topological(G, p)]
    assert _qvx.all_topological_sorts_rust(G) == want
    assert _qvx.is_directed_acyclic_graph(G) is bool(want)
    if want:
        # Integer nodes are keyed by their decimal text: the least order by those texts.
        assert _qvx.lexicographic_topological_sort(G) == min(want, key=lambda p: [str(x) for x in p])


def test_a_long_chain_keeps_to_one_order():
    n = 100_000
    G = build("DiGraph", zip(range(n - 1), range(1, n)))
    assert _qvx.all_topological_sorts_rust(G) == [list(range(n))]
    assert _qvx.dag_longest_path_length(G) == n - 1


# ---- topological generations ----

def generations(G):
    gens, left, state = _qvx.topological_generations_state(G)
    return gens, left, state


@pytest.mark.parametrize("name", DIRECTED)
def test_generations_and_boundary_maps(name):
    gens, left, s = generations(build(name, [("a", "b"), ("c", "b")], ["c", "a", "b"]))
    assert (gens, left) == ([["c", "a"], ["b"]], [])
    assert [s.indegree_map(k) for k in range(3)] == [{"b": 2}, {}, {}]
    gens, left, s = generations(build(name, [("a", "b"), ("b", "a"), ("c", "a"), ("c", "d")], "abcd"))
    assert (gens, left) == ([["c"], ["d"]], ["a", "b"])
    assert [s.indegree_map(k) for k in range(3)] == [{"a": 2, "b": 1, "d": 1}, {"a": 1, "b": 1}, {"a": 1, "b": 1}]
    gens, left, s = generations(build(name, [("a", "x"), ("b", "y"), ("a", "y")], ["a", "b", "x", "y"]))
    assert gens == [["a", "b"], ["x", "y"]]
    gens, left, s = generations(build(name, [("a", "b"), ("b", "a")]))
    assert (gens, left, s.indegree_map(0), s.indegree_map(5)) == ([], ["a", "b"], {"a": 1, "b": 1}, {"a": 1, "b": 1})
    gens, left, s = generations(build(name))
    assert (gens, left, s.indegree_map(0)) == ([], [], {})


def test_multidigraph_maps_count_parallel_edges():
    M = build("MultiDiGraph", [("u", "v"), ("u", "v"), ("a", "w"), ("w", "v")], ["a", "u", "w", "v"])
    gens, left, s = generations(M)
    assert (gens, left) == ([["a", "u"], ["w"], ["v"]], [])
    assert [s.indegree_map(k) for k in range(3)] == [{"w": 1, "v": 3}, {"v": 1}, {}]


@pytest.mark.parametrize("name", DIRECTED)
def test_generations_show_the_freeing_rows_objects(name):
    G = build(name)
    G.add_node(1)
    G.add_edge(0, 1)
    G.add_edge(2, True)  # 2's row shows node 1 as True, and 2's scan frees it
    gens, left, s = generations(G)
    assert [[typed(x) for x in g] for g in gens] == [[("int", 0), ("int", 2)], [("bool", True)]]
    key = next(iter(s.indegree_map(0)))
    assert key is gens[1][0] and s.indegree_map(0) == {1: 2}


def test_the_state_is_a_snapshot_of_its_own():
    G = build("DiGraph", [("a", "b")])
    gens, left, s = generations(G)
    G.add_edge("c", "b")
    G.remove_node("a")
    assert s.indegree_map(0) == {"b": 1}
    with pytest.raises(TypeError):
        _qvx.TopologicalGenerationsState()
    for bad in (-1, "0", None, 1.5):
        with pytest.raises((TypeError, OverflowError, ValueError)):
            s.indegree_map(bad)
    with pytest.raises(TypeError):
        _qvx.TopologicalGenerationsState.indegree_map(G, 0)


def test_generations_witness_counts_processed_nodes():
    D = build("DiGraph", [("a", "b"), ("b", "c"), ("d", "d")])
    _, ws = cgse.collect_witnesses(lambda: _qvx.topological_generations_state(D))
    assert [(w.n, w.m, w.observed_count, w.dominant_term) for w in ws] == [(4, 3, 3, "n_plus_m")]
    M = build("MultiDiGraph", [("a", "b")])
    assert cgse.collect_witnesses(lambda: _qvx.topological_generations_state(M))[1] == []


def test_held_references_stay_flat():
    a, b = ("a",), frozenset({"b"})
    G = build("DiGraph", [(a, b)])
    for _ in range(3):
        _qvx.topological_generations_state(G)[2].indegree_map(1)
    before = [sys.getrefcount(x) for x in (a, b, G)]
    for _ in range(200):
        gens, left, s = _qvx.topological_generations_state(G)
        s.indegree_map(0)
        _qvx.lexicographic_topological_sort(G)
        _qvx.all_topological_sorts_rust(G)
        _qvx.dag_longest_path(G, weight="w")
        _qvx.transitive_closure(G)
        _qvx.transitive_reduction(G)
        del gens, left, s
    assert [sys.getrefcount(x) for x in (a, b, G)] == before


# ---- longest paths ----

@pytest.mark.parametrize("name", DIRECTED)
def test_longest_path_ties_and_empty_graphs(name):
    G = build(name, [("a", "b"), ("a", "c")])
    assert (_qvx.dag_longest_path(G), _qvx.dag_longest_path_length(G)) == (["a", "c"], 1)
    assert _qvx.dag_longest_path(build(name, [("a", "c"), ("b", "c")])) == ["b", "c"]
    E = build(name)
    assert _qvx.dag_longest_path(E) == [] and _qvx.dag_longest_path(E, weight="w") == []
    assert typed(_qvx.dag_longest_path_length(E)) == ("int", 0)
    assert typed(_qvx.dag_longest_path_length(E, weight="w")) == ("float", 0.0)
    assert typed(_qvx.dag_longest_path_length(build(name, nodes=[7]))) == ("int", 0)
    N = build(name)
    N.add_edge("a", "b", w=-1)
    N.add_edge("b", "c", w=-2)
    assert _qvx.dag_longest_path(N, weight="w") == ["a"] and _qvx.dag_longest_path_length(N, weight="w") == 0.0


@pytest.mark.parametrize("name", DIRECTED)
@pytest.mark.parametrize("weight", [None, "w"])
def test_longest_path_of_a_cycle_anywhere(name, weight):
    G = build(name, [(1, 2), (2, 3), (3, 4), (5, 6), (6, 5)])
    for f in (_qvx.dag_longest_path, _qvx.dag_longest_path_length):
        with pytest.raises(HasACycle, match=r"^Graph contains a cycle\.$"):
            f(G, weight=weight)


@pytest.mark.parametrize("name", DIRECTED)
@pytest.mark.parametrize("value,want", [("2.5", 2.5), (True, 1.0), (False, 0.0), (4, 4.0), (-3, 0.0), (2.5, 2.5)])
def test_usable_weights(name, value, want):
    G = build(name)
    G.add_edge("a", "b", w=value)
    assert _qvx.dag_longest_path_length(G, weight="w", default_weight=7) == want


@pytest.mark.parametrize("name", DIRECTED)
def test_a_missing_weight_reads_as_the_default(name):
    G = build(name, [("a", "b")])
    assert _qvx.dag_longest_path_length(G, weight="w", default_weight=7) == 7.0
    assert _qvx.dag_longest_path_length(G, weight="w") == 1.0


@pytest.mark.parametrize("name", DIRECTED)
@pytest.mark.parametrize("value", [" 2.5", "x", {"k": 1}, float("inf"), float("-inf"), float("nan")])
def test_unusable_weights_are_refused(name, value):
    G = build(name, [("s", "a")])
    G.add_edge("a", "b", w=value)
    for f in (_qvx.dag_longest_path, _qvx.dag_longest_path_length):
        with pytest.raises(ValueError) as info:
            f(G, weight="w", default_weight=7)
        assert str(info.value) == f"edge ('a', 'b') has an unusable weight: {value!r}"


@pytest.fixture
def parallel():
    M = build("MultiDiGraph")
    M.add_edge("a", "b", w=1)
    M.add_edge("a", "b", w=5)
    M.add_edge("b", "c", w=1)
    M.add_edge("a", "c", w=5)
    return M


def test_a_multigraph_pair_weighs_its_heaviest_edge(parallel):
    assert _qvx.dag_longest_path_length(parallel, weight="w") == 6.0
    assert _qvx.dag_longest_path(parallel, weight="w") == ["a", "b", "c"]
    parallel.add_edge("b", "c", w="oops")  # an unusable parallel edge is refused, not passed over
    with pytest.raises(ValueError, match="unusable weight"):
        _qvx.dag_longest_path_length(parallel, weight="w")


@pytest.mark.parametrize("name", DIRECTED)
def test_weights_are_read_after_the_live_dicts_sync(name):
    G = build(name)
    G.add_edge("a", "b", w=1)
    G.add_edge("a", "c", w=2)
    (G["a"]["b"][0] if name == "MultiDiGraph" else G["a"]["b"])["w"] = 9
    assert _qvx.dag_longest_path(G, weight="w") == ["a", "b"]
    assert _qvx.dag_longest_path_length(G, weight="w") == 9.0


@pytest.mark.parametrize("kwargs,param", [({"weight": 1}, "weight"), ({"default_weight": "x"}, "default_weight")])
def test_longest_path_argument_errors(kwargs, param):
    with pytest.raises(TypeError, match=param):
        _qvx.dag_longest_path(build("DiGraph"), **kwargs)


@pytest.mark.parametrize("seed", range(6))
def test_longest_path_length_agrees_with_reach(seed):
    rng = random.Random(seed)
    G = random_dag(rng, "DiGraph", 9, 0.3)
    longest = {}
    for v in _qvx.lexicographic_topological_sort(G):
        longest[v] = max([longest[u] + 1 for u in G.predecessors(v)], default=0)
    path = _qvx.dag_longest_path(G)
    assert len(path) - 1 == max(longest.values()) == _qvx.dag_longest_path_length(G)
    assert all(G.has_edge(u, v) for u, v in zip(path, path[1:]))


# ---- closure and reduction ----

def test_closure_orders():
    G = build("DiGraph", [("a", "b"), ("b", "c")])
    assert list(_qvx.transitive_closure(G).edges()) == [("a", "b"), ("a", "c"), ("b", "c")]
    assert list(_qvx.transitive_closure(G, reflexive=True).edges()) == [
        ("a", "b"), ("a", "c"), ("a", "a"), ("b", "c"), ("b", "b"), ("c", "c")]
    assert list(_qvx.transitive_closure(build("DiGraph", [("a", "b"), ("b", "a")])).edges()) == [
        ("a", "b"), ("a", "a"), ("b", "a"), ("b", "b")]
    lone = build("DiGraph", nodes=["x"])
    assert list(_qvx.transitive_closure(lone).edges()) == []
    assert list(_qvx.transitive_closure(lone, reflexive=True).edges()) == [("x", "x")]


@pytest.mark.parametrize("bad", [None, 1, "yes"])
def test_reflexive_must_be_a_bool(bad):
    with pytest.raises(TypeError, match="reflexive"):
        _qvx.transitive_closure(build("DiGraph"), reflexive=bad)


@pytest.mark.parametrize("seed", range(6))
@pytest.mark.parametrize("name", DIRECTED)
def test_closure_agrees_with_reach(seed, name):
    rng = random.Random(seed)
    G = random_dag(rng, name, 8, 0.3, back_edge=seed % 2 == 1)
    C = _qvx.transitive_closure(G)
    assert type(C) is _qvx.DiGraph and list(C) == list(G)
    assert sorted(C.edges()) == sorted((s, t) for s, r in reach(G).items() for t in r)


def test_reduction():
    G = build("DiGraph", [("a", "b"), ("b", "c"), ("a", "c")])
    assert sorted(_qvx.transitive_reduction(G).edges()) == [("a", "b"), ("b", "c")]
    R = _qvx.transitive_reduction(build("DiGraph", [("a", "b"), ("b", "c")], ["c", "b", "a"]))
    assert list(R) == ["c", "b", "a"] and sorted(R.edges()) == [("a", "b"), ("b", "c")]
    M = build("MultiDiGraph", [(1, 2), (1, 2), (2, 3), (1, 3)])
    R = _qvx.transitive_reduction(M)
    assert type(R) is _qvx.DiGraph and sorted(R.edges()) == [(1, 2), (2, 3)]


@pytest.mark.parametrize("edges", [[("a", "a")], [("a", "b"), ("b", "c"), ("c", "a")]])
def test_reduction_of_a_cycle(edges):
    with pytest.raises(RodozezUError) as info:
        _qvx.transitive_reduction(build("DiGraph", edges))
    assert type(info.value) is RodozezUError
    assert str(info.value) == "transitive_reduction is not uniquely defined for graphs with cycles."


@pytest.mark.parametrize("make", [lambda G: _qvx.transitive_closure(G), lambda G: _qvx.transitive_reduction(G)])
def test_results_carry_node_objects_and_no_attributes(make):
    a, b = ("a", 1), frozenset({2})
    G = build("DiGraph")
    G.add_node(a, colour="red")
    G.add_edge(a, b, w=3)
    G.graph["name"] = "g"
    R = make(G)
    nodes = list(R)
    assert nodes[0] is a and nodes[1] is b
    assert R.nodes[a] == {} and R.edges[a, b] == {} and R.graph == {}
    R.nodes[a]["x"] = 1
    R.add_edge(b, "new")
    assert G.nodes[a] == {"colour": "red"} and not G.has_node("new")


# ---- the multidigraph closure ----

def test_multidigraph_closure_adds_key_zero_edges():
    M = build("MultiDiGraph", [("c", "a"), ("a", "b"), ("b", "d")], "abcd")
    C = _qvx.multidigraph_transitive_closure(M)
    assert list(C.edges(keys=True)) == [
        ("a", "b", 0), ("a", "d", 0), ("b", "d", 0), ("c", "a", 0), ("c", "b", 0), ("c", "d", 0)]
    assert list(M.edges(keys=True)) == [("a", "b", 0), ("b", "d", 0), ("c", "a", 0)]
    cyc = _qvx.multidigraph_transitive_closure(build("MultiDiGraph", [("a", "b"), ("b", "a")]))
    assert sorted(cyc.edges(keys=True)) == [("a", "a", 0), ("a", "b", 0), ("b", "a", 0), ("b", "b", 0)]
    assert list(_qvx.multidigraph_transitive_closure(build("MultiDiGraph", [("a", "b"), ("a", "c"),
                                                                          ("b", "c")])).edges()) == [
        ("a", "b"), ("a", "c"), ("b", "c")]
    E = _qvx.multidigraph_transitive_closure(build("MultiDiGraph", nodes=[1, 2]))
    assert list(E) == [1, 2] and list(E.edges()) == []


def test_multidigraph_closure_copies_keys_attributes_and_objects():
    a = ("a",)
    M = build("MultiDiGraph")
    M.add_node(a, colour="red")
    M.add_edge(a, "b", key="k", w=1)
    M.add_edge(a, "b", w=2)
    M.add_edge("b", "c")
    M[a]["b"]["k"]["w"] = 99  # a live edit the store has not seen yet
    M.graph["name"] = "m"
    C = _qvx.multidigraph_transitive_closure(M)
    assert list(C.edges(keys=True, data=True)) == [
        (a, "b", "k", {"w": 99}), (a, "b", 1, {"w": 2}), (a, "c", 0, {}), ("b", "c", 0, {})]
    assert next(iter(C)) is a and C.nodes[a] == {"colour": "red"} and C.graph == {"name": "m"}
    C[a]["b"]["k"]["w"] = 1
    C.nodes[a]["colour"] = "blue"
    assert M[a]["b"]["k"]["w"] == 99 and M.nodes[a]["colour"] == "red"


def test_multidigraph_closure_declines_row_overrides():
    M = build("MultiDiGraph")
    M.add_node(1)
    M.add_edge(2, True)
    assert _qvx.multidigraph_transitive_closure(M) is None


@pytest.mark.parametrize("name", DIRECTED)
def test_a_mutator_thread_sees_consistent_answers(name):
    import threading

    n = 3000
    G = build(name, zip(range(n - 1), range(1, n)))
    stop = threading.Event()

    def mutate():
        k = n
        while not stop.is_set():
            try:
                G.add_edge(k, k + 1)  # a new chain of two, apart from the long one
                k += 2
            except RuntimeError:
                pass

    t = threading.Thread(target=mutate)
    t.start()
    try:
        for _ in range(6):
            order = _qvx.lexicographic_topological_sort(G)
            assert len(set(order)) == len(order) and 0 in order
            gens, left, s = _qvx.topological_generations_state(G)
            assert left == [] and all(gens)
            assert _qvx.dag_longest_path_length(G) == n - 1
            assert _qvx.is_directed_acyclic_graph(G)
    finally:
        stop.set()
        t.join()
    assert len(_qvx.lexicographic_topological_sort(G)) == len(G)
