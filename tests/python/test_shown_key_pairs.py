"""A MultiDiGraph some of whose shown keys are not its internal ones joins a pair's arcs of the two
directions by the keys it shows. Its pairs both ways (and, for the degree coefficient, its degrees)
are read on the pool, only their shown keys matched with the lock held; the former path walks every
row with the lock held (the serial_shown_pairs hook). Both must give the same bits, and the bits of
the definitions (exact sums, the mixing matrix), on seeded graphs with parallel arcs of different
weights, self-loops, user keys of mixed types, holes, graphs past the pool's threshold, pickled and
copied graphs and edits between calls."""

import math
import random
import threading

import pytest

from quorvex import _qvx
from multigraph_helpers import Shy, copies
from test_degree_assortativity_exact import defined_coefficient
from test_numeric_assortativity_walk import PALETTE, edit_between_calls, exact_coefficient, same_bits

KEYS = [0, 1, 2, 1023, 2**70, "a", "b", "0", 1.0, True, False, None, (0, 1), (1, True), frozenset({3})]

HOOKS = None


@pytest.fixture(autouse=True)
def _hooks(hooks):
    global HOOKS
    HOOKS = hooks
    hooks.serial_shown_pairs(False)
    yield
    hooks.serial_shown_pairs(False)


def keyed_graph(rng, n, arcs, values=None):
    """n nodes (ints and a few strs), `arcs` arcs under keys of mixed types or the store's own,
    bundles of parallel arcs with different weights, self-loops, reverse arcs under a shared or
    another shown key; a key of the user's own, so the shown keys are matched; a few holes."""
    G = _qvx.MultiDiGraph()
    nodes = [i if i % 5 else f"s{i}" for i in range(n)]
    for u in nodes:
        if values is not None and rng.random() < 0.85:
            values[u] = rng.choice(PALETTE)
            G.add_node(u, x=values[u])
        else:
            G.add_node(u)
    batch = []
    for _ in range(arcs):
        u, v = rng.choice(nodes), rng.choice(nodes) if rng.random() < 0.9 else None
        v = u if v is None else v
        for _ in range(rng.choice([1, 1, 1, 2, 3])):
            key = rng.choice(KEYS) if rng.random() < 0.6 else None
            batch.append((u, v, key, {"weight": rng.random()}) if key is not None else (u, v, {"weight": rng.random()}))
        if u != v and rng.random() < 0.5:
            back = key if key is not None and rng.random() < 0.5 else rng.choice(KEYS)
            batch.append((v, u, back, {"weight": rng.random()}))
    for e in batch:
        G.add_edge(*e[:-1], **e[-1]) if len(e) == 4 else G.add_edge(e[0], e[1], **e[2])
    G.add_edge(nodes[0], nodes[-1], key="shown")
    for _ in range(rng.randrange(3) if n > 4 else 0):
        gone = rng.choice(list(G))
        if gone not in (nodes[0], nodes[-1]):
            G.remove_node(gone)
            if values is not None:
                values.pop(gone, None)
    return G


def both_paths(fn, G):
    """fn(G) on the pool's pairs, then on the former path, each on a fresh copy (no answer or form
    kept from the other)."""
    got = fn(G.copy())
    HOOKS.serial_shown_pairs(True)
    try:
        former = fn(G.copy())
    finally:
        HOOKS.serial_shown_pairs(False)
    return got, former


def sizes(rng, runs):
    for run in range(runs):
        # Every twentieth past the pool's threshold (sixteen chunks found apart, joined in order).
        yield run, (400, 9000) if run % 20 == 19 else (rng.randint(2, 12), rng.randint(0, 20))


def test_degree_coefficient_of_both_paths_is_the_definition():
    rng = random.Random("shown-pairs-degree")
    for run, (n, arcs) in sizes(rng, 200):
        G = keyed_graph(rng, n, arcs)
        want = defined_coefficient(G)
        got, former = both_paths(_qvx.degree_assortativity_coefficient, G)
        assert same_bits(got, want), run
        assert same_bits(former, want), run


def test_numeric_coefficient_of_both_paths_is_the_mixing_matrix():
    rng = random.Random("shown-pairs-numeric")
    for run, (n, arcs) in sizes(rng, 200):
        values = {}
        G = keyed_graph(rng, n, arcs, values)
        want = exact_coefficient(G, values)
        got, former = both_paths(lambda H: _qvx.numeric_assortativity_coefficient_rust(H, "x"), G)
        assert same_bits(got, want), run
        assert same_bits(former, want), run


