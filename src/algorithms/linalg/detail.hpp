#pragma once
// What the dense routines share beyond the family header.

#include <cstddef>
#include <span>
#include <vector>

namespace qvx::algo::linalg::detail {

// The Taylor series that matrix_exponential falls back on when its Pade denominator is singular:
// the matrix scaled by 2^-s from its largest absolute row sum, summed to 30 terms or a term below
// 1e-15, squared back s times. Complexity: O(n^3 (terms + s)).
std::vector<double> exponential_taylor(std::span<const double> a, std::size_t n);

}  // namespace qvx::algo::linalg::detail
