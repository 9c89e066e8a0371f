"""Pickles of graphs in the item-by-item spelling: each graph's state written as the plain dict of
lists it loads to, with no list spelled in columns. What the state walks write is pinned in this
spelling; the columned pickles are held against it by what they load to."""

import io
import pickle

from quorvex import _qvx

GRAPH_TYPES = (_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph)


class _PlainStates(pickle.Pickler):
    def __init__(self, file, protocol):
        super().__init__(file, protocol)
        self._protocol = protocol

    def reducer_override(self, obj):
        if type(obj) not in GRAPH_TYPES:
            return NotImplemented
        reduced = obj.__reduce_ex__(self._protocol)
        return reduced[:2] + (dict(reduced[2]),) + reduced[3:]


def plain_dumps(obj, protocol):
    out = io.BytesIO()
    _PlainStates(out, protocol).dump(obj)
    return out.getvalue()
