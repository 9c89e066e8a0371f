"""A keyed MultiDiGraph joins a pair's arcs of the two directions where they show one key text. The
pool decides the plain matches itself (an int shown for its internal key against another such int
or an exact str, an exact str object against itself) and leaves every other match to the lock:
equal strs that are distinct objects, str subclasses, bools, floats and tuples beside ints, user ints
over remapped internal keys, several keys a direction. Each case is laid on many pairs (small
graphs read in one chunk, large ones in sixteen on the pool), held bit for bit against the exact
definitions and the former serial path, and the answers follow every kind of edit between calls,
shown keys swapped over the same internal key included."""

import random

import pytest

from quorvex import _qvx
from test_degree_assortativity_exact import defined_coefficient, undirected_edges
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, exact_coefficient, same_bits


class Tag(str):
    """A str subclass: its matches are not decided off the lock."""


def fresh(text):
    """An equal str that is not the interned literal."""
    return "".join(list(text))


# (keys of u -> v, keys of v -> u) as factories called per pair; None: the store's own key.
PAIR_CASES = {
    "store keys both ways": (lambda: [None], lambda: [None]),
    "store key and its digits as str": (lambda: [None], lambda: ["0"]),
    "one str object both ways": (lambda: ["k"], lambda: ["k"]),
    "equal strs, two objects": (lambda: [fresh("key")], lambda: [fresh("key")]),
    "two strs apart": (lambda: [fresh("key")], lambda: ["other"]),
    "str subclass and str": (lambda: [Tag("key")], lambda: ["key"]),
    "int and True": (lambda: [1], lambda: [True]),
    "float and int": (lambda: [1.0], lambda: [1]),
    "user int and store key": (lambda: [5], lambda: [None]),
    "tuples": (lambda: [(0, 1)], lambda: [(0, 1)]),
    "several keys a way": (lambda: ["k", None, fresh("j")], lambda: [None, fresh("j"), 3]),
}


def defined_neighbor_degrees(G):
    """Per node the mean degree over the ends of its undirected edges (a self-loop's node its own
    neighbour once, its degree counting the loop twice), 0.0 without edges."""
    edges = undirected_edges(G)
    d = {x: 0 for x in G}
    for u, v in edges:
        d[u] += 1
        d[v] += 1
    s = {x: 0 for x in G}
    for u, v in edges:
        s[u] += d[v]
        if u != v:
            s[v] += d[u]
    return {x: s[x] / d[x] if d[x] else 0.0 for x in G}


def many_pairs(case, rng, n, pairs, filler, per_item=False):
    """`pairs` pairs both ways under the case's keys (added in one batch or one by one), `filler`
    arcs without keys around them, a few arcs carrying another case's keys, a self-loop; values for
    the numeric coefficient."""
    ab, ba = PAIR_CASES[case]
    G = _qvx.MultiDiGraph()
    values = {u: rng.choice(PALETTE) for u in range(n)}
    values["lone"] = rng.choice(PALETTE)
    G.add_nodes_from((u, {"x": x}) for u, x in values.items())
    G.add_edges_from((rng.randrange(n), rng.randrange(n), {"weight": rng.random()}) for _ in range(filler))
    batch = []
    for u, v in (rng.sample(range(n), 2) for _ in range(pairs)):
        for side, (a, b) in ((ab, (u, v)), (ba, (v, u))):
            for key in side():
                batch.append((a, b, {"weight": rng.random()}) if key is None else (a, b, key, {"weight": rng.random()}))
    if per_item:
        # Each keyless add_edge records the int it returns as the arc's shown key.
        for e in batch:
            G.add_edge(*e[:-1], **e[-1])
    else:
        G.add_edges_from(batch)
    other = PAIR_CASES[rng.choice(sorted(PAIR_CASES))]
    for a, b, keys in ((0, 1, other[0]()), (1, 0, other[1]())):
        G.add_edge(a, b, key="spare" if keys[0] is None else keys[0])
    G.add_edge(2, 2, key="loop")
    G.add_edge(2, 2)
    G.add_edge("lone", "lone", key="loop")  # a node whose only arcs are its self-loop
    G.add_edge(n - 1, 0, key="shown")  # a key of the user's own: the shown keys are matched
    return G, values


