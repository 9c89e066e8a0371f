"""Cases shared by the batch and construction tests of both multigraph classes: each class's test
file runs them against its own class (pairs unordered or ordered)."""


def counters(G):
    return G.nodes_seq, G.edges_seq


def typed_nodes(G):
    return [(type(n), n) for n in G]


def per_edge(cls, items, **attr):
    """The per-edge path: one item per call, so no batch can take it."""
    G = cls(**attr)
    for e in items:
        G.add_edges_from([e])
    return G


def record_shapes(G):
    return [(r["operation"], [e["signal"] for e in r["evidence"]]) for r in G.decision_records()]


class GraphLike:
    """Has what marks a graph-like object, so the constructor leaves it to the Python layer."""

    is_multigraph = nodes = edges = None

    def __iter__(self):
        raise AssertionError("a graph-like object is not read as edges")


# Rows the constructor cannot read: each raises "Input is not a valid edge list".
UNREADABLE_ROWS = [[(1,)], [(None, 1)], [([1], 2)], [(1, 2, 3, 4, 5)], [(1, 2), 7]]

# Mixed edge lists that batches and the per-edge path must read alike.
MIXES = [
    [(i, (i * 7) % 5) for i in range(12)],
    [("a", "b"), ("b", "a"), ("a", "a"), ("c", "a")] * 3,
    [(1, 2), (True, 3), (1.0, 2), (2, 1)] * 2,
    [(1, 2), (1, 2), (1, 1), (1, 1), (2, 1), (3, 4), (4, 3), (5, 5)],
    [((1, "x"), 2), ((1, "x"), (1, "x")), (2, 3.5), (3.5, "s")] * 2,
    [(1, 2, "a"), (1, 2), (2, 1, "a", {"w": 2}), (1, 2, {"c": 1}), (3, 3, "b"), (3, 3)] * 2,
    [(1, 2, {"w": 1.5}), (2, 3, {"w": 2}), (1, 2, {"w": 4}), (3, 1)] * 2,
]

# (setup, items, global_attr) the attributed batch declines with the graph untouched.
ATTR_DECLINES = [
    (lambda G: G.add_edge(1, 2), [(i, i + 1) for i in range(8)], None),  # the graph has an edge
    (None, [(i, i + 1, {"__qvx_incompatible_a": 1}) for i in range(8)], None),
    (None, [(i, i + 1) for i in range(8)], {"__qvx_incompatible_a": 1}),
    (None, [(i, i + 1, {"a": [1]}) for i in range(8)], None),  # not plain: keeps its identity per edge
    (None, [(i, i + 1, "k", {}) for i in range(8)], None),  # str-keyed quadruples are not taken
]
