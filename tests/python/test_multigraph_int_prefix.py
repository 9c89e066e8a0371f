"""The MultiGraph node table finds the int nodes 0, 1, ... that sit in the slots of their own numbers
without its name index, as Graph's table does. A graph whose table indexes every name (its first slot
taken by a node that left again, so no later node joins the prefix) is the general path: both must
show the same nodes (their objects and order), lookups, edges with keys and data, records and
counters after every step, and both must treat 1, True and 1.0 as Graph does."""

import pytest

from quorvex import _qvx


def general(cls):
    """A graph of `cls` whose node table indexes every name."""
    G = cls()
    G.add_node("warm")
    G.remove_node("warm")
    return G


PROBES = [0, 1, 2, 3, 5, 7, 9, 10, 11, 12, 99, -1, -5, 2**63, 2**64 + 1, True, False, 1.0, 2.0, "1", "a", "x", (1, 2)]


def picture(G):
    nodes = [(type(n), n) for n in G]
    found = [(p, p in G, G.has_node(p)) for p in PROBES]
    node_data = [(n, dict(G.nodes[n])) for n in G]
    edges = [(type(u), u, type(v), v, k, d) for u, v, k, d in G.edges(keys=True, data=True)]
    rows = [(n, [(type(v), v, list(keys)) for v, keys in G.adj[n].items()]) for n in G]
    degrees = list(G.degree)
    pairs = [(p, q, G.number_of_edges(p, q), G.has_edge(p, q)) for p in PROBES[:12] for q in PROBES[:12]]
    return nodes, found, node_data, edges, rows, degrees, pairs


def records(G, skip=0):
    return [(r["operation"], [(e["signal"], e["observed_value"]) for e in r["evidence"]])
            for r in G.decision_records()[skip:]]


# Each scenario is a list of steps applied to a graph in turn.
SCENARIOS = {
    "range": [lambda G: G.add_nodes_from(range(12))],
    "range then edges": [lambda G: G.add_nodes_from(range(12)), lambda G: G.add_edges_from([(0, 1), (1, 0), (3, 3), (11, 2)])],
    "ints in order": [lambda G: [G.add_node(i) for i in range(6)], lambda G: G.add_edge(5, 0, key="k")],
    "ints out of order": [lambda G: [G.add_node(i) for i in (2, 0, 1, 4, 3)], lambda G: G.add_edge(4, 2)],
    "gap": [lambda G: G.add_nodes_from([0, 1, 2, 5, 3, 4])],
    "negative and huge": [lambda G: G.add_nodes_from(range(4)), lambda G: G.add_edges_from([(-1, 2), (2**63, 0), (2**64 + 1, -5)])],
    "str and mixed": [lambda G: G.add_nodes_from(range(3)), lambda G: G.add_edges_from([("1", 1), ("a", 2), ((1, 2), 0)]),
                      lambda G: G.add_node("3")],
    "bools": [lambda G: G.add_node(True), lambda G: G.add_node(0), lambda G: G.add_node(1), lambda G: G.add_node(1.0),
              lambda G: G.add_edge(False, True), lambda G: G.add_node(2)],
    "ints then bools": [lambda G: G.add_nodes_from(range(3)), lambda G: G.add_edge(True, 2.0), lambda G: G.add_node(False)],
    "removal then re-add in place": [lambda G: G.add_nodes_from(range(8)), lambda G: G.add_edges_from([(2, 3), (3, 4)]),
                                     lambda G: G.remove_node(3), lambda G: G.add_node(3), lambda G: G.add_edge(3, 7)],
    "re-add into another slot": [lambda G: G.add_nodes_from(range(8)), lambda G: G.remove_node(5), lambda G: G.remove_node(2),
                                 lambda G: G.add_node(5), lambda G: G.add_node(2), lambda G: G.add_edge(5, 2)],
    "other name in a freed slot": [lambda G: G.add_nodes_from(range(8)), lambda G: G.add_edge(6, 7),
                                   lambda G: G.remove_node(1), lambda G: G.add_node("z"), lambda G: G.add_node(8),
                                   lambda G: G.add_node(1), lambda G: G.add_edge(1, "z")],
    "tombstones and batches": [lambda G: G.add_nodes_from(range(10)), lambda G: G.remove_nodes_from([0, 4, 9]),
                               lambda G: G.add_edges_from([(1, 2), (9, 1), (4, 4), (0, 12)]),
                               lambda G: G.add_nodes_from(range(14))],
    "many removals compact": [lambda G: G.add_nodes_from(range(10)), lambda G: G.remove_nodes_from(range(1, 9)),
                              lambda G: G.add_nodes_from([3, 1, 20])],
}
# Steps only the keyed classes read (keys in the items).
KEYED_SCENARIOS = dict(SCENARIOS, **{
    "keyed rows": [lambda G: G.add_edges_from([(0, 1, "a"), (1, 2, {"w": 1}), (2, 0, "b", {"c": 2}), (0, 1)])],
    "range then keyed rows": [lambda G: G.add_nodes_from(range(3)), lambda G: G.add_edges_from([(0, 1, 5), (1, 1, "k")]),
                              lambda G: G.remove_edge(0, 1, 5), lambda G: G.remove_node(1), lambda G: G.add_edge(1, 2, key=1)],
})


