"""Node keys of every text length the key hash reads differently (empty, 1-3, 4-16 bytes and
longer, non-ASCII included) go through the name index, the display map and the batch tables of all
four classes alike: each is found, shown as the caller's object, removed and re-added, against a
plain dict model, on seeded mixes of one-by-one adds and batches."""

import random

import pytest

from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def random_key(rng):
    kind = rng.randrange(5)
    length = rng.choice([0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40])
    if kind == 0:
        return "".join(rng.choice("ab,:() 0é") for _ in range(length))
    if kind == 1:
        return rng.randrange(-(10 ** length), 10 ** length + 1)
    if kind == 2:
        return (rng.randrange(1000), "".join(rng.choice("xyz") for _ in range(length)))
    if kind == 3:
        return bytes(rng.randrange(256) for _ in range(length))
    return rng.random() * 10 ** rng.randrange(6)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_keys_of_every_length_are_found_shown_and_removed(cls):
    rng = random.Random(144)
    for _ in range(40):
        g = cls()
        model = {}  # key -> the object first given for it
        keys = [random_key(rng) for _ in range(rng.randrange(1, 60))]
        for i, k in enumerate(keys):
            if rng.random() < 0.5:
                g.add_node(k)
            else:
                g.add_edges_from([(k, keys[i - 1])] if i else [(k, k)])
                if i:
                    model.setdefault(keys[i - 1], keys[i - 1])
            model.setdefault(k, k)
        assert list(g.nodes()) == list(dict.fromkeys(model))
        for k, first in model.items():
            assert k in g
            shown = next(n for n in g.nodes() if n == k and type(n) is type(first))
            assert shown is first
        gone = [k for k in model if rng.random() < 0.4]
        for k in gone:
            g.remove_node(k)
            del model[k]
        for k in gone:
            assert k not in g
        # add_nodes_from reads a 2-tuple as (node, data): those come back one by one.
        g.add_nodes_from([k for k in gone[::2] if not isinstance(k, tuple)])
        for k in gone[::2]:
            if isinstance(k, tuple):
                g.add_node(k)
        model.update((k, k) for k in gone[::2] if not isinstance(k, tuple))
        model.update((k, k) for k in gone[::2] if isinstance(k, tuple))
        assert list(g.nodes()) == list(model)
        assert all(k in g for k in model)
        assert all(k not in g for k in gone[1::2])
