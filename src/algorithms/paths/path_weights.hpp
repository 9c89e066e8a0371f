#pragma once
// How the weighted path searches read an edge's weight: the weight rule of the weighted searches
// (`dijkstra_edge_weight`). A +inf edge is not there for the search; an unusable weight ends the
// search with that edge, so the entry point can name it. The Bellman-Ford searches take negative
// finite numbers as they are.

#include <cstdint>
#include <string_view>

#include "algorithms/paths/all_paths.hpp"

namespace qvx::algo {

// Thrown by the readers below for an edge whose weight cannot be used, by dense indices of the
// store read, in the direction read. Entry points catch it and raise the user's error.
struct UnusableEdgeWeight {
  std::uint64_t u;
  std::uint64_t v;
};

// The reader over a store's edges by dense position, u to v (either order in the undirected store);
// +infinity for a blocked edge. The store must outlive the reader.
// Complexity: one attribute lookup per call, plus the parse of a text value.
EdgeWeightFn path_weight_reader(const qvx_classes::Graph& g, std::string_view name, bool allow_negative);
EdgeWeightFn path_weight_reader(const qvx_classes::DiGraph& g, std::string_view name, bool allow_negative);

}  // namespace qvx::algo
