/*
 * Holds numeric building blocks on plain spans: a graph Laplacian product with its mean removed, a
 * reader that hands out finite values by position, a search for the largest magnitude, and scaling
 * to unit length. They do not call one another and share no state. Only the reader remembers
 * anything between calls, in the cursor its caller keeps.
 */
#include <bit>
#include <cmath>
#include <cstdint>

#include "algorithms/algebraic/algebraic.hpp"

namespace qvx::algo::algebraic {

void laplacian_apply_centered(std::size_t n, std::span<const double> degree, const NeighbourRows& neighbours,
                              std::span<const double> x, std::span<double> y) {
  for (std::size_t i = 0; i < n; ++i) {
    double v = degree[i] * x[i];
    for (std::size_t k : neighbours.row(i)) v = v - x[k];
    y[i] = v;
  }
  // The Laplacian of an undirected graph maps constant vectors to zero, so its products sum to
  // zero. Taking out the mean removes what rounding adds along that direction. x must not overlap
  // y, since the loop above still reads x after writing y.
  if (n == 0) return;
  double total = -0.0;
  for (std::size_t i = 0; i < n; ++i) total += y[i];
  const double mean = total / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = y[i] - mean;
}

std::optional<double> next_finite_value(FiniteValueCursor& cursor, std::span<const double> values) {
  // Skips count positions, finite or not, and are used up once. Skipping past the end parks the
  // cursor there, so later calls also return nothing.
  if (cursor.pending_skips != 0) {
    const std::size_t skips = cursor.pending_skips;
    cursor.pending_skips = 0;
    if (cursor.positions.size() - cursor.next < skips) {
      cursor.next = cursor.positions.size();
      return std::nullopt;
    }
    cursor.next += skips;
  }
  while (cursor.next < cursor.positions.size()) {
    const double v = values[cursor.positions[cursor.next++]];
    if (std::isfinite(v)) return v;
  }
  return std::nullopt;
}

std::optional<std::size_t> index_of_max_magnitude(std::span<const double> values, std::size_t first) {
  if (values.empty()) return std::nullopt;
  std::size_t best = 0;
  std::uint64_t best_bits = std::bit_cast<std::uint64_t>(std::fabs(values[0]));
  for (std::size_t i = 1; i < values.size(); ++i) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(values[i]));
    // With the sign cleared, the bit patterns of doubles order like their values, with NaN above
    // infinity. Equal magnitudes go to the later index: {3, -3, 1} with first = 10 gives 11.
    if (bits >= best_bits) {
      best = i;
      best_bits = bits;
    }
  }
  return first + best;
}

bool normalize_in_place(std::span<double> v) {
  double sum = 0.0;
  for (double x : v) sum += x * x;
  const double norm = std::sqrt(sum);
  // Tested before any division, so a false return leaves v as it was. A sum that overflows gives
  // an infinite norm and ends here too.
  if (!std::isfinite(norm) || norm <= 0x1p-52) return false;
  for (double& x : v) x = x / norm;
  return true;
}

}  // namespace qvx::algo::algebraic
