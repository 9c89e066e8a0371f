#pragma once
// The edges reachable from a source, in breadth-first or depth-first order, over the rows of a
// simple store (a multigraph's simple projection stands in for it: parallel edges count once).
// Each record (u, v) is held as TreeEdge{u, v} of dense indices, u being the node whose row was
// scanned. A source that is not a node gives no records. Not instrumented.

#include <string_view>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Every row entry of every reached node once, grouped by node in breadth-first order of the nodes:
// an undirected edge between reached nodes comes once from each end. Complexity: O(n + m) time, a
// byte per node and a queue of at most n nodes.
TreeEdges edge_bfs_kernel(const qvx_classes::Graph& g, std::string_view source);
TreeEdges edge_bfs_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source);

// Every reachable edge once, as a depth-first walk meets it (those leading to visited nodes
// included), oriented from the node whose row was scanned; an undirected edge is keyed by its two
// ends in either order. Complexity: O(n + m) expected time, a byte per node, a frame per node on
// the current path and a hash set of the edges met.
TreeEdges edge_dfs_kernel(const qvx_classes::Graph& g, std::string_view source);
TreeEdges edge_dfs_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source);

}  // namespace qvx::algo
