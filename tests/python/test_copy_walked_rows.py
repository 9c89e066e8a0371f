"""Copies of graphs whose rows were walked through live row dicts (one live edge dict per edge, most
of them empty), some of the dicts then written, emptied or filled again: the copy holds what the
source shows, with dicts of its own, and goes on apart from it."""

import random

import pytest

from quorvex import _qvx as q


class Tag(dict):
    """A dict class of the user's own, put into a live dict as a value."""


def _walk_rows(G, nodes):
    if G.is_directed():
        for u in nodes:
            for _ in G.successors(u):
                pass
    else:
        for u in nodes:
            for _ in G[u].items():
                pass


def _edited(cls, seed):
    rng = random.Random(seed)
    n = rng.randrange(1, 40)
    G = getattr(q, cls)()
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(0, 4 * n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if rng.random() < 0.2:
            G.add_edge(u, v, w=rng.random())
        else:
            G.add_edge(u, v)
    if rng.random() < 0.3 and n > 2:
        G.remove_node(rng.randrange(n))  # a hole the copy compacts
    nodes = list(G)
    _walk_rows(G, rng.sample(nodes, rng.randrange(len(nodes) + 1)))
    edges = list(G.edges)
    for _ in range(rng.randrange(0, len(edges) + 1)):
        u, v = rng.choice(edges)
        d = G[u][v]
        step = rng.randrange(5)
        if step == 0:
            d["w"] = rng.randrange(-5, 5)
        elif step == 1:
            d.clear()  # a dict that had items is empty again
        elif step == 2:
            d["t"] = Tag(k=rng.random())
        elif step == 3:
            d.pop("w", None)
        else:
            d.update(c="x", w=rng.random())
    return G


def _picture(G):
    return list(G.nodes(data=True)), [(u, v, dict(d)) for u, v, d in G.edges(data=True)]


@pytest.mark.parametrize("cls", ["Graph", "DiGraph"])
def test_copy_after_walked_rows_shows_the_source(cls):
    for seed in range(300):
        G = _edited(cls, seed)
        want = _picture(G)
        H = G.copy()
        assert _picture(H) == want, seed
        assert _picture(G) == want, seed
        for u, v, d in H.edges(data=True):
            assert d is not G[u][v], (seed, u, v)
            for k, x in d.items():
                assert x is G[u][v][k], (seed, u, v, k)  # a shallow copy: values are shared
        # The copy goes on apart: writes on either side stay on that side, and a second copy agrees.
        edges = list(H.edges)
        if edges:
            u, v = edges[seed % len(edges)]
            H[u][v]["only"] = seed
            G[u][v].clear()
            assert "only" not in G[u][v] and H[u][v]["only"] == seed
            assert _picture(H.copy()) == _picture(H), seed
            assert _picture(G.copy()) == _picture(G), seed


def test_copy_after_every_row_walked_keeps_no_dict_from_the_source():
    """Every edge got an empty live dict from the walk; a few were written afterwards."""
    rng = random.Random(5)
    G = q.DiGraph()
    G.add_edges_from((rng.randrange(3000), rng.randrange(3000)) for _ in range(20000))
    _walk_rows(G, list(G))
    written = rng.sample(list(G.edges), 50)
    for i, (u, v) in enumerate(written):
        G[u][v]["w"] = i
    H = G.copy()
    assert _picture(H) == _picture(G)
    assert {(u, v): d["w"] for u, v, d in H.edges(data=True) if d} == {e: i for i, e in enumerate(written)}
    H[written[0][0]][written[0][1]]["w"] = -1
    assert G[written[0][0]][written[0][1]]["w"] == 0
