#pragma once
// Breadth-first search trees, one kernel per storage form, and the two-ended reachability test.
// The kernels read a store (or a picture of its rows it keeps per revision) in dense node indices,
// touch no Python object and return the tree as (parent, child) pairs of dense indices, in
// discovery order; `tree_edge_names` names them. The parent of a pair is the node whose row led to
// the child (for the reverse kernels: the node whose predecessor the child is).
//
// The kernels of the two simple stores are instrumented: while witness collection is on for the
// calling thread, each run leaves one "bfs" witness fed with (child name, parent name) per tree edge.

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// No depth limit.
inline constexpr std::uint64_t kNoDepthLimit = std::numeric_limits<std::uint64_t>::max();

struct TreeEdge {
  std::uint64_t parent;  // dense node index
  std::uint64_t child;
  friend bool operator==(const TreeEdge&, const TreeEdge&) = default;
};
using TreeEdges = std::vector<TreeEdge>;

// A node with its parent, as a search found it.
struct Predecessor {
  std::uint64_t child;
  std::uint64_t parent;
  friend bool operator==(const Predecessor&, const Predecessor&) = default;
};
// In discovery order, each child once: iterating it gives the same pairs in the same order on
// every call.
using PredecessorMap = std::vector<Predecessor>;
// The tree edges read child -> parent. Complexity: O(edges).
PredecessorMap predecessor_map(std::span<const TreeEdge> edges);

// Every node other than the source appears at most once, as a child, in order of discovery; the
// source never does; rows are followed in row order; with depth limit k exactly the nodes at
// distance 1..k are reported (k = 0: none). A source that is not a node gives no edges (the
// instrumented kernels still leave their witness, with no item).
// Complexity of each: O(n + m) time; a byte per node for the visited marks and a queue of at most
// n entries, allocated once per run.
TreeEdges bfs_edge_list(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit);
// Along successor rows.
TreeEdges bfs_edge_list_directed(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit);
// Along predecessor rows: the pairs are edges of the reversed graph.
TreeEdges bfs_edge_list_reverse(const qvx_classes::DiGraph& g, std::string_view source, std::uint64_t depth_limit);
// Along the successor rows of the store's compressed snapshot (its predecessor rows when
// `predecessors`); parallel edges count once. Not instrumented.
TreeEdges bfs_edge_list_multidigraph(const qvx_classes::MultiDiGraph& g, std::string_view source, bool predecessors,
                                     std::uint64_t depth_limit);
// Over the integer adjacency rows of a multigraph (MultiGraph::int_adj_rows, one entry per
// neighbour) from a dense source position; a position past the rows gives no edges. Not
// instrumented.
TreeEdges bfs_edge_list_multigraph(const std::vector<std::vector<std::uint64_t>>& rows, std::uint64_t source,
                                   std::uint64_t depth_limit);
// The same from a source name, over the store's integer adjacency rows of its current revision
// (the cached ones, or built and cached for the next search).
TreeEdges bfs_edge_list_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                   std::uint64_t depth_limit);

// Whether the target is reachable from the source along the undirected rows, by two searches that
// grow from both ends, the shorter frontier first (forward on a tie). False when either end is not
// a node; true when they are the same node. Algorithm "bfs_has_path", claim "O(|V| + |E|)", no
// counters kept. Complexity: O(n + m), two bytes per node.
KernelOutput<bool> bfs_has_path(const qvx_classes::Graph& g, std::string_view source, std::string_view target);

// The pairs as (parent name, child name), borrowed from the node table: valid while the store is
// not mutated. Complexity: O(pairs), O(pairs log n) while the table has holes.
using NamePairs = std::vector<std::pair<std::string_view, std::string_view>>;
NamePairs tree_edge_names(const qvx_classes::NodeTable& nodes, std::span<const TreeEdge> edges);
NamePairs tree_edge_names(const qvx_classes::MultiNodeTable& nodes, std::span<const TreeEdge> edges);

// ---- the breadth-first tree grouped, from one source (bfs_groups.cpp) ----
// The children of every parent that has some, parents in discovery order: a breadth-first search
// expands one node at a time, so each parent's children are one run of the tree edges, in its row
// order. Instrumented through the tree-edge kernel.
struct SuccessorGroups {
  TreeEdges edges;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [begin, end) of each parent's children in `edges`
};
SuccessorGroups bfs_successors_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit);
SuccessorGroups bfs_successors_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                               std::uint64_t depth_limit);
// Every reached node but the source with its parent, in discovery order.
PredecessorMap bfs_predecessors_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit);
PredecessorMap bfs_predecessors_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                std::uint64_t depth_limit);

}  // namespace qvx::algo
