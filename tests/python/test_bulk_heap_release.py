"""Large edge batches hand the heap's free pages back to the system once, after the attempt that did
the work: a list of attributed edges first declined by the plain-pair batch must not release in
between, or the pages of a graph dropped just before (which the build would reuse) are given back
and faulted in afresh. What the builds make is the graph the per-item path makes, node, edge and row
orders included, on batches large enough to take the release."""

import random

import pytest

from quorvex import _qvx

# Batches from this many items release the heap when they end (smaller ones free too little).
BULK = 1 << 16


def triples(rng, m, n):
    return [(rng.randrange(n), rng.randrange(n), {"weight": rng.random()}) for _ in range(m)]


def pairs(rng, m, n):
    return [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]


def mixed(rng, m, n):
    # Plain pairs the plain batch stages before it meets the attributed edge at the end.
    return pairs(rng, m - 1, n) + [(0, 1, {"weight": 0.5})]


def build_ctor(cls, rows):
    return cls(rows)


def build_add(cls, rows):
    G = cls()
    G.add_edges_from(rows)
    return G


def build_nodes_first(cls, rows):
    G = cls()
    G.add_nodes_from(range(max(max(r[0], r[1]) for r in rows) + 1))
    G.add_edges_from(rows)
    return G


def per_item(cls, rows, nodes_first=False):
    G = cls()
    if nodes_first:
        G.add_nodes_from(range(max(max(r[0], r[1]) for r in rows) + 1))
    for r in rows:
        if len(r) == 3:
            G.add_edge(r[0], r[1], **r[2])
        else:
            G.add_edge(r[0], r[1])
    return G


def picture(G):
    out = {
        "nodes": list(G.nodes(data=True)),
        "edges": list(G.edges(data=True)),
        "adj": [(u, [(v, dict(d)) for v, d in G.adj[u].items()]) for u in G],
    }
    if G.is_directed():
        out["pred"] = [(u, list(G.pred[u])) for u in G]
    return out


CASES = [
    # (rows, build, nodes first)
    (triples, build_ctor, False),
    (triples, build_add, False),
    (triples, build_nodes_first, True),
    (pairs, build_ctor, False),
    (mixed, build_ctor, False),
    (mixed, build_add, False),
]


@pytest.mark.parametrize("cname", ["Graph", "DiGraph"])
@pytest.mark.parametrize("make_rows,build,nodes_first", CASES, ids=lambda c: getattr(c, "__name__", str(c)))
def test_one_release_per_large_batch_and_the_per_item_graph(cname, make_rows, build, nodes_first, hooks):
    cls = getattr(_qvx, cname)
    rng = random.Random(f"{cname} {make_rows.__name__} {build.__name__}")
    rows = make_rows(rng, BULK + rng.randrange(1000), rng.choice([500, 7000, 40000]))
    # A graph dropped just before the build, as in a loop of builds.
    dropped = build(cls, rows)
    del dropped
    before = hooks.heap_releases()
    G = build(cls, rows)
    assert hooks.heap_releases() - before == 1
    assert picture(G) == picture(per_item(cls, rows, nodes_first))


@pytest.mark.parametrize("cname", ["Graph", "DiGraph"])
def test_small_batches_do_not_release(cname, hooks):
    cls = getattr(_qvx, cname)
    rows = triples(random.Random(3), 2000, 300)
    before = hooks.heap_releases()
    G = cls(rows)
    G.add_edges_from(rows)
    assert hooks.heap_releases() == before
    assert picture(G) == picture(per_item(cls, rows + rows))


@pytest.mark.parametrize("cname", ["Graph", "DiGraph"])
def test_seeded_builds_are_the_per_item_graphs(cname):
    # Small graphs of every layout the batches take (lists of pairs only, of triples only, of both):
    # repeats (later values win), self-loops, several keys, nodes given first or not.
    cls = getattr(_qvx, cname)
    rng = random.Random(11)
    for _ in range(400):
        n = rng.randrange(1, 30)
        share_of_pairs = rng.choice([0.0, 0.0, 1.0, 0.3])
        rows = []
        for _ in range(rng.randrange(0, 60)):
            u, v = rng.randrange(n), rng.randrange(n)
            if rng.random() < share_of_pairs:
                rows.append((u, v))
            elif rng.random() < 0.7:
                rows.append((u, v, {"weight": rng.choice([rng.random(), rng.randrange(5)])}))
            else:
                rows.append((u, v, {"weight": rng.random(), "c": rng.choice("xyz")}))
        if not rows:
            continue
        nodes_first = rng.random() < 0.3
        G = build_nodes_first(cls, rows) if nodes_first else rng.choice([build_ctor, build_add])(cls, rows)
        assert picture(G) == picture(per_item(cls, rows, nodes_first)), rows
