"""The edge views' whole-graph walks (plain, data=True, data='w') in the canonical order: every node
in node order, its row in row order, an undirected edge met once, in the row of the endpoint walked
first. Checked against the row views on graphs with self-loops, removed nodes (holes in the store)
and edges re-added, with and without live edge dicts, for both classes."""

import random

import pytest

from quorvex import _qvx

Graph = _qvx.Graph
DiGraph = _qvx.DiGraph


def row_walk(G):
    walked, out = set(), []
    for u in G:
        for v in G[u]:
            if G.is_directed() or v not in walked:
                out.append((u, v))
        walked.add(u)
    return out


def random_graph(cls, seed, live_dicts):
    rnd = random.Random(seed)
    G = cls()
    G.add_nodes_from(range(30))
    for _ in range(150):
        u, v = rnd.randrange(40), rnd.randrange(40)
        if rnd.random() < 0.5:
            G.add_edge(u, v, w=rnd.random())
        else:
            G.add_edge(u, v)
    G.add_edges_from([(i, i) for i in range(0, 40, 7)])  # self-loops
    G.remove_nodes_from(rnd.sample(range(40), 6))  # holes
    for _ in range(20):
        e = rnd.choice(list(G.edges))
        G.remove_edge(*e)
        G.add_edge(*e[::-1], w=-1.0)  # re-added: a new store position
    if live_dicts:
        for u, v in rnd.sample(list(G.edges), 15):
            G[u][v]["w"] = G[u][v].get("w", 0.5) * 2
    return G


@pytest.mark.parametrize("cls", [Graph, DiGraph])
@pytest.mark.parametrize("live_dicts", [False, True])
@pytest.mark.parametrize("seed", range(6))
def test_edge_walks_follow_the_rows(cls, live_dicts, seed):
    G = random_graph(cls, seed, live_dicts)
    expected = row_walk(G)
    assert len(expected) == G.number_of_edges()
    assert list(G.edges) == expected
    weights = list(G.edges(data="w"))
    assert [e[:2] for e in weights] == expected
    assert [e[2] for e in weights] == [G.get_edge_data(u, v).get("w") for u, v in expected]
    assert [e[2] for e in G.edges(data="w", default="none")] == [
        G.get_edge_data(u, v).get("w", "none") for u, v in expected]
    triples = list(G.edges(data=True))
    assert [e[:2] for e in triples] == expected
    assert all(d is G.get_edge_data(u, v) for u, v, d in triples)
    # A second walk reads the dicts the first one made.
    assert [e[2] for e in G.edges(data="w")] == [e[2] for e in weights]
    assert [d for _, _, d in G.edges(data=True)] == [d for _, _, d in triples]


@pytest.mark.parametrize("cls", [Graph, DiGraph])
def test_edge_walks_after_the_rows_change_between_walks(cls):
    G = cls([(1, 2), (2, 3), (3, 3)])
    assert list(G.edges(data="w")) == [(1, 2, None), (2, 3, None), (3, 3, None)]
    G.add_edge(1, 3, w=4)
    G.remove_edge(2, 3)
    assert list(G.edges(data="w")) == [(1, 2, None), (1, 3, 4), (3, 3, None)]
    G.remove_node(1)
    G.add_edge(3, 1)
    assert list(G.edges(data="w")) == row_walk_w(G)


def row_walk_w(G):
    return [(u, v, G.get_edge_data(u, v).get("w")) for u, v in row_walk(G)]
