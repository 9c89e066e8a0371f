#pragma once
// Greedy colourings, dominating and independent sets, the local-ratio vertex cover and the greedy
// tour. Kernels read rows by dense index in place and answer dense indices; where a rule breaks
// ties by node key they use the nodes' ranks in key byte order, which decide exactly as the keys.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// (dense index, colour) in colouring order, one pair per node.
struct Coloring {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
  std::uint64_t colors_used = 0;
};

// The strategy names are matched byte for byte; any other text colours in key byte order.
// "smallest_last" and the saturation strategies pick their next node from a lazy heap instead of
// rescanning every node, with the same tie rules (their keys only move one way). Counters: n, row entries examined, 0.
// Complexity: O(n log n + m) for "largest_first", "random_sequential" and key order;
// O((n + m) log n) for "smallest_last", "DSATUR" and "saturation_largest_first".
KernelOutput<Coloring> greedy_color_kernel(const qvx_classes::Graph& g, std::string_view strategy);
// Descending total degree, ties in node order; only successors constrain a node.
// Complexity: O(n log n + m).
KernelOutput<Coloring> greedy_color_directed_kernel(const qvx_classes::DiGraph& g);

// The greedy dominating set, sorted in key byte order. A lazy max-heap of scores stands for the
// rescanning passes: scores only fall, so a popped score that is still current is the highest, and
// among equal scores the lowest index is popped first. Complexity: O((n + m) log n + sum of the
// rows rescored).
std::vector<std::uint64_t> dominating_set_kernel(const qvx_classes::Graph& g);
// Whether the nodes named (keys that are no node are ignored) dominate the graph. Complexity: O(n + m).
bool is_dominating_set_kernel(const qvx_classes::Graph& g, const std::vector<std::string>& keys);
// Grown from the node with the longest row (the last of them); members walked in node order, the
// first candidate of the highest gain wins. Gains and first places are kept up to date rather than
// rescanned per pass. Sorted in key byte order. A disconnected graph has no connected dominating
// set: RodozezUError "Graph is not connected".
// Complexity: O((n + m) log n).
std::vector<std::uint64_t> connected_dominating_set_kernel(const qvx_classes::Graph& g);

// A random source: a draw in 0 .. k - 1 for k > 0.
using DrawBelow = std::function<std::uint64_t(std::uint64_t)>;
// The start keys (none: one draw picks the start), then one draw per node added. Refusals:
// RodozezUUnfeasible for start keys that are no nodes or not independent, IndexError for an empty
// graph without start keys. Complexity: O(n * draws + m).
std::vector<std::uint64_t> maximal_independent_set_kernel(const qvx_classes::Graph& g,
                                                          const std::vector<std::string>& start_keys,
                                                          const DrawBelow& draw);
// Minimum-degree greedy, ties to the smallest key (a lazy heap of (degree, rank)); sorted in key
// byte order.
// Complexity: O((n + m) log n).
std::vector<std::uint64_t> maximum_independent_set_kernel(const qvx_classes::Graph& g);

// Local-ratio cover over the node weights by dense index, in the order nodes entered it.
// Complexity: O(n + m).
std::vector<std::uint64_t> min_weighted_vertex_cover_kernel(const qvx_classes::Graph& g,
                                                            const std::vector<double>& weights);

// The nearest-neighbour tour (n + 1 dense indices, closed) from `start`, or none on any ambiguity
// (fewer than 3 nodes, a node not joined to every other, a tie, a value that is no number).
// Complexity: O(n^2).
std::optional<std::vector<std::uint64_t>> greedy_tsp_kernel(const qvx_classes::Graph& g, std::uint64_t start,
                                                            std::string_view weight);
std::optional<std::vector<std::uint64_t>> greedy_tsp_kernel(const qvx_classes::DiGraph& g, std::uint64_t start,
                                                            std::string_view weight);

}  // namespace qvx::algo
