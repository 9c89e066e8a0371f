"""Building graphs from lists of int pairs in random order, where nodes are numbered by first
appearance: dense node numbers (0..n-1) and sparse ones (the same numbers times 10^9 + 7), for the
constructor and add_edges_from of each class. m pairs over m // 10 nodes; divide by m for ns per pair."""

import random

from harness import case, random_pairs

import quorvex as q

M = (10**5, 10**6)


def _shuffled(m, scale):
    pairs, _, rnd = random_pairs(m)
    pairs = [(u * scale, v * scale) for u, v in pairs]
    rnd.shuffle(pairs)
    return pairs


for _cls in ("Graph", "DiGraph", "MultiGraph"):
    for _label, _scale in (("dense", 1), ("sparse", 10**9 + 7)):

        @case(f"{_cls}(pairs), {_label} ints (per call)", sizes=M, number=1)
        def _ctor(m, cls=_cls, scale=_scale):
            return "C(pairs)", {"C": getattr(q, cls), "pairs": _shuffled(m, scale)}

    @case(f"{_cls}().add_edges_from(pairs), dense ints (per call)", sizes=M, number=1)
    def _aef(m, cls=_cls):
        return "C().add_edges_from(pairs)", {"C": getattr(q, cls), "pairs": _shuffled(m, 1)}

