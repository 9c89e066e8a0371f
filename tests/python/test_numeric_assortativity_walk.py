"""numeric_assortativity_coefficient_rust against its definition on seeded graphs of the four classes:
the Pearson correlation of the values at the two ends of every edge taken both ways, a multigraph's
parallel edges each counted, a node without a value counted as 0.0 when some node holds +0.0
and left out with its edges otherwise; with node removals
(holes in the node table), value edits through the live node dicts and new edges between calls.
Then bit for bit against the mixing-matrix sums, over edits of every kind between calls (the values
are read from the live dicts without a sync, and a Graph's answer may be kept for the next call),
keys and values read as the store would hold them, and kept answers across graphs and threads."""

import math
import pickle
import random
import struct
import threading

import pytest

from quorvex import _qvx

CLASSES = ["Graph", "DiGraph", "MultiGraph", "MultiDiGraph"]


def undirected_edge_counts(G):
    """The edges of the undirected form with the number of edges each stands for."""
    counts = {}
    if G.is_multigraph() and G.is_directed():
        keys = {}
        for u, v, k in G.edges(keys=True):
            keys.setdefault(frozenset((u, v)), set()).add(k)
        return {tuple(p) if len(p) == 2 else (next(iter(p)),) * 2: len(ks) for p, ks in keys.items()}
    for e in G.edges(keys=True) if G.is_multigraph() else G.edges():
        p = frozenset(e[:2])
        counts[p] = counts.get(p, 0) + 1 if G.is_multigraph() else 1
    return {tuple(p) if len(p) == 2 else (next(iter(p)),) * 2: c for p, c in counts.items()}


def definition(G, attr):
    pairs = []
    # +0.0 itself (not -0.0) stands in for a missing value, if some node holds it
    zero_held = any(attr in d and math.copysign(1.0, float(d[attr])) > 0 and float(d[attr]) == 0.0
                    for _, d in G.nodes(data=True))
    fill = 0.0 if zero_held else None
    for (u, v), c in undirected_edge_counts(G).items():
        xu, xv = G.nodes[u].get(attr, fill), G.nodes[v].get(attr, fill)
        if xu is None or xv is None:
            continue
        pairs += [(float(xu), float(xv)), (float(xv), float(xu))] * c
    if not pairs:
        return 0.0
    t = len(pairs)
    mean = sum(a for a, _ in pairs) / t
    var = sum(a * a for a, _ in pairs) / t - mean * mean
    cov = sum(a * b for a, b in pairs) / t - mean * mean
    if abs(var) < 1e-15:
        return math.nan
    return cov / var


