#pragma once
// Depth-first search kernels, one per storage form: tree edges, preorders, predecessor maps and
// postorders, from one source or over the whole node set (a forest: a tree from every node not yet
// reached, in the graph's node order). Like the breadth-first kernels they read rows by dense node
// index in place, touch no Python object and report dense indices; `tree_edge_names` names pairs.
// Rows are followed in their stored order, never sorted.
//
// Depth: a source or root has depth 0, the child of a tree edge one more than its parent. With a
// depth limit k the tree edges reach the nodes at depth 1..max(k, 1) (the source's first level is
// reported whatever the limit), and their rows are followed only below depth k; the postorders
// report the source (roots) and the nodes at depth below k only.
//
// The single-source kernels of the two simple stores (`dfs_edge_list`, `dfs_edge_list_directed`,
// and the preorder and predecessor adaptors over them) are instrumented: while witness collection
// is on for the calling thread, each run leaves one "dfs" witness fed with (child name, parent
// name) per tree edge. Forest walks, the multigraph walks and the postorders are not.

#include <cstdint>
#include <string_view>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// A forest search: its tree edges, and every node in preorder (roots included).
struct DfsForest {
  TreeEdges edges;
  std::vector<std::uint64_t> preorder;
};

// ---- one source ----
// A source that is not a node gives no edges (the instrumented kernels still leave their witness,
// with no item). Complexity of each: O(n + m) time, a byte per node.
// Without a limit the result is reserved at n - 1 edges; the path holds at most one frame per node.
TreeEdges dfs_edge_list(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit);
// Along successor rows (of the compressed snapshot when one is current); 32-bit stack entries.
TreeEdges dfs_edge_list_directed(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit);
// Over rows held one vector per node (a multigraph's integer adjacency rows), from a dense
// position; a position past the rows gives no edges.
TreeEdges dfs_rows_edge_list(const std::vector<std::vector<std::uint64_t>>& rows, std::uint64_t source,
                             std::uint64_t depth_limit);
// Over the multigraph store's integer adjacency rows of its current revision (the cached ones, or
// built and cached for the next search); parallel edges give one tree edge.
TreeEdges dfs_edge_list_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                   std::uint64_t depth_limit);
// Over the successor rows of the store's compressed snapshot.
TreeEdges dfs_edge_list_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                     std::uint64_t depth_limit);

// The source, then the child of every tree edge; empty for a source that is not a node.
std::vector<std::uint64_t> dfs_preorder_list(const qvx_classes::Graph& g, std::string_view source,
                                             std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_preorder_list_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                      std::uint64_t depth_limit);
PredecessorMap dfs_predecessor_map(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit);
PredecessorMap dfs_predecessor_map_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                            std::uint64_t depth_limit);

// ---- forests, roots in node order ----
DfsForest dfs_forest_walk(const qvx_classes::Graph& g, std::uint64_t depth_limit);
DfsForest dfs_forest_walk_directed(const qvx_classes::DiGraph& g, std::uint64_t depth_limit);
DfsForest dfs_rows_forest_walk(const std::vector<std::vector<std::uint64_t>>& rows, std::uint64_t depth_limit);
DfsForest dfs_forest_walk_multigraph(const qvx_classes::MultiGraph& g, std::uint64_t depth_limit);
DfsForest dfs_forest_walk_multidigraph(const qvx_classes::MultiDiGraph& g, std::uint64_t depth_limit);

