import sys
import threading
import time

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound, RodozezUError

Graph = _qvx.Graph
EXPECTED = "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"


class Sub(Graph):
    pass


class Wrapper:
    def __init__(self, result=None, exc=None):
        self.result, self.exc = result, exc

    def _qvx_native_graph(self):
        if self.exc is not None:
            raise self.exc
        return self.result


class BadLookup:
    def __getattr__(self, name):
        if name == "_qvx_native_graph":
            raise KeyError(name)
        raise AttributeError(name)


def test_extraction_follows_wrappers_and_subclasses(hooks):
    g = Graph()
    assert hooks.graph_ref_kind(g) == 0
    assert hooks.graph_ref_target(g) is g
    s = Sub()
    assert hooks.graph_ref_target(s) is s
    w = Wrapper(result=g)
    assert hooks.graph_ref_target(w) is g
    # an exact Graph never consults the attribute, even in its instance dict
    g2 = Graph()
    g2._qvx_native_graph = lambda: 5
    assert hooks.graph_ref_target(g2) is g2


@pytest.mark.parametrize(
    "arg, exc, text",
    [
        ([], TypeError, EXPECTED),
        (Wrapper(result=5), TypeError, EXPECTED),
        (Wrapper(result=Wrapper(result=Graph())), TypeError, EXPECTED),  # followed once only
        (Wrapper(exc=ValueError("boom")), ValueError, "boom"),
        (BadLookup(), KeyError, "'_qvx_native_graph'"),
        (None, TypeError, EXPECTED),
    ],
)
def test_extraction_failures(hooks, arg, exc, text):
    with pytest.raises(exc) as info:
        hooks.graph_ref_kind(arg)
    assert str(info.value) == text
    assert type(info.value) is exc


