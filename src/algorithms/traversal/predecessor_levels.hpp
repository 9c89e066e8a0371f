#pragma once
// Breadth-first predecessor lists: for every node a search from one source reaches, its level and
// all its neighbours on the level before (its predecessors on shortest unweighted paths), the first
// being the node that discovered it. One search, two stopping rules:
// - `predecessor_lists` (the undirected `predecessor` function): a cutoff of 0 gives the source
//   alone, a cutoff k >= 1 keeps the nodes within k steps;
// - `predecessor_indexed_kernel` (any class): a signed cutoff compared as an unsigned number after
//   each level, so 0 and 1 both stop after level 1 and a negative cutoff never stops.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The reached nodes in discovery order (the source first), by dense index.
struct PredecessorLevels {
  std::vector<std::uint64_t> order;
  std::vector<std::uint64_t> level;  // by discovery position
  std::vector<std::size_t>
      pred_ends;                     // the predecessors of order[i]: preds[pred_ends[i-1] (0 for i = 0), pred_ends[i])
  std::vector<std::uint64_t> preds;  // dense indices, in the order the level before was expanded
};

// Over the adjacency rows of a simple undirected store; a source that is not a node gives nothing.
// Complexity: O(reached nodes + entries of their rows).
PredecessorLevels predecessor_lists(const qvx_classes::Graph& g, std::string_view source,
                                    std::optional<std::uint64_t> cutoff);

// Over adjacency rows (successor rows for the directed store) from dense index `source`, stopping
// once the level where dense index `target` was discovered is complete, so every predecessor of
// the target is listed. Both indices below the live node count.
// Complexity: O(nodes within the target's distance + entries of their rows).
PredecessorLevels predecessor_levels_to(const qvx_classes::Graph& g, std::uint64_t source, std::uint64_t target);
PredecessorLevels predecessor_levels_to(const qvx_classes::DiGraph& g, std::uint64_t source, std::uint64_t target);

// Over the graph's own rows: adjacency rows, successor rows, a multigraph's integer rows (one
// entry per neighbour) or a directed multigraph's snapshot successor rows.
PredecessorLevels predecessor_indexed_kernel(const qvx_classes::Graph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff);
PredecessorLevels predecessor_indexed_kernel(const qvx_classes::DiGraph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff);
PredecessorLevels predecessor_indexed_kernel(const qvx_classes::MultiGraph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff);
PredecessorLevels predecessor_indexed_kernel(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff);

}  // namespace qvx::algo