def random_graph(cls, rng):
    G = getattr(_qvx, cls)()
    n = rng.randint(2, 9)
    for u in rng.sample(range(n), n):
        if rng.random() < 0.85:
            G.add_node(u, x=rng.choice([0, 1, 2, 3, 2.5, -1, 7]))
        else:
            G.add_node(u)
    for _ in range(rng.randint(1, 3 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v or rng.random() < 0.2:
            G.add_edge(u, v)
    if G.is_multigraph():
        # a parallel edge on a pair already joined
        edges = list(G.edges())
        if edges:
            G.add_edge(*rng.choice(edges))
    return G


def check(G):
    got = _qvx.numeric_assortativity_coefficient_rust(G, "x")
    want = definition(G, "x")
    if math.isnan(want):
        assert math.isnan(got)
    else:
        assert got == pytest.approx(want, rel=1e-9, abs=1e-12)


@pytest.mark.parametrize("cls", CLASSES)
def test_numeric_assortativity_is_the_correlation_of_the_edge_ends(cls):
    rng = random.Random(f"numeric-{cls}")
    for _ in range(150):
        G = random_graph(cls, rng)
        check(G)
        nodes = list(G)
        G.remove_node(rng.choice(nodes))  # a hole in the node table
        check(G)
        if len(G):
            G.nodes[rng.choice(list(G))]["x"] = rng.choice([5, 0.5, -3])
            check(G)
            u, v = rng.choice(list(G)), rng.choice(list(G))
            G.add_edge(u, v)
            check(G)


# ---- the coefficient as the store would compute it, bit for bit, from values kept beside the graph ----


def bits(v):
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def number(v):
    """The number a stored value reads as: bools and ints as floats, numeric text parsed."""
    if isinstance(v, bool):
        return 1.0 if v else 0.0
    if isinstance(v, str):
        return float(v)
    return float(v)


def exact_coefficient(G, values):
    """The mixing-matrix coefficient with every sum in its fixed order: the distinct values by bit
    pattern, C from both orientations of each edge (a parallel edge each time, a self-loop twice
    in its cell), M = C / T, row sums from -0.0, the moments from -0.0, the numerator from 0.0."""
    xs = {n: number(v) for n, v in values.items() if n in G}
    distinct = sorted({bits(x) for x in xs.values()})
    if distinct and distinct[0] == 0:  # some node holds +0.0: a node without a value reads as it
        xs.update({n: 0.0 for n in G if n not in xs})
    k = len(distinct)
    if k == 0:
        return 0.0
    place = {b: i for i, b in enumerate(distinct)}
    x = [struct.unpack("<d", struct.pack("<Q", b))[0] for b in distinct]
    c = [[0] * k for _ in range(k)]
    for (u, v), times in undirected_edge_counts(G).items():
        if u not in xs or v not in xs:
            continue
        i, j = place[bits(xs[u])], place[bits(xs[v])]
        c[i][j] += times
        c[j][i] += times
    t = sum(map(sum, c))
    if t == 0:
        return 0.0
    m = [[c[i][j] / t for j in range(k)] for i in range(k)]
    a = []
    for i in range(k):
        s = -0.0
        for j in range(k):
            s += m[i][j]
        a.append(s)
    b = a
    mu_b = e_b = mu_a = e_a = -0.0
    for j in range(k):
        mu_b += b[j] * x[j]
        e_b += (b[j] * x[j]) * x[j]
    for i in range(k):
        mu_a += a[i] * x[i]
        e_a += (a[i] * x[i]) * x[i]
    p = (e_a - mu_a * mu_a) * (e_b - mu_b * mu_b)
    sigma = math.sqrt(p) if p >= 0 else math.nan
    if abs(sigma) < 1e-15:
        return math.nan
    num = 0.0
    for i in range(k):
        for j in range(k):
            num += (m[i][j] - b[i] * a[j]) * (x[j] * x[i])
    return num / sigma


def same_bits(got, want):
    return (math.isnan(got) and math.isnan(want)) or bits(got) == bits(want)


PALETTE = [0, 1, 2, 3, -1, 7, 2.5, 0.5, -0.0, True, False, "4", "1.5", 2**70]


def edit_between_calls(G, values, rng):
    """One change of a kind whose effect a reader of stale values would miss; `values` follows it."""
    nodes = list(G)
    n = rng.choice(nodes) if nodes else None
    kind = rng.randrange(10)
    if n is None or kind == 0:
        u = max([v for v in nodes if isinstance(v, int)], default=-1) + 1
        G.add_node(u, x=(v := rng.choice(PALETTE)))  # read from the store: no dict handed out
        values[u] = v
    elif kind == 1:
        G.nodes[n]["x"] = v = rng.choice(PALETTE)  # through the live dict
        values[n] = v
    elif kind == 2:
        if "x" in G.nodes[n]:
            del G.nodes[n]["x"]
        values.pop(n, None)
    elif kind == 3:
        d = G.nodes[n]
        d.clear()
        d.update(y=1, x=(v := rng.choice(PALETTE)))
        values[n] = v
    elif kind == 4:
        G.add_node(n, x=(v := rng.choice(PALETTE)))  # through the store, the live dict kept
        values[n] = v
    elif kind == 5:
        G.remove_node(n)  # a hole in the node table
        values.pop(n, None)
    elif kind == 6:
        G.add_edge(n, rng.choice(nodes))
    elif kind == 7 and G.number_of_edges():
        G.remove_edge(*next(iter(G.edges())))
    elif kind == 8:
        G._qvx_sync_attrs_to_inner()  # the store catches up, then more edits follow
        G.nodes[n]["x"] = v = rng.choice(PALETTE)
        values[n] = v
    else:
        # the same value object at another node: only its place changes
        m = rng.choice(nodes)
        if n in values:
            G.nodes[m]["x"] = values[m] = values[n]


@pytest.mark.parametrize("cls", CLASSES)
def test_numeric_assortativity_follows_every_edit_between_calls_bit_for_bit(cls):
    rng = random.Random(f"numeric-edits-{cls}")
    for round_ in range(60):
        G = getattr(_qvx, cls)()
        values = {}
        n = rng.randint(2, 12)
        for u in range(n):
            if rng.random() < 0.8:
                values[u] = rng.choice(PALETTE)
                G.add_node(u, x=values[u])
            else:
                G.add_node(u)
        for _ in range(rng.randint(1, 3 * n)):
            u, v = rng.randrange(n), rng.randrange(n)
            if u != v or rng.random() < 0.2:
                for _ in range(rng.choice([1, 2]) if G.is_multigraph() else 1):
                    G.add_edge(u, v)
        # some nodes' dicts handed out (and so read live), the others read from the store
        for u in rng.sample(range(n), n // 2):
            G.nodes[u]
        for step in range(8):
            want = exact_coefficient(G, values)
            for again in range(3):  # from the second call on, the answer may be kept
                got = _qvx.numeric_assortativity_coefficient_rust(G, "x")
                assert same_bits(got, want), (cls, round_, step, again, got, want)
            edit_between_calls(G, values, rng)


class NamedX:
    """A key that is no str but whose text is the attribute's name."""

    def __str__(self):
        return "x"


class StrX(str):
    pass


class Hostile:
    """Equality and hashing raise once armed (after the object went into a dict)."""

    armed = False

    def __init__(self, number=3.5):
        self.number = number

    def __hash__(self):
        if Hostile.armed:
            raise RuntimeError("hash")
        return hash("x")

    def __eq__(self, other):
        if Hostile.armed:
            raise RuntimeError("eq")
        return self is other

    def __float__(self):
        return self.number


class BadText:
    def __str__(self):
        raise KeyError("no text")


@pytest.fixture
def path_ab():
    G = _qvx.Graph()
    G.add_edge("a", "b")
    G.add_edge("b", "c")
    G.nodes["a"]["x"] = 1
    G.nodes["c"]["x"] = 3
    yield G
    Hostile.armed = False


@pytest.mark.parametrize(
    "fill, value",
    [
        (lambda d: d.update({NamedX(): 2}), 2),  # stored under the key's text
        (lambda d: d.update({StrX("x"): 2.0}), 2.0),
        (lambda d: d.update({"x": 2, Hostile(): 9}), 2),  # a key that raises is only walked past
        (lambda d: d.update(x=Hostile(2.0)), 2.0),  # a value that raises on == and hash()
        (lambda d: d.update(x=5, y=BadText()), 5),  # another key's value is not read
    ],
)
def test_numeric_assortativity_reads_keys_and_values_as_the_store_would(path_ab, fill, value):
    fill(path_ab.nodes["b"])
    Hostile.armed = True
    got = _qvx.numeric_assortativity_coefficient_rust(path_ab, "x")
    assert same_bits(got, exact_coefficient(path_ab, {"a": 1, "b": value, "c": 3}))
    Hostile.armed = False
    # the graph is unchanged by the call: a second one and the data agree
    assert same_bits(_qvx.numeric_assortativity_coefficient_rust(path_ab, "x"), got)


def test_numeric_assortativity_raises_what_converting_the_value_raises(path_ab):
    path_ab.nodes["b"]["x"] = BadText()
    with pytest.raises(KeyError, match="no text"):
        _qvx.numeric_assortativity_coefficient_rust(path_ab, "x")
    d = path_ab.nodes["b"]
    d["x"] = d  # a value holding itself
    with pytest.raises(ValueError, match="attribute value contains itself"):
        _qvx.numeric_assortativity_coefficient_rust(path_ab, "x")
    d["x"] = "many"
    with pytest.raises(ValueError, match="node 'b' has an unusable value for 'x': 'many'"):
        _qvx.numeric_assortativity_coefficient_rust(path_ab, "x")
    d["x"] = 2
    assert _qvx.numeric_assortativity_coefficient_rust(path_ab, "x") == exact_coefficient(
        path_ab, {"a": 1, "b": 2, "c": 3}
    )
    path_ab._qvx_sync_attrs_to_inner()
    assert {n: d["x"] for n, d in path_ab.nodes(data=True)} == {"a": 1, "b": 2, "c": 3}


# ---- a Graph's answer is kept for the next call: every change of edges or values must tell ----


def pair_graph(edges, values):
    G = _qvx.Graph()
    G.add_nodes_from(range(6))
    G.add_edges_from(edges)
    for n, v in values.items():
        G.nodes[n]["x"] = v
    return G


RING = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 0)]
STAR = [(0, 1), (0, 2), (0, 3), (0, 4), (0, 5), (1, 2)]
VALUES = {0: 1, 1: 2, 2: 3, 3: 1, 4: 5, 5: 2}


def test_kept_answers_follow_value_edits_that_leave_the_store_as_it_was():
    G = pair_graph(RING, VALUES)
    values = dict(VALUES)
    rng = random.Random("kept-values")
    for _ in range(40):
        for _ in range(3):  # from the second call on, the answer may be kept
            assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), exact_coefficient(G, values))
        n = rng.randrange(6)
        if rng.random() < 0.2:
            G.nodes[n].pop("x", None)  # the store's revision does not move for live edits
            values.pop(n, None)
        else:
            G.nodes[n]["x"] = values[n] = rng.choice([1, 2, 3, 5, 2.5, -1])


