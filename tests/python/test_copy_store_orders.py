"""copy() of every class against the copy built item by item (nodes with their data, then the edges with
their keys and data in edge order, into an empty graph of the same class; a MultiGraph's copy keeps the
source's rows): nodes and their objects, node
and edge data, edge order, every row and predecessor row in order with each pair's keys in order, the
graph dict, and the copy's own decision log. The store's copy builds its rows in canonical order by row
passes of its own (a scatter for small graphs, a per-row sort past it; predecessor rows sorted by slot),
so the table has rows in random order, hubs with long rows, self-loops, reciprocal arcs, parallel edges
of different weights, holes, int / str / tuple / mixed names and dicts edited after a data pass."""

import copy
import random

import pytest

from graph_pictures import records
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def _name(kind, i):
    if kind == "mixed":
        kind = ("int", "str", "tuple")[i % 3]
    return {"int": i, "str": f"n{i}", "tuple": (i % 4, f"t{i}")}[kind]


def random_graph(cls, rng, n=None, m=None, holes=True):
    G = cls()
    kind = rng.choice(["int", "str", "tuple", "mixed"])
    n = n if n is not None else rng.choice([1, 2, 5, 12, 40, 90])
    m = m if m is not None else rng.randrange(4 * n + 1)
    names = [_name(kind, i) for i in range(n)]
    order = list(range(n))
    rng.shuffle(order)
    for i in order:
        if rng.random() < 0.2:
            G.add_node(names[i], color=rng.choice(["red", "blue"]))
        else:
            G.add_node(names[i])
    hubs = 1 + n // 15
    for _ in range(m):
        u = rng.randrange(hubs) if rng.random() < 0.3 else rng.randrange(n)
        v = u if rng.random() < 0.05 else rng.randrange(n)
        attrs = {"weight": rng.choice([rng.random(), rng.randrange(-3, 9)])} if rng.random() < 0.7 else {}
        G.add_edge(names[u], names[v], **attrs)
        if G.is_multigraph() and rng.random() < 0.3:
            # A parallel edge whose weight differs from the first one's.
            G.add_edge(names[u], names[v], weight=-1.0 - rng.random())
        if G.is_directed() and rng.random() < 0.2:
            G.add_edge(names[v], names[u], back=1)
    for _ in range(m // 10):
        u, v = names[rng.randrange(n)], names[rng.randrange(n)]
        if G.has_edge(u, v):
            G.remove_edge(u, v)
    if holes and n > 3 and rng.random() < 0.3:
        for _ in range(1 + n // 10):
            x = names[rng.randrange(n)]
            if x in G:
                G.remove_node(x)
    if rng.random() < 0.3:
        for e in G.edges(data=True):
            r = rng.random()
            if r < 0.2:
                e[-1]["weight"] = [1, 2]
            elif r < 0.3:
                e[-1].clear()
    if rng.random() < 0.3:
        G.graph["name"] = "g"
    return G


def item_by_item(G):
    """The copy built item by item; a MultiGraph's copy keeps the source's rows as they are, so the
    expected picture takes them from the source."""
    H = type(G)()
    H.graph.update(G.graph)
    H.add_nodes_from((n, dict(d)) for n, d in G.nodes(data=True))
    if G.is_multigraph():
        H.add_edges_from((u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True))
    else:
        H.add_edges_from((u, v, dict(d)) for u, v, d in G.edges(data=True))
    return H


def rows(G, adj):
    if G.is_multigraph():
        return [(n, [(m, list(adj[n][m])) for m in adj[n]]) for n in G]
    return [(n, list(adj[n])) for n in G]


def expected(G):
    pic = picture(item_by_item(G))
    if type(G) is _qvx.MultiGraph:
        pic["rows"] = rows(G, G.adj)
    return pic


def picture(G):
    nodes = list(G)
    pic = {
        "nodes": [(n, type(n)) for n in nodes],
        "node data": [(n, dict(d)) for n, d in G.nodes(data=True)],
        "edges": list(G.edges(keys=True, data=True)) if G.is_multigraph() else list(G.edges(data=True)),
        "rows": rows(G, G.adj),
        "graph": dict(G.graph),
    }
    if G.is_directed():
        pic["pred rows"] = rows(G, G.pred)
    return pic


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_equals_the_copy_built_item_by_item(cls):
    fresh_records = records(cls())
    for seed in range(250):
        rng = random.Random(seed)
        G = random_graph(cls, rng)
        C = G.copy()
        assert picture(C) == expected(G), seed
        # The copy's log is its own, begun afresh.
        assert records(C) == fresh_records, seed
        # Both are independent afterwards.
        for e in C.edges(data=True):
            e[-1]["fresh"] = 1
        assert all("fresh" not in e[-1] for e in G.edges(data=True)), seed


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_copy_of_a_copy_and_deepcopy_keep_the_orders(cls):
    for seed in range(60):
        rng = random.Random(1000 + seed)
        G = random_graph(cls, rng)
        want = expected(G)
        assert picture(G.copy().copy()) == want, seed
        assert picture(copy.deepcopy(G)) == want, seed


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.DiGraph], ids=lambda c: c.__name__)
def test_copy_revision_steps_once_when_a_row_moved(cls, hooks):
    for seed in range(120):
        rng = random.Random(2000 + seed)
        # Without holes: the copy compacts them, with steps of its own.
        G = random_graph(cls, rng, holes=False)
        C = G.copy()
        if cls is _qvx.Graph:
            moved = rows(G, G.adj) != rows(C, C.adj)
            assert hooks.store_revision(C) == hooks.store_revision(G) + moved, seed
        else:
            # The predecessor rows are put in order without a step.
            assert hooks.store_revision(C) == hooks.store_revision(G), seed


# The Graph case is past the size where the undirected copy sorts each row instead of scattering; hubs
# give rows far longer than the short sorts take.
@pytest.mark.parametrize(
    "cls,n,m",
    [(_qvx.Graph, 30000, 600000), (_qvx.DiGraph, 3000, 40000), (_qvx.MultiGraph, 3000, 40000), (_qvx.MultiDiGraph, 3000, 40000)],
    ids=lambda x: getattr(x, "__name__", str(x)),
)
def test_copy_of_a_large_graph_equals_the_copy_built_item_by_item(cls, n, m):
    rng = random.Random(99)
    G = cls()
    G.add_nodes_from(range(n))
    def end():
        return rng.randrange(20) if rng.random() < 0.2 else rng.randrange(n)

    G.add_edges_from((end(), end(), {"weight": i % 7}) for i in range(m))
    if cls is _qvx.Graph:
        assert 2 * G.number_of_edges() > 2**20
    assert picture(G.copy()) == expected(G)
