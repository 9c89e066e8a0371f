"""Helpers the collector and pickling tests of every graph class share: a node object that refers
back to its graph, pickled states with entries changed, and checks of pickles and their values."""

import base64
import pickle
import zlib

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


def sharing(dicts):
    """For each mutable value of the attribute dicts given, in order, the index of its first
    appearance: which values the dicts share."""
    seen, out = {}, []
    for d in dicts:
        for v in d.values():
            if isinstance(v, (list, dict)):
                out.append(seen.setdefault(id(v), len(seen)))
    return out


def check_earlier_pickles(blob, protocol, builders, picture):
    """Graphs pickled by an earlier writer (`blob`: pickle.dumps([b() for b in builders]),
    zlib-compressed, in base64) load as the builders make them now, and what is written now
    loads to the same graphs."""
    old = pickle.loads(zlib.decompress(base64.b64decode(blob)))
    assert len(old) == len(builders)
    for build, G in zip(builders, old):
        now = build()
        assert picture(G) == picture(now), build.__name__
        assert picture(pickle.loads(pickle.dumps(now, protocol))) == picture(G), build.__name__