// ---- postorders ----
// A node is reported after every node the search discovers below it. Empty for a source that is
// not a node. Complexity of each: O(n + m) time, a byte per node, a stack entry per row entry
// pushed.
std::vector<std::uint64_t> dfs_postorder_list(const qvx_classes::Graph& g, std::string_view source,
                                              std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_list_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                       std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_list_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                                         std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_list_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                                           std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_forest(const qvx_classes::Graph& g, std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_forest_directed(const qvx_classes::DiGraph& g, std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_forest_multigraph(const qvx_classes::MultiGraph& g, std::uint64_t depth_limit);
std::vector<std::uint64_t> dfs_postorder_forest_multidigraph(const qvx_classes::MultiDiGraph& g,
                                                             std::uint64_t depth_limit);

// ---- the kernels above by store type, for callers written once over the four stores ----
// The tree edges on the store's own rows, from a source or (forest) over every node.
inline TreeEdges dfs_edges_of(const qvx_classes::Graph& g, std::string_view s, std::uint64_t l) {
  return dfs_edge_list(g, s, l);
}
inline TreeEdges dfs_edges_of(const qvx_classes::DiGraph& g, std::string_view s, std::uint64_t l) {
  return dfs_edge_list_directed(g, s, l);
}
inline TreeEdges dfs_edges_of(const qvx_classes::MultiGraph& g, std::string_view s, std::uint64_t l) {
  return dfs_edge_list_multigraph(g, s, l);
}
inline TreeEdges dfs_edges_of(const qvx_classes::MultiDiGraph& g, std::string_view s, std::uint64_t l) {
  return dfs_edge_list_multidigraph(g, s, l);
}
inline DfsForest dfs_forest_of(const qvx_classes::Graph& g, std::uint64_t l) { return dfs_forest_walk(g, l); }
inline DfsForest dfs_forest_of(const qvx_classes::DiGraph& g, std::uint64_t l) {
  return dfs_forest_walk_directed(g, l);
}
inline DfsForest dfs_forest_of(const qvx_classes::MultiGraph& g, std::uint64_t l) {
  return dfs_forest_walk_multigraph(g, l);
}
inline DfsForest dfs_forest_of(const qvx_classes::MultiDiGraph& g, std::uint64_t l) {
  return dfs_forest_walk_multidigraph(g, l);
}
// The postorder from a source, or over every node when `forest`.
inline std::vector<std::uint64_t> dfs_postorder_of(const qvx_classes::Graph& g, std::string_view s, bool forest,
                                                   std::uint64_t l) {
  return forest ? dfs_postorder_forest(g, l) : dfs_postorder_list(g, s, l);
}
inline std::vector<std::uint64_t> dfs_postorder_of(const qvx_classes::DiGraph& g, std::string_view s, bool forest,
                                                   std::uint64_t l) {
  return forest ? dfs_postorder_forest_directed(g, l) : dfs_postorder_list_directed(g, s, l);
}
inline std::vector<std::uint64_t> dfs_postorder_of(const qvx_classes::MultiGraph& g, std::string_view s, bool forest,
                                                   std::uint64_t l) {
  return forest ? dfs_postorder_forest_multigraph(g, l) : dfs_postorder_list_multigraph(g, s, l);
}
inline std::vector<std::uint64_t> dfs_postorder_of(const qvx_classes::MultiDiGraph& g, std::string_view s, bool forest,
                                                   std::uint64_t l) {
  return forest ? dfs_postorder_forest_multidigraph(g, l) : dfs_postorder_list_multidigraph(g, s, l);
}
// The witnessed kernels of a simple store: the preorder and the predecessor map from a source.
inline std::vector<std::uint64_t> dfs_preorder_of(const qvx_classes::Graph& g, std::string_view s, std::uint64_t l) {
  return dfs_preorder_list(g, s, l);
}
inline std::vector<std::uint64_t> dfs_preorder_of(const qvx_classes::DiGraph& g, std::string_view s, std::uint64_t l) {
  return dfs_preorder_list_directed(g, s, l);
}
inline PredecessorMap dfs_predecessors_of(const qvx_classes::Graph& g, std::string_view s, std::uint64_t l) {
  return dfs_predecessor_map(g, s, l);
}
inline PredecessorMap dfs_predecessors_of(const qvx_classes::DiGraph& g, std::string_view s, std::uint64_t l) {
  return dfs_predecessor_map_directed(g, s, l);
}

}  // namespace qvx::algo
