"""What the tests of graph arguments and of the weight-row check share: a wrapper object that stands
for a graph, the weights that tell a live dict from the store, and the calls that answer whether a
check passed."""

from quorvex import _qvx

Unverified = _qvx.WeightRowsUnverified
W = "weight"


class Wrapper:
    """An object of the package's Python layer that stands for `graph`."""

    def __init__(self, graph):
        self.graph = graph

    def _qvx_native_graph(self):
        return self.graph


class FloatSub(float):
    """A weight the store keeps as a plain float, while a live dict keeps the object itself."""


class SameHashAsWeight:
    """A dict key met when "weight" is looked up, whose comparison raises."""

    def __hash__(self):
        return hash(W)

    def __eq__(self, other):
        raise LookupError("compared")


def verified(hooks, G, trace, allow_negative=False, weight=W):
    """Whether the expanded-row check passes for the rows of `trace` (None: no trace)."""
    try:
        hooks.verify_rows(G, trace, weight, allow_negative)
    except Unverified as e:
        assert e.args == ()
        return False
    return True


def run(hooks, G, pushes, check_rows=True, allow_negative=False, edges_only=True, callback=None, fail=False):
    """The weighted entry protocol around a stand-in kernel that pushes `pushes`."""
    return hooks.run_checked(G, pushes, W, allow_negative, check_rows, edges_only, callback, fail)
