/*
 * Factorises a square matrix with row exchanges, then solves for a block of right-hand sides by
 * exchanges, forward substitution and back substitution. Both triangles share one buffer and the
 * lower one's unit diagonal is implied, so the solve needs the factors and pivots of the same
 * factorisation.
 */
#include <cmath>

#include "algorithms/linalg/detail.hpp"
#include "algorithms/linalg/linalg.hpp"

namespace qvx::algo::linalg {

std::optional<std::vector<std::size_t>> lu_factor_in_place(std::span<double> a, std::size_t n) {
  std::vector<std::size_t> pivots(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t best = i;
    double magnitude = std::fabs(a[i * n + i]);
    for (std::size_t r = i + 1; r < n; ++r) {
      const double m = std::fabs(a[r * n + i]);
      if (m > magnitude) {
        best = r;
        magnitude = m;
      }
    }
    if (magnitude == 0.0) return std::nullopt;
    pivots[i] = best;
    // Whole rows move, stored multipliers included, so the solve can apply every exchange before
    // it substitutes.
    if (best != i)
      for (std::size_t c = 0; c < n; ++c) std::swap(a[i * n + c], a[best * n + c]);
    const double q = 1.0 / a[i * n + i];
    const double* pivot_row = a.data() + i * n;
    for (std::size_t r = i + 1; r < n; ++r) {
      double* row = a.data() + r * n;
      const double l = row[i] * q;
      row[i] = l;
      if (l == 0.0) continue;
      detail::subtract_scaled(row + i + 1, pivot_row + i + 1, l, n - i - 1);
    }
  }
  return pivots;
}

void lu_solve_in_place(std::span<const double> lu, std::span<const std::size_t> pivots, std::span<double> b,
                       std::size_t n, std::size_t m) {
  // The exchanges must run in step order, since pivots is not a finished permutation: {1, 2, 2}
  // turns rows 0, 1, 2 into 1, 2, 0.
  for (std::size_t i = 0; i < n; ++i)
    if (pivots[i] != i)
      for (std::size_t c = 0; c < m; ++c) std::swap(b[i * m + c], b[pivots[i] * m + c]);
  for (std::size_t j = 0; j < n; ++j) {
    const double* from = b.data() + j * m;
    for (std::size_t k = j + 1; k < n; ++k) {
      const double l = lu[k * n + j];
      if (l == 0.0) continue;
      double* row = b.data() + k * m;
      detail::subtract_scaled(row, from, l, m);
    }
  }
  // Back substitution finishes row r first, then removes its share from the rows above.
  for (std::size_t r = n; r-- > 0;) {
    double* row = b.data() + r * m;
    const double d = 1.0 / lu[r * n + r];
    for (std::size_t c = 0; c < m; ++c) row[c] = row[c] * d;
    for (std::size_t l = 0; l < r; ++l) {
      const double u = lu[l * n + r];
      if (u == 0.0) continue;
      double* target = b.data() + l * m;
      detail::subtract_scaled(target, row, u, m);
    }
  }
}

bool is_square_of(std::size_t size, std::size_t n) noexcept {
  std::size_t product = 0;
  if (__builtin_mul_overflow(n, n, &product)) return false;
  return product == size;
}

}  // namespace qvx::algo::linalg
