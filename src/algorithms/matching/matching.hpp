#pragma once
// Matchings of the undirected store: weighted matchings through the solver adapter (integer weights
// on the blossom engine of blossom_state.hpp), the minimum edge cover, the greedy maximal matching
// and the bipartite Hopcroft-Karp matching. Pairs of node keys are ordered by key bytes (unsigned, a
// proper prefix first). Weights follow the store's weight rule: a missing attribute is 1.0, a value
// that is not a finite number is refused (reported as the edge, by dense index), never read as 1.0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

using KeyPair = std::pair<std::string, std::string>;

// An edge whose weight is not usable, by dense index, as read.
struct MatchingWeightFault {
  std::uint64_t u;
  std::uint64_t v;
};

struct WeightedMatchingEdge {
  std::string low;
  std::string high;
  double weight;
};

// The edges with their weights, each oriented low key first and sorted by (low, high); a
// self-loop stays. Complexity: O(m log m) key comparisons.
std::variant<std::vector<WeightedMatchingEdge>, MatchingWeightFault> weighted_matching_edges(
    const qvx_classes::Graph& g, std::string_view weight);

struct SolverMatching {
  std::vector<KeyPair> pairs;  // sorted by (low, high)
  double total = 0.0;          // the untransformed weights of the pairs, in pair order
  std::uint64_t edges = 0;     // weighted edges given
};

// Numbers the endpoints by key order, scales the weights to 32-bit integers (the largest magnitude
// to 2^31 / (4 nv), no floor, no cap) and runs the blossom engine on the integer edges.
// Complexity: O(m log m) for the numbering plus the engine's O(n^3).
SolverMatching solver_max_weight_matching(const std::vector<WeightedMatchingEdge>& edges, bool maxcardinality);

struct WeightedMatching {
  KernelOutput<std::vector<KeyPair>> out;
  double total = 0.0;
};
using WeightedMatchingResult = std::variant<WeightedMatching, MatchingWeightFault>;

// Maximum-weight matching (maximum cardinality first when asked). Counters: n, weighted edges, 0.
// Complexity: O(|V|^3).
WeightedMatchingResult blossom_max_weight_matching(const qvx_classes::Graph& g, bool maxcardinality,
                                                   std::string_view weight);
// Maximum-cardinality matching of least total weight: weights w become (1 + max) - w.
// Complexity: O(|V|^3).
WeightedMatchingResult blossom_min_weight_matching(const qvx_classes::Graph& g, std::string_view weight);

// A smallest edge set touching every node: a maximum-cardinality matching on "weight", then each
// unmatched node's least-keyed neighbour. `no_cover` when some node has no edge.
struct EdgeCoverResult {
  bool no_cover = false;
  std::optional<MatchingWeightFault> fault;
  KernelOutput<std::vector<KeyPair>> out;
};
// Complexity: O(|V|^3).
EdgeCoverResult min_edge_cover_kernel(const qvx_classes::Graph& g);

// Greedy: each unmatched u in node order takes its first unmatched later neighbour in row order.
// Pairs (key of u, key of v), u the lower index. Complexity: O(n + m).
KernelOutput<std::vector<KeyPair>> greedy_maximal_matching(const qvx_classes::Graph& g);

// Hopcroft-Karp over dense indices, every neighbour of a left node taken as a right node: the
// matched nodes of `left` in its order with their partners, then those of `right`. Indices must
// be below the node count (checked by the caller; an internal failure here).
// Complexity: O(m sqrt n).
std::vector<std::pair<std::uint64_t, std::uint64_t>> bipartite_hopcroft_karp_matching_kernel(
    const qvx_classes::Graph& g, const std::vector<std::uint64_t>& left, const std::vector<std::uint64_t>& right);

}  // namespace qvx::algo
