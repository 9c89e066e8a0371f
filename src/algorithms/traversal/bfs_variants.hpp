#pragma once
// Three breadth-first edge streams over a simple undirected store: the beam search (at most
// `width` new nodes per layer, by degree), every adjacency entry met, labelled, and the tree edges
// with each row taken in node order. A source that is not a node gives nothing. Not instrumented.

#include <cstdint>
#include <string_view>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The accepted (parent, child) pairs by name (borrowed from the store: valid while it is not
// mutated), in acceptance order. Per layer the candidates (frontier order, then row order; a node
// met from two frontier nodes is two candidates) are ranked by the child's number of distinct
// neighbours, highest first, ties in generation order; the first `width` distinct children are
// accepted. Complexity: O(reached rows + candidates log candidates) per layer, names hashed.
NamePairs bfs_beam_edges_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t width);

enum class EdgeLabel : std::uint8_t { Forward, Nontree, Reverse };
struct LabeledEdge {
  std::uint64_t u;
  std::uint64_t v;
  EdgeLabel label;
};
// (source, source, Forward) first; then for each node taken from the queue, every entry v of its row
// as Forward (v first reached here) or Nontree, and (u, u, Reverse) after the row.
// Complexity: O(n + m), a byte per node.
std::vector<LabeledEdge> bfs_labeled_edges_kernel(const qvx_classes::Graph& g, std::string_view source);

// The breadth-first tree edges with the unvisited entries of each row taken in dense (node) order;
// nodes at depth `depth_limit` are not expanded (a limit of 0 gives nothing). Complexity:
// O(n + m log(row length)), a byte per node.
TreeEdges generic_bfs_edges_kernel(const qvx_classes::Graph& g, std::string_view source, std::uint64_t depth_limit);

}  // namespace qvx::algo
