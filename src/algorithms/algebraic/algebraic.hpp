#pragma once
// Algebraic measures of an undirected simple store: subgraph centrality (the diagonal of exp(A)),
// the dense Laplacian spectrum of a small graph and the Fiedler vector by Lanczos iteration, with
// the small numeric routines the Lanczos kernel is built from. The spectrum and Fiedler kernels
// decline (none) where the package's exact path should answer instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "algorithms/common/pair_count.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo::algebraic {

// Neighbour lists by dense position in one flat array: row i is targets[offsets[i] .. offsets[i + 1]).
struct NeighbourRows {
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> targets;
  std::size_t size() const noexcept { return offsets.empty() ? 0 : offsets.size() - 1; }
  std::span<const std::size_t> row(std::size_t i) const noexcept {
    return {targets.data() + offsets[i], offsets[i + 1] - offsets[i]};
  }
};

// (node name, exp(A)[i][i]) per node in node order, A the 0/1 adjacency matrix (1.0 on the
// diagonal for a self-loop), or with `count` each pair's count, so that walks count parallel edges;
// empty without nodes. MemoryError when the exponential's matrices do not fit the machine.
// Complexity: O(n^3) time, O(n^2) memory.
std::vector<std::pair<std::string, double>> subgraph_centrality_kernel(const qvx_classes::Graph& g,
                                                                       const PairCount* count = nullptr);

// The ascending eigenvalues of L = D - A (self-loops ignored); none without nodes, above max_n
// nodes, when an edge's stored attributes hold `weight_attr`, or when the solver does not converge.
// Complexity: O(m + n^3).
std::optional<std::vector<double>> unweighted_laplacian_spectrum_kernel(const qvx_classes::Graph& g,
                                                                        std::optional<std::string_view> weight_attr,
                                                                        std::uint64_t max_n);

// A unit Fiedler vector in node order (zero sum, largest-magnitude entry positive), or none: fewer
// than four nodes, no edge, a self-loop, two nodes of equal neighbourhood, or a failed convergence,
// gap or residual check. Complexity: O(k (n + m) + k^2 n + m^4) for k = min(n, max(2, max_iter))
// Lanczos steps and m <= k Ritz values.
std::optional<std::vector<double>> fiedler_vector_lanczos_kernel(const qvx_classes::Graph& g, std::uint64_t max_iter,
                                                                 double tolerance);

// y = L x with the mean of the result removed (summed from -0.0, left to right).
// Complexity: O(n + row entries).
void laplacian_apply_centered(std::size_t n, std::span<const double> degree, const NeighbourRows& neighbours,
                              std::span<const double> x, std::span<double> y);

// A cursor over value positions with skips pending before the next search.
struct FiniteValueCursor {
  std::span<const std::size_t> positions;
  std::size_t next = 0;
  std::size_t pending_skips = 0;
};

// The next finite value at the cursor's positions after its pending skips, or none.
// Complexity: O(positions passed).
std::optional<double> next_finite_value(FiniteValueCursor& cursor, std::span<const double> values);

// first + the offset of the entry of largest magnitude (by the bits of its absolute value, so a NaN
// ranks above infinity; the later of equals); none for an empty slice. Complexity: O(size).
std::optional<std::size_t> index_of_max_magnitude(std::span<const double> values, std::size_t first);

// Divides v by its Euclidean norm; false (v untouched) when the norm is at most 2^-52 or not
// finite. Complexity: O(size).
bool normalize_in_place(std::span<double> v);

// ---- current-flow, communicability and second-order measures ----

// An edge whose conductance cannot be used (a map, text that is no number, NaN or an infinity), by
// the dense positions of its endpoints as the kernel's edge list holds them.
struct UnusableConductance {
  std::uint64_t u;
  std::uint64_t v;
};

// A kernel's answer, or the first edge (in edge order) whose weight it could not use.
template <class T>
using ConductanceResult = std::variant<T, UnusableConductance>;

// One edge's score: dense endpoints in the result's key order.
struct EdgeFlowScore {
  std::uint64_t u;
  std::uint64_t v;
  double value;
};

// Neighbour lists with the conductance of every entry: row i is entries offsets[i] .. offsets[i + 1].
struct WeightedNeighbourRows {
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> targets;
  std::vector<double> weights;
  std::size_t size() const noexcept { return offsets.empty() ? 0 : offsets.size() - 1; }
};

// Nodes from which the per-source and per-node work of the betweenness kernels goes to the pool.
inline constexpr std::uint64_t kCurrentFlowParallelNodes = 24;

// P = inverse(L + 1/n) - 1/n by Gauss-Jordan; none when the inversion judges L + 1/n singular.
// Complexity: O(n^3).
std::optional<std::vector<double>> laplacian_potential_matrix(std::span<const double> laplacian, std::size_t n);

