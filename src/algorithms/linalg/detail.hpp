#pragma once
// What the dense routines share beyond the family header.

#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

namespace qvx::algo::linalg::detail {

// Row updates two lanes at a time, two pairs per step. Each lane rounds its product and its sum
// separately, exactly as the scalar loop does (no contraction), so the bits are those of the plain loop.
using Lanes = double __attribute__((vector_size(16)));

inline Lanes load_lanes(const double* p) noexcept {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store_lanes(double* p, Lanes v) noexcept { std::memcpy(p, &v, sizeof v); }

// y[i] = y[i] - x[i] * f for i < len.
inline void subtract_scaled(double* __restrict y, const double* __restrict x, double f, std::size_t len) noexcept {
  std::size_t i = 0;
  const Lanes ff = {f, f};
  for (; i + 4 <= len; i += 4) {
    store_lanes(y + i, load_lanes(y + i) - load_lanes(x + i) * ff);
    store_lanes(y + i + 2, load_lanes(y + i + 2) - load_lanes(x + i + 2) * ff);
  }
  for (; i < len; ++i) y[i] = y[i] - x[i] * f;
}

// y[i] = y[i] + f * x[i] for i < len.
inline void add_scaled(double* __restrict y, const double* __restrict x, double f, std::size_t len) noexcept {
  std::size_t i = 0;
  const Lanes ff = {f, f};
  for (; i + 4 <= len; i += 4) {
    store_lanes(y + i, load_lanes(y + i) + ff * load_lanes(x + i));
    store_lanes(y + i + 2, load_lanes(y + i + 2) + ff * load_lanes(x + i + 2));
  }
  for (; i < len; ++i) y[i] = y[i] + f * x[i];
}

// The Taylor series that matrix_exponential falls back on when its Pade denominator is singular:
// the matrix scaled by 2^-s from its largest absolute row sum, summed to 30 terms or a term below
// 1e-15, squared back s times. Complexity: O(n^3 (terms + s)).
std::vector<double> exponential_taylor(std::span<const double> a, std::size_t n);

}  // namespace qvx::algo::linalg::detail
