"""A graph and every graph derived from it (copies, the class called on it, pickling round trips,
subgraph and edge-subgraph copies, directed and undirected copies) stay apart under every edit on
either side, for all four classes: derived graphs share edge entries and keyed maps with their
source until one side writes. Seeded graphs with parallel edges of different weights and self-loops;
the side not edited keeps its picture, the edited one matches an item-by-item build given the same
edit (data, keys, orders, counter steps)."""

import pickle
import random

import pytest

from graph_pictures import built_item_by_item
from quorvex import _qvx

CLASSES = [_qvx.Graph, _qvx.DiGraph, _qvx.MultiGraph, _qvx.MultiDiGraph]


def random_graph(cls, rng):
    G = cls()
    n = rng.choice([4, 9, 30])
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(2, 4 * n)):
        u = rng.randrange(n)
        v = u if rng.random() < 0.1 else rng.randrange(n)
        G.add_edge(u, v, w=rng.random())
        if G.is_multigraph():
            for _ in range(rng.randrange(3)):
                G.add_edge(u, v, w=-1.0 - rng.random())
    return G, n


def stored(G):
    """What native readers take from the store (the live dicts handed out by `summary` show their
    own contents, not the store's): weighted degrees and the weighted size."""
    return sorted(G.degree(weight="w")), G.size(weight="w")


def summary(G):
    """Nodes, edges with keys and data, and every adjacency row as the views show them."""
    if G.is_multigraph():
        edges = [(u, v, k, dict(d)) for u, v, k, d in G.edges(keys=True, data=True)]
        adj = {u: {v: {k: dict(G.adj[u][v][k]) for k in G.adj[u][v]} for v in G.adj[u]} for u in G.adj}
    else:
        edges = [(u, v, dict(d)) for u, v, d in G.edges(data=True)]
        adj = {u: {v: dict(G.adj[u][v]) for v in G.adj[u]} for u in G.adj}
    return list(G.nodes(data=True)), edges, adj


