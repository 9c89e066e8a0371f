"""The path enumeration entry points under hostile node objects, a graph mutated from another
thread while they run, and many repeated calls (no references or memory kept)."""

import gc
import math
import sys
import tracemalloc

import pytest

from quorvex import _qvx
from rodozezu.exception import NodeNotFound

from path_enum_helpers import weighted
from thread_helpers import mutating
from traversal_helpers import build


class Hostile:
    def __hash__(self):
        raise RuntimeError("no hash")

    def __eq__(self, other):
        raise RuntimeError("no eq")


CALLS = [
    ("all_shortest_paths", lambda G, x: _qvx.all_shortest_paths(G, x, 3)),
    ("all_shortest_paths weighted", lambda G, x: _qvx.all_shortest_paths(G, x, 3, "w")),
    ("all_simple_paths", lambda G, x: _qvx.all_simple_paths(G, x, 3)),
    ("shortest_simple_paths", lambda G, x: _qvx.shortest_simple_paths(G, x, 3)),
    ("is_simple_path", lambda G, x: _qvx.is_simple_path(G, [1, x])),
]


@pytest.mark.parametrize("name, call", CALLS)
def test_hostile_node_leaves_graph_intact(name, call):
    G = weighted(_qvx.Graph, [(1, 2, 1), (2, 3, 1)])
    before = (list(G.nodes), list(G.edges(data=True)))
    try:
        out = call(G, Hostile())
    except (NodeNotFound, RuntimeError, TypeError):
        pass
    else:
        assert out in ([], False)
    assert (list(G.nodes), list(G.edges(data=True))) == before
    assert _qvx.all_shortest_paths(G, 1, 3) == [[1, 2, 3]]


def test_mutation_from_another_thread_is_refused_while_searching():
    n = 9
    G = build(_qvx.Graph, [(u, v) for u in range(n) for v in range(u + 1, n)])
    with mutating(G, n) as outcomes:
        for _ in range(5):
            paths = _qvx.all_simple_paths(G, 0, 1)
            # the node -1 the other thread adds is a leaf, never inside a path from 0 to 1
            assert len(paths) == sum(math.perm(n - 2, k) for k in range(n - 1))
            assert all(p[0] == 0 and p[-1] == 1 for p in paths)
    assert set(outcomes) <= {"ok", "Already borrowed"}


def test_repeated_calls_keep_nothing():
    G = weighted(_qvx.Graph, [(u, u + 1, 1) for u in range(6)] + [(0, 6, 6)])
    calls = [
        lambda: _qvx.all_shortest_paths(G, 0, 6),
        lambda: _qvx.all_shortest_paths(G, 0, 6, "w", "bellman-ford"),
        lambda: _qvx.all_simple_paths(G, 0, 6),
        lambda: _qvx.shortest_simple_paths(G, 0, 6, "w"),
        lambda: _qvx.is_simple_path(G, [0, 1, 2]),
    ]
    for f in calls:
        f()
    gc.collect()
    refs = sys.getrefcount(G), sys.getrefcount(0), sys.getrefcount(6)
    tracemalloc.start()
    try:
        for f in calls:
            f()
        first, _ = tracemalloc.get_traced_memory()
        for _ in range(300):
            for f in calls:
                f()
        gc.collect()
        last, _ = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert (sys.getrefcount(G), sys.getrefcount(0), sys.getrefcount(6)) == refs
    assert last - first < 64 * 1024