ENTRIES = [
    ("degree", _qvx.degree_assortativity_coefficient),
    ("numeric", lambda H: _qvx.numeric_assortativity_coefficient_rust(H, "x")),
    ("attribute", lambda H: _qvx.attribute_assortativity_rust(H, "x")),
    ("neighbour degrees", _qvx.average_neighbor_degree),
]


def both_paths(hooks, fn, G):
    """fn on a fresh copy read on the pool, then on another read by the former serial path."""
    got = fn(G.copy())
    hooks.serial_shown_pairs(True)
    try:
        return got, fn(G.copy())
    finally:
        hooks.serial_shown_pairs(False)


@pytest.mark.parametrize("case", sorted(PAIR_CASES))
@pytest.mark.parametrize("n,pairs,filler", [(12, 6, 10), (3000, 6000, 30000)], ids=["one chunk", "pool"])
def test_pairs_join_by_the_keys_they_show(hooks, case, n, pairs, filler):
    rng = random.Random(f"{case}-{n}")
    for run in range(4 if n < 100 else 2):
        G, values = many_pairs(case, rng, n, pairs, filler, per_item=run % 2 == 1)
        want = {"degree": defined_coefficient(G), "numeric": exact_coefficient(G, values),
                "neighbour degrees": defined_neighbor_degrees(G)}
        for name, fn in ENTRIES:
            got, former = both_paths(hooks, fn, G)
            assert repr(got) == repr(former), (case, run, name)
            if name == "neighbour degrees":
                assert repr(got) == repr(want[name]) and repr(fn(G)) == repr(want[name]), (case, run)
            elif name in want:
                assert same_bits(got, want[name]), (case, run, name)
                assert same_bits(fn(G), want[name]), (case, run, name)


def swap_shown_key(G, rng):
    """An arc of a pair both ways removed and one added on the same pair under another key, which
    may take the removed arc's internal key: only the shown key tells the two apart."""
    both = [(u, v, k) for u, v, k in G.edges(keys=True) if u != v and G.has_edge(v, u)]
    if not both:
        return
    u, v, k = rng.choice(both)
    G.remove_edge(u, v, key=k)
    back = list(G[v][u])
    key = rng.choice(back + [fresh("new"), 7, None])
    if key is None:
        G.add_edge(u, v)
    else:
        G.add_edge(u, v, key=key)


def test_answers_follow_every_edit_between_calls(hooks):
    """Two calls at each revision (the second may read a kept answer), then an edit: arcs and keys
    added and removed, nodes added and removed, values written through the live dicts and the
    store, shown keys swapped over one internal key; every answer the definitions'."""
    rng = random.Random("shown-keys-edits")
    for run in range(40):
        case = rng.choice(sorted(PAIR_CASES))
        n = rng.randint(4, 14)
        G, values = many_pairs(case, rng, n, rng.randint(1, 8), rng.randint(0, 12), per_item=run % 2 == 1)
        for step in range(8):
            want_d, want_n = defined_coefficient(G), exact_coefficient(G, values)
            for call in range(2):
                assert same_bits(_qvx.degree_assortativity_coefficient(G), want_d), (run, case, step, call)
                assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want_n), (run, case, step, call)
            want_k = defined_neighbor_degrees(G)
            assert repr(_qvx.average_neighbor_degree(G)) == repr(want_k), (run, case, step)
            got, former = both_paths(hooks, _qvx.average_neighbor_degree, G)
            assert got == former, (run, case, step)
            kind = rng.randrange(4)
            if kind == 0:
                swap_shown_key(G, rng)
            elif kind == 1 and len(G) > 1:
                u, v = rng.sample(list(G), 2)
                G.add_edge(u, v, key=rng.choice(["k", fresh("k"), 0, Tag("k")]))
            elif kind == 2 and G.number_of_edges():
                u, v, k = rng.choice(list(G.edges(keys=True)))
                G.remove_edge(u, v, key=k)
            else:
                edit_between_calls(G, values, rng)
