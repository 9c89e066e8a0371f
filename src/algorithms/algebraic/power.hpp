#pragma once
// The power iterations (PageRank, HITS, Katz, eigenvector centrality) and the dense Google matrix.
// Every iteration runs over the nodes in canonical order (names by bytes, a proper prefix first),
// so two stores holding the same nodes and edges give the same bits whatever their insertion
// order; scores come back by dense index (node order).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/pair_count.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Scores by dense index and whether the iteration met its tolerance.
struct PowerScores {
  std::vector<double> scores;
  bool converged = true;
};

// An edge PageRank cannot use (negative, not finite, not a number), by dense endpoints as read.
struct PagerankRefusal {
  std::uint64_t u;
  std::uint64_t v;
};

struct PagerankResult {
  std::optional<PagerankRefusal> refused;  // set: nothing was iterated
  KernelOutput<PowerScores> output;
};

// Damped random walk with uniform teleport; a dangling node's score is spread uniformly. With a
// weight key each row is scaled by its weight sum (a missing attribute weighs 1.0); without one
// every out-link weighs 1/degree. Complexity: O(n log n + m log m + max_iter * (n + m)).
PagerankResult pagerank_power_iteration(const qvx_classes::Graph& g, std::uint64_t max_iter,
                                        std::optional<std::string_view> weight, double alpha, double tol);
PagerankResult pagerank_power_iteration_directed(const qvx_classes::DiGraph& g, std::uint64_t max_iter,
                                                 std::optional<std::string_view> weight, double alpha, double tol);

// HITS, Katz and eigenvector centrality read an adjacency entry as 1, or, given `count`, as the
// number of edges its pair stands for (common/pair_count.hpp): a multigraph's parallel edges.

// Hubs and authorities, 100 iterations at most, tolerance 1e-8 on the hub vector, both vectors
// normalised to sum 1 (1/n each when a sum is not positive). Complexity: O(n log n + m log m + 100 (n + m)).
inline constexpr std::uint64_t kHitsMaxIter = 100;
struct HubsAuthorities {
  std::vector<double> hubs;
  std::vector<double> authorities;
  // False when the limit was reached with the change still at or above the tolerance.
  bool converged = true;
};
KernelOutput<HubsAuthorities> hits_centrality_power_iteration(const qvx_classes::Graph& g,
                                                              const PairCount* count = nullptr);
KernelOutput<HubsAuthorities> hits_centrality_power_iteration_directed(
    const qvx_classes::DiGraph& g, const PairCount* count = nullptr);

// x <- 0.1 A^T x + 1 from x = 0, at most 1000 steps, converged below n * 1e-6 (L1), then scaled to
// unit Euclidean norm. Complexity: O(n log n + m log m + 1000 (n + m)).
inline constexpr std::uint64_t kKatzMaxIter = 1000;
KernelOutput<PowerScores> katz_centrality_power_iteration(const qvx_classes::Graph& g,
                                                          const PairCount* count = nullptr);
KernelOutput<PowerScores> katz_centrality_power_iteration_directed(
    const qvx_classes::DiGraph& g, const PairCount* count = nullptr);
// The Katz scores when the run converged; none otherwise (the caller reports kKatzMaxIter).
std::optional<KernelOutput<PowerScores>> katz_centrality_converged(
    const qvx_classes::Graph& g, const PairCount* count = nullptr);
std::optional<KernelOutput<PowerScores>> katz_centrality_converged_directed(
    const qvx_classes::DiGraph& g, const PairCount* count = nullptr);

// x <- (x + A^T x) / |x + A^T x|_2 from x = 1/n, converged when the L1 change is below n * tol.
// Complexity: O(n log n + m + max_iter * (n + m)).
KernelOutput<PowerScores> eigenvector_centrality_power_iteration(
    const qvx_classes::Graph& g, std::uint64_t max_iter, double tol, const PairCount* count = nullptr);
KernelOutput<PowerScores> eigenvector_centrality_power_iteration_directed(
    const qvx_classes::DiGraph& g, std::uint64_t max_iter, double tol, const PairCount* count = nullptr);

// The dense Google matrix in node order, row-major: rows scaled by their weight sums (uniform
// rows where the sum is not positive), damped by alpha, plus uniform teleport. A weight that is
// not a number (text that does not parse, a map, NaN, an infinity) is reported instead, by dense
// endpoints as read; negative finite weights are used as they are.
// Complexity: O(n^2 + m) time, 24 n^2 bytes.
struct GoogleMatrix {
  std::uint64_t n = 0;
  std::vector<double> cells;
  std::optional<PagerankRefusal> unusable;
};
GoogleMatrix google_matrix_dense(const qvx_classes::Graph& g, std::string_view weight, double alpha);
GoogleMatrix google_matrix_dense_directed(const qvx_classes::DiGraph& g, std::string_view weight, double alpha);

}  // namespace qvx::algo
