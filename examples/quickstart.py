"""A short tour of quorvex's native core: build graphs, then rank, cluster, cut, match, compare,
generate, save and export them. Every step prints its answer; `make demo` runs this file."""

import itertools
import os
import random
import tempfile

import quorvex
import quorvex._qvx as qvx

print("quorvex native core", qvx.__version__)

# 1. A graph from data: a small road map whose edges carry a travel time.
G = quorvex.Graph()
G.add_edge("home", "bakery", weight=4)
G.add_edge("home", "park", weight=1)
G.add_edge("park", "bakery", weight=2)
G.add_edge("bakery", "station", weight=5)
G.add_edge("lake", "cabin", weight=3)
print("nodes:", list(G.nodes))
print("edges:", list(G.edges(data="weight")))

# 2. Paths and components.
path = qvx.shortest_path(G, "home", "station", weight="weight")
length = qvx.shortest_path_length(G, "home", "station", weight="weight")
print("fastest way home -> station:", path, "taking", length)
print("fewest hops home -> station:", qvx.shortest_path(G, "home", "station"))
print("connected components:", [sorted(c) for c in qvx.connected_components(G)])
print("breadth-first order from home:", ["home"] + [v for _, v in qvx.bfs_edges(G, "home")])

D = quorvex.DiGraph([(1, 2), (2, 3), (3, 1), (3, 4), (4, 5), (5, 4)])
print("strongly connected components:", [sorted(c) for c in qvx.strongly_connected_components(D)])

# 3. Ranking nodes: two friend circles joined by one acquaintance.
F = quorvex.Graph([("ann", "bob"), ("ann", "cat"), ("bob", "cat"), ("cat", "dan"), ("dan", "eve"),
                   ("eve", "fay"), ("eve", "gus"), ("fay", "gus"), ("ann", "hal"), ("bob", "hal")])


def top3(scores):
    return [v for v, _ in sorted(scores.items(), key=lambda item: (-item[1], item[0]))[:3]]


print("pagerank top 3:", top3(qvx.pagerank(F)))
print("betweenness top 3:", top3(qvx.betweenness_centrality(F)))

# 4. Communities. louvain_communities returns the node list and the moves of every level, the
# moves over level positions; replaying them gives the communities.


def louvain(graph, seed):
    nodes, levels = qvx.louvain_communities(graph, seed=seed)
    groups = [{v} for v in nodes]
    for moves in levels:
        comm = list(range(len(groups)))
        for u, _, to in moves:
            comm[u] = to
        merged = {}
        for position, c in enumerate(comm):
            merged.setdefault(c, set()).update(groups[position])
        groups = [merged[c] for c in sorted(merged)]
    return groups


communities = louvain(F, seed=7)
print("louvain communities (seed 7):", sorted(sorted(c) for c in communities))
print("their modularity:", round(qvx.modularity(F, communities), 4))

# 5. Flows and cuts: pipe capacities from a source s to a sink t.
P = quorvex.DiGraph()
for u, v, c in [("s", "a", 3), ("s", "b", 2), ("a", "b", 1), ("a", "t", 2), ("b", "t", 3)]:
    P.add_edge(u, v, capacity=c)
value, flow = qvx.maximum_flow(P, "s", "t")
print("maximum flow s -> t:", value, "through s:", flow["s"])
cut_value, (reachable, rest) = qvx.minimum_cut(P, "s", "t")
print("minimum cut:", cut_value, sorted(reachable), "|", sorted(rest))

# 6. A minimum spanning tree and a maximum-weight matching of a weighted graph.
W = quorvex.Graph()
for u, v, w in [(1, 2, 4), (1, 3, 1), (2, 3, 2), (2, 4, 5), (3, 4, 8), (4, 5, 3)]:
    W.add_edge(u, v, weight=w)
T = qvx.minimum_spanning_tree(W)
print("minimum spanning tree:", sorted(T.edges(data="weight")))
print("maximum-weight matching:", sorted(tuple(sorted(e)) for e in qvx.max_weight_matching(W)))

# 7. Isomorphism and planarity.
relabelled = quorvex.Graph([(u.upper(), v.upper()) for u, v in F.edges])
print("F is isomorphic to its relabelled copy:", qvx.is_isomorphic(F, relabelled))
print("K5 planar:", qvx.is_planar_lr(qvx.complete_graph(5)),
      "| 4x4 grid planar:", qvx.is_planar_lr(qvx.grid_2d_graph(4, 4)))

# 8. Random graphs from the interpreter's own stream: gnp_random_graph draws one random() per node
# pair, as a loop over random.Random(42) would.
R = qvx.gnp_random_graph(8, 0.3, seed=42)
rng = random.Random(42)
by_hand = [(u, v) for u, v in itertools.combinations(range(8), 2) if rng.random() < 0.3]
print("G(8, 0.3) seed 42:", list(R.edges))
print("same edges as random.Random(42) gives:", list(R.edges) == by_hand)

# 9. Files: GraphML out and back. Node names come back as their key texts (the integer 1 as '1').
with tempfile.TemporaryDirectory() as folder:
    name = os.path.join(folder, "weighted.graphml")
    qvx.write_graphml(W, name)
    back = qvx.read_graphml(name)
print("read back from GraphML:", list(back.edges(data="weight"))[:3], "...")

# 10. An adjacency export for numeric code: (rows, cols, data) in the node order given, ready for
# scipy.sparse.coo_array((data, (rows, cols))).
rows, cols, data = qvx.adjacency_arrays(W, list(W), "weight")
print("adjacency (rows, cols, data):", list(rows)[:4], list(cols)[:4], list(data)[:4], "...")
