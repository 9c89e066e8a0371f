"""A first look at quorvex's native core: build a graph, ask it for paths and components."""

import quorvex
import quorvex._qvx as qvx

print("quorvex native core", qvx.__version__)

# A small road map: edges carry a travel time.
G = quorvex.Graph()
G.add_edge("home", "bakery", weight=4)
G.add_edge("home", "park", weight=1)
G.add_edge("park", "bakery", weight=2)
G.add_edge("bakery", "station", weight=5)
G.add_edge("lake", "cabin", weight=3)
print("nodes:", list(G.nodes))
print("edges:", list(G.edges(data="weight")))

path = qvx.shortest_path(G, "home", "station", weight="weight")
length = qvx.shortest_path_length(G, "home", "station", weight="weight")
print("fastest way home -> station:", path, "taking", length)
print("fewest hops home -> station:", qvx.shortest_path(G, "home", "station"))
print("connected components:", [sorted(c) for c in qvx.connected_components(G)])
print("breadth-first order from home:", ["home"] + [v for _, v in qvx.bfs_edges(G, "home")])

# A directed graph: who links to whom.
D = quorvex.DiGraph([(1, 2), (2, 3), (3, 1), (3, 4), (4, 5), (5, 4)])
print("strongly connected components:", [sorted(c) for c in qvx.strongly_connected_components(D)])