// Throughput of every node summed over the pairs (s, t), t > s: for every t and every j other
// than s and t, 0.5 * sum over j's entries (k, w) of |((P(j,s) - P(j,t)) - (P(k,s) - P(k,t))) * w|,
// the current on each edge. `columns` is P transposed (row x holds column x of P).
// Complexity: O((n - s) (n + m)).
void current_flow_source_throughput(std::size_t n, std::span<const double> columns,
                                    const WeightedNeighbourRows& rows, std::size_t s, std::span<double> out);

// Current-flow betweenness of every node, in node order: the conductances read under `weight`
// (missing 1.0; zero and negative used), every per-source vector added in source order (on the
// pool from kCurrentFlowParallelNodes nodes, the same bits on any number of workers); all 0.0 below
// three nodes or when L + 1/n is singular. MemoryError when the matrices do not fit.
// Complexity: O(n^3 + n^2 (n + m)).
ConductanceResult<std::vector<double>> current_flow_betweenness_kernel(const qvx_classes::Graph& g, bool normalized,
                                                                       std::string_view weight);

// Current-flow betweenness of every edge in edge order, keyed smaller name first (a self-loop
// scores 0.0); empty below two nodes or when L + 1/n is singular. Complexity: O(n^3 + n^2 m).
ConductanceResult<std::vector<EdgeFlowScore>> edge_current_flow_betweenness_kernel(const qvx_classes::Graph& g,
                                                                                  bool normalized,
                                                                                  std::string_view weight);

// The rank of every entry in descending order (ties: the larger index first; NaN above every
// number), plus 1.0 with `offset`. Complexity: O(n log n).
std::vector<double> descending_rank_positions(std::span<const double> row, bool offset);

// The node measure by flow rows over the caller's ordering (position 0 grounded), in node order:
// all 0.0 for an ordering of fewer than three names; none (the singular outcome) when a name is no
// node or repeated, an edge endpoint or a node is missing from it, or the grounded Laplacian has a
// zero pivot. Complexity: O(n^3 + m n log n).
ConductanceResult<std::optional<std::vector<double>>> current_flow_betweenness_ordered_kernel(
    const qvx_classes::Graph& g, std::span<const std::string> ordering, bool normalized,
    std::optional<std::string_view> weight);

// The edge measure by flow rows, in edge order without self-loops, u the endpoint earlier in the
// ordering; empty for an ordering of at most one name; none as for the node measure, except that
// a node without edges need not be ordered. Normalised with n = 2 the divisor is 0.0 (IEEE
// quotient). Complexity: O(n^3 + m n log n).
ConductanceResult<std::optional<std::vector<EdgeFlowScore>>> edge_current_flow_betweenness_ordered_kernel(
    const qvx_classes::Graph& g, std::span<const std::string> ordering, bool normalized,
    std::optional<std::string_view> weight);

// 1 / (sum of effective resistances to every node) per ordering position; empty for an empty
// ordering, +inf for one name; none as for the edge measure. Complexity: O(n^3).
ConductanceResult<std::optional<std::vector<double>>> current_flow_closeness_kernel(
    const qvx_classes::Graph& g, std::span<const std::string> ordering, std::optional<std::string_view> weight);

// The dense index of a pseudo-peripheral node of the first node's component (farthest node of
// least degree until the eccentricity stops growing); none without nodes. Complexity: O(n (n + m)).
std::optional<std::uint64_t> pseudo_peripheral_node_kernel(const qvx_classes::Graph& g);

// The relative loss of communicability (exp(A)) over the pairs of other nodes when r's edges are
// removed, divided by their number when normalized. `a` is A, `e` is exp(A). Complexity: O(n^3).
double communicability_betweenness_term(std::span<const double> a, std::size_t n, std::span<const double> e,
                                        bool normalized, std::size_t r);

// communicability_betweenness_term of every node in node order (on the pool from
// kCurrentFlowParallelNodes nodes); all 0.0 below three nodes. MemoryError when the matrices do not
// fit. Complexity: O(n^4).
// With `count`, A holds each pair's count.
std::vector<double> communicability_betweenness_kernel(const qvx_classes::Graph& g, bool normalized,
                                                       const PairCount* count = nullptr);

// Second-order centrality in node order, from the fundamental matrix of the lazy regular random
// walk; 0.0 for one node, every node 0.0 when the system is singular or there is no edge.
// Complexity: O(n^3).
// With `count`, a node's degree and its steps to a neighbour count the parallel edges between them.
std::vector<double> second_order_centrality_kernel(const qvx_classes::Graph& g, const PairCount* count = nullptr);

}  // namespace qvx::algo::algebraic