# The variant tags of a graph reference; the guarded edge iterator numbers the classes otherwise.
@pytest.mark.parametrize("name, kind", [("Graph", 0), ("DiGraph", 1), ("MultiGraph", 2), ("MultiDiGraph", 3)])
def test_variant_tags(hooks, name, kind):
    cls = getattr(_qvx, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    g = cls()
    assert hooks.graph_ref_kind(g) == kind
    assert hooks.graph_ref_kind(Wrapper(result=g)) == kind
    assert hooks.graph_ref_kind(type("Sub", (cls,), {})()) == kind


CLASSES = [(Graph, 0), (_qvx.DiGraph, 1), (_qvx.MultiGraph, 2), (_qvx.MultiDiGraph, 3)]


@pytest.mark.parametrize("cls, kind", CLASSES)
def test_exclusively_borrowed_graph_is_refused(hooks, cls, kind):
    # add_nodes_from holds the graph exclusively while it pulls from the generator
    g = cls()
    seen = []

    def nodes():
        for i in range(2):
            for arg in (g, Wrapper(result=g)):
                try:
                    hooks.graph_ref_kind(arg)
                    seen.append("taken")
                except Exception as e:
                    seen.append((type(e), str(e)))
            yield i

    g.add_nodes_from(nodes())
    assert seen == [(RuntimeError, "Already mutably borrowed")] * 4
    assert hooks.graph_ref_kind(g) == kind


# One entry of each family: components, traversal, weighted paths (which syncs attributes first).
# The component count is chosen before the graph is busy: asking it is_directed() would be refused.
def components_entry(G):
    directed = type(G) in (_qvx.DiGraph, _qvx.MultiDiGraph)
    return (_qvx.number_weakly_connected_components if directed else _qvx.number_connected_components)(G)


FAMILY_ENTRIES = [
    ("components", components_entry, 1),
    ("traversal", lambda G: list(_qvx.bfs_edges(G, 0)), [(0, 1)]),
    ("weighted paths", lambda G: _qvx.path_weight(G, [0, 1]), 2.0),
]


@pytest.mark.parametrize("cls", [c for c, _ in CLASSES], ids=lambda c: c.__name__)
@pytest.mark.parametrize("entry, answer", [e[1:] for e in FAMILY_ENTRIES], ids=[e[0] for e in FAMILY_ENTRIES])
def test_entries_report_a_graph_under_mutation_as_borrowed(cls, entry, answer):
    G = cls()
    G.add_edge(0, 1, weight=2)
    assert entry(G) == answer
    seen = []

    class Node:
        def __hash__(self):  # runs while add_node holds G exclusively
            try:
                seen.append(entry(G))
            except Exception as e:
                seen.append((type(e), str(e)))
            return 7

    G.add_node(Node())
    assert seen == [(RuntimeError, "Already mutably borrowed")]
    assert len(G) == 3
    entry(G)  # the mutation's borrow is gone with it


def test_mutation_while_held_fails_and_reads_work(hooks):
    g = Graph()
    g.add_edge(1, 2)

    def during():
        with pytest.raises(RuntimeError, match="Already borrowed"):
            g.add_node(3)
        with pytest.raises(RuntimeError, match="Already borrowed"):
            g.remove_edge(1, 2)
        return (len(g), g.has_node(1), 3 in g)

    assert hooks.graph_ref_hold(g, during) == (2, True, False)
    g.add_node(3)  # released afterwards
    assert len(g) == 3


def test_held_across_threads(hooks):
    g = Graph()
    g.add_edge(1, 2)
    started, release = threading.Event(), threading.Event()
    errors = []

    def hold():
        def during():
            started.set()
            release.wait(5)
        hooks.graph_ref_hold(g, during)

    t = threading.Thread(target=hold)
    t.start()
    started.wait(5)
    try:
        g.add_node(9)
    except RuntimeError as e:
        errors.append(str(e))
    release.set()
    t.join()
    assert errors == ["Already borrowed"]
    g.add_node(9)
    assert 9 in g


def test_display_and_attributes(hooks):
    g = Graph()
    g.add_node(1.0, color="red")
    g.add_node("x")
    g.add_edge("x", 1.0, w=3)
    g.add_edge("x", "y")
    key_one = "1"
    shown = hooks.graph_ref_query(g, "display", key_one)
    assert shown == 1 and type(shown) is float
    assert hooks.graph_ref_query(g, "display", "str:1:x") is next(n for n in g if n == "x")
    assert hooks.graph_ref_query(g, "node_attrs", key_one) == {"color": "red"}
    assert hooks.graph_ref_query(g, "node_attrs", "str:1:x") is None
    assert hooks.graph_ref_query(g, "node_attrs", "nope") is None
    d = hooks.graph_ref_query(g, "edge_attrs", "str:1:x", key_one)
    assert d == {"w": 3}
    assert hooks.graph_ref_query(g, "edge_attrs", key_one, "str:1:x") == {"w": 3}
    # an edge without attributes and no live dict: none, not an empty dict
    assert hooks.graph_ref_query(g, "edge_attrs", "str:1:x", "str:1:y") is None
    assert hooks.graph_ref_query(g, "edge_attrs", key_one, "str:1:y") is None
    # a live dict is handed out itself
    live = g["x"][1.0]
    assert hooks.graph_ref_query(g, "edge_attrs", key_one, "str:1:x") is live
    nd = g.nodes[1.0]
    assert hooks.graph_ref_query(g, "node_attrs", key_one) is nd


def test_node_checks(hooks):
    g = Graph()
    g.add_edge(1, 2)
    hooks.graph_ref_check(g, "store", "1", "Source")
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, "store", "7", "Source")
    assert str(e.value) == "Source 7 is not in G"
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, "store", "str:1:x", "Source")
    assert str(e.value) == "Source str:1:x is not in G"
    with pytest.raises(NodeNotFound) as e:
        hooks.graph_ref_check(g, "ref", "x", "Target")
    assert str(e.value) == "Target x is not in G"

    class BadStr:
        def __hash__(self):
            return 0

        def __str__(self):
            raise ValueError("no str")

    with pytest.raises(ValueError, match="^no str$"):
        hooks.graph_ref_check(g, "ref", BadStr(), "Node")
    # str() is only asked for a missing node
    present = BadStr()
    g.add_node(present)
    hooks.graph_ref_check(g, "ref", present, "Node")


