#include <algorithm>
#include <cmath>
#include <cstdint>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/linalg/detail.hpp"
#include "algorithms/linalg/linalg.hpp"

namespace qvx::algo::linalg {

namespace {

constexpr double kTheta13 = 5.371920351148152;

// b_j = (26 - j)! / (j! (13 - j)!), b13 = 1.
constexpr double kPade[14] = {64764752532480000.0, 32382376266240000.0, 7771770303897600.0, 1187353796428800.0,
                              129060195264000.0,   10559470521600.0,    670442572800.0,     33522128640.0,
                              1323241920.0,        40840800.0,          960960.0,           16380.0,
                              182.0,               1.0};

// The running maximum of Rust's f64::max from 0.0: NaN values are passed over.
double max_ignoring_nan(double best, double v) noexcept { return v > best ? v : best; }

// ceil(log2(x)) as an unsigned 32-bit count, saturating at both ends.
std::uint32_t ceil_log2_clamped(double x) noexcept {
  const double c = std::ceil(std::log2(x));
  if (!(c > 0.0)) return 0;
  if (c >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(c);
}

// 2^(-s) as the reciprocal of an integer power of 2.0: 0.0 once 2^s overflows.
double inverse_power_of_two(std::uint32_t s) noexcept { return s >= 1024 ? 0.0 : std::ldexp(1.0, -static_cast<int>(s)); }

std::vector<double> scaled(std::span<const double> a, double f) {
  std::vector<double> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * f;
  return out;
}

std::vector<double> squared_times(std::vector<double> x, std::uint32_t s, std::size_t n) {
  for (std::uint32_t k = 0; k < s; ++k) x = dense_matmul(x, x, n);
  return x;
}

}  // namespace

namespace detail {

std::vector<double> exponential_taylor(std::span<const double> a, std::size_t n) {
  double norm_inf = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) sum += std::fabs(a[i * n + j]);
    norm_inf = max_ignoring_nan(norm_inf, sum);
  }
  const std::uint32_t s = norm_inf > 0.5 ? ceil_log2_clamped(2.0 * norm_inf) : 0;
  const std::vector<double> c = scaled(a, inverse_power_of_two(s));
  std::vector<double> e(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) e[i * n + i] = 1.0;
  std::vector<double> t = e;
  for (int k = 1; k <= 30; ++k) {
    t = dense_matmul(t, c, n);
    const double inv = 1.0 / static_cast<double>(k);
    double largest = 0.0;
    for (double& v : t) {
      v = v * inv;
      largest = max_ignoring_nan(largest, std::fabs(v));
    }
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = e[i] + t[i];
    if (largest < 1e-15) break;
  }
  return squared_times(std::move(e), s, n);
}

}  // namespace detail

std::vector<double> dense_matmul(std::span<const double> a, std::span<const double> b, std::size_t n) {
  // Tiled so that a block of b's rows stays in cache while the rows of a pass over it, four rows
  // at a time sharing each load of b where all four multipliers are non-zero. Each entry of c still
  // takes its terms in increasing k, so the sums are those of the plain i-k-j loop.
  constexpr std::size_t kColumns = 512, kRows = 64;
  using detail::Lanes;
  std::vector<double> c(n * n, 0.0);
  for (std::size_t j0 = 0; j0 < n; j0 += kColumns) {
    const std::size_t width = std::min(kColumns, n - j0);
    for (std::size_t k0 = 0; k0 < n; k0 += kRows) {
      const std::size_t k1 = std::min(n, k0 + kRows);
      std::size_t i = 0;
      for (; i + 4 <= n; i += 4) {
        double* out[4];
        const double* arow[4];
        for (std::size_t r = 0; r < 4; ++r) {
          out[r] = c.data() + (i + r) * n + j0;
          arow[r] = a.data() + (i + r) * n;
        }
        for (std::size_t k = k0; k < k1; ++k) {
          const double f0 = arow[0][k], f1 = arow[1][k], f2 = arow[2][k], f3 = arow[3][k];
          const double* brow = b.data() + k * n + j0;
          if (f0 != 0.0 && f1 != 0.0 && f2 != 0.0 && f3 != 0.0) {
            const Lanes l0 = {f0, f0}, l1 = {f1, f1}, l2 = {f2, f2}, l3 = {f3, f3};
            std::size_t j = 0;
            for (; j + 2 <= width; j += 2) {
              const Lanes x = detail::load_lanes(brow + j);
              detail::store_lanes(out[0] + j, detail::load_lanes(out[0] + j) + l0 * x);
              detail::store_lanes(out[1] + j, detail::load_lanes(out[1] + j) + l1 * x);
              detail::store_lanes(out[2] + j, detail::load_lanes(out[2] + j) + l2 * x);
              detail::store_lanes(out[3] + j, detail::load_lanes(out[3] + j) + l3 * x);
            }
            for (; j < width; ++j) {
              out[0][j] = out[0][j] + f0 * brow[j];
              out[1][j] = out[1][j] + f1 * brow[j];
              out[2][j] = out[2][j] + f2 * brow[j];
              out[3][j] = out[3][j] + f3 * brow[j];
            }
          } else {
            const double f[4] = {f0, f1, f2, f3};
            for (std::size_t r = 0; r < 4; ++r)
              if (f[r] != 0.0) detail::add_scaled(out[r], brow, f[r], width);
          }
        }
      }
      for (; i < n; ++i) {
        double* out = c.data() + i * n + j0;
        const double* arow = a.data() + i * n;
        for (std::size_t k = k0; k < k1; ++k)
          if (arow[k] != 0.0) detail::add_scaled(out, b.data() + k * n + j0, arow[k], width);
      }
    }
  }
  return c;
}

