#include <cmath>

#include "algorithms/linalg/detail.hpp"
#include "algorithms/linalg/linalg.hpp"

namespace qvx::algo::linalg {

std::optional<std::vector<double>> gauss_jordan_inverse(std::span<const double> a, std::size_t n) {
  const std::size_t w = 2 * n;
  std::vector<double> block(n * w, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) block[i * w + j] = a[i * n + j];
    block[i * w + n + i] = 1.0;
  }
  for (std::size_t v = 0; v < n; ++v) {
    std::size_t best = v;
    double magnitude = std::fabs(block[v * w + v]);
    for (std::size_t r = v + 1; r < n; ++r) {
      const double m = std::fabs(block[r * w + v]);
      if (m > magnitude) {
        best = r;
        magnitude = m;
      }
    }
    if (magnitude < 1e-15) return std::nullopt;
    if (best != v)
      for (std::size_t c = 0; c < w; ++c) std::swap(block[v * w + c], block[best * w + c]);
    double* pivot_row = block.data() + v * w;
    const double pivot = pivot_row[v];
    // Columns left of v are eliminated already and never read again (pivots, factors and the
    // right half come from columns v and beyond), so the row work starts at v.
    for (std::size_t c = v; c < w; ++c) pivot_row[c] = pivot_row[c] / pivot;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == v) continue;
      double* row = block.data() + k * w;
      const double f = row[v];
      detail::subtract_scaled(row + v, pivot_row + v, f, w - v);
    }
  }
  std::vector<double> inverse(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) inverse[i * n + j] = block[i * w + n + j];
  return inverse;
}

}  // namespace qvx::algo::linalg