@pytest.mark.parametrize("name", sorted(KEYED_SCENARIOS))
def test_prefix_table_matches_the_indexed_table_step_by_step(name):
    G, H = _qvx.MultiGraph(), general(_qvx.MultiGraph)
    skip = len(H.decision_records())
    s0, h0 = (G.nodes_seq, G.edges_seq), (H.nodes_seq, H.edges_seq)
    for step in KEYED_SCENARIOS[name]:
        step(G)
        step(H)
        assert picture(G) == picture(H)
        assert records(G) == records(H, skip)
        assert (G.nodes_seq - s0[0], G.edges_seq - s0[1]) == (H.nodes_seq - h0[0], H.edges_seq - h0[1])


# Graph's table is the model for what a node is: 1, True and 1.0 name one node, shown by the first
# object given; the keyed class shows the same nodes, membership and data.
@pytest.mark.parametrize("name", sorted(SCENARIOS))
def test_nodes_as_graph_shows_them(name):
    G, M = _qvx.Graph(), _qvx.MultiGraph()
    for step in SCENARIOS[name]:
        step(G)
        step(M)
    assert [(type(n), n) for n in M] == [(type(n), n) for n in G]
    assert [(p, p in M) for p in PROBES] == [(p, p in G) for p in PROBES]
    assert [dict(M.nodes[n]) for n in M] == [dict(G.nodes[n]) for n in G]
    # Parallel edges aside, the same pairs, compared as Python compares nodes (an edge list may show
    # an endpoint by another object equal to the node's).
    assert {frozenset((u, v)) for u, v in M.edges()} == {frozenset((u, v)) for u, v in G.edges()}


def test_a_large_range_build_matches_the_indexed_table():
    pairs = [(i % 3000, (i * 7919) % 3000) for i in range(40000)]
    G, H = _qvx.MultiGraph(), general(_qvx.MultiGraph)
    for g in (G, H):
        g.add_nodes_from(range(3000))
        g.add_edges_from(pairs)
        g.remove_nodes_from(range(0, 3000, 7))
        g.add_nodes_from([7, 3001, 14])
    assert [(type(n), n) for n in G] == [(type(n), n) for n in H]
    assert list(G.edges(keys=True)) == list(H.edges(keys=True))
    assert [list(G.adj[n].items()) for n in (1, 7, 14, 3001, 2999)] == [list(H.adj[n].items()) for n in (1, 7, 14, 3001, 2999)]
    assert [n in G for n in (0, 7, 14, 21, 3000, 3001)] == [n in H for n in (0, 7, 14, 21, 3000, 3001)]
