#pragma once
// Node connectivity over many pairs: the average over all pairs and the all-pairs table (exact, by
// unit-capacity flow in a split network built once per call), and the greedy approximate count of
// one pair, which also serves the all-pairs table of a node subset.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// A pair of dense indices with its count.
struct PairCount {
  std::uint64_t u;
  std::uint64_t v;
  std::uint64_t count;
};

// The mean over all pairs (unordered; directed: ordered) of the exact number of paths that share no
// node but their ends, an edge between them counting once: the node-disjoint path counts of one
// split network built for the call. 0.0 for fewer than two nodes.
// Complexity: O(|V|^2) unit-capacity flows over one network.
double average_node_connectivity_kernel(const qvx_classes::Graph& g);
double average_node_connectivity_directed(const qvx_classes::DiGraph& g);

// Every unordered pair (i < j in node order) with its count of node-disjoint paths, listed (i, j)
// then (j, i). Complexity: O(|V|^2) unit-capacity flows over one split network.
std::vector<PairCount> all_pairs_node_connectivity_kernel(const qvx_classes::Graph& g);

// Greedy lower bound on the internally node-disjoint paths of a and b: shortest paths by a
// bidirectional search, each avoiding the nodes of those before it, at most the smaller degree (a
// self-loop counting twice) or the cutoff. 0 when a == b.
// Complexity: O(limit * (|V| + |E|)).
std::uint64_t approx_local_node_connectivity_kernel(const qvx_classes::Graph& g, std::uint64_t a, std::uint64_t b,
                                                    std::optional<std::uint64_t> cutoff);

// The approximate count of each pair of positions p < q of `nodes` (dense indices, repetitions kept),
// listed (p, q) then (q, p); a later entry for the same pair replaces an earlier one.
std::vector<PairCount> all_pairs_node_connectivity_subset(const qvx_classes::Graph& g,
                                                          std::span<const std::uint64_t> nodes);

}  // namespace qvx::algo
