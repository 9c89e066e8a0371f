#pragma once
// What the power iterations share: the canonical order of a store's nodes and its rows renumbered
// into that order, built once per call before any iteration.

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "algorithms/common/pair_count.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo::detail {

// Row u (a canonical position) is targets[offsets[u] .. offsets[u + 1]), ascending: the canonical
// positions of the neighbours (successors) of the node order[u].
struct CanonicalRows {
  std::vector<std::uint32_t> order;  // canonical position -> dense index
  std::vector<std::uint32_t> rank;   // dense index -> canonical position
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> targets;
  // The edge-store position of each entry of targets; empty unless asked for and the store keeps
  // row positions (no holes in its node table, positions within 32 bits).
  std::vector<std::uint32_t> positions;

  std::uint64_t node_count() const noexcept { return order.size(); }
  std::span<const std::uint32_t> row(std::uint64_t u) const noexcept {
    return {targets.data() + offsets[u], targets.data() + offsets[u + 1]};
  }
};

// Complexity: O(n log n) name comparisons + O(m log d).
CanonicalRows canonical_rows(const qvx_classes::Graph& g, bool with_positions = false);
CanonicalRows canonical_rows(const qvx_classes::DiGraph& g, bool with_positions = false);

// The number of edges each entry of `rows` stands for, by `count` over the dense indices of its
// ends. Complexity: O(m) calls.
std::vector<double> entry_counts(const CanonicalRows& rows, const PairCount& count);

// Scores by canonical position back to dense (node) order.
inline std::vector<double> in_node_order(const CanonicalRows& rows, const std::vector<double>& x) {
  std::vector<double> out(x.size());
  for (std::size_t d = 0; d < out.size(); ++d) out[d] = x[rows.rank[d]];
  return out;
}

inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Left to right from -0.0, as every sum of these iterations is specified.
inline double sum_from_negative_zero(const std::vector<double>& v) noexcept {
  double s = -0.0;
  for (const double x : v) s += x;
  return s;
}

inline double l1_change(const std::vector<double>& next, const std::vector<double>& prev) noexcept {
  double err = -0.0;
  for (std::size_t k = 0; k < next.size(); ++k) err += std::fabs(next[k] - prev[k]);
  return err;
}

}  // namespace qvx::algo::detail
