"""What the traversal tests share: graph builders, the classes by name, and how rows show nodes."""

import random
import struct

import pytest

from quorvex import _qvx

from node_helpers import typed

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph

ALL_CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]
# A multigraph's rows show what the rows of the simple graph of the same insertions show.
SIMPLE_TWIN = {"Graph": Graph, "DiGraph": DiGraph, "MultiGraph": Graph, "MultiDiGraph": DiGraph}


def build(cls, edges, nodes=()):
    g = cls()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges)
    return g


def built_in_mode(mode, cls, edges):
    """A graph built while the process's compatibility mode is `mode`, which is restored after."""
    prev = _qvx.get_compatibility_mode()
    _qvx.set_compatibility_mode(mode)
    try:
        return build(cls, edges)
    finally:
        _qvx.set_compatibility_mode(prev)


def class_or_skip(name):
    cls = getattr(_qvx, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    return cls


def shown(pairs):
    return [(typed(u), typed(v)) for u, v in pairs]


def reference_bfs(rows, source, depth_limit=None):
    """The search by the graph's own row views: each child is the object its parent's row shows."""
    seen = {source}
    queue = [(source, 0)]
    out = []
    for u, d in queue:
        if depth_limit is not None and d >= depth_limit:
            continue
        for v in rows(u):
            if v not in seen:
                seen.add(v)
                out.append((u, v))
                queue.append((v, d + 1))
    return out


def rows_of(G, reverse=False):
    if G.is_directed():
        return (lambda u: list(G.pred[u])) if reverse else (lambda u: list(G.succ[u]))
    return lambda u: list(G.adj[u])


def overridden(cls):
    """Rows that show some nodes by objects other than their display objects."""
    G = build(cls, [(i, i + 1) for i in range(6)])
    G.add_edge(True, 5)  # row 5 shows True for node 1
    G.add_edge(3.0, 6)  # row 6 shows 3.0 for node 3
    G.add_edge(0, 4.0)
    return G


def framed(*texts):
    """Texts as a witness digest is fed them: 8-byte little-endian length, then the UTF-8 bytes."""
    return b"".join(struct.pack("<Q", len(t.encode())) + t.encode() for t in texts)


def random_twins(name, seed, rounds, max_nodes):
    """(G, twin) pairs: random graphs of the class `name` and of its simple twin, built by the same
    insertions over the nodes 0..n-1 and, where the class removes nodes, the same removals."""
    cls = class_or_skip(name)
    rng = random.Random(seed)
    for _ in range(rounds):
        n = rng.randrange(2, max_nodes)
        edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(rng.randrange(3 * n))]
        G, twin = build(cls, edges, range(n)), build(SIMPLE_TWIN[name], edges, range(n))
        if hasattr(G, "remove_node"):
            for gone in {rng.randrange(n) for _ in range(rng.randrange(3))}:
                G.remove_node(gone)
                twin.remove_node(gone)
        yield G, twin


def assert_call_fails(fn, kwargs, exc, text):
    """fn(**kwargs) raises exc with `text` in its message (as all of it for a missing node)."""
    with pytest.raises(exc) as e:
        fn(**kwargs)
    assert text in str(e.value)
    if text.startswith("The node"):
        assert str(e.value) == text
