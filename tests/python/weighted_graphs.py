"""Small builders shared by the weighted search tests."""


def build(cls, edges, nodes=()):
    """A graph of `cls` with `nodes` added first, then each (u, v, weight) edge (None: no weight)."""
    G = cls()
    for n in nodes:
        G.add_node(n)
    for u, v, w in edges:
        G.add_edge(u, v, **({} if w is None else {"weight": w}))
    return G


def typed(d):
    """The dict as (key, type name, value) triples, in order: 5 and 5.0 differ."""
    return [(k, type(v).__name__, v) for k, v in d.items()]


class Touchy:
    """A node whose hash is shared by every instance and whose comparison with another raises."""

    def __init__(self, i):
        self.i = i

    def __hash__(self):
        return 7

    def __eq__(self, other):
        if self is other:
            return True
        raise LookupError("compared")
