"""Burt's constraint and effective size of multigraphs: a tie is as strong as its parallel edges are
many (arcs, for the directed forms). A hand-made multigraph whose first parallel edges give other
answers, then seeded small graphs of the four classes against definitions written here."""

import math
import random

import pytest

import quorvex._qvx as q
from multigraph_helpers import copies, random_bundled_graph, random_keyed_graph, reciprocal_kinds

CLASSES = [q.Graph, q.DiGraph, q.MultiGraph, q.MultiDiGraph]
RUNS = 300


def test_parallel_edges_make_a_stronger_tie():
    # a - b three times (weights 9, 1, 1: the first is no weight the measures read), a - c once,
    # b - c once. a's shares: b 3/4, c 1/4.
    G = q.MultiGraph()
    G.add_edge("a", "b", weight=9)
    G.add_edge("a", "c", weight=1)
    G.add_edge("a", "b", weight=1)
    G.add_edge("b", "c", weight=1)
    G.add_edge("a", "b", weight=1)
    # local(a, b) = (3/4 + 1/4 * 1/2)^2, local(a, c) = (1/4 + 3/4 * 1/4)^2
    assert q.local_constraint_rust(G, "a", "b") == pytest.approx((3 / 4 + 1 / 8) ** 2)
    assert q.local_constraint_rust(G, "a", "c") == pytest.approx((1 / 4 + 3 / 16) ** 2)
    assert q.constraint_rust(G)["a"] == pytest.approx((7 / 8) ** 2 + (7 / 16) ** 2)
    # effective size of a: 2 - (p(a, c) m(b, c) + p(a, b) m(c, b)) = 2 - (1/4 * 1/3 + 3/4 * 1)
    assert q.effective_size_rust(G)["a"] == pytest.approx(2 - (1 / 12 + 3 / 4))
    D = q.MultiDiGraph()
    for u, v in [("a", "b"), ("a", "c"), ("a", "b"), ("b", "c"), ("c", "a")]:
        D.add_edge(u, v, weight=1)
    # Mutual weights of a: b 2, c 2 (a -> c and c -> a); of b: a 2, c 1; of c: a 2, b 1.
    assert q.constraint_directed_rust(D)["a"] == pytest.approx(2 * (1 / 2 + 1 / 2 * 1 / 3) ** 2)
    assert q.effective_size_directed_rust(D)["a"] == pytest.approx(2 - 2 * (2 * 1 / 4) / 2)


def random_graph(cls, rng):
    return random_bundled_graph(cls, rng, 6, 11)


def strengths(G):
    """{frozenset pair: strength} of the undirected form (a MultiDiGraph's arcs of a pair merged
    where they share a key, as its to_undirected makes them)."""
    c = {}
    if G.is_directed() and G.is_multigraph():
        keys = {}
        for u, v, k in G.edges(keys=True):
            keys.setdefault(frozenset((u, v)), set()).add(k)
        return {p: len(ks) for p, ks in keys.items()}
    for u, v in G.edges():
        p = frozenset((u, v))
        c[p] = c.get(p, 0) + 1 if G.is_multigraph() else 1
    return c


