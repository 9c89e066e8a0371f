"""Everything a user can read of a simple graph, for tests that build one graph two ways: nodes and
their display objects, node and edge data, rows, counters and decision records (without the clock)."""


def records(G):
    return [{k: v for k, v in r.items() if k != "ts_unix_ms"} for r in G.decision_records()]


def picture(G):
    nodes = list(G)
    return {
        "nodes": nodes,
        "types": [type(n) for n in nodes],
        "node data": list(G.nodes(data=True)),
        "edges": list(G.edges),
        "rows": [(n, list(G[n])) for n in nodes],
        "edge data": list(G.edges(data=True)),
        "counters": (G.nodes_seq, G.edges_seq),
        "records": records(G),
    }


def built_item_by_item(G):
    """G built again without a copy: its nodes with their data, then its edges in edge order."""
    H = G.__class__()
    H.add_nodes_from(G.nodes(data=True))
    if G.is_multigraph():
        for u, v, k, d in G.edges(keys=True, data=True):
            H.add_edge(u, v, key=k, **d)
    else:
        for u, v, d in G.edges(data=True):
            H.add_edge(u, v, **d)
    return H
