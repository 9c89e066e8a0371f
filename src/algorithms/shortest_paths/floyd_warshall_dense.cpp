#include "algorithms/shortest_paths/floyd_warshall_dense.hpp"

#include <cstddef>
#include <limits>
#include <vector>

namespace qvx::algo {

void floyd_warshall_dense_inplace(double* d, std::uint64_t n) {
  if (n == 0) return;
  const auto w = static_cast<std::size_t>(n);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> pivot(w);
  for (std::size_t k = 0; k < w; ++k) {
    const double* from = d + k * w;
    for (std::size_t c = 0; c < w; ++c) pivot[c] = from[c];
    const double* p = pivot.data();
    for (std::size_t i = 0; i < w; ++i) {
      double* row = d + i * w;
      const double dik = row[k];
      if (dik >= kInf) continue;
      // Branch-free so the loop vectorises; `row[c] > t` is false for a NaN on either side.
      for (std::size_t c = 0; c < w; ++c) {
        const double t = p[c] + dik;
        row[c] = row[c] > t ? t : row[c];
      }
    }
  }
}

}  // namespace qvx::algo