def undirected_expected(G):
    c = strengths(G)
    s = lambda u, v: c[frozenset((u, v))]
    rows = {u: sorted({v for p in c if u in p for v in (p - {u} or {u})}) for u in G}
    total = {u: sum(s(u, v) for v in rows[u]) for u in G}
    p = lambda u, v: s(u, v) / total[u]
    constraint, local = {}, {}
    for e in G:
        for v in G:
            if not rows[e]:
                local[(e, v)] = 0.0
                continue
            direct = p(e, v) if v in rows[e] else 0.0
            ind = sum(p(w, v) * p(e, w) for w in rows[e] if w not in (e, v) and v in rows[w])
            local[(e, v)] = (direct + ind) ** 2
        acc = {x: sum(p(f, x) * p(e, f) for f in rows[e] if x in rows[f] and x != f) for x in rows[e]}
        constraint[e] = sum((acc[v] + p(e, v)) ** 2 for v in rows[e]) if rows[e] else 0.0
    effective = {}
    if all(x == 1 for x in c.values()):
        # Each pair one edge: deg - 2t / deg over the rows (a self-loop in its own row).
        for j in G:
            d = len(rows[j])
            tied = sum(1 for a in rows[j] for b in rows[a] if b in rows[j])
            effective[j] = d - 2 * (tied // 2) / d if d else 0.0
    else:
        # Burt's weighted form; a self-loop is no tie.
        nb = {u: [v for v in rows[u] if v != u] for u in G}
        tot = {u: sum(s(u, v) for v in nb[u]) for u in G}
        top = {u: max([s(u, v) for v in nb[u]], default=0) for u in G}
        for e in G:
            if not tot[e]:
                effective[e] = 0.0
                continue
            effective[e] = sum(
                1 - sum((s(e, b) / tot[e]) * (s(a, b) / top[a]) for b in nb[a] if b != e and b in nb[e]) for a in nb[e]
            )
    return constraint, local, effective


def directed_expected(G):
    arcs = {}
    for u, v in G.edges():
        if u != v:
            arcs[(u, v)] = arcs.get((u, v), 0) + 1 if G.is_multigraph() else 1
    a = lambda x, y: arcs.get((x, y), 0)
    m = lambda x, y: a(x, y) + a(y, x)
    nbr = {x: [y for y in G if m(x, y)] for x in G}
    T = {x: sum(m(x, y) for y in nbr[x]) for x in G}
    M = {x: max([m(x, y) for y in nbr[x]], default=0) for x in G}
    P = lambda x, y: m(x, y) / T[x]
    constraint, effective = {}, {}
    for t in G:
        if not any(a(t, y) for y in G):
            constraint[t] = math.nan
        else:
            constraint[t] = sum(
                (P(t, u) + sum(P(t, b) * P(b, u) for b in nbr[t] if u in nbr[b])) ** 2 for u in nbr[t]
            )
        if not nbr[t]:
            effective[t] = math.nan
        else:
            effective[t] = sum(
                1 - sum(m(t, w) * m(k, w) for w in nbr[t] if w in nbr[k]) / (M[k] * T[t]) for k in nbr[t]
            )
    return constraint, effective


def close(got, want):
    assert list(got) == list(want)
    for k, w in want.items():
        assert (math.isnan(w) and math.isnan(got[k])) or got[k] == pytest.approx(w, rel=1e-12, abs=1e-12), k


@pytest.mark.parametrize("cls", CLASSES)
def test_seeded_graphs_match_the_definitions(cls):
    rng = random.Random(f"holes-{cls.__name__}")
    stronger = 0
    for run in range(RUNS):
        G = random_graph(cls, rng)
        constraint, local, effective = undirected_expected(G)
        stronger += any(x > 1 for x in strengths(G).values())
        close(q.constraint_rust(G), constraint)
        close(q.effective_size_rust(G), effective)
        for (u, v), w in local.items():
            assert q.local_constraint_rust(G, u, v) == pytest.approx(w, rel=1e-12, abs=1e-12), (run, u, v)
        if G.is_directed():
            dc, de = directed_expected(G)
            close(q.constraint_directed_rust(G), dc)
            close(q.effective_size_directed_rust(G), de)
    assert stronger > RUNS // 4 or not cls.is_multigraph(cls())


@pytest.mark.parametrize("cls", [q.MultiGraph, q.MultiDiGraph])
def test_keyed_graphs_answer_alike_on_their_copies(cls):
    """Tie strengths count a MultiDiGraph's reverse arcs as one edge only under a key the user gave
    both: the graph, its pickle, its copy() and a rebuild in another order match the definition."""
    rng = random.Random(f"keyed-holes-{cls.__name__}")
    apart = 0
    for run in range(RUNS // 2):
        G = random_keyed_graph(cls, rng, 6, 9)
        apart += reciprocal_kinds(G)[1]
        constraint, local, effective = undirected_expected(G)
        for tag, H in copies(G, rng):
            close(q.constraint_rust(H), {x: constraint[x] for x in H})  # in the copy's node order
            close(q.effective_size_rust(H), {x: effective[x] for x in H})
            for (u, v), w in local.items():
                assert q.local_constraint_rust(H, u, v) == pytest.approx(w, rel=1e-12, abs=1e-12), (run, tag, u, v)
    assert apart > RUNS // 10 or cls is q.MultiGraph
