#pragma once
// The layers of a breadth-first search from one or several sources: layer 0 the sources, layer
// k + 1 the nodes first reached from layer k.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Every reached node once, layer after layer, as TreeEdge{parent, node} of dense indices; a source
// is its own parent. Layer k is entries [ends[k-1], ends[k]) (from 0 for k = 0); no layer is empty.
// Layer 0 follows the source list (keys naming no node and repeats skipped); within a later layer
// nodes come grouped by the position of their parent in the layer before, for one parent in row
// order.
struct BfsLayers {
  TreeEdges entries;
  std::vector<std::size_t> ends;
};

// At most `max_layers` layers (the search stops there, and at the first empty layer).
// Complexity: O(reached nodes + entries of their rows); the marks start sparse and turn dense as
// they fill (NodeStateMap). Not instrumented.
BfsLayers bfs_layers_kernel(const qvx_classes::Graph& g, std::span<const std::string_view> sources,
                            std::uint64_t max_layers = kNoDepthLimit);
// Along successor rows; 32-bit frontier entries while the indices fit.
BfsLayers bfs_layers_kernel_directed(const qvx_classes::DiGraph& g, std::span<const std::string_view> sources,
                                     std::uint64_t max_layers = kNoDepthLimit);

}  // namespace qvx::algo