# The entries that read the undirected form, its pairs counted by shown keys (a MultiDiGraph's
# directed entries read its directed form, where no two arcs are joined).
FORM_ENTRIES = [
    ("average_neighbor_degree", lambda H: _qvx.average_neighbor_degree(H)),
    ("attribute_mixing_dict_rust", lambda H: _qvx.attribute_mixing_dict_rust(H, "x")),
    ("attribute_assortativity_rust", lambda H: _qvx.attribute_assortativity_rust(H, "x")),
    # The form kept first, then the coefficients read from it rather than from the own rows.
    ("kept form, then coefficients", lambda H: (_qvx.average_neighbor_degree(H),
                                                _qvx.degree_assortativity_coefficient(H),
                                                _qvx.numeric_assortativity_coefficient_rust(H, "x"))),
]


@pytest.mark.parametrize("name,fn", FORM_ENTRIES, ids=[e[0] for e in FORM_ENTRIES])
def test_the_forms_counted_by_shown_keys_agree_on_both_paths(name, fn):
    rng = random.Random(name)
    for run, (n, arcs) in sizes(rng, 120):
        G = keyed_graph(rng, n, arcs, {})
        got, former = both_paths(fn, G)
        assert repr(got) == repr(former), run


def test_kept_answers_follow_edits_copies_and_pickles():
    """Calls twice at a revision (the second from the kept answer), then an edit that changes which
    arcs are one edge: every answer the definition's."""
    rng = random.Random("shown-pairs-edits")
    for run, (n, arcs) in sizes(rng, 40):
        values = {}
        G = keyed_graph(rng, n, arcs, values)
        for tag, H in copies(G, rng):
            vals = dict(values)
            for step in range(3):
                want_d, want_n = defined_coefficient(H), exact_coefficient(H, vals)
                for call in range(2):
                    assert same_bits(_qvx.degree_assortativity_coefficient(H), want_d), (run, tag, step, call)
                    assert same_bits(_qvx.numeric_assortativity_coefficient_rust(H, "x"), want_n), (run, tag, step, call)
                nodes = list(H)
                if step == 0 and len(nodes) > 1:
                    u, v = rng.sample(nodes, 2)
                    H.add_edge(u, v, key="k")
                    H.add_edge(v, u, key=rng.choice(["k", 7, (0, 1)]))  # joined or not by its shown key
                else:
                    edit_between_calls(H, vals, rng)


def test_a_key_whose_text_raises_among_many_pairs_leaves_the_graph_as_it_was():
    rng = random.Random("shown-pairs-shy")
    G = keyed_graph(rng, 400, 9000)
    G.add_edge(7, 8, key=Shy("k"))
    G.add_edge(8, 7, key=Shy("k"))
    G.add_edge(8, 7, key="k")
    edges = list(G.edges(keys=True, data=True))
    want = defined_coefficient(G)
    Shy.shy = True
    try:
        for fn in (_qvx.degree_assortativity_coefficient, _qvx.average_neighbor_degree,
                   lambda H: _qvx.numeric_assortativity_coefficient_rust(H, "x")):
            with pytest.raises(RuntimeError, match="no repr now"):
                fn(G)
    finally:
        Shy.shy = False
    assert list(G.edges(keys=True, data=True)) == edges
    assert same_bits(_qvx.degree_assortativity_coefficient(G), want)
    assert not math.isnan(want)


class Meddler:
    """A key whose repr, once armed, edits the graph it keys: the match of shown keys runs while the
    pairs both ways found on the pool point into the store's rows."""

    armed = False
    graph = None

    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        return isinstance(other, Meddler) and other.name == self.name

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        if Meddler.armed:
            Meddler.graph.add_edge("new", "other", key="z")
            Meddler.graph.remove_node(0)
        return f"Meddler({self.name!r})"


def test_a_key_whose_text_edits_the_graph_is_refused_and_changes_nothing():
    rng = random.Random("shown-pairs-meddler")
    G = keyed_graph(rng, 400, 9000)
    G.add_edge(0, 1, key=Meddler("m"))
    G.add_edge(1, 0, key=Meddler("m"))
    edges = list(G.edges(keys=True, data=True))
    want = defined_coefficient(G)
    Meddler.graph, Meddler.armed = G, True
    try:
        for fn in (_qvx.degree_assortativity_coefficient, _qvx.average_neighbor_degree,
                   lambda H: _qvx.numeric_assortativity_coefficient_rust(H, "x")):
            with pytest.raises(RuntimeError, match="Already borrowed"):
                fn(G)
    finally:
        Meddler.armed = False
    assert list(G.edges(keys=True, data=True)) == edges
    assert same_bits(_qvx.degree_assortativity_coefficient(G), want)