@pytest.mark.parametrize(
    "s, t, text",
    [
        (1, 1.0, "source and sink are the same node"),  # one canonical key
        (9, "never", "node 9 not in graph"),  # s is checked before t is looked at
        (1, "t", "node str:1:t not in graph"),
        (9, 9, "node 9 not in graph"),  # presence before sameness
    ],
)
def test_flow_terminal_failures(hooks, s, t, text):
    g = Graph()
    g.add_edge(1, 2)
    with pytest.raises(RodozezUError) as e:
        hooks.graph_ref_check(g, "flow", s, t)
    assert type(e.value) is RodozezUError and str(e.value) == text


def test_flow_terminals(hooks):
    g = Graph()
    g.add_edge(1, 2)
    g.add_node("b")
    assert hooks.graph_ref_check(g, "flow", 1, 2) == ("1", "2")
    assert hooks.graph_ref_check(g, "flow", True, "b") == ("1", "str:1:b")


def run_stand_in_kernel(hooks, g, fail):
    """Runs the stand-in kernel on g in a thread; returns (outcome list, thread) once it holds g
    with the interpreter lock released."""
    outcome = []

    def run():
        try:
            outcome.append(hooks.graph_ref_kernel(g, fail))
        except Exception as e:  # noqa: BLE001
            outcome.append(e)

    t = threading.Thread(target=run)
    t.start()
    for _ in range(5000):
        if hooks.graph_ref_kernel_running():
            break
        time.sleep(0.001)
    assert hooks.graph_ref_kernel_running()
    return outcome, t


# The mutators tried while the kernel holds the graph, each where the class has it.
HELD_MUTATORS = [("add_node", (3,)), ("add_edge", (1, 3)), ("add_edges_from", ([(4, 5)],)), ("remove_node", (1,)),
                 ("clear", ())]


@pytest.mark.parametrize("cls", [Graph, _qvx.DiGraph])
@pytest.mark.parametrize("fail", [False, True])
def test_mutators_fail_while_a_kernel_runs_without_the_lock(hooks, cls, fail):
    g = cls()
    g.add_edge(1, 2)
    outcome, t = run_stand_in_kernel(hooks, g, fail)
    try:
        for name, args in HELD_MUTATORS:
            if hasattr(g, name):
                with pytest.raises(RuntimeError, match="^Already borrowed$"):
                    getattr(g, name)(*args)
        # readers share the borrow, and this thread runs Python code meanwhile
        assert (len(g), g.number_of_edges(), g.has_node(2), sorted(g)) == (2, 1, True, [1, 2])
    finally:
        hooks.graph_ref_kernel_release()
        t.join(15)
    assert not t.is_alive()
    if fail:
        # thrown without the lock: the thread got it back and the error reached Python
        assert type(outcome[0]) is ValueError and str(outcome[0]) == "kernel failed without the lock"
    else:
        assert outcome == [2]
    g.add_node(3)  # the borrow went with the reference
    assert len(g) == 3


def test_references_and_borrows_are_released_on_every_path(hooks):
    g = Graph()
    g.add_edge(1, 2)
    w = Wrapper(result=g)

    def boom():
        raise KeyError("inside")

    def paths():
        hooks.graph_ref_kind(g)
        hooks.graph_ref_kind(w)
        hooks.graph_ref_query(g, "display", "1")
        with pytest.raises(KeyError):
            hooks.graph_ref_hold(w, boom)
        with pytest.raises(ValueError):
            hooks.graph_ref_query(g, "unknown", "1")
        with pytest.raises(NodeNotFound):
            hooks.graph_ref_check(w, "store", "7", "Node")
        _qvx.node_redundancy_overlaps(w)

    paths()
    before = sys.getrefcount(g)
    for _ in range(100):
        paths()
    assert sys.getrefcount(g) == before
    g.add_node(3)  # no borrow left behind


