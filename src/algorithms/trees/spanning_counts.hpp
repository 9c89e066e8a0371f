#pragma once
// Spanning-tree totals by the matrix-tree theorem, in doubles by Gaussian elimination: the counts of
// spanning trees and rooted arborescences, the shrinking multigraph of the random sampler and its
// totals, and the sampler itself. A weight is 1.0 when no attribute is named or the edge lacks it, a
// boolean 1.0 or 0.0, a number or numeric text its finite value; anything else is reported, not
// read as 1.0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

using DenseMatrix = std::vector<std::vector<double>>;

// Partial pivoting (the first row of largest magnitude), absolute thresholds 1e-12 for a pivot, a
// row factor and the result; an empty matrix gives 1.0. Complexity: O(m^3).
double dense_determinant(DenseMatrix a);

// The first edge whose weight the count read and could not use, by names in the direction read.
struct UnusableSpanningWeight {
  std::string u;
  std::string v;
};
struct SpanningCount {
  double value = 0.0;
  std::optional<UnusableSpanningWeight> unusable;  // set: no value
};

// The weighted count of spanning trees: 0.0 without nodes or when disconnected, 1.0 for one node;
// self-loops play no part. Throws MemoryError when the (n-1)^2 minor cannot be held.
// Complexity: O(n + m log m + n^3).
SpanningCount number_of_spanning_trees_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> weight);
// Arborescences rooted at `root` (a canonical key): 0.0 without nodes (1.0 for one, whatever the
// root), when not weakly connected or when the root is no node. Complexity: O(n + m + n^3).
SpanningCount number_of_spanning_arborescences_kernel(const qvx_classes::DiGraph& g, std::string_view root,
                                                      std::optional<std::string_view> weight);

// The shrinking multigraph of the sampler over node labels (dense indices of the input store),
// each label standing for the nodes contracted into it. Entries are keyed by their two labels in
// the byte order of the labels' names (`rank`), first before second, and kept in ascending key order.
struct ContractedEdge {
  std::uint32_t a;
  std::uint32_t b;
  double weight_sum = 0.0;
  std::uint64_t multiplicity = 0;
};
struct ContractedMultigraph {
  std::vector<std::uint32_t> nodes;  // order fixes the matrix indices
  std::vector<ContractedEdge> edges;
};

// b merged into a (a copy when a == b or b is no node): b's entries renamed, joined entries summed
// in ascending key order, entries between a and b dropped. Complexity: O(k + e log e).
ContractedMultigraph contract_pair(const ContractedMultigraph& g, std::uint32_t a, std::uint32_t b,
                                   const std::vector<std::uint32_t>& rank);
// The determinant of the Laplacian minor without the first node: weighted by the weight sums, or
// counting parallel edges; 0.0 without nodes or when disconnected, 1.0 for one node. Throws
// MemoryError when the minor cannot be held. Complexity: O(k + e + k^3).
double contracted_spanning_total(const ContractedMultigraph& g, bool weighted);

// The sampler's failures; `Overflow` when a total, the denominator or a probability is not finite.
enum class SpanningDrawError { DivisionByZero, MissingSample, AssemblyFailed, Overflow };

struct SpanningDraw {
  std::optional<SpanningDrawError> error;
  // The tree's edges as canonical key pairs, in the edge order of the tree store.
  std::vector<std::pair<std::string, std::string>> edges;
};

// One spanning tree of `g` drawn edge by edge in the `shuffled` order (dense endpoint pairs of
// edges of g), edge q kept when draws[q] is at most its probability given the edges kept and
// refused before it: weighted by the product of the weights (`multiplicative`) or their sum.
// Callers refuse unusable weights of non-loop edges first. Complexity: O(m n^3) multiplicative,
// O(m^2 n^3) additive.
SpanningDraw random_spanning_tree_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> weight,
                                         bool multiplicative,
                                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& shuffled,
                                         const std::vector<double>& draws);

}  // namespace qvx::algo
