"""Directed graphs built whole leave their edge index to the first lookup: random digraphs, directed
copies of a Graph, directed set operators, DiGraph reads. Each producer on a seeded table against its
definition (plain Python on random.Random, or adding each node and then each arc in turn): nodes and
arcs in order, successor and predecessor rows; then every ordered pair of nodes asked from its
source (a drawn arc found, its reverse only when drawn too), on the graph and on a copy made before
any lookup; then edits that go through the index."""

import io
import random

import pytest

from quorvex import _qvx
from quorvex._qvx import DiGraph, Graph
from test_generators_classic_random import fast_gnp_oracle, gnm_oracle, gnp_oracle
from test_generators_growth import gn_oracle, gnc_oracle, gnr_oracle


def fast_gnp_digraph_definition(n, p, r):
    """Two gap passes over the pairs w < v: the first gives w -> v, the second v -> w."""
    if n < 2 or p <= 0.0:
        return []
    first = [(w, v) for v, w in fast_gnp_oracle(n, p, r)]
    return first + [(v, w) for v, w in fast_gnp_oracle(n, p, r)]


def per_item(nodes, arcs):
    D = DiGraph()
    for n in nodes:
        D.add_node(n)
    for u, v, *d in arcs:
        D.add_edge(u, v, **(d[0] if d else {}))
    return D


def shape(D):
    return (list(D), list(D.edges(data=True)), [(n, list(D.succ[n])) for n in D], [(n, list(D.pred[n])) for n in D])


def unordered(D):
    """Nodes, arcs with data and both row sides, orders aside (the edits' own orders follow the rows)."""
    return (sorted(map(repr, D)), sorted(map(repr, D.edges(data=True))),
            sorted((repr(n), sorted(map(repr, D.succ[n])), sorted(map(repr, D.pred[n]))) for n in D))


