"""A first look at quorvex's native core."""

import quorvex
import quorvex._qvx as qvx

print("quorvex native core", qvx.__version__)
print("compatibility mode:", qvx.get_compatibility_mode())

G = quorvex.Graph(name="triangle")
G.add_edges_from([(1, 2), (2, 3)])
G.add_edge(3, 1, weight=2.5)
print("graph:", G.graph, "nodes:", list(G.nodes), "edges:", list(G.edges(data=True)))
print("neighbours of 1:", dict(G[1]), "degrees:", dict(G.degree))
print("last decision:", qvx.decision_records(G)[-1]["operation"])
print("in-radius pairs:", qvx.geometric_pairs_grid([(0, 0), (0.5, 0), (3, 3)], 1.0, 2.0))