def derive(G, how, rng):
    if how == "copy":
        return G.copy()
    if how == "copy of copy":
        return G.copy().copy()
    if how == "class":
        return type(G)(G)
    if how == "pickle":
        return pickle.loads(pickle.dumps(G))
    if how == "subgraph":
        nodes = list(G)
        return G.subgraph(nodes[: max(2, 3 * len(nodes) // 4)]).copy()
    if how == "edge subgraph":
        edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges)
        return G.edge_subgraph(edges[::2]).copy()
    if how == "to_directed":
        return G.to_directed()
    if how == "to_undirected":
        return G.to_undirected()
    raise AssertionError(how)


HOW = ["copy", "copy of copy", "class", "pickle", "subgraph", "edge subgraph", "to_directed", "to_undirected"]


def some_edge(G, rng):
    edges = list(G.edges(keys=True) if G.is_multigraph() else G.edges)
    return edges[rng.randrange(len(edges))] if edges else None


def edge_dict(G, e):
    return G[e[0]][e[1]][e[2]] if G.is_multigraph() else G[e[0]][e[1]]


def edit(G, rng, n, kind):
    """One edit chosen by `kind` with draws from `rng`: None, or the exception class raised."""
    u, v, w = rng.randrange(n), rng.randrange(n), rng.random()
    e = some_edge(G, rng)
    try:
        if kind == 0 and e is not None:
            edge_dict(G, e)["w"] = w  # the live dict, read back natively
            G.size(weight="w")
        elif kind == 1 and e is not None:
            G.adj[e[0]][e[1]][e[2]].update(w=w, t=1) if G.is_multigraph() else G.adj[e[0]][e[1]].update(w=w, t=1)
        elif kind == 2 and e is not None:
            G.edges[e]["w"] = -w
            G.edges[e].pop("t", None)
        elif kind == 3 and e is not None:
            # add_edge on a present edge merges its data (its key given for the keyed classes).
            if G.is_multigraph():
                G.add_edge(e[0], e[1], key=e[2], w=w, m=2)
            else:
                G.add_edge(e[0], e[1], w=w, m=2)
        elif kind == 4 and e is not None:
            G.remove_edge(*e)
        elif kind == 5:
            G.add_edges_from([(rng.randrange(n), rng.randrange(n), {"w": rng.random()}) for _ in range(n)], c=3)
        elif kind == 6:
            G.update(edges=[(u, v, {"w": w}), (v, u, {"w": -w})])
        elif kind == 7:
            G.clear_edges()
        elif kind == 8:
            G.clear()
        elif kind == 9:
            G.remove_node(u)
        elif kind == 10 and e is not None:
            edge_dict(G, e).clear()
            G.size(weight="w")
        elif kind == 11:
            G.add_weighted_edges_from([(u, v, w), (v, u, -w), (u, u, 2 * w)])
    except Exception as exc:  # noqa: BLE001 - the outcome is compared, not judged
        return type(exc)
    return None


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("how", HOW)
def test_edits_on_either_side_of_a_derived_graph_stay_there(cls, how):
    for seed in range(40):
        rng = random.Random(seed * 31 + HOW.index(how))
        G, n = random_graph(cls, rng)
        D = derive(G, how, rng)
        sides = [G, D]
        # Half the runs read the graphs only natively until the end: edits then reach stores
        # whose edges never handed out a live dict (the dicts show their own contents after).
        views = seed % 2 == 0
        for step in range(12):
            i = rng.randrange(2)
            side, other = sides[i], sides[1 - i]
            want_stored = stored(other)
            want_other = summary(other) if views else None
            kind = rng.randrange(12)
            if not views:
                # The other side only: a reference of the edited side would hand out its dicts.
                edit(side, rng, n, kind)
                assert stored(other) == want_stored, (seed, step, kind, i)
                continue
            ref = built_item_by_item(side)
            seq = (side.nodes_seq, side.edges_seq, ref.nodes_seq, ref.edges_seq)
            state = rng.getstate()
            got = edit(side, rng, n, kind)
            rng.setstate(state)
            assert edit(ref, rng, n, kind) == got, (seed, step, kind)
            assert stored(other) == want_stored, (seed, step, kind, i)
            assert summary(other) == want_other, (seed, step, kind, i)
            assert stored(side) == stored(ref), (seed, step, kind, i)
            assert summary(side) == summary(ref), (seed, step, kind, i)
            steps = (side.nodes_seq - seq[0], side.edges_seq - seq[1])
            assert steps == (ref.nodes_seq - seq[2], ref.edges_seq - seq[3]), (seed, step, kind, i)


@pytest.mark.parametrize("cls", [_qvx.Graph, _qvx.MultiGraph], ids=lambda c: c.__name__)
def test_the_two_arcs_of_a_directed_copy_stay_apart(cls):
    """A directed copy's arcs u->v and v->u come from one undirected edge (one keyed map, for the
    keyed class) of a source whose edge dicts were never handed out: data written on one arc, or an
    arc removed, leaves the other and the source. (A live dict of the source is shared by both
    arcs on purpose: not this case.)"""
    for seed in range(60):
        rng = random.Random(900 + seed)
        G, n = random_graph(cls, rng)
        D = G.to_directed()
        source = stored(G)
        edges = [e for e in (D.edges(keys=True) if D.is_multigraph() else D.edges) if e[0] != e[1]]
        if not edges:
            continue
        e = edges[rng.randrange(len(edges))]
        back = (e[1], e[0]) + tuple(e[2:])
        back_data = dict(edge_dict(D, back))
        source_view = summary(G)
        if rng.random() < 0.5:
            edge_dict(D, e)["w"] = 42.0
            D.size(weight="w")
            assert edge_dict(D, e)["w"] == 42.0, seed
        else:
            D.remove_edge(*e)
            assert not (D.has_edge(*e) if len(e) == 2 else D.has_edge(e[0], e[1], key=e[2])), seed
        assert dict(edge_dict(D, back)) == back_data, seed
        assert stored(G) == source and summary(G) == source_view, seed


def test_a_derived_graph_outlives_its_source_mid_iteration():
    """An edge iterator of one side, a write on that side (its entries made its own) and the other
    side dropped: the iterator goes on over live entries."""
    for cls in CLASSES:
        for seed in range(10):
            rng = random.Random(77 + seed)
            G, n = random_graph(cls, rng)
            H = G.copy()
            want = [(e, dict(d)) for *e, d in (G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True))]
            it = iter(G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True))
            got = [next(it)]
            e = some_edge(G, rng)
            edge_dict(G, e)["w"] = 5.0
            G.size(weight="w")
            del H
            got.extend(it)
            got = [(list(x[:-1]), dict(x[-1])) for x in got]
            assert [g[0] for g in got] == [w_[0] for w_ in want], (cls, seed)
            for (ge, gd), (we, wd) in zip(got, want):
                if tuple(ge) == tuple(e) or (not G.is_directed() and tuple(ge[:2]) == (e[1], e[0]) and ge[2:] == list(e[2:])):
                    continue
                assert gd == wd, (cls, seed, ge)