def test_kept_answers_tell_graphs_and_their_pasts_apart():
    # Graphs of one revision and one set of values, but other edges: called in turn, cleared and
    # rebuilt, copied and unpickled.
    ring, star = pair_graph(RING, VALUES), pair_graph(STAR, VALUES)
    want_ring, want_star = exact_coefficient(ring, VALUES), exact_coefficient(star, VALUES)
    assert not same_bits(want_ring, want_star)
    # each asked twice (an answer is kept from the second call at a revision on), then in turn
    for G, want in [(ring, want_ring), (ring, want_ring), (star, want_star), (star, want_star)] * 2:
        assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want)
    for _ in range(3):
        assert same_bits(_qvx.numeric_assortativity_coefficient_rust(ring, "x"), want_ring)
        assert same_bits(_qvx.numeric_assortativity_coefficient_rust(star, "x"), want_star)
    G = pair_graph(RING, VALUES)
    for _ in range(3):
        assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want_ring)
    G.clear()
    G.add_nodes_from(range(6))
    G.add_edges_from(STAR)
    for n, v in VALUES.items():
        G.nodes[n]["x"] = v
    assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), want_star)
    G.remove_edge(1, 2)
    G.add_edge(1, 3)  # the same number of edges, another walk
    assert same_bits(_qvx.numeric_assortativity_coefficient_rust(G, "x"), exact_coefficient(G, VALUES))
    for H in (pickle.loads(pickle.dumps(ring)), ring.copy()):
        for _ in range(3):
            assert same_bits(_qvx.numeric_assortativity_coefficient_rust(H, "x"), want_ring)
        H.add_edge(0, 3)
        for _ in range(3):
            assert same_bits(_qvx.numeric_assortativity_coefficient_rust(H, "x"), exact_coefficient(H, VALUES))
    assert same_bits(_qvx.numeric_assortativity_coefficient_rust(ring, "x"), want_ring)


def test_kept_answers_hold_across_threads():
    ring, star = pair_graph(RING, VALUES), pair_graph(STAR, VALUES)
    want = {id(ring): exact_coefficient(ring, VALUES), id(star): exact_coefficient(star, VALUES)}
    bad = []

    def calls(order):
        for G in order * 25:
            got = _qvx.numeric_assortativity_coefficient_rust(G, "x")
            if not same_bits(got, want[id(G)]):
                bad.append(got)

    threads = [threading.Thread(target=calls, args=(o,)) for o in ([ring, ring, star], [star, star, ring]) * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert not bad and not any(t.is_alive() for t in threads)
