#pragma once
// The random growth models: the stochastic block model (its own MMIX stream), the random lobster,
// the growing networks GN, GNC and GNR, Barabási–Albert and the scale-free multidigraph. Each draws
// in the order its model fixes, so one seed always gives one graph with one insertion order.
// Failures throw qvx_classes::FailClosed (raised as ValueError with its debug text); a list beyond
// memory is a MemoryError.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "classes/multidigraph_store.hpp"
#include "generators/generator_framework.hpp"
#include "runtime/python_random.hpp"

namespace qvx::gen {

using qvx::runtime::PythonRandom;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// ---- stochastic block model ----
// The entry's checks in their order: row count, then each row whole (length, then entries in
// [0, 1], a NaN failing), then symmetry within 1e-8; ValueError with the fixed message otherwise.
void validate_block_matrix(std::size_t blocks, std::span<const std::vector<double>> p);
// A strict-mode store on nodes 0..n-1 (n the sum of the sizes) with one LCG step per pair u < v and
// the pair kept when the step's top 53 bits as a float fall below p[block(u)][block(v)].
// Complexity: O(n^2).
qvx_classes::Graph stochastic_block_model_kernel(std::span<const std::uint64_t> sizes,
                                                 std::span<const std::vector<double>> p, std::uint64_t seed);

// ---- random lobster ----
struct LobsterGraph {
  std::uint64_t nodes = 0;
  IndexPairs edges;
};
// Backbone length from one draw, then legs and leaves while draws fall below |p1| and |p2|.
// Complexity: O(N) for the N nodes made.
LobsterGraph random_lobster_graph_kernel(std::uint64_t n, PythonRandom& rng, double p1, double p2);

// ---- growing networks ----
using DiGraphGrowth = GeneratorReport<qvx_classes::DiGraph>;
// Degree-proportional choice of one older node per source. Complexity: O(n log n) by a Fenwick tree
// over the integer degrees, which chooses exactly as the per-source cumulative table does.
DiGraphGrowth gn_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng);
// The edge lists of the two forms of GN's choice (n >= 2): `literal` rebuilds the cumulative table for
// every source (O(n^2)). Kept for the differential test and the benchmark.
IndexPairs gn_edges(std::uint64_t n, PythonRandom& rng, bool literal);
// Copy the out-edges of a uniform older node, then link to it. Complexity: O(n + edges made).
DiGraphGrowth gnc_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng);
// A uniform older node, redirected to its own target with probability p. Complexity: O(n).
DiGraphGrowth gnr_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p);

// ---- Barabási–Albert ----
// The star on m + 1 nodes, then m distinct degree-proportional targets per new node, inserted in
// ascending order. Complexity: O(n m log m) expected; the distinct count is kept as values arrive.
GeneratorReport<qvx_classes::Graph> barabasi_albert_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                std::uint64_t m, PythonRandom& rng);
// The new edges after the star (1 <= m < n), `literal` recounting the distinct values of the whole
// repeated list for every node. Kept for the differential test.
IndexPairs barabasi_albert_edges(std::uint64_t n, std::uint64_t m, PythonRandom& rng, bool literal);

// ---- scale-free multidigraph ----
struct ScaleFreeParams {
  double alpha = 0.41, beta = 0.54, gamma = 0.05, delta_in = 0.2, delta_out = 0.0;
};
// Grows `initial` (or the three-cycle 0 -> 1 -> 2 -> 0) by the alpha / beta / gamma moves until it
// holds max(n, 3) nodes; only nodes named by a decimal number are ever chosen. Complexity: O(edges
// added) expected, each through the store's own add_edge.
GeneratorReport<qvx_classes::MultiDiGraph> scale_free_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                  std::optional<qvx_classes::MultiDiGraph> initial,
                                                                  PythonRandom& rng, const ScaleFreeParams& params);

}  // namespace qvx::gen