namespace {

// exp(a) by scaling and squaring with the [13/13] Pade approximant, for n >= 1.
std::vector<double> pade_exponential(std::span<const double> a, std::size_t n) {
  double norm1 = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::fabs(a[i * n + j]);
    norm1 = max_ignoring_nan(norm1, sum);
  }
  const std::uint32_t s = norm1 <= kTheta13 ? 0 : ceil_log2_clamped(norm1 / kTheta13);
  // The scaled powers are dropped before the solve: at most seven matrices are held at once.
  const std::size_t cells = n * n;
  std::vector<double> u, v;
  {
    const std::vector<double> b = scaled(a, inverse_power_of_two(s));
    const std::vector<double> b2 = dense_matmul(b, b, n);
    const std::vector<double> b4 = dense_matmul(b2, b2, n);
    const std::vector<double> b6 = dense_matmul(b4, b2, n);
    const double* c = kPade;
    {
      std::vector<double> w(cells);
      for (std::size_t i = 0; i < cells; ++i) w[i] = c[9] * b2[i] + (c[11] * b4[i] + b6[i]);
      std::vector<double> z = dense_matmul(b6, w, n);
      for (std::size_t i = 0; i < cells; ++i) z[i] = (c[3] * b2[i] + (c[5] * b4[i] + c[7] * b6[i])) + z[i];
      for (std::size_t i = 0; i < n; ++i) z[i * n + i] = z[i * n + i] + c[1];
      u = dense_matmul(b, z, n);
    }
    {
      std::vector<double> w(cells);
      for (std::size_t i = 0; i < cells; ++i) w[i] = c[8] * b2[i] + (c[10] * b4[i] + c[12] * b6[i]);
      v = dense_matmul(b6, w, n);
      for (std::size_t i = 0; i < cells; ++i) v[i] = (c[2] * b2[i] + (c[4] * b4[i] + c[6] * b6[i])) + v[i];
      for (std::size_t i = 0; i < n; ++i) v[i * n + i] = v[i * n + i] + c[0];
    }
  }
  // v becomes the denominator P = V - U and u the numerator Q = V + U.
  for (std::size_t i = 0; i < cells; ++i) {
    const double vi = v[i], ui = u[i];
    v[i] = vi - ui;
    u[i] = vi + ui;
  }
  const std::optional<std::vector<std::size_t>> pivots = lu_factor_in_place(v, n);
  if (!pivots) {
    std::vector<double>().swap(u);
    std::vector<double>().swap(v);
    return detail::exponential_taylor(a, n);
  }
  lu_solve_in_place(v, *pivots, u, n, n);
  return squared_times(std::move(u), s, n);
}

}  // namespace

std::vector<double> matrix_exponential(std::span<const double> a, std::size_t n) {
  if (n == 0) return {};
  check_dense_block_fits(n, n, sizeof(double) * kMatrixExponentialWorkingSet, "matrix exponential too large");
  // An index whose row and column are zero off the diagonal is a block of its own: its entry is
  // exp(a_ii) exactly (1.0 for an isolated node, where the approximant and its solve add rounding),
  // and the other indices form the matrix that is left.
  std::vector<std::size_t> coupled;
  coupled.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    bool alone = true;
    for (std::size_t j = 0; j < n && alone; ++j) alone = j == i || (a[i * n + j] == 0.0 && a[j * n + i] == 0.0);
    if (!alone) coupled.push_back(i);
  }
  if (coupled.size() == n) return pade_exponential(a, n);
  // The rest is solved first and its copy dropped before the result is made: the working set
  // stays within the one the full solve holds.
  const std::size_t k = coupled.size();
  std::vector<double> e;
  if (k != 0) {
    std::vector<double> rest(k * k);
    for (std::size_t r = 0; r < k; ++r)
      for (std::size_t q = 0; q < k; ++q) rest[r * k + q] = a[coupled[r] * n + coupled[q]];
    e = pade_exponential(rest, k);
  }
  std::vector<double> out(n * n, 0.0);
  std::vector<bool> is_coupled(n, false);
  for (const std::size_t i : coupled) is_coupled[i] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (!is_coupled[i]) out[i * n + i] = std::exp(a[i * n + i]);
  for (std::size_t r = 0; r < k; ++r)
    for (std::size_t q = 0; q < k; ++q) out[coupled[r] * n + coupled[q]] = e[r * k + q];
  return out;
}

}  // namespace qvx::algo::linalg