@pytest.mark.parametrize("name, scales", [("Graph", True), ("DiGraph", True), ("MultiGraph", False), ("MultiDiGraph", False)])
def test_row_budget(hooks, name, scales):
    cls = getattr(_qvx, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    g = cls()
    for m, budget in [(0, 256), (2055, 256), (2056, 257), (2063, 257), (2064, 258), (4096, 512)]:
        g.add_edges_from((i, i + 1) for i in range(g.number_of_edges(), m))
        assert g.number_of_edges() == m
        assert hooks.graph_ref_row_budget(g) == (budget if scales else 256), m


def _graph():
    g = Graph()
    g.add_edge(1, 2, w=3)
    g.add_edge(2, 3)
    return g


def _digraph():
    g = _qvx.DiGraph()
    g.add_edge(1, 2, w=1)
    g.add_edge(2, 1, w=2, c=3)
    return g


def _multigraph():
    g = _qvx.MultiGraph()
    g.add_edge(1, 2, key="a", w=5)
    g.add_edge(2, 1, key="b", w=1)
    return g


def _multidigraph():
    g = _qvx.MultiDiGraph()
    g.add_edge(1, 2, key=0, w=1)
    g.add_edge(1, 2, key=1, w=9)
    g.add_edge(2, 1, w=4)
    return g


NODES = ["1", "2"]
# Per class, what each projection of its graph reference is and holds, the weight name being "w".
PROJECTIONS = {
    "Graph": (_graph, {
        "undirected": ("own", (["1", "2", "3"], [("1", "2", {"w": 3}), ("2", "3", {})])),
        "directed": ("none", None),
        "undirected_weighted": ("own", (["1", "2", "3"], [("1", "2", {"w": 3}), ("2", "3", {})])),
        "directed_weighted": ("none", None),
    }),
    "DiGraph": (_digraph, {
        # the two directions merged, the later one winning key by key
        "undirected": ("borrowed", (NODES, [("1", "2", {"w": 2, "c": 3})])),
        "directed": ("own", (NODES, [("1", "2", {"w": 1}), ("2", "1", {"w": 2, "c": 3})])),
        "undirected_weighted": ("borrowed", (NODES, [("1", "2", {"w": 2, "c": 3})])),
        "directed_weighted": ("own", (NODES, [("1", "2", {"w": 1}), ("2", "1", {"w": 2, "c": 3})])),
    }),
    "MultiGraph": (_multigraph, {
        "undirected": ("borrowed", (NODES, [("1", "2", {"w": 5})])),  # the first key
        "directed": ("none", None),
        "undirected_weighted": ("owned", (NODES, [("1", "2", {"w": 1})])),  # the lightest
        "directed_weighted": ("none", None),
    }),
    "MultiDiGraph": (_multidigraph, {
        "undirected": ("borrowed", (NODES, [("1", "2", {"w": 4})])),
        "directed": ("borrowed", (NODES, [("1", "2", {"w": 1}), ("2", "1", {"w": 4})])),
        # the lightest edge over both directions and all keys
        "undirected_weighted": ("owned", (NODES, [("1", "2", {"w": 1})])),
        "directed_weighted": ("owned", (NODES, [("1", "2", {"w": 1}), ("2", "1", {"w": 4})])),
    }),
}


def edge_snapshot(hooks, g):
    """The graph's edges with their data: the edge view where the class has one, else every ordered
    node pair with the map its store holds for it."""
    if hasattr(g, "edges"):
        return list(g.edges(data=True))
    nodes = list(g)
    return nodes, [(u, v, hooks.stored_edge_attrs(g, u, v)) for u in nodes for v in nodes]


@pytest.mark.parametrize("name", list(PROJECTIONS))
def test_projections_by_variant(hooks, name):
    if getattr(_qvx, name, None) is None:
        pytest.skip(f"{name} is not built yet")
    make, expected = PROJECTIONS[name]
    g = make()
    before = edge_snapshot(hooks, g)
    for which, answer in expected.items():
        assert hooks.graph_ref_projection(g, which, "w") == answer, which
    assert edge_snapshot(hooks, g) == before  # read-only pictures of the graph
