import threading

import pytest

from quorvex import _qvx

from framework_helpers import Wrapper as Wrap

Graph = _qvx.Graph


def graph(edges, nodes=()):
    g = Graph()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


@pytest.mark.parametrize(
    "nodes, edges, expected",
    [
        ("abc", [("a", "b"), ("b", "c")], [(0, 1), (0, 2), (0, 1)]),
        ("abcd", [("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")], [(1, 2)] * 4),
        ("", [], []),
        ("xy", [], [(0, 0), (0, 0)]),
        # K(2,3): each side-two node has 3 neighbours, every pair shares the other side-two node
        ("uvabc", [(s, t) for s in "uv" for t in "abc"], [(3, 3), (3, 3), (1, 2), (1, 2), (1, 2)]),
    ],
)
def test_overlaps(nodes, edges, expected):
    assert _qvx.node_redundancy_overlaps(graph(edges, nodes)) == expected


def test_overlaps_follow_node_order_after_removal():
    g = graph([("a", "b"), ("b", "c"), ("c", "d"), ("d", "a")], "zabcd")
    g.remove_node("z")
    g.remove_edge("d", "a")
    # now the path a-b-c-d, in dense order
    assert _qvx.node_redundancy_overlaps(g) == [(0, 1), (0, 2), (0, 2), (0, 1)]


class SubGraph(Graph):
    pass


PATH = [(0, 1), (0, 2), (0, 1)]


@pytest.mark.parametrize(
    "call",
    [
        lambda g: _qvx.node_redundancy_overlaps(Wrap(g)),
        lambda g: _qvx.node_redundancy_overlaps(g=g),
        lambda g: _qvx.node_redundancy_overlaps(SubGraph(g.edges())),
    ],
    ids=["wrapper", "keyword", "subclass"],
)
def test_graph_arguments(call):
    assert call(graph([(1, 2), (2, 3)])) == PATH


@pytest.mark.parametrize("arg", [Wrap(5), [1, 2], None, Wrap(Wrap(Graph()))])
def test_non_graph_arguments(arg):
    with pytest.raises(TypeError) as e:
        _qvx.node_redundancy_overlaps(arg)
    assert str(e.value) == "expected Graph, DiGraph, MultiGraph, or MultiDiGraph"


def test_argument_errors():
    with pytest.raises(TypeError):
        _qvx.node_redundancy_overlaps()
    with pytest.raises(TypeError):
        _qvx.node_redundancy_overlaps(Graph(), Graph())


@pytest.mark.parametrize("name", ["DiGraph", "MultiGraph", "MultiDiGraph"])
def test_other_classes_answer_none(name):
    cls = getattr(_qvx, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    g = cls()
    g.add_edges_from([(1, 2), (2, 3)])
    assert _qvx.node_redundancy_overlaps(g) is None
    assert _qvx.node_redundancy_overlaps(Wrap(g)) is None


def test_mutators_from_other_threads_never_crash():
    # A large enough graph that the kernel runs while other threads try to mutate it: the mutators
    # either run between kernel calls or fail with "Already borrowed".
    n = 3000
    g = graph([(i, (i * 7 + 1) % n) for i in range(n)] + [(i, i + 1) for i in range(n - 1)])
    stop = threading.Event()
    failures, successes = [], []

    def mutate():
        k = 0
        while not stop.is_set():
            try:
                g.add_edge(-1, k)
                g.remove_edge(-1, k)
                successes.append(k)
            except RuntimeError as e:
                failures.append(str(e))
            k = (k + 1) % n

    t = threading.Thread(target=mutate)
    t.start()
    try:
        results = [_qvx.node_redundancy_overlaps(g) for _ in range(20)]
    finally:
        stop.set()
        t.join()
    assert set(failures) <= {"Already borrowed"}
    for r in results:
        assert len(r) in (n, n + 1)
