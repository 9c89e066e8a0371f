/*
 * Inverts a matrix by factorising its own copy and solving against an identity block, which the
 * solve overwrites with the inverse, row exchanges included.
 */
#include "algorithms/linalg/linalg.hpp"

namespace qvx::algo::linalg {

std::optional<std::vector<double>> dense_inverse(std::vector<double> m, std::size_t n) {
  if (n == 0) return std::vector<double>{};
  const std::optional<std::vector<std::size_t>> pivots = lu_factor_in_place(m, n);
  if (!pivots) return std::nullopt;
  std::vector<double> x(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) x[i * n + i] = 1.0;
  lu_solve_in_place(m, *pivots, x, n, n);
  return x;
}

}  // namespace qvx::algo::linalg
