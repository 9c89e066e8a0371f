#pragma once
// The Dijkstra search that keeps every shortest-path predecessor of a node: from one source it
// settles the nodes in order of distance (outgoing edges only on a DiGraph), optionally within a
// cutoff on tentative distances, and lists for each node it reaches all the nodes through which
// it is reached at its final distance. Ties are exact (no tolerance): 0.1 + 0.2 is not 0.3.
//
// Weights follow `dijkstra_edge_weight` through `collect_weighted_row`: +inf edges are not there,
// and the first unusable weight read ends the search with that edge reported. Each settled node is
// pushed to the visit trace before its row is read; a refused push ends the search. No Python
// object is touched and no witness is recorded.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// A node reached, with the nodes it is reached through at its final distance, in the order the
// search offered them (a node that offers the distance through two row entries is listed twice).
struct PredecessorRecord {
  std::uint32_t node;
  std::vector<std::uint32_t> predecessors;
};

// A node settled: its distance and whether every weight on the path that first gave it that
// distance is integral.
struct DistanceRecord {
  double distance;
  std::uint32_t node;
  bool integral;
};

struct PredecessorsAndDistances {
  std::vector<PredecessorRecord> predecessors;  // first-reach order, the source first with no predecessor
  std::vector<DistanceRecord> distances;        // settle order, the source first
  std::vector<ExactSettledLength> exact;        // integral distances whose float is not the exact sum
  std::optional<UnusableEdge> unusable;         // set: the search stopped at this edge
};

// The search from `source` (a canonical key); none when the store lacks it. With `has_cutoff`, a
// tentative distance above `cutoff` neither reaches nor ties (one equal to it does).
// Complexity: O((V + E) log V) for the part of the graph within reach; per-node state stays
// hashed while the search touches few nodes of a large graph.
std::optional<PredecessorsAndDistances> dijkstra_predecessor_and_distance_kernel(const qvx_classes::Graph& g,
                                                                                 std::string_view source,
                                                                                 std::string_view weight,
                                                                                 double cutoff, bool has_cutoff);
std::optional<PredecessorsAndDistances> dijkstra_predecessor_and_distance_kernel_directed(
    const qvx_classes::DiGraph& g, std::string_view source, std::string_view weight, double cutoff, bool has_cutoff);

// The length of distance record `position` with its exact integer beside the float.
PathLength predecessor_search_length(const PredecessorsAndDistances& found, std::size_t position);

}  // namespace qvx::algo