def random_graph(rng, cls=Graph):
    G = cls()
    n = rng.choice([1, 4, 9, 25])
    name = (lambda i: i) if rng.random() < 0.5 else (lambda i: f"n{i}")
    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        G.add_node(name(i))
    for _ in range(rng.randrange(3 * n + 1)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.1:
            v = u
        G.add_edge(name(u), name(v), **({"w": rng.random()} if rng.random() < 0.4 else {}))
        if cls is DiGraph and rng.random() < 0.3:
            G.add_edge(name(v), name(u), w=rng.randrange(9))
    if n > 2 and rng.random() < 0.3:
        G.remove_node(name(rng.randrange(n)))
    return G


def check_lookups(D, arcs, rng):
    """Every ordered pair from its source, on D and on a copy made before any lookup; then edits."""
    copy = D.copy()
    nodes = list(D)
    want = {(u, v) for u, v, *_ in arcs}
    for g in (D, copy):
        for u in nodes:
            for v in nodes:
                assert g.has_edge(u, v) == ((u, v) in want), (u, v)
                assert (v in g.succ[u]) == ((u, v) in want) and (u in g.pred[v]) == ((u, v) in want)
        for u, v, *d in arcs:
            assert dict(g[u][v]) == (d[0] if d else {})
    if not nodes:
        return
    # Edits through the index: removals of drawn arcs, an arc added again, a new node's arcs.
    ref = per_item(nodes, arcs)
    for g in (D, copy, ref):
        for u, v, *_ in arcs[::5]:
            g.remove_edge(u, v)
        g.add_edge(nodes[0], nodes[-1], mark=1)
        g.add_edge("new", nodes[len(nodes) // 2])
    for g in (D, copy):
        assert unordered(g) == unordered(ref)
        for u, v, *_ in arcs:
            assert g.has_edge(u, v) == ref.has_edge(u, v)
    for u, v, *_ in arcs[::5]:
        if ref.has_edge(u, v):
            continue
        with pytest.raises(Exception):
            D.remove_edge(u, v)


GENERATORS = {
    "gnm": (lambda n, s: _qvx.gnm_random_digraph(n, min(3 * n, n * (n - 1) // 2), s),
            lambda n, r: gnm_oracle(n, min(3 * n, n * (n - 1) // 2), r, True)),
    "gnm_dense": (lambda n, s: _qvx.gnm_random_digraph(n, n * (n - 1) - 2, s),
                  lambda n, r: gnm_oracle(n, n * (n - 1) - 2, r, True)),
    "gnp": (lambda n, s: _qvx.gnp_random_digraph(n, 0.15, s), lambda n, r: gnp_oracle(n, 0.15, r, True)),
    "fast_gnp": (lambda n, s: _qvx.fast_gnp_random_graph(n, 0.2, s, directed=True),
                 lambda n, r: fast_gnp_digraph_definition(n, 0.2, r)),
    # The growth models: every source links to older nodes only, gnc copying whole target lists.
    "gn": (lambda n, s: _qvx.gn_graph(n, s), gn_oracle),
    "gnc": (lambda n, s: _qvx.gnc_graph(n, s), gnc_oracle),
    "gnr": (lambda n, s: _qvx.gnr_graph(n, 0.4, s), lambda n, r: gnr_oracle(n, 0.4, r)),
}


@pytest.mark.parametrize("kind", sorted(GENERATORS))
def test_random_digraphs_against_their_definitions(kind):
    make, definition = GENERATORS[kind]
    for seed in range(80):
        c = random.Random(seed)
        n = c.randint(3, 30)
        D = make(n, seed)
        arcs = definition(n, random.Random(seed))
        assert type(D) is DiGraph and all(type(u) is int for u in D)
        assert shape(D) == shape(per_item(range(n), arcs)), (kind, seed)
        check_lookups(D, arcs, c)


LARGE = {
    "gnm": (lambda r: _qvx.gnm_random_digraph(4000, 60000, r), lambda r: gnm_oracle(4000, 60000, r, True)),
    "fast_gnp": (lambda r: _qvx.fast_gnp_random_graph(4000, 0.004, r, directed=True),
                 lambda r: fast_gnp_digraph_definition(4000, 0.004, r)),
    "gnc": (lambda r: _qvx.gnc_graph(4000, r), lambda r: gnc_oracle(4000, r)),
    "gnr": (lambda r: _qvx.gnr_graph(4000, 0.5, r), lambda r: gnr_oracle(4000, 0.5, r)),
}


@pytest.mark.parametrize("kind", sorted(LARGE))
def test_large_random_digraphs_find_every_arc(kind):
    make, definition = LARGE[kind]
    r, probe = random.Random(5), random.Random(5)
    D = make(r)
    arcs = definition(probe)
    assert r.getstate() == probe.getstate()
    H = D.copy()
    want = set(arcs)
    c = random.Random(1)
    for g in (D, H):
        assert all(g.has_edge(u, v) for u, v in arcs)
        for _ in range(3000):
            u, v = c.randrange(4000), c.randrange(4000)
            assert g.has_edge(u, v) == ((u, v) in want)
    assert list(H.edges()) == list(D.edges()) == [e for e in per_item(range(4000), arcs).edges()]


@pytest.mark.parametrize("kind", sorted(GENERATORS))
def test_random_digraph_revision_is_one_step_per_node_and_arc(hooks, kind):
    make, definition = GENERATORS[kind]
    for seed in range(30):
        n = random.Random(seed).randint(2, 30)
        D = make(n, seed)
        assert hooks.store_revision(D) == n + len(definition(n, random.Random(seed))), (kind, seed)


def bidirected_arcs(G, row_major):
    """The arcs of a Graph's directed copy: each edge of G.edges() as (u, v) then (v, u), or each
    node's row in order; data the edge's."""
    if row_major:
        return [(u, v, dict(d)) for u in G for v, d in G.adj[u].items()]
    out = []
    for u, v, d in G.edges(data=True):
        out.append((u, v, dict(d)))
        if u != v:
            out.append((v, u, dict(d)))
    return out


def to_directed(G):
    return G.to_directed()


def absorb_bidirected(G):
    D = DiGraph()
    assert _qvx.digraph_absorb_graph_bidirected(D, G)
    return D


@pytest.mark.parametrize("convert, row_major", [(to_directed, False), (absorb_bidirected, True)],
                         ids=["to_directed", "digraph_absorb_graph_bidirected"])
def test_directed_copies_of_a_graph_find_every_arc(convert, row_major):
    for seed in range(150):
        rng = random.Random(seed)
        G = random_graph(rng)
        if rng.random() < 0.3:
            for u, v, d in G.edges(data=True):  # a data pass, some dicts edited
                if rng.random() < 0.3:
                    d["e"] = 1
        D = convert(G)
        arcs = bidirected_arcs(G, row_major)
        want = per_item(list(G), arcs)
        assert sorted(map(repr, D.edges(data=True))) == sorted(map(repr, want.edges(data=True)))
        assert [(n, sorted(map(repr, D.succ[n]))) for n in D] == [(n, sorted(map(repr, want.succ[n]))) for n in want]
        check_lookups(D, arcs, rng)


SET_OPS = ["union", "difference", "intersection", "symmetric_difference", "compose"]


def set_arcs(op, g, h):
    ga, ha = list(g.edges()), list(h.edges())
    gs, hs = set(ga), set(ha)
    return {
        "union": ga + [a for a in ha if a not in gs],
        "compose": ha + [a for a in ga if a not in hs],
        "difference": [a for a in ga if a not in hs],
        "intersection": [a for a in ga if a in hs],
        "symmetric_difference": [a for a in ga if a not in hs] + [a for a in ha if a not in gs],
    }[op]


@pytest.mark.parametrize("op", SET_OPS)
def test_directed_set_operators_find_every_arc(op):
    for seed in range(60):
        rng = random.Random(f"{op} {seed}")
        g = random_graph(rng, DiGraph)
        h = DiGraph()
        h.add_nodes_from(g if op in ("difference", "intersection") else list(g)[: len(g) // 2 + 1])
        h.add_edges_from((v, u) if rng.random() < 0.5 else (u, v) for u, v in g.edges() if rng.random() < 0.6)
        if op not in ("difference", "intersection"):
            h.add_edges_from((f"h{rng.randrange(5)}", f"h{rng.randrange(5)}") for _ in range(rng.randrange(6)))
        r = getattr(_qvx, op)(g, h)
        arcs = set_arcs(op, g, h)
        assert sorted(map(repr, r.edges())) == sorted(map(repr, arcs))
        check_lookups(r, arcs, rng)


def test_directed_set_results_make_their_node_dicts_once_on_first_access():
    g, h = DiGraph(), DiGraph()
    g.add_edge(1, 2, w=1)
    g.nodes[1]["c"] = "g"
    h.add_edge(2, 3, w=2)
    for op in SET_OPS:
        r = getattr(_qvx, op)(g, h)
        for n in r:
            d = r.nodes[n]
            assert d == {} and d is r.nodes[n] and d is dict(r.nodes(data=True))[n]
        if 1 in r:
            r.nodes[1]["y"] = op
            assert r.nodes[1] == {"y": op} and dict(r.nodes(data=True))[1] == {"y": op}
            assert pickle_round_trip(r).nodes[1] == {"y": op}
    assert g.nodes[1] == {"c": "g"} and h.nodes[3] == {}


def pickle_round_trip(G):
    import pickle

    return pickle.loads(pickle.dumps(G))


def graphml(arcs, nodes):
    body = "".join(f'<node id="{n}"/>' for n in nodes)
    body += "".join(f'<edge source="{u}" target="{v}"/>' for u, v in arcs)
    return ('<?xml version="1.0"?><graphml xmlns="http://graphml.graphdrawing.org/xmlns">'
            f'<graph edgedefault="directed">{body}</graph></graphml>')


def test_directed_reads_find_every_arc():
    for seed in range(40):
        rng = random.Random(seed)
        n = rng.randint(1, 30)
        nodes = [f"v{rng.randrange(100)}_{i}" for i in range(n)]
        arcs, seen = [], set()
        for _ in range(rng.randrange(4 * n + 1)):
            u, v = rng.choice(nodes), rng.choice(nodes)
            if (u, v) not in seen:  # a repeated arc is refused as a multiedge
                seen.add((u, v))
                arcs.append((u, v))
        D = _qvx.read_graphml(io.BytesIO(graphml(arcs, nodes).encode()))
        # The rows' orders are the reader's own (test_read_batch_conversion holds them).
        assert type(D) is DiGraph and list(D) == nodes
        assert unordered(D) == unordered(per_item(nodes, arcs))
        # node_link_data writes the names as key texts, which node_link_graph reads as names.
        key = {x: f"str:{len(x)}:{x}" for x in nodes}
        R = _qvx.node_link_graph(_qvx.node_link_data(D))
        check_lookups(D, arcs, rng)
        keyed = [(key[u], key[v]) for u, v in arcs]
        assert type(R) is DiGraph and unordered(R) == unordered(per_item([key[x] for x in nodes], keyed))
        check_lookups(R, keyed, rng)


def test_undirected_absorb_of_a_digraph_finds_every_edge(hooks):
    """graph_absorb_digraph folds each reciprocal arc's data into its pair's edge and leaves the edge
    index to the first lookup: nodes, edges with data and rows as adding each node and then each arc
    in turn; the revision one step per node and per edge, and one more when a fold changed a map;
    the two batch records; every pair found from both ends on the graph and a copy made before any
    lookup, and edits afterwards."""
    for seed in range(150):
        rng = random.Random(seed)
        D = random_graph(rng, DiGraph)
        if rng.random() < 0.5:
            for u, v, d in D.edges(data=True):  # a data pass, some dicts edited or emptied
                r = rng.random()
                if r < 0.2:
                    d["e"] = rng.randrange(3)
                elif r < 0.3:
                    d.clear()
        G = Graph()
        assert _qvx.graph_absorb_digraph(G, D)
        H = Graph()
        for n, d in D.nodes(data=True):
            H.add_node(n, **d)
        for u, v, d in D.edges(data=True):
            H.add_edge(u, v, **d)
        edges = list(H.edges(data=True))
        assert [(u, v, dict(d)) for u, v, d in G.edges(data=True)] == [(u, v, dict(d)) for u, v, d in edges]
        assert [(n, list(G[n])) for n in G] == [(n, list(H[n])) for n in H]
        folded = False
        for u, v, d in D.edges(data=True):
            first = D[v][u] if D.has_edge(v, u) and list(D).index(v) < list(D).index(u) else None
            if first is not None and d and any(k not in first or first[k] != x for k, x in d.items()):
                folded = True
        assert hooks.store_revision(G) == len(D) + len(edges) + folded, seed
        ops = [(r["operation"], [(e["signal"], e["observed_value"]) for e in r["evidence"]]) for r in G.decision_records()]
        want = [("extend_nodes_with_attrs_unrecorded", [("batch_node_count", str(len(D)))])] if len(D) else []
        if edges:
            want.append(("extend_edges_unrecorded", [("batch_edge_count", str(len(edges)))]))
        assert ops == want, seed
        copy = G.copy()
        nodes = list(G)
        pairs = {frozenset((u, v)) for u, v, _ in edges}
        for g in (G, copy):
            for u in nodes:
                for v in nodes:
                    assert g.has_edge(u, v) == (frozenset((u, v)) in pairs)
            for u, v, d in edges:
                assert dict(g[v][u]) == dict(d)
        for g in (G, copy, H):
            for u, v, _ in edges[::4]:
                g.remove_edge(v, u)
            if nodes:
                g.add_edge(nodes[-1], "new", k=1)
        for g in (G, copy):
            assert [(u, v, dict(d)) for u, v, d in g.edges(data=True)] == [(u, v, dict(d)) for u, v, d in H.edges(data=True)]
            assert all(g.has_edge(u, v) == H.has_edge(u, v) for u, v, _ in edges)
