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
