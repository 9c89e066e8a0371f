"""Helpers the collector and pickling tests of every graph class share: a node object that refers
back to its graph, and pickled states with entries changed."""

from quorvex import _qvx


class Holder:
    """A node object that refers back to its graph."""

    def __init__(self, g):
        self.g = g

    def __hash__(self):
        return 7

    def __eq__(self, other):
        return self is other

    def __repr__(self):
        return "Holder()"


def state_with(cls, **changes):
    """The state of a `cls` holding the edge (1, 2), with entries replaced (None: removed)."""
    g = cls()
    g.add_edge(1, 2)
    s = g.__getstate__()
    for k, v in changes.items():
        if v is None:
            del s[k]
        else:
            s[k] = v
    return s


def hardened_policy(cls):
    """The serialised policy of a new `cls` made while the process mode is hardened."""
    prev = _qvx.get_compatibility_mode()
    _qvx.set_compatibility_mode("hardened")
    try:
        return cls().__getstate__()["runtime_policy"]
    finally:
        _qvx.set_compatibility_mode(prev)
