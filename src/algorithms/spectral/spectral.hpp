#pragma once
// Spectral measures of an undirected simple store: subgraph centrality (the diagonal of exp(A)),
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
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo::spectral {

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
// diagonal for a self-loop); empty without nodes. MemoryError when the exponential's matrices do
// not fit the machine. Complexity: O(n^3) time, O(n^2) memory.
std::vector<std::pair<std::string, double>> subgraph_centrality_kernel(const qvx_classes::Graph& g);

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

}  // namespace qvx::algo::spectral