def many_pairs_graph(rng, n, pairs):
    """`pairs` pairs both ways (many runs of the pool's lookups) under shown keys of mixed types:
    the reverse arc under the same shown key (one edge), under another (two), under an int equal
    to the other's internal key but shown apart, or with parallel arcs of different weights."""
    G = _qvx.MultiDiGraph()
    values = {u: rng.choice(PALETTE) for u in range(n)}
    for u in range(n):
        G.add_node(u, x=values[u])
    for _ in range(pairs):
        u, v = rng.sample(range(n), 2)
        key = rng.choice(["a", "b", 3, 2**70, (1, 2), None])
        k = G.add_edge(u, v, key=key, weight=rng.random()) if key is not None else G.add_edge(u, v, weight=rng.random())
        back = rng.random()
        if back < 0.4:
            G.add_edge(v, u, key=k, weight=rng.random())
        elif back < 0.7:
            G.add_edge(v, u, key=rng.choice(["c", 4, (2, 1)]), weight=rng.random())
        else:
            G.add_edge(v, u, weight=rng.random())
            G.add_edge(v, u, key=k, weight=rng.random())
    return G, values


def test_many_pairs_both_ways_looked_up_in_runs_agree_with_the_former_path():
    rng = random.Random("shown-pairs-runs")
    for run in range(3):
        G, values = many_pairs_graph(rng, 3000, 15000 + 5000 * run)
        want_d, want_n = defined_coefficient(G), exact_coefficient(G, values)
        for name, fn, want in (("degree", _qvx.degree_assortativity_coefficient, want_d),
                               ("numeric", lambda H: _qvx.numeric_assortativity_coefficient_rust(H, "x"), want_n)):
            got, former = both_paths(fn, G)
            assert same_bits(got, want), (run, name)
            assert same_bits(former, want), (run, name)
        got, former = both_paths(_qvx.average_neighbor_degree, G)
        assert got == former, run


def test_lookups_off_the_lock_meet_only_whole_edits_of_a_mutator_thread():
    """While the pool looks up shown keys without the lock, another thread keeps adding and removing
    an arc under a key of its own: each edit either waits for the call or is refused as borrowed,
    so every answer is one of the two graphs' (never a mix, never a stale kept answer)."""
    rng = random.Random("shown-pairs-mutator")
    G, _ = many_pairs_graph(rng, 3000, 20000)
    u, v = 0, 1
    entries = [("degree", _qvx.degree_assortativity_coefficient),
               ("numeric", lambda H: _qvx.numeric_assortativity_coefficient_rust(H, "x"))]
    without = {name: fn(G.copy()) for name, fn in entries}
    G.add_edge(u, v, key="mutator")
    with_arc = {name: fn(G.copy()) for name, fn in entries}
    G.remove_edge(u, v, key="mutator")
    for name, _ in entries:
        assert not same_bits(without[name], with_arc[name]), name
    done = threading.Event()
    toggles, refused, bad = [0], [0], []

    def retried(edit):
        while True:
            try:
                return edit()
            except RuntimeError as e:
                if "borrowed" not in str(e):
                    raise
                refused[0] += 1

    def mutator():
        try:
            while not done.is_set():
                retried(lambda: G.add_edge(u, v, key="mutator"))
                retried(lambda: G.remove_edge(u, v, key="mutator"))
                toggles[0] += 1
        except BaseException as e:  # reported by the main thread
            bad.append(e)

    t = threading.Thread(target=mutator)
    t.start()
    try:
        for call in range(40):
            name, fn = entries[call % 2]
            got = retried(lambda: fn(G))
            if not (same_bits(got, without[name]) or same_bits(got, with_arc[name])):
                bad.append((call, name, got))
    finally:
        done.set()
        t.join(60)
    assert not t.is_alive() and not bad, bad
    assert toggles[0] > 0, (toggles, refused)
    assert not G.has_edge(u, v, key="mutator")
    for name, fn in entries:
        assert same_bits(fn(G), without[name]), name
