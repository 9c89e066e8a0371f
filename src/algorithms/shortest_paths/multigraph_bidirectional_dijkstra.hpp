#pragma once
// The bidirectional Dijkstra search between two distinct nodes of a MultiGraph: one search from
// each end, one settled node at a time in strict alternation (forward first), until a node is
// settled by both. A pair of neighbours weighs what its lightest usable parallel edge weighs
// (`multigraph_min_edge_weight_dense`, the weight rule of `dijkstra_edge_weight`): a pair joined
// only by +inf edges is no step, and an unusable weight on a pair the search reads ends the search
// with that pair reported. Its scratch is one set per thread, reused by every call, so a warm
// thread allocates nothing per call. No Python object is touched.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

struct BidirectionalOutcome {
  enum class Kind : std::uint8_t { Path, NoPath, Contradictory, Unusable };
  Kind kind = Kind::NoPath;
  std::vector<std::uint32_t> nodes;  // Path: dense positions, source first
  double distance = 0.0;             // Path: the best total the two searches met at
  bool integral = false;             // Path: every step integral and the total exact as a float
  std::optional<UnusableEdge> unusable;  // Unusable: the pair read, in the direction read
};

// `rows`: the store's neighbour rows by dense position (each neighbour once, row order), at least
// n = node count of them; `source` != `target`, both below n.
// Complexity: O((V + E) log V) for the part of the graph both searches reach.
BidirectionalOutcome multigraph_bidirectional_dijkstra(const qvx_classes::MultiGraph& g,
                                                       const qvx_classes::IntAdjRows& rows, std::uint64_t source,
                                                       std::uint64_t target, std::string_view weight);

}  // namespace qvx::algo
